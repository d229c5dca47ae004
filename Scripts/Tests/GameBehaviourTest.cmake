# The game's behaviour tests in the headless player: the data folder written
# from the game's content with the fixtures' additions, then the player, with
# a fresh home folder, until the fixture driver quits. Every check logs
# "GameTests: ok NAME" or "GameTests: failed NAME: ..."; the driver's totals
# must report no failure.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DINPUT=...
#         -DWORK_DIR=...
#         -P GameBehaviourTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

game_fresh_run(FIXTURES)

# The frame limit only guards against a run that never ends: the driver
# quits once its checks are done.
game_player_command(command ${bundle} ${home} ARGS --frames 20000 --input-script ${INPUT})
game_run_driver("behaviour run" output ${command})
file(REMOVE_RECURSE ${WORK_DIR})
