// The folder table: semicolon-separated, every field quoted, read back by Python's csv
// module.

#include "FilesTestSupport.h"

#include "Infrastructure/Files/MessageFileService.h"
#include "Infrastructure/Files/MessageFiles.h"

#include <algorithm>

namespace Velmora::Infrastructure {
namespace {

TEST(TMessageCsv, HeaderAloneForNoMessages)
{
    EXPECT_EQ(BuildMessagesCsv({}), std::string(MessageCsvHeader) + "\r\n");
}

TEST(TMessageCsv, QuotingTable)
{
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"", "\"\""},
        {"a;b", "\"a;b\""},
        {"sagt \"hallo\"", "\"sagt \"\"hallo\"\"\""},
        {"eins\r\nzwei", "\"eins zwei\""},
        {"eins\n\rzwei\rdrei", "\"eins  zwei drei\""},
        {"\r\n\r\n", "\"  \""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvQuoteField(c.In), c.Out) << c.In;
}

TEST(TMessageCsv, PythonReadsEveryFieldBack)
{
    Testing::TTempFolder temp;
    Domain::TMailMessage a;
    a.Id = Core::NewEntityId();
    a.ConversationId = Core::NewEntityId();
    a.FromName = "Berger; Kim";
    a.FromAddress = "kim@example.test";
    a.ToAddresses = "a@example.test; \"B, C\" <b@example.test>";
    a.Subject = "Er sagte \"Ja\"\r\nund ging";
    a.Preview = "Zeile\neins";
    a.ReceivedUtc = Core::TDateTime::Encode(2026, 2, 3, 4, 5, 6, 789);
    a.IsRead = true;
    a.IsFlagged = false;
    Domain::TMailMessage b;
    b.Id = Core::NewEntityId();
    b.Subject = "=SUMME(A1)";
    b.IsFlagged = true;
    const std::string file = temp.File("ordner/liste.csv");
    ExportMessagesToCsv({a, b}, file);
    const std::string text = Testing::ReadFile(file);
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF" + std::string(MessageCsvHeader) + "\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n"));

    const nlohmann::json rows = FilesTesting::ReadWithFilePeer("csv", file)["rows"];
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    EXPECT_EQ(rows[0].size(), 10u);
    EXPECT_EQ(rows[0][9], "Vorschau");
    const std::vector<std::string> first {a.Id, a.ConversationId, "Berger; Kim", "kim@example.test",
        "a@example.test; \"B, C\" <b@example.test>", "Er sagte \"Ja\" und ging", "2026-02-03T04:05:06.789Z", "True", "False",
        "Zeile eins"};
    EXPECT_EQ(rows[1].get<std::vector<std::string>>(), first);
    EXPECT_EQ(rows[2][5], "=SUMME(A1)");
    EXPECT_EQ(rows[2][6], "1899-12-30T00:00:00.000Z");
    EXPECT_EQ(rows[2][7], "False");
    EXPECT_EQ(rows[2][8], "True");
}

// The folder export reads the exported columns row by row; its file is byte for byte
// the table of the folder's list records, on texts that need quoting, folding of line
// ends, repair of a misdecoded sender and subject (but not of the address, which is only
// decoded), empty fields, equal and missing receive times, and messages of another folder.
TEST(TMessageCsv, FolderExportWritesTheTableOfTheListRecords)
{
    FilesTesting::TFilesProfile profile;
    const struct {
        const char* FromName;
        const char* FromAddress;
        const char* To;
        const char* Subject;
        const char* Preview;
        int Day;
        bool Read;
        bool Flagged;
    } rows[] = {
        {"Berger; Kim", "kim@example.test", "a@example.test, \"B; C\" <b@example.test>", "Er sagte \"Ja\"\r\nund ging",
            "Zeile\neins\rzwei", 3, true, false},
        {"J\u00fcrgen M\u00fcller", "j\u00fcrgen@m\u00fcller.example", "\u00c4rger <\u00e4@example.test>",
            "Gr\u00fc\u00dfe aus M\u00fcnchen, \"Zitat\"", "\u00dcber \u00c4pfel;\r\n\r\nund Birnen", 3, false, true},
        {"GrÃ¼ÃŸe", "grÃ¼ÃŸe@example.test", "", "RÃ¼ckfrage", "", 2, false, false},
        {"", "", "", "", "", 1, true, true},
        {"=SUMME(A1)", "x@example.test", "\"", "\"\"", "\r", 0, false, false},
    };
    for (const auto& r : rows) {
        Domain::TMailMessage m = FilesTesting::NewStoredMessage(profile, r.Subject);
        m.FromName = r.FromName;
        m.FromAddress = r.FromAddress;
        m.ToAddresses = r.To;
        m.Preview = r.Preview;
        m.IsRead = r.Read;
        m.IsFlagged = r.Flagged;
        m.ReceivedUtc = r.Day ? Core::TDateTime::Encode(2026, 3, r.Day, 9, 26, 53, 120) : Core::TDateTime();
        profile.Mails().SaveMessage(m);
    }
    Domain::TMailMessage elsewhere = FilesTesting::NewStoredMessage(profile, "Archiv");
    elsewhere.FolderId = profile.Archive.Id;
    profile.Mails().SaveMessage(elsewhere);

    Testing::TTempFolder temp;
    const std::string byRecords = temp.File("liste.csv");
    ExportMessagesToCsv(profile.Mails().GetMessageSummaries(profile.Inbox.Id, ""), byRecords);
    const std::unique_ptr<Application::IMessageFileService> service = CreateMessageFileService(*profile.Context);
    const std::string byRows = temp.File("ordner/zeilen.csv");
    service->ExportFolderToCsv(profile.Mails(), profile.Inbox.Id, byRows);
    const std::string expected = Testing::ReadFile(byRecords);
    EXPECT_EQ(Testing::ReadFile(byRows), expected);
    // The header and five rows (the line ends inside the texts became blanks), none of the
    // archive; the misdecoded sender is repaired, its address not.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 6);
    EXPECT_EQ(expected.find("Archiv"), std::string::npos);
    EXPECT_NE(expected.find("\"Gr\u00fc\u00dfe\""), std::string::npos);
    EXPECT_NE(expected.find("\"grÃ¼ÃŸe@example.test\""), std::string::npos);
}

}
}
