#pragma once

// The SQL wizard ("SQL-Assistent"): name and connection, the connection's tables, the
// field list with ticks, join, condition and sort, the query built into a free memo, a test
// run, and on accepting the source stored in the report. A thin window over
// TvrSqlWizardEditor; the callback gets the accepted flag.

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/SqlWizardEditor.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace velReport {

class TvrSqlWizardForm final : public TvrDialogForm {
public:
    using TvrSqlWizardDone = std::function<void(bool AAccepted)>;

    // For the report's SQL source AName (empty or unknown: a new one).
    static TvrSqlWizardForm* Execute(TvrReport* AReport, const std::string& AName, TvrSqlWizardDone AOnDone);

    bool SelectConnection(const std::string& AName);
    bool SelectTable(const std::string& AName);
    void CheckField(const std::string& AName, bool AChecked);
    bool SelectJoin(const std::string& ATable, const std::string& ALeftField, const std::string& ARightField);
    bool SelectOrder(const std::string& AField, bool ADescending);
    // False with the reason in the message line.
    bool BuildSql();
    bool TestQuery();
    std::string ResultText() const;

    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* WhereEdit() const { return FWhere; }
    QPlainTextEdit* SqlMemo() const { return FSql; }
    QComboBox* ConnectionBox() const { return FConnection; }
    QListWidget* TableList() const { return FTables; }
    QListWidget* FieldList() const { return FFields; }
    QComboBox* JoinTableBox() const { return FJoinTable; }
    QComboBox* OrderBox() const { return FOrder; }

protected:
    bool Validate() override;
    void Done(bool AAccepted) override;

private:
    TvrSqlWizardForm(TvrReport* AReport, const std::string& AName, TvrSqlWizardDone AOnDone);
    // The editor's lists and choices into the controls.
    void ShowLists();
    // The typed texts and ticks into the editor.
    void TakeTexts();

    TvrSqlWizardEditor FEditor;
    QLineEdit* FName = nullptr;
    QComboBox* FConnection = nullptr;
    QListWidget* FTables = nullptr;
    QListWidget* FFields = nullptr;
    QComboBox* FJoinTable = nullptr;
    QComboBox* FJoinLeft = nullptr;
    QComboBox* FJoinRight = nullptr;
    QComboBox* FOrder = nullptr;
    QCheckBox* FDesc = nullptr;
    QLineEdit* FWhere = nullptr;
    QPlainTextEdit* FSql = nullptr;
    QLabel* FResult = nullptr;
    bool FUpdating = false;
    TvrSqlWizardDone FOnDone;
};

} // namespace velReport
