// The task dialog: a task assigned to a colleague and waiting for the answer, and a shared
// task shown read-only.

#include "../GalleryScene.h"

#include "Core/DateTime.h"
#include "UI/Dialogs/Task/TaskDialog.h"

#include <memory>

namespace {

using namespace Velmora;

// Fills a task dialog from a task built in memory, with one flag choosing between the two scenes.
// Both share the dates, effort, billing data and text; the flag changes the subject and decides
// between owner and assignee. The dialog's clock is replaced first, then the task is completed,
// and BeginEdit passes it to the dialog as the last step.
std::unique_ptr<QWidget> MakeTaskScene(const GalleryScenes::TSceneOptions&, bool AReadOnly)
{
    auto dialog = std::make_unique<UI::TVelTaskDialog>();
    // Set before BeginEdit, so code that asks this clock gets 16 December 2026, 10:00, on every
    // run: two days after the task's start and six before it is due.
    dialog->Editor().FNowLocal = [] { return Core::TDateTime::Encode(2026, 12, 16, 10, 0); };
    Domain::TMailTask task;
    task.Id = "6f1c2b9e-4a51-4d8e-9c1b-2f0d7f5e8a10";
    task.Subject = AReadOnly ? "Budgetplanung 2027 (Team)" : "Messestand vorbereiten";
    task.StartUtc = Core::TDateTime::Encode(2026, 12, 14);
    task.DueUtc = Core::TDateTime::Encode(2026, 12, 22);
    task.State = Domain::tsInProgress;
    task.Priority = Domain::mpHigh;
    task.PercentComplete = 40;
    // Planned work is 8 hours and actual work 2.5 hours. That ratio would be about 31 %, so the 40
    // % above is a value of its own and not derived from the minutes.
    task.TotalWorkMinutes = 480;
    task.ActualWorkMinutes = 150;
    task.BillingInformation = "Projekt 4711";
    task.Companies = "Muster GmbH";
    task.Body = "Standfläche bestätigen, Prospekte drucken lassen und die Aufbauzeiten abstimmen.";
    task.Categories = "Messe";
    // The cases exclude each other: a read-only task gets an owner and no assignee, an assigned
    // one keeps the default sharing flags.
    if (AReadOnly) {
        task.IsShared = true;
        task.IsReadOnly = true;
        task.OwnerAddress = "finanzen@example.org";
    } else {
        task.Assignee = "lena.berger@example.org";
        task.AssignmentState = Domain::tasWaitingForAcceptance;
    }
    dialog->BeginEdit(task);
    return dialog;
}

const GalleryScenes::Registration kTaskAssigned("taskdialog.assigned",
    "Task dialog: a task assigned to a colleague, waiting for acceptance, with effort and billing details",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeTaskScene(AOptions, false); });
const GalleryScenes::Registration kTaskReadOnly("taskdialog.readonly",
    "Task dialog: a shared task, read-only, the status bar explaining it",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeTaskScene(AOptions, true); });

}
