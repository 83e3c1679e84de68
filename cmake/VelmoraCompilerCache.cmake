# Compiles through ccache when it is installed, set up so that a second clone of the same
# commit in another folder (CI right after a developer's build) finds the first clone's
# objects. Everything is set here, for this tree only; the machine's ccache configuration
# needs nothing.
#
# - CCACHE_BASEDIR: ccache rewrites the absolute paths below this folder on the command
#   line (include folders, sources, the precompiled header) to paths relative to the build
#   folder, which are the same in every clone. It is the deepest folder holding both the
#   source and the build tree (the source tree itself with the presets' build/ folders).
# - -ffile-prefix-map maps the build folder, the compiler's working folder and the one
#   absolute path left in the debug information, to ".", so an object does not name the
#   clone it was built in. The option itself names the folder, so ccache leaves it out of
#   the hash (CCACHE_IGNOREOPTIONS), and the working folder is not hashed either
#   (CCACHE_NOHASHDIR).
# - Qt's test library gives every program that links it QT_TESTCASE_BUILDDIR and
#   QT_TESTCASE_SOURCEDIR, the program's folders, for QFINDTESTDATA and QTEST_MAIN. Our
#   tests use neither (they run under GoogleTest and find their files through
#   VelmoraTestPaths.h), so the two definitions are left out of the hash too; otherwise no
#   object of such a program would ever be found from another clone.
# - Files compiled with a precompiled header are cached only with this sloppiness (the
#   header's macros are not in the preprocessed text; the header is built just before its
#   users).
# Test programs must not carry folders on their command lines either: velmora_tests gives
# them their folders at run time (tests/TestPaths.h).
find_program(CCACHE_PROGRAM ccache)
if(NOT CCACHE_PROGRAM)
  return()
endif()

function(velmora_common_folder out first second)
  string(REPLACE "/" ";" first_parts "${first}")
  string(REPLACE "/" ";" second_parts "${second}")
  set(common "")
  list(LENGTH first_parts first_count)
  list(LENGTH second_parts second_count)
  set(count ${first_count})
  if(second_count LESS count)
    set(count ${second_count})
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE 1 ${last})
    list(GET first_parts ${index} part)
    list(GET second_parts ${index} other)
    if(NOT part STREQUAL other)
      break()
    endif()
    string(APPEND common "/${part}")
  endforeach()
  set(${out} "${common}" PARENT_SCOPE)
endfunction()

velmora_common_folder(velmora_ccache_base "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
if(velmora_ccache_base STREQUAL "")
  # Build tree and sources share no folder but the root: rewrite only the sources' paths
  # (objects of generated files then differ between clones).
  set(velmora_ccache_base "${CMAKE_SOURCE_DIR}")
endif()

set(velmora_compiler_launcher ${CMAKE_COMMAND} -E env
  CCACHE_BASEDIR=${velmora_ccache_base}
  CCACHE_NOHASHDIR=1
  "CCACHE_IGNOREOPTIONS=-ffile-prefix-map=* -DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  ${CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${velmora_compiler_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${velmora_compiler_launcher})
add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
# The compiler names its working folder as the system spells it, which differs from the
# build folder's name when that goes through a symbolic link.
file(REAL_PATH "${CMAKE_BINARY_DIR}" velmora_real_binary_dir)
if(NOT velmora_real_binary_dir STREQUAL CMAKE_BINARY_DIR)
  add_compile_options(-ffile-prefix-map=${velmora_real_binary_dir}=.)
endif()
