# Managed assemblies, compiled by Debian's mcs. Every assembly carries its
# debug information (-debug), so managed stack traces name files and lines.
find_program(VANTU_MCS NAMES mcs REQUIRED)

# The folder that holds the built assemblies, as the player's "Data/Managed".
set(VANTU_MANAGED_DIR ${CMAKE_BINARY_DIR}/Managed)
file(MAKE_DIRECTORY ${VANTU_MANAGED_DIR})

#   vantu_managed_assembly(NAME name SOURCES file... [REFERENCES assembly...] [DEPENDS target...])
# Builds ${VANTU_MANAGED_DIR}/<name>.dll through the target Managed<name>.
# REFERENCES are assembly names (System.Core) or other built assemblies'
# names (VantuEngine), which are then looked for in the managed folder.
function(vantu_managed_assembly)
  cmake_parse_arguments(M "" "NAME" "SOURCES;REFERENCES;DEPENDS" ${ARGN})
  set(output ${VANTU_MANAGED_DIR}/${M_NAME}.dll)
  set(references)
  set(reference_files)
  foreach(reference ${M_REFERENCES})
    if(EXISTS ${VANTU_MANAGED_DIR}/${reference}.dll OR TARGET Managed${reference})
      list(APPEND references -r:${VANTU_MANAGED_DIR}/${reference}.dll)
      list(APPEND reference_files ${VANTU_MANAGED_DIR}/${reference}.dll)
    else()
      list(APPEND references -r:${reference}.dll)
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VANTU_MCS} -nologo -target:library -debug -warnaserror -langversion:7 -out:${output} ${references}
            ${M_SOURCES}
    DEPENDS ${M_SOURCES} ${reference_files} ${M_DEPENDS}
    COMMENT "Compiling the managed assembly ${M_NAME}.dll"
    VERBATIM)
  add_custom_target(Managed${M_NAME} ALL DEPENDS ${output})
  foreach(reference ${M_REFERENCES})
    if(TARGET Managed${reference})
      add_dependencies(Managed${M_NAME} Managed${reference})
    endif()
  endforeach()
endfunction()
