# The network smoke run on the game's own data folder, as ./run.sh writes
# it: a host and a client in the headless player, each with its own home
# folder and input script. The host hosts a local game on a free port typed
# into the menu and enters the meadow; once it is there the client connects
# by address and port, enters, walks and taps for a pick-up; when the
# client's run is over the host is asked to end (SIGTERM). Both must end
# with status 0 and log the connection and the spawn, and after the client's
# automatic saves the host's preferences hold the client's record under the
# client's user id.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=...
#         -P NetworkSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)
game_write_bundle(${bundle})

# A port no one listens on now: the system's choice for a datagram socket.
find_program(PYTHON NAMES python3 REQUIRED)
execute_process(COMMAND ${PYTHON} -c "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
                OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT port MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no free port: ${port}")
endif()
foreach(peer Host Client)
  file(READ ${INPUT}/${peer}.txt script)
  string(REPLACE "@PORT@" "${port}" script "${script}")
  file(WRITE ${WORK_DIR}/${peer}.txt "${script}")
endforeach()

foreach(peer host client)
  if(peer STREQUAL "host")
    set(frames 100000)
    set(script ${WORK_DIR}/Host.txt)
  else()
    set(frames 6600)
    set(script ${WORK_DIR}/Client.txt)
  endif()
  game_player_command(command ${bundle} ${WORK_DIR}/${peer} ARGS --frames ${frames} --input-script ${script})
  game_shell_line(${peer}_shell ${WORK_DIR}/${peer}.log ${command})
endforeach()
# The client starts once the host has entered its level.
set(run "(${host_shell}) &
host=$!
tries=0
until grep -q \"meadow was loaded\" \"${WORK_DIR}/host.log\" || [ $tries -ge 600 ]; do sleep 0.1; tries=$((tries + 1)); done
(${client_shell})
client=$?
# The host's last frames take the client's last save; then it is asked to end.
sleep 1
kill -TERM $host
wait $host
echo \"$? $client\"")
execute_process(COMMAND sh -c "${run}" OUTPUT_VARIABLE statuses OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT ${PLAYER_TIMEOUT})

set(failures "")
if(NOT statuses STREQUAL "0 0")
  string(APPEND failures "the players ended with \"${statuses}\" (host, client)\n")
endif()
file(READ ${WORK_DIR}/host.log host_output)
file(READ ${WORK_DIR}/client.log client_output)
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
foreach(peer host client)
  game_error_lines("${${peer}_output}" error_text)
  if(error_text)
    string(APPEND failures "the ${peer} printed:\n${error_text}\n")
  endif()
endforeach()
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
