# Game checks on two headless players over loopback, one suite of the
# fixture driver: one data folder, a host and a client started together,
# each with a home folder of its own; the host writes its port into a file
# the client waits for. Both must report no failure and end with status 0,
# and each peer's log must hold every line its list expects, a line
# "TEXT|N" exactly N times.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -DSUITE=... -DHOST_LINES=... -DCLIENT_LINES=... -DPLAYER_TIMEOUT=... -P GamePeersTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/host ${WORK_DIR}/client)
game_write_bundle(${bundle} FIXTURES)

set(failures "")
game_run_peers(${bundle} ENV VANTU_GAME_TEST_SUITE=${SUITE})
game_expect_line_counts(host "${host_output}" LINES ${HOST_LINES})
game_expect_line_counts(client "${client_output}" LINES ${CLIENT_LINES})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
