// The tasks and notes frames of a small engineering office: own and shared tasks in the
// detailed view, and notes as cards and as a list, the first note selected.

#include "../GalleryScene.h"

#include "UI/Notes/NoteBoard.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"

#include <memory>

namespace {

using namespace Velmora;

// Supplies fixed sample data for the tasks frame, the notes frame and the note dialog. SceneTask
// and SceneNote turn short argument lists into full records that share this account id, and the
// frames receive them through ApplyTasks and ApplyNotes. NotesScene serves both the card and the
// list scene, so these differ only in the final switch of the view. The frame scenes follow the
// size and dark options, whereas the note dialog ignores the options and fills its own record.
constexpr const char* SceneAccount = "6f1c2a4e-0000-4000-8000-000000000001";

// Builds one task from the values that vary between samples. Sharing also makes the task read-only
// and gives it a fixed owner, so a shared sample can't be an editable one.
Domain::TMailTask SceneTask(const char* AId, const char* ASubject, Domain::TTaskState AState, Domain::TMailPriority APriority,
    Core::TDateTime ADue, const char* ACategories = "", bool AShared = false)
{
    Domain::TMailTask task;
    task.Id = AId;
    task.AccountId = SceneAccount;
    task.Subject = ASubject;
    task.State = AState;
    task.Priority = APriority;
    task.DueUtc = ADue;
    // The start is derived from the due date: due on 14 March gives a start on 11 March. A task
    // without a due date, such as t5, gets no start either, which keeps the day arithmetic away
    // from an empty date.
    task.StartUtc = ADue.IsNone() ? ADue : ADue.AddDays(-3);
    task.Categories = ACategories;
    if (AShared) {
        task.IsShared = true;
        task.OwnerAddress = "zentrale@example.org";
        task.OwnerDisplayName = "Zentrale";
        task.IsReadOnly = true;
    }
    return task;
}

// ADay is a day of March 2024 and has to lie in 1 to 31. It sets both stamps, so day 12 gives a
// note created on 12 March at 8:15 and updated at 9:40. Unlike a shared task, a shared note gets
// an owner but no read-only flag.
Domain::TNote SceneNote(const char* AId, const char* ASubject, const char* ABody, uint32_t AColor, int ADay, bool AShared = false)
{
    Domain::TNote note;
    note.Id = AId;
    note.AccountId = SceneAccount;
    note.Subject = ASubject;
    note.Body = ABody;
    note.Color = AColor;
    note.CreatedUtc = Core::TDateTime::Encode(2024, 3, ADay, 8, 15);
    note.UpdatedUtc = Core::TDateTime::Encode(2024, 3, ADay, 9, 40);
    if (AShared) {
        note.IsShared = true;
        note.OwnerAddress = "zentrale@example.org";
        note.OwnerDisplayName = "Zentrale";
    }
    return note;
}

std::vector<Domain::TNote> SceneNotes()
{
    // The notes run from the newest day to the oldest: 12, 11, 9, 8, 5. They also cover the
    // special cases: n1 and n5 pass 0 as colour, n3 has an empty subject so that its body is the
    // only text, and n4 is shared and has an emoji in its title.
    return { SceneNote("n1", "Baustelle Nord", "Schlüssel für Container 3 liegt bei Herrn Krause.\nMontag 7:00 Übergabe.", 0, 12),
        SceneNote("n2", "Rückruf Statik", "Frau Berger wegen der Deckenlasten im 2. OG anrufen.", 0xFFBFE3FF, 11),
        SceneNote("n3", "", "Ohne Titel: Bestellung Dämmplatten prüfen (Lieferschein fehlt).", 0xFFCDEFC4, 9),
        SceneNote("n4", "Team-Meeting 🗓", "Agenda: Termine, Urlaubsplanung, neue Baustelle Süd.", 0xFFFFCFE3, 8, true),
        SceneNote("n5", "Zugangsdaten WLAN Baubüro", "Netz: Baubuero-Gast\nHinweis im Aushang", 0, 5) };
}

std::unique_ptr<QWidget> NotesScene(const GalleryScenes::TSceneOptions& AOptions, bool AList)
{
    auto frame = std::make_unique<UI::TVelNotesFrame>();
    // Width and height fall back separately: a width of 0 with a height of 800 gives 1300 x 800.
    frame->resize(AOptions.Width > 0 ? AOptions.Width : 1300, AOptions.Height > 0 ? AOptions.Height : 640);
    frame->RefreshLocalization();
    if (AOptions.Dark) {
        // The board gets its dark colours in a call of its own, besides the one for the frame.
        // Without the dark option neither call is made and both keep the colours they were built
        // with.
        frame->Board()->ApplyPalette(0xFF1F2428, 0xFF262C31, 0xFFE6E6E6, 0xFFA0A8B0, 0xFF3A4148, 0xFF264F78, 0xFF2D3A45, 0xFF4C9BE8);
        frame->ApplyPalette(0xFF1F2428, 0xFF22272B, 0xFF262C31, 0xFFE6E6E6, 0xFFA0A8B0, 0xFF3A4148, 0xFFE6E6E6, 0xFFA0A8B0, 0xFF3A4148);
    }
    frame->ApplyNotes(SceneNotes());
    // Only the list scene switches the view; the card scene relies on the view the frame starts
    // with.
    if (AList)
        frame->SetListView();
    return frame;
}

// The return type is written out because the local pointer has the type of the frame; returning it
// converts it to the unique_ptr<QWidget> and passes ownership on.
const GalleryScenes::Registration tasks("tasksframe.detailed",
    "tasks frame 1300 x 640, detailed view: own and shared tasks with states, priorities, dates and categories",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<UI::TVelTasksFrame>();
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 1300, AOptions.Height > 0 ? AOptions.Height : 640);
        frame->SetViewMode(UI::vtvmDetailed);
        if (AOptions.Dark)
            frame->ApplyPalette(0xFF1F2428, 0xFF22272B, 0xFFE6E6E6, 0xFF3A4148, 0xFFE6E6E6, 0xFF3A4148);
        // The five samples each have a different state. The last passes an empty category text
        // only to reach the sharing parameter behind it, and a default TDateTime as its due date.
        frame->ApplyTasks({ SceneTask("t1", "Angebot Dachsanierung prüfen", Domain::tsInProgress, Domain::mpHigh,
                                Core::TDateTime::Encode(2024, 3, 14), "Kunde"),
            SceneTask("t2", "Bautagebuch KW 11 abschließen", Domain::tsNotStarted, Domain::mpNormal, Core::TDateTime::Encode(2024, 3, 15)),
            SceneTask("t3", "Rechnung Gerüstbau freigeben", Domain::tsWaiting, Domain::mpNormal, Core::TDateTime::Encode(2024, 3, 18),
                "Buchhaltung"),
            SceneTask("t4", "Baustellenbegehung Süd", Domain::tsCompleted, Domain::mpLow, Core::TDateTime::Encode(2024, 3, 8)),
            SceneTask("t5", "Urlaubsplanung Sommer", Domain::tsDeferred, Domain::mpNormal, Core::TDateTime(), "", true) });
        return frame;
    });

const GalleryScenes::Registration notesCards("notesframe.cards",
    "notes frame 1300 x 640: five notes as cards in their colours, the first selected, the status line describing it",
    [](const GalleryScenes::TSceneOptions& AOptions) { return NotesScene(AOptions, false); });

const GalleryScenes::Registration notesList("notesframe.list", "notes frame 1300 x 640: the same notes as a list",
    [](const GalleryScenes::TSceneOptions& AOptions) { return NotesScene(AOptions, true); });

}

namespace {

const GalleryScenes::Registration noteDialog("notedialog.blue",
    "note dialog 760 x 640: a blue note with a title, two paragraphs and the saved state line",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<Velmora::UI::TVelNoteDialog>();
        Velmora::Domain::TNote note;
        note.Id = "n2";
        note.Subject = "Rückruf Statik";
        // The doubled line break leaves an empty line between the two paragraphs.
        note.Body = "Frau Berger wegen der Deckenlasten im 2. OG anrufen.\n\nUnterlagen: Plan 14b, Lastannahmen vom 4. März.";
        note.Color = Velmora::UI::NoteBlue;
        dialog->BeginEdit(note);
        return dialog;
    });

}
