// The note dialog: its editor over a fake store (auto-save 1.8 s after the last change on
// an injected timer, empty notes never stored, failed stores keep the window open, times
// in UTC, images by canonical path and type) and the window (Ctrl+S types nothing, a
// language switch keeps the note's captions and state line).

#include "UI/Notes/NoteDialog.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include "velRibbon/Button/RibbonButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;
using Domain::TNote;

namespace {

// Keeps the notes in a map by Id. SaveNote alone counts and can be made to fail;
// SaveSynchronizedNote writes straight to the map, so synchronised writes never show in Saves.
class TFakeNotes final : public Application::INoteRepository {
public:
    std::vector<TNote> GetNotes(const std::string&) override
    {
        std::vector<TNote> notes;
        for (const auto& [id, note] : Notes)
            notes.push_back(note);
        return notes;
    }
    bool TryGetNote(const Core::TEntityId& AId, TNote& ANote) override
    {
        // On a miss ANote keeps whatever the caller had in it.
        const auto found = Notes.find(AId);
        if (found == Notes.end())
            return false;
        ANote = found->second;
        return true;
    }
    void SaveNote(const TNote& ANote) override
    {
        // A non-empty FailWith makes the store fail with that text. The throw comes before the
        // counter and the map, so a failed save leaves both as they were.
        if (!FailWith.empty())
            throw Core::EInvalidOperation(FailWith);
        ++Saves;
        Notes[ANote.Id] = ANote;
    }
    void SaveSynchronizedNote(const TNote& ANote) override { Notes[ANote.Id] = ANote; }
    void ReconcileSynchronizedNotes(const Core::TEntityId&, const std::string&, const std::vector<std::string>&) override {}
    void PurgeSharedNotes(const Core::TEntityId&, const std::string&) override {}
    void DeleteNote(const Core::TEntityId& AId) override { Notes.erase(AId); }

    std::map<std::string, TNote> Notes;
    std::string FailWith;
    int Saves = 0;
};

// Never fires by itself: it records whether it is running and how often it was restarted, and
// TEditorFixture::Elapse plays the part of the timeout. No test has to wait 1.8 seconds.
class TFakeTimer final : public IVelNoteTimer {
public:
    void Restart() override
    {
        FActive = true;
        ++Restarts;
    }
    void Stop() override { FActive = false; }
    bool Active() const override { return FActive; }
    int Restarts = 0;

private:
    bool FActive = false;
};

// A fixed clock makes the stored times comparable for equality.
const TDateTime NoteNow = TDateTime::Encode(2024, 3, 13, 10, 0);

struct TEditorFixture {
    TEditorFixture()
    {
        FinalizeLocalization();
        auto timer = std::make_unique<TFakeTimer>();
        // The raw pointer is taken before the move hands the timer to the editor. It is valid as
        // long as Editor lives.
        Timer = timer.get();
        Editor = std::make_unique<TVelNoteEditor>(std::move(timer));
        // The clock has to be in place before BeginNew, which stamps the creation time from it.
        Editor->SetNow([] { return NoteNow; });
        Editor->Bind(Notes, nullptr, nullptr);
        Editor->OnStored = [this] { ++Stored; };
    }
    // The timer fires.
    void Elapse()
    {
        // A stopped timer does not fire, so Elapse does nothing after Stop. Without this check a
        // test could store a note that the real dialog would leave alone.
        if (Timer->Active())
            Editor->SaveIfDirty();
    }

    std::shared_ptr<TFakeNotes> Notes = std::make_shared<TFakeNotes>();
    TFakeTimer* Timer = nullptr;
    std::unique_ptr<TVelNoteEditor> Editor;
    int Stored = 0;
};

}

// Every keystroke restarts the count; the store comes once, after the last one; times are
// UTC (10:00 UTC is 11:00 in Berlin, where these tests run).
TEST(NoteEditor, StoresAfterTheLastChangeInUtc)
{
    TEditorFixture f;
    // Serves as a template: the new note takes over its owner address and shared flag, while the
    // creation time comes from the clock.
    TNote shared;
    shared.AccountId = Core::NewEntityId();
    shared.OwnerAddress = "team@example.org";
    shared.IsShared = true;
    f.Editor->BeginNew(shared);
    EXPECT_TRUE(f.Editor->IsNew());
    EXPECT_EQ(f.Editor->Note().CreatedUtc, NoteNow);
    EXPECT_EQ(f.Editor->Note().Color, NoteYellow);
    EXPECT_TRUE(f.Editor->Note().IsShared);
    f.Editor->TrackChange("E", "");
    f.Editor->TrackChange("Ei", "");
    f.Editor->TrackChange("Ein", "Milch");
    // Three changes give three restarts and no save, since the count has not run out yet. The
    // state line already announces the save during the wait.
    EXPECT_EQ(f.Timer->Restarts, 3);
    EXPECT_EQ(f.Editor->StateText(), "Wird gespeichert \u2026");
    EXPECT_EQ(f.Editor->WindowCaption(), "Ein \u2013 Velmora");
    EXPECT_EQ(f.Editor->RibbonCaption(), "Ein \u2013 Notiz");
    EXPECT_EQ(f.Notes->Saves, 0);
    f.Elapse();
    // Has to hold before the map's first entry is read below; with no save there would be no entry
    // to dereference.
    ASSERT_EQ(f.Notes->Saves, 1);
    EXPECT_EQ(f.Stored, 1);
    EXPECT_FALSE(f.Editor->IsNew());
    EXPECT_EQ(f.Editor->StateText(), "Alle Änderungen gespeichert");
    const TNote stored = f.Notes->Notes.begin()->second;
    EXPECT_EQ(stored.Subject, "Ein");
    // Both times are the same because the clock stands still; the first save keeps the creation
    // time and sets the change time.
    EXPECT_EQ(stored.UpdatedUtc, NoteNow);
    EXPECT_EQ(stored.CreatedUtc, NoteNow);
    EXPECT_EQ(stored.OwnerAddress, "team@example.org");
}

TEST(NoteEditor, EmptyNotesAreNeverStoredAndFailedStoresKeepTheWindowOpen)
{
    TEditorFixture f;
    f.Editor->BeginNew();
    // Blanks and line breaks count as empty, in the subject and in the body. Closing is allowed
    // and the text is dropped without a call to the store.
    f.Editor->TrackChange("   ", " \n ");
    EXPECT_TRUE(f.Editor->RequestClose());
    EXPECT_EQ(f.Notes->Saves, 0);
    EXPECT_EQ(f.Stored, 0);

    f.Editor->BeginNew();
    f.Notes->FailWith = "Der Speicher ist gesperrt.";
    f.Editor->TrackChange("Titel", "");
    // Closing first tries to store what is pending. The store's exception does not escape: its
    // text becomes the state line, and false tells the window to stay open.
    EXPECT_FALSE(f.Editor->RequestClose());
    EXPECT_TRUE(f.Editor->Dirty());
    EXPECT_EQ(f.Editor->StateText(), "Der Speicher ist gesperrt.");
    // After a failure the timer is off, so nothing retries in the background. The note stays
    // dirty, and that is what makes the second RequestClose below save it.
    EXPECT_FALSE(f.Timer->Active());
    EXPECT_EQ(f.Stored, 0);
    f.Notes->FailWith.clear();
    EXPECT_TRUE(f.Editor->RequestClose());
    EXPECT_EQ(f.Stored, 1);
}

TEST(NoteEditor, ReadOnlyNotesNeverChangeAndColoursRestartTheCount)
{
    TEditorFixture f;
    TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = "Fremd";
    note.IsReadOnly = true;
    note.Color = NoteBlue;
    f.Editor->BeginEdit(note);
    EXPECT_EQ(f.Editor->StateText(), "Dieses freigegebene Element ist schreibgeschützt.");
    // Neither a text change nor a colour change gets past the read-only flag: the note does not
    // become dirty and keeps its blue.
    f.Editor->TrackChange("Anders", "");
    f.Editor->SetNoteColor(NotePink);
    EXPECT_FALSE(f.Editor->Dirty());
    EXPECT_EQ(f.Editor->Note().Color, NoteBlue);
    // Deleting a read-only note does not report a change through OnStored either.
    f.Editor->DeleteNote();
    EXPECT_EQ(f.Stored, 0);

    note.IsReadOnly = false;
    // The note goes straight into the map, past SaveNote, so that the edit below starts from a
    // note the store already knows.
    f.Notes->Notes[note.Id] = note;
    f.Editor->BeginEdit(note);
    // A colour counts as a change like typed text: it starts the timer and reaches the store when
    // the time is up.
    f.Editor->SetNoteColor(NoteGreen);
    EXPECT_TRUE(f.Timer->Active());
    f.Elapse();
    EXPECT_EQ(f.Notes->Notes[note.Id].Color, NoteGreen);
    EXPECT_EQ(NotePaletteFor(NoteGreen).Border, 0xFF8FC17Fu);
    // A colour without a palette of its own still gets a usable text colour.
    EXPECT_EQ(NotePaletteFor(0xFF123456).Text, 0xFF403800u);
    f.Editor->DeleteNote();
    EXPECT_TRUE(f.Notes->Notes.empty());
}

// Images: a missing file, an unknown type (TIFF) and the same file twice are skipped; two
// files whose names differ only in case are two files.
TEST(NoteEditor, ImagesAreAddedByCanonicalPathAndType)
{
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    // Five bytes of plain text in each file: the size check below expects 5, and the type can't
    // come from the content, so it has to come from the file name. The test relies on a file
    // system that tells a.png from A.png.
    for (const char* name : { "a.png", "A.png", "scan.tiff", "foto.JPG" })
        std::ofstream(root + "/" + name) << "12345";
    TEditorFixture f;
    f.Editor->BeginNew();
    f.Editor->AddImages({ root + "/a.png", root + "/A.png", root + "/scan.tiff", root + "/fehlt.png", root + "/./a.png",
        root + "/foto.JPG" });
    // Six paths go in and three stay: a.png, A.png and foto.JPG. The path with "/./" resolves to
    // the first file and is dropped as a duplicate; the order of the rest is kept.
    ASSERT_EQ(f.Editor->Attachments().size(), 3u);
    EXPECT_EQ(f.Editor->Attachments()[0].FileName, "a.png");
    EXPECT_EQ(f.Editor->Attachments()[1].FileName, "A.png");
    // The upper-case extension .JPG is recognised too.
    EXPECT_EQ(f.Editor->Attachments()[2].ContentType, "image/jpeg");
    EXPECT_EQ(f.Editor->Attachments()[0].SyncState, Domain::oassPendingUpload);
    EXPECT_EQ(f.Editor->Attachments()[0].SizeBytes, 5);
    EXPECT_TRUE(f.Editor->Dirty());
    f.Editor->RemoveAttachment(1);
    EXPECT_EQ(f.Editor->Attachments().size(), 2u);
    // An empty type is the answer for a format that notes do not take.
    EXPECT_EQ(NoteImageContentType("x.TIFF"), "");
}

TEST(NoteDialog, CtrlSStoresAndTypesNothing)
{
    // Qt needs the application object before the first widget is created.
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    auto notes = std::make_shared<TFakeNotes>();
    TVelNoteDialog dialog;
    dialog.Bind(notes, nullptr, nullptr);
    dialog.BeginNew();
    dialog.SubjectEdit()->setText(QStringLiteral("Einkauf"));
    // This is the dialog's real QTimer. The test never runs the event loop long enough for it to
    // fire, so the single save counted below comes from the key press.
    EXPECT_TRUE(dialog.AutoSaveTimer()->isActive());
    EXPECT_EQ(dialog.AutoSaveTimer()->interval(), 1800);
    // A keyboard delivers Ctrl+S with the control character 0x13 as its text. The event carries it
    // too, so the line edit would have something to insert if the dialog let the key through.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    // sendEvent delivers synchronously, so the results can be checked right after it.
    QApplication::sendEvent(dialog.SubjectEdit(), &press);
    EXPECT_EQ(dialog.SubjectEdit()->text(), QStringLiteral("Einkauf"));
    EXPECT_EQ(notes->Saves, 1);
    // Storing by hand also ends the countdown; otherwise the same text would be due for a second
    // save.
    EXPECT_FALSE(dialog.AutoSaveTimer()->isActive());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einkauf – Velmora"));
    EXPECT_EQ(dialog.SaveStateLabel()->text(), QStringLiteral("Alle Änderungen gespeichert"));
    EXPECT_TRUE(dialog.Button("DeleteButton")->isEnabled());
    // The colour buttons exclude each other: a new note starts yellow, and choosing blue releases
    // yellow.
    dialog.Button("BlueButton")->Click();
    EXPECT_TRUE(dialog.Button("BlueButton")->Checked());
    EXPECT_FALSE(dialog.Button("YellowButton")->Checked());
}

// After a language switch the form localisation writes the designed texts back ("Notiz –
// Velmora", "Alle Aenderungen gespeichert"); the dialog shows the note's own again, and a
// failed store's message is never replaced by a success text.
TEST(NoteDialog, ALanguageSwitchKeepsTheNotesCaptionsAndStateLine)
{
    ViewsTest::EnsureWidgetApplication();
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    {
        auto notes = std::make_shared<TFakeNotes>();
        TVelNoteDialog dialog;
        dialog.Bind(notes, nullptr, nullptr);
        dialog.BeginNew();
        dialog.SubjectEdit()->setText(QStringLiteral("Einkauf"));
        notes->FailWith = "Der Speicher ist gesperrt.";
        // Calls the save that the timer would trigger. It fails, and the note stays dirty, so the
        // same call further down can store it once the error is cleared.
        dialog.Editor().SaveIfDirty();
        ASSERT_EQ(dialog.SaveStateLabel()->text(), QStringLiteral("Der Speicher ist gesperrt."));
        LocalizationCatalog().SetCurrentTag("en");
        LocalizeAllForms();
        // The subject stays; the window's own word follows the language.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einkauf – Velmora"));
        // The caption is put together from the subject and a translated word: "Notiz" has become
        // "Note" while "Einkauf" is left alone.
        EXPECT_EQ(dialog.RibbonCaption(), QStringLiteral("Einkauf – Note"));
        EXPECT_EQ(dialog.SaveStateLabel()->text(), QStringLiteral("Der Speicher ist gesperrt."));
        notes->FailWith.clear();
        dialog.Editor().SaveIfDirty();
        // The text is compared with itself across another localisation pass, so the test does not
        // depend on the English wording.
        const QString saved = dialog.SaveStateLabel()->text();
        LocalizeAllForms();
        EXPECT_EQ(dialog.SaveStateLabel()->text(), saved);
    }
    // The block above has ended by now, so the dialog is destroyed before the program languages
    // are left.
    ViewsTest::LeaveProgramLanguages();
}
