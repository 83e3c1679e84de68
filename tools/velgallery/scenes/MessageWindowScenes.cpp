// The reading pane's images menu and its failure bar, the attachment strip's context
// menu, the meeting proposal dialog and the message window, each without a store.

#include "../GalleryScene.h"

#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QAction>
#include <QtGui/QPalette>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>

#include <memory>

namespace {

using namespace Velmora;

// Starts from the widget's own palette and replaces six roles, so all other roles keep their
// former colours.
void DarkPalette(QWidget& AWidget)
{
    QPalette palette = AWidget.palette();
    palette.setColor(QPalette::Window, QColor(0x1F, 0x23, 0x29));
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xEA, 0xF0));
    palette.setColor(QPalette::Base, QColor(0x26, 0x2B, 0x31));
    palette.setColor(QPalette::Text, QColor(0xE6, 0xEA, 0xF0));
    palette.setColor(QPalette::Button, QColor(0x2A, 0x30, 0x38));
    palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xEA, 0xF0));
    AWidget.setPalette(palette);
}

// Builds the pane shared by the menu and failure bar scenes: a header, a sender and the bar for
// remote images, but no body. It returns the concrete type, because the callers go on to use the
// pane's own methods.
std::unique_ptr<UI::TVelmoraReadingPane> MakePane(const GalleryScenes::TSceneOptions& AOptions)
{
    auto pane = std::make_unique<UI::TVelmoraReadingPane>();
    pane->resize(AOptions.Width > 0 ? AOptions.Width : 560, AOptions.Height > 0 ? AOptions.Height : 360);
    // Makes the pane paint its palette's window colour, which is what lets the dark palette show
    // behind its contents.
    pane->setAutoFillBackground(true);
    if (AOptions.Dark)
        DarkPalette(*pane);
    Domain::TMailMessage message;
    message.Subject = "Neuheiten im Dezember – Winterkollektion";
    message.FromName = "Gärtnerei Süßholz";
    message.FromAddress = "news@gaertnerei-suessholz.example";
    message.ToAddresses = "Jörg Weißenborn <joerg@example.test>";
    // A fixed date, so the header reads the same on every run.
    message.ReceivedUtc = Core::TDateTime::Encode(2026, 12, 14, 9, 45);
    pane->SetHeaderVisible(true);
    pane->ShowHeaderTexts(UI::ReadingPaneHeaderTextsOf(message));
    pane->ShowSenderIdentity(message.FromName, message.FromAddress, {}, {});
    pane->SetRemoteImagesBarVisible(true);
    pane->HideCentreLabel();
    return pane;
}

std::unique_ptr<QWidget> MakeImagesMenu(const GalleryScenes::TSceneOptions& AOptions)
{
    // The menu is a popup of its own; the scene shows it as the pane leaves it on opening.
    auto pane = MakePane(AOptions);
    QMenu* menu = pane->RemoteImagesMenu();
    // Sets the text by hand. The domain in it must match the sender's address in MakePane.
    pane->TrustDomainAction()->setText(
        QString::fromUtf8("Die Domäne @gaertnerei-suessholz.example zur Liste sicherer Absender hinzufügen"));
    auto holder = std::make_unique<QWidget>();
    holder->setAutoFillBackground(true);
    if (AOptions.Dark)
        DarkPalette(*holder);
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A QMenu is normally a popup window. The Qt::Widget flag turns it into an ordinary child that
    // the layout can place.
    menu->setParent(holder.get(), Qt::Widget);
    layout->addWidget(menu);
    // Changing the parent hides a widget, so the menu has to be shown again.
    menu->show();
    // The layout has no margins, so at this size the menu fills the holder exactly.
    holder->resize(menu->sizeHint());
    // The pane stays alive with the holder, so the menu's actions do.
    pane->setParent(holder.get());
    // Without an explicit hide, the pane would appear together with the holder and cover the menu
    // or lie beneath it.
    pane->hide();
    // The holder owns the pane as its Qt parent by now. Giving up the pointer keeps the pane from
    // being deleted here, which would take the menu's actions with it.
    pane.release();
    return holder;
}

std::unique_ptr<QWidget> MakeFailureBar(const GalleryScenes::TSceneOptions& AOptions)
{
    auto pane = MakePane(AOptions);
    // Replaces the texts of the bar that MakePane has already made visible; no image load is
    // attempted.
    pane->ShowRemoteImagesBarTexts("Externe Bilder konnten nicht geladen werden. Es wurde nichts freigegeben.", "Erneut versuchen");
    return pane;
}

// Works like MakeImagesMenu: the menu is placed in a holder, and the hidden pane is handed to the
// same holder so that it lives as long as the menu.
std::unique_ptr<QWidget> MakeAttachmentMenu(const GalleryScenes::TSceneOptions& AOptions)
{
    auto pane = MakePane(AOptions);
    Domain::TMailAttachment first;
    first.Id = "7b2d3f5a-0000-4000-8000-000000000801";
    first.FileName = "Angebot Winterkollektion.pdf";
    first.SizeBytes = 482113;
    first.LocalPath = "/nicht/vorhanden/angebot.pdf";
    // Copied from the first, so both share the local path; id, name and size are then replaced.
    Domain::TMailAttachment second = first;
    second.Id = "7b2d3f5a-0000-4000-8000-000000000802";
    second.FileName = "Pflanzplan.xlsx";
    second.SizeBytes = 23811;
    // The attachments go in before the context menu is fetched, so that the menu belongs to a
    // filled strip.
    pane->ShowAttachments({ first, second });
    QMenu* menu = pane->AttachmentContextMenu();
    auto holder = std::make_unique<QWidget>();
    holder->setAutoFillBackground(true);
    if (AOptions.Dark)
        DarkPalette(*holder);
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    menu->setParent(holder.get(), Qt::Widget);
    layout->addWidget(menu);
    menu->show();
    holder->resize(menu->sizeHint());
    pane->setParent(holder.get());
    pane->hide();
    // Must follow setParent: only then does the holder take over deleting the pane.
    pane.release();
    return holder;
}

std::unique_ptr<QWidget> MakeProposal(const GalleryScenes::TSceneOptions& AOptions)
{
    auto dialog = std::make_unique<UI::TVelMeetingProposalDialog>();
    // Replaces the dialog's clock and must come before PrepareProposal. With the time fixed at 14
    // December 2026, 16:20, the proposal falls on 15 December, 09:00 to 10:00, on every run.
    dialog->FNowLocal = [] { return Core::TDateTime::Encode(2026, 12, 14, 16, 20); };
    dialog->PrepareProposal();
    if (AOptions.Dark)
        DarkPalette(*dialog);
    // Only the dark option is used; the dialog keeps its own size.
    return dialog;
}

const GalleryScenes::Registration kImagesMenu("readingpane.images-menu",
    "Reading pane: the images menu (download, settings, trust sender or domain, view in browser)", MakeImagesMenu);
const GalleryScenes::Registration kFailureBar("readingpane.images-failed",
    "Reading pane: the bar after a failed image load, with Erneut versuchen", MakeFailureBar);
const GalleryScenes::Registration kAttachmentMenu("readingpane.attachment-menu",
    "Reading pane: the attachment strip's context menu (open, save as, save all)", MakeAttachmentMenu);
const GalleryScenes::Registration kProposal("meetingproposal.default",
    "Meeting proposal dialog: tomorrow 09:00 to 10:00 proposed, an empty comment", MakeProposal);

}

// The message window as "Öffnen" shows a message, without a store: its ribbon, the header,
// an attachment, the bar for blocked remote images and the prepared body, in German and in
// English.

namespace {

// Fills the window step by step, then lays it out, and prepares the body last, because the
// preparation needs the final width. The dark option has no effect here.
std::unique_ptr<QWidget> MakeMessageWindow(const GalleryScenes::TSceneOptions& AOptions, const char* ALanguage)
{
    // Loads the texts before the form is built. LocalizeForm and the LocalizedText calls below
    // look them up in this shared catalogue, not in the form, so a later call would leave them in
    // another language.
    UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag(ALanguage));
    auto form = std::make_unique<UI::TVelMessageForm>();
    UI::LocalizeForm(form.get());
    form->resize(AOptions.Width > 0 ? AOptions.Width : 980, AOptions.Height > 0 ? AOptions.Height : 720);
    Domain::TMailMessage message;
    message.Subject = "Neuheiten im Dezember – Winterkollektion";
    message.FromName = "Gärtnerei Süßholz";
    message.FromAddress = "news@gaertnerei-suessholz.example";
    message.ToAddresses = "Jörg Weißenborn <joerg@example.test>";
    message.ReceivedUtc = Core::TDateTime::Encode(2026, 12, 14, 9, 45);
    form->ShowCaption(message.Subject);
    form->ShowHeader(UI::ReadingPaneHeaderTextsOf(message), "Newsletter");
    Domain::TMailAttachment attachment;
    attachment.FileName = "Preisliste-Winter.pdf";
    // 184320 bytes are exactly 180 x 1024.
    attachment.SizeBytes = 184320;
    form->ShowAttachments({ attachment });
    // The bar is switched on by this call; it does not depend on the image in the HTML further
    // down.
    form->ShowRemoteImagesBar(true,
        UI::LocalizedText("mailFrame.remoteImagesBlocked", "Externe Bilder wurden zum Schutz Ihrer Privatsphäre blockiert."),
        UI::LocalizedText("mailFrame.downloadImages", "Bilder herunterladen"));
    // Two groups of commands are switched on; the other states keep their defaults.
    UI::TMessageWindowCommandStates states;
    states.MessageCommands = true;
    states.SaveAttachment = true;
    form->ApplyCommandStates(states);
    const std::string html = "<html><body style=\"font-family:sans-serif\"><h2>Winterkollektion</h2>"
                             "<p>Christrosen, Amaryllis und Tannengrün sind eingetroffen.</p>"
                             "<img src=\"https://images.gaertnerei-suessholz.example/banner.jpg\" width=\"480\" height=\"120\">"
                             "<p>Ihre Gärtnerei Süßholz</p></body></html>";
    form->Body().SetBodyVisible(true);
    // Laid out for the width the window gives the body, as it is once the window shows.
    form->setAttribute(Qt::WA_DontShowOnScreen);
    // Showing the form without putting it on screen gives it a real layout pass.
    form->show();
    // Applies the geometry now instead of at the next pass of the event loop. A form without a
    // layout skips this.
    if (form->layout())
        form->layout()->activate();
    // The HTML is prepared for a given width, so the viewport is measured only after the layout
    // has been applied. Measured earlier, the body would be prepared for a width it does not have.
    form->Body().ShowPreparedHtml(HtmlViewer::PrepareHtmlDocumentForViewport(html, form->Body().ViewportWidth()));
    return form;
}

// Both scenes share one function and differ only in the language tag. The subject, sender and body
// stay German in either case, as they are data and not program texts.
const GalleryScenes::Registration kMessageWindow("messagewindow.newsletter",
    "Message window: ribbon, header, an attachment, blocked remote images and the body",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeMessageWindow(AOptions, "de"); });
const GalleryScenes::Registration kMessageWindowEnglish("messagewindow.newsletter-en",
    "the message window in English", [](const GalleryScenes::TSceneOptions& AOptions) { return MakeMessageWindow(AOptions, "en"); });

}
