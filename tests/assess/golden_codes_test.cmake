# The OWAS codes of a recording of every built-in scenario, pinned: recorded with
# posturion-sim, assessed with posturion-assess, compared byte for byte. A change
# that moves any code fails here; regenerate with -DUPDATE=ON only on purpose.
file(MAKE_DIRECTORY ${OUT})
foreach(scenario work-cycle lifting-box overhead-assembly kneeling-floor-work standing)
  set(rec ${OUT}/${scenario}.csv)
  set(codes ${OUT}/${scenario}.codes.csv)
  file(REMOVE ${rec} ${codes})
  execute_process(COMMAND ${SIM} record --scenario ${scenario} --duration 130 --out ${rec}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "recording ${scenario} failed (${rc}): ${err}")
  endif()
  execute_process(COMMAND ${ASSESS} --codes ${codes} ${rec}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "assessing ${scenario} failed (${rc}): ${err}")
  endif()
  set(golden ${GOLDEN}/${scenario}.codes.csv)
  if(UPDATE)
    file(COPY_FILE ${codes} ${golden})
  else()
    file(READ ${codes} got)
    file(READ ${golden} want)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "the OWAS codes of ${scenario} changed: compare ${codes} with ${golden}")
    endif()
  endif()
endforeach()
