# A newcomer's first run: the data-folder writer, then the player, headless, for 60 frames on the written
# data folder with a fresh home folder (no caches, no configuration, not even
# "~/.cache"), replaying the scripted input of INPUT_SCRIPT. It must end with status 0, print no error or warning line,
# make its program-binary cache folder on this first run, and keep standard
# error free of the system log's copies. With the game's content and
# scripts, the game starts in its landing level and stores its name.
#   cmake -DPLAYER=... -DWRITER=... -DASSEMBLY=... [-DGAME_ASSEMBLY=... -DCONTENT=...] -DWORK_DIR=...
#         -DINPUT_SCRIPT=...
#         -P PlayerSmokeTest.cmake

set(home ${WORK_DIR}/home)
set(bundle ${WORK_DIR}/bundle)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Writing the data folder comes first in ./run.sh: its output counts too.
set(content_arguments)
if(CONTENT)
  set(content_arguments --content ${CONTENT})
endif()
execute_process(COMMAND ${WRITER} ${bundle} ${content_arguments} ${ASSEMBLY} ${GAME_ASSEMBLY} RESULT_VARIABLE result
                OUTPUT_VARIABLE written ERROR_VARIABLE written)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data folder could not be written (${result}):\n${written}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CACHE_HOME --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME
          --unset=MESA_SHADER_CACHE_DISABLE HOME=${home} ${PLAYER} --data ${bundle} --headless --frames 60
          --input-script ${INPUT_SCRIPT}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 300)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the player ended with status ${result}:\n${errors}")
endif()

# "error" as a word of its own, in any letter case: the driver's extension
# list names GL_KHR_no_error.
string(REGEX MATCHALL "[^\n]*(^|[^_A-Za-z])[Ee][Rr][Rr][Oo][Rr][^\n]*" error_lines "${written}\n${output}\n${errors}")
string(REGEX MATCHALL "[^\n]*WARNING[^\n]*" warning_lines "${written}\n${output}\n${errors}")
if(error_lines OR warning_lines)
  list(JOIN error_lines "\n" error_text)
  list(JOIN warning_lines "\n" warning_text)
  message(FATAL_ERROR "a headless first run printed:\n${error_text}\n${warning_text}")
endif()
# Anything on standard error is a second copy of a console line.
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "standard error was not empty:\n${errors}")
endif()
if(NOT IS_DIRECTORY ${home}/.cache/vantu/VantuShaderCache)
  message(FATAL_ERROR "the first run made no program-binary cache folder under ${home}/.cache/vantu")
endif()
if(CONTENT)
  # The game manager stores the level it started in; the preferences file
  # keeps each key before its value.
  set(preferences ${home}/.config/vantu/UserDefaults.dat)
  if(NOT EXISTS ${preferences})
    message(FATAL_ERROR "the game stored no preferences: it did not start in its landing level")
  endif()
  file(STRINGS ${preferences} stored)
  string(JOIN "\n" stored ${stored})
  if(NOT stored MATCHES "landingpage.*mainmenu")
    message(FATAL_ERROR "the game did not store its landing level \"mainmenu\" under \"landingpage\":\n${stored}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
