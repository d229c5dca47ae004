# Shared build rules for Vantu targets.

# Compile options for our own code. System headers never warn as errors.
function(vantu_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -mcx16)
  # Log entries name their source file relative to the repository, the same
  # on every machine and in every checkout.
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  # The compiler cache hands the compiler source paths relative to the build
  # folder; those map to the same names.
  file(RELATIVE_PATH source_from_build ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
  if(source_from_build)
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${source_from_build}/=)
  endif()
  if(VANTU_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 at -O3 inlines std::string concatenation and small vector
    # inserts into memcpy calls it then flags as overlapping or out of bounds
    # (known false alarms of -Wrestrict, -Warray-bounds and
    # -Wstringop-overflow after inlining); keep those warnings visible without
    # failing the release build over them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                               -Wno-error=stringop-overflow)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # Under ThreadSanitizer every program takes its mutexes in a way that lets
  # the managed runtime's collector stop its threads (see the file).
  if(VANTU_SANITIZER STREQUAL "thread")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Runtime/Threads/SanitizerLockWait.cpp)
    endif()
  endif()
endfunction()

# Debug information: line tables by default, enough for every backtrace and
# sanitizer report with file and line; full information (variables, types)
# costs a quarter more compile time and several times the link input.
option(VANTU_FULL_DEBUG_INFO "Full debug information in the RelWithDebInfo build (line tables otherwise)" OFF)
if(NOT VANTU_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# LLVM's linker where the toolchain has it: a quarter of the CPU time of the
# default linker for the same programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VANTU_HAVE_LLD)
if(VANTU_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(VANTU_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VANTU_ASAN=1)
elseif(VANTU_SANITIZER STREQUAL "fuzzer")
  # Coverage for libFuzzer in every object, so the fuzzers see into the core.
  # Unoptimised: the instrumented engine compiles in under half the time of
  # -O1, for fewer executions a second, and every check the sanitizers and
  # the coverage make is kept. Line tables keep the reports' file and line.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      $<$<CONFIG:RelWithDebInfo>:-O0> $<$<CONFIG:RelWithDebInfo>:-gline-tables-only>)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VANTU_ASAN=1 VANTU_FUZZ=1)
elseif(VANTU_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VANTU_TSAN=1)
endif()

# A test entry's time limit. Sanitizer builds run the same work five to
# fifteen times slower (more on a loaded machine), so they get room to finish,
# yet a suite that hangs ends in minutes, not at the end of the run.
if(VANTU_SANITIZER STREQUAL "")
  set(VANTU_TEST_TIMEOUT 600)
else()
  set(VANTU_TEST_TIMEOUT 1200)
endif()

# The area programs run their tests in an order shuffled with this seed, so a
# test that leans on another's leftovers fails here rather than on the day the
# order changes. The seed is fixed (a failure repeats) and GoogleTest prints it
# at the top of each program's output; change it to try another order.
set(VANTU_TEST_SHUFFLE_SEED 9601 CACHE STRING "Seed of the area programs' shuffled test order (1-99999)")

# One area of the engine: an object library built from the area's sources.
# Object libraries keep the replaced global operator new in every program
# that links the core, and let areas that call each other link as one.
# An area or kit whose folder holds no source yet is an empty target of the
# same name, so that what links or depends on it need not change when its
# sources arrive.
function(vantu_area_in name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(sources)
    add_library(${name} OBJECT ${sources})
    vantu_target_options(${name})
    target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
    # The standard headers, parsed once for every area (C++ alone).
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
      set_source_files_properties(${c_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    get_property(pch_owner GLOBAL PROPERTY VANTU_AREA_PCH_OWNER)
    if(pch_owner)
      vantu_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
      vantu_precompile_headers(${name})
      set_property(GLOBAL PROPERTY VANTU_AREA_PCH_OWNER ${name})
    endif()
  else()
    add_library(${name} INTERFACE)
  endif()
endfunction()

# Appends the objects of the target to the list, when it has any.
function(vantu_append_objects list_var target)
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      set(${list_var} ${${list_var}} $<TARGET_OBJECTS:${target}> PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(vantu_area name)
  vantu_area_in(${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Test, benchmark and replay programs: the code under test is the engine's,
# built as users get it; the tests' own code compiles at -Og with line tables,
# under half the compile time of -O2 -g. The release build (./bench.sh) keeps
# its flags for the benchmarks and their peers.
function(vantu_test_program_options target)
  # The fuzzing build leaves every object unoptimised (below).
  if(VANTU_SANITIZER STREQUAL "fuzzer")
    return()
  endif()
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
  if(VANTU_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-g>")
  endif()
endfunction()

# Every test, benchmark and replay source parses the same large headers
# (GoogleTest alone is two fifths of a test batch's compile time), and every
# engine source the standard library's: each kind of program, and the
# engine's areas together, parse them once, into a precompiled header. A
# program names the
# headers of its kind (vantu_precompile_headers) or takes them from another
# program of the same flags (REUSE_FROM); the build's -Winvalid-pch turns a
# header the compiler could not use (and would silently parse again) into an
# error. Only outside libraries' headers: the generated header marks what it
# includes as system headers, whose warnings the build would no longer see.
option(VANTU_PRECOMPILED_HEADERS "Precompile the outside headers the engine, test, benchmark and replay sources share" ON)
set(VANTU_PCH_STANDARD <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <functional> <map> <memory> <string>
    <unordered_map> <utility> <vector>)
#   vantu_precompile_headers(target [REUSE_FROM other] [HEADERS <header>...])
function(vantu_precompile_headers target)
  cmake_parse_arguments(P "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(NOT VANTU_PRECOMPILED_HEADERS)
    return()
  endif()
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
  else()
    set(headers)
    foreach(header ${VANTU_PCH_STANDARD} ${P_HEADERS})
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# A test or benchmark program's sources compile in batches: each batch one
# translation unit of up to VANTU_TEST_BATCH_SIZE sources of one folder, in
# name order, so that the headers they share are parsed and their inline code
# generated once. A source whose names clash with another's in a batch
# (anonymous-namespace helpers of the same name) is listed in VANTU_BATCH_SKIP
# (cmake/BatchSkip.cmake) and compiles alone, as does a source with compile
# options of its own or a macro defined at file scope (one set before an
# include means nothing once another source has included that header). A
# source with a using-directive closes its batch: the directive would make the
# names of the headers that later sources include ambiguous. The batch files include the sources
# by their path in the repository, so the compiler cache serves every clone.
# The release build (./bench.sh) compiles each source alone: the benchmarks'
# figures do not depend on which sources share a translation unit.
#   vantu_batch_sources(out_var target source...)
option(VANTU_BATCH_BUILD "Compile the test and benchmark programs' sources in batches" ON)
set(VANTU_TEST_BATCH_SIZE 8 CACHE STRING "Sources of one folder per batch of a test or benchmark program")
include(${CMAKE_CURRENT_LIST_DIR}/BatchSkip.cmake)
function(vantu_batch_sources out target)
  if(NOT VANTU_BATCH_BUILD OR CMAKE_BUILD_TYPE STREQUAL "Release")
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.batches)
  set(result)
  set(name "")
  set(folder "")
  set(count 0)
  set(index 0)
  # Appends the open batch to the result and opens the next.
  macro(close_batch)
    if(count GREATER 0)
      # Written only when its text changes, so that a configure run does not
      # rebuild the batch.
      file(CONFIGURE OUTPUT ${batch_dir}/${name}.cpp
           CONTENT "// Generated by the build: one batch of ${target}'s sources.\n${text}" @ONLY)
      list(APPEND result ${batch_dir}/${name}.cpp)
      # The sources of a batch are included files: g++ then takes their
      # anonymous-namespace fixtures for a header's and warns on every test.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${batch_dir}/${name}.cpp PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      math(EXPR index "${index} + 1")
    endif()
    set(count 0)
    set(text "")
  endmacro()
  # The sources keep their order, batched or not: the tests register in the
  # same order, and the shuffled order of a seed stays what it was.
  foreach(source ${ARGN})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(dir ${path} DIRECTORY)
    get_source_file_property(defs ${source} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${source} COMPILE_OPTIONS)
    set(macros)
    set(directives)
    if(EXISTS ${source})
      file(STRINGS ${source} macros REGEX "^#define ")
      file(STRINGS ${source} directives REGEX "^[ ]*using namespace ")
    endif()
    if(NOT dir STREQUAL folder)
      close_batch()
      set(folder ${dir})
      set(index 0)
    endif()
    if(opts)
      # Compiled with flags of its own, which the program's precompiled
      # header was not made with.
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(path IN_LIST VANTU_BATCH_SKIP OR path MATCHES "^\\.\\./" OR defs OR opts OR macros)
      close_batch()
      list(APPEND result ${source})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${dir}_${index}" name)
    string(APPEND text "#include \"${path}\"\n")
    math(EXPR count "${count} + 1")
    if(directives OR count EQUAL VANTU_TEST_BATCH_SIZE)
      close_batch()
    endif()
  endforeach()
  close_batch()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The test sources that tests, fuzz targets and benchmarks share: fixtures
# written by the engine's own writers, test classes and their helpers.
set(VANTU_TEST_SUPPORT_REGEX "/Tests/[^/]*(TestSupport|TestWriter|TestObjects)\\.cpp$")

# The test sources of the given areas' Tests/ folders: the shared ones
# (SUPPORT) or the tests themselves.
function(vantu_glob_test_sources out)
  cmake_parse_arguments(G "SUPPORT" "" "AREAS" ${ARGN})
  set(sources)
  foreach(area ${G_AREAS})
    file(GLOB area_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${area}/Tests/*.cpp)
    list(APPEND sources ${area_sources})
  endforeach()
  if(G_SUPPORT)
    list(FILTER sources INCLUDE REGEX ${VANTU_TEST_SUPPORT_REGEX})
  else()
    list(FILTER sources EXCLUDE REGEX ${VANTU_TEST_SUPPORT_REGEX})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The shared test sources of the given areas and the helpers of
# Runtime/Testing (all but the tests' main), as one static library that the
# test, fuzz and benchmark programs link.
#   vantu_test_support_library(NAME name AREAS dir... LIBS lib...)
function(vantu_test_support_library)
  cmake_parse_arguments(T "" "NAME" "AREAS;LIBS" ${ARGN})
  vantu_glob_test_sources(sources SUPPORT AREAS ${T_AREAS})
  file(GLOB helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Runtime/Testing/*.cpp)
  list(FILTER helpers EXCLUDE REGEX "/TestMain\\.cpp$")
  add_library(${T_NAME} STATIC ${sources} ${helpers})
  vantu_target_options(${T_NAME})
  vantu_test_program_options(${T_NAME})
  vantu_precompile_headers(${T_NAME} HEADERS <gtest/gtest.h>)
  target_link_libraries(${T_NAME} PUBLIC ${T_LIBS})
endfunction()

# One GoogleTest executable per subsystem, built from the Tests/ folders of
# its areas. Each test carries a CTest label naming its area. The SUPPORT
# library is linked whole: its test classes and start-up registrations are
# there whether or not a test names a symbol of their files.
#   vantu_test_executable(NAME name AREAS dir... LIBS lib... [SUPPORT lib])
function(vantu_test_executable)
  cmake_parse_arguments(T "" "NAME;SUPPORT" "AREAS;LIBS" ${ARGN})
  vantu_glob_test_sources(sources AREAS ${T_AREAS})
  vantu_batch_sources(sources ${T_NAME} ${sources})
  add_executable(${T_NAME} ${sources} ${PROJECT_SOURCE_DIR}/Runtime/Testing/TestMain.cpp)
  vantu_target_options(${T_NAME})
  vantu_test_program_options(${T_NAME})
  vantu_precompile_headers(${T_NAME} HEADERS <gtest/gtest.h>)
  if(T_SUPPORT)
    target_link_libraries(${T_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${T_SUPPORT}>")
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
  set(filed)
  foreach(area ${T_AREAS})
    get_filename_component(label ${area} NAME)
    # A test's suite name starts with its area's folder name.
    add_test(NAME ${T_NAME}.${label}
      COMMAND ${T_NAME} --gtest_filter=${label}*:${label}/* --gtest_shuffle
              --gtest_random_seed=${VANTU_TEST_SHUFFLE_SEED}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${T_NAME}.${label} PROPERTIES LABELS ${label} TIMEOUT ${VANTU_TEST_TIMEOUT})
    list(APPEND filed "${label}*" "${label}/*")
  endforeach()
  # A suite whose name starts with no area's still runs, here.
  list(JOIN filed ":" filed)
  add_test(NAME ${T_NAME}.Unfiled
    COMMAND ${T_NAME} --gtest_filter=-${filed} --gtest_shuffle --gtest_random_seed=${VANTU_TEST_SHUFFLE_SEED}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${T_NAME}.Unfiled PROPERTIES LABELS Unfiled TIMEOUT ${VANTU_TEST_TIMEOUT})
endfunction()

# The area table (cmake/Areas.cmake): each line declares one area. The build
# keeps the Runtime areas, in the table's order, as the engine's areas; the
# include checker reads the rest.
set(VANTU_RUNTIME_AREAS)
macro(vantu_declare_area name description)
  if(NOT name MATCHES "/" AND NOT name MATCHES "^(Classes|Tests|Benchmarks|Fuzz|Testing)$")
    list(APPEND VANTU_RUNTIME_AREAS ${name})
  endif()
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/Areas.cmake)

# Every build checks each include of the engine's sources against the table;
# the check reruns when a source, the table or the checker changes.
function(vantu_area_include_check)
  # The system's interpreter first: the install script provides it.
  find_program(VANTU_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
  set(checker ${PROJECT_SOURCE_DIR}/tools/check-area-includes.py)
  set(table ${PROJECT_SOURCE_DIR}/cmake/Areas.cmake)
  set(globs)
  foreach(top Runtime Platform Classes Tests Benchmarks Fuzz)
    foreach(ending h hpp inl c cc cpp mm)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/${top}/*.${ending})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(stamp ${CMAKE_BINARY_DIR}/area-includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${VANTU_PYTHON} ${checker} --root ${PROJECT_SOURCE_DIR} --table ${table} --stamp ${stamp}
    DEPENDS ${sources} ${checker} ${table}
    COMMENT "Checking includes against the area table"
    VERBATIM)
  add_custom_target(AreaIncludeCheck ALL DEPENDS ${stamp})

  # The checker itself, on a small tree with a forbidden include and a table
  # with a circle.
  add_test(NAME AreaIncludeChecker
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${VANTU_PYTHON} -DCHECKER=${checker}
            -DDATA_DIR=${PROJECT_SOURCE_DIR}/tools/Tests/Data/AreaIncludes
            -P ${PROJECT_SOURCE_DIR}/tools/Tests/AreaIncludeCheckerTest.cmake)
  set_tests_properties(AreaIncludeChecker PROPERTIES LABELS Areas)
endfunction()
