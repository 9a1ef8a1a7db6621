# Installs the build under a fresh prefix and checks it as a user would get it:
# a normal layout, programs whose libraries are found through RPATH (not the
# build folder), the Kinect Studio registration naming the installed studio,
# manual pages whose links lead to installed pages, valid AppStream metadata;
# then scripts/smoke-installed tries the programs from the PATH and the
# desktop entry under a virtual display.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(id org.posturion.Posturion)
set(expected lib/posturion/libposturion_platform.so lib/posturion/posturion_sim_runtime.so
  share/posturion/owas.rav share/posturion/conf.nui share/posturion/classes.ini
  share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml share/icons/hicolor/scalable/apps/${id}.svg)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${id}.png)
endforeach()
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected bin/${program} share/man/man1/${program}.1)
endforeach()
foreach(page IN LISTS PAGES)
  list(APPEND expected share/posturion/${page}.html)
endforeach()
set(failures "")
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND failures "missing: ${file}")
  endif()
endforeach()

# Found from the prefix, whatever happens to the build folder.
foreach(file bin/posturion lib/posturion/posturion_sim_runtime.so)
  execute_process(COMMAND readelf -d ${PREFIX}/${file} OUTPUT_VARIABLE dynamic)
  string(REGEX MATCH "R(UN)?PATH[^\n]*" rpath "${dynamic}")
  if(rpath MATCHES "${BUILD_DIR}" OR NOT rpath MATCHES "\\$ORIGIN")
    list(APPEND failures "${file}: ${rpath}")
  endif()
endforeach()

file(READ ${PREFIX}/share/posturion/classes.ini entry)
if(NOT entry MATCHES "@ = \"${PREFIX}/bin/posturion-studio\" \"%1\"")
  list(APPEND failures "classes.ini does not name ${PREFIX}/bin/posturion-studio:\n${entry}")
endif()

file(READ ${PREFIX}/share/applications/${id}.desktop entry)
if(NOT entry MATCHES "\nExec=${PREFIX}/bin/posturion\n")
  list(APPEND failures "the desktop entry does not start ${PREFIX}/bin/posturion:\n${entry}")
endif()

file(GLOB pages ${PREFIX}/share/posturion/*.html)
foreach(page IN LISTS pages)
  file(READ ${page} html)
  string(REGEX MATCHALL "href=\"[a-z-]+\\.(html|md)" links "${html}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^href=\"" "" target "${link}")
    if(NOT EXISTS ${PREFIX}/share/posturion/${target})
      get_filename_component(name ${page} NAME)
      list(APPEND failures "${name} links to ${target}, which is not installed")
    endif()
  endforeach()
endforeach()

if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/${id}.metainfo.xml
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND failures "appstreamcli validate: ${out}")
  endif()
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()

set(ENV{PATH} "${PREFIX}/bin:$ENV{PATH}")  # as a user who put it on the PATH
execute_process(COMMAND ${SOURCE_DIR}/scripts/smoke-installed ${PREFIX}/share/applications RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/smoke-installed failed")
endif()
file(REMOVE_RECURSE ${PREFIX})
