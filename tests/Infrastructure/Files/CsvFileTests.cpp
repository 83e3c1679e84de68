// The folder table: semicolon-separated, every field quoted, read back by Python's csv
// module.

#include "FilesTestSupport.h"

#include "Infrastructure/Files/MessageFiles.h"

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

}
}
