# Runs the registration-list generator on the fixture sources of
# Data/RegistrationLists and checks what it writes: the fixed orders, the
# files it skips, regeneration when markers are added, files left alone when
# nothing changed, and the errors for wrong markers.
#   cmake -DGENERATOR=<script> -DDATA_DIR=<Data/RegistrationLists> -DWORK_DIR=<scratch> -P RegistrationListGeneratorTest.cmake
cmake_minimum_required(VERSION 3.25)

set(lists ClassRegistrationList.cpp ModuleRegistrationList.cpp InternalCallRegistrationList.cpp)

function(generate source_root output_dir result_var error_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DVANTU_SOURCE_ROOT=${source_root} -DVANTU_OUTPUT_DIR=${output_dir} -P ${GENERATOR}
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

function(fail text)
  set_property(GLOBAL APPEND_STRING PROPERTY failures "${text}\n")
endfunction()

function(compare_with expected_dir step)
  foreach(list IN LISTS lists)
    file(READ "${expected_dir}/${list}.expected" expected)
    if(NOT EXISTS "${WORK_DIR}/Generated/${list}")
      fail("${step}: ${list} was not written")
      continue()
    endif()
    file(READ "${WORK_DIR}/Generated/${list}" actual)
    if(NOT "${actual}" STREQUAL "${expected}")
      fail("${step}: ${list} differs from ${expected_dir}/${list}.expected:\n${actual}")
    endif()
  endforeach()
endfunction()

function(expect_years step)
  # expect_years(step list year list year ...)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs list year)
    file(TIMESTAMP "${WORK_DIR}/Generated/${list}" actual "%Y")
    if(NOT actual STREQUAL year)
      fail("${step}: ${list} has the time stamp of ${actual}, expected ${year}")
    endif()
  endwhile()
endfunction()

function(backdate)
  foreach(list IN LISTS lists)
    execute_process(COMMAND touch -d "2000-01-01 00:00:00" "${WORK_DIR}/Generated/${list}")
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${DATA_DIR}/Sources" DESTINATION "${WORK_DIR}")
set(sources "${WORK_DIR}/Sources")

# The fixture as it is: fixed orders; comments, #define lines, headers and
# Tests/ folders contribute nothing.
generate("${sources}" "${WORK_DIR}/Generated" result error)
if(NOT result EQUAL 0)
  fail("first run failed: ${error}")
endif()
compare_with("${DATA_DIR}/Expected" "first run")

# Nothing changed: no list is rewritten, so nothing recompiles.
backdate()
generate("${sources}" "${WORK_DIR}/Generated" result error)
expect_years("unchanged sources" ClassRegistrationList.cpp 2000 ModuleRegistrationList.cpp 2000
             InternalCallRegistrationList.cpp 2000)

# A new internal call rewrites its own list only.
file(APPEND "${sources}/Audio/AudioModule.cpp"
     "static float AudioListener_GetVolume() { return 1; }\n"
     "VANTU_REGISTER_INTERNAL_CALL(\"VantuEngine.AudioListener::get_volume\", AudioListener_GetVolume);\n")
generate("${sources}" "${WORK_DIR}/Generated" result error)
expect_years("added internal call" ClassRegistrationList.cpp 2000 ModuleRegistrationList.cpp 2000)
file(TIMESTAMP "${WORK_DIR}/Generated/InternalCallRegistrationList.cpp" year "%Y")
if(year STREQUAL "2000")
  fail("added internal call: InternalCallRegistrationList.cpp was not regenerated")
endif()

# A new module takes its fixed place in both orders.
file(WRITE "${sources}/Text/TextRenderingModule.cpp"
     "VANTU_MODULE_CLASS_LIST(TextRendering)\n{\n}\n\nVANTU_MODULE_REGISTRATION(TextRendering)\n{\n}\n")
generate("${sources}" "${WORK_DIR}/Generated" result error)
if(NOT result EQUAL 0)
  fail("run after adding markers failed: ${error}")
endif()
compare_with("${DATA_DIR}/ExpectedAfterAddingMarkers" "after adding markers")

# Wrong markers stop the generation with a message that names the file and
# writes nothing.
set(error_cases
    "UnknownModule|VANTU_MODULE_REGISTRATION(Rendering)\n|unknown module Rendering"
    "TwoModuleRegistrations|VANTU_MODULE_REGISTRATION(Audio)\n{\n}\nVANTU_MODULE_REGISTRATION(Audio)\n|module Audio already has a VANTU_MODULE_REGISTRATION"
    "TwoClassLists|VANTU_MODULE_CLASS_LIST(UI)\nVANTU_MODULE_CLASS_LIST(UI)\n|module UI already has a VANTU_MODULE_CLASS_LIST"
    "SameCallName|VANTU_REGISTER_INTERNAL_CALL(\"A.B::C\", First)\nVANTU_REGISTER_INTERNAL_CALL(\"A.B::C\", Second)\n|internal call \"A.B::C\" is also registered"
    "SameCallFunction|VANTU_REGISTER_INTERNAL_CALL(\"A.B::C\", First)\nVANTU_REGISTER_INTERNAL_CALL(\"A.B::D\", First)\n|First is also registered as an internal call"
    "UnquotedName|VANTU_REGISTER_INTERNAL_CALL(A.B::C, First)\n|a VANTU_REGISTER_INTERNAL_CALL line is not a well-formed marker"
    "UnclosedMarker|VANTU_CORE_CLASS_REGISTRATION(Camera\n|a VANTU_CORE_CLASS_REGISTRATION line is not a well-formed marker"
    "SameClass|VANTU_CORE_CLASS_REGISTRATION(Camera)\nVANTU_CORE_CLASS_REGISTRATION(Camera)\n|class Camera is also registered")
foreach(case IN LISTS error_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 message)
  string(REPLACE "\\n" "\n" text "${text}")
  set(case_dir "${WORK_DIR}/Errors/${name}")
  file(WRITE "${case_dir}/Sources/Area/${name}.cpp" "${text}")
  generate("${case_dir}/Sources" "${case_dir}/Generated" result error)
  if(result EQUAL 0)
    fail("${name}: the generator accepted the markers")
  else()
    string(FIND "${error}" "${message}" at)
    string(FIND "${error}" "Area/${name}.cpp" file_at)
    if(at EQUAL -1 OR file_at EQUAL -1)
      fail("${name}: the error does not say \"${message}\" about Area/${name}.cpp:\n${error}")
    endif()
  endif()
  if(EXISTS "${case_dir}/Generated")
    fail("${name}: lists were written despite the error")
  endif()
endforeach()

get_property(failures GLOBAL PROPERTY failures)
if(failures)
  message(FATAL_ERROR "registration-list generator:\n${failures}")
endif()
message(STATUS "registration-list generator: all checks passed")
