/*
 * Builds an old-format database and its attachment files on disk, so that tests have known data to
 * start from. The builder writes the source files first, then loads the schema from a fixture
 * file, sets the version and inserts rows that point to those files. The constants are shared with
 * the tests, which can look for the same account ids and marker text afterwards.
 */
#pragma once

// The single plain database file of an old release (schema version 10), as the storage
// bootstrap finds it in a data root: two IMAP accounts with folders, a favourite,
// messages, attachments (their source files in a folder of the test's), a category
// assignment, queued operations and a contact.

#include "Infrastructure/Store/Sqlite.h"

#include "StorageTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Velmora::Infrastructure::StorageTesting {

inline const std::string AccountA = "00000000-0000-4000-8000-0000000000a1";
inline const std::string AccountB = "00000000-0000-4000-8000-0000000000b1";
// A text that occurs only in message subjects and bodies: it must never be readable in
// the files of the data root.
inline const std::string Marker = "zqxplainmarker";

// Reads a whole fixture file into memory. A file that cannot be opened gives an empty string, not
// an exception.
inline std::string Fixture(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/Store/fixtures/" + AName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes ARoot/velmora.sqlite, its attachment files into ASources.
inline void BuildLegacyDatabase(const std::string& ARoot, const std::string& ASources, const std::string& AVersion = "10")
{
    // The result is also pasted into the SQL between single quotes, so ASources must not contain
    // one.
    auto Source = [&](const std::string& AName) { return ASources + "/" + AName; };
    WriteFile(Source("report.pdf"), "report content");
    WriteFile(Source("unnamed"), "unnamed content");
    WriteFile(Source("b.txt"), "b content");
    WriteFile(Source("evil.txt"), "evil content");
    std::filesystem::create_directories(ARoot);
    TSqliteConnection legacy;
    TSqliteOpenOptions options;
    // The database file is new, so opening has to be allowed to create it.
    options.Create = true;
    legacy.Open(ARoot + "/velmora.sqlite", options);
    legacy.Execute(Fixture("v10-schema.sql"));
    // The schema must be loaded first, because UPDATE changes an existing row and adds none.
    // Another AVersion changes just this value; the tables stay those of the version 10 fixture.
    legacy.Execute("UPDATE schema_info SET value='" + AVersion + "' WHERE key='schema_version'");
    // Parents are inserted before the rows that refer to them: accounts, folders, messages, then
    // attachments and operations. Several rows are edge cases on purpose. The message id '../evil'
    // would climb out of a folder if used as a path, 'docs/report.pdf' carries a folder in its
    // file name, and at-a2 has a name of blanks. The source of at-a3, gone.txt, is never written
    // above, so that attachment has a row but no content. Account A owns m-a1 and m-a2, account B
    // the other two messages, so a split by account can be checked.
    legacy.Execute(
        "INSERT INTO accounts(id, display_name, email_address, provider, is_default, created_utc, updated_utc) VALUES"
        " ('" + AccountA + "', 'Anna', 'anna@example.org', 'imap', 1, '2020-01-01T00:00:00.000Z', ''),"
        " ('" + AccountB + "', 'Bert', 'bert@example.org', 'imap', 0, '2020-01-02T00:00:00.000Z', '');"
        "INSERT INTO account_settings(account_id, incoming_host) VALUES ('" + AccountA + "', 'imap.a.example'),"
        " ('" + AccountB + "', 'imap.b.example');"
        "INSERT INTO folders(id, account_id, parent_id, display_name, folder_kind, sort_order) VALUES"
        " ('f-a-inbox', '" + AccountA + "', NULL, 'Posteingang', 1, 10),"
        " ('f-a-arch', '" + AccountA + "', NULL, 'Archiv', 0, 90),"
        " ('f-b-inbox', '" + AccountB + "', NULL, 'Posteingang', 1, 10);"
        "INSERT INTO folder_favorites(id, folder_id, sort_order) VALUES ('fav-a', 'f-a-arch', 1);"
        "INSERT INTO messages(id, account_id, folder_id, conversation_id, subject, body_text, created_utc, updated_utc) VALUES"
        " ('m-a1', '" + AccountA + "', 'f-a-inbox', 'c1', 'Angebot " + Marker + "', 'Text " + Marker + "', '', ''),"
        " ('m-a2', '" + AccountA + "', 'f-a-arch', 'c2', 'Gr__VELMORA_UTF32_0000FC__sse', '', '', ''),"
        " ('m-b1', '" + AccountB + "', 'f-b-inbox', 'c3', 'Rechnung', '', '', ''),"
        " ('../evil', '" + AccountB + "', 'f-b-inbox', 'c4', 'Pfad', '', '', '');"
        "INSERT INTO attachments(id, message_id, file_name, local_path) VALUES"
        " ('at-a1', 'm-a1', 'docs/report.pdf', '" + Source("report.pdf") + "'),"
        " ('at-a2', 'm-a1', '   ', '" + Source("unnamed") + "'),"
        " ('at-a3', 'm-a2', 'gone.txt', '" + Source("gone.txt") + "'),"
        " ('at-b1', 'm-b1', 'b.txt', '" + Source("b.txt") + "'),"
        " ('at-b2', '../evil', 'evil.txt', '" + Source("evil.txt") + "');"
        "INSERT INTO categories(id, name, color) VALUES ('k1', 'Wichtig', 4278190335);"
        "INSERT INTO message_categories(message_id, category_id) VALUES ('m-a1', 'k1');"
        "INSERT INTO mail_operations(id, message_id, account_id, source_folder_id, message_server_id, operation_kind, created_utc) VALUES"
        " ('op-a', 'm-a1', '" + AccountA + "', 'f-a-inbox', 'uid-1', 1, ''),"
        " ('op-b', 'm-b1', '" + AccountB + "', 'f-b-inbox', 'uid-2', 1, '');"
        "INSERT INTO contacts(id, display_name, created_utc, updated_utc) VALUES ('ct1', 'Erika', '', '');");
}

}
