#pragma once

// "Signaturen und Briefpapier" (TVelSignatureDialog): the named e-mail signatures of
// each account, their formatted body on the HTML editor surface, and per account the
// default signature for new messages and the one for replies and forwards. In
// management mode the user edits and leaves with "OK"; in insert mode "Einfügen" closes
// with the chosen signature, which the compose window puts into the message.

#include "Core/Ids.h"
#include "Domain/AutomationEntities.h"
#include "Domain/MailEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace velRichEditor {
class TVelHtmlEditorSurface;
}

namespace Velmora::UI {

// The line height of entry AIndex of the spacing list (0.5 + 0.1 x index; 1.0 for none).
float SignatureLineSpacingOf(int AIndex);
// A signature kept as plain text only, as one HTML paragraph with line breaks.
std::string SignatureTextAsHtml(const std::string& AText);
// The media type of a picture file by its extension (png, jpg, jpeg, gif; any case);
// empty for any other.
std::string SignatureImageMediaType(const std::string& AFileName);

class TVelSignatureDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelSignatureDialog(QWidget* AParent = nullptr);
    ~TVelSignatureDialog() override;

    void Bind(Infrastructure::TVelmoraContext* AContext) { FContext = AContext; }
    void Unbind() { FContext = nullptr; }
    bool IsBound() const { return FContext != nullptr; }
    void SelectAccount(const Core::TEntityId& AAccountId) { FRequestedAccountId = AAccountId; }
    void SetInsertMode(bool AValue) { FInsertMode = AValue; }
    bool InsertMode() const { return FInsertMode; }
    // The signature chosen or saved last; emptied at every show.
    const Domain::TMailSignature& SelectedSignature() const { return FSelectedSignature; }

    // What a show does before the window appears: the buttons of the mode, the format
    // lists, the result emptied, the accounts and their signatures loaded.
    void PrepareShow();
    void LoadAccounts();
    void LoadSignatures(const Core::TEntityId& ASelectId, bool AKeepEditor);
    void ShowSignature(int AIndex);
    void ClearEditor();
    void StartNewSignature();
    bool SaveCurrentSignature();
    void RenameSignatureButtonClick();
    void DeleteSignatureButtonClick();
    void OkButtonClick();
    void InsertButtonClick();
    void LinkButtonClick();
    void ImageButtonClick();
    void ImagePropertiesButtonClick();
    void SpacingStep(int ADelta);
    void ApplyLineSpacing(float AValue);
    // The id of the signature a defaults list names (empty for "(Keine Signatur)").
    Core::TEntityId DefaultComboSignatureId(const QComboBox* ACombo) const;

    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }
    const std::vector<Domain::TMailSignature>& Signatures() const { return FSignatures; }
    const Core::TEntityId& EditingId() const { return FEditingId; }
    QComboBox* AccountCombo() const { return FAccountCombo; }
    QComboBox* DefaultNewCombo() const { return FDefaultNewCombo; }
    QComboBox* DefaultReplyCombo() const { return FDefaultReplyCombo; }
    QComboBox* LineSpacingCombo() const { return FLineSpacingCombo; }
    QListWidget* SignatureList() const { return FSignatureList; }
    QLineEdit* NameEdit() const { return FNameEdit; }
    ::velRichEditor::TVelHtmlEditorSurface* Editor() const { return FEditor; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* InsertButton() const { return FInsertButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* RenameButton() const { return FRenameButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    bool EditorEnabled() const { return FEditorEnabled; }
    // The editor's context menu: its items enabled by what the editor can do each time it
    // opens; the picture's properties (and the separator before them) only with a
    // selected picture.
    QMenu* ContextMenu() const { return FContextMenu; }
    QAction* ContextItem(const char* AName) const;
    void UpdateContextMenu();
    void ShowContextMenu(const QPoint& AGlobal);

    // The picture file to insert, the prompts and the image dialog's run (tests answer).
    std::function<std::string()> FChooseImageFile;
    std::function<bool(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired)> FPromptText;
    std::function<int(QDialog& ADialog)> FExecDialog;

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void PrepareFormatControls();
    void FillDefaultCombos();
    void LoadEditorHtml(const std::string& AHtml);
    void SetEditorEnabled(bool AEnabled);
    void FocusEditor();
    void SaveDefaultFlags(const Core::TEntityId& ASavedId);
    void ShowStatus(const char* AKey, const char* AGerman, bool AError, const std::string& AArgument = {});
    void ShowStatusText(const QString& AText, bool AError);
    Core::TEntityId SelectedAccountId() const;
    void EditorCommand(const std::function<void()>& ACommand);
    bool Prompt(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired);
    int ExecDialog(QDialog& ADialog);

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<Domain::TMailSignature> FSignatures;
    Core::TEntityId FEditingId;
    Core::TEntityId FRequestedAccountId;
    Domain::TMailSignature FSelectedSignature;
    bool FLoading = false;
    bool FUpdatingFormatControls = false;
    bool FInsertMode = false;
    bool FEditorEnabled = false;
    QLabel* FHeaderTitle = nullptr;
    QComboBox* FAccountCombo = nullptr;
    QComboBox* FDefaultNewCombo = nullptr;
    QComboBox* FDefaultReplyCombo = nullptr;
    QListWidget* FSignatureList = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FRenameButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QWidget* FFormatBar = nullptr;
    QComboBox* FFontCombo = nullptr;
    QComboBox* FSizeCombo = nullptr;
    QComboBox* FLineSpacingCombo = nullptr;
    ::velRichEditor::TVelHtmlEditorSurface* FEditor = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FInsertButton = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    // Texts of the window: the widget, a key of its own or none, the German text.
    std::vector<std::tuple<QWidget*, const char*, const char*>> FTexts;
    std::vector<std::tuple<QPushButton*, const char*, const char*>> FHints;
    QMenu* FContextMenu = nullptr;
    QAction* FImagePropertiesSeparator = nullptr;
    // The context menu's items with their German captions (a key of their own or none).
    std::vector<std::tuple<QAction*, const char*, const char*>> FContextItems;
    QString FStatusText;
    // The status still shows the ready text, which follows the language.
    bool FStatusReady = true;
};

}
