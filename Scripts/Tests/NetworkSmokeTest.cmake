# The network smoke run on the game's own data folder, as ./run.sh writes
# it: a host and a client in the headless player, each with its own home
# folder and input script. The host hosts a local game on a free port typed
# into the menu and enters the meadow; once it is there the client connects
# by address and port, enters, walks and taps for a pick-up; when the
# client's run is over the host is asked to end (SIGTERM). Both must end
# with status 0 and log the connection and the spawn, and after the client's
# automatic saves the host's preferences hold the client's record under the
# client's user id.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT_DIR=... -DWORK_DIR=...
#         -P NetworkSmokeTest.cmake

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)

execute_process(COMMAND ${WRITER} ${bundle} --content ${CONTENT} ${MANAGED_DIR}/VantuEngine.dll
                        ${MANAGED_DIR}/GameScripts.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()

# A port no one listens on now: the system's choice for a datagram socket.
find_program(PYTHON NAMES python3 REQUIRED)
execute_process(COMMAND ${PYTHON} -c "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
                OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT port MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no free port: ${port}")
endif()
foreach(peer Host Client)
  file(READ ${INPUT_DIR}/${peer}.txt script)
  string(REPLACE "@PORT@" "${port}" script "${script}")
  file(WRITE ${WORK_DIR}/${peer}.txt "${script}")
endforeach()

foreach(peer host client)
  if(peer STREQUAL "host")
    set(frames 100000)
    set(script ${WORK_DIR}/Host.txt)
  else()
    set(frames 3000)
    set(script ${WORK_DIR}/Client.txt)
  endif()
  # env hands its process over to the player, which the termination request must reach.
  set(command env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=${WORK_DIR}/${peer}
      MESA_SHADER_CACHE_DISABLE=true ${PLAYER} --data ${bundle} --headless --frames ${frames} --input-script ${script})
  list(JOIN command "\" \"" joined)
  set(${peer}_shell "\"${joined}\" > \"${WORK_DIR}/${peer}.log\" 2>&1")
endforeach()
# The client starts once the host has entered its level.
set(run "${host_shell} &
host=$!
tries=0
until grep -q \"meadow was loaded\" \"${WORK_DIR}/host.log\" || [ $tries -ge 600 ]; do sleep 0.1; tries=$((tries + 1)); done
${client_shell}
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
  string(REGEX MATCHALL "[^\n]*(^|[^_A-Za-z])[Ee][Rr][Rr][Oo][Rr][^\n]*" error_lines "${${peer}_output}")
  if(error_lines)
    list(JOIN error_lines "\n" error_text)
    string(APPEND failures "the ${peer} printed:\n${error_text}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

# The text stored under KEY, or "(absent)". The file is the header (8
# bytes), then records: body length, body (kind, key length, key, then a
# text's length and text, or a number's type code and 8 bytes), checksum;
# lengths are little-endian 32-bit.
function(read_u32 hex at out)
  math(EXPR at2 "${at} * 2")
  string(SUBSTRING "${hex}" ${at2} 8 bytes)
  string(SUBSTRING "${bytes}" 0 2 b0)
  string(SUBSTRING "${bytes}" 2 2 b1)
  string(SUBSTRING "${bytes}" 4 2 b2)
  string(SUBSTRING "${bytes}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(read_text hex at length out)
  set(text "")
  math(EXPR last "${at} + ${length} - 1")
  if(length GREATER 0)
    foreach(i RANGE ${at} ${last})
      math(EXPR i2 "${i} * 2")
      string(SUBSTRING "${hex}" ${i2} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    endforeach()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(stored_text preferences key out)
  file(READ ${preferences} hex HEX)
  string(LENGTH "${hex}" size)
  math(EXPR size "${size} / 2")
  set(at 8)
  set(found "(absent)")
  while(at LESS size)
    read_u32("${hex}" ${at} body)
    math(EXPR key_at "${at} + 9")
    math(EXPR length_at "${at} + 5")
    read_u32("${hex}" ${length_at} key_length)
    read_text("${hex}" ${key_at} ${key_length} stored_key)
    if(stored_key STREQUAL key)
      math(EXPR value_at "${key_at} + ${key_length}")
      read_u32("${hex}" ${value_at} value_length)
      math(EXPR value_at "${value_at} + 4")
      read_text("${hex}" ${value_at} ${value_length} found)
      break()
    endif()
    math(EXPR at "${at} + 4 + ${body} + 4")
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

string(REGEX MATCH "UID is generated ([0-9A-F-]+)" generated "${client_output}")
set(client_uid ${CMAKE_MATCH_1})
set(host_preferences ${WORK_DIR}/host/.config/vantu/UserDefaults.dat)
if(NOT client_uid OR NOT EXISTS ${host_preferences})
  message(FATAL_ERROR "no client user id (\"${client_uid}\") or no host preferences")
endif()
set(record "${client_uid}_meadow__Joiner")
stored_text(${host_preferences} "POS${record}" position)
stored_text(${host_preferences} "ITEM_${record}" items)
if(NOT position MATCHES "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?$")
  message(FATAL_ERROR "the host holds no position of the client's record ${record}: \"${position}\"")
endif()
message("the client's record on the host: position ${position}, items \"${items}\"")
# The drag walked the client out of the spawn areas (centred at x -6 and 6,
# z 0, 4 units wide).
string(REPLACE "," ";" at "${position}")
list(GET at 0 x)
list(GET at 2 z)
if(z GREATER -3 AND z LESS 3 AND ((x GREATER -9 AND x LESS -3) OR (x GREATER 3 AND x LESS 9)))
  message(FATAL_ERROR "the client did not walk out of its spawn area: ${position}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
