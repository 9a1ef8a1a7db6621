# A program's command line as a Linux user expects it, without a display:
# --help prints the usage on standard output with status 0, --version the
# version; a mistake is one line and a hint to --help, status 2; a window
# program started without a display says what is missing and exits 1.
#   -DPROGRAM=path -DNAME=name -DVERSION=x.y.z [-DWINDOW=ON] [-DSUBCOMMAND=word] -P cli_test.cmake
cmake_minimum_required(VERSION 3.25)
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")
set(ENV{QT_QPA_PLATFORM} "")

function(run out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
                  TIMEOUT 30)
  set(${out}_rc "${rc}" PARENT_SCOPE)
  set(${out}_out "${stdout}" PARENT_SCOPE)
  set(${out}_err "${stderr}" PARENT_SCOPE)
endfunction()


set(help_calls "--help" "-h")
if(SUBCOMMAND)
  list(APPEND help_calls "${SUBCOMMAND}|--help")
endif()
# Fails with what when text lacks part.
function(expect_in text part what)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${NAME}: ${what}: ${text}")
  endif()
endfunction()

foreach(call IN LISTS help_calls)
  string(REPLACE "|" ";" args "${call}")
  run(help ${args})
  string(REPLACE ";" " " shown "${args}")
  if(NOT help_rc EQUAL 0)
    message(FATAL_ERROR "${NAME}: '${shown}' exit status ${help_rc}, not 0; stderr: ${help_err}")
  endif()
  string(FIND "${help_out}" "Usage" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${NAME}: '${shown}' does not start with its usage on standard output:\n${help_out}")
  endif()
  if(NOT help_err STREQUAL "")
    message(FATAL_ERROR "${NAME}: '${shown}' writes to standard error: ${help_err}")
  endif()
endforeach()

run(version --version)
if(NOT version_rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: --version exit status ${version_rc}")
endif()
expect_in("${version_out}" "${VERSION}" "--version does not name ${VERSION}")

run(wrong --no-such-option)
if(NOT wrong_rc EQUAL 2)
  message(FATAL_ERROR "${NAME}: an unknown option: exit status ${wrong_rc}, not 2; stderr: ${wrong_err}")
endif()
string(REGEX MATCHALL "\n" breaks "${wrong_err}")
list(LENGTH breaks lines)
if(NOT lines EQUAL 2)
  message(FATAL_ERROR "${NAME}: an unknown option prints ${lines} lines, not the message and the hint:\n${wrong_err}")
endif()
expect_in("${wrong_err}" "Try '${NAME} --help'." "no hint to --help")

if(WINDOW)
  run(bare)
  if(NOT bare_rc EQUAL 1)
    message(FATAL_ERROR "${NAME}: without a display: exit status ${bare_rc}, not 1; stderr: ${bare_err}")
  endif()
  foreach(expected "${NAME} needs a graphical display" "DISPLAY is not set")
    expect_in("${bare_err}" "${expected}" "without a display, '${expected}' is not said")
  endforeach()
endif()
