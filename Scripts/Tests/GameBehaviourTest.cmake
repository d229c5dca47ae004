# The game's behaviour tests in the headless player: the data folder written
# from the game's content with the fixtures' additions, then the player, with
# a fresh home folder, until the fixture driver quits. Every check logs
# "GameTests: ok NAME" or "GameTests: failed NAME: ..."; the driver's totals
# must report no failure.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DINPUT=...
#         -DWORK_DIR=...
#         -P GameBehaviourTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${home})
game_write_bundle(${bundle} FIXTURES)

# The frame limit only guards against a run that never ends: the driver
# quits once its checks are done.
game_player_command(command ${bundle} ${home} ARGS --frames 20000 --input-script ${INPUT})
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT ${PLAYER_TIMEOUT})
game_test_report("${output}" report)
message("${report}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the player ended with status ${result}:\n${errors}")
endif()
if(NOT report MATCHES "GameTests: [0-9]+ passed, 0 failed")
  message(FATAL_ERROR "the game's behaviour tests did not all pass:\n${report}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
