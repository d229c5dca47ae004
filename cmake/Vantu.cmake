# Shared build rules for Vantu targets.

# Compile options for our own code. System headers never warn as errors.
function(vantu_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -mcx16)
  if(VANTU_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

if(VANTU_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VANTU_ASAN=1)
elseif(VANTU_SANITIZER STREQUAL "fuzzer")
  # Coverage for libFuzzer in every object, so the fuzzers see into the core.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VANTU_ASAN=1 VANTU_FUZZ=1)
elseif(VANTU_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VANTU_TSAN=1)
endif()

# One area of the engine: an object library built from the area's sources.
# Object libraries keep the replaced global operator new in every program
# that links the core, and let areas that call each other link as one.
function(vantu_area_in name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(sources)
    add_library(${name} OBJECT ${sources})
    vantu_target_options(${name})
    target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  endif()
endfunction()

function(vantu_area name)
  vantu_area_in(${name} ${CMAKE_CURRENT_SOURCE_DIR})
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
  add_executable(${T_NAME} ${sources} ${PROJECT_SOURCE_DIR}/Runtime/Testing/TestMain.cpp)
  vantu_target_options(${T_NAME})
  if(T_SUPPORT)
    target_link_libraries(${T_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${T_SUPPORT}>")
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
  foreach(area ${T_AREAS})
    get_filename_component(label ${area} NAME)
    # A test's suite name starts with its area's folder name.
    add_test(NAME ${T_NAME}.${label}
      COMMAND ${T_NAME} --gtest_filter=${label}*:${label}/*
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${T_NAME}.${label} PROPERTIES LABELS ${label} TIMEOUT 600)
  endforeach()
endfunction()
