#pragma once

// The notes module: the notes of all mailboxes on the note board, as cards or as a list,
// filtered by the mailboxes ticked in the sidebar and by a search text, sorted by one of
// three keys, with a status line about the selected note. The frame builds the template
// of a new note, changes a note's colour and deletes notes itself; opening, creating and
// loading go to the host (the main window) through events.

#include "Core/DateTime.h"
#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Views/UiLocalization.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QToolButton;

namespace Velmora::Application {
class IAccountRepository;
class IMailRepository;
class INoteRepository;
}

namespace Velmora::UI {

class TVelComboBox;
class TVelMailboxSidebar;
class TVelNoteBoard;

// The mailbox key of a note: an own note of a known account is keyed like the account's
// row (the address for Exchange, else the account id); others by account and owner.
std::string MailboxKeyOfNote(const Domain::TNote& ANote, const std::vector<Domain::TMailAccount>& AAccounts);
// Subject or body contains the trimmed search text, ignoring case; an empty search passes.
bool NoteMatchesSearch(const Domain::TNote& ANote, const std::string& ASearchText);
// The sort of the notes list: 0 newest change first, 1 newest first, 2 subject with ASCII
// letters folded (other characters by code unit). A quicksort around the middle element,
// not stable: notes with equal keys come in no defined order.
void SortNotes(std::vector<Domain::TNote>& ANotes, const std::function<int()>& AMode);
// The status line for a selected note.
std::string NoteStatusText(const Domain::TNote& ANote);

class TVelNotesFrame final : public TVelModuleFrame, public IVelLocalizationRefresh {
public:
    explicit TVelNotesFrame(QWidget* AParent = nullptr);
    ~TVelNotesFrame() override;

    void Bind(std::shared_ptr<Application::INoteRepository> ARepository,
        std::shared_ptr<Application::IAccountRepository> AAccountRepository,
        std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile);
    void Refresh();
    void ApplyNotes(const std::vector<Domain::TNote>& ANotes);
    void RefreshLocalization() override;
    std::string CurrentSearchText() const;
    void NewNote();
    void SaveCurrent();
    void SetCardsView();
    void SetListView();
    void SetSortMode(int AMode);
    int SortMode() const;
    void SetSelectedColor(uint32_t AColor);
    bool TryGetSelectedNote(Domain::TNote& ANote) const;
    bool TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress, bool& AReadOnly) const;
    bool TryBuildNewNote(Domain::TNote& ANote) const;
    bool CanModifySelectedNote() const;
    int ItemCount() const { return static_cast<int>(FNotes.size()); }
    void DeleteSelected();
    void ApplyPalette(uint32_t AContent, uint32_t ANavigation, uint32_t ASecondary, uint32_t AText, uint32_t AMutedText,
        uint32_t ALine, uint32_t ANavigationText, uint32_t ANavigationMutedText, uint32_t ANavigationLine);

    // The current time (UTC); the system clock unless a test sets another.
    void SetNow(std::function<Core::TDateTime()> ANow) { FNow = std::move(ANow); }

    QAction* MenuItem(const char* AName) const;
    void NoteItemContextMenuPopup();
    void NoteFolderContextMenuPopup();

    TVelMailboxSidebar* Sidebar() const { return FSidebar; }
    TVelNoteBoard* Board() const { return FBoard; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    TVelComboBox* SortCombo() const { return FSortCombo; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    const std::vector<Domain::TNote>& Notes() const { return FNotes; }
    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }

    std::function<void(QObject*)> OnOpenItem;
    std::function<void(QObject*)> OnNewItem;
    std::function<void(QObject*)> OnLoadRequest;
    std::function<void(QObject*)> OnCountChanged;
    // The selected note changed (also when a reload left none or another one).
    std::function<void(QObject*)> OnSelectionChanged;

private:
    void ApplyFilter();
    void SortAndShow();
    void UpdateStatusText();
    void RebuildMailboxLists();
    void BuildContextMenus();
    std::vector<struct TVelMailboxItem> MailboxItems() const;

    std::shared_ptr<Application::INoteRepository> FRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<Domain::TNote> FAllNotes;
    std::vector<Domain::TNote> FNotes;
    bool FMailboxMetadataLoaded = false;
    uint32_t FNavigationTextColor = 0xFF14263B;
    std::function<Core::TDateTime()> FNow;

    TVelMailboxSidebar* FSidebar = nullptr;
    QWidget* FNoteSidebar = nullptr;
    QWidget* FNotesContent = nullptr;
    QWidget* FHeaderPane = nullptr;
    QWidget* FStatusPane = nullptr;
    QToolButton* FCardsButton = nullptr;
    QToolButton* FListButton = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QLabel* FSortLabel = nullptr;
    TVelComboBox* FSortCombo = nullptr;
    QLabel* FStatusLabel = nullptr;
    QScrollBar* FScrollBar = nullptr;
    TVelNoteBoard* FBoard = nullptr;
    QMenu* FNoteItemContextMenu = nullptr;
    QMenu* FNoteFolderContextMenu = nullptr;
    std::vector<std::pair<QAction*, std::string>> FMenuGlyphs;
};

}
