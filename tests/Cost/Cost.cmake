# The cost check (CostCheck.h): one program, CostDriver, with the fuzz targets of
# fuzz/Replay.cmake linked in; one CTest test per entry of the table ("Cost.<entry>"),
# each running that entry's shapes under valgrind's callgrind, and "Cost.FuzzTargets",
# which fails for a fuzz target of fuzz/ without shapes. valgrind comes from
# scripts/packages/cost.txt.
#
#   build/bin/CostDriver check Fuzz.HtmlParser
#   build/bin/CostDriver check --all --table /tmp/cost-table.md
#   ctest --test-dir build -L Cost -j4
#   VELMORA_COST_SCALE=8 build/bin/CostDriver check Road.GraphPim   (N eight times as large)
set(cost_folder ${CMAKE_SOURCE_DIR}/tests/Cost)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(CostDriver ${cost_folder}/CostDriver.cpp ${cost_folder}/CostEntries.cpp ${cost_folder}/CostRoads.cpp ${cost_folder}/CostDavRoad.cpp
  ${CMAKE_SOURCE_DIR}/tests/Infrastructure/Store/StoreTestSupport.cpp
  ${cost_folder}/CountingHeap.cpp)
target_link_libraries(CostDriver PRIVATE FuzzTargets UI Application velRichEditor HtmlViewer Infrastructure Qt6::Widgets)

add_test(NAME Cost.FuzzTargets COMMAND CostDriver fuzz-targets ${CMAKE_SOURCE_DIR}/fuzz)
set_tests_properties(Cost.FuzzTargets PROPERTIES LABELS Cost)
# The entries' names as the table writes them: Road("Name", ...) and Fuzz("Stem", ...).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cost_folder}/CostEntries.cpp)
file(STRINGS ${cost_folder}/CostEntries.cpp cost_lines REGEX "^ *(Road|Fuzz)\\(\"[A-Za-z0-9]+\"")
foreach(line IN LISTS cost_lines)
  string(REGEX MATCH "(Road|Fuzz)\\(\"([A-Za-z0-9]+)\"" match "${line}")
  set(entry ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  add_test(NAME Cost.${entry} COMMAND CostDriver check ${entry})
  set_tests_properties(Cost.${entry} PROPERTIES LABELS Cost TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
