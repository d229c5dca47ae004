# The single-player play-through on the game's own data folder: a first run
# with a fresh home folder replays INPUT/Single.txt at 1280 x 720, a second
# run with the same home folder INPUT/Again.txt; with PART Deaths instead a
# deaths run on a fresh home folder replays INPUT/Deaths.txt at 640 x 480.
# All draw their random numbers from one fixed seed, so the character lands
# on the same spot whatever the clock says and the walks reach what they aim
# at; all capture into FRAMES_DIR, must end with status 0 on their own and
# print no error or warning line. The frame checker then applies
# INPUT/Single.rules (or INPUT/Deaths.rules) to the frames. For the first
# two runs the saved record is read back: the second run must have restored
# the first's character, position and inventory, which its own saves store
# again. The first run's outpost record must hold what the frames cannot
# count: the ration picked up, one water drunk, one food eaten, a stone
# thrown, shots fired, the three logs sold for six coins and two stones
# bought for two of them; its log must show the character getting into the
# car, and the meadow's record the box placed and the felled tree's logs
# picked up. The deaths run must have made a new character after each of its
# two deaths.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DMANAGED_DIR=... -DINPUT=... -DWORK_DIR=... -DFRAMES_DIR=...
#         [-DPART=Deaths] -P PlayThroughTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR} ${FRAMES_DIR})
file(MAKE_DIRECTORY ${home} ${FRAMES_DIR})
game_write_bundle(${bundle})
set(preferences ${home}/.config/vantu/UserDefaults.dat)
# The spawn points and every other draw of the scripts follow this seed.
set(seed 1)

# PART Deaths plays the deaths run alone on a home folder of its own; any
# other PART the first run and the second after it on the first's home.
if(PART STREQUAL "Deaths")
  set(part_runs Deaths)
  set(rules ${INPUT}/Deaths.rules)
else()
  set(part_runs Single Again)
  set(rules ${INPUT}/Single.rules)
endif()
set(deaths_home ${WORK_DIR}/deaths-home)
file(MAKE_DIRECTORY ${deaths_home})
foreach(run ${part_runs})
  set(script ${INPUT}/${run}.txt)
  # The run lasts to its script's last record.
  file(STRINGS ${script} records REGEX "^[0-9]+ ")
  list(GET records -1 last)
  string(REGEX MATCH "^[0-9]+" last "${last}")
  math(EXPR frames "${last} + 120")
  set(run_home ${home})
  set(size --width 1280 --height 720)
  if(run STREQUAL "Deaths")
    set(run_home ${deaths_home})
    set(size --width 640 --height 480)
  endif()
  game_player_command(command ${bundle} ${run_home} ARGS ${size} --frames ${frames} --input-script
                      ${script} --capture-dir ${FRAMES_DIR} --random-seed ${seed})
  game_shell_line(${run}_shell ${WORK_DIR}/${run}.log ${command})
endforeach()
if(PART STREQUAL "Deaths")
  set(runs "(${Deaths_shell})
echo $?")
else()
  set(runs "(${Single_shell})
single=$?
again=0
if [ $single -eq 0 ]; then (${Again_shell}); again=$?; fi
echo \"$single $again\"")
endif()
execute_process(COMMAND sh -c "${runs}" OUTPUT_VARIABLE statuses OUTPUT_STRIP_TRAILING_WHITESPACE
                TIMEOUT ${PLAYER_TIMEOUT})
string(REPLACE " " ";" statuses "${statuses}")
set(index 0)
foreach(run ${part_runs})
  set(result "(none)")
  list(LENGTH statuses status_count)
  if(index LESS status_count)
    list(GET statuses ${index} result)
  endif()
  math(EXPR index "${index} + 1")
  file(READ ${WORK_DIR}/${run}.log output)
  file(WRITE ${FRAMES_DIR}/${run}.log "${output}")
  set(${run}_output "${output}")
  game_error_lines("${output}" error_text)
  string(REGEX MATCHALL "[^\n]*WARNING[^\n]*" warning_lines "${output}")
  list(JOIN warning_lines "\n" warning_text)
  if(NOT result EQUAL 0 OR error_text OR warning_text)
    message(FATAL_ERROR "the ${run} run ended with status ${result} (its output is in ${FRAMES_DIR}/${run}.log):\n"
                        "${error_text}\n${warning_text}")
  endif()
  if(run STREQUAL "Deaths")
    break()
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

if(PART STREQUAL "Deaths")
  # A character at the start, one after the bites and one after the fall,
  # each made when "Respawn" was tapped.
  set(failures "")
  string(REGEX MATCHALL "Instantiate character : [^\n]+" made "${Deaths_output}")
  list(LENGTH made made_count)
  if(NOT made_count EQUAL 3)
    string(APPEND failures "the deaths run made ${made_count} character(s), not one at the start and one after "
           "each death\n")
  endif()
  game_check_frames(${rules} ${FRAMES_DIR})
  if(failures)
    message(FATAL_ERROR "${failures}")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

# The outpost part of the first run, from its stored record: item ids, their
# counts, the loaded rounds of each and their shortcut slots, each a list
# ending in a comma.
set(failures "")
string(REGEX MATCH "Instantiate character save : ([0-9A-F-]+_outpost_[0-9A-F]+-[0-9A-F]+-[0-9A-F]+_Rowan)" outpost
       "${Single_output}")
if(NOT outpost)
  string(APPEND failures "the first run entered the outpost with no record of Rowan\n")
else()
  game_stored_text(${preferences} "ITEM_${CMAKE_MATCH_1}" outpost_items)
  message("outpost: items \"${outpost_items}\"")
  string(REPLACE "|" ";" parts "${outpost_items}")
  list(LENGTH parts part_count)
  if(part_count LESS 3)
    string(APPEND failures "the outpost record stored no inventory: \"${outpost_items}\"\n")
  else()
    list(GET parts 0 ids)
    list(GET parts 1 counts)
    list(GET parts 2 rounds)
    string(REPLACE "," ";" ids "${ids}")
    string(REPLACE "," ";" counts "${counts}")
    string(REPLACE "," ";" rounds "${rounds}")
    # What each kind of item comes to: Ration IT7, Water IT9, Food IT4,
    # stones IT6, logs IT0, coins IT8; the gun IT3 holds its loaded rounds.
    foreach(id IT7 IT9 IT4 IT6 IT0 IT8 IT3)
      list(FIND ids ${id} at)
      set(count_${id} 0)
      set(rounds_${id} -1)
      if(at GREATER -1)
        list(GET counts ${at} count_${id})
        list(GET rounds ${at} rounds_${id})
      endif()
    endforeach()
    if(NOT count_IT7 EQUAL 1)
      string(APPEND failures "the ration was not picked up in the outpost: \"${outpost_items}\"\n")
    endif()
    if(NOT count_IT9 EQUAL 1)
      string(APPEND failures "one of the two waters was not drunk: \"${outpost_items}\"\n")
    endif()
    if(NOT count_IT4 EQUAL 1)
      string(APPEND failures "not one of the two foods eaten: \"${outpost_items}\"\n")
    endif()
    # Five stones to start with, one thrown, two bought.
    if(NOT count_IT6 EQUAL 6)
      string(APPEND failures "not one stone thrown and two bought: \"${outpost_items}\"\n")
    endif()
    if(NOT count_IT0 EQUAL 0 OR NOT count_IT8 EQUAL 4)
      string(APPEND failures "the logs were not sold for coins, two of them spent: \"${outpost_items}\"\n")
    endif()
    if(rounds_IT3 LESS 0 OR NOT rounds_IT3 LESS 30)
      string(APPEND failures "the gun fired no round: \"${outpost_items}\"\n")
    endif()
  endif()
endif()
# The meadow's one box (IT5) was placed on the build site.
if(Single_items MATCHES "(^|,)IT5,")
  string(APPEND failures "the meadow's box was not placed: \"${Single_items}\"\n")
endif()
# The felled tree's logs picked up: of the three the character had, two went
# into the planks; the meadow's record holds at least two more.
string(REPLACE "|" ";" parts "${Single_items}")
list(LENGTH parts part_count)
set(logs 0)
if(part_count GREATER 1)
  list(GET parts 0 ids)
  list(GET parts 1 counts)
  string(REPLACE "," ";" ids "${ids}")
  string(REPLACE "," ";" counts "${counts}")
  list(FIND ids IT0 at)
  if(at GREATER -1)
    list(GET counts ${at} logs)
  endif()
endif()
if(logs LESS 3)
  string(APPEND failures "the felled tree's logs were not picked up: \"${Single_items}\"\n")
endif()
if(NOT Single_output MATCHES "Pick up Player\\(Clone\\)")
  string(APPEND failures "the character never got into the outpost's car\n")
endif()

game_check_frames(${rules} ${FRAMES_DIR})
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
