# Game checks on two headless players over loopback, one suite of the
# fixture driver: one data folder, a host and a client started together,
# each with a home folder of its own; the host writes its port into a file
# the client waits for. Both must report no failure and end with status 0,
# and each peer's log must hold every line its list expects, a line
# "TEXT;N" exactly N times.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -DSUITE=... -DHOST_LINES=... -DCLIENT_LINES=... -DPLAYER_TIMEOUT=... -P GamePeersTest.cmake

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)

execute_process(COMMAND ${WRITER} ${bundle} --content ${CONTENT} --content ${FIXTURE_CONTENT}
                        ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll ${MANAGED_DIR}/GameScriptsTests.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()

foreach(peer host client)
  set(${peer}_command ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME HOME=${WORK_DIR}/${peer}
      MESA_SHADER_CACHE_DISABLE=true VANTU_GAME_TEST_PEER=${peer} VANTU_GAME_TEST_SUITE=${SUITE}
      VANTU_GAME_TEST_PORT_FILE=${WORK_DIR}/port ${PLAYER} --data ${bundle} --headless --frames 100000)
  list(JOIN ${peer}_command "\" \"" joined)
  set(${peer}_shell "exec \"${joined}\" > \"${WORK_DIR}/${peer}.log\" 2>&1")
endforeach()
execute_process(COMMAND sh -c "${host_shell}" COMMAND sh -c "${client_shell}"
                RESULTS_VARIABLE results TIMEOUT ${PLAYER_TIMEOUT})

set(failures "")
foreach(peer host client)
  file(READ ${WORK_DIR}/${peer}.log output)
  string(REGEX MATCHALL "GameTests: [^\n]*" lines "${output}")
  list(FILTER lines EXCLUDE REGEX "^GameTests: ok ")
  list(JOIN lines "\n" report)
  if(NOT report MATCHES "GameTests: [0-9]+ passed, 0 failed")
    string(APPEND failures "the ${peer}'s checks did not all pass:\n${report}\n")
  endif()
  string(TOUPPER ${peer} upper)
  foreach(expected IN LISTS ${upper}_LINES)
    string(REPLACE "|" ";" expected "${expected}")
    list(GET expected 0 line)
    list(GET expected 1 wanted)
    string(REGEX MATCHALL "${line}" found "${output}")
    list(LENGTH found count)
    if(NOT count EQUAL wanted)
      string(APPEND failures "the ${peer} logged \"${line}\" ${count} times, not ${wanted}\n")
    endif()
  endforeach()
endforeach()
if(NOT results STREQUAL "0;0")
  string(APPEND failures "the players ended with ${results}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
