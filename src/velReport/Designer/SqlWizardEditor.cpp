/*
 * Holds the state of an SQL source being made or edited and turns the choices into a query,
 * without touching any widget. Choices are indexes into lists, with -1 for none, and they cascade:
 * a connection fills the tables, and a table or join table fills the fields and sort orders, each
 * step dropping what hung on the old choice. BuildSql writes the choices into Sql, TestQuery runs
 * Sql, and Accept does both as needed before storing the source in the report. Problems end up in
 * FMessage, the outcome of a test run in FResult.
 */
#include "velReport/Designer/SqlWizardEditor.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"

#include "Core/Utf8.h"

namespace velReport {

namespace {

std::string SqlWizardText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AKey, const char* AGerman)
{
    return VrDesignerText(ACatalog, std::string("reportDialog.sql.") + AKey, AGerman);
}

bool SqlNamesEqual(const std::string& ALeft, const std::string& ARight) { return VrFullLowerCase(ALeft) == VrFullLowerCase(ARight); }

// Gives the first match regardless of case, or -1, which the Choose methods take as no choice.
int SqlIndexOf(const std::vector<std::string>& AList, const std::string& AName)
{
    for (size_t i = 0; i < AList.size(); ++i)
        if (SqlNamesEqual(AList[i], AName))
            return static_cast<int>(i);
    return -1;
}

// The join and order lists start with an empty entry for "none", so a valid index alone doesn't
// mean that something is chosen.
bool SqlChosen(const std::vector<std::string>& AList, int AIndex)
{
    return AIndex >= 0 && AIndex < static_cast<int>(AList.size()) && !AList[static_cast<size_t>(AIndex)].empty();
}

} // namespace

TvrSqlWizardEditor::TvrSqlWizardEditor(TvrReport* AReport, const std::string& AName, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
    : FReport(AReport)
    , FCatalog(ACatalog)
{
    FOrders = {""};
    if (FReport == nullptr)
        return;
    FConnections = FReport->ConnectionNames();
    TvrSqlSource source;
    if (!AName.empty() && FReport->FindSqlSource(AName, source)) {
        // Stays empty for a new source. Accept compares it with the final name to recognise a
        // renaming.
        FOldName = source.Name;
        Name = source.Name;
        SelectConnection(source.Connection);
        Sql = source.Sql;
    } else {
        // With two sources in the report the suggestion is "Abfrage3".
        Name = "Abfrage" + std::to_string(FReport->SqlSourceNames().size() + 1);
        if (!FConnections.empty())
            ChooseConnection(0);
    }
    if (FConnections.empty())
        FMessage = SqlWizardText(FCatalog, "noConnections", "Keine Datenbankverbindung angemeldet.");
}

// Looked up by name on each call. A result other than null also means that FReport is set, which
// TestQuery and Accept rely on.
std::shared_ptr<IvrSqlConnection> TvrSqlWizardEditor::Connection() const
{
    if (FReport == nullptr || FConnection < 0 || FConnection >= static_cast<int>(FConnections.size()))
        return nullptr;
    return FReport->FindConnection(FConnections[static_cast<size_t>(FConnection)]);
}

// Names without the table, for the two sides of the join; FillFields lists them as "table.field".
// Errors of the connection pass through to the caller.
std::vector<std::string> TvrSqlWizardEditor::PlainFields(const std::string& ATable) const
{
    std::vector<std::string> names;
    if (std::shared_ptr<IvrSqlConnection> connection = Connection())
        for (const TvrField& field : connection->TableFields(ATable))
            names.push_back(field.Name);
    return names;
}

void TvrSqlWizardEditor::ChooseConnection(int AIndex)
{
    FConnection = AIndex >= 0 && AIndex < static_cast<int>(FConnections.size()) ? AIndex : -1;
    // Everything that depends on the connection is emptied before the new one is asked, so no
    // index can point into a list of the old connection, even when reading the tables fails.
    FTables.clear();
    FJoinTables.clear();
    FTable = -1;
    FJoinTable = -1;
    FJoinLeft.clear();
    FJoinRight.clear();
    FJoinLeftIndex = -1;
    FJoinRightIndex = -1;
    FFields.clear();
    FOrders = {""};
    FOrder = -1;
    std::shared_ptr<IvrSqlConnection> connection = Connection();
    if (connection == nullptr)
        return;
    // The empty entry shifts the join list by one: the first table is 0 in FTables and 1 in
    // FJoinTables.
    FJoinTables.push_back("");
    try {
        for (const std::string& table : connection->TableNames()) {
            FTables.push_back(table);
            FJoinTables.push_back(table);
        }
    } catch (const std::exception& AError) {
        FMessage = VrDesignerFormat(FCatalog, "reportDialog.sql.connectionError", "Verbindung: %s", {std::string(AError.what())});
    }
}

void TvrSqlWizardEditor::ChooseTable(int AIndex)
{
    FTable = AIndex >= 0 && AIndex < static_cast<int>(FTables.size()) ? AIndex : -1;
    // Runs first and puts a failure into FMessage, which is why the second read of the same table
    // below can stay silent. A chosen join table is kept.
    FillFields();
    FJoinLeft.clear();
    FJoinLeftIndex = -1;
    if (FTable < 0)
        return;
    try {
        FJoinLeft = PlainFields(FTables[static_cast<size_t>(FTable)]);
    } catch (const std::exception&) {
        // The field list has reported it.
    }
}

void TvrSqlWizardEditor::ChooseJoinTable(int AIndex)
{
    FJoinTable = AIndex >= 0 && AIndex < static_cast<int>(FJoinTables.size()) ? AIndex : -1;
    FJoinRight.clear();
    FJoinRightIndex = -1;
    if (SqlChosen(FJoinTables, FJoinTable)) {
        try {
            FJoinRight = PlainFields(FJoinTables[static_cast<size_t>(FJoinTable)]);
        } catch (const std::exception&) {
            // The field list reports it.
        }
    }
    FillFields();
}

void TvrSqlWizardEditor::ChooseJoinLeft(int AIndex) { FJoinLeftIndex = AIndex >= 0 && AIndex < static_cast<int>(FJoinLeft.size()) ? AIndex : -1; }

void TvrSqlWizardEditor::ChooseJoinRight(int AIndex)
{
    FJoinRightIndex = AIndex >= 0 && AIndex < static_cast<int>(FJoinRight.size()) ? AIndex : -1;
}

void TvrSqlWizardEditor::ChooseOrder(int AIndex) { FOrder = AIndex >= 0 && AIndex < static_cast<int>(FOrders.size()) ? AIndex : -1; }

void TvrSqlWizardEditor::SetFieldChecked(int AIndex, bool AChecked)
{
    if (AIndex >= 0 && AIndex < static_cast<int>(FFields.size()))
        FFields[static_cast<size_t>(AIndex)].Checked = AChecked;
}

// Rebuilds the list, so ticks and the sort order chosen earlier are lost. The main table's fields
// start ticked, those of the joined table unticked.
void TvrSqlWizardEditor::FillFields()
{
    FFields.clear();
    FOrders = {""};
    FOrder = -1;
    std::shared_ptr<IvrSqlConnection> connection = Connection();
    if (connection == nullptr || FTable < 0)
        return;
    std::vector<std::pair<std::string, bool>> tables {{FTables[static_cast<size_t>(FTable)], true}};
    if (SqlChosen(FJoinTables, FJoinTable))
        tables.emplace_back(FJoinTables[static_cast<size_t>(FJoinTable)], false);
    try {
        for (const auto& [table, ticked] : tables)
            for (const TvrField& field : connection->TableFields(table)) {
                FFields.push_back({table + "." + field.Name, VrFieldTypeText(FCatalog, field.FieldType), ticked});
                // FOrders has the empty entry in front, so field i is order i + 1.
                FOrders.push_back(table + "." + field.Name);
            }
    } catch (const std::exception& AError) {
        // Fields read before the failure stay listed.
        FMessage = VrDesignerFormat(FCatalog, "reportDialog.sql.fieldsError", "Felder: %s", {std::string(AError.what())});
    }
}

bool TvrSqlWizardEditor::SelectConnection(const std::string& AName)
{
    const int index = SqlIndexOf(FConnections, AName);
    if (index < 0)
        return false;
    ChooseConnection(index);
    return true;
}

// An unknown name leaves the present choice alone and returns false.
bool TvrSqlWizardEditor::SelectTable(const std::string& AName)
{
    const int index = SqlIndexOf(FTables, AName);
    if (index < 0)
        return false;
    ChooseTable(index);
    return true;
}

// The name includes the table, as in "Kunden.Ort". A name that isn't listed has no effect.
void TvrSqlWizardEditor::CheckField(const std::string& AName, bool AChecked)
{
    for (TvrSqlFieldEntry& entry : FFields)
        if (SqlNamesEqual(entry.Text, AName))
            entry.Checked = AChecked;
}

// The join table comes first because choosing it fills the right-hand fields. The left-hand ones
// come from ChooseTable, so the main table must be chosen before. Names not found reset their
// choice to -1, and an empty table name removes the join and returns false.
bool TvrSqlWizardEditor::SelectJoin(const std::string& ATable, const std::string& ALeftField, const std::string& ARightField)
{
    ChooseJoinTable(SqlIndexOf(FJoinTables, ATable));
    ChooseJoinLeft(SqlIndexOf(FJoinLeft, ALeftField));
    ChooseJoinRight(SqlIndexOf(FJoinRight, ARightField));
    return SqlChosen(FJoinTables, FJoinTable) && FJoinLeftIndex >= 0 && FJoinRightIndex >= 0;
}

bool TvrSqlWizardEditor::SelectOrder(const std::string& AField, bool ADescending)
{
    ChooseOrder(SqlIndexOf(FOrders, AField));
    // Taken over even when the field isn't found; without a chosen order it has no effect on the
    // query.
    Descending = ADescending;
    return SqlChosen(FOrders, FOrder);
}

// Ticked Ort and Name of table Kunden give "SELECT Kunden.Ort,", then "Kunden.Name" on a line of
// its own, then "FROM Kunden". Sql is set only at the end, so an exception leaves the former text
// in place.
std::string TvrSqlWizardEditor::BuildSql()
{
    if (FTable < 0)
        throw EvrError(SqlWizardText(FCatalog, "chooseTable", "Bitte eine Tabelle wählen."));
    const std::string& table = FTables[static_cast<size_t>(FTable)];
    std::string fields;
    for (const TvrSqlFieldEntry& entry : FFields)
        if (entry.Checked)
            fields += (fields.empty() ? "" : ",\r\n       ") + entry.Text;
    // Nothing ticked, or no fields read, means all columns of the main table but none of the
    // joined one.
    if (fields.empty())
        fields = table + ".*";
    std::string sql = "SELECT " + fields + "\r\nFROM " + table;
    if (SqlChosen(FJoinTables, FJoinTable)) {
        // A join without both fields would have no ON condition to write.
        if (FJoinLeftIndex < 0 || FJoinRightIndex < 0)
            throw EvrError(SqlWizardText(FCatalog, "joinFields", "Verknüpfung: bitte beide Felder wählen."));
        const std::string& join = FJoinTables[static_cast<size_t>(FJoinTable)];
        sql += "\r\nJOIN " + join + " ON " + table + "." + FJoinLeft[static_cast<size_t>(FJoinLeftIndex)] + " = " + join + "." +
               FJoinRight[static_cast<size_t>(FJoinRightIndex)];
    }
    const std::string where(Velmora::Core::Trim(Where));
    if (!where.empty())
        sql += "\r\nWHERE " + where;
    if (SqlChosen(FOrders, FOrder))
        sql += "\r\nORDER BY " + FOrders[static_cast<size_t>(FOrder)] + (Descending ? " DESC" : "");
    Sql = sql;
    return sql;
}

bool TvrSqlWizardEditor::TestQuery()
{
    std::shared_ptr<IvrSqlConnection> connection = Connection();
    if (connection == nullptr) {
        FResult = SqlWizardText(FCatalog, "noConnectionChosen", "Keine Verbindung gewählt.");
        return false;
    }
    try {
        std::vector<TvrSqlParam> params;
        for (const std::string& name : VrSqlParameterNames(Sql)) {
            const std::string text = FReport->ParameterText(name);
            // A parameter without text goes in as NULL, not as an empty string.
            params.push_back({name, text.empty() ? TvrValue::Null() : TvrValue::FromString(text)});
        }
        std::shared_ptr<IvrDataSource> source = connection->OpenQuery("Test", Sql, params);
        // Counts by stepping through the whole result, so a test takes longer the more records the
        // query gives.
        int rows = 0;
        for (source->First(); !source->Eof(); source->Next())
            ++rows;
        std::string fields;
        // The message names at most eight fields; of twelve the last four are left out.
        for (int i = 0; i < source->FieldCount() && i < 8; ++i)
            fields += (i == 0 ? "" : ", ") + source->GetField(i).Name;
        FResult = VrDesignerFormat(FCatalog, "reportDialog.sql.testOk", "In Ordnung: %d Datensätze; Felder: %s", {rows, fields});
        return true;
    } catch (const std::exception& AError) {
        FResult = VrDesignerFormat(FCatalog, "reportDialog.sql.error", "Fehler: %s", {std::string(AError.what())});
        return false;
    }
}

bool TvrSqlWizardEditor::Accept()
{
    std::shared_ptr<IvrSqlConnection> connection = Connection();
    if (connection == nullptr) {
        FMessage = SqlWizardText(FCatalog, "chooseConnection", "Bitte eine Verbindung wählen.");
        return false;
    }
    try {
        // Only an empty Sql is built from the choices. A text that was loaded or edited stays, so
        // choices made after it don't count until BuildSql is called.
        if (Velmora::Core::Trim(Sql).empty())
            BuildSql();
    } catch (const EvrError& AError) {
        FMessage = AError.what();
        return false;
    }
    // Only a query that has just run is stored; the database's own error text stands in FResult.
    if (!TestQuery()) {
        FMessage = SqlWizardText(FCatalog, "notRunnable", "Die Abfrage lässt sich nicht ausführen – siehe unten.");
        return false;
    }
    const std::string name(Velmora::Core::Trim(Name));
    try {
        FReport->AddSqlSource(name, FConnections[static_cast<size_t>(FConnection)], Sql);
    } catch (const EvrError& AError) {
        FMessage = AError.what();
        return false;
    }
    // The new source is stored before the old one goes, so a name the report refuses leaves the
    // old source in place. A change of case only doesn't count as renaming, and nothing is
    // removed.
    if (!FOldName.empty() && !SqlNamesEqual(FOldName, name)) {
        TvrSqlSource old;
        if (FReport->FindSqlSource(FOldName, old))
            FReport->RemoveSqlSource(FOldName);
    }
    FMessage.clear();
    return true;
}

} // namespace velReport
