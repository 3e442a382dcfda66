# Bad command lines and failed screenshots, run as a user would: each case names the exit code
# and a text the error output must contain. A run that would never end fails on the time-out.
#   cmake -DKORVATH=<korvath> -DWORK=<scratch folder> [-DWINDOW=ON] -P CommandLine.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(profile --profile ${WORK}/p.db)
set(failures "")

# check(<exit code> <text in stderr> <arguments...>)
function(check want text)
  execute_process(COMMAND ${KORVATH} ${ARGN} ${profile} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out
                  TIMEOUT 60)
  string(FIND "${err}" "${text}" pos)
  if(NOT rc STREQUAL "${want}" OR pos EQUAL -1)
    list(APPEND failures "[${ARGN}]: exit ${rc} (want ${want}), stderr: ${err}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

set(run --headless --scene FlockDemo --frames 2)
check(2 "--seconds: Value nan is not a finite number above 0" --headless --scene FlockDemo --seconds nan)
check(2 "Value inf is not a finite number above 0" ${run} --seconds inf)
check(2 "Value -3 is not a finite number above 0" ${run} --seconds -3)
check(2 "Value 1e400 is not a finite number above 0" ${run} --seconds 1e400)
check(2 "Value 2s is not a finite number above 0" ${run} --seconds 2s)
check(2 "--seed: Value -1 not in range 0 to 18446744073709551615" ${run} --seed -1)
check(2 "Value 18446744073709551616 not in range 0 to 18446744073709551615" ${run} --seed 18446744073709551616)
check(2 "Value 1e23 not in range" ${run} --seed 1e23)
# An empty value (CMake drops empty list items, so this one is spelled out).
execute_process(COMMAND ${KORVATH} ${run} ${profile} --seed "" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
string(FIND "${err}" "--seed: Value \"\" not in range" pos)
if(NOT rc EQUAL 2 OR pos EQUAL -1)
  list(APPEND failures "[--seed \"\"]: exit ${rc} (want 2), stderr: ${err}")
endif()
check(2 "--frames: Value 0 not in range 1 to 2147483647" --headless --scene FlockDemo --frames 0)
check(2 "Value 99999999999 not in range 1 to 2147483647" --headless --scene FlockDemo --frames 99999999999)
check(2 "--levels: Value 1.5 not in range 1 to 2147483647" ${run} --levels 1.5)
check(2 "--quality: Value 7 not in range 0 to 2" ${run} --quality 7)
check(2 "--map: Value 2 not in range 0 to 1" ${run} --map 2)
check(2 "The following argument was not expected: --bogus" ${run} --bogus)
check(2 "a headless run cannot take a screenshot" ${run} --screenshot ${WORK}/shot.png)
# The edges of the ranges are accepted.
check(0 "" ${run} --seed 18446744073709551615 --seconds 0.05)
check(0 "" ${run} --seed 0)
if(EXISTS ${WORK}/shot.png)
  list(APPEND failures "a headless run wrote a screenshot")
endif()

if(WINDOW)
  set(win --scene FlockDemo --frames 2 --screenshot)
  check(1 "the screenshot '/dev/full' could not be written" ${win} /dev/full)
  check(1 "could not be written" ${win} ${WORK}/missing/folder/shot.png)
  check(1 "could not be written" ${win} ${WORK})
  check(0 "" ${win} ${WORK}/good.png)
  file(READ ${WORK}/good.png head LIMIT 8 HEX)
  if(NOT head STREQUAL "89504e470d0a1a0a")
    list(APPEND failures "the written screenshot is not a PNG (${head})")
  endif()
  # A file-size limit stands in for a full disk on a real file: the partial picture is removed.
  execute_process(COMMAND bash -c "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\"" ${KORVATH} ${win} ${WORK}/big.png
                          --profile ${WORK}/big-profile.db
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
  string(FIND "${err}" "File too large" pos)
  if(NOT rc EQUAL 1 OR pos EQUAL -1 OR EXISTS ${WORK}/big.png)
    list(APPEND failures "size-limited screenshot: exit ${rc}, file left: ${WORK}/big.png, stderr: ${err}")
  endif()
endif()

# The command line's quality holds in the scenes that apply the player's stored one when they
# start (the lobby and the level): the last level set must be the one asked for.
set(names Low Medium High)
foreach(scene Lobby GameScene)
  foreach(q 0 1)
    execute_process(COMMAND ${KORVATH} --headless --scene ${scene} --frames 3 --quality ${q}
                            --profile ${WORK}/quality-${scene}-${q}.db
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 60)
    string(REGEX MATCHALL "Quality: [A-Za-z]+" levels "${out}${err}")
    list(GET levels -1 last)
    list(GET names ${q} want)
    if(NOT rc EQUAL 0 OR NOT last STREQUAL "Quality: ${want}")
      list(APPEND failures "--scene ${scene} --quality ${q}: exit ${rc}, levels set: ${levels}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
