/*
 * Gives a schema test a database file in a directory of its own and turns the file's state into
 * text that can be compared. A test makes a TTempStore, opens a connection through it and reads
 * with Strings, on which Columns and Dump are built. The SQL is put together by plain
 * concatenation, so the table names passed in have to be ordinary identifiers.
 */
#pragma once

// Helpers of the schema and migration tests: a temporary plain store file and
// readers that turn a file's schema and rows into comparable text.

#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace SchemaTestSupport {

using Velmora::Infrastructure::TSqliteConnection;

// Owns the directory and deletes it on destruction. Declare the connection after the store, so
// that it is destroyed first and the file goes last.
class TTempStore {
public:
    explicit TTempStore(const std::string& tag)
    {
        // Null outside a running test, so the object has to be made within one; a fixture's member
        // qualifies.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = std::filesystem::temp_directory_path()
            / ("velmora-schema-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name() + "-" + tag);
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        FFile = (FDir / "store.db").string();
    }
    ~TTempStore() { std::filesystem::remove_all(FDir); }

    const std::string& File() const { return FFile; }

    // A connection with the store's own settings that matter for the schema: foreign
    // keys on, WAL.
    void Open(TSqliteConnection& connection) const
    {
        Velmora::Infrastructure::TSqliteOpenOptions options;
        options.Create = true;
        connection.Open(FFile, options);
        // SQLite keeps foreign_keys per connection and has it off by default; without it the
        // cascades the tests count on would not run.
        connection.Execute("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;");
    }

private:
    std::filesystem::path FDir;
    std::string FFile;
};

// The text of a fixture file under Store/fixtures.
inline std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/Store/fixtures/" + name);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Strings(TSqliteConnection& connection, const std::string& sql)
{
    std::vector<std::string> result;
    auto statement = connection.Prepare(sql);
    while (statement.Step())
        result.push_back(statement.ColumnText(0));
    return result;
}

inline std::vector<std::string> Columns(TSqliteConnection& connection, const std::string& table)
{
    return Strings(connection, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// Every schema object with its SQL, and every row of every ordinary table, as text.
inline std::string Dump(TSqliteConnection& connection)
{
    std::string dump;
    // Automatic indexes have a NULL sql, and || with NULL gives NULL, which would lose the
    // object's name as well.
    for (const auto& line : Strings(connection, "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name"))
        dump += line + "\n";
    for (const auto& table : Strings(connection,
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'message_fts%' ORDER BY name")) {
        // The order makes two dumps comparable. A table with a single column would fail here, as
        // sort term 2 would be out of range.
        auto statement = connection.Prepare("SELECT * FROM \"" + table + "\" ORDER BY 1, 2");
        while (statement.Step()) {
            dump += table + ":";
            for (int i = 0; i < statement.ColumnCount(); ++i)
                dump += " " + statement.ColumnName(i) + "=" + (statement.ColumnType(i) == Velmora::Infrastructure::sctNull ? "NULL" : statement.ColumnText(i));
            dump += "\n";
        }
    }
    if (!Strings(connection, "SELECT name FROM sqlite_master WHERE name = 'message_fts'").empty())
        for (const auto& line : Strings(connection, "SELECT rowid || ' ' || message_id || ' ' || subject || ' ' || recipients FROM message_fts ORDER BY rowid"))
            dump += "fts: " + line + "\n";
    dump += "application_id=" + std::to_string(connection.QueryInteger("PRAGMA application_id")) + "\n";
    return dump;
}

}
