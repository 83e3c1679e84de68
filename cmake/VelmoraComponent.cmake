# velmora_component(NAME [DEPENDS target...] [PRIVATE_DEPENDS target...])
#
# Declares the library of one component folder src/NAME. Its sources are every .cpp
# below the folder (sub-folders by area included); a folder that holds only headers
# becomes an INTERFACE library. Headers are included as "NAME/Area/File.h" from src/.
function(velmora_component name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
  add_library(Velmora::${name} ALIAS ${name})
endfunction()

# velmora_tests(NAME [DEPENDS target...] [EXCLUDE file...] [SHARDS count]
#               [OWN_PROCESS pattern...])
#
# One GoogleTest executable NAMETests from every .cpp below tests/NAME (except the
# EXCLUDE files, relative to the folder, which the folder builds otherwise). Tests run with
# the test folder as working directory and find fixtures through VELMORA_TEST_DATA_DIR and
# built programs through VELMORA_BIN_DIR / VELMORA_LIB_DIR (tests/include/VelmoraTestPaths.h;
# velmora_test_paths adds more).
#
# CTest runs the program in SHARDS processes (GoogleTest's own sharding: case i runs in
# shard i % SHARDS), so a peer that the program starts once (a fake server, the DAV
# servers) starts once per shard instead of once per case, and shards of different
# programs run side by side. Fixtures still give every case its own temporary folders.
# SHARDS defaults to one per 12 source files. With VELMORA_TESTS_PER_CASE every case is a
# CTest test of its own, in its own process, as a check that no case depends on what an
# earlier one in the same process left behind. The cases an OWN_PROCESS pattern
# (GoogleTest filter syntax) matches run in one more process, apart from the shards.
option(VELMORA_TESTS_PER_CASE "Register every GoogleTest case as its own CTest test and process" OFF)

# A shard's output is that of many cases: CTest keeps up to 1 MiB of a failed one and, past
# that, its beginning and its end (GoogleTest's list of the failed cases) rather than only
# the beginning.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 1048576)\n"
  "set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION middle)\n")

function(velmora_tests name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPENDS;EXCLUDE;OWN_PROCESS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(exe ${name}Tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Every program records each case's CPU time in its XML results (tests/include/CaseCpuTime.cpp),
  # compiled once for all of them.
  if(NOT TARGET VelmoraCaseCpuTime)
    add_library(VelmoraCaseCpuTime OBJECT ${CMAKE_SOURCE_DIR}/tests/include/CaseCpuTime.cpp)
    target_link_libraries(VelmoraCaseCpuTime PRIVATE GTest::gtest)
  endif()
  target_sources(${exe} PRIVATE $<TARGET_OBJECTS:VelmoraCaseCpuTime>)
  velmora_test_folders(${exe})
  # Qt's test library gives every program that links it the absolute build and source
  # folders as QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR (for QFINDTESTDATA and
  # QTEST_MAIN, which no test here uses). The compiler cache leaves the two out of its
  # hash, so a precompiled header made in one clone was served to another, whose
  # different folders made GCC refuse it and compile every file without it. Undefined
  # again after Qt's definitions, the header is the same in every clone.
  if("Qt6::Test" IN_LIST ARG_DEPENDS)
    target_compile_options(${exe} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  endif()
  # Nearly every test file includes GoogleTest: one precompiled header per test program
  # spares parsing it again in each file. Loading the header costs well over half of
  # parsing it, so a program of ten files or fewer gains nothing (measured).
  list(LENGTH sources source_count)
  if(source_count GREATER 10)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <VelmoraTestPaths.h>)
  else()
    target_compile_options(${exe} PRIVATE -include VelmoraTestPaths.h)
  endif()
  velmora_test_paths(${exe}
    VELMORA_TEST_DATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
    VELMORA_SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    VELMORA_BIN_DIR "${CMAKE_BINARY_DIR}/bin"
    VELMORA_LIB_DIR "${CMAKE_BINARY_DIR}/lib")

  if(VELMORA_TESTS_PER_CASE)
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES LABELS ${name} TIMEOUT 300)
    return()
  endif()
  set(shards ${ARG_SHARDS})
  if(NOT shards)
    math(EXPR shards "(${source_count} + 11) / 12")
  endif()
  # Suites that pass on their own but not after some case of another suite in the same
  # process run in a process of their own, until that dependence is found.
  set(filter)
  if(ARG_OWN_PROCESS)
    list(JOIN ARG_OWN_PROCESS ":" own)
    set(filter --gtest_filter=-${own})
    foreach(pattern IN LISTS ARG_OWN_PROCESS)
      string(REGEX REPLACE "[^A-Za-z0-9]+" "" label "${pattern}")
      set(test ${name}.${label})
      add_test(NAME ${test}
        COMMAND ${exe} --gtest_filter=${pattern} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${test}.xml
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(${test} PROPERTIES LABELS ${name} TIMEOUT 1800 COST ${source_count})
    endforeach()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name}.${number}of${shards})
    # Each shard leaves its cases' results and times in test-results/ (read by
    # scripts/ci-time.sh); the output CTest shows for a failed shard ends with GoogleTest's
    # list of the failed cases, and a crash shows the case it happened in last.
    add_test(NAME ${test}
      COMMAND ${exe} ${filter} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${test}.xml
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    # The larger programs first: in a fresh tree CTest has no times of its own yet.
    set_tests_properties(${test} PROPERTIES LABELS ${name} TIMEOUT 1800 COST ${source_count}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# The include folder of VelmoraTestPaths.h, for test programs and the libraries of their
# helpers.
function(velmora_test_folders target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/include)
endfunction()

# velmora_test_paths(TARGET NAME path [NAME path...])
#
# Makes the macro NAME stand for that path in the test program TARGET (see
# tests/include/VelmoraTestPaths.h). The paths are written into one generated source of
# the program when the folders are all read.
function(velmora_test_paths target)
  set(arguments ${ARGN})
  while(arguments)
    list(POP_FRONT arguments macro path)
    target_compile_definitions(${target} PRIVATE "${macro}=VELMORA_TEST_PATH(${macro})")
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    set_property(TARGET ${target} APPEND PROPERTY VELMORA_TEST_PATH_ENTRIES "{\"${macro}\", \"${path}\"}")
  endwhile()
  get_property(generated TARGET ${target} PROPERTY VELMORA_TEST_PATH_SOURCE)
  if(NOT generated)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}Paths.cpp)
    set_property(TARGET ${target} PROPERTY VELMORA_TEST_PATH_SOURCE ${generated})
    # Compiled without the program's precompiled header: it needs none.
    target_sources(${target} PRIVATE ${generated})
    set_source_files_properties(${generated} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL velmora_write_test_paths [[${target}]])")
  endif()
endfunction()

function(velmora_write_test_paths target)
  get_property(generated TARGET ${target} PROPERTY VELMORA_TEST_PATH_SOURCE)
  get_property(entries TARGET ${target} PROPERTY VELMORA_TEST_PATH_ENTRIES)
  list(JOIN entries ",\n        " entries)
  set(content "// Written by velmora_test_paths (cmake/VelmoraComponent.cmake): the folders of ${target}.
#include \"VelmoraTestPaths.h\"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace Velmora::TestPaths {

const std::string& Find(const char* AName)
{
    static const std::pair<const char*, std::string> paths[] = {
        ${entries}};
    for (const auto& [name, path] : paths)
        if (std::strcmp(name, AName) == 0)
            return path;
    std::fprintf(stderr, \"${target} has no test path %s (velmora_test_paths)\\n\", AName);
    std::abort();
}

}
")
  file(WRITE ${generated}.new "${content}")
  configure_file(${generated}.new ${generated} COPYONLY)
endfunction()
