# Records a few seconds of a scenario with the tool, checks the recording and
# writes one frame's images.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} record --scenario standing --duration 2 --out ${OUT}/rec.csv
                        --expected ${OUT}/expected.csv
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "record failed (${rc}): ${err}")
endif()
file(STRINGS ${OUT}/expected.csv expected)
list(GET expected 0 first)
list(GET expected 1 second)
if(NOT first STREQUAL "start_ms,end_ms,trunk,arms,legs" OR NOT second STREQUAL "0,2000,1,1,2")
  message(FATAL_ERROR "unexpected ground truth: ${expected}")
endif()
execute_process(COMMAND ${TOOL} check ${OUT}/rec.csv RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "sensor 1: 60 frames, 1.967 s, 100.0% with a tracked skeleton")
  message(FATAL_ERROR "check gave (${rc}): ${out}${err}")
endif()
file(WRITE ${OUT}/broken.csv "# posturion skeleton recording 1\nsensor\n")
execute_process(COMMAND ${TOOL} check ${OUT}/broken.csv RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "broken.csv:2:2:")
  message(FATAL_ERROR "a broken recording passed the check (${rc}): ${err}")
endif()
execute_process(COMMAND ${TOOL} frame --scenario standing --sensor 1 --time 1 --depth ${OUT}/d.pgm --color ${OUT}/c.ppm
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(SIZE ${OUT}/d.pgm depth_size)
file(SIZE ${OUT}/c.ppm color_size)
if(NOT rc EQUAL 0 OR depth_size LESS 614400 OR color_size LESS 921600)
  message(FATAL_ERROR "frame failed (${rc}): ${err}")
endif()
# A scenario named by a --sim configuration is read beside that configuration,
# whatever the working folder.
file(MAKE_DIRECTORY ${OUT}/cfg)
file(WRITE ${OUT}/cfg/mine.scenario "person worker\nposture upright hold=5 owas=1-1-2\n")
file(WRITE ${OUT}/cfg/mine.sim "[runtime]\nscenario = mine.scenario\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/mine.sim --duration 1 --out ${OUT}/mine.csv
                WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"mine\"")
  message(FATAL_ERROR "the configuration's own scenario was not found (${rc}): ${out}${err}")
endif()
# A configuration whose sensors are all detached has nothing to record.
file(REMOVE ${OUT}/detached.csv)
file(WRITE ${OUT}/cfg/detached.sim "[runtime]\n[sensor]\nattached = no\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/detached.sim --scenario standing --duration 1
                        --out ${OUT}/detached.csv
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "the configuration has no attached sensor" OR EXISTS ${OUT}/detached.csv)
  message(FATAL_ERROR "a recording of no sensor was made (${rc}): ${out}${err}")
endif()
# A sensor number too large for any configuration is a usage error, not a lookup.
execute_process(COMMAND ${TOOL} frame --scenario standing --sensor 1e300 --time 1 --depth ${OUT}/big.pgm
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--sensor must be")
  message(FATAL_ERROR "an out-of-range sensor number was taken (${rc}): ${err}")
endif()
# Depth frames written by the tool are tracked back into skeletons; a frame of
# the wrong size is refused with its name.
set(frames)
foreach(t 0 0.1 0.2 0.3 0.4 0.5)
  execute_process(COMMAND ${TOOL} frame --scenario standing --sensor 1 --time ${t} --depth ${OUT}/d${t}.pgm
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "frame failed (${rc}): ${err}")
  endif()
  list(APPEND frames ${OUT}/d${t}.pgm)
endforeach()
execute_process(COMMAND ${TOOL} track --fps 10 --out ${OUT}/tracked.csv ${frames}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "6 frames, 6 with a tracked skeleton")
  message(FATAL_ERROR "track gave (${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${TOOL} check ${OUT}/tracked.csv RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "sensor 1: 6 frames, 0.500 s, 100.0% with a tracked skeleton")
  message(FATAL_ERROR "the tracked recording does not check (${rc}): ${out}${err}")
endif()
file(WRITE ${OUT}/small.pgm "P5\n4 4\n65535\n")
execute_process(COMMAND ${TOOL} track --fps 10 --out ${OUT}/none.csv ${OUT}/small.pgm
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "small.pgm:2:1: the depth image is 4 x 4")
  message(FATAL_ERROR "a 4 x 4 frame was taken (${rc}): ${err}")
endif()
# With skeletons = depth the recording holds what our tracker finds in the
# simulated depth: the standing worker, tracked in every frame.
file(WRITE ${OUT}/cfg/depth.sim "[runtime]\nskeletons = depth\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/depth.sim --scenario standing --duration 1
                        --out ${OUT}/depth.csv
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "record in depth mode failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${TOOL} check ${OUT}/depth.csv RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "sensor 1: 30 frames, 0.967 s, 100.0% with a tracked skeleton")
  message(FATAL_ERROR "the depth-mode recording does not check (${rc}): ${out}${err}")
endif()
file(READ ${OUT}/depth.csv depth_text)
file(READ ${OUT}/rec.csv truth_text)
string(SUBSTRING "${truth_text}" 0 2000 truth_head)
string(FIND "${depth_text}" "${truth_head}" same)
if(NOT same EQUAL -1)
  message(FATAL_ERROR "the depth-mode recording repeats the simulated skeletons")
endif()
# A configuration that replays a recording is recorded as that replay, frame
# for frame; it has no ground truth to write.
file(WRITE ${OUT}/cfg/replay.sim "[runtime]\nrecording = ../rec.csv\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/replay.sim --duration 2 --out ${OUT}/again.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
file(READ ${OUT}/rec.csv original)
file(READ ${OUT}/again.csv again)
if(NOT rc EQUAL 0 OR NOT original STREQUAL again)
  message(FATAL_ERROR "the configuration's recording was not what was recorded (${rc}): ${err}")
endif()
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/replay.sim --duration 2 --out ${OUT}/again2.csv
                        --expected ${OUT}/again2.expected.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--expected needs a scenario")
  message(FATAL_ERROR "a replay wrote a ground truth (${rc}): ${err}")
endif()
# A relative file the configuration names and that is not there: the
# configuration's line, the name as written and the path it was looked for at.
file(WRITE ${OUT}/cfg/missing.sim "[runtime]\n\nscenario = gone.scenario\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/missing.sim --duration 1 --out ${OUT}/missing.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "missing.sim:3: scenario 'gone.scenario' cannot be used: [^\n]*/cfg/gone.scenario: cannot open")
  message(FATAL_ERROR "a missing scenario was not named where the configuration named it (${rc}): ${err}")
endif()
# The configuration's frame rate has the tool's limits.
file(WRITE ${OUT}/cfg/fast.sim "[runtime]\nfps = 60\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --sim ${OUT}/cfg/fast.sim --duration 1 --out ${OUT}/fast.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "fast.sim:2: 'fps' must be a whole number from 1 to 30")
  message(FATAL_ERROR "a configuration's fps past 30 was taken (${rc}): ${err}")
endif()
