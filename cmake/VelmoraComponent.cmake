# Unity batches: the sources of every component library and test program are compiled a
# few at a time, each batch as one unit that includes its files, so the headers they share
# (the standard library, GoogleTest, Qt, our own contracts) are parsed and their templates
# instantiated once per batch instead of once per file. CMake's own UNITY_BUILD writes the
# absolute paths of the sources into its batch files, so a batch compiled in one clone
# would never be found by the compiler cache from another clone; the batches here name
# their sources relative to the batch file instead (the build folder inside the source
# tree, as the presets place it, gives every clone the same text).
#
# A batch holds files of one folder only, at most VELMORA_UNITY_BATCH_SIZE of them (a
# folder's files are dealt into batches of even size). A source with compile options,
# definitions, flags or include folders of its own, or with SKIP_UNITY_BUILD_INCLUSION,
# is compiled alone; sources that skip the precompiled header are batched apart from
# those that use it. Names local to a file (anonymous namespaces, static functions) must
# differ between the files of a folder.
#
# A test program's batches are twice as large (VELMORA_TEST_UNITY_BATCH_SIZE, or the
# program's UNITY_BATCH_SIZE): each of its units also emits, at -O0, its own copy of every
# GoogleTest, GoogleMock, JSON and Qt template its cases use, which costs a test unit
# 2 s (the UI and HTML viewer tests) to 14 s (the Exchange tests) of compiler time
# whatever its size (measured with -g1); halving the number of units spares that. A batch
# of 12 test files needs up to 1.6 GB of compiler memory.
option(VELMORA_UNITY_BUILD "Compile component and test sources in unity batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 6 CACHE STRING "At most this many source files in one unity batch")
set(VELMORA_TEST_UNITY_BATCH_SIZE 12 CACHE STRING "At most this many source files in one unity batch of a test program")

# velmora_unity(TARGET): batches TARGET's sources below the current source folder, when the
# folder has been read completely (so that sources and properties added after the target
# was declared count too).
function(velmora_unity target)
  if(NOT VELMORA_UNITY_BUILD OR VELMORA_UNITY_BATCH_SIZE LESS 2)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_write_unity_batches [[${target}]])")
endfunction()

function(velmora_write_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(batch_size ${target} VELMORA_UNITY_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${VELMORA_UNITY_BATCH_SIZE})
  endif()
  set(root ${CMAKE_CURRENT_SOURCE_DIR})
  set(keys)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${root}/${source})
    endif()
    string(FIND "${source}" "${root}/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    set(alone FALSE)
    foreach(property IN ITEMS COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
        SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      continue()
    endif()
    get_source_file_property(skip_pch ${source} SKIP_PRECOMPILE_HEADERS)
    file(RELATIVE_PATH relative ${root} ${source})
    get_filename_component(folder "${relative}" DIRECTORY)
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    if(skip_pch)
      set(key "${folder}|nopch")
    else()
      set(key "${folder}|pch")
    endif()
    string(MAKE_C_IDENTIFIER "${key}" id)
    if(NOT id IN_LIST keys)
      list(APPEND keys ${id})
      set(key_${id} "${key}")
      set(files_${id})
    endif()
    list(APPEND files_${id} ${source})
  endforeach()

  # In a program that asks for it, the files of folders too small to fill half a batch are
  # batched together (as one folder "_lone", with the same rule for their local names).
  get_target_property(lone_together ${target} VELMORA_UNITY_LONE_FILES_TOGETHER)
  if(lone_together)
    math(EXPR small "${batch_size} / 2")
    set(kept_keys)
    foreach(id IN LISTS keys)
      list(LENGTH files_${id} count)
      if(NOT count LESS small)
        list(APPEND kept_keys ${id})
        continue()
      endif()
      string(REPLACE "|" ";" parts "${key_${id}}")
      list(GET parts 1 kind)
      set(lone _lone_${kind})
      if(NOT lone IN_LIST kept_keys)
        list(APPEND kept_keys ${lone})
        set(key_${lone} "_lone|${kind}")
        set(files_${lone})
      endif()
      list(APPEND files_${lone} ${files_${id}})
    endforeach()
    set(keys ${kept_keys})
  endif()

  set(unity_root ${CMAKE_CURRENT_BINARY_DIR}/Unity/${target})
  set(batches)
  set(batched)
  foreach(id IN LISTS keys)
    set(files ${files_${id}})
    list(SORT files)
    list(LENGTH files count)
    if(count LESS 2)
      continue()
    endif()
    string(REPLACE "|" ";" parts "${key_${id}}")
    list(GET parts 0 folder)
    list(GET parts 1 kind)
    math(EXPR batch_count "(${count} + ${batch_size} - 1) / ${batch_size}")
    math(EXPR last_batch "${batch_count} - 1")
    foreach(batch RANGE ${last_batch})
      # Files batch*count/batch_count up to (batch+1)*count/batch_count: even batches.
      math(EXPR first "${batch} * ${count} / ${batch_count}")
      math(EXPR end "(${batch} + 1) * ${count} / ${batch_count}")
      math(EXPR size "${end} - ${first}")
      list(SUBLIST files ${first} ${size} members)
      if(folder STREQUAL ".")
        set(batch_file ${unity_root}/${kind}${batch}.cpp)
      else()
        set(batch_file ${unity_root}/${folder}/${kind}${batch}.cpp)
      endif()
      get_filename_component(batch_folder ${batch_file} DIRECTORY)
      set(content "// Written by velmora_unity (cmake/VelmoraComponent.cmake): one unit of ${target}.\n")
      foreach(member IN LISTS members)
        file(RELATIVE_PATH include_path ${batch_folder} ${member})
        string(APPEND content "#include \"${include_path}\"\n")
      endforeach()
      file(WRITE ${batch_file}.new "${content}")
      configure_file(${batch_file}.new ${batch_file} COPYONLY)
      list(APPEND batched ${members})
      if(kind STREQUAL "nopch")
        set_source_files_properties(${batch_file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
      # GCC does not warn about a class with a base or member from an anonymous namespace
      # of the file being compiled, but does when that file is included (test fixtures
      # in anonymous namespaces and their TEST_F classes): without this, batching would
      # add warnings that compiling the files one by one does not give.
      set_source_files_properties(${batch_file} PROPERTIES
        COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      # A batch is rebuilt when one of its files changes: its object depends on them
      # through the compiler's dependency file like on any header.
      list(APPEND batches ${batch_file})
    endforeach()
  endforeach()
  # The batched files leave the target's sources (another target of the folder may still
  # compile one of them on its own, so they are not marked as headers).
  if(batches)
    set(kept)
    foreach(source IN LISTS sources)
      set(path ${source})
      if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${source}")
        set(path ${root}/${source})
      endif()
      if(NOT path IN_LIST batched)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  endif()
endfunction()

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
    velmora_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
  add_library(Velmora::${name} ALIAS ${name})
endfunction()

# velmora_tests(NAME [DEPENDS target...] [EXCLUDE file...] [SHARDS count] [COST number]
#               [OWN_PROCESS pattern...] [PRECOMPILE header...] [DATA_DIR folder]
#               [UNITY_BATCH_SIZE count])
#
# One GoogleTest executable NAMETests from every .cpp below tests/NAME (except the
# EXCLUDE files, relative to the folder, which the folder builds otherwise). Tests run with
# the test folder as working directory and find fixtures through VELMORA_TEST_DATA_DIR (the
# test folder, or DATA_DIR where the folder writes its fixtures into the build tree) and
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
# In a tree that has not run its tests yet, CTest starts the processes of the larger
# COST first: the number of source files unless COST gives another, for a program whose
# few files run long cases (peers' compilers, step limits).
# UNITY_BATCH_SIZE: at most this many of its files in one unit, instead of
# VELMORA_TEST_UNITY_BATCH_SIZE (a program whose files share the names of their helpers).
# FOLDERS_APART: the files of its small folders are not batched together, so its cases
# keep the order of its folders (and GoogleTest's shards the same cases).
option(VELMORA_TESTS_PER_CASE "Register every GoogleTest case as its own CTest test and process" OFF)

# A shard's output is that of many cases: CTest keeps up to 1 MiB of a failed one and, past
# that, its beginning and its end (GoogleTest's list of the failed cases) rather than only
# the beginning.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 1048576)\n"
  "set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION middle)\n")

function(velmora_tests name)
  cmake_parse_arguments(ARG "FOLDERS_APART" "SHARDS;COST;DATA_DIR;UNITY_BATCH_SIZE" "DEPENDS;EXCLUDE;OWN_PROCESS;PRECOMPILE" ${ARGN})
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(in_lane TRUE)
  if(VELMORA_SANITIZER_LANE)
    velmora_lane_sources(${name} ${CMAKE_CURRENT_SOURCE_DIR} sources in_lane)
  endif()
  set(exe ${name}Tests)
  add_executable(${exe} ${sources})
  if(NOT ARG_UNITY_BATCH_SIZE)
    set(ARG_UNITY_BATCH_SIZE ${VELMORA_TEST_UNITY_BATCH_SIZE})
  endif()
  set(small_folders_together ON)
  if(ARG_FOLDERS_APART)
    set(small_folders_together OFF)
  endif()
  set_target_properties(${exe} PROPERTIES VELMORA_UNITY_BATCH_SIZE ${ARG_UNITY_BATCH_SIZE}
    VELMORA_UNITY_LONE_FILES_TOGETHER ${small_folders_together})
  velmora_unity(${exe})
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
    # GoogleMock where a file of the program uses it, the PRECOMPILE headers (heavy ones
    # that many of its files include through their fixtures), and Qt's widget headers in a
    # program that links Qt Widgets (velmora_test_qt_headers).
    foreach(source IN LISTS sources)
      file(STRINGS ${source} gmock_lines REGEX "gmock/gmock\\.h|Mocks/Mock" LIMIT_COUNT 1)
      if(gmock_lines)
        target_precompile_headers(${exe} PRIVATE <gmock/gmock.h>)
        break()
      endif()
    endforeach()
    if(ARG_PRECOMPILE)
      target_precompile_headers(${exe} PRIVATE ${ARG_PRECOMPILE})
    endif()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_test_qt_headers [[${exe}]])")
  else()
    target_compile_options(${exe} PRIVATE -include VelmoraTestPaths.h)
  endif()
  velmora_test_paths(${exe}
    VELMORA_TEST_DATA_DIR "${ARG_DATA_DIR}"
    VELMORA_SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    VELMORA_BIN_DIR "${CMAKE_BINARY_DIR}/bin"
    VELMORA_LIB_DIR "${CMAKE_BINARY_DIR}/lib")

  # The sanitizer lane's tree runs only the programs of the lane (cmake/VelmoraSanitizerLane.cmake).
  set(labels ${name})
  if(VELMORA_SANITIZER_LANE)
    if(NOT in_lane)
      return()
    endif()
    list(APPEND labels Sanitizer)
  endif()

  if(VELMORA_TESTS_PER_CASE)
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES LABELS "${labels}" TIMEOUT 300)
    return()
  endif()
  set(shards ${ARG_SHARDS})
  if(NOT shards)
    math(EXPR shards "(${source_count} + 11) / 12")
  endif()
  set(cost ${source_count})
  if(ARG_COST)
    set(cost ${ARG_COST})
  endif()
  # Suites that pass on their own but not after some case of another suite in the same
  # process run in a process of their own, until that dependence is found.
  set(filter)
  if(ARG_OWN_PROCESS)
    list(JOIN ARG_OWN_PROCESS ":" own)
    set(filter --gtest_filter=-${own})
    # (The lane compiles no widget walks, which is what these suites are.)
    set(own_processes ${ARG_OWN_PROCESS})
    if(VELMORA_SANITIZER_LANE)
      set(own_processes)
    endif()
    foreach(pattern IN LISTS own_processes)
      string(REGEX REPLACE "[^A-Za-z0-9]+" "" label "${pattern}")
      set(test ${name}.${label})
      add_test(NAME ${test}
        COMMAND ${exe} --gtest_filter=${pattern} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${test}.xml
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT 1800 COST ${cost})
    endforeach()
  endif()
  # Cases the lane cannot run (VELMORA_LANE_SKIP_<program>, with their reasons).
  if(VELMORA_SANITIZER_LANE AND VELMORA_LANE_SKIP_${name})
    list(JOIN VELMORA_LANE_SKIP_${name} ":" skipped)
    if(filter)
      set(filter ${filter}:${skipped})
    else()
      set(filter --gtest_filter=-${skipped})
    endif()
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
    set(environment "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    if(VELMORA_SANITIZE)
      list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT 1800 COST ${cost}
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# Qt's widget headers cost seconds in every unit that includes them: a test program that
# links Qt Widgets, directly or through a library it links, gets them in its precompiled
# header. Run when the program's folder has been read (links are often added after
# velmora_tests).
function(velmora_test_qt_headers target)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(widgets FALSE)
  foreach(link IN LISTS links)
    if(link STREQUAL "Qt6::Widgets")
      set(widgets TRUE)
    elseif(TARGET ${link} AND NOT link MATCHES "^Qt6::|^GTest::")
      get_target_property(interface ${link} INTERFACE_LINK_LIBRARIES)
      if(interface AND "Qt6::Widgets" IN_LIST interface)
        set(widgets TRUE)
      endif()
    endif()
  endforeach()
  if(widgets)
    target_precompile_headers(${target} PRIVATE <QtWidgets/QApplication> <QtWidgets/QWidget> <QtGui/QImage>)
  endif()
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
