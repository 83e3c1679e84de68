// The help dialog on its start page, after a search and on the shortcut table, and the
// feedback dialog prefilled from a synchronisation error and after a refusal.

#include "../GalleryScene.h"

#include "UI/Help/FeedbackDialog.h"
#include "UI/Help/HelpDialog.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <memory>

namespace {

using namespace Velmora;

std::unique_ptr<QWidget> HelpDialogScene(const char* ATopic, const char* ASearch)
{
    auto dialog = std::make_unique<UI::TVelmoraHelpDialog>();
    dialog->Prepare(ATopic);
    // Shown at its size first, so that the page is laid out at the viewer's width.
    dialog->show();
    QCoreApplication::processEvents();
    if (ASearch) {
        dialog->SearchEdit()->setText(QString::fromUtf8(ASearch));
        dialog->Presenter().SearchButtonClick();
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 && !dialog->Viewer()->Viewport()->FLoadingText.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return dialog;
}

const GalleryScenes::Registration helpStart("helpdialog.start", "help dialog 1000 x 680 on the start page",
    [](const GalleryScenes::TSceneOptions&) { return HelpDialogScene("start", nullptr); });

const GalleryScenes::Registration helpSearch("helpdialog.search", "help dialog after searching \"IMAP\"",
    [](const GalleryScenes::TSceneOptions&) { return HelpDialogScene("start", "IMAP"); });

const GalleryScenes::Registration helpShortcuts("helpdialog.shortcuts", "help dialog on the shortcut table",
    [](const GalleryScenes::TSceneOptions&) { return HelpDialogScene("shortcuts", nullptr); });

// A client that refuses every ticket with the service's words.
class TGalleryRefusingClient final : public Infrastructure::ISupportTicketClient {
public:
    Infrastructure::TSupportTicketResult Submit(const Infrastructure::TSupportTicket&) override
    {
        return {true, false, {}, false, "Der Support-Dienst ist gerade nicht erreichbar."};
    }
};

TGalleryRefusingClient& GalleryRefusingClient()
{
    static TGalleryRefusingClient client;
    return client;
}

const GalleryScenes::Registration feedbackBug("feedback.bug", "feedback dialog 720 x 590 prefilled from a sync error",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelmoraFeedbackDialog>();
        dialog->Presenter().Prepare(&GalleryRefusingClient(), UI::fkBug, GalleryScenes::GalleryText("Synchronisationsfehler in Velmora"),
            "Bei der Synchronisierung wurden 2 Fehler festgestellt.\nBereich: E-Mail-Synchronisierung\n\nTechnische Meldung:\n"
            "IMAP: Verbindung abgelehnt",
            "operation=sync; pim_included=False; error_count=2");
        return dialog;
    });

const GalleryScenes::Registration feedbackError("feedback.error", "feedback dialog with the status after a refusal",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelmoraFeedbackDialog>();
        UI::TVelmoraFeedbackDialog* view = dialog.get();
        view->Presenter().Prepare(&GalleryRefusingClient(), UI::fkWish, "Kalender drucken", "Ein Monatsblatt als PDF.", "");
        view->Presenter().SendButtonClick();
        // The refusal comes back from the sending thread through the event loop.
        QElapsedTimer waited;
        waited.start();
        while (view->Presenter().Sending() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return dialog;
    });

}
