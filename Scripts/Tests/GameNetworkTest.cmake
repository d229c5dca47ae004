# The receivers' sender checks on two headless players over loopback: one
# data folder, a host and a client started together, each with a home folder
# of its own. The host writes its port into a file the client waits for.
# Both must report no failure, and the host must warn exactly once for each
# refused call, which the client sends twice.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         [-DPLAYER_TIMEOUT=seconds] -P GameNetworkTest.cmake

if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)

execute_process(COMMAND ${WRITER} ${bundle} --content ${CONTENT} --content ${FIXTURE_CONTENT}
                        ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll ${MANAGED_DIR}/GameScriptsTests.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()

# Run side by side; each peer's output goes to its own file, so neither
# waits on the other's pipe.
foreach(peer host client)
  set(${peer}_command ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME HOME=${WORK_DIR}/${peer}
      MESA_SHADER_CACHE_DISABLE=true VANTU_GAME_TEST_PEER=${peer} VANTU_GAME_TEST_PORT_FILE=${WORK_DIR}/port
      ${PLAYER} --data ${bundle} --headless --frames 100000)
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
  set(${peer}_output "${output}")
endforeach()
if(NOT results STREQUAL "0;0")
  string(APPEND failures "the players ended with ${results}\n")
endif()
foreach(call applyDamage updateData initializeData receivePlayerInfo UpdateTransform attackAnimation attackTo
             updateAnimation doDamage doOverlapDamage UpdateHeadRotation toggleFlash eatUpdate drinkUpdate Eating
             Drinking healthUpdate putCollector UpdateOtherInventory GetData GetItem doorUpdate UpdateVehicle getStockData
             dayTimeUpdate resetAllTrees sendRemovedTreeIndex getRemovedIndex UpdatePlayerScore PositionUpdate)
  string(REGEX MATCHALL "Refused remote call ${call} from player 1:" warnings "${host_output}")
  list(LENGTH warnings count)
  if(NOT count EQUAL 1)
    string(APPEND failures "the host warned ${count} times for ${call}, not once\n")
  endif()
endforeach()
# The host's own spawn, and the client's three spawn requests: one reaches a
# spawner, two are refused with a warning each.
foreach(expected "Refused remote call SaveToServer from player 1: user id host-user is not the one this connection presented;1"
                 "Refused remote call RequestLoadFromServer from player 1: user id host-user is not the one this connection presented;1"
                 "Spawn Player\n;2" "Refused remote call RequestSpawn from player 1: player id 0 is not the sender's;1"
                 "Refused remote call RequestSpawn from player 1: user id other-user is not the one this connection presented;1")
  list(GET expected 0 line)
  list(GET expected 1 wanted)
  string(REGEX MATCHALL "${line}" found "${host_output}")
  list(LENGTH found count)
  if(NOT count EQUAL wanted)
    string(APPEND failures "the host logged \"${line}\" ${count} times, not ${wanted}\n")
  endif()
endforeach()
# Both peers make the characters from the network manager's prefab table,
# which the main data carries; reading it reads the prefab's scripts first.
foreach(peer host client)
  foreach(line "must be a prefab in the project view" "Recursive Serialization" "different serialization layout")
    if("${${peer}_output}" MATCHES "${line}")
      string(APPEND failures "the ${peer} logged \"${line}\"\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
