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

# The text stored under KEY, or "(absent)". The file is the header (8
# bytes), then records: body length, body (kind, key length, key, then a
# text's length and text, or a number's type code and 8 bytes), checksum;
# lengths are little-endian 32-bit.
function(read_u32 hex at out)
  math(EXPR at2 "${at} * 2")
  string(SUBSTRING "${hex}" ${at2} 8 bytes)
  string(SUBSTRING "${bytes}" 0 2 b0)
  string(SUBSTRING "${bytes}" 2 2 b1)
  string(SUBSTRING "${bytes}" 4 2 b2)
  string(SUBSTRING "${bytes}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(read_text hex at length out)
  set(text "")
  math(EXPR last "${at} + ${length} - 1")
  if(length GREATER 0)
    foreach(i RANGE ${at} ${last})
      math(EXPR i2 "${i} * 2")
      string(SUBSTRING "${hex}" ${i2} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    endforeach()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(stored_text key out)
  file(READ ${preferences} hex HEX)
  string(LENGTH "${hex}" size)
  math(EXPR size "${size} / 2")
  set(at 8)
  set(found "(absent)")
  while(at LESS size)
    read_u32("${hex}" ${at} body)
    math(EXPR key_at "${at} + 9")
    math(EXPR length_at "${at} + 5")
    read_u32("${hex}" ${length_at} key_length)
    read_text("${hex}" ${key_at} ${key_length} stored_key)
    if(stored_key STREQUAL key)
      math(EXPR value_at "${key_at} + ${key_length}")
      read_u32("${hex}" ${value_at} value_length)
      math(EXPR value_at "${value_at} + 4")
      read_text("${hex}" ${value_at} ${value_length} found)
      break()
    endif()
    math(EXPR at "${at} + 4 + ${body} + 4")
  endwhile()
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
  set(record "${FirstRun_uid}_meadow__Tester")
  stored_text("POS${record}" position)
  stored_text("ITEM_${record}" items)
  if(NOT position MATCHES "^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?$")
    message(FATAL_ERROR "the ${run} stored no position for the character: \"${position}\"")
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
