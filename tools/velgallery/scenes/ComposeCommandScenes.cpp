// The compose window's command pages and tools at 1120 x 820: "Text formatieren" with a
// formatted selection, "Einfügen" with the table menu and its size picker open,
// "Überprüfen", "Bildformat" with a picture selected, the find-and-replace bar, the body's
// context menu; and the writing template dialog with a quick part. All unbound.

#include "../GalleryScene.h"

#include "Domain/MailEntities.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/WritingTemplateDialog.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>

#include <memory>
#include <string>

namespace {

using namespace Velmora;

// A 12 x 12 blue square as PNG.
constexpr const char* kGalleryCommandPicture =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAMCAIAAADZF8uwAAAAE0lEQVR4nGPQDp9FEDGMKhqMigBT4p/BVz7D8wAAAABJRU5ErkJggg==";

// Builds the window the compose scenes below share: ABodyHtml goes in as an HTML draft, and the
// form comes back sized but not yet shown. Steps that need a visible window are left to the
// caller, which queues them with GalleryAfterShow.
std::unique_ptr<UI::TVelComposeForm> GalleryCommandForm(const std::string& ABodyHtml)
{
    Domain::TMailMessage message;
    message.Id = "gallery-compose-commands";
    message.FromName = "Ines Berger";
    message.FromAddress = "ines@example.org";
    message.ToAddresses = "anna.berger@example.org";
    message.Subject = "Protokoll der Sitzung";
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = ABodyHtml;
    auto form = std::make_unique<UI::TVelComposeForm>();
    // Has to be off before the window is shown, so that no remembered placement replaces the fixed
    // 1120 x 820. The click points used by the scenes count on that layout.
    form->FRestorePlacementOnShow = false;
    form->resize(1120, 820);
    form->BeginEditDraft(message);
    // No account list is bound to the form, so the sender is added by hand, after the draft is
    // loaded.
    form->FromCombo()->addItem(QStringLiteral("Ines Berger <ines@example.org>"));
    form->FromCombo()->setCurrentIndex(0);
    return form;
}

// Several scenes depend on this exact text: the selection range 28, 10, the click at (400, 52),
// and the single "Termin" that the find bar looks for. Changing words or margins here can move
// what they hit.
const std::string kGalleryCommandBody = "<h2>Protokoll</h2><p style=\"margin:0;line-height:1.18\">Hallo Anna,</p>"
                                        "<p style=\"margin:0;line-height:1.18\">hier die <b>Ergebnisse</b> der Sitzung:</p>"
                                        "<ol><li>Budget freigegeben</li><li>Termin im März</li></ol><p>Viele Grüße<br>Ines</p>";

// After the window shows (the render processes events once).
void GalleryAfterShow(QWidget* AForm, std::function<void()> AStep) { QTimer::singleShot(0, AForm, std::move(AStep)); }

// A left click on the body at APoint (canvas coordinates).
void GalleryClickBody(UI::TVelComposeForm* AForm, QPointF APoint)
{
    // APoint is relative to the canvas inside the viewport, so the events go to that widget and
    // not to the editor around it.
    QWidget* canvas = AForm->BodyHtmlEditor()->Viewport()->Canvas();
    QMouseEvent press(QEvent::MouseButtonPress, APoint, canvas->mapToGlobal(APoint), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Qt reports the buttons still held after the event, so the release names the left button as
    // its cause but carries NoButton as the state.
    QMouseEvent release(QEvent::MouseButtonRelease, APoint, canvas->mapToGlobal(APoint), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so both events can live on the stack and
    // the click is done when the function returns.
    QCoreApplication::sendEvent(canvas, &press);
    QCoreApplication::sendEvent(canvas, &release);
}

// The constructor of this namespace-scope object does the registering; nothing refers to its name
// again. The lambda captures nothing and builds a new window on each call.
const GalleryScenes::Registration formatPage("compose.format-page",
    "compose window on Text formatieren: the font lists, the line height and the toggles of a bold selection in a list",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryCommandForm(kGalleryCommandBody);
        form->Ribbon()->SetActivePageIndex(1);
        // The queued step runs after this function has returned and form has been moved out, so it
        // captures the plain pointer. The form is also the timer's context object: if it is
        // destroyed first, Qt drops the step and raw is not touched.
        UI::TVelComposeForm* raw = form.get();
        GalleryAfterShow(raw, [raw] {
            raw->BodyHtmlEditor()->SelectDocumentTextRange(28, 10);
            // Called after the selection is set, so that the ribbon's fonts and toggles are read
            // from the selected text and not from the earlier caret position.
            raw->RefreshEditorState();
        });
        return form;
    });

const GalleryScenes::Registration insertTable("compose.insert-table-picker",
    "compose window on Einfügen with the table menu and its size picker open",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryCommandForm(kGalleryCommandBody);
        form->Ribbon()->SetActivePageIndex(2);
        UI::TVelComposeForm* raw = form.get();
        GalleryAfterShow(raw, [raw] {
            // The caret behind "Hallo Anna,".
            GalleryClickBody(raw, QPointF(400, 52));
            // The steps build on each other: the ribbon button opens the table menu, the menu
            // entry opens the size picker, and only then is there a picker to preset. Both names
            // have to match those the form gives its buttons.
            velRibbon::TVelRibbonButton* table = raw->RibbonButton("TableButton");
            table->ExecuteCommandFrom(table, true);
            if (velRibbon::TVelRibbonButton* insert = raw->TableMenuItem("InsertTableButton"))
                insert->ExecuteCommandFrom(insert, true);
            // Without a picker the scene still shows the window, just with no size marked.
            if (raw->TableSizePicker())
                raw->TableSizePicker()->SelectSize(4, 3);
        });
        return form;
    });

const GalleryScenes::Registration reviewPage("compose.review-page",
    "compose window on Überprüfen: spelling, word count, dictation, reading aloud, translation and the text suggestion",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryCommandForm(kGalleryCommandBody);
        form->Ribbon()->SetActivePageIndex(4);
        UI::TVelComposeForm* raw = form.get();
        // The click handler is called directly, once the window is up, so the count is taken from
        // the loaded body.
        GalleryAfterShow(raw, [raw] { raw->WordCountButtonClick(); });
        return form;
    });

const GalleryScenes::Registration picturePage("compose.picture-page",
    "compose window on Bildformat with a picture selected in the body",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The explicit std::string is needed because two character pointers cannot be joined with
        // +. The 12 x 12 square is stretched to 160 x 120 so that it is easy to hit.
        auto form = GalleryCommandForm(std::string("<p><img alt=\"Lageplan\" width=\"160\" height=\"120\" src=\"data:image/png;base64,")
            + kGalleryCommandPicture + "\"></p><p>Der Lageplan für Freitag.</p>");
        UI::TVelComposeForm* raw = form.get();
        GalleryAfterShow(raw, [raw] {
            // Half of 160 x 120 is 80 x 60, so this is the centre of a picture whose corner lies
            // at (16, 16). The click comes before the page change, so that the picture page opens
            // with a picture already selected.
            GalleryClickBody(raw, QPointF(96, 76));
            raw->Ribbon()->SetActivePageIndex(5);
        });
        return form;
    });

const GalleryScenes::Registration findBar("compose.find-bar",
    "compose window with the find-and-replace bar above the body and a match selected",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryCommandForm(kGalleryCommandBody);
        UI::TVelComposeForm* raw = form.get();
        GalleryAfterShow(raw, [raw] {
            raw->ShowFindBar(true);
            raw->SearchEdit()->setText(QStringLiteral("Termin"));
            raw->ReplaceEdit()->setText(QStringLiteral("Treffen"));
            raw->WholeWordCheckBox()->setChecked(true);
            // Runs last because the search needs the text and the whole-word option set above. The
            // body holds "Termin" once, in the second list item.
            raw->FindInBody(true);
        });
        return form;
    });

const GalleryScenes::Registration contextMenu("compose.body-context-menu",
    "compose window with the body's context menu open over a bold selection",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto form = GalleryCommandForm(kGalleryCommandBody);
        UI::TVelComposeForm* raw = form.get();
        GalleryAfterShow(raw, [raw] {
            raw->BodyHtmlEditor()->SelectDocumentTextRange(28, 10);
            // Comes after the selection and before sizeHint, so that the entries and the menu's
            // size belong to the selected text.
            raw->UpdateBodyContextMenu();
            // The menu is a popup of its own; the scene shows it inside the window where the
            // right click was.
            QMenu* menu = raw->BodyContextMenu();
            // Qt::Widget replaces the popup window flag, which makes the menu an ordinary child
            // drawn inside the form. Reparenting also hides it, hence the show() below, and move()
            // now counts from the form's corner.
            menu->setParent(raw, Qt::Widget);
            menu->move(320, 330);
            // QMenu sizes itself when it pops up; as a plain child it has to be given its size.
            menu->resize(menu->sizeHint());
            menu->show();
            menu->raise();
        });
        return form;
    });

const GalleryScenes::Registration writingTemplates("writingtemplates.dialog",
    "writing template dialog (Textbausteine und Briefpapier): an account, two quick parts, the first in the editor",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelWritingTemplateDialog>();
        // Switched off before the dialog is shown, so that its own preparation does not replace
        // the rows and texts filled in below.
        dialog->FPrepareOnShow = false;
        dialog->AccountCombo()->addItem(QStringLiteral("Ines Berger <ines@example.org>"));
        dialog->AccountCombo()->setCurrentIndex(0);
        dialog->TemplateList()->addItem(QStringLiteral("Gruß"));
        dialog->TemplateList()->addItem(QStringLiteral("Terminbestätigung"));
        dialog->TemplateList()->setCurrentRow(0);
        // Name and editor are filled after the row is selected, so a handler reacting to the
        // selection cannot overwrite them. The name has to repeat the text of row 0.
        dialog->NameEdit()->setText(QStringLiteral("Gruß"));
        dialog->DefaultCheck()->setChecked(true);
        dialog->TemplateEditor()->LoadHtmlDocument(QStringLiteral("<p>Viele Grüße<br>Ines Berger<br>Vertrieb</p>"));
        // Nothing is loaded from a store here, so the buttons are enabled by hand.
        dialog->NewButton()->setEnabled(true);
        dialog->UseButton()->setEnabled(true);
        dialog->DeleteButton()->setEnabled(true);
        dialog->resize(860, 600);
        return dialog;
    });

}
