#pragma once

// The SQL wizard's logic without a window: the report's connections, the chosen
// connection's tables, the field list with ticks (the join table's fields unticked), the
// join and sort choices, building the query from them, a test run with the report's
// parameters bound as text, and storing the source on accepting. The lists hold what the
// window shows; TvrSqlWizardForm (SqlWizardForm.h) is the thin window over it.
//
// Connections run on the calling thread: listing and the test query block it.

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrReport;
class IvrSqlConnection;

struct TvrSqlFieldEntry {
    std::string Text;  // table.field
    std::string Hint;  // the field type's caption
    bool Checked = false;
};

class TvrSqlWizardEditor {
public:
    // Opens on the source AName when the report has it (any case), else on a new one.
    TvrSqlWizardEditor(TvrReport* AReport, const std::string& AName, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

    std::string Name;
    std::string Where;
    std::string Sql;
    bool Descending = false;

    const std::vector<std::string>& Connections() const { return FConnections; }
    int ConnectionIndex() const { return FConnection; }
    const std::vector<std::string>& Tables() const { return FTables; }
    int TableIndex() const { return FTable; }
    // The join tables start with the empty entry (no join).
    const std::vector<std::string>& JoinTables() const { return FJoinTables; }
    int JoinTableIndex() const { return FJoinTable; }
    const std::vector<std::string>& JoinLeftFields() const { return FJoinLeft; }
    int JoinLeftIndex() const { return FJoinLeftIndex; }
    const std::vector<std::string>& JoinRightFields() const { return FJoinRight; }
    int JoinRightIndex() const { return FJoinRightIndex; }
    const std::vector<TvrSqlFieldEntry>& Fields() const { return FFields; }
    // The sort entries start with the empty one (no order).
    const std::vector<std::string>& Orders() const { return FOrders; }
    int OrderIndex() const { return FOrder; }
    // The red message line and the test's result line.
    const std::string& Message() const { return FMessage; }
    const std::string& Result() const { return FResult; }

    // Index choices as the window's lists make them (-1: none).
    void ChooseConnection(int AIndex);
    void ChooseTable(int AIndex);
    void ChooseJoinTable(int AIndex);
    void ChooseJoinLeft(int AIndex);
    void ChooseJoinRight(int AIndex);
    void ChooseOrder(int AIndex);
    void SetFieldChecked(int AIndex, bool AChecked);
    void SetMessage(const std::string& AText) { FMessage = AText; }

    // By name, ignoring case.
    bool SelectConnection(const std::string& AName);
    bool SelectTable(const std::string& AName);
    void CheckField(const std::string& AName, bool AChecked);
    bool SelectJoin(const std::string& ATable, const std::string& ALeftField, const std::string& ARightField);
    bool SelectOrder(const std::string& AField, bool ADescending);

    // Into Sql and returned; EvrError when a table or a join field is missing.
    std::string BuildSql();
    bool TestQuery();
    // The checks, the test and the store; false with the reason in Message.
    bool Accept();

private:
    std::shared_ptr<IvrSqlConnection> Connection() const;
    std::vector<std::string> PlainFields(const std::string& ATable) const;
    void FillFields();

    TvrReport* FReport = nullptr;
    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    std::string FOldName;
    std::vector<std::string> FConnections;
    int FConnection = -1;
    std::vector<std::string> FTables;
    int FTable = -1;
    std::vector<std::string> FJoinTables;
    int FJoinTable = -1;
    std::vector<std::string> FJoinLeft;
    int FJoinLeftIndex = -1;
    std::vector<std::string> FJoinRight;
    int FJoinRightIndex = -1;
    std::vector<TvrSqlFieldEntry> FFields;
    std::vector<std::string> FOrders;
    int FOrder = -1;
    std::string FMessage;
    std::string FResult;
};

} // namespace velReport
