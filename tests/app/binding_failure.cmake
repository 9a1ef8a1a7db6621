# Runs posturion against a runtime that cannot be bound: it must print the
# binding message on standard error and exit non-zero without waiting for anyone.
set(ENV{POSTURION_AUTO_ANSWER} yes)
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${POSTURION} --runtime ${RUNTIME}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 30)
if(rc EQUAL 0 OR NOT rc MATCHES "^[0-9]+$")
  message(FATAL_ERROR "expected a non-zero exit, got '${rc}'\nstderr: ${err}")
endif()
string(FIND "${err}" "Impossible to load Kinect drivers. Is Kinect for Windows Runtime installed?" at)
if(at EQUAL -1)
  message(FATAL_ERROR "binding message missing from stderr:\n${err}")
endif()
