# The using smoke run in the headless player: the game's data with a landing
# level whose driver plays, run twice with one home folder. The first run
# crafts a plank and places a box; the second finds the box back. Each run
# must report no failure and end with status 0.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -P UsingSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${home})
game_write_bundle(${bundle} FIXTURES)

foreach(run first second)
  game_player_command(command ${bundle} ${home} ENV VANTU_USING_SMOKE_RUN=${run} ARGS --frames 3000)
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  TIMEOUT ${PLAYER_TIMEOUT})
  game_test_report("${output}" report)
  message("the ${run} run: ${report}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run ended with status ${result}:\n${errors}")
  endif()
  if(NOT report MATCHES "GameTests: [1-9][0-9]* passed, 0 failed")
    message(FATAL_ERROR "the ${run} run's checks did not all pass:\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
