# What `cmake --install` puts under a prefix, a normal Linux layout:
#   bin/                 the programs
#   lib/posturion/       the shared library, the sensor runtimes and the tracker's
#                        body-part forest (found from
#                        bin/ through RPATH $ORIGIN/../lib/posturion, and by the
#                        application beside itself or in ../lib/posturion)
#   share/posturion/     owas.rav, conf.nui, the manual, the Kinect Studio registration
#   share/applications, share/icons, share/metainfo, share/man/man1, lib/udev/rules.d
# scripts/package makes the Debian package from the same rules.
set(POSTURION_APP_ID org.posturion.Posturion)
set(POSTURION_LIB_DEST lib/posturion)
set(POSTURION_DATA_DEST share/posturion)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# One line of each program's man page: what it is.
set(POSTURION_PROGRAMS
  "posturion|posture assessment with depth sensors (OWAS, REBA)"
  "posturion-studio|record from and play into a running Posturion NUI"
  "posturion-sim|simulated sensor scenarios, frames, dumps and recording checks"
  "posturion-assess|assess a skeleton recording with OWAS and REBA without a window"
  "posturion-mesh|check an environment mesh before it is imported")

set(man_pages "")
foreach(entry IN LISTS POSTURION_PROGRAMS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 program)
  list(GET parts 1 summary)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION bin)
  if(POSTURION_FUZZ)
    continue()  # instrumented for the fuzzers, not for running
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} "-DSUMMARY=${summary}"
            -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/make_man.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/make_man.cmake
    COMMENT "Making the man page ${program}.1" VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(posturion_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)

install(TARGETS posturion_platform LIBRARY DESTINATION ${POSTURION_LIB_DEST})
foreach(runtime posturion_sim_runtime posturion_freenect_runtime)
  if(TARGET ${runtime})
    install(TARGETS ${runtime} LIBRARY DESTINATION ${POSTURION_LIB_DEST})
  endif()
endforeach()
# The depth tracker's body-part forest, beside the runtimes that load it.
install(FILES ${PROJECT_SOURCE_DIR}/bodytrack/posturion_bodyparts.forest DESTINATION ${POSTURION_LIB_DEST})
# Beside the shared library they link.
foreach(library posturion_platform posturion_sim_runtime posturion_freenect_runtime)
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/owas/owas.rav ${PROJECT_SOURCE_DIR}/tracker/conf.nui
        DESTINATION ${POSTURION_DATA_DEST})
if(TARGET posturion_manual)
  foreach(page IN LISTS POSTURION_MANUAL_PAGES)
    install(FILES ${POSTURION_BIN_DIR}/${page}.html DESTINATION ${POSTURION_DATA_DEST})
  endforeach()
endif()

# The program's own Kinect Studio registration (docs/registry.md), naming the
# installed posturion-studio: written at install time, when the prefix is known.
if(TARGET posturion-studio)
  install(CODE "
    set(POSTURION_STUDIO \"\${CMAKE_INSTALL_PREFIX}/bin/posturion-studio\")
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${POSTURION_DATA_DEST}/classes.ini\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${packaging}/classes.ini.in\" \"\${entry}\" @ONLY)")
endif()

if(TARGET posturion)
  # Exec names the installed program, so the entry starts it without bin/ on the PATH.
  install(CODE "
    set(POSTURION_BIN \"\${CMAKE_INSTALL_PREFIX}/bin\")
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${POSTURION_APP_ID}.desktop\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${packaging}/${POSTURION_APP_ID}.desktop.in\" \"\${entry}\" @ONLY)")
  configure_file(${packaging}/${POSTURION_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/${POSTURION_APP_ID}.metainfo.xml
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${POSTURION_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${packaging}/icons/${POSTURION_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${packaging}/icons/${POSTURION_APP_ID}-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME ${POSTURION_APP_ID}.png)
  endforeach()
endif()
if(TARGET posturion_freenect_runtime)
  install(FILES ${packaging}/60-posturion-kinect.rules DESTINATION lib/udev/rules.d)
endif()

# The Debian package (scripts/package): its Depends come from the shared
# libraries the programs link; libfreenect is opened at run time, so it is named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME posturion)
set(CPACK_PACKAGE_VENDOR "Posturion NUI")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "posture assessment with Kinect depth sensors (OWAS, REBA)")
set(CPACK_PACKAGE_DESCRIPTION "Posturion NUI tracks a worker's skeleton with one to four first-generation
Kinect sensors (or its built-in simulated sensor) and assesses the posture
continuously with OWAS and REBA, ending in a PDF or plain-text report.")
set(CPACK_PACKAGE_CONTACT "The Posturion NUI developers <posturion@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 platform plugin is loaded at run time, as libfreenect is.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libfreenect0.5, xdg-utils")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
