# Outputs the tool must refuse before writing anything: each case names the
# file that must come through unchanged (or stay unmade) and part of the message.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/cfg)
file(WRITE ${OUT}/cfg/mine.scenario "person worker\nposture upright hold=5 owas=1-1-2\n")
file(WRITE ${OUT}/cfg/mine.sim "[runtime]\nscenario = mine.scenario\n[sensor]\n")
execute_process(COMMAND ${TOOL} record --scenario standing --duration 1 --out ${OUT}/rec.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "record failed (${rc}): ${err}")
endif()
file(WRITE ${OUT}/x.csv "a good file\n")
file(WRITE ${OUT}/cfg/link-target.csv "a good file\n")
file(CREATE_LINK ${OUT}/cfg/link-target.csv ${OUT}/link.csv SYMBOLIC)
file(MAKE_DIRECTORY ${OUT}/folder.csv)

# A victim that does not exist must not be made.
function(content_of file out)
  set(text "(no file)")
  if(EXISTS ${file})
    file(READ ${file} text)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(refused name victim message)
  content_of(${victim} before)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${OUT}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  content_of(${victim} after)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${message}" OR NOT before STREQUAL after)
    message(SEND_ERROR "${name}: not refused as it should be (${rc}): ${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES false ${OUT}/*.partial-* ${OUT}/.*.partial-*)
  if(left)
    message(SEND_ERROR "${name}: left ${left}")
  endif()
endfunction()

refused("out and expected the same" ${OUT}/x.csv "two outputs"
        record --scenario standing --duration 1 --out ${OUT}/x.csv --expected ${OUT}/x.csv)
refused("out over the sim configuration" ${OUT}/cfg/mine.sim "would overwrite an input"
        record --sim ${OUT}/cfg/mine.sim --duration 1 --out ${OUT}/cfg/mine.sim)
refused("out over the scenario" ${OUT}/cfg/mine.scenario "would overwrite an input"
        record --sim ${OUT}/cfg/mine.sim --duration 1 --out ${OUT}/cfg/mine.scenario)
refused("out over a scenario file given" ${OUT}/cfg/mine.scenario "would overwrite an input"
        record --scenario ${OUT}/cfg/mine.scenario --duration 1 --out ${OUT}/x.csv --expected ${OUT}/cfg/mine.scenario)
refused("out on a symbolic link" ${OUT}/cfg/link-target.csv "is a symbolic link"
        record --scenario standing --duration 1 --out ${OUT}/link.csv)
refused("expected on a folder" ${OUT}/x.csv "is a folder"
        record --scenario standing --duration 1 --out ${OUT}/x.csv --expected ${OUT}/folder.csv)
refused("depth over the recording" ${OUT}/rec.csv "would overwrite an input"
        frame --recording ${OUT}/rec.csv --sensor 1 --time 0 --depth ${OUT}/rec.csv)
refused("depth and color the same" ${OUT}/x.csv "two outputs"
        frame --scenario standing --sensor 1 --time 0 --depth ${OUT}/x.csv --color ${OUT}/x.csv)
refused("track over its frame" ${OUT}/x.csv "would overwrite an input"
        track --fps 10 --out ${OUT}/x.csv ${OUT}/x.csv)

# Two outputs naming one new file, spelled otherwise (relative to ${OUT}).
refused("out and expected, one dotted" ${OUT}/n1.csv "two outputs"
        record --scenario standing --duration 1 --out n1.csv --expected ./n1.csv)
refused("out absolute, expected relative" ${OUT}/n2.csv "two outputs"
        record --scenario standing --duration 1 --out ${OUT}/n2.csv --expected n2.csv)
refused("depth and color, one dotted" ${OUT}/n3.pgm "two outputs"
        frame --scenario standing --sensor 1 --time 0 --depth n3.pgm --color ./cfg/../n3.pgm)
