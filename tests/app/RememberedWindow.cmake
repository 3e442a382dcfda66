# The window opens at the size the player left it (kept in the profile); the command line wins,
# and a size too big for the desktop (the offscreen driver's is 1024 x 768) is fitted to it.
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
file(REMOVE ${PROFILE})
function(run expect)
  execute_process(COMMAND ${KORVATH} --scene FlockDemo --frames 3 --profile ${PROFILE} ${ARGN}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit code ${rc}: ${out}${err}")
  endif()
  string(FIND "${out}${err}" "Window ${expect} on" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "expected a ${expect} window with ${ARGN}: ${out}${err}")
  endif()
endfunction()
run(900x500 --width 900 --height 500)
run(900x500)
run(640x360 --width 640 --height 360)
run(640x360)
# Fullscreen covers the desktop, and the next start is fullscreen again.
file(REMOVE ${PROFILE})
run(1024x768 --fullscreen)
run(1024x768)
# A first start: 1280 x 720 does not fit the desktop with a title bar.
file(REMOVE ${PROFILE})
run(1024x576)
