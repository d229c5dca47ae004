# The front's smoke run in the headless player on the game's own data
# folder: a first run taps through the menu, creates a character, enters the
# meadow and walks; a second run with the same home folder enters with the
# stored character. Both must end with status 0 on their own ("Exit" in the
# menu) and print no error line; the second must restore the first's
# position, which its own saves then store again, and its inventory text.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=...
#         -P FrontSmokeTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

game_fresh_run()

foreach(run FirstRun SecondRun)
  game_play_input(${run} ${INPUT}/${run}.txt 3000 output)
  if(run STREQUAL "FirstRun")
    set(identity "UID is generated [0-9A-F]+-[0-9A-F]+-[0-9A-F]+\n")
  else()
    set(identity "UID is ${FirstRun_uid}\n")
  endif()
  string(REGEX MATCH "UID is generated ([0-9A-F-]+)" generated "${output}")
  if(generated)
    set(FirstRun_uid ${CMAKE_MATCH_1})
  endif()
  # The record carries the created character's key, the same in both runs.
  if(run STREQUAL "FirstRun")
    set(key "[0-9A-F]+-[0-9A-F]+-[0-9A-F]+")
  else()
    set(key "${FirstRun_key}")
  endif()
  foreach(expected "${identity}" "Single player Load level meadow" "Instantiate character save : [0-9A-F-]+_meadow_${key}_Tester")
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "the ${run} did not log \"${expected}\":\n${output}")
    endif()
  endforeach()
  string(REGEX MATCH "Instantiate character save : [0-9A-F-]+_meadow_([0-9A-F-]+)_Tester" saved "${output}")
  set(FirstRun_key ${CMAKE_MATCH_1})
  # The menu's level wakes a new game manager after "Disconnect", whose
  # user id the save set-up assigns again.
  string(REGEX MATCHALL "UID is not assigned" assigned "${output}")
  list(LENGTH assigned assigned)
  if(assigned LESS 2)
    message(FATAL_ERROR "the ${run} did not return to the menu:\n${output}")
  endif()
  if(NOT EXISTS ${preferences})
    message(FATAL_ERROR "the ${run} stored no preferences")
  endif()
  set(record "${FirstRun_uid}_meadow_${FirstRun_key}_Tester")
  game_stored_position(${preferences} "${record}" ${run} position)
  game_stored_text(${preferences} "ITEM_${record}" items)
  set(${run}_position ${position})
  set(${run}_items "${items}")
  message("${run}: position ${position}, items \"${items}\"")
endforeach()

# The first run walked away: a position in a spawn area would be a fresh spawn.
game_expect_walked_out("${FirstRun_position}" "the first run")
string(REPLACE "," ";" first "${FirstRun_position}")
string(REPLACE "," ";" second "${SecondRun_position}")
# Standing still, the restored character keeps x and z to the digit; its
# height may settle.
foreach(axis 0 2)
  list(GET first ${axis} a)
  list(GET second ${axis} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "the second run did not restore the position: ${FirstRun_position} then ${SecondRun_position}")
  endif()
endforeach()
if(NOT FirstRun_items STREQUAL SecondRun_items)
  message(FATAL_ERROR "the second run did not restore the inventory: \"${FirstRun_items}\" then \"${SecondRun_items}\"")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
