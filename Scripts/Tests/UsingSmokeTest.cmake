# The using smoke run in the headless player: the game's data with a landing
# level whose driver plays, run twice with one home folder. The first run
# crafts a plank and places a box; the second finds the box back. Each run
# must report no failure and end with status 0.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -P UsingSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

game_fresh_run(FIXTURES)

foreach(run first second)
  game_player_command(command ${bundle} ${home} ENV VANTU_USING_SMOKE_RUN=${run} ARGS --frames 3000)
  game_run_driver("${run} run" output ${command})
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
