# Tests of the simulated worker: body, scenarios, sensor model, recordings.
posturion_add_gtest(sim_worker_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/worker_body_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/worker_scenario_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/worker_sensor_test.cpp
  LIBS posturion_sim_worker posturion_geometry)

# The command-line tool's exit codes and messages.
add_test(NAME sim_worker_tool_bad_option
  COMMAND posturion-sim record --scenario work-cycle --bogus 1)
set_tests_properties(sim_worker_tool_bad_option PROPERTIES
  WILL_FAIL TRUE LABELS "core")
add_test(NAME sim_worker_tool_record_and_check
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:posturion-sim> -DOUT=${CMAKE_BINARY_DIR}/tests/worker_tool
    -P ${CMAKE_CURRENT_LIST_DIR}/worker_tool_test.cmake)
set_tests_properties(sim_worker_tool_record_and_check PROPERTIES LABELS "core")
