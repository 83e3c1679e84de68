// The delegate dialog with two delegates, the first in the editor, in German and English.

#include "../GalleryScene.h"

#include "Core/Ids.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <memory>

namespace {

using namespace Velmora;

// Builds one delegate dialog from two delegates made up in memory and registers it twice, in
// German and in English. Both registrations call the same builder, and its flag decides whether
// the English texts are loaded before the dialog is constructed and dropped again before it is
// returned. The caller receives ownership of the finished dialog.
std::unique_ptr<QWidget> GalleryDelegates(bool AEnglish)
{
    if (AEnglish)
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
    auto dialog = std::make_unique<UI::TVelDelegateDialog>();
    Domain::TOutlookDelegate jonas;
    jonas.Id = Core::NewEntityId();
    jonas.UserDisplayName = "Jonas Weber";
    jonas.UserAddress = "jonas.weber@example.org";
    jonas.CalendarLevel = Domain::oplEditor;
    jonas.TasksLevel = Domain::oplEditor;
    jonas.InboxLevel = Domain::oplReviewer;
    jonas.ReceivesMeetingCopies = true;
    jonas.MeetingDelivery = Domain::dmdDelegatesAndSendInformationToMe;
    // The copy carries over the calendar and tasks levels and the meeting delivery. The Id must be
    // replaced, or both entries would share one.
    Domain::TOutlookDelegate team = jonas;
    team.Id = Core::NewEntityId();
    team.UserDisplayName = "";
    team.UserAddress = "assistenz@example.org";
    team.InboxLevel = Domain::oplNone;
    team.ReceivesMeetingCopies = false;
    dialog->ShowCachedDelegates("Anna Berg", { jonas, team });
    dialog->resize(760, 520);
    // LocalizeForm has to run while the English texts are still loaded, so finalizing comes last.
    if (AEnglish) {
        UI::LocalizeForm(dialog.get());
        UI::FinalizeLocalization();
    }
    return dialog;
}

const GalleryScenes::Registration twoDelegates("delegatedialog.two",
    "delegate dialog 760 x 520 with two delegates, the first (Kalender and Aufgaben Bearbeiter, Posteingang Prüfer) selected",
    [](const GalleryScenes::TSceneOptions&) { return GalleryDelegates(false); });

const GalleryScenes::Registration twoDelegatesEnglish("delegatedialog.two-en", "the delegate dialog with two delegates in English",
    [](const GalleryScenes::TSceneOptions&) { return GalleryDelegates(true); });

}
