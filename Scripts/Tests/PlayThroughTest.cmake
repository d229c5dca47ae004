# The single-player play-through on the game's own data folder at 1280 x 720:
# a first run with a fresh home folder replays INPUT/Single.txt, a second
# run with the same home folder INPUT/Again.txt; both capture into
# FRAMES_DIR, must end with status 0 on their own and print no error or
# warning line. The frame checker then applies INPUT/Single.rules to the
# frames of both runs, and the saved record is read back: the second run
# must have restored the first's character, position and inventory, which
# its own saves store again.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=... -DFRAMES_DIR=...
#         -DPYTHON=... -DCHECKER=... -P PlayThroughTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR} ${FRAMES_DIR})
file(MAKE_DIRECTORY ${home} ${FRAMES_DIR})
game_write_bundle(${bundle})
set(preferences ${home}/.config/vantu/UserDefaults.dat)

foreach(run Single Again)
  set(script ${INPUT}/${run}.txt)
  # The run lasts to its script's last record.
  file(STRINGS ${script} records REGEX "^[0-9]+ ")
  list(GET records -1 last)
  string(REGEX MATCH "^[0-9]+" last "${last}")
  math(EXPR frames "${last} + 120")
  game_player_command(command ${bundle} ${home} ARGS --width 1280 --height 720 --frames ${frames} --input-script
                      ${script} --capture-dir ${FRAMES_DIR})
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  TIMEOUT ${PLAYER_TIMEOUT})
  file(WRITE ${FRAMES_DIR}/${run}.log "${output}\n${errors}")
  game_error_lines("${output}\n${errors}" error_text)
  string(REGEX MATCHALL "[^\n]*WARNING[^\n]*" warning_lines "${output}\n${errors}")
  list(JOIN warning_lines "\n" warning_text)
  if(NOT result EQUAL 0 OR error_text OR warning_text)
    message(FATAL_ERROR "the ${run} run ended with status ${result} (its output is in ${FRAMES_DIR}/${run}.log):\n"
                        "${error_text}\n${warning_text}\n${errors}")
  endif()
  string(REGEX MATCH "Instantiate character save : ([0-9A-F-]+_meadow_[0-9A-F]+-[0-9A-F]+-[0-9A-F]+_Rowan)" saved
         "${output}")
  if(NOT saved)
    message(FATAL_ERROR "the ${run} run entered the meadow with no record of Rowan")
  endif()
  set(${run}_record ${CMAKE_MATCH_1})
  if(NOT EXISTS ${preferences})
    message(FATAL_ERROR "the ${run} run stored no preferences")
  endif()
  game_stored_text(${preferences} "POS${${run}_record}" ${run}_position)
  game_stored_text(${preferences} "ITEM_${${run}_record}" ${run}_items)
  message("${run}: record ${${run}_record}, position ${${run}_position}, items \"${${run}_items}\"")
endforeach()

set(failures "")
execute_process(COMMAND ${PYTHON} ${CHECKER} ${INPUT}/Single.rules ${FRAMES_DIR} RESULT_VARIABLE result
                OUTPUT_VARIABLE report ERROR_VARIABLE report TIMEOUT ${PLAYER_TIMEOUT})
message("${report}")
if(NOT result EQUAL 0)
  string(APPEND failures "the frames do not show what ${INPUT}/Single.rules asks (status ${result}); they are in "
         "${FRAMES_DIR}, with index.html\n")
endif()
if(NOT Single_record STREQUAL Again_record)
  string(APPEND failures "the second run entered as ${Again_record}, not the first's ${Single_record}\n")
endif()
if(NOT Single_position MATCHES "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?$")
  string(APPEND failures "the first run stored no position: \"${Single_position}\"\n")
else()
  game_expect_walked_out("${Single_position}" "the first run")
  string(REPLACE "," ";" first "${Single_position}")
  string(REPLACE "," ";" second "${Again_position}")
  # Standing still, the restored character keeps x and z to the digit; its
  # height may settle.
  foreach(axis 0 2)
    list(GET first ${axis} a)
    list(GET second ${axis} b)
    if(NOT a STREQUAL b)
      string(APPEND failures "the second run did not restore the position: ${Single_position} then ${Again_position}\n")
    endif()
  endforeach()
endif()
if(Single_items STREQUAL "(absent)" OR NOT Single_items STREQUAL Again_items)
  string(APPEND failures "the second run did not restore the inventory: \"${Single_items}\" then \"${Again_items}\"\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
