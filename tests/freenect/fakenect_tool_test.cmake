# posturion-sim fakenect: a short dump in fakenect's layout, and the refusals.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${TOOL} fakenect --scenario standing --duration 0.1 --out ${OUT}/dump
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fakenect failed (${rc}): ${err}")
endif()
file(STRINGS ${OUT}/dump/INDEX.txt index)
if(NOT index STREQUAL "d-1.000000-1.pgm;r-1.000000-1.ppm;d-1.033333-2.pgm;r-1.033333-2.ppm;d-1.066667-3.pgm;r-1.066667-3.ppm")
  message(FATAL_ERROR "unexpected index: ${index}")
endif()
file(SIZE ${OUT}/dump/d-1.033333-2.pgm depth_size)
file(SIZE ${OUT}/dump/r-1.033333-2.ppm color_size)
if(NOT depth_size EQUAL 614417 OR NOT color_size EQUAL 921615)
  message(FATAL_ERROR "unexpected frame sizes ${depth_size} and ${color_size}")
endif()

# A lower rate spaces the frames out: the same count plays for longer.
execute_process(COMMAND ${TOOL} fakenect --scenario standing --duration 0.5 --fps 5 --out ${OUT}/slow
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
file(STRINGS ${OUT}/slow/INDEX.txt slow_index)
if(NOT rc EQUAL 0 OR NOT slow_index STREQUAL "d-1.000000-1.pgm;r-1.000000-1.ppm;d-1.200000-2.pgm;r-1.200000-2.ppm")
  message(FATAL_ERROR "unexpected index at 5 frames a second (${rc}): ${slow_index} ${err}")
endif()

# Nothing is overwritten: an existing dump, or a file, is refused and kept;
# no staging folder is left behind.
execute_process(COMMAND ${TOOL} fakenect --scenario standing --duration 0.1 --out ${OUT}/dump
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "dump: is not empty")
  message(FATAL_ERROR "an existing dump was written over (${rc}): ${err}")
endif()
file(SIZE ${OUT}/dump/d-1.033333-2.pgm kept)
file(MAKE_DIRECTORY ${OUT}/empty)
execute_process(COMMAND ${TOOL} fakenect --scenario standing --duration 0.1 --out ${OUT}/empty/
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
file(STRINGS ${OUT}/empty/INDEX.txt empty_index)
if(NOT rc EQUAL 0 OR NOT kept EQUAL 614417 OR NOT empty_index STREQUAL "${index}")
  message(FATAL_ERROR "an empty folder did not take the dump (${rc}): ${err}")
endif()
file(GLOB staging LIST_DIRECTORIES true ${OUT}/.*partial*)
if(staging)
  message(FATAL_ERROR "staging left behind: ${staging}")
endif()
file(WRITE ${OUT}/blocker "x")
# arguments (| separated) @ exit status @ what standard error must say
set(cases
  "fakenect|--duration|1|--out|${OUT}/x@2@fakenect needs --scenario, --duration and --out"
  "fakenect|--scenario|standing|--duration|0|--out|${OUT}/x@2@--duration must be a number of seconds above 0 up to 600"
  "fakenect|--scenario|standing|--duration|601|--out|${OUT}/x@2@--duration must be a number"
  "fakenect|--scenario|standing|--duration|1|--out|${OUT}/x|extra@2@unexpected argument extra"
  "fakenect|--scenario|standing|--duration|1|--fps|0|--out|${OUT}/x@2@--fps must be 1 to 30, not 0"
  "fakenect|--scenario|standing|--duration|1|--fps|31|--out|${OUT}/x@2@--fps must be 1 to 30, not 31"
  "fakenect|--scenario|no-such-scenario|--duration|1|--out|${OUT}/x@1@no-such-scenario"
  "fakenect|--scenario|standing|--duration|0.1|--out|${OUT}/blocker/dump@1@blocker/dump: cannot create the folder"
  "fakenect|--scenario|standing|--duration|0.1|--out|${OUT}/blocker@1@blocker: is not a folder")
foreach(case IN LISTS cases)
  string(REPLACE "@" ";" fields "${case}")
  list(GET fields 0 args)
  list(GET fields 1 expected_rc)
  list(GET fields 2 expected_err)
  string(REPLACE "|" ";" args "${args}")
  execute_process(COMMAND ${TOOL} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${expected_err}" at)
  if(NOT rc EQUAL expected_rc OR at EQUAL -1)
    message(FATAL_ERROR "${args}: exit ${rc}, want ${expected_rc}; stderr: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
