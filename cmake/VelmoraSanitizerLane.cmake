# The sanitizer lane (preset "sanitize", tree build-sanitize/): the tests of the components
# that read outside input, and every fuzz target's seeds, under AddressSanitizer and
# UndefinedBehaviorSanitizer. In that tree a test program listed here is compiled from its
# reader and parser files only (and from every file of it that defines no case: the
# helpers and peers those files use); its shards carry the label Sanitizer, the label
# `ctest --preset sanitize` runs. Programs not listed are still declared (their folders
# refer to them) but register no tests, and the lane never builds them.
#
# VELMORA_LANE_<program>: a regular expression over the program's test sources, relative to
# tests/<program>/; VELMORA_LANE_EXCLUDE_<program>: sources left out again.
set(VELMORA_LANE_Infrastructure
  "^(Imap|Smtp|Mime|Dav|Ews|Xml|Discovery)/|^Graph/Graph(Json|JsonHostile|Client|Mail|Calendar)Tests\\.cpp$|^Files/(Outlook|CompoundFile|EmlFile|CalendarFile|CsvFile)")
set(VELMORA_LANE_HtmlViewer
  "^(Parser|Corpus|HostileMarkup|MailPrep|Style(Cascade|Hostile|Values)|Layout|Kernel|Table(Solver|Model|CellFlow|RowHeights)|Image(Objects|Sizing|Store)|WebFonts|Script|ResourceLoader|DownloadNames|CookieJar|Serializer|SceneJson)")
# The comparisons with Chromium measure layout fidelity, not the reading of input.
set(VELMORA_LANE_EXCLUDE_HtmlViewer "Chromium")
set(VELMORA_LANE_velPdf ".")
set(VELMORA_LANE_velEInvoice ".")
set(VELMORA_LANE_velPascalScript ".")
set(VELMORA_LANE_velReport "^(Storage|Data)/")

# VELMORA_LANE_SKIP_<program>: cases the lane leaves out (GoogleTest filter patterns), each
# for a reason the sanitizers give, not for a fault: their runtimes reserve terabytes of
# address space for their shadow memory (no case can run under an address-space limit),
# instrumented frames are several times larger (a guard sized for the native stack ends a
# deep run earlier, or the parser's nesting limit no longer fits a small thread's stack),
# and their allocators keep freed memory in quarantine (no peak of resident memory
# compares). The debug tree runs every one of them.
set(VELMORA_LANE_SKIP_velPascalScript
  "StandardLibrary.HugeRequestsEndInTheBudgetAbort"          # a 1 GiB address-space limit
  "Interpreter.AbortsPassEveryHandler"                       # the native stack guard's depth
  "Interpreter.IntegerBodiesAreSeenAsTheGeneralWalk"         # the same
  "Interpreter.TheDepthAbortComesBeforeTheNativeStackRunsOut")  # a 512 KiB thread's stack
set(VELMORA_LANE_SKIP_HtmlViewer
  "Velhtml.DumpsOfALongMailTakeLessMemoryThanTheyWrite")     # peaks of resident memory

# The programs of the lane, for the target SanitizerLane (fuzz/Replay.cmake adds the replay).
add_custom_target(SanitizerLane)

# velmora_lane_sources(NAME ROOT SOURCES_VAR): whether NAME is in the lane (IN_LANE_VAR set
# in the caller) and its sources narrowed to the lane's.
function(velmora_lane_sources name root sources_var in_lane_var)
  if(NOT DEFINED VELMORA_LANE_${name})
    set(${in_lane_var} FALSE PARENT_SCOPE)
    return()
  endif()
  set(kept)
  foreach(source IN LISTS ${sources_var})
    file(RELATIVE_PATH relative ${root} ${source})
    file(STRINGS ${source} cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(" LIMIT_COUNT 1)
    if(NOT cases)
      list(APPEND kept ${source})
    elseif(relative MATCHES "${VELMORA_LANE_${name}}"
        AND NOT (DEFINED VELMORA_LANE_EXCLUDE_${name} AND relative MATCHES "${VELMORA_LANE_EXCLUDE_${name}}"))
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
  set(${in_lane_var} TRUE PARENT_SCOPE)
  add_dependencies(SanitizerLane ${name}Tests)
endfunction()
