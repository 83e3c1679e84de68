// The compose window's body context menu: editing, clipboard, the three character formats,
// find and replace, the link and the selected picture.

#include "UI/Compose/ComposeForm.h"

#include "HtmlViewer/Editing/EditorTypes.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace Velmora::UI {

namespace {

// Caption: a design text, or a named key where the design text means something else.
QString ComposeContextCaption(const char* ACaption)
{
    // The view makes the comparison below go by characters; two const char pointers would be
    // compared by address.
    const std::string_view text(ACaption);
    if (text == "compose.ribbon.paste")
        return LocalizedQText(text, "Einfügen");
    // Every caption but the paste key is itself the German design text and serves as the lookup
    // text.
    return QString::fromStdString(LocalizedDesignText(text));
}

}

// Creates the entries without text and records each action with its caption in FBodyContextItems;
// UpdateBodyContextMenu fills in text, enabled state and check marks whenever the menu opens. The
// list is only appended to here, so building twice would leave two actions for each name, and
// BodyContextItem would find only the older one.
void TVelComposeForm::BuildBodyContextMenu()
{
    FBodyContextMenu = new QMenu(this);
    FBodyContextMenu->setObjectName(QStringLiteral("BodyContextMenu"));
    // The caption is kept as a plain pointer and read again at each opening, so it has to be a
    // string literal or live as long as the form. The object name is the key by which
    // UpdateBodyContextMenu finds the entry.
    auto item = [this](const char* AName, const char* ACaption, void (TVelComposeForm::*AHandler)(), bool ACheckable = false) {
        QAction* action = FBodyContextMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(AName));
        action->setCheckable(ACheckable);
        // The handlers take no arguments, so the lambda drops the checked flag that triggered
        // sends. The member pointer is captured by value because the parameter is gone by the time
        // the entry is clicked.
        connect(action, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
        FBodyContextItems.emplace_back(action, ACaption);
        return action;
    };
    using F = TVelComposeForm;
    item("BodyUndoContextItem", "Rückgängig", &F::UndoButtonClick);
    item("BodyRedoContextItem", "Wiederholen", &F::RedoButtonClick);
    FBodyContextMenu->addSeparator();
    item("BodyCutContextItem", "Ausschneiden", &F::CutButtonClick);
    item("BodyCopyContextItem", "Kopieren", &F::CopyButtonClick);
    item("BodyPasteContextItem", "compose.ribbon.paste", &F::PasteButtonClick);
    item("BodyPastePlainTextContextItem", "Nur Text einfügen", &F::PastePlainTextContextItemClick);
    FBodyContextMenu->addSeparator();
    item("BodySelectAllContextItem", "Alles auswählen", &F::SelectAllButtonClick);
    FBodyContextMenu->addSeparator();
    // A click on a checkable action flips its check mark by itself. That mark is not relied on:
    // the next opening sets it again from the formats of the selection.
    item("BodyBoldContextItem", "Fett", &F::BoldButtonClick, true);
    item("BodyItalicContextItem", "Kursiv", &F::ItalicButtonClick, true);
    item("BodyUnderlineContextItem", "Unterstrichen", &F::UnderlineButtonClick, true);
    FBodyContextMenu->addSeparator();
    item("BodyFindContextItem", "Suchen...", &F::FindButtonClick);
    item("BodyReplaceContextItem", "Ersetzen...", &F::ReplaceButtonClick);
    FBodyContextMenu->addSeparator();
    item("BodyLinkContextItem", "Link", &F::LinkButtonClick);
    item("BodyImagePropertiesContextItem", "Bildeigenschaften", &F::ImagePropertiesButtonClick);
    // Covers any way the menu is opened, also one that does not come through ShowBodyContextMenu.
    connect(FBodyContextMenu, &QMenu::aboutToShow, this, [this] { UpdateBodyContextMenu(); });
}

// Looks the action up by object name, and returns null for a name that was not built; the set
// helper in UpdateBodyContextMenu then skips the entry quietly, so a misspelt name shows up only
// as an entry that keeps its old state.
QAction* TVelComposeForm::BodyContextItem(const char* AName) const
{
    for (const auto& [action, caption] : FBodyContextItems)
        if (action->objectName() == QLatin1String(AName))
            return action;
    return nullptr;
}

void TVelComposeForm::ShowBodyContextMenu(const QPoint& AGlobal)
{
    UpdateBodyContextMenu();
    // popup returns at once, unlike exec; the chosen command runs later through the action's
    // triggered signal.
    FBodyContextMenu->popup(AGlobal);
}

// Brings the menu in line with the editor that is in use. FPlainTextMode decides which one is
// asked, because the hidden editor may hold other text and another selection.
void TVelComposeForm::UpdateBodyContextMenu()
{
    // Captions are looked up at each opening, so a changed interface language shows without the
    // menu being built again.
    for (const auto& [action, caption] : FBodyContextItems)
        action->setText(ComposeContextCaption(caption));
    auto set = [this](const char* AName, bool AEnabled, bool AChecked = false) {
        if (QAction* action = BodyContextItem(AName)) {
            action->setEnabled(AEnabled);
            // Entries that are not checkable ignore AChecked, which lets their callers leave it
            // out.
            if (action->isCheckable())
                action->setChecked(AChecked);
        }
    };
    const bool html = !FPlainTextMode;
    if (html) {
        // In an HTML body that cannot be edited the three formats are disabled and also unchecked,
        // since the selection is then not queried at all.
        const bool formatting = FBodyHtmlEditor->Editable();
        // The check mark needs a successful query and a format that covers the whole selection. A
        // selection that is bold only in part gives any = true and all = false, so Bold stays
        // unchecked.
        auto allFormatted = [this](HtmlViewer::THtmlEditorInlineFormat AFormat) {
            bool any = false, all = false;
            return FBodyHtmlEditor->QuerySelectionInlineFormat(AFormat, any, all) && all;
        };
        set("BodyUndoContextItem", FBodyHtmlEditor->CanUndo());
        set("BodyRedoContextItem", FBodyHtmlEditor->CanRedo());
        set("BodyCutContextItem", FBodyHtmlEditor->CanCut());
        set("BodyCopyContextItem", FBodyHtmlEditor->CanCopy());
        set("BodyPasteContextItem", FBodyHtmlEditor->CanPaste());
        set("BodyPastePlainTextContextItem", FBodyHtmlEditor->CanPaste());
        set("BodySelectAllContextItem", FBodyHtmlEditor->CanSelectAll());
        set("BodyBoldContextItem", formatting, formatting && allFormatted(HtmlViewer::heifBold));
        set("BodyItalicContextItem", formatting, formatting && allFormatted(HtmlViewer::heifItalic));
        set("BodyUnderlineContextItem", formatting, formatting && allFormatted(HtmlViewer::heifUnderline));
    } else {
        set("BodyUndoContextItem", FBodyEditor->CanUndo());
        set("BodyRedoContextItem", FBodyEditor->CanRedo());
        set("BodyCutContextItem", FBodyEditor->CanCut());
        set("BodyCopyContextItem", FBodyEditor->CanCopy());
        set("BodyPasteContextItem", FBodyEditor->CanPaste());
        set("BodyPastePlainTextContextItem", FBodyEditor->CanPaste());
        set("BodySelectAllContextItem", !FBodyEditor->Text().isEmpty());
        // A plain-text body has no character formats.
        for (const char* name : { "BodyBoldContextItem", "BodyItalicContextItem", "BodyUnderlineContextItem" })
            set(name, false, false);
    }
    set("BodyFindContextItem", true);
    set("BodyReplaceContextItem", html || !FBodyEditor->ReadOnly());
    set("BodyLinkContextItem", html ? FBodyHtmlEditor->CanSetLink() : !FBodyEditor->ReadOnly());
    // This comes before the ribbon button is read: the picture entry has no test of its own and
    // copies the enabled state of that button, which should belong to the present selection.
    UpdateSelectionContextCommands();
    // Without such a button on the ribbon the picture entry keeps the state it had.
    if (auto* button = RibbonButton("ImagePropertiesButton"))
        set("BodyImagePropertiesContextItem", button->isEnabled());
}

}
