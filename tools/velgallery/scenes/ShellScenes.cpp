// The shell's small windows: the start-up splash at a few steps of the start and the
// shutdown progress window while it waits for a stage.

#include "../GalleryScene.h"

#include "UI/Shell/ShutdownDialog.h"
#include "UI/Shell/StartupForm.h"

#include <QtWidgets/QWidget>

namespace {

// Each Registration object pairs a scene name and a description with a lambda that builds the
// window. The three splash scenes go through one helper and differ only in the two texts and the
// progress they hand to SetStep, while the shutdown scene builds its own dialog. The widgets are
// created inside the lambdas and not as namespace-scope objects, because Qt needs its application
// object before a QWidget can be constructed. The finished window leaves as a unique_ptr, so
// whoever calls the lambda owns it.
std::unique_ptr<QWidget> Splash(const QString& AStatus, const QString& ADetail, float AProgress)
{
    auto form = std::make_unique<Velmora::UI::TVelmoraStartupForm>();
    form->SetStep(AStatus, ADetail, AProgress);
    return form;
}

const GalleryScenes::Registration splashStart("splash.start", "the start-up splash as it first appears",
    [](const GalleryScenes::TSceneOptions&) {
        return Splash(GalleryScenes::GalleryQText("Oberfläche wird vorbereitet"),
            GalleryScenes::GalleryQText("Fenster, Design und lokale Einstellungen werden geladen …"), 0.08f);
    });

const GalleryScenes::Registration splashMailboxes("splash.mailboxes", "the splash while the mailboxes open (0.89)",
    [](const GalleryScenes::TSceneOptions&) {
        return Splash(GalleryScenes::GalleryQText("Postfächer werden geöffnet"),
            GalleryScenes::GalleryQText("Lokale Mail-, Kalender- und Kontaktdaten werden verbunden …"), 0.89f);
    });

const GalleryScenes::Registration splashLongStatus("splash.long-status", "a status too long for its line is cut",
    [](const GalleryScenes::TSceneOptions&) {
        // QString::fromUtf8 decodes the literal's bytes, so the source has to stay UTF-8 for the
        // umlauts to survive. The two adjacent literals of the detail text join into one argument,
        // and the blank at the end of the first keeps "dem" and "Status" apart.
        return Splash(QString::fromUtf8("Ein sehr langer Statustext, der nicht in die Zeile passt und gekürzt wird"),
            QString::fromUtf8("Ein Detailtext über mehrere Zeilen, damit sich zeigt, wie der Umbruch unter dem "
                              "Status aussieht, bevor der Fortschrittsbalken kommt."),
            0.5f);
    });

const GalleryScenes::Registration shutdownWaiting("shutdown.waiting", "the shutdown window during a stage",
    [](const GalleryScenes::TSceneOptions&) {
        auto dialog = std::make_unique<Velmora::UI::TVelShutdownDialog>();
        dialog->SetStep(GalleryScenes::GalleryQText("Postausgang wird abgeschlossen …"),
            GalleryScenes::GalleryQText("Gesendete Nachrichten werden noch gespeichert. Bitte warten."));
        // Hiding comes last, so the dialog is handed over hidden even if an earlier call made it
        // visible.
        dialog->hide();
        return dialog;
    });

} // namespace
