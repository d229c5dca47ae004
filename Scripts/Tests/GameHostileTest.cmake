# A host, a hostile client and a victim client of the fixture driver over
# loopback, each with a home folder of its own. The hostile client sends the
# victim's character a saved record, items and a slot removal through the
# host, and floods the host with spawn requests. All three must report no
# failure; the host and the victim each refuse every one of those calls
# (warning once each) and the host refuses the extra spawn requests.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         [-DPLAYER_TIMEOUT=seconds] -P GameHostileTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
game_write_bundle(${bundle} FIXTURES)

set(failures "")
game_run_peers(${bundle} ENV VANTU_GAME_TEST_SUITE=hostile PEERS host hostile victim)
if(EXISTS ${WORK_DIR}/port.hostile-done)
  file(READ ${WORK_DIR}/port.hostile-done hostile)
else()
  set(hostile "[0-9]+")
endif()
foreach(peer host victim)
  game_expect_line_counts(${peer} "${${peer}_output}" LINES
    "Refused remote call ApplyData from player ${hostile}: only the server may send it|1"
    "Refused remote call addItemSync from player ${hostile}: only the character's own player or the server may send it|1"
    "Refused remote call removeItemSync from player ${hostile}: only the character's own player or the server may send it|1")
endforeach()
game_expect_line_counts(host "${host_output}" LINES
  "Refused remote call RequestSpawn from player ${hostile}: a spawn request came less than a second after the last|1"
  "Refused remote call RequestSpawn from player ${hostile}: the connection has a character already|1"
  "Instantiate character : |2")
foreach(peer host hostile victim)
  if("${${peer}_output}" MATCHES "must be a prefab in the project view")
    string(APPEND failures "the ${peer} logged \"must be a prefab in the project view\"\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
