#pragma once

// "Kontakt": the modal editor of one person contact, a ribbon window over
// TVelContactEditor. One instance serves the whole program; the main window binds it to
// the contact store and calls BeginNew or BeginEdit before running it.

#include "UI/Dialogs/Contact/ContactEditor.h"
#include "UI/Dialogs/ItemClose.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonLayout;
class TVelRibbonPage;
class TVelRibbonStatusBar;
}

namespace Velmora::UI {

class TVelContactDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelContactDialog(QWidget* AParent = nullptr);
    ~TVelContactDialog() override;

    TVelContactEditor& Editor() { return FEditor; }
    void Bind(std::shared_ptr<Application::IContactRepository> ARepository) { FEditor.Bind(std::move(ARepository)); }
    void Unbind() { FEditor.Unbind(); }
    void BeginNew(const Core::TEntityId& AAccountId = {});
    void BeginEdit(const Domain::TContact& AContact);
    void RefreshLocalization() override;
    void reject() override;
    // Closing a changed contact asks whether to save it (tests answer; unset: the shared
    // prompt dialog).
    TAskSaveChanges AskSaveChanges;

    // Chooses the picture file; the window's file dialog unless a test answers.
    std::function<std::string()> ChoosePicture;
    // Runs the address book for the given To text; true with the chosen To addresses.
    std::function<bool(const std::string& ATo, std::string& AChosen)> RunAddressBook;

    velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    velRibbon::TVelRibbonStatusBar* StatusBar() const { return FStatusBar; }
    velRibbon::TVelRibbonButton* Button(const char* AName) const;
    // An edit or memo by control name (DisplayNameEdit, ..., NotesMemo).
    QWidget* Field(const std::string& AControl) const;
    QLabel* PreviewTitle() const { return FPreviewTitle; }
    QLabel* PreviewGlyph() const { return FPreviewGlyph; }
    QLabel* PreviewPicture() const { return FPreviewPicture; }
    QLabel* CertificateValueLabel() const { return FCertificateValueLabel; }
    QLabel* BusinessCardValueLabel() const { return FBusinessCardValueLabel; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void FillFields();
    void ReadFields();
    // Both columns back at their tops.
    void ScrollToTop();
    void ShowEditorState();
    void ShowPicture();
    void Run(void (TVelContactEditor::*ACommand)());
    void PictureButtonClick();
    void AddressBookButtonClick();

    TVelContactEditor FEditor;
    bool FFilling = false;
    velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    velRibbon::TVelRibbon* FRibbon = nullptr;
    velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    std::vector<velRibbon::TVelRibbonPage*> FPages;
    std::vector<velRibbon::TVelRibbonGroup*> FGroups;
    std::vector<velRibbon::TVelRibbonButton*> FRibbonButtons;
    std::map<std::string, QWidget*> FFields;
    // Labels and prompts: the component, its property and its designed German text.
    struct TDesignedText {
        QWidget* Widget;
        std::string Property;
        const char* German;
    };
    std::vector<TDesignedText> FDesigned;
    QLabel* FPreviewTitle = nullptr;
    QLabel* FPreviewGlyph = nullptr;
    QLabel* FPreviewPicture = nullptr;
    QLabel* FCertificateValueLabel = nullptr;
    QLabel* FBusinessCardValueLabel = nullptr;
};

}
