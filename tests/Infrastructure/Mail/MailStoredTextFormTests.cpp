// The stored text form of a store file: plain UTF-8 in files made or migrated by this
// build, the placeholder form in files written before, rewritten once when such a file
// is opened with its schema run.

#include "Core/Ids.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "../Store/SchemaTestSupport.h"
#include "../Store/StoreTestSupport.h"

#include <gtest/gtest.h>


using namespace Velmora;
using namespace Velmora::Infrastructure;
using SchemaTestSupport::Fixture;
using SchemaTestSupport::Strings;

namespace {

const std::string Account = "00000000-0000-4000-8000-00000000a001";
const std::string Folder = "00000000-0000-4000-8000-00000000f001";
std::string MessageId(int n) { return "00000000-0000-4000-8000-00000000000" + std::to_string(n); }

// Everything the mail repository finds in the fixture's folder, by text and by look-up,
// as one comparable text: account and folder names, each message as read, the
// attachment names, and the messages that searches by free word, sender, recipient,
// subject and category find.
std::string Observe(TSqliteConnection& AConnection)
{
    auto mails = TSqliteMailRepository::Create(&AConnection);
    std::string seen;
    for (const auto& account : mails->GetAccounts())
        seen += "account " + account.DisplayName + "\n";
    for (const auto& folder : mails->GetFolders(Account))
        seen += "folder " + folder.DisplayName + "\n";
    for (int n = 1; n <= 5; ++n) {
        Domain::TMailMessage m;
        if (!mails->TryGetMessage(MessageId(n), m))
            continue;
        seen += "message " + std::to_string(n) + " [" + m.Subject + "] [" + m.FromName + "] [" + m.FromAddress + "] [" + m.ToAddresses
            + "] [" + m.Preview + "] [" + m.BodyText + "]\n";
    }
    for (const auto& a : mails->GetAttachments(MessageId(1)))
        seen += "attachment " + a.FileName + "\n";
    for (const std::string search : {"Büro", "buro", "Счёт", "Καλημέρα", "from:Jürgen", "from:Иван", "to:Müller", "to:Иван",
             "subject:Ärger", "category:später", "VELMORA", "\u00e9", "__VELMORA_UTF32_0000E9__", "zu Freitag"}) {
        int32_t total = 0;
        auto page = mails->GetMessageSummaryPageForFolders({Folder}, search, 0, 50, total, false, Domain::mmsReceived, false, -1, false);
        seen += "search " + search + ":";
        for (const auto& m : page)
            seen += " " + m.Id.substr(m.Id.size() - 1);
        seen += "\n";
    }
    return seen;
}

std::vector<std::string> SenderOrder(TSqliteConnection& AConnection)
{
    auto mails = TSqliteMailRepository::Create(&AConnection);
    int32_t total = 0;
    std::vector<std::string> names;
    for (const auto& m : mails->GetMessageSummaryPageForFolders({Folder}, "", 0, 50, total, false, Domain::mmsSender, false, -1, false))
        names.push_back(m.FromName);
    return names;
}

class StoredTextFormTest : public ::testing::Test {
protected:
    // A file written the old way: the schema of a current file, then the fixture's rows
    // through a connection that still speaks the placeholder form, so that the search
    // index holds the decoded texts as it did.
    void MakeOldFile()
    {
        TVelmoraDatabase database;
        database.Open(File(), true, vwpBackground, "");
        database.Connection().SetStoredTextForm(stfPlaceholders);
        database.Connection().Execute(Fixture("v46-placeholder-text.sql"));
    }

    std::string File() const { return FFolder.File("mailbox.db"); }

    StoreTesting::TTempFolder FFolder;
};

}

TEST_F(StoredTextFormTest, OlderFileIsRewrittenOnceAndFindsWhatItFound)
{
    MakeOldFile();
    ASSERT_EQ(EncodeStoredText("Code __VELMORA_UTF32_0000E9__"), "Code __VELMORA_UTF32_00005F___VELMORA_UTF32_0000E9__");

    // Opened without its schema run, the file keeps its form and reads as it always did.
    std::string before;
    std::vector<std::string> senderOrderBefore;
    {
        TVelmoraDatabase database;
        database.Open(File(), false, vwpBackground, "");
        ASSERT_EQ(database.Connection().StoredTextForm(), stfPlaceholders);
        before = Observe(database.Connection());
        senderOrderBefore = SenderOrder(database.Connection());
        ASSERT_FALSE(IsStoredTextPlain(database.Connection()));
        EXPECT_EQ(database.Connection().QueryText("SELECT subject FROM messages WHERE id = '" + MessageId(1) + "'"),
            "Neues B__VELMORA_UTF32_0000FC__ro");
    }
    ASSERT_NE(before.find("message 3 [Code __VELMORA_UTF32_0000E9__]"), std::string::npos) << before;
    ASSERT_NE(before.find("search Счёт: 2\n"), std::string::npos) << before;
    ASSERT_NE(before.find("search category:später: 2\n"), std::string::npos) << before;

    std::vector<std::pair<int64_t, int64_t>> progress;
    SetSchemaProgressObserver([&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
    {
        TVelmoraDatabase database;
        database.Open(File(), true, vwpBackground, "");
        SetSchemaProgressObserver({});
        TSqliteConnection& connection = database.Connection();
        EXPECT_TRUE(IsStoredTextPlain(connection));
        EXPECT_EQ(connection.StoredTextForm(), stfPlain);

        // Every column of the codec holds plain text now, the escaped lookalike as the
        // text it stood for.
        EXPECT_EQ(Strings(connection, "SELECT subject || ' | ' || from_name || ' | ' || to_addresses FROM messages ORDER BY id"),
            (std::vector<std::string> {"Neues Büro | Jürgen Müller | Иван <ivan@example.ru>", "Счёт № 7 | Иван Петров | a@example.org",
                "Code __VELMORA_UTF32_0000E9__ | Anna | a@example.org", "Ärger im Lager | Ärger | a@example.org",
                "Rotwein | Zoe | Müller <mueller@example.de>"}));
        EXPECT_EQ(connection.QueryText("SELECT body_text FROM messages WHERE id = '" + MessageId(2) + "'"),
            "Καλημέρα σας, ο λογαριασμός 會議記錄 😀.");
        EXPECT_EQ(connection.QueryText("SELECT display_name FROM folders WHERE id = '" + Folder + "'"), "Büro");
        EXPECT_EQ(connection.QueryText("SELECT display_name FROM accounts WHERE id = '" + Account + "'"), "Konto Müller");
        EXPECT_EQ(connection.QueryText("SELECT file_name FROM attachments"), "Grundriss Büro.pdf");
        EXPECT_EQ(connection.QueryText("SELECT name FROM outlook_quick_steps"), "Nach Büro verschieben");
        EXPECT_EQ(connection.QueryInteger("SELECT count(*) FROM messages WHERE instr(subject || from_name || to_addresses || "
                                          "preview || body_text, '__VELMORA_UTF32_00') > 0 AND id <> '" + MessageId(3) + "'"),
            0);
        // The body lengths follow the rewritten bodies; the search index was kept and
        // still agrees with its content.
        EXPECT_EQ(connection.QueryInteger("SELECT body_length FROM messages WHERE id = '" + MessageId(1) + "'"), 25);
        connection.Execute("INSERT INTO message_fts(message_fts, rank) VALUES ('integrity-check', 1)");
        EXPECT_EQ(connection.QueryText("SELECT velmora_search_text(subject) FROM messages WHERE id = '" + MessageId(3) + "'"),
            "Code __VELMORA_UTF32_0000E9__");

        EXPECT_EQ(Observe(connection), before);
        // Non-ASCII names sort by their characters (after the ASCII letters under
        // NOCASE), no longer by the placeholder's "_" before every ASCII name.
        EXPECT_EQ(senderOrderBefore, (std::vector<std::string> {"Ärger", "Иван Петров", "Anna", "Jürgen Müller", "Zoe"}));
        EXPECT_EQ(SenderOrder(connection), (std::vector<std::string> {"Anna", "Jürgen Müller", "Zoe", "Ärger", "Иван Петров"}));
    }
    ASSERT_FALSE(progress.empty());
    const int64_t rows = progress.back().second;
    EXPECT_EQ(progress.front(), std::make_pair(int64_t {0}, rows));
    EXPECT_EQ(progress.back(), std::make_pair(rows, rows));

    // Once: the next open finds the marker and rewrites nothing.
    progress.clear();
    SetSchemaProgressObserver([&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
    {
        TVelmoraDatabase database;
        database.Open(File(), true, vwpBackground, "");
    }
    SetSchemaProgressObserver({});
    EXPECT_TRUE(progress.empty());
}

TEST_F(StoredTextFormTest, PlainFileReadsEveryTextExactlyAsWritten)
{
    TVelmoraDatabase database;
    database.Open(File(), true, vwpBackground, "");
    TSqliteConnection& connection = database.Connection();
    ASSERT_TRUE(IsStoredTextPlain(connection));
    connection.Execute("INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('" + Account
        + "', 'Konto', 'a@example.org', 'imap', '', '');"
          "INSERT INTO folders(id, account_id, display_name, folder_kind, server_id) VALUES ('" + Folder + "', '" + Account
        + "', 'Inbox', 1, 'INBOX');");
    auto mails = TSqliteMailRepository::Create(&connection);

    // Texts that read like placeholders, or hold the marker, come back as they are.
    const std::string lookalikes[] = {"__VELMORA_UTF32_0000E9__", "__VELMORA_UTF32_E9__", "x__VELMORA_UTF32_00D800__y",
        "__VELMORA_UTF32_00005F____VELMORA_UTF32_0000E9__", "__VELMORA_UTF32_", "Grüße __VELMORA_UTF32_01F600__ 😀 Иван"};
    for (size_t i = 0; i < std::size(lookalikes); ++i) {
        Domain::TMailMessage m;
        m.Id = Core::NewEntityId();
        m.AccountId = Account;
        m.FolderId = Folder;
        m.ConversationId = Core::NewEntityId();
        m.Subject = lookalikes[i];
        m.FromName = lookalikes[i];
        m.BodyText = "Text " + lookalikes[i];
        mails->SaveMessage(m);
        Domain::TMailMessage read;
        ASSERT_TRUE(mails->TryGetMessage(m.Id, read));
        EXPECT_EQ(read.Subject, lookalikes[i]);
        EXPECT_EQ(read.FromName, lookalikes[i]);
        EXPECT_EQ(read.BodyText, "Text " + lookalikes[i]);
        EXPECT_EQ(connection.QueryText("SELECT subject FROM messages WHERE id = '" + m.Id + "'"), lookalikes[i]);
        EXPECT_EQ(connection.QueryText("SELECT velmora_search_text(from_name) FROM messages WHERE id = '" + m.Id + "'"), lookalikes[i]);
    }
    int32_t total = 0;
    mails->GetMessageSummaryPageForFolders({Folder}, "subject:__VELMORA_UTF32_0000E9__", 0, 50, total, false, Domain::mmsReceived, false, -1, false);
    EXPECT_EQ(total, 2);
    mails->GetMessageSummaryPageForFolders({Folder}, "subject:\u00e9", 0, 50, total, false, Domain::mmsReceived, false, -1, false);
    EXPECT_EQ(total, 0);
    connection.Execute("INSERT INTO message_fts(message_fts, rank) VALUES ('integrity-check', 1)");

    // Malformed input is stored as well-formed text (a column that is not repaired on
    // the way in).
    Domain::TMailMessage bad;
    bad.Id = Core::NewEntityId();
    bad.AccountId = Account;
    bad.FolderId = Folder;
    bad.ConversationId = Core::NewEntityId();
    bad.FromName = std::string("a\xC3 b\xED\xA0\xBD\xED\xB8\x80 c");
    mails->SaveMessage(bad);
    EXPECT_EQ(connection.QueryText("SELECT from_name FROM messages WHERE id = '" + bad.Id + "'"), "a\uFFFD b\U0001F600 c");
}

TEST_F(StoredTextFormTest, OldFileOpenedWithoutItsSchemaRunStaysInItsForm)
{
    MakeOldFile();
    TVelmoraDatabase database;
    database.Open(File(), false, vwpBackground, "");
    TSqliteConnection& connection = database.Connection();
    auto mails = TSqliteMailRepository::Create(&connection);
    Domain::TMailMessage m;
    m.Id = Core::NewEntityId();
    m.AccountId = Account;
    m.FolderId = Folder;
    m.ConversationId = Core::NewEntityId();
    m.Subject = "Grüße";
    mails->SaveMessage(m);
    EXPECT_EQ(connection.QueryText("SELECT subject FROM messages WHERE id = '" + m.Id + "'"), "Gr__VELMORA_UTF32_0000FC____VELMORA_UTF32_0000DF__e");
    Domain::TMailMessage read;
    ASSERT_TRUE(mails->TryGetMessage(m.Id, read));
    EXPECT_EQ(read.Subject, "Grüße");
    EXPECT_FALSE(IsStoredTextPlain(connection));
    int32_t total = 0;
    mails->GetMessageSummaryPageForFolders({Folder}, "subject:grüße", 0, 50, total, false, Domain::mmsReceived, false, -1, false);
    EXPECT_EQ(total, 1);
}
