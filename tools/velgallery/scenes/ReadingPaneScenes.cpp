// The reading pane without a store: a newsletter's header with avatar and categories,
// the bar for its blocked remote images and its prepared body; and the empty pane.

#include "../GalleryScene.h"

#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLayout>

#include <memory>

namespace {

using namespace Velmora;

// Builds a reading pane, either empty or filled from a hand-made message, and returns it to the
// gallery as its owner. Size and palette are set first and apply to both variants. The filled
// variant then sets the header, the categories and the images bar, and prepares the HTML last,
// because that step needs the final width of the body. Both registrations call this one function
// and differ only in the flag.
std::unique_ptr<QWidget> MakePane(const GalleryScenes::TSceneOptions& AOptions, bool AWithMessage)
{
    auto pane = std::make_unique<UI::TVelmoraReadingPane>();
    // A width or height of zero or less in the options means the scene's own default, 560 x 480.
    pane->resize(AOptions.Width > 0 ? AOptions.Width : 560, AOptions.Height > 0 ? AOptions.Height : 480);
    // A child widget does not paint its Window colour by itself; with this set, the palette chosen
    // below fills the background.
    pane->setAutoFillBackground(true);
    if (AOptions.Dark) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, QColor(0x1F, 0x23, 0x29));
        palette.setColor(QPalette::WindowText, QColor(0xE6, 0xEA, 0xF0));
        pane->setPalette(palette);
    }
    if (!AWithMessage)
        return pane;
    Domain::TMailMessage message;
    message.Subject = "Neuheiten im Dezember – Winterkollektion";
    message.FromName = "Gärtnerei Süßholz";
    message.FromAddress = "news@gaertnerei-suessholz.example";
    message.ToAddresses = "Jörg Weißenborn <joerg@example.test>";
    message.ReceivedUtc = Core::TDateTime::Encode(2026, 12, 14, 9, 45);
    pane->SetHeaderVisible(true);
    pane->ShowHeaderTexts(UI::ReadingPaneHeaderTextsOf(message));
    pane->ShowSenderIdentity(message.FromName, message.FromAddress, {}, {});
    pane->ShowCategoryText(std::string("Newsletter") + UI::ReadingPaneCategorySeparator + "Garten");
    pane->SetRemoteImagesBarVisible(true);
    pane->HideCentreLabel();
    const std::string html = "<html><body style=\"font-family:sans-serif\"><h2>Winterkollektion</h2>"
                             "<p>Christrosen, Amaryllis und Tannengrün sind eingetroffen.</p>"
                             "<img src=\"https://images.gaertnerei-suessholz.example/banner.jpg\" width=\"480\" height=\"120\">"
                             "<p>Ihre Gärtnerei Süßholz</p></body></html>";
    pane->Body().SetBodyVisible(true);
    // The body is laid out for the width the pane gives it, as it is once the pane shows.
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    // Activating the layout applies it at once instead of waiting for the event loop. The viewport
    // width read on the next line would otherwise be the one from before the layout.
    pane->layout()->activate();
    pane->Body().ShowPreparedHtml(HtmlViewer::PrepareHtmlDocumentForViewport(html, pane->Body().ViewportWidth()));
    return pane;
}

const GalleryScenes::Registration kNewsletter("readingpane.newsletter-blocked",
    "Reading pane: header with avatar and categories, blocked remote images, body",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakePane(AOptions, true); });
const GalleryScenes::Registration kEmpty("readingpane.empty", "Reading pane before anything is selected",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakePane(AOptions, false); });

}
