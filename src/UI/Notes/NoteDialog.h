#pragma once

// The editor window of one note: a title, a text, one of four colours and image
// attachments. Changes are stored 1.8 s after the last one and whenever the window closes;
// a shared note the user may not change is shown read-only. One instance serves all notes.
//
// TVelNoteEditor holds the note and its rules without a window (timer and clock are
// injected); TVelNoteDialog is the window over it.

#include "Core/DateTime.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTimer;
class QToolButton;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonLayout;
class TVelRibbonPage;
class TVelRibbonStatusBar;
}

namespace Velmora::Application {
class INoteRepository;
class IOutlookFeatureRepository;
class TOutlookFeatureService;
}

namespace Velmora::UI {

// The four note colours.
constexpr uint32_t NoteYellow = 0xFFFFF49A;
constexpr uint32_t NoteBlue = 0xFFBFE3FF;
constexpr uint32_t NoteGreen = 0xFFCDEFC4;
constexpr uint32_t NotePink = 0xFFFFCFE3;

struct TVelNotePalette {
    uint32_t Border;
    uint32_t Text;
    uint32_t StateLine;
};
// What a note colour paints; a colour outside the four paints as yellow.
TVelNotePalette NotePaletteFor(uint32_t AColor);
// ".png", ".jpg", ".jpeg", ".gif", ".bmp" (any case) to their content type; else empty.
std::string NoteImageContentType(const std::string& APath);

class IVelNoteTimer {
public:
    virtual ~IVelNoteTimer() = default;
    virtual void Restart() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

class TVelNoteEditor {
public:
    static constexpr int AutoSaveDelayMs = 1800;

    explicit TVelNoteEditor(std::unique_ptr<IVelNoteTimer> ATimer);

    void Bind(std::shared_ptr<Application::INoteRepository> ARepository,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService);
    void Unbind();
    void BeginNew(const Domain::TNote& ATemplate = Domain::TNote());
    void BeginEdit(const Domain::TNote& ANote);
    // The editors changed (title and text as they stand).
    void TrackChange(const std::string& ASubject, const std::string& ABody);
    void SaveIfDirty();
    void SetNoteColor(uint32_t AColor);
    // Adds the images of the chosen files that exist, are not attached yet (the same file,
    // compared by its canonical path) and are of a known image type.
    void AddImages(const std::vector<std::string>& APaths);
    void RemoveAttachment(int ARow);
    // True when the window may hide: stores first; a failed store keeps it open.
    bool RequestClose();
    // Deletes the note (not a new one) and reports it; the window hides.
    void DeleteNote();
    // The texts the editor sets at run time, shown again (after a language switch).
    void RefreshTexts();

    const Domain::TNote& Note() const { return FNote; }
    const std::vector<Domain::TOutlookItemAttachment>& Attachments() const { return FAttachments; }
    const std::vector<int>& AttachmentIndexes() const { return FAttachmentIndexes; }
    std::vector<std::string> AttachmentRows() const;
    bool Dirty() const { return FDirty; }
    bool IsNew() const { return FIsNew; }
    bool ReadOnly() const { return FNote.IsReadOnly; }
    const std::string& StateText() const { return FStateText; }
    std::string WindowCaption() const;
    std::string RibbonCaption() const;

    // The current time (UTC).
    void SetNow(std::function<Core::TDateTime()> ANow) { FNow = std::move(ANow); }

    // After a successful store and after a delete.
    std::function<void()> OnStored;
    // The editor's texts changed: load the title and text into the editors.
    std::function<void()> OnLoaded;
    // Captions, state line, colour or attachments changed.
    std::function<void()> OnChanged;

private:
    void LoadEditor();
    void SetSavedState();
    void RebuildAttachmentList();
    void Changed();

    std::shared_ptr<Application::INoteRepository> FRepository;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookRepository;
    Application::TOutlookFeatureService* FOutlookFeatureService = nullptr;
    std::unique_ptr<IVelNoteTimer> FTimer;
    std::function<Core::TDateTime()> FNow;
    Domain::TNote FNote;
    std::vector<Domain::TOutlookItemAttachment> FAttachments;
    std::vector<int> FAttachmentIndexes;
    std::string FSubject;
    std::string FBody;
    std::string FStateText;
    // The state line shows a store's error, not a text of the catalogue.
    bool FStateIsError = false;
    bool FLoading = false;
    bool FDirty = false;
    bool FIsNew = false;
};

class TVelNoteDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelNoteDialog(QWidget* AParent = nullptr);
    ~TVelNoteDialog() override;

    TVelNoteEditor& Editor() { return *FEditor; }
    void Bind(std::shared_ptr<Application::INoteRepository> ARepository,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService);
    void BeginNew(const Domain::TNote& ATemplate = Domain::TNote());
    void BeginEdit(const Domain::TNote& ANote);
    void RefreshLocalization() override;
    // The note's own colours again, over whatever the theme gave the dialog's controls.
    void ApplyVisualPalette() { ShowEditorState(); }
    // Closing in any way goes through the close handler, which stores first.
    void reject() override { close(); }
    // Chooses image files; the window's file dialog unless a test answers.
    std::function<std::vector<std::string>()> ChooseImageFiles;

    QLineEdit* SubjectEdit() const { return FSubjectEdit; }
    QPlainTextEdit* BodyMemo() const { return FBodyMemo; }
    QLabel* SaveStateLabel() const { return FSaveStateLabel; }
    // The ribbon's caption: the note's title and " – Notiz".
    QString RibbonCaption() const;
    velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    velRibbon::TVelRibbonStatusBar* StatusBar() const { return FStatusBar; }
    velRibbon::TVelRibbonLayout* WindowLayout() const { return FWindowLayout; }
    // A ribbon button by name (SaveButton, CancelButton, DeleteButton, the four colours,
    // AttachmentButton).
    velRibbon::TVelRibbonButton* Button(const char* AName) const;
    QToolButton* RemoveAttachmentButton() const { return FRemoveAttachmentButton; }
    QListWidget* AttachmentsList() const { return FAttachmentsList; }
    QTimer* AutoSaveTimer() const { return FAutoSaveTimer; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void ShowEditorState();
    bool HandleKey(QKeyEvent* AEvent);

    std::unique_ptr<TVelNoteEditor> FEditor;
    QTimer* FAutoSaveTimer = nullptr;
    QWidget* FNoteSurface = nullptr;
    velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    velRibbon::TVelRibbon* FRibbon = nullptr;
    velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    std::vector<velRibbon::TVelRibbonPage*> FPages;
    std::vector<velRibbon::TVelRibbonGroup*> FGroups;
    std::vector<velRibbon::TVelRibbonButton*> FRibbonButtons;
    QToolButton* FRemoveAttachmentButton = nullptr;
    QLineEdit* FSubjectEdit = nullptr;
    QPlainTextEdit* FBodyMemo = nullptr;
    QLabel* FSaveStateLabel = nullptr;
    QWidget* FAttachmentPanel = nullptr;
    QListWidget* FAttachmentsList = nullptr;
    bool FFilling = false;
};

}
