// The automatic reply dialog with scheduled settings loaded, and busy while it saves, in
// German and English. Every show resets the dialog, so the scenes fill it by a queued call
// after the show (the gallery has no server).

#include "../GalleryScene.h"

#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

using namespace Velmora;

// Builds the automatic reply dialog and returns it before its fields are filled. A zero timer
// fills it once the event loop runs: it adds an account, loads fixed settings and sets the busy or
// the loaded state. In English the language is therefore set up twice, around the building of the
// dialog and again inside the timer call, and closed after each so that it does not stay on for
// other scenes.
std::unique_ptr<QWidget> GalleryReplies(bool ABusy, bool AEnglish)
{
    if (AEnglish)
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
    auto dialog = std::make_unique<UI::TVelAutomaticReplyDialog>();
    // Berlin is two hours ahead of UTC in July, so the period set below, 06:00 UTC on the 1st to
    // 16:00 UTC on the 15th, runs from 08:00 to 18:00 local time.
    dialog->FTimeZone = Domain::TTimeZone::Find("Europe/Berlin");
    UI::TVelAutomaticReplyDialog* shown = dialog.get();
    if (AEnglish) {
        UI::LocalizeForm(shown);
    }
    // The dialog is also the timer's context object: if it is destroyed first, Qt drops the call
    // and the raw pointer is not used. The flags are captured by value because this function has
    // returned by then.
    QTimer::singleShot(0, shown, [shown, ABusy, AEnglish] {
        if (AEnglish)
            UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        shown->AccountCombo()->addItem(QStringLiteral("Anna Berg <anna.berg@example.org>"));
        Domain::TAutomaticReplySettings settings;
        settings.Enabled = true;
        settings.Scheduled = true;
        settings.StartUtc = Core::TDateTime::Encode(2026, 7, 1, 6, 0);
        settings.EndUtc = Core::TDateTime::Encode(2026, 7, 15, 16, 0);
        settings.InternalMessage = "Ich bin bis zum 15. Juli im Urlaub. In dringenden Fällen hilft Ihnen Jonas Weber weiter.";
        settings.ExternalMessage = "Vielen Dank für Ihre Nachricht. Ich bin ab dem 16. Juli wieder erreichbar.";
        settings.ExternalAudience = "all";
        shown->ShowSettings(settings);
        if (ABusy)
            shown->SetBusy(true, "automaticReplies.saving", "Einstellungen werden auf dem Server gespeichert …");
        else
            shown->SetBusy(false, "automaticReplies.loaded", "Servereinstellungen wurden geladen.");
        // Set after SetBusy and ShowSettings, so the button ends up following ABusy whatever those
        // calls did to it.
        shown->SaveButton()->setEnabled(!ABusy);
        if (AEnglish)
            UI::FinalizeLocalization();
    });
    if (AEnglish)
        UI::FinalizeLocalization();
    return dialog;
}

const GalleryScenes::Registration loaded("automaticreplydialog.loaded",
    "automatic reply dialog 620 x 600: scheduled replies for two weeks loaded, all external senders",
    [](const GalleryScenes::TSceneOptions&) { return GalleryReplies(false, false); });

const GalleryScenes::Registration busy("automaticreplydialog.busy",
    "automatic reply dialog while it saves: the account, the inputs and Speichern disabled",
    [](const GalleryScenes::TSceneOptions&) { return GalleryReplies(true, false); });

const GalleryScenes::Registration loadedEnglish("automaticreplydialog.loaded-en", "the loaded automatic reply dialog in English",
    [](const GalleryScenes::TSceneOptions&) { return GalleryReplies(false, true); });

}
