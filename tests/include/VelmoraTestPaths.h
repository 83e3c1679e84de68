#pragma once

// The folders a test program works with: its fixtures (VELMORA_TEST_DATA_DIR), the source
// tree (VELMORA_SOURCE_DIR), the built programs and libraries (VELMORA_BIN_DIR,
// VELMORA_LIB_DIR) and any a folder adds with velmora_test_paths. They are not compiled
// into the test files: an object that named the clone it was built in could not be shared
// with another clone through the compiler cache. velmora_tests writes them into one small
// generated source per program, and each of those macros stands for
// VELMORA_TEST_PATH(its own name).
//
// The expansion is a std::string expression ending in `+ ""`, so a string literal written
// after it still joins: `VELMORA_TEST_DATA_DIR "/peers/smtp_sink.py"` is the folder's
// path followed by "/peers/smtp_sink.py". Where a `const char*` is needed, take c_str()
// of the whole expression.
//
// Included into every file of a test program (precompiled header or -include).

#include <string>

namespace Velmora::TestPaths {

// The path of that name; the program stops with a message for a name it was not given.
const std::string& Find(const char* AName);

}

#define VELMORA_TEST_PATH(name) ::Velmora::TestPaths::Find(#name) + ""
