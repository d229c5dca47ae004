# The using smoke run in the headless player: the game's data with a landing
# level whose driver plays, run twice with one home folder. The first run
# crafts a plank and places a box; the second finds the box back. Each run
# must report no failure and end with status 0.
#   cmake -DPLAYER=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -P UsingSmokeTest.cmake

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
if(NOT PLAYER_TIMEOUT)
  set(PLAYER_TIMEOUT 300)
endif()

foreach(run first second)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME HOME=${home}
            MESA_SHADER_CACHE_DISABLE=true VANTU_USING_SMOKE_RUN=${run} ${PLAYER} --data ${bundle} --headless
            --frames 3000
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT ${PLAYER_TIMEOUT})
  string(REGEX MATCHALL "GameTests: [^\n]*" lines "${output}")
  list(FILTER lines EXCLUDE REGEX "^GameTests: ok ")
  list(JOIN lines "\n" report)
  message("the ${run} run: ${report}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run ended with status ${result}:\n${errors}")
  endif()
  if(NOT report MATCHES "GameTests: [1-9][0-9]* passed, 0 failed")
    message(FATAL_ERROR "the ${run} run's checks did not all pass:\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
