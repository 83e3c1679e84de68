/*
 * Builds the notes module: a mailbox sidebar, a header with search and sort order, a note board
 * and a status line, docked as two workspace panels. The full set of notes enters through
 * ApplyNotes, either straight from Refresh or from whoever answers OnLoadRequest. ApplyFilter then
 * copies the notes of checked mailboxes that match the search into FNotes, and SortAndShow orders
 * them and hands them to the board. Colour changes and deletes go to the repository first and
 * reach the board through another Refresh. Bind must run before notes can be loaded or changed,
 * because those paths do nothing without a repository.
 */
#include "UI/Notes/NotesFrame.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Modules/PimContextMenus.h"
#include "UI/Notes/NoteBoard.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/VelComboBox.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtGui/QAction>
#include <QtGui/QPalette>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

using Domain::TNote;

namespace {

// Ignores case beyond ASCII too, so "Ä" equals "ä". The lengths are passed along because a
// string_view need not end in a zero byte.
bool SameText(std::string_view A, std::string_view B)
{
    return QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size()))
               .compare(QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size())), Qt::CaseInsensitive)
        == 0;
}

// Leading and trailing characters at or below U+0020 removed.
std::string TrimControls(const std::string& AText)
{
    // The cast to unsigned char matters: where char is signed, the bytes of a UTF-8 "ä" are
    // negative and would count as at or below 0x20, so the trim would cut letters apart.
    size_t start = 0;
    size_t end = AText.size();
    while (start < end && static_cast<unsigned char>(AText[start]) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(AText[end - 1]) <= 0x20)
        --end;
    return AText.substr(start, end - start);
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97); umlauts keep their case and their own
// code.
char16_t FoldAscii(char16_t AChar) { return AChar >= u'A' && AChar <= u'Z' ? static_cast<char16_t>(AChar + 32) : AChar; }

// Compares UTF-16 code units after the ASCII fold, not by the rules of a language: "Zebra" comes
// before "Äpfel", because 'z' is 0x7A and 'Ä' is 0xC4.
int CompareSubjects(const QString& A, const QString& B)
{
    const qsizetype length = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t a = FoldAscii(A[i].unicode());
        const char16_t b = FoldAscii(B[i].unicode());
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All shared characters are equal here, so the shorter subject comes first: "Plan" before
    // "plan B". An empty subject therefore precedes every other one.
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// Negative means A is shown first. The modes are the positions in the sort combo: 1 sorts by
// creation and 0 by last change, both newest first, and 2 sorts by subject ascending. The default
// branch also takes -1, the index of a combo without entries.
int CompareNotes(const TNote& A, const TNote& B, int AMode)
{
    switch (AMode) {
    case 1:
        return A.CreatedUtc > B.CreatedUtc ? -1 : B.CreatedUtc > A.CreatedUtc ? 1 : 0;
    case 2:
        return CompareSubjects(QString::fromStdString(A.Subject), QString::fromStdString(B.Subject));
    default:
        return A.UpdatedUtc > B.UpdatedUtc ? -1 : B.UpdatedUtc > A.UpdatedUtc ? 1 : 0;
    }
}

// Hoare's partition around the middle element. The smaller side recurses and the larger
// one loops, so the depth stays logarithmic whatever the order; the result is the same as
// always recursing on the left.
void QuickSortNotes(std::vector<TNote>& ANotes, ptrdiff_t ALeft, ptrdiff_t ARight, const std::function<int()>& AMode)
{
    while (ALeft < ARight) {
        ptrdiff_t i = ALeft;
        ptrdiff_t j = ARight;
        // The pivot must be a copy: the swaps below can move the middle element, and a reference
        // would then compare against another note.
        const TNote pivot = ANotes[static_cast<size_t>((ALeft + ARight) / 2)];
        do {
            // The scans need no bounds check. In the first round the pivot's own value stops both,
            // and later the notes already swapped to the other side do. This holds only if AMode
            // gives the same answer throughout the sort.
            while (CompareNotes(ANotes[static_cast<size_t>(i)], pivot, AMode()) < 0)
                ++i;
            while (CompareNotes(ANotes[static_cast<size_t>(j)], pivot, AMode()) > 0)
                --j;
            // Notes equal to the pivot stop both scans and are swapped as well, so notes that
            // compare equal may change their relative order. Stepping both indexes after each
            // exchange is what ends the loop.
            if (i <= j) {
                if (i != j)
                    std::swap(ANotes[static_cast<size_t>(i)], ANotes[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Now ALeft to j holds nothing above the pivot and i to ARight nothing below it. With
        // subjects c, a, b the pivot is a: c and a swap, giving a, c, b with i = 1 and j = 0. The
        // left side is finished, and the loop goes on with positions 1 to 2, where c and b swap.
        if (j - ALeft < ARight - i) {
            if (ALeft < j)
                QuickSortNotes(ANotes, ALeft, j, AMode);
            ALeft = i;
        } else {
            if (i < ARight)
                QuickSortNotes(ANotes, i, ARight, AMode);
            ARight = j;
        }
    }
}

}

// The key that ties a note to a row of the sidebar. It depends on the account list, so keys made
// before and after FAccounts is loaded can differ for the same note.
std::string MailboxKeyOfNote(const TNote& ANote, const std::vector<Domain::TMailAccount>& AAccounts)
{
    // An own note takes its key from its account, with the account's address only for the provider
    // "exchange" in any case. Shared notes, and own notes whose account is not in the list, fall
    // through to the owner's address stored in the note.
    if (!ANote.IsShared)
        for (const auto& account : AAccounts)
            if (account.Id == ANote.AccountId)
                return MailboxKey(ANote.AccountId, SameText(account.Provider, "exchange") ? std::string_view(account.EmailAddress) : std::string_view());
    return MailboxKey(ANote.AccountId, ANote.OwnerAddress);
}

// The trimmed search text must occur as one piece in the subject or in the body, in any case. "red
// car" does not find "red old car", nor a note with "red" in the subject and "car" in the body.
bool NoteMatchesSearch(const TNote& ANote, const std::string& ASearchText)
{
    const QString search = QString::fromStdString(TrimControls(ASearchText));
    if (search.isEmpty())
        return true;
    return QString::fromStdString(ANote.Subject).contains(search, Qt::CaseInsensitive)
        || QString::fromStdString(ANote.Body).contains(search, Qt::CaseInsensitive);
}

// Sorts in place. AMode is asked again for each comparison, so it must not change its answer while
// the sort runs.
void SortNotes(std::vector<TNote>& ANotes, const std::function<int()>& AMode)
{
    if (ANotes.size() < 2)
        return;
    QuickSortNotes(ANotes, 0, static_cast<ptrdiff_t>(ANotes.size()) - 1, AMode);
}

// Joins the parts for the status line, for example title, owner, change time and the hint to
// double-click. A blank title becomes the word for a note; the owner's address stands in for a
// blank name, and with neither the owner part is left out.
std::string NoteStatusText(const TNote& ANote)
{
    std::vector<std::string> parts;
    std::string subject = Core::TrimCopy(ANote.Subject);
    parts.push_back(subject.empty() ? LocalizedText("notes.note", "Notiz") : subject);
    std::string owner = Core::TrimCopy(ANote.OwnerDisplayName);
    if (owner.empty())
        owner = Core::TrimCopy(ANote.OwnerAddress);
    if (!owner.empty())
        parts.push_back(owner);
    parts.push_back(LocalizedFormat("notes.changedAt", "Geändert %s", { InterfaceDateText(ANote.UpdatedUtc, idsNumericDateTime) }));
    parts.push_back(LocalizedText("notes.doubleClickToOpen", "Doppelklick zum Öffnen"));
    if (ANote.IsReadOnly)
        parts.push_back(LocalizedText("pim.readOnly", "Schreibgeschützt"));
    std::string text;
    // The separator is written only once text has content, so the line neither starts nor ends
    // with one.
    for (const auto& part : parts) {
        if (!text.empty())
            text += "  \u00B7  ";
        text += part;
    }
    return text;
}

// Sets up widgets and callbacks only; texts of the sort combo, repositories and notes arrive with
// Bind. The callbacks lead to ApplyFilter and SortAndShow, which use the search field, the combo,
// the board and the status label, so none of them may fire until those exist.
TVelNotesFrame::TVelNotesFrame(QWidget* AParent)
    : TVelModuleFrame(AParent, "NotesFrame", "TVelNotesFrame")
    , FNow([] { return Core::TDateTime::Now(); })
{
    FNoteSidebar = new QWidget(RootLayout());
    FNoteSidebar->setObjectName(QStringLiteral("NoteSidebar"));
    auto* sidebarLayout = new QVBoxLayout(FNoteSidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    FSidebar = new TVelMailboxSidebar(QStringLiteral("Meine Notizen"), QStringLiteral("Eigene Notizen"),
        QStringLiteral("Freigegebene Postfächer"), FNoteSidebar, QStringLiteral("Persönlich freigegebene Notizen"));
    FSidebar->OnCheckChanged = [this] { ApplyFilter(); };
    sidebarLayout->addWidget(FSidebar, 1);
    // These buttons stay hidden and carry the checked state of the two views. They are connected
    // to clicked, which setChecked does not emit, so SetCardsView and SetListView can set them
    // without being called again.
    auto viewButton = [&](const char* AName, const char* AText) {
        auto* button = new QToolButton(FNoteSidebar);
        button->setObjectName(QString::fromLatin1(AName));
        button->setText(QString::fromUtf8(AText));
        button->setCheckable(true);
        button->hide();
        return button;
    };
    FCardsButton = viewButton("CardsButton", "Notizen");
    FListButton = viewButton("ListButton", "Liste");
    FCardsButton->setChecked(true);
    QObject::connect(FCardsButton, &QToolButton::clicked, this, [this] { SetCardsView(); });
    QObject::connect(FListButton, &QToolButton::clicked, this, [this] { SetListView(); });
    CreateModuleNavigation(FNoteSidebar, vmmNotes);

    FNotesContent = new QWidget(RootLayout());
    FNotesContent->setObjectName(QStringLiteral("NotesContent"));
    auto* content = new QVBoxLayout(FNotesContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    FHeaderPane = new QWidget(FNotesContent);
    FHeaderPane->setObjectName(QStringLiteral("HeaderPane"));
    FHeaderPane->setFixedHeight(54);
    // Without this a child widget does not paint the Window colour of its palette, and the colours
    // set further down and in ApplyPalette would not show.
    FHeaderPane->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(FHeaderPane);
    header->setContentsMargins(14, 9, 14, 9);
    FSearchEdit = new QLineEdit(FHeaderPane);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Notizen durchsuchen"));
    FSearchEdit->setFixedWidth(270);
    QObject::connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    header->addWidget(FSearchEdit);
    header->addSpacing(18);
    FSortLabel = new QLabel(QStringLiteral("Sortieren:"), FHeaderPane);
    FSortLabel->setObjectName(QStringLiteral("SortLabel"));
    FSortLabel->setFixedWidth(74);
    header->addWidget(FSortLabel);
    FSortCombo = new TVelComboBox(FHeaderPane);
    FSortCombo->setObjectName(QStringLiteral("SortCombo"));
    FSortCombo->setProperty(TVelComboBox::StyleLookupProperty, QStringLiteral("velmorapimcomboboxstyle"));
    FSortCombo->setFixedWidth(156);
    QObject::connect(FSortCombo, &QComboBox::currentIndexChanged, this, [this] { SortAndShow(); });
    header->addWidget(FSortCombo);
    header->addStretch(1);
    content->addWidget(FHeaderPane);
    auto* boardRow = new QWidget(FNotesContent);
    auto* boardLayout = new QHBoxLayout(boardRow);
    boardLayout->setContentsMargins(0, 0, 0, 0);
    boardLayout->setSpacing(0);
    FBoard = new TVelNoteBoard(boardRow);
    // The board's own sender is dropped and the frame passed on instead, so listeners get the
    // module they can ask for its selection. The handler is tested at call time and may be
    // assigned after construction.
    FBoard->OnOpenItem = [this](QObject*) {
        if (OnOpenItem)
            OnOpenItem(this);
    };
    // The status line is updated before listeners are told, so they find it already matching the
    // new selection.
    FBoard->OnSelectionChanged = [this](QObject*) {
        UpdateStatusText();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    };
    boardLayout->addWidget(FBoard, 1);
    FScrollBar = new QScrollBar(Qt::Vertical, boardRow);
    FScrollBar->setObjectName(QStringLiteral("NotesScrollBar"));
    FScrollBar->setFixedWidth(8);
    FScrollBar->hide();
    boardLayout->addWidget(FScrollBar);
    FBoard->SetScrollBar(FScrollBar);
    content->addWidget(boardRow, 1);
    FStatusPane = new QWidget(FNotesContent);
    FStatusPane->setObjectName(QStringLiteral("StatusPane"));
    FStatusPane->setFixedHeight(36);
    FStatusPane->setAutoFillBackground(true);
    auto* status = new QHBoxLayout(FStatusPane);
    status->setContentsMargins(14, 0, 14, 0);
    FStatusLabel = new QLabel(QStringLiteral("Neue Notiz über das Menüband erstellen"), FStatusPane);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    QPalette statusPalette = FStatusLabel->palette();
    statusPalette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF666666));
    FStatusLabel->setPalette(statusPalette);
    status->addWidget(FStatusLabel, 1);
    content->addWidget(FStatusPane);
    // Starting colours, in force until ApplyPalette replaces them.
    for (QWidget* pane : { FHeaderPane, FStatusPane }) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(0xFFF7F9FC));
        pane->setPalette(palette);
    }

    TVelWorkspaceConfig config;
    config.NavigationPanelId = "notes-navigation";
    config.ProfileName = ".notes-workspace-v1";
    config.DefaultLayout = NotesWorkspaceDefaultLayout();
    config.Panels = {
        { "notes-navigation", FNoteSidebar, "notesFrame.dock.navigation", "Notizen", false, true, wphDefault, 220, 260 },
        { "notes-view", FNotesContent, "notesFrame.dock.view", "Notizansicht", false, false, wphShown, 480, 300 },
    };
    // Comes after both panels are complete, since the configuration holds pointers to them. The
    // context menus follow because they attach to the board and to the sidebar's lists.
    StartWorkspace(FNoteSidebar, std::move(config), [this] { FSidebar->LayoutMailboxGroups(); });
    BuildContextMenus();
}

// Ends the workspace while the panels still exist: Qt deletes child widgets in the QWidget base
// destructor, which runs after this body.
TVelNotesFrame::~TVelNotesFrame() { EndWorkspace(); }

// The order matters: repositories are replaced and the loaded flag is cleared before
// RefreshLocalization, whose rebuild of the mailbox lists then reads the owners from the new
// repositories. Each call also returns to the cards view. Without ALoadImmediately no notes are
// fetched until Refresh is called.
void TVelNotesFrame::Bind(std::shared_ptr<Application::INoteRepository> ARepository,
    std::shared_ptr<Application::IAccountRepository> AAccountRepository,
    std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile)
{
    for (const auto& [action, glyph] : FMenuGlyphs)
        velRibbon::SetMenuItemGlyph(action, glyph, 0xFF404040);
    Workspace().LoadDockProfile(ADatabaseFile);
    FRepository = std::move(ARepository);
    FAccountRepository = std::move(AAccountRepository);
    FMailRepository = std::move(AMailRepository);
    FMailboxMetadataLoaded = false;
    RefreshLocalization();
    SetCardsView();
    if (ALoadImmediately)
        Refresh();
}

void TVelNotesFrame::Refresh()
{
    if (!FRepository)
        return;
    // A handler takes over the loading completely and has to deliver its result through
    // ApplyNotes. Without one the notes are read here, on the calling thread.
    if (OnLoadRequest) {
        OnLoadRequest(this);
        return;
    }
    ApplyNotes(FRepository->GetNotes(""));
}

// Gives exactly one item per note in the order of FAllNotes, repeating a mailbox for each of its
// notes. ApplyFilter relies on equal positions, so no note may be skipped here.
std::vector<TVelMailboxItem> TVelNotesFrame::MailboxItems() const
{
    std::vector<TVelMailboxItem> items;
    items.reserve(FAllNotes.size());
    for (const auto& note : FAllNotes)
        items.push_back({ note.AccountId, note.OwnerDisplayName, note.OwnerAddress, note.IsShared, note.IsReadOnly,
            MailboxKeyOfNote(note, FAccounts) });
    return items;
}

void TVelNotesFrame::RebuildMailboxLists()
{
    // The owners are read once per Bind, not at every reload; the flag is set even if no account
    // was found. FAccounts must be filled before MailboxItems runs, because the notes' keys are
    // derived from it.
    if (!FMailboxMetadataLoaded) {
        FAccounts = FSidebar->LoadMailboxOwners(FAccountRepository.get(), FMailRepository.get());
        FMailboxMetadataLoaded = true;
    }
    FSidebar->RebuildMailboxLists(FAccounts, MailboxItems());
}

// Replaces the whole set. The mailbox lists are rebuilt before filtering, since the filter asks
// the sidebar which mailboxes are checked.
void TVelNotesFrame::ApplyNotes(const std::vector<TNote>& ANotes)
{
    FAllNotes = ANotes;
    RebuildMailboxLists();
    ApplyFilter();
}

void TVelNotesFrame::RefreshLocalization()
{
    // Remembers the choice before clear() drops it. At the first call the combo is empty and its
    // index is -1, which becomes 0, sorting by last change.
    const int chosen = std::clamp(FSortCombo->currentIndex() < 0 ? 0 : FSortCombo->currentIndex(), 0, 2);
    // Clearing and refilling would otherwise emit index changes and sort the board in between.
    // ApplyFilter at the end does the one sort needed. The entries must keep the order that
    // CompareNotes expects.
    const QSignalBlocker blocker(FSortCombo);
    FSortCombo->clear();
    FSortCombo->addItem(LocalizedQText("notes.sort.modified", "Zuletzt geändert"));
    FSortCombo->addItem(LocalizedQText("notes.sort.created", "Erstellt"));
    FSortCombo->addItem(LocalizedQText("notes.sort.subject", "Betreff"));
    FSortCombo->setCurrentIndex(chosen);
    RebuildMailboxLists();
    ApplyFilter();
}

std::string TVelNotesFrame::CurrentSearchText() const { return TrimControls(FSearchEdit->text().toStdString()); }

// Always starts from FAllNotes, so notes hidden by an earlier search or check come back.
// OnCountChanged follows every run, after OnSelectionChanged and even if the number stayed the
// same.
void TVelNotesFrame::ApplyFilter()
{
    const std::vector<TVelMailboxItem> items = MailboxItems();
    const std::string search = CurrentSearchText();
    std::vector<TNote> shown;
    for (size_t i = 0; i < FAllNotes.size(); ++i)
        if (FSidebar->IsInCheckedMailbox(items[i]) && NoteMatchesSearch(FAllNotes[i], search))
            shown.push_back(FAllNotes[i]);
    FNotes = std::move(shown);
    SortAndShow();
    if (OnCountChanged)
        OnCountChanged(this);
}

// Works on the already filtered FNotes, so a new sort order needs no new filtering. New board
// content can change the selection, so the status line and listeners are updated each time without
// a comparison.
void TVelNotesFrame::SortAndShow()
{
    SortNotes(FNotes, [this] { return FSortCombo->currentIndex(); });
    FBoard->SetNotes(FNotes);
    UpdateStatusText();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TVelNotesFrame::UpdateStatusText()
{
    TNote note;
    // The condition is evaluated first and fills note, so NoteStatusText reads it only after a
    // successful lookup.
    FStatusLabel->setText(QString::fromStdString(FBoard->TryGetSelectedNote(note)
            ? NoteStatusText(note)
            : LocalizedText("notes.createFromRibbon", "Neue Notiz über das Menüband erstellen")));
}

void TVelNotesFrame::NewNote()
{
    if (OnNewItem)
        OnNewItem(this);
}

// Stores nothing itself; it has the board open the selected note.
void TVelNotesFrame::SaveCurrent() { FBoard->OpenSelectedNote(); }

void TVelNotesFrame::SetCardsView()
{
    FCardsButton->setChecked(true);
    FListButton->setChecked(false);
    FBoard->SetViewMode(vnvmCards);
}

void TVelNotesFrame::SetListView()
{
    FListButton->setChecked(true);
    FCardsButton->setChecked(false);
    FBoard->SetViewMode(vnvmList);
}

// Out-of-range values are pulled to the nearest mode: 7 becomes 2 and -5 becomes 0. With the
// combo's signal blocked, the explicit call sorts exactly once, even if the index stays the same.
// The combo must already have its entries, as an empty one keeps -1.
void TVelNotesFrame::SetSortMode(int AMode)
{
    const QSignalBlocker blocker(FSortCombo);
    FSortCombo->setCurrentIndex(std::clamp(AMode, 0, 2));
    SortAndShow();
}

// Gives -1 until RefreshLocalization has filled the combo.
int TVelNotesFrame::SortMode() const { return FSortCombo->currentIndex(); }

bool TVelNotesFrame::TryGetSelectedNote(TNote& ANote) const { return FBoard->TryGetSelectedNote(ANote); }

bool TVelNotesFrame::CanModifySelectedNote() const
{
    TNote note;
    return TryGetSelectedNote(note) && !note.IsReadOnly;
}

bool TVelNotesFrame::TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress,
    bool& AReadOnly) const
{
    return FSidebar->TryGetSelectedMailbox(MailboxItems(), AAccountId, AOwnerDisplayName, AOwnerAddress, AReadOnly);
}

// Prepares owner and account for a new note from the place chosen in the sidebar. ANote is reset
// in any case, so its former content is lost even when the result is false.
bool TVelNotesFrame::TryBuildNewNote(TNote& ANote) const
{
    ANote = TNote();
    // Zero is none of the four note colours; NotePaletteFor paints such a colour as yellow.
    ANote.Color = 0;
    auto focusedKey = [&](TVelMailboxListKind AKind, std::string& AKey) {
        const QListWidget* list = FSidebar->List(AKind);
        const int row = list->currentRow();
        const auto& keys = FSidebar->Keys(AKind);
        // A list keeps its current row after losing the focus, so the row alone does not tell
        // which list the user is in; the focus decides.
        if (!list->hasFocus() || row < 0 || row >= static_cast<int>(keys.size()))
            return false;
        AKey = keys[static_cast<size_t>(row)];
        return true;
    };
    std::string key;
    if (focusedKey(mlkShared, key) || focusedKey(mlkPersonalShared, key)) {
        // The owner is taken from the first writable note of the focused shared mailbox. If it has
        // none, the result is false; the search does not fall back to an own account, which would
        // put the note in another mailbox than the chosen one.
        for (const auto& note : FAllNotes)
            if (note.IsShared && !note.IsReadOnly && SameText(MailboxKeyOfNote(note, FAccounts), key)) {
                ANote.AccountId = note.AccountId;
                ANote.OwnerAddress = note.OwnerAddress;
                ANote.OwnerDisplayName = note.OwnerDisplayName;
                ANote.IsShared = true;
                return true;
            }
        return false;
    }
    const QListWidget* own = FSidebar->List(mlkOwn);
    const auto& ownKeys = FSidebar->Keys(mlkOwn);
    // The own list needs no focus. Without a valid row its first entry counts, and if the list is
    // empty the key stays empty and the first enabled account is taken.
    int row = own->currentRow();
    if (row < 0 || row >= static_cast<int>(ownKeys.size()))
        row = 0;
    key = row < static_cast<int>(ownKeys.size()) ? ownKeys[static_cast<size_t>(row)] : std::string();
    // Splits a key after its prefix, ignoring ASCII case: "account:a1" with the prefix "account:"
    // leaves "a1", which is then compared with the account's id. The length is tested first, so a
    // shorter key simply does not match.
    auto afterPrefix = [&](std::string_view APrefix, std::string& ARest) {
        if (key.size() < APrefix.size() || !Core::AsciiEqualsIgnoreCase(std::string_view(key).substr(0, APrefix.size()), APrefix))
            return false;
        ARest = key.substr(APrefix.size());
        return true;
    };
    for (const auto& account : FAccounts) {
        if (!account.IsEnabled)
            continue;
        std::string rest;
        const bool taken = key.empty() || (afterPrefix("account:", rest) && SameText(rest, account.Id))
            || (afterPrefix("owner:", rest) && SameText(rest, account.EmailAddress));
        if (!taken)
            continue;
        ANote.AccountId = account.Id;
        // Trimmed and in lower case, so the note gets the same owner address however the account
        // spells it.
        ANote.OwnerAddress = QString::fromStdString(Core::TrimCopy(account.EmailAddress)).toLower().toStdString();
        ANote.OwnerDisplayName = Core::TrimCopy(account.DisplayName);
        return true;
    }
    // With no accounts at all a note without an owner is allowed. If there are accounts but none
    // is both enabled and matching, no note can be built.
    return FAccounts.empty();
}

// The stored note is read into the same variable the selection came from, which is why its id is
// copied first. If the store no longer has the note, nothing is saved, so a deleted note does not
// return through a colour change.
void TVelNotesFrame::SetSelectedColor(uint32_t AColor)
{
    TNote note;
    if (!FRepository || !TryGetSelectedNote(note) || note.IsReadOnly)
        return;
    // The board may still show the note as it was before the last change (its reload runs
    // on a worker): change the stored one, so no earlier change is lost.
    if (const Core::TEntityId id = note.Id; !FRepository->TryGetNote(id, note) || note.IsReadOnly)
        return;
    // Only the colour and the change time differ from the stored note. The new time also moves the
    // note when the board is sorted by last change.
    note.Color = AColor;
    // The field holds UTC like the server's change times, so the notes sort on one timeline.
    note.UpdatedUtc = FNow();
    FRepository->SaveNote(note);
    Refresh();
}

// The repository needs only the id. The note leaves the board with the reload that Refresh starts,
// not with the delete itself.
void TVelNotesFrame::DeleteSelected()
{
    TNote note;
    if (!FRepository || !TryGetSelectedNote(note) || note.IsReadOnly)
        return;
    FRepository->DeleteNote(note.Id);
    Refresh();
}

// Uses just the navigation background, text and line colours; the other parameters are accepted
// and ignored. Header and status pane take the navigation background too, so their labels get the
// navigation text colour.
void TVelNotesFrame::ApplyPalette(uint32_t AContent, uint32_t ANavigation, uint32_t ASecondary, uint32_t AText, uint32_t AMutedText,
    uint32_t ALine, uint32_t ANavigationText, uint32_t ANavigationMutedText, uint32_t ANavigationLine)
{
    (void)AContent;
    (void)ASecondary;
    (void)AText;
    (void)AMutedText;
    (void)ALine;
    (void)ANavigationMutedText;
    // The form with alpha, #AARRGGBB, is one that Qt style sheets read, so a translucent colour
    // keeps its transparency.
    const auto hex = [](uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexArgb); };
    // The selector by object name keeps the background and border on the sidebar itself; a bare
    // rule would reach its child widgets as well.
    FNoteSidebar->setStyleSheet(
        QStringLiteral("#NoteSidebar{background:%1;border-right:1px solid %2}").arg(hex(ANavigation), hex(ANavigationLine)));
    for (QWidget* pane : { FHeaderPane, FStatusPane }) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(ANavigation));
        pane->setPalette(palette);
    }
    FNavigationTextColor = ANavigationText;
    FSidebar->SetNavigationTextColor(ANavigationText);
    // The mailbox labels are looked up by object name, and findChild gives null for a name it does
    // not find; those are skipped below.
    for (QLabel* label : { FSidebar->Title(), FSidebar->findChild<QLabel*>(QStringLiteral("MailboxLabel")),
             FSidebar->findChild<QLabel*>(QStringLiteral("SharedMailboxLabel")),
             FSidebar->findChild<QLabel*>(QStringLiteral("PersonalSharedMailboxLabel")), FSortLabel, FStatusLabel }) {
        if (label == nullptr)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(ANavigationText));
        label->setPalette(palette);
    }
}

// --- Context menus ---------------------------------------------------------------------------

void TVelNotesFrame::BuildContextMenus()
{
    // All entries of both menus end in PassOnContextCommand, so the menus carry no actions of
    // their own. The glyphs held in FMenuGlyphs are put on the entries in Bind.
    const auto chosen = [this](QAction* AAction) { PassOnContextCommand(AAction); };
    FNoteItemContextMenu = BuildContextMenu(this, "NoteItemContextMenu", { { "NoteCopyItem", "Kopieren", occCopy, "document_copy" },
        { "NoteQuickPrintItem", "Schnelldruck", occQuickPrint, "print" },
        { "NoteForwardItem", "Weiterleiten", occForward, "arrow_forward" },
        { "NoteCategorizeItem", "Kategorisieren", occCategorize, "color" },
        { "NoteDeleteItem", "Löschen", occDelete, "delete" } }, chosen, FMenuGlyphs);
    FNoteFolderContextMenu = BuildPimFolderContextMenu(this, "Note", chosen, FMenuGlyphs);
    AttachContextMenu(FBoard, FBoard, FNoteItemContextMenu, [this] { NoteItemContextMenuPopup(); });
    // The three mailbox lists share one folder menu. The viewport is passed along because a list
    // widget receives its mouse events there, not on its frame.
    for (QListWidget* list : { FSidebar->List(mlkOwn), FSidebar->List(mlkShared), FSidebar->List(mlkPersonalShared) })
        AttachContextMenu(list, list->viewport(), FNoteFolderContextMenu, [this] { NoteFolderContextMenuPopup(); });
}

QAction* TVelNotesFrame::MenuItem(const char* AName) const
{
    return FindMenuItem({ FNoteItemContextMenu, FNoteFolderContextMenu }, AName);
}

// Sets the entries for the current selection: copying, printing and forwarding need a selected
// note, categorizing and deleting also one that is not read-only. The names must match those given
// in BuildContextMenus, since the result of MenuItem is used directly.
void TVelNotesFrame::NoteItemContextMenuPopup()
{
    TNote note;
    const bool selected = TryGetSelectedNote(note);
    const bool writable = selected && !note.IsReadOnly;
    for (const char* name : { "NoteCopyItem", "NoteQuickPrintItem", "NoteForwardItem" })
        MenuItem(name)->setEnabled(selected);
    for (const char* name : { "NoteCategorizeItem", "NoteDeleteItem" })
        MenuItem(name)->setEnabled(writable);
    // Has to come last, because the setEnabled calls above could switch an entry on again.
    DisableUntakenContextCommands(FNoteItemContextMenu);
}

void TVelNotesFrame::NoteFolderContextMenuPopup() { PreparePimFolderContextMenu(FNoteFolderContextMenu); }

}
