// The SQL wizard's logic over an SQLite connection of the tests' own: tables and fields
// listed, the query built from the choices, the test run with parameters bound, and the
// source stored, renamed or refused on accepting.

#include "SqliteTestConnection.h"

#include "velReport/Designer/SqlWizardEditor.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// Gives each test a fresh in-memory shop database, registered with the report as connection
// "Laden", and one report parameter, Ort = Bonn. Shop keeps the concrete type so that a test can
// read LastParams after a query.
class SqlWizardLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shop = std::make_shared<SqlWizardTesting::TSqliteTestConnection>("Laden");
        // The declared types decide the field types the wizard shows, and the order of creation is
        // the order the table lists are checked against. Bestellungen stays empty because the
        // tests use just its fields.
        Shop->Run("CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Ort TEXT);"
                  "CREATE TABLE Bestellungen (Nr INTEGER, KundeNr INTEGER, Betrag REAL);"
                  "INSERT INTO Kunden VALUES (1, 'Anna', 'Bonn'), (2, 'Bert', 'Köln'), (3, 'Cora', 'Bonn');");
        Report.RegisterConnection(Shop);
        TvrReportParameter city;
        // The name goes without the colon; OpenQuery puts it in front when it looks for ":Ort" in
        // the statement.
        city.Name = "Ort";
        city.DefaultValue = "Bonn";
        Report.Parameters = {city};
    }

    TvrReport Report;
    std::shared_ptr<SqlWizardTesting::TSqliteTestConnection> Shop;
};

} // namespace

TEST_F(SqlWizardLogic, ANewSourceListsTheFirstConnectionsTablesAndTicksTheTablesFields)
{
    TvrSqlWizardEditor wizard(&Report, "");
    EXPECT_EQ(wizard.Name, "Abfrage1");
    EXPECT_EQ(wizard.Message(), "");
    // Creation order, not alphabetical, which would put Bestellungen first.
    EXPECT_EQ(wizard.Tables(), std::vector<std::string>({"Kunden", "Bestellungen"}));
    EXPECT_EQ(wizard.JoinTables(), std::vector<std::string>({"", "Kunden", "Bestellungen"}));
    // The table is found whatever its case, while the field entries keep the database's own
    // spelling, as in "Kunden.Name".
    ASSERT_TRUE(wizard.SelectTable("kunden"));
    ASSERT_EQ(wizard.Fields().size(), 3u);
    EXPECT_EQ(wizard.Fields()[1].Text, "Kunden.Name");
    EXPECT_TRUE(wizard.Fields()[1].Checked);
    EXPECT_EQ(wizard.Fields()[0].Hint, VrFieldTypeCaption(nftInteger));
    // The order list is qualified and starts with an empty entry for no sorting. The join fields
    // are bare names with no empty entry, so index 0 there is already Nr.
    EXPECT_EQ(wizard.Orders(), std::vector<std::string>({"", "Kunden.Nr", "Kunden.Name", "Kunden.Ort"}));
    EXPECT_EQ(wizard.JoinLeftFields(), std::vector<std::string>({"Nr", "Name", "Ort"}));
    EXPECT_FALSE(wizard.SelectTable("Lager"));
}

TEST_F(SqlWizardLogic, TheQueryFollowsTheChoices)
{
    TvrSqlWizardEditor wizard(&Report, "");
    // Without a table there is nothing to select from, so building throws instead of returning an
    // empty text.
    EXPECT_THROW(wizard.BuildSql(), EvrError);
    ASSERT_TRUE(wizard.SelectTable("Kunden"));
    for (const char* field : {"Kunden.Nr", "Kunden.Name", "Kunden.Ort"})
        wizard.CheckField(field, false);
    // With no field ticked the query falls back to the table's star, since an empty select list
    // would be invalid SQL.
    EXPECT_EQ(wizard.BuildSql(), "SELECT Kunden.*\r\nFROM Kunden");

    wizard.CheckField("kunden.name", true);
    wizard.CheckField("Kunden.Ort", true);
    wizard.Where = "  Ort = :Ort ";
    // The second argument asks for descending order. The blanks around the condition above are
    // trimmed in the built text.
    ASSERT_TRUE(wizard.SelectOrder("Kunden.Name", true));
    EXPECT_EQ(wizard.BuildSql(), "SELECT Kunden.Name,\r\n       Kunden.Ort\r\nFROM Kunden\r\nWHERE Ort = :Ort\r\nORDER BY Kunden.Name DESC");
    // The built text also stands in Sql, which is the text TestQuery runs.
    EXPECT_EQ(wizard.Sql, wizard.BuildSql());

    // A join table with one join field refuses; both give the join, its fields unticked.
    wizard.ChooseJoinTable(2);
    // Three fields of each table: index 4 is Bestellungen.KundeNr. Kunden.Nr at index 0 was
    // unticked above and is ticked again, so choosing a join table resets the ticks.
    ASSERT_EQ(wizard.Fields().size(), 6u);
    EXPECT_TRUE(wizard.Fields()[0].Checked);
    EXPECT_FALSE(wizard.Fields()[4].Checked);
    wizard.ChooseJoinLeft(0);
    // Caught by hand because the message matters too; without ADD_FAILURE a build that throws
    // nothing would pass.
    try {
        wizard.BuildSql();
        ADD_FAILURE() << "built without the second join field";
    } catch (const EvrError& AError) {
        EXPECT_STREQ(AError.what(), "Verknüpfung: bitte beide Felder wählen.");
    }
    ASSERT_TRUE(wizard.SelectJoin("Bestellungen", "Nr", "KundeNr"));
    wizard.Where.clear();
    // The ORDER BY chosen earlier is gone from the text although just the condition was cleared
    // here, so the sort choice does not survive the change of join.
    EXPECT_EQ(wizard.BuildSql(), "SELECT Kunden.Nr,\r\n       Kunden.Name,\r\n       Kunden.Ort\r\nFROM Kunden\r\n"
                                 "JOIN Bestellungen ON Kunden.Nr = Bestellungen.KundeNr");
    // The empty join entry drops the join and ticks the main table's fields as before.
    wizard.ChooseJoinTable(0);
    EXPECT_EQ(wizard.Fields().size(), 3u);
    EXPECT_TRUE(wizard.Fields()[2].Checked);
    EXPECT_EQ(wizard.BuildSql().find("JOIN"), std::string::npos);
}

TEST_F(SqlWizardLogic, TheTestBindsReportParametersAsTextAndUnknownOnesAsNull)
{
    TvrSqlWizardEditor wizard(&Report, "");
    wizard.Sql = "SELECT Name, Ort FROM Kunden WHERE Ort = :Ort OR Name = :Fehlt";
    ASSERT_TRUE(wizard.TestQuery()) << wizard.Result();
    // Anna and Cora live in Bonn. The second condition compares Name with NULL, which is true for
    // no row, so it adds none.
    EXPECT_EQ(wizard.Result(), "In Ordnung: 2 Datensätze; Felder: Name, Ort");
    ASSERT_EQ(Shop->LastParams.size(), 2u);
    EXPECT_EQ(Shop->LastParams[0].Value.AsText(), "Bonn");
    EXPECT_TRUE(Shop->LastParams[1].Value.IsNull());
    // The value is bound, never pasted: a quote in it finds nothing rather than failing.
    Report.SetParameterValue("Ort", "Bonn' OR '1'='1");
    // Pasted into the text, this value would make the condition true for all three customers;
    // bound, it is compared as one odd town name.
    ASSERT_TRUE(wizard.TestQuery()) << wizard.Result();
    EXPECT_EQ(wizard.Result(), "In Ordnung: 0 Datensätze; Felder: Name, Ort");

    wizard.Sql = "SELECT * FROM Lager";
    EXPECT_FALSE(wizard.TestQuery());
    // The connection throws SQLite's own message; TestQuery catches it, returns false and puts
    // "Fehler: " before it.
    EXPECT_EQ(wizard.Result(), "Fehler: no such table: Lager");
}

TEST_F(SqlWizardLogic, AcceptingStoresRenamesAndRefuses)
{
    TvrSqlWizardEditor wizard(&Report, "");
    ASSERT_TRUE(wizard.SelectTable("Kunden"));
    // A blank memo is built before the test.
    ASSERT_TRUE(wizard.Accept()) << wizard.Message();
    TvrSqlSource stored;
    ASSERT_TRUE(Report.FindSqlSource("Abfrage1", stored));
    EXPECT_EQ(stored.Connection, "Laden");
    EXPECT_EQ(stored.Sql, "SELECT Kunden.Nr,\r\n       Kunden.Name,\r\n       Kunden.Ort\r\nFROM Kunden");

    TvrSqlWizardEditor bad(&Report, "Abfrage1");
    // Opening by an existing name loads the stored text, so the refusal below is due to the name
    // alone.
    EXPECT_EQ(bad.Sql, stored.Sql);
    bad.Name = "Kunden-Liste";
    EXPECT_FALSE(bad.Accept());
    EXPECT_NE(bad.Message().find("nur Buchstaben, Ziffern und _"), std::string::npos) << bad.Message();
    // A refused name leaves the stored source under its old name.
    EXPECT_EQ(Report.SqlSourceNames(), std::vector<std::string>({"Abfrage1"}));

    // The source is found without regard to case. A new name that differs just in case must not
    // count as taken by the source itself, and it replaces the old spelling.
    TvrSqlWizardEditor recased(&Report, "abfrage1");
    recased.Name = "abfrage1";
    ASSERT_TRUE(recased.Accept()) << recased.Message();
    EXPECT_EQ(Report.SqlSourceNames(), std::vector<std::string>({"abfrage1"}));

    TvrSqlWizardEditor renamed(&Report, "abfrage1");
    renamed.Name = "Kundenliste";
    ASSERT_TRUE(renamed.Accept()) << renamed.Message();
    // Renaming replaces the entry; a second one under the old name would show up here.
    EXPECT_EQ(Report.SqlSourceNames(), std::vector<std::string>({"Kundenliste"}));

    TvrSqlWizardEditor broken(&Report, "");
    broken.Sql = "SELECT * FROM Lager";
    EXPECT_FALSE(broken.Accept());
    // Accept runs the query before storing it. Message names the refusal and Result holds the
    // database's reason.
    EXPECT_EQ(broken.Message(), "Die Abfrage lässt sich nicht ausführen – siehe unten.");
    EXPECT_EQ(broken.Result(), "Fehler: no such table: Lager");
}

TEST(SqlWizardWithoutConnection, SaysSoAndRefuses)
{
    TvrReport report;
    TvrSqlWizardEditor wizard(&report, "");
    EXPECT_EQ(wizard.Message(), "Keine Datenbankverbindung angemeldet.");
    EXPECT_FALSE(wizard.TestQuery());
    // TestQuery reports through Result, while Accept replaces the constructor's notice in Message.
    EXPECT_EQ(wizard.Result(), "Keine Verbindung gewählt.");
    EXPECT_FALSE(wizard.Accept());
    EXPECT_EQ(wizard.Message(), "Bitte eine Verbindung wählen.");
    EXPECT_TRUE(report.SqlSourceNames().empty());
}
