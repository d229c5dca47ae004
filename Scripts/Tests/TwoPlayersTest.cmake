# The two-player play-through on the game's own data folder: a host and a
# client in the headless player on loopback, each with a fresh home folder
# and its input script (INPUT/Host.txt and INPUT/Client.txt, @PORT@ replaced
# by a free port), both capturing into FRAMES_DIR. The client starts once the
# host is in its level; the host ends the game and leaves by "Exit" (asked
# to end if it is still running once the client's run is over). Both must
# end with status 0 and print no error or warning line; the frame checker
# then applies INPUT/TwoPlayers.rules to the frames of both sides.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=... -DFRAMES_DIR=...
#         -P TwoPlayersTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR} ${FRAMES_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client ${FRAMES_DIR})
game_write_bundle(${bundle})

game_free_port(port)
game_port_scripts(${port} Host Client)
foreach(peer Host Client)
  # Each run lasts a little past its script's last record, and as long again
  # as its wait records may hold it (a minute each at most).
  file(STRINGS ${WORK_DIR}/${peer}.txt records REGEX "^[0-9]+ ")
  list(GET records -1 last)
  string(REGEX MATCH "^[0-9]+" last "${last}")
  file(STRINGS ${WORK_DIR}/${peer}.txt waits REGEX "^[0-9]+ +wait ")
  list(LENGTH waits wait_count)
  math(EXPR ${peer}_frames "${last} + 120 + ${wait_count} * 3600")
endforeach()

# Each side's random numbers start from a seed of its own, so that the host,
# which picks every spawn spot, puts both characters where the scripts look.
set(Host_seed 7)
set(Client_seed 11)
foreach(peer host client)
  if(peer STREQUAL "host")
    set(name Host)
  else()
    set(name Client)
  endif()
  game_player_command(command ${bundle} ${WORK_DIR}/${peer} ARGS --frames ${${name}_frames} --input-script
                      ${WORK_DIR}/${name}.txt --capture-dir ${FRAMES_DIR} --random-seed ${${name}_seed})
  game_shell_line(${peer}_shell ${WORK_DIR}/${peer}.log ${command})
endforeach()
set(run "${GAME_SHELL_WAIT_FOR}
(${host_shell}) &
host=$!
wait_for \"meadow was loaded\" \"${WORK_DIR}/host.log\"
(${client_shell})
client=$?
tries=0
while kill -0 $host 2>/dev/null && [ $tries -lt 300 ]; do sleep 0.1; tries=$((tries + 1)); done
kill -TERM $host 2>/dev/null
wait $host
echo \"$? $client\"")
execute_process(COMMAND sh -c "${run}" OUTPUT_VARIABLE statuses OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT ${PLAYER_TIMEOUT})

set(failures "")
if(NOT statuses STREQUAL "0 0")
  string(APPEND failures "the players ended with \"${statuses}\" (host, client)\n")
endif()
foreach(peer host client)
  file(READ ${WORK_DIR}/${peer}.log output)
  file(WRITE ${FRAMES_DIR}/${peer}.log "${output}")
  game_fault_lines("${output}" faults)
  if(faults)
    string(APPEND failures "the ${peer} printed (its output is in ${FRAMES_DIR}/${peer}.log):\n${faults}\n")
  endif()
endforeach()
game_check_frames(${INPUT}/TwoPlayers.rules ${FRAMES_DIR})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
