# The network smoke run on the game's own data folder, as ./run.sh writes
# it, with a network watch in the meadow (its lines are what the peers saw):
# a host, a client and a third peer in the headless player, each with its
# own home folder and input script. The host hosts a local game on a free
# port typed into the menu and enters the meadow; once it is there the
# client connects by address and port, enters, walks and taps for a
# pick-up, while the host walks too; once the client has its character the
# third peer joins and watches. The client's run ends by itself; then the
# host is asked to end (SIGTERM), which sends the third peer back to the
# landing level, and the third peer is asked to end. All must end with status 0
# and log the connection and the spawn; the frames the host and the client
# capture must hold as NetworkSmoke.rules says; the watch's lines must show each
# walk followed by the other peer, the host's item on the client and taken
# by it into its inventory, gone on both, both characters on the third peer
# and the client's leaving on the host; and after the client's automatic saves the host's preferences hold the
# client's record under the client's user id.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DINPUT=...
#         -DWORK_DIR=... -P NetworkSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client ${WORK_DIR}/third)
game_write_bundle(${bundle} FIXTURES)

game_free_port(port)
game_port_scripts(${port} Host Client Third)

# The frames the peers capture stay beside the other checks' frames.
set(frames_dir ${WORK_DIR}/../frames/network-smoke)
file(REMOVE_RECURSE ${frames_dir})
file(MAKE_DIRECTORY ${frames_dir})
# Each peer's random numbers start from a seed of its own: the host picks
# every character's spawn spot, and a random one could put the client right
# behind another character, which its walk then runs into.
foreach(peer host client third)
  if(peer STREQUAL "host")
    set(frames 100000)
    set(script ${WORK_DIR}/Host.txt)
    set(seed 7)
  elseif(peer STREQUAL "client")
    set(frames 6600)
    set(script ${WORK_DIR}/Client.txt)
    set(seed 11)
  else()
    set(frames 100000)
    set(script ${WORK_DIR}/Third.txt)
    set(seed 13)
  endif()
  game_player_command(command ${bundle} ${WORK_DIR}/${peer} ARGS --frames ${frames} --input-script ${script}
                      --capture-dir ${frames_dir} --random-seed ${seed})
  game_shell_line(${peer}_shell ${WORK_DIR}/${peer}.log ${command})
endforeach()
# The client starts once the host has entered its level, the third peer once
# the client has its character.
set(run "${GAME_SHELL_WAIT_FOR}
(${host_shell}) &
host=$!
wait_for \"meadow was loaded\" \"${WORK_DIR}/host.log\"
(${client_shell}) &
client=$!
wait_for \"your character has been spawn\" \"${WORK_DIR}/client.log\"
sleep 3
(${third_shell}) &
third=$!
wait $client
client=$?
# The host's last frames take the client's last save; then it is asked to end.
sleep 2
kill -TERM $host
wait $host
host=$?
wait_for \"Disconnected from server!\" \"${WORK_DIR}/third.log\"
sleep 2
kill -TERM $third
wait $third
echo \"$host $client $?\"")
execute_process(COMMAND sh -c "${run}" OUTPUT_VARIABLE statuses OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT ${PLAYER_TIMEOUT})

set(failures "")
if(NOT statuses STREQUAL "0 0 0")
  string(APPEND failures "the players ended with \"${statuses}\" (host, client, third)\n")
endif()
foreach(peer host client third)
  file(READ ${WORK_DIR}/${peer}.log ${peer}_output)
endforeach()
foreach(expected "host|Server initialized!" "host|Player 127[.]0[.]0[.]1:[0-9]+ is connected"
                 "host|Instantiate character : " "client|Connecting to : 127[.]0[.]0[.]1" "client|Connected to server!"
                 "client|Callback from server !!" "client|Client Load level meadow"
                 "client|your character has been spawn on a server side")
  string(REPLACE "|" ";" expected "${expected}")
  list(GET expected 0 peer)
  list(GET expected 1 line)
  if(NOT "${${peer}_output}" MATCHES "${line}")
    string(APPEND failures "the ${peer} did not log \"${line}\"\n")
  endif()
endforeach()
# Honest peers: nothing any of them sends is refused.
foreach(peer host client third)
  game_error_lines("${${peer}_output}" error_text)
  if(error_text)
    string(APPEND failures "the ${peer} printed:\n${error_text}\n")
  endif()
  string(REGEX MATCHALL "Refused remote call[^\n]*" refused "${${peer}_output}")
  if(refused)
    string(APPEND failures "the ${peer} refused: ${refused}\n")
  endif()
  # Every level's network prefabs carry their ids.
  if("${${peer}_output}" MATCHES "must be a prefab in the project view")
    string(APPEND failures "the ${peer} logged \"must be a prefab in the project view\"\n")
  endif()
endforeach()
find_program(PYTHON NAMES python3 REQUIRED)
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/NetworkSmokeCheck.py ${WORK_DIR}/host.log
                        ${WORK_DIR}/client.log ${WORK_DIR}/third.log
                RESULT_VARIABLE result OUTPUT_VARIABLE watched ERROR_VARIABLE watched)
if(NOT result EQUAL 0)
  string(APPEND failures "${watched}")
else()
  message("${watched}")
endif()
# The frames the host and the client captured, checked as a player sees them.
game_check_frames(${INPUT}/NetworkSmoke.rules ${frames_dir})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

string(REGEX MATCH "UID is generated ([0-9A-F-]+)" generated "${client_output}")
set(client_uid ${CMAKE_MATCH_1})
set(host_preferences ${WORK_DIR}/host/.config/vantu/UserDefaults.dat)
if(NOT client_uid OR NOT EXISTS ${host_preferences})
  message(FATAL_ERROR "no client user id (\"${client_uid}\") or no host preferences")
endif()
# The host spawned the client's character under its record, which carries the
# chosen character's key.
string(REGEX MATCH "Instantiate character save : (${client_uid}_meadow_[0-9A-F]+-[0-9A-F]+-[0-9A-F]+_Joiner)" spawned
       "${host_output}")
set(record "${CMAKE_MATCH_1}")
if(NOT record)
  message(FATAL_ERROR "the host spawned no character under the client's record with its character key")
endif()
game_stored_text(${host_preferences} "POS${record}" position)
game_stored_text(${host_preferences} "ITEM_${record}" items)
if(NOT position MATCHES "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?$")
  message(FATAL_ERROR "the host holds no position of the client's record ${record}: \"${position}\"")
endif()
message("the client's record on the host: position ${position}, items \"${items}\"")
game_expect_walked_out("${position}" "the client")
file(REMOVE_RECURSE ${WORK_DIR})
