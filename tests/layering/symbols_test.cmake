# Fails when the program holds a symbol of the simulator (namespace sim, its
# renderer included) or of the depth tracker.
# -DNM=<nm> -DPROGRAM=<file>
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*[ (,<&*]((sim)|(bodytrack))::[^\n]*" found "${symbols}")
if(found)
  list(LENGTH found n)
  list(SUBLIST found 0 5 first)
  foreach(symbol IN LISTS first)
    message(STATUS "layering: ${symbol}")
  endforeach()
  message(STATUS "layering: ${PROGRAM} holds ${n} symbols of the simulator or the depth tracker")
  message(FATAL_ERROR "the program must not hold the simulator")
endif()
