# The game's behaviour tests in the headless player: the data folder written
# from the game's content with the fixtures' additions, then the player, with
# a fresh home folder, until the fixture driver quits. Every check logs
# "GameTests: ok NAME" or "GameTests: failed NAME: ..."; the driver's totals
# must report no failure.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DINPUT_SCRIPT=...
#         -DWORK_DIR=...
#         -P GameBehaviourTest.cmake

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${home})

execute_process(COMMAND ${WRITER} ${bundle} --content ${CONTENT} --content ${FIXTURE_CONTENT}
                        ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll ${MANAGED_DIR}/GameScriptsTests.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()

# The run's own limit is the test's: sanitizer builds run the player several
# times slower.
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME HOME=${home}
          MESA_SHADER_CACHE_DISABLE=true ${PLAYER} --data ${bundle} --headless --frames 5000
          --input-script ${INPUT_SCRIPT}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT ${PLAYER_TIMEOUT})
string(REGEX MATCHALL "GameTests: [^\n]*" lines "${output}")
list(FILTER lines EXCLUDE REGEX "^GameTests: ok ")
list(JOIN lines "\n" report)
message("${report}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the player ended with status ${result}:\n${errors}")
endif()
if(NOT report MATCHES "GameTests: [0-9]+ passed, 0 failed")
  message(FATAL_ERROR "the game's behaviour tests did not all pass:\n${report}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
