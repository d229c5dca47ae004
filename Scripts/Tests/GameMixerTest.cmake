# What the game's mixer makes of its sounds, heard through the no-sound
# output's capture: the fixture driver walks, fires and hits in the meadow and
# checks each sound in its group at that group's volume. A second run, with
# the content's Character group 12 dB lower, must hear that group's
# footsteps and hit 12 dB lower, and nothing else changed. Neither run may
# print a warning or an error.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DINPUT=...
#         -DWORK_DIR=...
#         -P GameMixerTest.cmake

include(${CMAKE_CURRENT_LIST_DIR}/GameRunSupport.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(game_content ${CONTENT})
set(quieter -12)

# OUT: "group=decibels,..." of the first mixer of the asset file ASSETS.
function(mixer_volumes assets out)
  string(JSON groups GET "${assets}" mixers 0 groups)
  string(JSON count LENGTH "${groups}")
  math(EXPR last "${count} - 1")
  set(pairs "")
  foreach(i RANGE ${last})
    string(JSON name GET "${groups}" ${i} name)
    string(JSON volume ERROR_VARIABLE none GET "${groups}" ${i} volume)
    if(none)
      set(volume 0)
    endif()
    list(APPEND pairs "${name}=${volume}")
  endforeach()
  list(JOIN pairs "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Runs the driver on the content folder CONTENT; OUT: its "MixerLevels:" lines.
function(mixer_run name out)
  set(work ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${work}/home)
  game_write_bundle(${work}/bundle FIXTURES)
  file(READ ${CONTENT}/assets.json assets)
  mixer_volumes("${assets}" volumes)
  file(WRITE ${work}/mix.txt "")
  game_player_command(command ${work}/bundle ${work}/home
                      ENV VANTU_AUDIO_CAPTURE=${work}/mix.txt VANTU_MIXER_VOLUMES=${volumes}
                      ARGS --frames 9000 --input-script ${INPUT})
  game_run_driver("${name} run (${volumes})" output ${command})
  game_fault_lines("${output}" faults)
  if(faults)
    message(FATAL_ERROR "the ${name} run printed:\n${faults}")
  endif()
  string(REGEX MATCHALL "MixerLevels: [^\n]*" levels "${output}")
  set(${out} "${levels}" PARENT_SCOPE)
endfunction()

# OUT: the gain the group GROUP gave WHAT, its output peak over its input
# peak: where the sound was heard from (the hit's place, the step's clip)
# changes both alike.
function(mixer_peak levels what group out)
  foreach(line ${levels})
    if(line MATCHES "^MixerLevels: ${what} ${group} in ([0-9.]+) out ([0-9.]+)")
      set(${out} "(${CMAKE_MATCH_2} / ${CMAKE_MATCH_1})" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no level of the ${what} in ${group}:\n${levels}")
endfunction()

mixer_run(game game_levels)

# The same content but for the Character group's volume.
set(CONTENT ${WORK_DIR}/quieter-content)
file(COPY ${game_content}/ DESTINATION ${CONTENT})
file(READ ${CONTENT}/assets.json assets)
string(JSON groups GET "${assets}" mixers 0 groups)
string(JSON count LENGTH "${groups}")
math(EXPR last "${count} - 1")
set(changed FALSE)
foreach(i RANGE ${last})
  string(JSON name GET "${groups}" ${i} name)
  if(name STREQUAL "Character")
    string(JSON volume GET "${groups}" ${i} volume)
    math(EXPR volume "${volume} + (${quieter})")
    string(JSON assets SET "${assets}" mixers 0 groups ${i} volume ${volume})
    set(changed TRUE)
  endif()
endforeach()
if(NOT changed)
  message(FATAL_ERROR "the game's mixer has no Character group")
endif()
file(WRITE ${CONTENT}/assets.json "${assets}")
mixer_run(quieter quieter_levels)

# Gains compared in decibels: the changed group's sounds follow its volume,
# the others' stay.
function(mixer_compare what group expected tolerance)
  mixer_peak("${game_levels}" ${what} ${group} before)
  mixer_peak("${quieter_levels}" ${what} ${group} after)
  execute_process(COMMAND /usr/bin/python3 -c
                          "import math; print('%.2f' % (20 * math.log10(${after} / ${before})))"
                  OUTPUT_VARIABLE change OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND /usr/bin/python3 -c "print(abs(${change} - (${expected})) <= ${tolerance})"
                  OUTPUT_VARIABLE holds OUTPUT_STRIP_TRAILING_WHITESPACE)
  message("the ${what} in ${group}: ${change} dB (expected ${expected})")
  if(NOT holds STREQUAL "True")
    message(FATAL_ERROR "the ${what} in ${group} changed by ${change} dB, not ${expected} +- ${tolerance}")
  endif()
endfunction()
mixer_compare(hit Character ${quieter} 0.5)
mixer_compare(footsteps Character ${quieter} 0.5)
mixer_compare(shot Effects 0 0.5)
file(REMOVE_RECURSE ${WORK_DIR})
