# The receivers' sender checks on two headless players over loopback: one
# data folder, a host and a client started together, each with a home folder
# of its own. The host writes its port into a file the client waits for.
# Both must report no failure, and the host must warn exactly once for each
# refused call, which the client sends twice.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         [-DPLAYER_TIMEOUT=seconds] -P GameNetworkTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)
game_write_bundle(${bundle} FIXTURES)

set(failures "")
game_run_peers(${bundle})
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
game_expect_line_counts(host "${host_output}" LINES
  "Refused remote call SaveToServer from player 1: user id host-user is not the one this connection presented|1"
  "Refused remote call RequestLoadFromServer from player 1: user id host-user is not the one this connection presented|1"
  "Spawn Player\n|2" "Refused remote call RequestSpawn from player 1: player id 0 is not the sender's|1"
  "Refused remote call RequestSpawn from player 1: user id other-user is not the one this connection presented|1")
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
