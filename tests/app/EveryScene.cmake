# Every registered scene runs in a window (offscreen, through the software renderer) for a short
# while and exits cleanly: under the sanitizer build this puts the drawing code under the address
# and undefined-behaviour checks.
# Quality 1 (hard shadows, no multisampling): at quality 2 a software renderer on a busy machine
# takes seconds per frame, and game time (which ends the run) advances by a capped step per frame.
# Each scene runs FRAMES frames (a count ends the run even when the game pauses its clock, as a
# full-screen advertisement does); a scene that streams its content in after the start (the
# terrain viewer's tiles, and their grass) runs for STREAM_SECONDS of game time instead, so that
# it is drawn too.
#   cmake -DKORVATH=<korvath> -DWORK=<scratch folder> [-DFRAMES=3] [-DSTREAM_SECONDS=5] [-DQUALITY=1]
#         -P EveryScene.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT FRAMES)
  set(FRAMES 3)
endif()
if(NOT STREAM_SECONDS)
  set(STREAM_SECONDS 5)
endif()
set(streaming TerrainViewer)
if(NOT DEFINED QUALITY)
  set(QUALITY 1)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The list of scenes is the one an unknown scene's error names.
execute_process(COMMAND ${KORVATH} --headless --scene __list__ --frames 1 --profile ${WORK}/p.db
                ERROR_VARIABLE err OUTPUT_QUIET)
string(REGEX MATCH "Registered scenes: ([^\n]*)" found "${err}")
if(NOT found)
  message(FATAL_ERROR "no scene list in: ${err}")
endif()
string(REPLACE ", " ";" scenes "${CMAKE_MATCH_1}")
set(failures "")
foreach(scene ${scenes})
  set(length --frames ${FRAMES})
  if(scene IN_LIST streaming)
    set(length --seconds ${STREAM_SECONDS})
  endif()
  execute_process(COMMAND ${KORVATH} --scene ${scene} ${length} --quality ${QUALITY} --profile ${WORK}/${scene}.db
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 400)
  if(NOT rc EQUAL 0 OR err MATCHES "runtime error|AddressSanitizer")
    list(APPEND failures "${scene}: exit ${rc}\n${err}")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH scenes n)
message("${n} scenes ran: ${scenes}")
