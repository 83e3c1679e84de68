// What a report binds to: registered sources and connections, CSV and SQL sources, the
// look-up order of the two, SQL parameter binding, parameter values, embedded fonts and
// the record of a base report.

#include "velReport/Document/Report.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velReport;
using namespace velReportTest;

namespace {

// A host's database: records every query and answers with a source of the asked name.
class BindingConnection : public IvrSqlConnection {
public:
    // The name is what SQL sources refer to. The tests register "Lager" and name it as "lager", so
    // the report finds connections regardless of case.
    explicit BindingConnection(std::string AName) : FName(std::move(AName)) {}
    std::string GetName() const override { return FName; }
    std::vector<std::string> TableNames() override { return {}; }
    std::vector<TvrField> TableFields(const std::string&) override { return {}; }
    std::shared_ptr<IvrDataSource> OpenQuery(const std::string& ASourceName, const std::string& ASql,
                                             const std::vector<TvrSqlParam>& AParams) override
    {
        // Counted and recorded before the failure check, so a query that fails still leaves its
        // text and parameters for the test to read.
        ++Queries;
        LastSql = ASql;
        LastParams = AParams;
        if (!Failure.empty())
            throw EvrDataError(Failure);
        return std::make_shared<TvrMemoryDataSource>(ASourceName);
    }

    int Queries = 0;
    std::string LastSql;
    std::vector<TvrSqlParam> LastParams;
    // If set, OpenQuery throws an EvrDataError with this text instead of returning a source.
    std::string Failure;

private:
    std::string FName;
};

class ReportBindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hooked before a test adds anything, so Changes counts from the empty report. Tests that
        // need only a later part of the count remember the value first.
        Report.OnChange = [this](TvrReport&) { ++Changes; };
        CsvFile = Folder.File("kunden.csv");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before a report reads it. It holds a header with two fields and one
        // record.
        std::ofstream(CsvFile) << "Name;Ort\nMeier;Bonn\n";
    }

    TempFolder Folder;
    std::string CsvFile;
    TvrReport Report;
    int Changes = 0;
};

// Makes error texts comparable; "(no error)" can't be mistaken for a message of the report.
std::string BindingError(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& error) {
        return error.what();
    }
    return "(no error)";
}

// DejaVu Sans with its OS/2 embedding flags replaced.
std::string BindingFontWithFsType(uint16_t AFsType)
{
    std::string data = ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Font files store numbers with the high byte first. The cast to unsigned char keeps bytes
    // from 0x80 up from turning negative before the shift.
    auto u16 = [&](size_t APos) {
        return static_cast<unsigned>(static_cast<unsigned char>(data[APos]) << 8 | static_cast<unsigned char>(data[APos + 1]));
    };
    // The number of tables is at byte 4 of the font header.
    unsigned tables = u16(4);
    for (unsigned i = 0; i < tables; ++i) {
        // The header takes 12 bytes and each table record 16, so the third record (i = 2) starts
        // at 12 + 32 = 44.
        size_t record = 12 + 16 * i;
        if (data.compare(record, 4, "OS/2") == 0) {
            // The position of the table is a 32-bit number at byte 8 of its record, put together
            // from two halves: 0x0001 and 0x0200 give 0x00010200.
            size_t offset = u16(record + 8) << 16 | u16(record + 10);
            // The flags are the two bytes at offset 8 of the OS/2 table, again written with the
            // high byte first.
            data[offset + 8] = static_cast<char>(AFsType >> 8);
            data[offset + 9] = static_cast<char>(AFsType & 0xFF);
        }
    }
    return data;
}

}

TEST_F(ReportBindings, CsvSourcesAreReplacedAtTheEndAndRefuseDots)
{
    Report.AddCsvSource("kunden", "/a.csv");
    Report.AddCsvSource("artikel", "/b.csv");
    // Matches "kunden" regardless of case. The old entry goes and the new one is appended with its
    // own spelling, so kunden, artikel becomes artikel, KUNDEN.
    Report.AddCsvSource("KUNDEN", "/c.csv");
    EXPECT_EQ(Report.CsvSourceNames(), (std::vector<std::string> {"artikel", "KUNDEN"}));
    EXPECT_EQ(Report.CsvSourceFile("kunden"), "/c.csv");
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(BindingError([&] { Report.AddCsvSource("a.b", "/x.csv"); }),
              "Name der Datenquelle \"a.b\" darf keinen Punkt enthalten.");
    EXPECT_EQ(BindingError([&] { Report.AddCsvSource("  ", "/x.csv"); }), "Datenquelle ohne Namen.");
    // Removing a name that doesn't exist is silently accepted and sends no notification, so the
    // count stays at 3.
    Report.RemoveCsvSource("nichts");
    EXPECT_EQ(Changes, 3);
    Report.RemoveCsvSource("Artikel");
    EXPECT_EQ(Report.CsvSourceNames(), (std::vector<std::string> {"KUNDEN"}));
    EXPECT_EQ(Changes, 4);
}

TEST_F(ReportBindings, SqlSourcesAreTrimmedReplacedInPlaceAndNamedAsIdentifiers)
{
    Report.AddSqlSource(" posten ", " db ", "select 1");
    Report.AddSqlSource("kunden", "db", "select 2");
    // Unlike a CSV source, a replaced SQL source keeps its place in the list; only the spelling
    // and the content change.
    Report.AddSqlSource("POSTEN", "db", "select 3");
    EXPECT_EQ(Report.SqlSourceNames(), (std::vector<std::string> {"POSTEN", "kunden"}));
    TvrSqlSource source;
    ASSERT_TRUE(Report.FindSqlSource("posten", source));
    EXPECT_EQ(source.Sql, "select 3");
    EXPECT_EQ(source.Connection, "db");
    EXPECT_EQ(BindingError([&] { Report.AddSqlSource("1posten", "db", "select 1"); }),
              "Name der Datenquelle \"1posten\": nur Buchstaben, Ziffern und _.");
    EXPECT_EQ(BindingError([&] { Report.AddSqlSource("x", "db", "  "); }), "Bitte eine Abfrage angeben.");
    EXPECT_EQ(BindingError([&] { Report.AddSqlSource("", "db", "select 1"); }), "Datenquelle ohne Namen.");
    // The variable still holds POSTEN from the look-up before. A failed look-up resets it, so the
    // caller can't go on with old values.
    EXPECT_FALSE(Report.FindSqlSource("fehlt", source));
    EXPECT_TRUE(source.Name.empty());
}

TEST_F(ReportBindings, CsvIsAskedFirstForHasAndSqlFirstForFind)
{
    auto connection = std::make_shared<BindingConnection>("Lager");
    Report.RegisterConnection(connection);
    Report.AddCsvSource("kunden", Folder.File("fehlt.csv"));
    Report.AddSqlSource("kunden", "lager", "select * from kunden");
    // The CSV file is missing: HasDataSource answers from it, although the query would run.
    EXPECT_FALSE(Report.HasDataSource("kunden"));
    // Starts with an old text to show that a successful look-up clears it.
    std::string error = "alt";
    std::shared_ptr<IvrDataSource> found = Report.TryFindDataSource("kunden", error);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(connection->Queries, 1);
    // Replaces the entry for the missing file, so HasDataSource now says yes because this file
    // exists.
    Report.AddCsvSource("kunden", CsvFile);
    EXPECT_TRUE(Report.HasDataSource("Kunden"));
    EXPECT_EQ(connection->Queries, 1);  // HasDataSource runs no query

    // With the query gone, the look-up reaches the CSV source; the 2 fields are Name and Ort.
    Report.RemoveSqlSource("kunden");
    found = Report.FindDataSource("kunden");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->FieldCount(), 2);
    // found keeps the first source alive during the second call, so different pointers really mean
    // different objects.
    EXPECT_NE(Report.FindDataSource("kunden"), found);  // read anew on every call

    // A registered source wins over both and is the same object every time.
    auto registered = std::make_shared<TvrMemoryDataSource>("Kunden");
    Report.RegisterDataSource(registered);
    EXPECT_EQ(Report.FindDataSource("KUNDEN"), registered);
    // The registered source and the CSV source share a name apart from case, so it is listed once,
    // in the registered spelling.
    EXPECT_EQ(Report.DataSourceNames(), (std::vector<std::string> {"Kunden"}));
    Report.UnregisterDataSource("kunden");
    // Taking off the registration uncovers the CSV source again, which was never removed.
    EXPECT_NE(Report.FindDataSource("kunden"), registered);
    EXPECT_EQ(BindingError([&] { Report.RegisterDataSource(std::make_shared<TvrMemoryDataSource>(" ")); }),
              "Datenquelle ohne Namen.");
}

TEST_F(ReportBindings, MissingConnectionsAndUnknownNamesGiveTheirErrorTexts)
{
    // A query may be added before its connection is registered; the missing connection is reported
    // only on look-up.
    Report.AddSqlSource("posten", "buchhaltung", "select 1");
    std::string error;
    EXPECT_EQ(Report.TryFindDataSource("posten", error), nullptr);
    EXPECT_EQ(error, "Verbindung \"buchhaltung\" ist nicht angemeldet.");
    EXPECT_FALSE(Report.HasDataSource("posten"));
    // An unknown name gives nullptr with an empty error, which sets it apart from a source that is
    // known but fails. The text of the look-up before is cleared.
    EXPECT_EQ(Report.TryFindDataSource("niemand", error), nullptr);
    EXPECT_EQ(error, "");
    auto connection = std::make_shared<BindingConnection>("Buchhaltung");
    connection->Failure = "Tabelle fehlt";
    Report.RegisterConnection(connection);
    // A registered connection is enough for HasDataSource, even if the query would fail. The
    // failure shows only when the source is opened, and its text is passed on unchanged.
    EXPECT_TRUE(Report.HasDataSource("posten"));
    EXPECT_EQ(Report.TryFindDataSource("posten", error), nullptr);
    EXPECT_EQ(error, "Tabelle fehlt");
    EXPECT_EQ(Report.ConnectionNames(), (std::vector<std::string> {"Buchhaltung"}));
    EXPECT_EQ(Report.FindConnection("BUCHHALTUNG"), connection);
}

TEST_F(ReportBindings, SqlParametersBindByTheirDeclaredTypes)
{
    auto connection = std::make_shared<BindingConnection>("db");
    Report.RegisterConnection(connection);
    Report.SetProperty("parameters",
                       R"([{"name":"Stichtag","type":"date"},{"name":"anzahl","type":"integer","default":"7"},)"
                       R"({"name":"leer","type":"text"},{"name":"aktiv","type":"boolean"},{"name":"satz","type":"number"}])");
    // Values are set as texts, and the declared type decides what they become for the query. The
    // spelling of the name doesn't matter.
    Report.SetParameterValue("STICHTAG", "2024-03-01");
    Report.SetParameterValue("aktiv", "true");
    Report.SetParameterValue("satz", "2.5");
    // Parameters are passed in the order they appear in the query and keep its spelling, hence
    // ANZAHL although "anzahl" is declared. The undeclared one is passed too, so six placeholders
    // give six parameters.
    Report.AddSqlSource("q", "db", "select * from t where d = :stichtag and n < :ANZAHL and x = :leer and a = :aktiv "
                                   "and s = :satz and u = :unbekannt");
    ASSERT_NE(Report.FindDataSource("q"), nullptr);
    const std::vector<TvrSqlParam>& params = connection->LastParams;
    ASSERT_EQ(params.size(), 6u);
    EXPECT_EQ(params[0].Name, "stichtag");
    EXPECT_EQ(params[0].Value.Kind, vkDate);
    EXPECT_EQ(params[0].Value.T, VrEncodeDate(2024, 3, 1));
    EXPECT_EQ(params[1].Name, "ANZAHL");
    EXPECT_EQ(params[1].Value.Kind, vkInt);  // the declared default
    EXPECT_EQ(params[1].Value.I, 7);
    EXPECT_TRUE(params[2].Value.IsNull());  // declared, no value and an empty default
    EXPECT_EQ(params[3].Value.Kind, vkBool);
    EXPECT_TRUE(params[3].Value.B);
    EXPECT_EQ(params[4].Value.Kind, vkFloat);
    EXPECT_EQ(params[4].Value.F, 2.5);
    EXPECT_TRUE(params[5].Value.IsNull());  // not declared
}

TEST_F(ReportBindings, ParameterValuesIgnoreAsciiCaseAndFallBackToTheDefault)
{
    Report.SetProperty("parameters", R"([{"name":"Jahr","type":"integer","default":"2024"}])");
    // Remembered only now, because declaring the parameters is a change to the report. Setting a
    // value is not, as the check below shows.
    int before = Changes;
    EXPECT_EQ(Report.ParameterText("jahr"), "2024");
    EXPECT_FALSE(Report.HasParameterValue("JAHR"));
    Report.SetParameterValue("JAHR", "2025");
    EXPECT_TRUE(Report.HasParameterValue("jahr"));
    EXPECT_EQ(Report.ParameterText("Jahr"), "2025");
    EXPECT_EQ(Changes, before);
    // The text is checked against the declared type before it is stored, so "2025" remains after
    // the refusal.
    EXPECT_THROW(Report.SetParameterValue("jahr", "zwei"), EvrError);
    EXPECT_EQ(Report.ParameterText("jahr"), "2025");
    EXPECT_EQ(BindingError([&] { Report.SetParameterValue("Monat", "1"); }), "Unbekannter Parameter \"Monat\".");
    // Clears only the values. The declarations stay, which is why the default of 2024 is back; a
    // name never declared gives an empty text.
    Report.ClearParameterValues();
    EXPECT_EQ(Report.ParameterText("jahr"), "2024");
    EXPECT_EQ(Report.ParameterText("nichts"), "");
}

TEST_F(ReportBindings, FontsAreEmbeddedOncePerFileAndLicenceFlagsAreHonoured)
{
    // Flags of 0 put no restriction on embedding. The other calls use the same font with different
    // flags, so only the flags decide between acceptance and refusal.
    std::string font = BindingFontWithFsType(0);
    ASSERT_FALSE(font.empty());
    const TvrEmbeddedFont& embedded = Report.EmbedFont("/usr/share/fonts/DejaVuSans.ttf", font);
    EXPECT_EQ(embedded.FileName, "DejaVuSans.ttf");
    EXPECT_EQ(embedded.Family, "DejaVu Sans");
    // The folder is dropped from the name and case is ignored, so this is the same file again and
    // the count stays at 1.
    Report.EmbedFont("dejavusans.TTF", font);
    EXPECT_EQ(Report.EmbeddedFontCount(), 1);
    EXPECT_EQ(Report.GetPropertyValue("embeddedFonts"), "DejaVu Sans");
    EXPECT_EQ(BindingError([&] { Report.EmbedFont("r.ttf", BindingFontWithFsType(0x0002)); }),
              "Die Lizenz der Schrift \"DejaVu Sans\" verbietet das Einbetten (fsType 0x0002).");
    EXPECT_EQ(BindingError([&] { Report.EmbedFont("b.ttf", BindingFontWithFsType(0x0200)); }),
              "Die Schrift \"DejaVu Sans\" darf nur als Bitmap eingebettet werden (fsType 0x0200).");
    EXPECT_EQ(BindingError([&] { Report.EmbedFont("/tmp/kaputt.ttf", "keine Schrift"); }),
              "\"kaputt.ttf\" ist keine lesbare TrueType/OpenType-Schrift.");
    EXPECT_EQ(Report.EmbeddedFontCount(), 1);
    EXPECT_THROW(Report.EmbeddedFont(1), Velmora::Core::EArgumentOutOfRangeException);
    int before = Changes;
    Report.RemoveEmbeddedFont("nichts");
    // Removing an unknown font notifies all the same, unlike removing an unknown CSV source.
    EXPECT_EQ(Changes, before + 1);
    // Here the font is found by its family name, not by its file name, and again regardless of
    // case.
    Report.RemoveEmbeddedFont("dejavu sans");
    EXPECT_EQ(Report.EmbeddedFontCount(), 0);
}

TEST_F(ReportBindings, BaseRecordsFollowTheSourcesUntilDetached)
{
    TvrBand* band = Report.AddPage()->AddBand(bkMasterData, 5000);
    auto* text = band->AddObject<TvrTextObject>();
    Report.AddCsvSource("kunden", CsvFile);
    Report.EmbedFont("DejaVuSans.ttf", BindingFontWithFsType(0));
    int before = Changes;
    // Recording the base marks elements, sources and fonts but is not an edit, so nobody is
    // notified.
    Report.MarkAllInherited("/srv/basis.vrp");
    EXPECT_EQ(Changes, before);
    EXPECT_TRUE(text->IsInherited());
    EXPECT_TRUE(band->IsInherited());
    EXPECT_TRUE(Report.IsBaseCsvSource("KUNDEN"));
    EXPECT_TRUE(Report.IsBaseFont("dejavusans.ttf"));
    // The base mark belongs to the name together with its file. With another file the source
    // counts as the report's own, and putting the old path back makes it match the record again.
    Report.AddCsvSource("kunden", "/anders.csv");
    EXPECT_FALSE(Report.IsBaseCsvSource("kunden"));
    Report.AddCsvSource("kunden", CsvFile);
    EXPECT_TRUE(Report.IsBaseCsvSource("kunden"));
    Report.DetachBase();
    // The two calls of AddCsvSource and DetachBase notify once each, which makes 3.
    EXPECT_EQ(Changes, before + 3);
    EXPECT_TRUE(Report.BaseFile.empty());
    EXPECT_FALSE(Report.IsBaseCsvSource("kunden"));
    EXPECT_FALSE(Report.IsBaseFont("DejaVuSans.ttf"));
    EXPECT_FALSE(text->IsInherited());
}

TEST_F(ReportBindings, SourceNamesAreSortedIgnoringCaseAndKeepTheFirstForm)
{
    Report.RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Zahlen"));
    Report.RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Äpfel"));
    Report.AddCsvSource("artikel", "/a.csv");
    Report.AddCsvSource("ZAHLEN", "/z.csv");
    Report.AddSqlSource("Birnen", "db", "select 1");
    // Case is ignored, so "artikel" comes before "Birnen", but "Äpfel" follows "Zahlen" and is not
    // sorted under A. "Zahlen" is the registered spelling; the CSV entry "ZAHLEN" adds no second
    // name.
    EXPECT_EQ(Report.DataSourceNames(), (std::vector<std::string> {"artikel", "Birnen", "Zahlen", "Äpfel"}));
    // Full lower-casing: the key of "Straße" stays, "İ" becomes "i̇".
    EXPECT_EQ(VrFullLowerCase("STRASSE Straße"), "strasse straße");
    // One character becomes two here: an i followed by the combining dot above, the bytes CC 87 in
    // UTF-8. A lower-cased name can therefore differ in length from the original.
    EXPECT_EQ(VrFullLowerCase("İ"), "i\xCC\x87");
}

TEST_F(ReportBindings, CsvSourcesReadOnlyRegularFiles)
{
    // A report from elsewhere may name a FIFO or a device as its CSV file: the look-up
    // treats it as missing instead of hanging on it or reading without end.
    std::string fifo = Folder.File("daten.csv");
    // Opening a FIFO for reading waits until someone writes to it. No one does here, so a look-up
    // that opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string link = Folder.File("null.csv");
    // The link is named like a CSV file but leads to a device that never ends, so the check has to
    // look at the target and not at the link.
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    // The third path is the folder itself, which exists but is not a file.
    for (const std::string& path : {fifo, link, Folder.Path()}) {
        SCOPED_TRACE(path);
        // Uses the same name in every pass, so each path replaces the one before.
        Report.AddCsvSource("daten", path);
        EXPECT_FALSE(Report.HasDataSource("daten"));
        std::string error = "alt";
        EXPECT_EQ(Report.TryFindDataSource("daten", error), nullptr);
        // The result is that of a missing file: no source and no error text, with the old text
        // cleared.
        EXPECT_EQ(error, "");
    }
}
