# One interface target carries the language standard, the warnings and the
# project-wide defines; every target links it.
add_library(posturion_options INTERFACE)
target_compile_features(posturion_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(posturion_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
  $<$<BOOL:${POSTURION_WERROR}>:-Werror>)
target_compile_definitions(posturion_options INTERFACE
  POSTURION_VERSION="${PROJECT_VERSION}"
  $<$<BOOL:${POSTURION_BUILD_GUI}>:QT_NO_KEYWORDS>
  # The application's Qt text comes from QStringLiteral, QLatin1String or
  # QString::fromUtf8, never from an implicit conversion of a C string; tests
  # (POSTURION_TEST set) may compare with plain literals.
  $<$<AND:$<BOOL:${POSTURION_BUILD_GUI}>,$<NOT:$<BOOL:$<TARGET_PROPERTY:POSTURION_TEST>>>>:QT_NO_CAST_FROM_ASCII>)
target_include_directories(posturion_options INTERFACE ${PROJECT_SOURCE_DIR})

# Helpers for tests: GoogleTest for Qt-free code, Qt Test for windows under a
# virtual X display (the 3D view needs OpenGL, which the offscreen platform lacks).
find_program(XVFB_RUN xvfb-run)

function(posturion_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE posturion_options GTest::gtest GTest::gtest_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC OFF
    POSTURION_TEST ON)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS "core" ENVIRONMENT "POSTURION_BIN_DIR=${POSTURION_BIN_DIR}"
    DISCOVERY_TIMEOUT 30)
endfunction()

# Under the sanitizers the window tests start with Mesa's GL driver already
# loaded, so that it stays loaded at exit: Mesa unloads it before LeakSanitizer
# looks, and what the driver keeps in its globals would be reported lost, under
# frames nobody can name. ASan's runtime must come first.
option(POSTURION_KEEP_GL_DRIVER "Preload the GL driver into the window tests (leak checking)" OFF)
set(POSTURION_QTEST_PRELOAD "")
if(POSTURION_KEEP_GL_DRIVER)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(POSTURION_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri
            NO_DEFAULT_PATH REQUIRED)
  set(POSTURION_QTEST_PRELOAD env "LD_PRELOAD=${asan_runtime} ${POSTURION_GL_DRIVER}")
endif()

# The command that runs a window test on a virtual display of its own. xvfb-run -a
# takes the first display number without a lock file, so window tests started at
# the same moment can pick the same number and one of them fails to connect; each
# test therefore starts its search at a number of its own.
set_property(GLOBAL PROPERTY POSTURION_NEXT_DISPLAY 200)
function(posturion_on_virtual_display out)
  if(XVFB_RUN)
    get_property(display GLOBAL PROPERTY POSTURION_NEXT_DISPLAY)
    math(EXPR next "${display} + 8")
    set_property(GLOBAL PROPERTY POSTURION_NEXT_DISPLAY ${next})
    set(${out} ${XVFB_RUN} -a -n ${display} -s "-screen 0 1920x1080x24" ${POSTURION_QTEST_PRELOAD} ${ARGN}
        PARENT_SCOPE)
  else()
    set(${out} ${POSTURION_QTEST_PRELOAD} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

function(posturion_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE posturion_options Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests POSTURION_TEST ON)
  posturion_on_virtual_display(cmd $<TARGET_FILE:${name}>)
  add_test(NAME ${name} COMMAND ${cmd} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(${name} PROPERTIES LABELS "gui" TIMEOUT 300
    ENVIRONMENT "POSTURION_BIN_DIR=${POSTURION_BIN_DIR};POSTURION_AUTO_ANSWER=yes;QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
endfunction()
