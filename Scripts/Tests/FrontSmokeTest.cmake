# The front's smoke run in the headless player on the game's own data
# folder: a first run taps through the menu, creates a character, enters the
# meadow and walks; a second run with the same home folder enters with the
# stored character. Both must end with status 0 on their own ("Exit" in the
# menu) and print no error line; the second must restore the first's
# position, which its own saves then store again, and its inventory text.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT_DIR=... -DWORK_DIR=...
#         -P FrontSmokeTest.cmake

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${home})

execute_process(COMMAND ${WRITER} ${bundle} --content ${CONTENT} ${MANAGED_DIR}/VantuEngine.dll
                        ${MANAGED_DIR}/GameScripts.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()

set(preferences ${home}/.config/vantu/UserDefaults.dat)

# The value stored after the first key starting with PREFIX: the file keeps
# each key before its value.
function(stored_value prefix pattern out)
  file(STRINGS ${preferences} stored)
  set(found "")
  set(take FALSE)
  foreach(line IN LISTS stored)
    if(take)
      string(REGEX MATCH "${pattern}" found "${line}")
      break()
    endif()
    if(line MATCHES "^${prefix}")
      set(take TRUE)
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

foreach(run FirstRun SecondRun)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME HOME=${home}
            MESA_SHADER_CACHE_DISABLE=true ${PLAYER} --data ${bundle} --headless --frames 3000
            --input-script ${INPUT_DIR}/${run}.txt
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT ${PLAYER_TIMEOUT})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} ended with status ${result}:\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*(^|[^_A-Za-z])[Ee][Rr][Rr][Oo][Rr][^\n]*" error_lines "${output}\n${errors}")
  if(error_lines)
    list(JOIN error_lines "\n" error_text)
    message(FATAL_ERROR "the ${run} printed:\n${error_text}")
  endif()
  if(run STREQUAL "FirstRun")
    set(identity "UID is generated [0-9A-F]+-[0-9A-F]+-[0-9A-F]+\n")
  else()
    set(identity "UID is ${FirstRun_uid}\n")
  endif()
  string(REGEX MATCH "UID is generated ([0-9A-F-]+)" generated "${output}")
  if(generated)
    set(FirstRun_uid ${CMAKE_MATCH_1})
  endif()
  foreach(expected "${identity}" "Single player Load level meadow" "Instantiate character save : [0-9A-F-]+_meadow__Tester")
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "the ${run} did not log \"${expected}\":\n${output}")
    endif()
  endforeach()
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
  stored_value("POS[0-9A-F-]+_meadow__Tester" "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?"
               position)
  stored_value("ITEM_[0-9A-F-]+_meadow__Tester" "^[0-9|,-]*" items)
  if(position STREQUAL "")
    message(FATAL_ERROR "the ${run} stored no position for the character")
  endif()
  set(${run}_position ${position})
  set(${run}_items "${items}")
  message("${run}: position ${position}, items \"${items}\"")
endforeach()

# The first run walked out of the spawn areas (centred at x -6 and 6, z 0,
# 4 units wide): a position within them would be a fresh spawn.
string(REPLACE "," ";" first "${FirstRun_position}")
string(REPLACE "," ";" second "${SecondRun_position}")
list(GET first 0 x)
list(GET first 2 z)
if(z GREATER -3 AND z LESS 3 AND ((x GREATER -9 AND x LESS -3) OR (x GREATER 3 AND x LESS 9)))
  message(FATAL_ERROR "the first run did not walk out of its spawn area: ${FirstRun_position}")
endif()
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
