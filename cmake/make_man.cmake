# Writes a man page from a program's own --help and --version, so that the page
# says what the program says:
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DOUT=file.1 -P make_man.cmake
foreach(var PROGRAM NAME SUMMARY OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_man.cmake needs -D${var}=")
  endif()
endforeach()
foreach(option help version)
  execute_process(COMMAND ${PROGRAM} --${option} RESULT_VARIABLE rc OUTPUT_VARIABLE ${option} ERROR_VARIABLE err
                  TIMEOUT 30)
  if(NOT rc EQUAL 0 OR "${${option}}" STREQUAL "")
    message(FATAL_ERROR "${NAME} --${option} failed (${rc}): ${err}")
  endif()
endforeach()
string(STRIP "${version}" version)

# roff: a backslash is \e; a line starting with . or ' would be a request.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
roff("${help}" help_roff)
roff("${NAME}" name_roff)
roff("${SUMMARY}" summary_roff)
roff("${version}" version_roff)

set(see_also "")
foreach(other posturion posturion-studio posturion-sim posturion-assess posturion-mesh)
  if(NOT other STREQUAL NAME)
    roff("${other}" other_roff)
    list(APPEND see_also "\\fB${other_roff}\\fR(1)")
  endif()
endforeach()
list(JOIN see_also ", " see_also)

file(WRITE ${OUT} ".TH \"${name_roff}\" 1 \"\" \"${version_roff}\" \"Posturion NUI\"
.SH NAME
${name_roff} \\- ${summary_roff}
.SH DESCRIPTION
The text below is what \\fB${name_roff} \\-\\-help\\fR prints.
.PP
.nf
${help_roff}.fi
.SH \"SEE ALSO\"
${see_also}.
.PP
The user manual, \\fImanual.html\\fR, is installed in \\fIshare/posturion\\fR
of the installation prefix (\\fI/usr/share/posturion\\fR for the Debian package).
")
