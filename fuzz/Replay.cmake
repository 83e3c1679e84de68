# Every fuzz target in the ordinary build: the *_fuzzer.cpp sources compiled into one
# program, FuzzReplay, with the replay driver (FuzzReplay.cpp) in place of libFuzzer, and
# one CTest test per target that runs it over the target's seeds ("Fuzz.<target stem>").
# The entry point of each source is renamed for the program (VelmoraFuzz_<stem>); one
# program links the component libraries once, where one executable per target would link
# them forty times.
#
#   build/bin/FuzzReplay PdfLoad fuzz/corpus/PdfLoad
#   ctest --test-dir build -R '^Fuzz\.'

file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzzer.cpp)
list(SORT fuzzers)
set(declarations "")
set(entries "")
set(stems "")
foreach(source IN LISTS fuzzers)
  get_filename_component(stem ${source} NAME_WE)
  string(REPLACE "_fuzzer" "" stem ${stem})
  list(APPEND stems ${stem})
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS "LLVMFuzzerTestOneInput=VelmoraFuzz_${stem}")
  string(APPEND declarations "extern \"C\" int VelmoraFuzz_${stem}(const uint8_t* AData, size_t ASize);\n")
  string(APPEND entries "    {\"${stem}\", &VelmoraFuzz_${stem}},\n")
endforeach()
set(registry ${CMAKE_CURRENT_BINARY_DIR}/FuzzReplayTargets.h)
file(CONFIGURE OUTPUT ${registry} CONTENT "// Written by fuzz/Replay.cmake: the fuzz targets of the replay program.
#pragma once

#include <cstddef>
#include <cstdint>

@declarations@
namespace VelmoraFuzz {

struct TReplayTarget {
    const char* Name;
    int (*Run)(const uint8_t* AData, size_t ASize);
};

inline const TReplayTarget ReplayTargets[] = {
@entries@};

}
" @ONLY)

# The targets compiled once, for the replay program and the cost check (tests/Cost).
add_library(FuzzTargets OBJECT ${fuzzers})
target_include_directories(FuzzTargets PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core)
pkg_check_modules(REPLAY_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(FuzzTargets PUBLIC Core Domain Application Infrastructure HtmlViewer velDockManager velRichEditor velLearn
  velPdf velEInvoice velPascalScript velReport Qt6::Core nlohmann_json::nlohmann_json pugixml::pugixml PkgConfig::REPLAY_PCRE2)
add_executable(FuzzReplay ${CMAKE_CURRENT_SOURCE_DIR}/FuzzReplay.cpp)
target_link_libraries(FuzzReplay PRIVATE FuzzTargets)

# The seeds of each target: fuzz/corpus/<stem>, and for the targets seeded elsewhere
# the folders their notes in CMakeLists.txt name.
set(seeds_HtmlParser ${CMAKE_SOURCE_DIR}/tests/HtmlViewer/corpus)
set(seeds_HtmlMarkup ${CMAKE_SOURCE_DIR}/tests/HtmlViewer/corpus)
set(seeds_ImapResponse ${CMAKE_SOURCE_DIR}/tests/Infrastructure/Imap/corpus)
set(seeds_PdfRoundTrip ${CMAKE_CURRENT_SOURCE_DIR}/corpus/PdfLoad)
# The sanitizer lane replays every target's seeds (cmake/VelmoraSanitizerLane.cmake).
set(labels Fuzz)
if(VELMORA_SANITIZER_LANE)
  list(APPEND labels Sanitizer)
  add_dependencies(SanitizerLane FuzzReplay)
endif()
foreach(stem IN LISTS stems)
  set(seeds ${seeds_${stem}})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${stem})
    list(APPEND seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${stem})
  endif()
  if(NOT seeds)
    message(FATAL_ERROR "The fuzz target ${stem} has no seeds: add fuzz/corpus/${stem}")
  endif()
  add_test(NAME Fuzz.${stem} COMMAND FuzzReplay ${stem} ${seeds})
  set_tests_properties(Fuzz.${stem} PROPERTIES LABELS "${labels}" TIMEOUT 1800
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endforeach()

# The cost check of every entry point that reads outside input, the fuzz targets among them.
include(${CMAKE_SOURCE_DIR}/tests/Cost/Cost.cmake)
