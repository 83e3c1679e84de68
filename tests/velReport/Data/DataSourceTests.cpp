// Data sources: the CSV reader (delimiter, quotes, types, byte-order mark, its errors),
// the memory source with its coercions, snapshots and views that share rows, SQL
// parameter names, and the SQL-connection interface as a host implements it.

#include "ReportTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace velReport;
using velReport::Testing::ShowValue;

namespace {

std::string DataErrorOf(const std::function<void()>& action)
{
    // An empty result means that nothing was thrown. Only EvrDataError is caught, so a conversion
    // error of another type does not pass for a data error.
    try {
        action();
    } catch (const EvrDataError& error) {
        return error.what();
    }
    return "";
}

// "Name:Type" per field, then one line per row of ShowValue texts.
std::string DescribeSource(IvrDataSource& source)
{
    // The table is a snapshot: building it reads the source through and leaves its cursor behind
    // the last row.
    TvrDataTable table(source);
    std::string out;
    for (const TvrField& field : table.Fields())
        out += field.Name + ":" + VrFieldTypeCaption(field.FieldType) + " ";
    // Rows are not separated by a blank: the one before the first bar comes from the last field,
    // so two rows read "| int:1| int:2".
    for (int r = 0; r < table.RowCount(); ++r) {
        out += "|";
        for (int f = 0; f < static_cast<int>(table.Fields().size()); ++f)
            out += " " + ShowValue(table.Value(r, f));
    }
    return out;
}

std::string DescribeCsv(const std::string& text)
{
    try {
        // The leading "!" marks a refusal, so results and errors can share one table of expected
        // texts.
        return DescribeSource(*TvrCsvDataSource::FromText("Quelle", text));
    } catch (const EvrDataError& error) {
        return std::string("!") + error.what();
    }
}

} // namespace

TEST(ReportCsv, TextsGiveFieldsTypesAndRows)
{
    // A column has one type, but its cells may differ: 12 and 3.4.2024 make a Dezimal column in
    // which the second cell stays text. A blank line between rows is a row holding one null in a
    // one-column file and an error in a wider one; blank lines at the end are dropped. An unclosed
    // quote swallows the delimiter, so the line has too few values. In the last case C3 announces
    // a second byte that 28 cannot be, so C3 is replaced and the parenthesis kept.
    const std::pair<const char*, const char*> cases[] = {
        { "Name;Betrag\nA;1.234,50\nB;7\n", "Name:Text Betrag:Dezimal | str:A dec:1234,5| str:B dec:7" },
        // The delimiter: semicolon before tab before comma.
        { "a,b;c\n1,2;3", "a,b:Dezimal c:Ganzzahl | dec:1,2 int:3" },
        { "a,b\tc\n1,2\t3", "a,b:Dezimal c:Ganzzahl | dec:1,2 int:3" },
        { "a,b\n1,2", "a:Ganzzahl b:Ganzzahl | int:1 int:2" },
        // Quotes: delimiters inside, doubled quotes, quotes toggling in mid-field.
        { "a;b;c\n1;\"x;y\";3", "a:Ganzzahl b:Text c:Ganzzahl | int:1 str:x;y int:3" },
        { "a;b\n\"say \"\"hi\"\"\";2", "a:Text b:Ganzzahl | str:say \"hi\" int:2" },
        { "a\nab\"c;d\"e", "a:Text | str:abc;de" },
        { "a;b\n\"open;1", "!CSV Zeile 2: 1 Werte, erwartet 2." },
        // Types: integer, date, decimal, text; unconvertible cells stay text; empty cells null.
        { "n\n1\n2\n ", "n:Ganzzahl | int:1| int:2" },
        { "n;m\n1;x\n;y\n2;z", "n:Ganzzahl m:Text | int:1 str:x| null: str:y| int:2 str:z" },
        { "d\n01.02.2024\n2024-03-05", "d:Datum | date:01.02.2024| date:05.03.2024" },
        { "d;x\n1.5;1\n2,5;2", "d:Dezimal x:Ganzzahl | dec:1,5 int:1| dec:2,5 int:2" },
        { "t\nabc\n12", "t:Text | str:abc| str:12" },
        { "d\n12\n3.4.2024", "d:Dezimal | dec:12| str:3.4.2024" },
        { "d\n 12 \n 13", "d:Ganzzahl | int:12| int:13" },
        { "d;e\n1;\n2;", "d:Ganzzahl e:Text | int:1 null:| int:2 null:" },
        // Lines and header.
        { "a;b\r\n1;2\r3;4\n5;6\r\n\r\n  \n\t", "a:Ganzzahl b:Ganzzahl | int:1 int:2| int:3 int:4| int:5 int:6" },
        { "a;b\n1;2\n\n3;4", "!CSV Zeile 3: 1 Werte, erwartet 2." },
        { "a\n1\n\n3", "a:Ganzzahl | int:1| null:| int:3" },
        { ";;\n1;2;3", "Feld1:Ganzzahl Feld2:Ganzzahl Feld3:Ganzzahl | int:1 int:2 int:3" },
        { " Name ;Wert", "Name:Text Wert:Text " },
        { "", "!CSV ohne Kopfzeile." },
        { " \n\t\r\n", "!CSV ohne Kopfzeile." },
        // Invalid UTF-8 is repaired before it is kept.
        { "a\n\xC3\x28", "a:Text | str:\xEF\xBF\xBD(" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DescribeCsv(text), expected) << text;
}

TEST(ReportCsv, FilesSkipTheByteOrderMarkAndMissingFilesAreNamed)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vr-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "daten.csv";
    // Binary mode writes the three mark bytes and the line ends as they stand here.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBFName;Betrag\nA;1,5\n";
    auto source = TvrCsvDataSource::CreateFromFile("Daten", file.string());
    // If the mark were kept, its three bytes would be part of the first field name and this
    // comparison would fail.
    EXPECT_EQ(source->GetField(0).Name, "Name");
    EXPECT_EQ(source->FileName(), file.string());
    EXPECT_EQ(DescribeSource(*source), "Name:Text Betrag:Dezimal | str:A dec:1,5");
    const std::string missing = (folder / "fehlt.csv").string();
    EXPECT_EQ(DataErrorOf([&] { TvrCsvDataSource::CreateFromFile("X", missing); }), "CSV-Datei nicht gefunden: " + missing);
    // An existing path is not enough: a folder is refused with the same message as a missing file.
    EXPECT_EQ(DataErrorOf([&] { TvrCsvDataSource::CreateFromFile("X", folder.string()); }),
        "CSV-Datei nicht gefunden: " + folder.string());
    std::filesystem::remove_all(folder);
}

TEST(ReportDataSources, MemorySourceCoercesRowValuesToItsFields)
{
    TvrMemoryDataSource source("Brimvale");
    source.AddField("Text", nftText)
        .AddField("Ganz", nftInteger)
        .AddField("Dez", nftDecimal)
        .AddField("Zahl", nftFloat)
        .AddField("JaNein", nftBoolean)
        .AddField("Datum", nftDate);
    // A source without rows is at its end from the start.
    EXPECT_TRUE(source.Eof());
    // 2.9 is cut to 2, not rounded. A number in a date field counts days, its fraction being the
    // time of day: 45356.5 is 05.03.2024 at 12:00.
    source.AddRow({ true, 2.9, 3, int64_t { 1 }, "true", 45356.5 });
    source.AddRow({ nullptr, "12", true, "1,5", 0, "2024-03-05" });
    // The currency argument counts ten-thousandths: -15000 is -1.5 and is cut towards zero to -1,
    // 5000 is 0.5. An int64_t in a date field stays an integer, unlike the double in the first
    // row.
    source.AddRow({ 'x', TvrCurrencyArg { -15000 }, "2,25", TvrCurrencyArg { 5000 }, 1.0, int64_t { 45000 } });
    EXPECT_EQ(source.RowCount(), 3);
    EXPECT_EQ(DescribeSource(source),
        "Text:Text Ganz:Ganzzahl Dez:Dezimal Zahl:Zahl JaNein:Ja/Nein Datum:Datum "
        "| str:Ja int:2 dec:3 float:1 bool:Ja date:05.03.2024 12:00"
        "| null: int:12 bool:Ja float:1,5 bool:Nein date:05.03.2024"
        "| str:x int:-1 dec:2,25 float:0,5 bool:Ja int:45000");
    // The snapshot leaves the cursor behind the last row; reading there is out of range.
    EXPECT_TRUE(source.Eof());
    EXPECT_THROW(source.GetValue(0), std::out_of_range);

    EXPECT_EQ(DataErrorOf([&] { source.AddRow({ 1, 2 }); }), "Brimvale: 2 Werte für 6 Felder.");
    EXPECT_EQ(DataErrorOf([&] { source.AddValues({}); }), "Brimvale: 0 Werte für 6 Felder.");
    int local = 0;
    EXPECT_EQ(DataErrorOf([&] {
        // Six values are passed, so the count is right and it is the pointer that is refused.
        source.AddRow({ static_cast<const void*>(&local), 1, 1, 1, 1, 1 });
    }),
        "Zeiger als Wert nicht möglich.");
    // Text that cannot be converted raises the expression error, not the data error used for a
    // wrong number of values.
    EXPECT_THROW(source.AddRow({ "a", "zwölf", 1, 1, 1, 1 }), EvrExpressionError);
    EXPECT_THROW(source.AddRow({ "a", 1, 1, 1, 1, "bald" }), EvrExpressionError);
    EXPECT_EQ(source.RowCount(), 3); // a row that fails adds nothing
}

TEST(ReportDataSources, TablesFindFieldsAndViewsShareTheirRows)
{
    auto csv = TvrCsvDataSource::FromText("Posten", "Name;Betrag\nA;1\nB;2\nC;3");
    auto table = std::make_unique<TvrDataTable>(*csv);
    EXPECT_EQ(table->Name(), "Posten");
    // Field names are found without regard to case; an unknown name gives -1 instead of an
    // exception.
    EXPECT_EQ(table->FieldIndex("betrag"), 1);
    EXPECT_EQ(table->FieldIndex("BETRAG"), 1);
    EXPECT_EQ(table->FieldIndex("Preis"), -1);
    // The list gives table row numbers in the order of the view. It may reorder, leave out and
    // repeat rows: here view rows 0 and 2 are both table row 2.
    auto view = TvrDataTable::CreateView(*table, { 2, 0, 2 });
    ASSERT_EQ(view->RowCount(), 3);
    EXPECT_EQ(view->Row(0).get(), table->Row(2).get()); // the same row array, not a copy
    EXPECT_EQ(&view->Fields(), &table->Fields());
    // Rows and fields are held jointly, so they stay alive as long as the view does.
    table.reset(); // the view outlives the table it was made from
    EXPECT_EQ(ShowValue(view->Value(0, 0)), "str:C");
    EXPECT_EQ(ShowValue(view->Value(1, 1)), "int:1");
    EXPECT_EQ(ShowValue(view->Value(2, 0)), "str:C");
}

TEST(ReportDataSources, SqlParameterNamesSkipQuotesAndCasts)
{
    // Names come without the colon, once each and in order of first use; a and A are two names. A
    // name begins with a letter or underscore, so ":1" and a lone colon are passed over, as are
    // the "::" of a cast and anything in quotes. An unclosed quote runs to the end of the text.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "select * from t where a = :A and b = ':x' and c::int = :A and d = :_b1", { "A", "_b1" } },
        { "where a = :a and b = :A and c = :Größe2", { "a", "A", "Größe2" } },
        { "x = :1 or y = : z or w = :", {} },
        { "a = :p||'x:y'||:q", { "p", "q" } },
        { "a = ':p", {} },
    };
    for (const auto& [sql, names] : cases)
        EXPECT_EQ(VrSqlParameterNames(sql), names) << sql;
}

namespace {

// A host's connection: one table, answering queries from memory or failing.
class TFakeSqlConnection : public IvrSqlConnection {
public:
    // Switches later queries on the same object to failure, so a test can use one connection for
    // both outcomes.
    bool Fail = false;
    std::vector<TvrSqlParam> Received;
    std::string GetName() const override { return "Lager"; }
    std::vector<std::string> TableNames() override { return { "artikel" }; }
    std::vector<TvrField> TableFields(const std::string&) override { return { { "nr", nftInteger }, { "name", nftText } }; }
    std::shared_ptr<IvrDataSource> OpenQuery(
        const std::string& sourceName, const std::string&, const std::vector<TvrSqlParam>& params) override
    {
        // An ordinary runtime_error, since a host's connection need not know the library's own
        // exception types.
        if (Fail)
            throw std::runtime_error("Verbindung zum Lager abgelehnt.");
        Received = params;
        auto source = std::make_shared<TvrMemoryDataSource>(sourceName);
        source->AddField("nr", nftInteger).AddField("name", nftText);
        // The first parameter is returned as a field value, so the result itself shows that it
        // arrived. With no parameters at() throws.
        source->AddRow({ params.at(0).Value.AsInteger(), "Schraube" });
        return source;
    }
};

} // namespace

TEST(ReportDataSources, SqlConnectionsAnswerQueriesOrRaiseReadableMessages)
{
    TFakeSqlConnection connection;
    const std::string sql = "select nr, name from artikel where nr = :Nr";
    std::vector<TvrSqlParam> params;
    // The parameters are built from the names found in the statement, the order in which the
    // connection receives them.
    for (const std::string& name : VrSqlParameterNames(sql))
        params.push_back({ name, TvrValue::FromInt(7) });
    std::shared_ptr<IvrDataSource> result = connection.OpenQuery("Test", sql, params);
    EXPECT_EQ(result->GetName(), "Test");
    EXPECT_EQ(DescribeSource(*result), "nr:Ganzzahl name:Text | int:7 str:Schraube");
    ASSERT_EQ(connection.Received.size(), 1u);
    // The name keeps the spelling of the statement and has lost its colon.
    EXPECT_EQ(connection.Received[0].Name, "Nr");
    connection.Fail = true;
    try {
        connection.OpenQuery("Test", sql, params);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        // The message reaches the caller through the interface word for word.
        EXPECT_STREQ(error.what(), "Verbindung zum Lager abgelehnt.");
    }
}
