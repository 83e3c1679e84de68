// The compose window at its designed 1120 x 820 with the ribbon as its caption bar: a new
// message, a reply with its quote and a picture signature, the plain-text mode, the Bcc row
// and the attachment panel with three chips. The window is unbound: an opened draft needs
// no store, and the sender row is put in by hand.

#include "../GalleryScene.h"

#include "Application/Compose/ComposeContent.h"
#include "Domain/MailEntities.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QComboBox>

#include <memory>
#include <string>

namespace {

using namespace Velmora;

// A 12 x 12 blue square as PNG.
constexpr const char* kGalleryComposeLogo =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAMCAIAAADZF8uwAAAAE0lEQVR4nGPQDp9FEDGMKhqMigBT4p/BVz7D8wAAAABJRU5ErkJggg==";

// Makes the HTML message the window scenes start from. A scene that needs plain text or further
// recipients changes the returned copy before it hands it to GalleryComposeForm.
Domain::TMailMessage GalleryComposeMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABodyHtml)
{
    Domain::TMailMessage message;
    message.Id = "gallery-compose-message";
    message.FromName = "Ines Berger";
    message.FromAddress = "ines@example.org";
    message.ToAddresses = ATo;
    message.Subject = ASubject;
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = ABodyHtml;
    return message;
}

// Opens AMessage as a draft in an unshown form. All message fields have to be set before this
// call, because the scenes do not load the message a second time.
std::unique_ptr<UI::TVelComposeForm> GalleryComposeForm(const Domain::TMailMessage& AMessage)
{
    auto form = std::make_unique<UI::TVelComposeForm>();
    // Keeps a remembered window placement from replacing the size set next, so the picture always
    // has the same dimensions.
    form->FRestorePlacementOnShow = false;
    form->resize(1120, 820);
    form->BeginEditDraft(AMessage);
    // Added after the draft is loaded, since no bound account supplies a sender.
    form->FromCombo()->addItem(QStringLiteral("Ines Berger <ines@example.org>"));
    form->FromCombo()->setCurrentIndex(0);
    return form;
}

// The data attribute marks the block as a signature inside the body, so it has to stay on the
// outer element. The logo is embedded as a data URL and drawn at 48 x 48, four times its own 12 x
// 12, so the scene needs no file.
const std::string kGallerySignature = std::string("<div data-velmora-signature=\"1\" style=\"margin:0;line-height:1.18;font-family:'Tervane Sans',Arial,sans-serif\">"
                                                  "<p>Viele Grüße<br>Ines Berger<br>Vertrieb</p><img src=\"data:image/png;base64,")
    + kGalleryComposeLogo + "\" width=\"48\" height=\"48\" alt=\"Logo\"></div>";

const GalleryScenes::Registration newMessage("compose.new",
    "compose window 1120 x 820: a new message with one recipient, a subject, two paragraphs and the signature",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The body is built as a whole: the two paragraphs, an empty line, then the signature
        // block.
        return GalleryComposeForm(GalleryComposeMessage("anna.berger@example.org", "Angebot für März",
            "<p style=\"margin:0;line-height:1.18\">Hallo Anna,</p><p style=\"margin:0;line-height:1.18\">anbei das Angebot für März. "
            "Passt dir ein Termin am Freitag?</p><br>" + kGallerySignature));
    });

const GalleryScenes::Registration reply("compose.reply-signature",
    "compose window: a reply with the typing paragraph, a picture signature and the quoted original",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        const std::string quote = "<div style=\"margin-top:16px;padding:10px 0 0 12px;border-top:1px solid #d9d9d9;border-left:2px solid #d9d9d9;color:#444\">"
                                  "<div><strong>Von:</strong> Max Krause &lt;max@example.org&gt;</div><div><strong>Betreff:</strong> Termin</div>"
                                  "<p>Hallo Ines,</p><p>passt dir Freitag um 10 Uhr?</p><p>Gruß, Max</p></div>";
        // The order is that of an answer written on top: own text, signature, empty lines, quote.
        // The quote goes through the application's own WrapQuotedOriginal, so the scene follows
        // that markup without repeating it.
        return GalleryComposeForm(GalleryComposeMessage("max@example.org", "AW: Termin",
            "<p style=\"margin:0;line-height:1.18\">Ja, Freitag um 10 Uhr passt.</p>" + kGallerySignature + "<br><br>"
                + Application::WrapQuotedOriginal(quote)));
    });

const GalleryScenes::Registration plain("compose.plain-text",
    "compose window in plain-text mode: the text on the markup editor's page preview",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        Domain::TMailMessage message = GalleryComposeMessage("team@example.org", "Einkaufsliste", "");
        // Overrides the HTML kind set by GalleryComposeMessage. The text then goes into BodyText,
        // and BodyHtml stays empty.
        message.BodyKind = Domain::mbkPlainText;
        message.BodyText = "Es fehlen noch:\r\n- Brot\r\n- Milch\r\n\r\nViele Grüße\r\nInes";
        return GalleryComposeForm(message);
    });

const GalleryScenes::Registration bcc("compose.bcc",
    "compose window with the Bcc row shown (the header grows by one row)",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        Domain::TMailMessage message = GalleryComposeMessage("anna.berger@example.org", "Einladung",
            "<p style=\"margin:0;line-height:1.18\">Hallo zusammen,</p><p style=\"margin:0;line-height:1.18\">die Einladung folgt.</p>");
        message.CcAddresses = "bernd@example.org";
        // Nothing here asks for the Bcc row; a filled address in the draft is what brings it up.
        // It therefore has to be set before the form is built.
        message.BccAddresses = "chef@example.org";
        return GalleryComposeForm(message);
    });

const GalleryScenes::Registration attachments("compose.attachments",
    "compose window with the attachment panel: three chips (PDF, spreadsheet, picture)",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryComposeForm(GalleryComposeMessage("anna.berger@example.org", "Unterlagen",
            "<p style=\"margin:0;line-height:1.18\">Hallo Anna,</p><p style=\"margin:0;line-height:1.18\">anbei die Unterlagen.</p>"));
        const QString folder = QDir::temp().filePath(QStringLiteral("velgallery-compose"));
        // Succeeds as well when the folder is already there from an earlier run.
        QDir().mkpath(folder);
        // The sizes are chosen in bytes for round figures on the chips: 245760 is 240 x 1024,
        // 38912 is 38 x 1024 and 1572864 is 1.5 x 1024 x 1024.
        const std::pair<const char*, int> files[] = { { "Angebot März.pdf", 245760 }, { "Preisliste 2027.xlsx", 38912 },
            { "Lageplan.png", 1572864 } };
        for (const auto& [name, size] : files) {
            // The names are UTF-8 because of the umlaut in "März", so they are converted
            // explicitly.
            const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
            QFile file(path);
            // WriteOnly truncates, so a repeated run gives the same sizes and does not append. The
            // content is only filler; name and length are what the scene needs.
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray(size, 'x'));
                // Closing writes out the buffered bytes before AttachFile looks at the file on
                // disk.
                file.close();
            }
            form->AttachFile(path.toStdString());
        }
        return form;
    });

}

namespace {

// The new message and the plain-text mode in English (the interface's own texts).
const GalleryScenes::Registration newMessageEnglish("compose.new-en",
    "compose window in English: a new message with one recipient, a subject, two paragraphs and the signature",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The language is set for the program and not for one form, so it comes before the form is
        // built. Nothing in the scene switches it back afterwards.
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), "en");
        auto form = GalleryComposeForm(GalleryComposeMessage("anna.berger@example.org", "Offer for March",
            "<p style=\"margin:0;line-height:1.18\">Hello Anna,</p><p style=\"margin:0;line-height:1.18\">here is the offer for March. "
            "Would Friday suit you?</p><br>" + kGallerySignature));
        // Applies the English texts to the finished form, including controls filled while it was
        // being built.
        form->RefreshLocalization();
        return form;
    });

const GalleryScenes::Registration plainEnglish("compose.plain-text-en",
    "compose window in English in plain-text mode, with a table line",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), "en");
        Domain::TMailMessage message = GalleryComposeMessage("team@example.org", "Shopping list", "");
        message.BodyKind = Domain::mbkPlainText;
        // The three lines with bars form one table: header, separator, one row. The empty line
        // after them ends it, so the greeting is not taken for another row.
        message.BodyText = "Still missing:\r\n| Item | Count |\r\n| --- | --- |\r\n| Bread | 2 |\r\n\r\nRegards\r\nInes";
        auto form = GalleryComposeForm(message);
        form->RefreshLocalization();
        return form;
    });

}
