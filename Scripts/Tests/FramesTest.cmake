# A frame check: the headless player on the game's own data folder, with a
# fresh home folder, replays INPUT (a scripted input file whose capture
# records write frames into FRAMES_DIR), then the frame checker applies RULES
# to those frames. The screen is 1280 x 720 unless the input's first comment
# line says "# size W H"; the run lasts to the input's last record. The run
# must end with status 0 and print no error or warning line; the frames stay
# in FRAMES_DIR for a person to open. With WINDOWED (xvfb-run) the player
# opens its window on a virtual display of the screen's size instead.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DWORK_DIR=... -DINPUT=... -DRULES=...
#         -DFRAMES_DIR=... [-DWINDOWED=...] [-DFIXTURE_CONTENT=...] -P FramesTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

# A check that names FIXTURE_CONTENT plays with the fixtures' content and
# assembly (a driver script placing the view); its input's comment lines
# "# env NAME=VALUE" set the player's environment.
if(FIXTURE_CONTENT)
  game_fresh_run(FIXTURES)
else()
  game_fresh_run()
endif()
file(REMOVE_RECURSE ${FRAMES_DIR})
file(MAKE_DIRECTORY ${FRAMES_DIR})

file(STRINGS ${INPUT} lines)
set(width 1280)
set(height 720)
set(last -1)
set(first_comment TRUE)
set(environment "")
foreach(line IN LISTS lines)
  if(FIXTURE_CONTENT AND line MATCHES "^[ \t]*#[ \t]*env[ \t]+([A-Z_]+=[^\t]*[^ \t])[ \t]*$")
    list(APPEND environment ${CMAKE_MATCH_1})
  endif()
  if(first_comment AND line MATCHES "^[ \t]*#")
    if(line MATCHES "^[ \t]*#[ \t]*size[ \t]+([0-9]+)[ \t]+([0-9]+)[ \t]*$")
      set(width ${CMAKE_MATCH_1})
      set(height ${CMAKE_MATCH_2})
    endif()
    set(first_comment FALSE)
  endif()
  # Frame numbers never go back: the last record's is the run's last frame.
  if(line MATCHES "^[ \t]*([0-9]+)[ \t]")
    set(last ${CMAKE_MATCH_1})
  endif()
endforeach()
if(last LESS 0)
  message(FATAL_ERROR "${INPUT} holds no record")
endif()
math(EXPR frames "${last} + 1")

set(arguments --width ${width} --height ${height} --frames ${frames} --input-script ${INPUT} --capture-dir
    ${FRAMES_DIR})
if(WINDOWED)
  set(command ${WINDOWED} -a -s "-screen 0 ${width}x${height}x24" env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME
      HOME=${home} MESA_SHADER_CACHE_DISABLE=true ${PLAYER} --data ${bundle} ${arguments})
else()
  game_player_command(command ${bundle} ${home} ENV ${environment} ARGS ${arguments})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT ${PLAYER_TIMEOUT})
file(WRITE ${FRAMES_DIR}/player.log "${output}\n${errors}")
game_fault_lines("${output}\n${errors}" faults)
if(NOT result EQUAL 0 OR faults)
  # The input script's own errors (a capture the run never reached) carry
  # the word in no line: the tail of the output shows them.
  string(LENGTH "${output}" length)
  if(length GREATER 3000)
    math(EXPR from "${length} - 3000")
    string(SUBSTRING "${output}" ${from} -1 output)
  endif()
  message(FATAL_ERROR "the player ended with status ${result} (its output is in ${FRAMES_DIR}/player.log):\n"
                      "${faults}\n${errors}\n...${output}")
endif()

set(failures "")
game_check_frames(${RULES} ${FRAMES_DIR})
if(failures)
  message(FATAL_ERROR "the frames of ${INPUT}: ${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
