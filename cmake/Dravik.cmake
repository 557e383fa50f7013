# Helpers every folder's CMakeLists uses, so a library, a test program and a
# benchmark program are each one call with the same warnings and layout.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest)
include(GoogleTest)
find_package(benchmark)

set(DRAVIK_CONTENT_DIR "${CMAKE_SOURCE_DIR}/content")
# GCC 12 at -O3 reports string copies it inlined as overlapping or overflowing
# (false positives in libstdc++ itself); those two stay warnings, not errors.
set(DRAVIK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-unused-parameter -Werror
    -Wno-error=restrict -Wno-error=stringop-overflow)

# Call a CMakeLists in every direct child folder that has one (apps/, tests/, bench/).
function(dravik_add_child_dirs parent)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${parent}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# dravik_library(NAME SOURCES ... [DEPS ...]) - a static library whose headers
# are included from the repository root ("engine/core/log.h").
function(dravik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# dravik_executable(NAME SOURCES ... [DEPS ...])
function(dravik_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# dravik_test(NAME SOURCES ... [DEPS ...] [LOCK resource] [TIMEOUT seconds] [LABELS ...])
# One GoogleTest program per library; every case becomes a CTest test so a
# failure names the case and the suite runs in parallel.
function(dravik_test name)
  cmake_parse_arguments(ARG "" "LOCK;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} dravik_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DRAVIK_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# dravik_benchmark(NAME SOURCES ... [DEPS ...]) - scripts/bench runs every
# program listed in the build's bench list.
function(dravik_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} dravik_bench_main)
  set_property(GLOBAL APPEND PROPERTY DRAVIK_BENCHMARKS "$<TARGET_FILE:${name}>")
endfunction()
