// The note board (card geometry, texts, keys, scroll bar, selection across lists) and the
// notes frame over a real store: mailbox keys of notes, the filter, the sort, the status
// line, the new-note template, colour changes (stored in UTC) and deletion.

#include "UI/Notes/NoteBoard.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Views/VelComboBox.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/NoteRepository.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;
using Domain::TNote;

namespace {

// Runs during static initialisation, before any test, and sets the zone for the whole test
// process. With Berlin an hour ahead of UTC in winter, a local time stored by mistake differs from
// the expected UTC value. The constant itself is never read; it exists for the side effect, and
// tzset makes the C library take up the new zone.
[[maybe_unused]] const bool NotesBerlinTime = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// Every call creates a new Id, so two notes with the same subject are still two notes. Without a
// date they share one change time, and colour 0 means the board's default yellow.
TNote Note(const char* ASubject, const char* ABody = "", TDateTime AUpdated = TDateTime::Encode(2024, 2, 1, 9, 5))
{
    TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = ASubject;
    note.Body = ABody;
    note.Color = 0;
    note.CreatedUtc = AUpdated;
    note.UpdatedUtc = AUpdated;
    return note;
}

// Keeps the order, so one comparison checks both which notes are there and how they are sorted.
std::vector<std::string> Subjects(const std::vector<TNote>& ANotes)
{
    std::vector<std::string> subjects;
    for (const auto& note : ANotes)
        subjects.push_back(note.Subject);
    return subjects;
}

// Delivers the key straight to the widget, which therefore needs neither focus nor a visible
// window.
void Press(QWidget* AWidget, int AKey)
{
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &press);
}

// A real SQLite store in a temporary folder, with the three repositories sharing one connection.
class TNoteStore {
public:
    TNoteStore()
    {
        Infrastructure::TSqliteOpenOptions options;
        // The folder is new and empty, so opening has to create the file.
        options.Create = true;
        FConnection.Open(FFolder.filePath(QStringLiteral("store.db")).toStdString(), options);
        // SQLite keeps this setting per connection, and it has no effect inside a transaction, so
        // it is set right after opening. The schema must be in place before the repositories work
        // with it.
        FConnection.Execute("PRAGMA foreign_keys=ON;");
        Infrastructure::UpgradeSchema(FConnection);
        Notes = Infrastructure::TSqliteNoteRepository::Create(&FConnection, nullptr);
        Accounts = Infrastructure::TSqliteAccountRepository::Create(&FConnection);
        Mail = Infrastructure::TSqliteMailRepository::Create(&FConnection);
    }
    std::string DatabaseFile() const { return FFolder.filePath(QStringLiteral("store.db")).toStdString(); }

    std::shared_ptr<Infrastructure::TSqliteNoteRepository> Notes;
    std::shared_ptr<Infrastructure::TSqliteAccountRepository> Accounts;
    std::shared_ptr<Infrastructure::TSqliteMailRepository> Mail;

private:
    // Members are destroyed in reverse order: the connection goes before the folder that holds its
    // file is removed.
    QTemporaryDir FFolder;
    Infrastructure::TSqliteConnection FConnection;
};

Domain::TMailAccount Account(const char* AName, const char* AProvider)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = AName;
    account.EmailAddress = std::string(AName) + "@Example.org";
    account.Provider = AProvider;
    account.IsEnabled = true;
    return account;
}

// SetUp creates the frame but leaves it unbound. Each test first fills the store and then calls
// Bind, so the frame finds the data on its first load.
class NotesFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        FinalizeLocalization();
        frame = std::make_unique<TVelNotesFrame>();
        frame->resize(1400, 700);
    }
    void Bind() { frame->Bind(store.Notes, store.Accounts, store.Mail, true, store.DatabaseFile()); }

    TNoteStore store;
    // Declared after the store, so the frame is destroyed while the repositories it was bound to
    // still exist.
    std::unique_ptr<TVelNotesFrame> frame;
};

}

TEST(NoteBoard, GeometryTextsAndColours)
{
    // A card is 214 wide and the next begins 232 further on, after a margin of 20. Two cards end
    // at 20 + 232 + 214 = 466 and fit into 500; a third would end at 698. A width of 200 is too
    // small for even one card, yet the result never drops below one column.
    EXPECT_EQ(NoteBoardGeometry::CardColumns(500), 2);
    EXPECT_EQ(NoteBoardGeometry::CardColumns(200), 1);
    // Five cards in two columns take three rows of 166, plus 40 for the margins. The list has one
    // row of 48 for each note, plus 30.
    EXPECT_EQ(NoteBoardGeometry::ContentHeight(vnvmCards, 5, 500), 3 * 166 + 40);
    EXPECT_EQ(NoteBoardGeometry::ContentHeight(vnvmList, 5, 500), 5 * 48 + 30);
    float top = 0, bottom = 0, left = 0, right = 0;
    // Index 3 in two columns is the second card of the second row, hence one step to the right and
    // one step down from the margin of 20.
    NoteBoardGeometry::ItemBounds(vnvmCards, 3, 500, top, bottom, left, right);
    EXPECT_EQ(left, 20 + 232);
    EXPECT_EQ(top, 20 + 166);
    EXPECT_EQ(right - left, 214);
    EXPECT_EQ(bottom - top, 148);

    EXPECT_EQ(CollapseWhitespace("  Erstes \n\t  Zweites  ", 100), "Erstes Zweites");
    // The limit counts characters, not bytes: these three letters take six bytes in UTF-8, and
    // cutting by bytes would split one.
    EXPECT_EQ(CollapseWhitespace("äöü ß", 3), "äöü");
    // Every character measures 10, so a width of 80 holds eight, the ellipsis included: "Zwei Wo"
    // and "…".
    const auto measure = [](const QString& AText) { return static_cast<float>(AText.size()) * 10.0f; };
    EXPECT_EQ(FitText("kurz", 100, measure), "kurz");
    EXPECT_EQ(FitText("Zwei Worte mehr", 80, measure), "Zwei Wo…");
    // Six characters would fit, but the sixth-character cut would leave "Zwei " with a trailing
    // blank. The blank is dropped before the ellipsis.
    EXPECT_EQ(FitText("Zwei Worte", 60, measure), "Zwei…");
    // Colour 0 stands for the default yellow. A value without alpha becomes opaque, and one with
    // alpha is kept as it is.
    EXPECT_EQ(NoteColor(0), 0xFFFFF49Au);
    EXPECT_EQ(NoteColor(0x3366CC), 0xFF3366CCu);
    EXPECT_EQ(NoteColor(0x80FF0000), 0x80FF0000u);
}

TEST(NoteBoard, SelectionKeysAndScrollBar)
{
    ViewsTest::EnsureWidgetApplication();
    TVelNoteBoard board;
    QScrollBar bar;
    board.SetScrollBar(&bar);
    board.resize(500, 300);
    int selectionEvents = 0;
    board.OnSelectionChanged = [&](QObject*) { ++selectionEvents; };
    // An empty board: no selection, the event still comes; Home is consumed.
    board.SetNotes({});
    EXPECT_EQ(board.SelectedIndex(), -1);
    EXPECT_EQ(selectionEvents, 1);
    Press(&board, Qt::Key_Home);
    EXPECT_EQ(board.SelectedIndex(), -1);
    EXPECT_FALSE(bar.isVisibleTo(&board));

    std::vector<TNote> notes;
    for (int i = 0; i < 5; ++i)
        notes.push_back(Note(("Notiz " + std::to_string(i)).c_str()));
    board.SetNotes(notes);
    // When nothing was selected before, a filled list selects its first note.
    EXPECT_EQ(board.SelectedIndex(), 0);
    // Two columns: Down moves a row, Down on the last row stops at the last note.
    Press(&board, Qt::Key_Down);
    EXPECT_EQ(board.SelectedIndex(), 2);
    // The first press goes from 2 to 4, which is alone in the third row; the second finds no row
    // below and stays there.
    Press(&board, Qt::Key_Down);
    Press(&board, Qt::Key_Down);
    EXPECT_EQ(board.SelectedIndex(), 4);
    // The three rows need 538 in a board 300 high, so the selection has to be scrolled into view
    // and the bar appears.
    EXPECT_GT(board.ScrollOffset(), 0);
    EXPECT_TRUE(bar.isVisibleTo(&board));
    // A new list without the selected note selects the first; the selected one stays.
    board.SetNotes({ notes[1], notes[4] });
    // The selection follows the note, not the position: the selected note was at index 4 and is
    // now at index 1.
    EXPECT_EQ(board.SelectedIndex(), 1);
    board.SetNotes({ notes[0], notes[1] });
    EXPECT_EQ(board.SelectedIndex(), 0);
    // The list view starts at the top.
    board.SetNotes(notes);
    board.SetSelectedIndex(4);
    board.SetViewMode(vnvmList);
    // As a list the five notes need 5 * 48 + 30 = 270, less than the board's 300, so no scrolling
    // remains.
    EXPECT_EQ(board.ScrollOffset(), 0);
    int opened = 0;
    board.OnOpenItem = [&](QObject*) { ++opened; };
    Press(&board, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
}

TEST(NoteBoard, PaintsCardsInTheNoteColourAndHitsThem)
{
    ViewsTest::EnsureWidgetApplication();
    TVelNoteBoard board;
    board.resize(500, 400);
    TNote plain = Note("Gelb");
    TNote blue = Note("Blau");
    blue.Color = 0xBFE3FF;
    board.SetNotes({ plain, blue });
    // grab() renders the widget without showing it.
    const QImage image = board.grab().toImage();
    // The first card covers x from 20 to 234 and y from 20 to 168, the second starts at x 252.
    // Both sample points lie on card background, away from the text. The blue was given without
    // alpha and must still be painted opaque.
    EXPECT_EQ(image.pixel(120, 120), 0xFFFFF49Au);
    EXPECT_EQ(image.pixel(252 + 100, 120), 0xFFBFE3FFu);
    EXPECT_EQ(board.HitTest(QPointF(252 + 5, 30)), 1);
    // The point is in the outer margin, which belongs to no note.
    EXPECT_EQ(board.HitTest(QPointF(10, 10)), -1);
}

TEST(NoteRules, SortBySubjectFoldsAsciiOnly)
{
    std::vector<TNote> notes { Note("ärger"), Note("zebra"), Note("Apfel"), Note("apfel") };
    // The sort mode is passed as a function: 2 sorts by subject, 0 by change time with the newest
    // first.
    SortNotes(notes, [] { return 2; });
    const auto subjects = Subjects(notes);
    ASSERT_EQ(subjects.size(), 4u);
    // "Apfel" and "apfel" are equal keys in either order; Z before ä.
    EXPECT_EQ(Core::AsciiLowerCase(subjects[0]), "apfel");
    EXPECT_EQ(Core::AsciiLowerCase(subjects[1]), "apfel");
    // "ä" is not folded to "a". Its UTF-8 bytes are greater than those of "z", so it comes last.
    EXPECT_EQ(subjects[2], "zebra");
    EXPECT_EQ(subjects[3], "ärger");
    std::vector<TNote> dated { Note("alt", "", TDateTime::Encode(2024, 1, 1, 9, 0)), Note("neu", "", TDateTime::Encode(2024, 3, 1, 9, 0)),
        Note("mittel", "", TDateTime::Encode(2024, 2, 1, 9, 0)) };
    SortNotes(dated, [] { return 0; });
    EXPECT_EQ(Subjects(dated), (std::vector<std::string> { "neu", "mittel", "alt" }));
    // A sorted run of 20,000 equal keys stays within the stack.
    std::vector<TNote> many(20000, Note("gleich"));
    SortNotes(many, [] { return 2; });
    EXPECT_EQ(many.size(), 20000u);
}

TEST(NoteRules, StatusLineAndSearch)
{
    FinalizeLocalization();
    TNote note = Note("  ", "Inhalt");
    // A blank subject is replaced by "Notiz". Without an owner address that part is left out
    // together with its separator. The time appears as stored, 09:05, although the zone is set to
    // Berlin.
    EXPECT_EQ(NoteStatusText(note), "Notiz  \u00B7  Geändert 01.02.2024 09:05  \u00B7  Doppelklick zum Öffnen");
    note.Subject = "Titel";
    note.OwnerAddress = " chef@example.org ";
    note.IsReadOnly = true;
    // The owner address is trimmed and follows the subject; the read-only remark is appended at
    // the end.
    EXPECT_EQ(NoteStatusText(note),
        "Titel  \u00B7  chef@example.org  \u00B7  Geändert 01.02.2024 09:05  \u00B7  Doppelklick zum Öffnen  \u00B7  Schreibgeschützt");
    // A search of nothing but blanks filters nothing out. Other searches are trimmed and ignore
    // case, and they look in subject and body.
    EXPECT_TRUE(NoteMatchesSearch(note, "   "));
    EXPECT_TRUE(NoteMatchesSearch(note, " INHALT "));
    EXPECT_TRUE(NoteMatchesSearch(note, "titel"));
    // "chef" occurs in the owner address alone, which the search does not cover.
    EXPECT_FALSE(NoteMatchesSearch(note, "chef"));
}

TEST(NoteRules, OwnExchangeNotesShareTheAccountsKey)
{
    const auto exchange = Account("Buero", "exchange");
    const auto imap = Account("Privat", "imap");
    TNote own = Note("eigene");
    own.AccountId = exchange.Id;
    // An own note of an Exchange account is keyed by the account's address in lower case. Notes
    // shared from that same address get the same form of key, so both fall under one mailbox.
    EXPECT_EQ(MailboxKeyOfNote(own, { exchange, imap }), "owner:buero@example.org");
    own.AccountId = imap.Id;
    // For other accounts the own notes are keyed by the account's Id, also in lower case.
    EXPECT_EQ(MailboxKeyOfNote(own, { exchange, imap }), "account:" + QString::fromStdString(imap.Id).toLower().toStdString());
    TNote shared = own;
    shared.IsShared = true;
    shared.OwnerAddress = "Chef@Example.org";
    // A shared note goes by its owner, even when it arrived through an IMAP account.
    EXPECT_EQ(MailboxKeyOfNote(shared, { exchange, imap }), "owner:chef@example.org");
}

TEST_F(NotesFrame, FilterSearchAndStatusWithoutAccounts)
{
    // Both notes are saved before Bind, which loads the board from the store.
    store.Notes->SaveNote(Note("Einkauf", "Milch und Brot"));
    store.Notes->SaveNote(Note("Urlaub", "Koffer packen"));
    Bind();
    // No accounts and only local notes: one "Lokal" row; every note passes.
    EXPECT_EQ(frame->ItemCount(), 2);
    // The match is in the body, "Milch und Brot". The board is filtered as soon as the text
    // changes, so the result can be read at once.
    frame->SearchEdit()->setText(QStringLiteral("  BROT "));
    EXPECT_EQ(Subjects(frame->Notes()), (std::vector<std::string> { "Einkauf" }));
    frame->SearchEdit()->setText(QStringLiteral("   "));
    EXPECT_EQ(frame->ItemCount(), 2);
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    ASSERT_EQ(own->count(), 1);
    // The check mark of a sidebar row is the filter for its mailbox. With the one row off nothing
    // is left, and the status line shows the hint for an empty board.
    own->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(frame->ItemCount(), 0);
    EXPECT_EQ(frame->StatusLabel()->text(), QStringLiteral("Neue Notiz über das Menüband erstellen"));
    own->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(frame->ItemCount(), 2);
    // The sort combo: three entries, out-of-range modes clamp.
    EXPECT_EQ(frame->SortCombo()->count(), 3);
    // 7 becomes 2, the last of the three modes, and -1 becomes 0.
    frame->SetSortMode(7);
    EXPECT_EQ(frame->SortMode(), 2);
    EXPECT_EQ(Subjects(frame->Notes()), (std::vector<std::string> { "Einkauf", "Urlaub" }));
    frame->SetSortMode(-1);
    EXPECT_EQ(frame->SortMode(), 0);
    // Without accounts a new note is a local one.
    TNote fresh;
    EXPECT_TRUE(frame->TryBuildNewNote(fresh));
    EXPECT_TRUE(fresh.AccountId.empty());
}

TEST_F(NotesFrame, NewNoteTemplatesFollowTheFocusedMailbox)
{
    const auto account = Account("Anna", "imap");
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    // The account is saved ahead of the notes that carry its Id, and its settings are tied to it
    // by the same Id.
    store.Accounts->SaveAccount(account, settings);
    TNote sharedWritable = Note("geteilt");
    sharedWritable.AccountId = account.Id;
    sharedWritable.IsShared = true;
    sharedWritable.OwnerAddress = "team@example.org";
    sharedWritable.OwnerDisplayName = "Team";
    TNote sharedReadOnly = Note("nur lesen");
    sharedReadOnly.AccountId = account.Id;
    sharedReadOnly.IsShared = true;
    sharedReadOnly.IsReadOnly = true;
    sharedReadOnly.OwnerAddress = "chef@example.org";
    TNote local = Note("lokal");
    store.Notes->SaveNote(sharedWritable);
    store.Notes->SaveNote(sharedReadOnly);
    store.Notes->SaveNote(local);
    // Keyboard focus needs a visible window, and the sidebar list is to take it further down.
    frame->show();
    Bind();
    TNote result;
    // No list focused: the own list's first row (Anna's account).
    ASSERT_TRUE(frame->TryBuildNewNote(result));
    EXPECT_EQ(result.AccountId, account.Id);
    EXPECT_EQ(result.OwnerAddress, "anna@example.org");
    EXPECT_FALSE(result.IsShared);
    // A focused personally shared mailbox with a writable note gives its owner.
    QListWidget* personal = frame->Sidebar()->List(mlkPersonalShared);
    // One row for each owner of shared notes: the team and the chef.
    ASSERT_EQ(personal->count(), 2);
    // The template depends on which list has the focus. The window is activated, the list focused
    // and the events processed; the assertion then stops the test if the focus did not arrive, as
    // the checks below would otherwise look at the own list.
    QApplication::setActiveWindow(frame.get());
    personal->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(personal->hasFocus());
    // The row is found by its text, so the order of the list does not matter. "Team" is the
    // owner's display name from the note.
    for (int i = 0; i < personal->count(); ++i)
        if (personal->item(i)->text() == QStringLiteral("Team"))
            personal->setCurrentRow(i);
    ASSERT_TRUE(frame->TryBuildNewNote(result));
    EXPECT_EQ(result.OwnerAddress, "team@example.org");
    EXPECT_TRUE(result.IsShared);
    // Only read-only notes there: no template.
    for (int i = 0; i < personal->count(); ++i)
        if (personal->item(i)->text() != QStringLiteral("Team"))
            personal->setCurrentRow(i);
    EXPECT_FALSE(frame->TryBuildNewNote(result));
    // The "Lokal" row of the own list matches no account: no template.
    frame->Board()->setFocus();
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    for (int i = 0; i < own->count(); ++i)
        if (own->item(i)->text() == QStringLiteral("Lokal"))
            own->setCurrentRow(i);
    // This differs from the frame without any accounts, where a new local note is allowed: here an
    // account exists, and the chosen row does not belong to it.
    EXPECT_FALSE(frame->TryBuildNewNote(result));
}

// A colour change stores UTC (the clock's 10:00 UTC, 11:00 in Berlin) and reloads; read-only
// notes are neither recoloured nor deleted.
TEST_F(NotesFrame, ColourChangesStoreUtcAndDeletesSpareReadOnlyNotes)
{
    const TNote note = Note("Farbe");
    TNote readOnly = Note("Fest");
    readOnly.IsReadOnly = true;
    readOnly.UpdatedUtc = TDateTime::Encode(2024, 1, 1, 9, 0);
    store.Notes->SaveNote(note);
    store.Notes->SaveNote(readOnly);
    Bind();
    const TDateTime now = TDateTime::Encode(2024, 3, 13, 10, 0);
    frame->SetNow([now] { return now; });
    // Sorting by subject keeps "Farbe" at index 0 and "Fest" at index 1, even after recolouring
    // gives the first a new change time.
    frame->SetSortMode(2);
    ASSERT_EQ(Subjects(frame->Notes()), (std::vector<std::string> { "Farbe", "Fest" }));
    frame->Board()->SetSelectedIndex(0);
    frame->SetSelectedColor(0xFFCDEFC4);
    TNote stored;
    // Reads the store directly, so the check covers what was saved and not what the frame holds in
    // memory.
    ASSERT_TRUE(store.Notes->TryGetNote(note.Id, stored));
    EXPECT_EQ(stored.Color, 0xFFCDEFC4u);
    EXPECT_EQ(stored.UpdatedUtc, now);

    frame->Board()->SetSelectedIndex(1);
    ASSERT_TRUE(frame->TryGetSelectedNote(stored));
    // Makes sure the read-only note is the selected one; otherwise the refusals below would prove
    // nothing.
    ASSERT_EQ(stored.Id, readOnly.Id);
    EXPECT_FALSE(frame->CanModifySelectedNote());
    // (The menu's entries are on only while someone takes their commands.)
    frame->OnContextCommand = [](QObject*, TVelOutlookContextCommand) {};
    // Prepares the menu for the selected note. Categorising would change a read-only note and is
    // off; copying leaves it as it is and stays on.
    frame->NoteItemContextMenuPopup();
    EXPECT_FALSE(frame->MenuItem("NoteCategorizeItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("NoteCopyItem")->isEnabled());
    // Both calls must return without touching the note: it is still in the store afterwards, in
    // its old colour.
    frame->SetSelectedColor(0xFFFFCFE3);
    frame->DeleteSelected();
    ASSERT_TRUE(store.Notes->TryGetNote(readOnly.Id, stored));
    EXPECT_EQ(stored.Color, readOnly.Color);

    frame->Board()->SetSelectedIndex(0);
    // Deleting takes effect at once, in the store and, after the reload, on the board.
    frame->DeleteSelected();
    EXPECT_FALSE(store.Notes->TryGetNote(note.Id, stored));
    EXPECT_EQ(frame->ItemCount(), 1);
}

TEST(VelComboBox, FaceTextAndStyleNames)
{
    ViewsTest::EnsureWidgetApplication();
    TVelComboBox combo;
    combo.resize(156, 28);
    // The light look's colours, whatever look an earlier test left the application in.
    QPalette light = combo.palette();
    light.setColor(QPalette::Button, QColor(0xF8, 0xFA, 0xFC));
    light.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    combo.setPalette(light);
    EXPECT_EQ(combo.property(TVelComboBox::StyleLookupProperty).toString(), QStringLiteral("velmoracomboboxstyle"));
    EXPECT_EQ(combo.view()->property(TVelComboBox::StyleLookupProperty).toString(), QStringLiteral("velmoracombodropdownliststyle"));
    EXPECT_EQ(combo.view()->property("defaultItemStyleLookup").toString(), QStringLiteral("velmorapimsidebaritem"));
    // No selection: an empty face; without a style colour the text is the palette's button
    // text (black in the light look; it was black in the dark look too, on a dark face).
    auto darkPixels = [&] {
        const QImage image = combo.grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 30; ++x)
                if (qGray(image.pixel(x, y)) < 40)
                    ++dark;
        return dark;
    };
    // The face without a selection is the baseline. Choosing an entry must add more than 20 dark
    // pixels, which shows that its text is really painted.
    const int empty = darkPixels();
    combo.addItems({ QStringLiteral("Zuletzt geändert"), QStringLiteral("Betreff") });
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.FaceTextColor(), combo.palette().color(QPalette::ButtonText));
    EXPECT_GT(darkPixels(), empty + 20);
    QPalette dark = combo.palette();
    dark.setColor(QPalette::ButtonText, QColor(0xF2, 0xF5, 0xF7));
    combo.setPalette(dark);
    EXPECT_EQ(combo.FaceTextColor(), QColor(0xF2, 0xF5, 0xF7));
    combo.setPalette(light);
    // A style colour takes precedence over the palette: the text turns red although the palette's
    // button text is black again.
    combo.SetStyleForeground(QColor(0xC0, 0x20, 0x20));
    EXPECT_EQ(combo.FaceTextColor(), QColor(0xC0, 0x20, 0x20));
}
