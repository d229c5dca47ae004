# What the game-run scripts share: the data folder, the player's command
# line, the fixture driver's run and report, error and warning lines, a free
# port and the input scripts that name it, the frame checker, and the texts
# stored in a home folder's preferences. Included by the scripts beside it, which get
# PLAYER, WRITER, CONTENT, FIXTURE_CONTENT (when fixtures are used),
# MANAGED_DIR and WORK_DIR from their test.

# The run's own limit is the test's: sanitizer builds run the player several
# times slower.
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()

# Writes the data folder BUNDLE from the game's content and assemblies, with
# the fixtures' content and assembly when FIXTURES is given.
function(game_write_bundle bundle)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FIXTURES" "" "")
  set(sources --content ${CONTENT})
  set(assemblies ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll)
  if(arg_FIXTURES)
    list(APPEND sources --content ${FIXTURE_CONTENT})
    list(APPEND assemblies ${MANAGED_DIR}/GameScriptsTests.dll)
  endif()
  execute_process(COMMAND ${WRITER} ${bundle} ${sources} ${assemblies}
                  RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
  endif()
endfunction()

# A fresh WORK_DIR holding an empty home folder and the data folder written
# from the game's content (and the fixtures' with FIXTURES): sets home,
# bundle and preferences (the home folder's preferences file) for the runs
# that follow.
macro(game_fresh_run)
  set(home ${WORK_DIR}/home)
  set(bundle ${WORK_DIR}/bundle)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${home})
  game_write_bundle(${bundle} ${ARGN})
  set(preferences ${home}/.config/vantu/UserDefaults.dat)
endmacro()

# Runs the headless player on bundle with home (as game_fresh_run sets them)
# for FRAMES frames of the input script INPUT, and sets OUT to its output;
# the test stops when the run, which NAME names, does not end with status 0
# or prints an error or warning line.
function(game_play_input name input frames out)
  # Arguments after OUT go to the player as they are.
  game_player_command(command ${bundle} ${home} ARGS --frames ${frames} --input-script ${input} ${ARGN})
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  TIMEOUT ${PLAYER_TIMEOUT})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${name} ended with status ${result}:\n${errors}")
  endif()
  game_fault_lines("${output}\n${errors}" faults)
  if(faults)
    message(FATAL_ERROR "the ${name} printed:\n${faults}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Runs COMMAND, a player on a data folder with the fixture driver, which
# NAME names, and prints the driver's report; the test stops when the run
# does not end with status 0 or its checks did not all pass. Sets OUT to the
# run's output and errors.
function(game_run_driver name out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  TIMEOUT ${PLAYER_TIMEOUT})
  game_test_report("${output}" report)
  message("the ${name}:\n${report}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${name} ended with status ${result}:\n${errors}")
  endif()
  if(NOT report MATCHES "GameTests: [1-9][0-9]* passed, 0 failed")
    message(FATAL_ERROR "the ${name}'s checks did not all pass:\n${report}")
  endif()
  set(${out} "${output}\n${errors}" PARENT_SCOPE)
endfunction()

# OUT: the command running the headless player on BUNDLE with HOME as its
# home folder, the variables after ENV in its environment and the arguments
# after ARGS, in a 640 x 480 window: the runs' input files tap at places of
# that size. env hands its process over to the player, so a time-out or a
# termination request reaches the player itself.
function(game_player_command out bundle home)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "ENV;ARGS")
  set(${out} env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=${home} MESA_SHADER_CACHE_DISABLE=true ${arg_ENV}
      ${PLAYER} --data ${bundle} --headless --width 640 --height 480 ${arg_ARGS} PARENT_SCOPE)
endfunction()

# OUT: a shell line running COMMAND with its output and errors in LOG.
function(game_shell_line out log)
  list(JOIN ARGN "\" \"" joined)
  set(${out} "exec \"${joined}\" > \"${log}\" 2>&1" PARENT_SCOPE)
endfunction()

# OUT: the fixture driver's lines in OUTPUT but its passed checks, one a line.
function(game_test_report output out)
  string(REGEX MATCHALL "GameTests: [^\n]*" lines "${output}")
  list(FILTER lines EXCLUDE REGEX "^GameTests: ok ")
  list(JOIN lines "\n" report)
  set(${out} "${report}" PARENT_SCOPE)
endfunction()

# OUT: the lines of TEXT that hold the word "error" in any case.
function(game_error_lines text out)
  string(REGEX MATCHALL "[^\n]*(^|[^_A-Za-z])[Ee][Rr][Rr][Oo][Rr][^\n]*" lines "${text}")
  list(JOIN lines "\n" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# OUT: the lines of TEXT that hold the word "error" or "warning" in any
# case: a game run prints neither.
function(game_fault_lines text out)
  game_error_lines("${text}" errors)
  string(REGEX MATCHALL "[^\n]*[Ww][Aa][Rr][Nn][Ii][Nn][Gg][^\n]*" warnings "${text}")
  list(JOIN warnings "\n" warnings)
  string(STRIP "${errors}\n${warnings}" faults)
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# OUT: a port no one listens on now, the system's choice for a datagram
# socket.
function(game_free_port out)
  find_program(GAME_PYTHON NAMES python3 REQUIRED)
  execute_process(COMMAND ${GAME_PYTHON} -c "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
                  OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT port MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no free port: ${port}")
  endif()
  set(${out} ${port} PARENT_SCOPE)
endfunction()

# Writes WORK_DIR/<peer>.txt for each peer after PORT from INPUT/<peer>.txt,
# with @PORT@ replaced by PORT.
function(game_port_scripts port)
  foreach(peer IN LISTS ARGN)
    file(READ ${INPUT}/${peer}.txt script)
    string(REPLACE "@PORT@" "${port}" script "${script}")
    file(WRITE ${WORK_DIR}/${peer}.txt "${script}")
  endforeach()
endfunction()

# A shell function for the runs' shell lines: wait_for TEXT FILE waits until
# FILE holds TEXT, two minutes at the most.
set(GAME_SHELL_WAIT_FOR "wait_for() { tries=0; until grep -q \"$1\" \"$2\" || [ $tries -ge 1200 ]; do sleep 0.1; tries=$((tries + 1)); done; }")

# The frame checker, run by the system's python3 (the one with PIL).
set(GAME_FRAME_CHECKER ${CMAKE_CURRENT_LIST_DIR}/../../tools/check-frames.py)

# Applies RULES to the frames in FRAMES and prints the checker's report;
# appends to failures when they do not show what the rules ask.
function(game_check_frames rules frames)
  find_program(GAME_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  execute_process(COMMAND ${GAME_SYSTEM_PYTHON} ${GAME_FRAME_CHECKER} ${rules} ${frames} RESULT_VARIABLE result
                  OUTPUT_VARIABLE report ERROR_VARIABLE report TIMEOUT ${PLAYER_TIMEOUT})
  message("${report}")
  if(NOT result EQUAL 0)
    string(APPEND failures "the frames do not show what ${rules} asks (status ${result}); they are in ${frames}, "
           "with index.html\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The preferences file is the header (8 bytes), then records: body length,
# body (kind, key length, key, then a text's length and text, or a number's
# type code and 8 bytes), checksum; lengths are little-endian 32-bit.
function(game_read_u32 hex at out)
  math(EXPR at2 "${at} * 2")
  string(SUBSTRING "${hex}" ${at2} 8 bytes)
  string(SUBSTRING "${bytes}" 0 2 b0)
  string(SUBSTRING "${bytes}" 2 2 b1)
  string(SUBSTRING "${bytes}" 4 2 b2)
  string(SUBSTRING "${bytes}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(game_read_text hex at length out)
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

# OUT: the text the preferences file PREFERENCES stores under KEY, or "(absent)".
function(game_stored_text preferences key out)
  file(READ ${preferences} hex HEX)
  string(LENGTH "${hex}" size)
  math(EXPR size "${size} / 2")
  set(at 8)
  set(found "(absent)")
  while(at LESS size)
    game_read_u32("${hex}" ${at} body)
    math(EXPR key_at "${at} + 9")
    math(EXPR length_at "${at} + 5")
    game_read_u32("${hex}" ${length_at} key_length)
    game_read_text("${hex}" ${key_at} ${key_length} stored_key)
    if(stored_key STREQUAL key)
      math(EXPR value_at "${key_at} + ${key_length}")
      game_read_u32("${hex}" ${value_at} value_length)
      math(EXPR value_at "${value_at} + 4")
      game_read_text("${hex}" ${value_at} ${value_length} found)
      break()
    endif()
    math(EXPR at "${at} + 4 + ${body} + 4")
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# OUT: the position ("x,y,z") the preferences file PREFERENCES stores for the
# character record RECORD; the test stops when it holds none, saying that
# the run WHO stored none.
function(game_stored_position preferences record who out)
  game_stored_text(${preferences} "POS${record}" position)
  if(NOT position MATCHES "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?$")
    message(FATAL_ERROR "the ${who} stored no position for ${record}: \"${position}\"")
  endif()
  set(${out} "${position}" PARENT_SCOPE)
endfunction()

# Fails when POSITION ("x,y,z") lies in a spawn area (centred at x -6 and 6,
# z 0, 4 units wide): WHO did not walk out of it.
function(game_expect_walked_out position who)
  string(REPLACE "," ";" at "${position}")
  list(GET at 0 x)
  list(GET at 2 z)
  if(z GREATER -3 AND z LESS 3 AND ((x GREATER -9 AND x LESS -3) OR (x GREATER 3 AND x LESS 9)))
    message(FATAL_ERROR "${who} did not walk out of its spawn area: ${position}")
  endif()
endfunction()

# Runs a host and a client of the fixture driver side by side on BUNDLE (or
# the peers named after PEERS, the host first), each with a home folder of
# its own under WORK_DIR and the variables after ENV in its environment; the
# host writes its port into a file the clients wait for. Each peer's output
# goes to a file of its own, so none waits on another's pipe. Sets
# <peer>_output for each, and appends to failures when a peer's checks did
# not all pass or a player did not end with status 0.
function(game_run_peers bundle)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENV;PEERS")
  if(NOT arg_PEERS)
    set(arg_PEERS host client)
  endif()
  set(commands "")
  set(expected_results "")
  foreach(peer IN LISTS arg_PEERS)
    file(MAKE_DIRECTORY ${WORK_DIR}/${peer})
    game_player_command(command ${bundle} ${WORK_DIR}/${peer}
                        ENV VANTU_GAME_TEST_PEER=${peer} VANTU_GAME_TEST_PORT_FILE=${WORK_DIR}/port ${arg_ENV}
                        ARGS --frames 100000)
    game_shell_line(shell ${WORK_DIR}/${peer}.log ${command})
    list(APPEND commands COMMAND sh -c "${shell}")
    list(APPEND expected_results 0)
  endforeach()
  execute_process(${commands} RESULTS_VARIABLE results TIMEOUT ${PLAYER_TIMEOUT})
  foreach(peer IN LISTS arg_PEERS)
    file(READ ${WORK_DIR}/${peer}.log output)
    game_test_report("${output}" report)
    if(NOT report MATCHES "GameTests: [0-9]+ passed, 0 failed")
      string(APPEND failures "the ${peer}'s checks did not all pass:\n${report}\n")
    endif()
    set(${peer}_output "${output}" PARENT_SCOPE)
  endforeach()
  if(NOT "${results}" STREQUAL "${expected_results}")
    string(APPEND failures "the players ended with ${results}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Appends to failures when OUTPUT does not hold each entry after LINES
# ("TEXT|N", the text a regular expression) exactly N times; PEER names the
# output.
function(game_expect_line_counts peer output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINES")
  foreach(expected IN LISTS arg_LINES)
    string(REPLACE "|" ";" expected "${expected}")
    list(GET expected 0 line)
    list(GET expected 1 wanted)
    string(REGEX MATCHALL "${line}" found "${output}")
    list(LENGTH found count)
    if(NOT count EQUAL wanted)
      string(APPEND failures "the ${peer} logged \"${line}\" ${count} times, not ${wanted}\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
