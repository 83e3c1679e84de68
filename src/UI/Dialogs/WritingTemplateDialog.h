#pragma once

// "Textbausteine und Briefpapier": the quick parts (put in at the caret of a message) and
// the stationery (a frame around the message body at "{{body}}") of each account, one
// default per account and kind. The main window makes it once as a shared dialog; the
// compose window's AutoText preselects the message's account, shows it modally and, on
// OK, puts the chosen template in.

#include "Core/Ids.h"
#include "Domain/AutomationEntities.h"
#include "Domain/MailEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace velRichEditor {
class TVelHtmlEditorSurface;
}

namespace Velmora::UI {

class TVelWritingTemplateDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelWritingTemplateDialog(QWidget* AParent = nullptr);
    ~TVelWritingTemplateDialog() override;

    void Bind(Infrastructure::TVelmoraContext* AContext) { FContext = AContext; }
    void Unbind();
    bool IsBound() const { return FContext != nullptr; }
    // The account to preselect at the next show (kept until changed).
    void SelectAccount(const Core::TEntityId& AAccountId) { FRequestedAccountId = AAccountId; }
    // What showing does: the result emptied, the accounts and templates loaded again (the
    // kind of the last use stays). Called by showEvent; tests call it themselves.
    void PrepareShow();
    // Whether showing runs PrepareShow (the gallery fills the dialog itself).
    bool FPrepareOnShow = true;
    // After OK: the template saved last, with a valid id.
    const Domain::TWritingTemplate& SelectedTemplate() const { return FSelectedTemplate; }

    // "Speichern" (also the first step of "Verwenden"): true when stored.
    bool SaveCurrentTemplate();
    void UseButtonClick();
    void DeleteButtonClick();
    void NewButtonClick();
    Domain::TWritingTemplateKind SelectedKind() const;
    const std::vector<Domain::TWritingTemplate>& Templates() const { return FTemplates; }
    QString StatusText() const;
    bool StatusIsError() const { return FStatusError; }

    QComboBox* AccountCombo() const { return FAccountCombo; }
    QComboBox* KindCombo() const { return FKindCombo; }
    QListWidget* TemplateList() const { return FTemplateList; }
    QLineEdit* NameEdit() const { return FNameEdit; }
    QCheckBox* DefaultCheck() const { return FDefaultCheck; }
    QLabel* EditorHintLabel() const { return FEditorHintLabel; }
    ::velRichEditor::TVelHtmlEditorSurface* TemplateEditor() const { return FTemplateEditor; }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* UseButton() const { return FUseButton; }
    QPushButton* SaveButton() const { return FSaveButton; }

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The editor takes keys only with a caret; a click beside the text or focus by Tab
    // gives none, so the caret then goes to the start.
    void EnsureEditorCaret();
    void LoadAccounts();
    void LoadTemplates(const Core::TEntityId& ASelectId);
    void ShowTemplate(int AIndex);
    void StartNewTemplate();
    void UpdateHint();
    bool SelectedAccount(Core::TEntityId& AAccountId) const;
    void SetStatus(const QString& AText, bool AError);
    QString EditorDocumentText() const;

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<Domain::TWritingTemplate> FTemplates;
    Core::TEntityId FEditingId;
    Core::TEntityId FRequestedAccountId;
    Domain::TWritingTemplate FSelectedTemplate;
    bool FLoading = false;
    bool FStatusError = false;
    bool FStatusReady = true;
    QComboBox* FAccountCombo = nullptr;
    QComboBox* FKindCombo = nullptr;
    QListWidget* FTemplateList = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QCheckBox* FDefaultCheck = nullptr;
    QLabel* FEditorHintLabel = nullptr;
    ::velRichEditor::TVelHtmlEditorSurface* FTemplateEditor = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FUseButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    std::vector<std::pair<QWidget*, const char*>> FDesignTexts;
};

}
