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

# velmora_tests(NAME [DEPENDS target...] [EXCLUDE file...])
#
# One GoogleTest executable NAMETests from every .cpp below tests/NAME (except the
# EXCLUDE files, relative to the folder, which the folder builds otherwise), registered
# with CTest test by test. Tests run with the test folder as working directory and
# find fixtures through VELMORA_TEST_DATA_DIR and built programs through
# VELMORA_BIN_DIR / VELMORA_LIB_DIR.
function(velmora_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(exe ${name}Tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Nearly every test file includes GoogleTest: one precompiled header per test program
  # spares parsing it again in each file. Loading the header costs well over half of
  # parsing it, so a program of ten files or fewer gains nothing (measured).
  list(LENGTH sources source_count)
  if(source_count GREATER 10)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h>)
  endif()
  target_compile_definitions(${exe} PRIVATE
    VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VELMORA_LIB_DIR="${CMAKE_BINARY_DIR}/lib")
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
