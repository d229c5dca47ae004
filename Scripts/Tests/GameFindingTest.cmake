# Finding a game through the project's master server on loopback: the
# master server starts on a free port, which both peers of the fixture
# driver get as their master-server setting; the host registers, the client
# finds it in the game list and joins it. Both must report no failure, and
# the logs must show the registration, the listing and the connection.
#   cmake -DPLAYER=... -DWRITER=... -DMASTER_SERVER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=...
#         -DWORK_DIR=... [-DPLAYER_TIMEOUT=seconds] -P GameFindingTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
game_write_bundle(${bundle} FIXTURES)

# The master server runs beside the peers until they are done.
execute_process(COMMAND sh -c "\"${MASTER_SERVER}\" --port 0 > \"${WORK_DIR}/master.log\" 2>&1 & echo $!"
                OUTPUT_VARIABLE master OUTPUT_STRIP_TRAILING_WHITESPACE)
set(port "")
foreach(try RANGE 100)
  if(EXISTS ${WORK_DIR}/master.log)
    file(READ ${WORK_DIR}/master.log master_output)
    if(master_output MATCHES "listening on port ([0-9]+)")
      set(port ${CMAKE_MATCH_1})
      break()
    endif()
  endif()
  execute_process(COMMAND sleep 0.1)
endforeach()
if(NOT port)
  execute_process(COMMAND kill -TERM ${master})
  message(FATAL_ERROR "the master server did not start")
endif()

set(failures "")
game_run_peers(${bundle} ENV VANTU_GAME_TEST_SUITE=finding VANTU_MASTER_SERVER=127.0.0.1:${port})
execute_process(COMMAND kill -TERM ${master})
game_expect_line_counts(host "${host_output}" LINES "Server registered|1" "Player [0-9.]+:[0-9]+ is connected|1")
game_expect_line_counts(client "${client_output}" LINES "Get data from master server 1|1"
                        "Connecting to : World finding test|1" "Connected to server!|1")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
