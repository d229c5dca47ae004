# The fall smoke run in the headless player on the game's own data folder:
# the character walks off the meadow's edge, dies of the fall, and the
# player takes the offered respawn. The run must end with status 0 on its
# own ("Exit" in the menu) and print no error line; a second character must
# be made after the first, and the record the game keeps must hold a
# position at one of the meadow's spawners, above the ground, not where the
# first character fell.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=...
#         -P FallSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

game_fresh_run()
# A fixed seed puts the character on one spawn point every run, whose run
# to the edge meets no tree.
game_play_input("fall run" ${INPUT}/FallRun.txt 3000 output --random-seed 1)
string(REGEX MATCHALL "Instantiate character save : [^\n]+" made "${output}")
list(LENGTH made made_count)
if(made_count LESS 2)
  message(FATAL_ERROR "the fall run made ${made_count} character(s), not a second one after the fall:\n${output}")
endif()
list(GET made 0 first)
string(REGEX REPLACE "^Instantiate character save : " "" record "${first}")
game_stored_position(${preferences} "${record}" "fall run" position)
string(REPLACE "," ";" at "${position}")
list(GET at 0 x)
list(GET at 1 y)
list(GET at 2 z)
# The spawners stand at x -6 and 6, z 0, 4 units wide, over ground at 0.
if(y LESS 0 OR y GREATER 6 OR z LESS -3 OR z GREATER 3 OR x LESS -9 OR x GREATER 9 OR (x GREATER -3 AND x LESS 3))
  message(FATAL_ERROR "the respawned character's record is not at a spawner: ${position}")
endif()
message("the respawned character's record: position ${position}")
file(REMOVE_RECURSE ${WORK_DIR})
