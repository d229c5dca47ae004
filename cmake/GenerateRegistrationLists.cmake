# Writes the engine's registration lists from the marker lines of its sources.
#
#   cmake -DVANTU_SOURCE_ROOT=<Runtime folder> -DVANTU_OUTPUT_DIR=<folder> -P GenerateRegistrationLists.cmake
#
# Every .cpp file under the source root is read, except those in Tests/
# folders. The markers and their rules are described in
# Runtime/Startup/RegistrationLists.h (classes and modules) and
# Runtime/Mono/ScriptingInternalCalls.h (internal calls). Three files come out:
#   ClassRegistrationList.cpp         RegisterAllClasses, RegisterCoreClasses, RegisterModuleClasses
#   ModuleRegistrationList.cpp        RegisterEngineModules, RegisterStaticallyLinkedModules
#   InternalCallRegistrationList.cpp  RegisterAllInternalCalls
# A file is only rewritten when its text changes, so an edit that adds no
# marker recompiles nothing.
cmake_minimum_required(VERSION 3.25)

if(NOT VANTU_SOURCE_ROOT OR NOT VANTU_OUTPUT_DIR)
  message(FATAL_ERROR "usage: cmake -DVANTU_SOURCE_ROOT=<dir> -DVANTU_OUTPUT_DIR=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT IS_DIRECTORY "${VANTU_SOURCE_ROOT}")
  message(FATAL_ERROR "registration lists: no source folder ${VANTU_SOURCE_ROOT}")
endif()

# The order in which the engine registers its modules, and the order in which
# their class lists run. Both are fixed; a marker naming another module is an error.
set(module_order UI Navigation Animation Audio ParticleSystem LegacyParticles Physics Physics2D Terrain TerrainPhysics
    TextRendering OcclusionCulling)
set(class_list_order UI Animation ParticleSystem LegacyParticles Terrain Navigation TerrainPhysics Physics Physics2D
    Audio TextRendering OcclusionCulling)

set(blank "[ \t\r\n]*")
set(identifier "[A-Za-z_][A-Za-z0-9_]*")
set(line_start "(^|\n)[ \t]*")
set(kinds CORE_CLASS_REGISTRATION MODULE_REGISTRATION MODULE_CLASS_LIST REGISTER_INTERNAL_CALL)
set(pattern_CORE_CLASS_REGISTRATION "${line_start}VANTU_CORE_CLASS_REGISTRATION${blank}\\(${blank}(${identifier})${blank}\\)")
set(pattern_MODULE_REGISTRATION "${line_start}VANTU_MODULE_REGISTRATION${blank}\\(${blank}(${identifier})${blank}\\)")
set(pattern_MODULE_CLASS_LIST "${line_start}VANTU_MODULE_CLASS_LIST${blank}\\(${blank}(${identifier})${blank}\\)")
# The name may not hold characters that would break the generated comment or a CMake list.
set(pattern_REGISTER_INTERNAL_CALL
    "${line_start}VANTU_REGISTER_INTERNAL_CALL${blank}\\(${blank}\"([^\"\\\\;\r\n]+)\"${blank},${blank}(${identifier})${blank}\\)")

set(core_class_declarations "")
set(core_class_calls "")
set(internal_call_declarations "")
set(internal_call_calls "")
set(errors "")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${VANTU_SOURCE_ROOT}" "${VANTU_SOURCE_ROOT}/*.cpp")
list(FILTER sources EXCLUDE REGEX "(^|/)Tests/")
list(SORT sources)

foreach(source IN LISTS sources)
  file(READ "${VANTU_SOURCE_ROOT}/${source}" text)
  if(NOT text MATCHES "VANTU_(CORE_CLASS_REGISTRATION|MODULE_REGISTRATION|MODULE_CLASS_LIST|REGISTER_INTERNAL_CALL)")
    continue()
  endif()
  foreach(kind IN LISTS kinds)
    # Every line that starts with the macro must be a whole marker.
    string(REGEX MATCHALL "${line_start}VANTU_${kind}[^A-Za-z0-9_]" starts "${text}")
    string(REGEX MATCHALL "${pattern_${kind}}" markers "${text}")
    list(LENGTH starts start_count)
    list(LENGTH markers marker_count)
    if(NOT start_count EQUAL marker_count)
      string(APPEND errors "${source}: a VANTU_${kind} line is not a well-formed marker\n")
    endif()
    foreach(marker IN LISTS markers)
      string(REGEX MATCH "${pattern_${kind}}" unused "${marker}")
      set(name "${CMAKE_MATCH_2}")
      if(kind STREQUAL "CORE_CLASS_REGISTRATION")
        if(DEFINED seen_core_class_${name})
          string(APPEND errors "${source}: class ${name} is also registered in ${seen_core_class_${name}}\n")
        endif()
        set(seen_core_class_${name} "${source}")
        string(APPEND core_class_declarations "void RegisterClass_${name}();  // ${source}\n")
        string(APPEND core_class_calls "    RegisterClass_${name}();\n")
      elseif(kind STREQUAL "MODULE_REGISTRATION" OR kind STREQUAL "MODULE_CLASS_LIST")
        if(NOT name IN_LIST module_order)
          string(APPEND errors "${source}: unknown module ${name} (known modules: ${module_order})\n")
        elseif(DEFINED ${kind}_${name})
          string(APPEND errors "${source}: module ${name} already has a VANTU_${kind} in ${${kind}_${name}}\n")
        endif()
        set(${kind}_${name} "${source}")
      else()
        set(function "${CMAKE_MATCH_3}")
        if(DEFINED seen_internal_call_function_${function})
          string(APPEND errors
                 "${source}: ${function} is also registered as an internal call in ${seen_internal_call_function_${function}}\n")
        endif()
        # The runtime would keep only the last function of a name: one of
        # them could never be called. Names hold characters a variable name
        # may not, so they are keyed by their hex form.
        string(HEX "${name}" name_key)
        if(DEFINED seen_internal_call_name_${name_key})
          string(APPEND errors "${source}: internal call \"${name}\" is also registered in ${seen_internal_call_name_${name_key}}\n")
        endif()
        set(seen_internal_call_function_${function} "${source}")
        set(seen_internal_call_name_${name_key} "${source}")
        string(APPEND internal_call_declarations "void RegisterBindingInternalCall_${function}();  // \"${name}\", ${source}\n")
        string(APPEND internal_call_calls "    RegisterBindingInternalCall_${function}();\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  # Plain text first: error messages are re-wrapped, which would split the
  # file names and marker names apart.
  message(NOTICE "${errors}")
  message(FATAL_ERROR "registration lists: wrong markers in ${VANTU_SOURCE_ROOT} (listed above)")
endif()

set(module_declarations "")
set(ui_module_call "")
set(linked_module_calls "")
foreach(module IN LISTS module_order)
  if(DEFINED MODULE_REGISTRATION_${module})
    string(APPEND module_declarations "void RegisterModule_${module}();  // ${MODULE_REGISTRATION_${module}}\n")
    if(module STREQUAL "UI")
      set(ui_module_call "    RegisterModule_UI();\n")
    else()
      string(APPEND linked_module_calls "    RegisterModule_${module}();\n")
    endif()
  endif()
endforeach()

set(class_list_declarations "")
set(class_list_calls "")
foreach(module IN LISTS class_list_order)
  if(DEFINED MODULE_CLASS_LIST_${module})
    string(APPEND class_list_declarations
           "void RegisterModuleClasses_${module}();  // ${MODULE_CLASS_LIST_${module}}\n")
    string(APPEND class_list_calls "    RegisterModuleClasses_${module}();\n")
  endif()
endforeach()

set(header "// Generated at build time by cmake/GenerateRegistrationLists.cmake from the
// marker lines of the engine's sources: edit the sources, not this file.
#include \"Runtime/Startup/RegistrationLists.h\"
")

function(write_if_different path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if("${old}" STREQUAL "${content}")
      return()
    endif()
  endif()
  file(WRITE "${path}.new" "${content}")
  file(RENAME "${path}.new" "${path}")
endfunction()

file(MAKE_DIRECTORY "${VANTU_OUTPUT_DIR}")

write_if_different("${VANTU_OUTPUT_DIR}/ClassRegistrationList.cpp" "${header}
${core_class_declarations}${class_list_declarations}
void RegisterCoreClasses()
{
${core_class_calls}    RegisterModuleClasses();
}

void RegisterModuleClasses()
{
${class_list_calls}}

void RegisterAllClasses()
{
    RegisterCoreClasses();
}
")

write_if_different("${VANTU_OUTPUT_DIR}/ModuleRegistrationList.cpp" "${header}
${module_declarations}
void RegisterEngineModules()
{
${ui_module_call}    RegisterStaticallyLinkedModules();
}

void RegisterStaticallyLinkedModules()
{
${linked_module_calls}}
")

write_if_different("${VANTU_OUTPUT_DIR}/InternalCallRegistrationList.cpp" "${header}
${internal_call_declarations}
void RegisterAllInternalCalls()
{
${internal_call_calls}}
")
