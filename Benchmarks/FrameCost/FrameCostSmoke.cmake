# One short walk of the frame-cost program in the meadow, so that a broken
# benchmark fails the test command; timings are never judged here.
#   cmake -DPROGRAM=... -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -P FrameCostSmoke.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home)
execute_process(COMMAND ${WRITER} ${WORK_DIR}/bundle --content ${CONTENT} --content ${FIXTURE_CONTENT}
                        ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll ${MANAGED_DIR}/GameScriptsTests.dll
                RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()
execute_process(COMMAND env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=${WORK_DIR}/home MESA_SHADER_CACHE_DISABLE=true
                        ${PROGRAM} --data ${WORK_DIR}/bundle --level meadow --frames 30
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 240)
if(NOT result EQUAL 0 OR NOT output MATCHES "frame meadow 640x480 own=[0-9.]+ driver=[0-9.]+ whole=[0-9.]+\n" OR
   NOT output MATCHES "frame-split meadow 640x480 scripts=" OR NOT output MATCHES "FrameCost: entered meadow with a character")
  message(FATAL_ERROR "the frame-cost run failed (${result}):\n${output}\n${errors}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
