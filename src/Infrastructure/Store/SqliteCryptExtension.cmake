# The encrypting VFS once more, as a loadable extension for the stock sqlite3 shell
# (build/lib/velmora_sqlite_crypt.so): ".load" it, ".open" a store, "PRAGMA key".
# The shell is not built with sanitizers, so neither is the extension.
# It carries the store's SQL functions too (the message search view and its triggers call
# them), with the stored-text codec and the date helpers they use.
add_library(velmora_sqlite_crypt MODULE ${CMAKE_CURRENT_LIST_DIR}/EncryptedVfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreFunctions.cpp ${CMAKE_CURRENT_LIST_DIR}/SqliteHelpers.cpp
  ${CMAKE_SOURCE_DIR}/src/Core/DateTime.cpp ${CMAKE_SOURCE_DIR}/src/Core/Utf8.cpp)
set_target_properties(velmora_sqlite_crypt PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(velmora_sqlite_crypt PRIVATE VELMORA_SQLITE_EXTENSION)
target_include_directories(velmora_sqlite_crypt PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(velmora_sqlite_crypt PRIVATE OpenSSL::Crypto)
if(VELMORA_SANITIZE OR VELMORA_TSAN)
  target_compile_options(velmora_sqlite_crypt PRIVATE -fno-sanitize=all)
  target_link_options(velmora_sqlite_crypt PRIVATE -fno-sanitize=all)
endif()
# Tests that drive the shell find it beside every build of the store.
add_dependencies(Infrastructure velmora_sqlite_crypt)
