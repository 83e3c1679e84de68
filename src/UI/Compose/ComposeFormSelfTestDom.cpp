// The compose window's editor command self-test: the editing controls exist and are
// wired, the default mail format is applied, an input-method composition is one undo
// step, and paragraph styles, lists, tables, column widths and find and replace give the
// expected HTML with their undo. It runs inside the editor input self-test.

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Viewport/CanvasInput.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeText.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <cmath>

namespace Velmora::UI {

namespace {

// Handles waiting events and then delivers what is still posted, so that work the editor has
// queued is done before the next check reads its state.
void ProcessDomSmokeEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

}

// Plain text mode and a selection that cannot take an image are refused before the document is
// touched. The commands that follow the selection are refreshed even if the editor then rejects
// the image.
bool TVelComposeForm::InsertHtmlImage(const QString& ASource, const QString& AAltText)
{
    if (FPlainTextMode || !FBodyHtmlEditor->CanInsertImage())
        return false;
    const bool inserted = FBodyHtmlEditor->InsertImage(ASource, AAltText, 0, 0);
    UpdateSelectionContextCommands();
    return inserted;
}

// Checks the controls first and then runs one stage after another on the live editor, ending at
// the first failure with a code in ADetails. Most edits are judged twice: by the resulting HTML
// and by the document's revision, which must rise by exactly one for a single undo step.
bool TVelComposeForm::RunEditorDomSmoke(std::string& ADetails)
{
    ADetails.clear();
    auto stage = [this](std::string_view AStage) { WriteSelfTestStage("DOM_" + std::string(AStage)); };
    ::velRichEditor::TVelHtmlEditorSurface* editor = FBodyHtmlEditor;
    auto html = [editor] { return editor->EditedHtml().toStdString(); };
    // Always returns false, so a check can set the code and leave in one statement. failHtml adds
    // the current HTML behind a code that ends in "=".
    auto fail = [&](const char* ACode) {
        ADetails = ACode;
        return false;
    };
    auto failHtml = [&](const char* ACode) {
        ADetails = std::string(ACode) + html();
        return false;
    };
    auto revision = [editor] { return editor->DocumentModel().Revision(); };
    // The pointers belong to the document as it stands, so the list is read again after each load
    // that needs it. Without a document it is empty, which the count checks then report.
    auto textNodes = [editor] {
        return editor->DocumentModel().HasDocument() ? editor->DocumentModel().Document()->EditableTextNodes()
                                                     : std::vector<HtmlViewer::THtmlNode*>();
    };
    // A missing menu gives null instead of a crash, so it ends up in the same component check as a
    // missing button.
    auto findButton = [](QObject* AMenu, const char* AName) -> velRibbon::TVelRibbonButton* {
        return AMenu == nullptr ? nullptr : AMenu->findChild<velRibbon::TVelRibbonButton*>(QString::fromLatin1(AName));
    };

    stage("VERIFY_DESIGNER");
    velRibbon::TVelRibbonButton* tableButton = RibbonButton("TableButton");
    velRibbon::TVelRibbonButton* insertTable = TableMenuItem("InsertTableButton");
    velRibbon::TVelRibbonButton* rowAfter = TableMenuItem("InsertTableRowAfterButton");
    velRibbon::TVelRibbonButton* normalWidth = TableMenuItem("NormalTableColumnButton");
    velRibbon::TVelRibbonButton* heading3 = findButton(FParagraphStyleMenu, "Heading3StyleButton");
    velRibbon::TVelRibbonButton* normalStyle = findButton(FParagraphStyleMenu, "NormalParagraphStyleButton");
    velRibbon::TVelRibbonButton* upperRoman = findButton(FListFormatMenu, "UpperRomanListStyleButton");
    velRibbon::TVelRibbonButton* restartNumbering = findButton(FListFormatMenu, "RestartNumberingButton");
    const char* const requiredButtons[] = { "BulletButton", "NumberingButton", "ListFormatButton", "MessageListFormatButton",
        "HeadingButton", "QuoteButton", "CodeButton", "ReplaceButton" };
    // Everything later stages use without a null check is tested here. A control newly used below
    // belongs in this condition or in one of the two name lists after it.
    bool designer = editor != nullptr && FMessageFontNameCombo != nullptr && FMessageFontSizeCombo != nullptr
        && FTableMenu != nullptr && insertTable != nullptr && FTableSizeMenu != nullptr && FTableSizePicker != nullptr
        && rowAfter != nullptr && normalWidth != nullptr && FListFormatMenu != nullptr && upperRoman != nullptr
        && restartNumbering != nullptr && FParagraphStyleMenu != nullptr && heading3 != nullptr && normalStyle != nullptr
        && FSearchPanel != nullptr && FSearchEdit != nullptr && FMatchCaseCheckBox != nullptr && FWholeWordCheckBox != nullptr
        && FReplaceRow != nullptr && FReplaceEdit != nullptr && FBodyContextMenu != nullptr && FEditorUiRefreshTimer != nullptr
        && tableButton != nullptr;
    // The flag comes first in the condition, so once something is missing it stays false and the
    // remaining lookups are skipped.
    for (const char* name : requiredButtons)
        designer = designer && RibbonButton(name) != nullptr;
    for (const char* name : { "BodyUndoContextItem", "BodyRedoContextItem", "BodyCutContextItem", "BodyCopyContextItem",
             "BodyPasteContextItem", "BodySelectAllContextItem", "BodyFindContextItem", "BodyReplaceContextItem",
             "BodyBoldContextItem", "BodyItalicContextItem", "BodyUnderlineContextItem", "BodyLinkContextItem",
             "BodyImagePropertiesContextItem" })
        designer = designer && BodyContextItem(name) != nullptr;
    if (!designer)
        return fail("DESIGNER_COMPONENT_MISSING");

    if (tableButton->DropDownControl() != FTableMenu)
        return fail("TABLE_MENU_NOT_BOUND");
    // The picker must act on this editor and offer no more than 10 columns by 8 rows.
    if (insertTable->DropDownControl() != FTableSizeMenu || FTableSizePicker->Editor() != editor
        || FTableSizePicker->MaxColumns() > 10 || FTableSizePicker->MaxRows() > 8)
        return fail("TABLE_SIZE_PICKER_NOT_BOUND");
    FTableSizeMenu->OpenFromControl(insertTable, 8, 8);
    {
        // Column 10, row 8 is the far corner of the grid. If that cell has a real size, the popup
        // was laid out in full and not merely opened.
        const auto cell = FTableSizePicker->CellBounds(10, 8);
        const bool laidOut = FTableSizeMenu->isVisible() && FTableSizeMenu->OpenerControl() == insertTable
            && FTableSizePicker->width() >= 180 && FTableSizePicker->height() >= 180 && cell.Width() > 0 && cell.Height() > 0;
        // The menu is closed before the result is judged, so a failure does not leave a popup
        // open.
        FTableSizeMenu->CloseMenu(false);
        if (!laidOut)
            return fail("TABLE_SIZE_PICKER_POPUP_LAYOUT");
    }
    // The two ribbon buttons must open the same menu object, so the checks on its items further
    // down hold for both.
    if (RibbonButton("ListFormatButton")->DropDownControl() != FListFormatMenu
        || RibbonButton("MessageListFormatButton")->DropDownControl() != FListFormatMenu)
        return fail("LIST_FORMAT_MENU_NOT_BOUND");
    if (RibbonButton("HeadingButton")->DropDownControl() != FParagraphStyleMenu)
        return fail("PARAGRAPH_STYLE_MENU_NOT_BOUND");

    UpdateBodyEditorVisibility();
    {
        // The font settings come from the session and may be anything, so the test looks for the
        // presence of family, size and a # colour and not for particular values. Lower case makes
        // the search independent of how they are written.
        const QString format = QString::fromStdString(ApplyDefaultFontToHtml("<p style=\"margin:0;line-height:1.18\"></p>",
                                                          FSession.DefaultFontFamily(), FSession.DefaultFontSize(),
                                                          FSession.DefaultFontColor()))
                                   .toLower();
        if (!format.contains(QStringLiteral("font-family:")) || !format.contains(QStringLiteral("font-size:"))
            || !format.contains(QStringLiteral("color:#")))
            return fail("DEFAULT_MAIL_FORMAT_MISSING");
    }

    // From here on the run ends with the view as it found it and an empty document.
    const bool savedPlain = FPlainTextMode;
    // isHidden tells whether the widget itself was hidden. isVisible would also be false when
    // merely a parent is not shown, and the restored state would then be wrong.
    const bool savedHtmlVisible = !editor->isHidden();
    const bool savedPreviewVisible = !FBodyPreview->isHidden();
    const bool savedFindBarVisible = !FSearchPanel->isHidden();
    const bool savedReplaceVisible = !FReplaceRow->isHidden();
    // Runs on every return below. The mode is put back first, so that a visibility changed by the
    // switch is overwritten by the saved values that follow.
    auto restore = qScopeGuard([&] {
        if (FPlainTextMode != savedPlain)
            SetPlainTextMode(savedPlain);
        editor->ClearDocument();
        editor->setVisible(savedHtmlVisible);
        FBodyPreview->setVisible(savedPreviewVisible);
        FReplaceRow->setVisible(savedReplaceVisible);
        FSearchPanel->setVisible(savedFindBarVisible);
    });
    FSearchPanel->hide();
    FBodyPreview->hide();
    editor->show();

    stage("LOAD_TEXT");
    ProcessDomSmokeEvents();
    LoadBodyHtml(QStringLiteral("<p>DOM</p>"));
    std::vector<HtmlViewer::THtmlNode*> nodes = textNodes();
    if (nodes.size() != 1)
        return fail(("EDITABLE_TEXT_NODE_COUNT_" + std::to_string(nodes.size())).c_str());
    // The length serves as both start and end offset: for "DOM" the range is 3 to 3, a caret
    // behind the M.
    const auto domLength = static_cast<int32_t>(nodes.front()->Text.size());
    if (!editor->SetSelectionSourceRange({ nodes.front()->NodeId, domLength, nodes.front()->NodeId, domLength })
        || !HtmlViewer::ActivateTextInput(*editor->Viewport()))
        return fail("CARET_FOCUS_FAILED");
    HtmlViewer::THtmlViewerCanvasInput* textInput = nullptr;
    if (!HtmlViewer::TryGetTextInput(*editor->Viewport(), textInput) || textInput == nullptr)
        return fail("ITEXTINPUT_MISSING");
    // The arguments act as start and length: (0, 3) selects "DOM", and (3, 0) in the composition
    // stage is a caret at the end.
    textInput->SelectTextRange(0, 3);
    if (textInput->GetSelection() != "DOM")
        return fail("PLATFORM_SELECTION_RANGE");

    stage("CONTEXT_MENU");
    {
        auto item = [this](const char* AName) { return BodyContextItem(AName); };
        // The items get their state in this call, so it has to be repeated after each command
        // before they are read again.
        UpdateBodyContextMenu();
        // Loading a document must not leave a history step, so undo and redo both start disabled.
        // The selected "DOM" is what enables cut, copy and the format items.
        bool state = !item("BodyUndoContextItem")->isEnabled() && !item("BodyRedoContextItem")->isEnabled();
        for (const char* name : { "BodyCutContextItem", "BodyCopyContextItem", "BodySelectAllContextItem", "BodyFindContextItem",
                 "BodyReplaceContextItem", "BodyBoldContextItem", "BodyItalicContextItem", "BodyUnderlineContextItem" })
            state = state && item(name)->isEnabled();
        // Paste depends on what the clipboard happens to hold, so the item is compared with the
        // editor's own answer and not with a fixed value.
        state = state && item("BodyPasteContextItem")->isEnabled() == editor->CanPaste();
        for (const char* name : { "BodyBoldContextItem", "BodyItalicContextItem", "BodyUnderlineContextItem" })
            state = state && !item(name)->isChecked();
        if (!state)
            return fail("BODY_CONTEXT_MENU_INITIAL_STATE");
        item("BodyBoldContextItem")->trigger();
        UpdateBodyContextMenu();
        if (!item("BodyUndoContextItem")->isEnabled() || item("BodyRedoContextItem")->isEnabled()
            || !item("BodyBoldContextItem")->isChecked() || html().find("font-weight:bold") == std::string::npos)
            return failHtml("BODY_CONTEXT_MENU_FORMAT_DISPATCH=");
        item("BodyUndoContextItem")->trigger();
        UpdateBodyContextMenu();
        // One undo has to bring back exactly "<p>DOM</p>". A leftover span or style from the bold
        // would fail the comparison.
        if (item("BodyUndoContextItem")->isEnabled() || !item("BodyRedoContextItem")->isEnabled()
            || item("BodyBoldContextItem")->isChecked() || html() != "<p>DOM</p>")
            return failHtml("BODY_CONTEXT_MENU_UNDO_STATE=");
        item("BodyRedoContextItem")->trigger();
        UpdateBodyContextMenu();
        // The undo is part of the condition and runs once the redone bold has been confirmed. It
        // also leaves the plain text that the composition stage starts from.
        if (!item("BodyBoldContextItem")->isChecked() || html().find("font-weight:bold") == std::string::npos || !editor->Undo()
            || html() != "<p>DOM</p>")
            return failHtml("BODY_CONTEXT_MENU_REDO_STATE=");
    }
    nodes = textNodes();
    if (nodes.size() != 1 || !editor->SetSelectionSourceRange({ nodes.front()->NodeId, 3, nodes.front()->NodeId, 3 })
        || !HtmlViewer::ActivateTextInput(*editor->Viewport()))
        return fail("CARET_FOCUS_FAILED");

    stage("IME_COMPOSITION");
    textInput->SelectTextRange(3, 0);
    {
        // An input method uses this rectangle to place its window beside the caret, so infinity or
        // NaN would be of no use to it.
        const HtmlViewer::TRectF target = textInput->GetSelectionRect();
        if (!std::isfinite(target.Left) || !std::isfinite(target.Top))
            return fail("IME_TARGET_INVALID");
    }
    // Two characters of one UTF-16 unit each and one that needs a surrogate pair: four units in
    // all. Sent one by one, they show that the pair survives being split over two calls.
    const std::u16string composition = u"\u6F22\u5B57\U0001F600";
    auto dispatchUnits = [&](const char* ACode) -> bool {
        for (size_t i = 0; i < composition.size(); ++i) {
            uint16_t key = 0;
            char16_t unit = composition[i];
            if (!DispatchBodyTextInput(key, unit)) {
                // A refused unit may come in the middle of a composition. It is ended here so that
                // the input is not left composing after the test has returned.
                if (textInput->CompositionActive())
                    textInput->EndIMEInput();
                ADetails = ACode + std::to_string(i + 1);
                return false;
            }
        }
        return true;
    };
    uint64_t before = revision();
    textInput->StartIMEInput();
    if (!dispatchUnits("COMPOSITION_INPUT_"))
        return false;
    textInput->IMEStateUpdated();
    textInput->EndIMEInput();
    // Four units were sent, but the revision may rise by one only, so a single undo removes the
    // whole composition.
    if (revision() != before + 1)
        return fail("COMPOSITION_TRANSACTION_COUNT");
    if (html().find("DOM\u6F22\u5B57\U0001F600") == std::string::npos)
        return failHtml("COMPOSITION_HTML=");
    // The input method reads the text around the caret from here. It must already show the new
    // characters, or the next composition would work on old text.
    if (textInput->SurroundingText().find(composition) == std::u16string::npos)
        return fail("TEXT_SERVICE_NOT_SYNCHRONIZED");

    before = revision();
    // Now the composition is ended before its text comes. The late units must still be joined into
    // one undo step.
    textInput->StartIMEInput();
    textInput->EndIMEInput();
    if (!dispatchUnits("POST_END_COMPOSITION_INPUT_"))
        return false;
    // The queue is emptied before the revision is read, so an edit that was put off until later is
    // counted too.
    ProcessDomSmokeEvents();
    if (revision() != before + 1) {
        ADetails = "POST_END_COMPOSITION_TRANSACTION_COUNT_" + std::to_string(revision()) + "_EXPECTED_" + std::to_string(before + 1);
        return false;
    }
    if (html().find("DOM\u6F22\u5B57\U0001F600\u6F22\u5B57\U0001F600") == std::string::npos)
        return failHtml("POST_END_COMPOSITION_HTML=");
    // A composition started and ended without text must leave the revision alone, or undo would
    // gain a step that changes nothing.
    before = revision();
    textInput->StartIMEInput();
    textInput->EndIMEInput();
    ProcessDomSmokeEvents();
    if (revision() != before)
        return fail("CANCELLED_COMPOSITION_EDITED_DOCUMENT");

    // Runs an action and tells whether it made exactly one revision. No change and two changes
    // both fail, so a command that does nothing is caught as well.
    auto step = [&](const std::function<void()>& AAction) {
        const uint64_t start = revision();
        AAction();
        return revision() == start + 1;
    };

    stage("INLINE_IMAGE_COMMAND");
    const QString imageHtml = QStringLiteral("<p class=\"keep\">BeforeAfter<span data-x=\"1\">Tail</span></p>");
    LoadBodyHtml(imageHtml);
    const std::string imageLoaded = html();
    nodes = textNodes();
    if (nodes.size() != 2)
        return fail(("INLINE_IMAGE_TEXT_NODE_COUNT_" + std::to_string(nodes.size())).c_str());
    // "BeforeAfter" is one text node of 11 characters, and 6 to 11 covers "After". The image has
    // to replace that word and leave "Before" and the span alone.
    if (!editor->SetSelectionSourceRange({ nodes.front()->NodeId, 6, nodes.front()->NodeId, 11 }))
        return fail("INLINE_IMAGE_SELECTION");
    UpdateFormatControls();
    if (!RibbonButton("PictureButton")->isEnabled())
        return fail("INLINE_IMAGE_BUTTON_DISABLED");
    std::string imageKept;
    {
        bool inserted = false;
        // The step is evaluated first, and its action sets the flag that is read after it.
        // Swapping the two operands would test the flag before the insertion.
        if (!step([&] { inserted = InsertHtmlImage(QStringLiteral("cid:compose-smoke"), QStringLiteral("Smoke & image")); })
            || !inserted)
            return failHtml("INLINE_IMAGE_COMMAND_DISPATCH=");
        imageKept = html();
        const std::string head = "<p class=\"keep\">Before<img src=\"cid:compose-smoke\" alt=\"Smoke &amp; image\"";
        const std::string tail = "><span data-x=\"1\">Tail</span></p>";
        // Finds the end of the img tag, starting behind the part already known. The attributes are
        // then searched for inside that tag alone, so a match later in the document does not
        // count.
        const size_t end = imageKept.find('>', head.size());
        const std::string image = end == std::string::npos ? std::string() : imageKept.substr(0, end);
        // rfind at position 0 means "starts with". The object id has no fixed value, so its
        // presence is checked between a fixed beginning and end. The size test comes before the
        // subtraction, which would otherwise wrap around on a short string.
        if (imageKept.rfind(head, 0) != 0 || image.find(" data-vel-object-id=\"") == std::string::npos
            || image.find(" data-vel-object-anchor=\"inline\"") == std::string::npos
            || image.find(" data-vel-object-wrap=\"inline\"") == std::string::npos || imageKept.size() < tail.size()
            || imageKept.compare(imageKept.size() - tail.size(), tail.size(), tail) != 0)
            return failHtml("INLINE_IMAGE_COMMAND_DISPATCH=");
        // The redone HTML is compared whole, so the image must return with the same object id and
        // not with a new one.
        if (!editor->Undo() || html() != imageLoaded || !editor->Redo() || html() != imageKept)
            return failHtml("INLINE_IMAGE_HISTORY=");
    }

    stage("IMAGE_PROPERTIES_COMMAND");
    {
        HtmlViewer::THtmlNode* image = nullptr;
        // A depth-first walk with its own stack. An img inside a picture element is passed over.
        std::vector<HtmlViewer::THtmlNode*> pending { editor->DocumentModel().Document()->Root() };
        while (!pending.empty() && image == nullptr) {
            HtmlViewer::THtmlNode* node = pending.back();
            pending.pop_back();
            if (node == nullptr)
                continue;
            if (node->IsTag("img") && (node->Parent == nullptr || !node->Parent->IsTag("picture"))) {
                image = node;
                break;
            }
            // Children are pushed from last to first, so the first child is taken off the stack
            // first and the walk finds the first image in document order.
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        if (image == nullptr)
            return fail("IMAGE_PROPERTIES_NODE_MISSING");
        // Offsets 0 to 1 on the image's own node span the image as a whole, which makes it the
        // selected object.
        if (!editor->SetSelectionSourceRange({ image->NodeId, 0, image->NodeId, 1 }))
            return fail("IMAGE_PROPERTIES_SELECTION");
        UpdateSelectionContextCommands();
        // The context item follows the selection when the menu opens.
        UpdateBodyContextMenu();
        ::velRichEditor::TVelHtmlImageProperties properties;
        HtmlViewer::TRectF bounds;
        auto* page = findChild<velRibbon::TVelRibbonPage*>(QStringLiteral("ImageToolsPage"));
        auto* propertiesButton = RibbonButton("ImagePropertiesButton");
        // The order matters: pointers are tested before use, and TryGetSelectedImage fills the
        // properties before the alt text is read. That text comes back as "Smoke & image", without
        // the HTML escape.
        if (page == nullptr || !page->TabVisible() || propertiesButton == nullptr || !propertiesButton->isEnabled()
            || !BodyContextItem("BodyImagePropertiesContextItem")->isEnabled() || !editor->TryGetSelectedImage(properties, bounds)
            || properties.AltText != QStringLiteral("Smoke & image") || bounds.Width() <= 0 || bounds.Height() <= 0)
            return fail("IMAGE_PROPERTIES_MENU_STATE");
        bool set = false;
        if (!step([&] { set = editor->SetSelectedImageProperties(QStringLiteral("Accessible smoke"), 160, 90, true); }) || !set)
            return failHtml("IMAGE_PROPERTIES_COMMAND=");
        const std::string kept = html();
        // The new values are checked in the HTML and again through the editor's query. The object
        // id attribute must still be there after the change.
        if (kept.find("alt=\"Accessible smoke\"") == std::string::npos || kept.find("width=\"160\"") == std::string::npos
            || kept.find("height=\"90\"") == std::string::npos || kept.find("data-vel-object-id=\"") == std::string::npos
            || !editor->TryGetSelectedImage(properties, bounds) || properties.WidthPx != 160 || properties.HeightPx != 90)
            return failHtml("IMAGE_PROPERTIES_COMMAND=");
        // The image must still be selected after the undo, otherwise the properties command could
        // not be used again straight away.
        if (!editor->Undo() || html().find("alt=\"Smoke &amp; image\"") == std::string::npos
            || !editor->TryGetSelectedImage(properties, bounds) || !editor->Redo() || html() != kept)
            return failHtml("IMAGE_PROPERTIES_HISTORY=");
    }

    stage("LINK_COMMAND");
    const QString linkHtml = QStringLiteral("<p class=\"keep\">Before<strong>Link</strong><span data-x=\"1\">After</span></p>");
    // The address holds an ampersand on purpose: the HTML must show it as "&amp;", while the link
    // query has to give back the plain form.
    const QString linkTarget = QStringLiteral("https://link.smoke.example.test/compose?first=1&second=2");
    LoadBodyHtml(linkHtml);
    const std::string linkLoaded = html();
    nodes = textNodes();
    if (nodes.size() != 3)
        return fail(("LINK_TEXT_NODE_COUNT_" + std::to_string(nodes.size())).c_str());
    // The three text nodes come in reading order, so index 1 is "Link" inside the strong element.
    if (!editor->SetSelectionSourceRange({ nodes[1]->NodeId, 0, nodes[1]->NodeId, static_cast<int32_t>(nodes[1]->Text.size()) }))
        return fail("LINK_SELECTION");
    UpdateFormatControls();
    {
        ::velRichEditor::TVelHtmlLinkProperties link;
        if (!editor->CanSetLink() || editor->QuerySelectionLink(link))
            return fail("LINK_INITIAL_STATE");
        // The link goes inside the strong element and wraps just the text, so the bold stays
        // outside it. Format, address and title all change in one revision.
        if (!step([&] { BodyFormatCommand([&] { editor->SetSelectionLink(linkTarget, QStringLiteral("Smoke"), true); }); })
            || html()
                != "<p class=\"keep\">Before<strong><a href=\"https://link.smoke.example.test/compose?first=1&amp;second=2\" "
                   "title=\"Smoke\">Link</a></strong><span data-x=\"1\">After</span></p>"
            || !editor->QuerySelectionLink(link) || link.Href != linkTarget || link.Title != QStringLiteral("Smoke") || !link.TitleExplicit)
            return failHtml("LINK_INSERT=");
        // Removal must restore the loaded HTML exactly, without an empty anchor or split text left
        // behind.
        if (!step([&] { BodyFormatCommand([&] { editor->RemoveSelectionLink(); }); }) || html() != linkLoaded
            || editor->QuerySelectionLink(link))
            return failHtml("LINK_REMOVE=");
        // The last edit was the removal, so undo brings the link back and redo takes it away
        // again.
        if (!editor->Undo() || !editor->QuerySelectionLink(link) || !editor->Redo() || html() != linkLoaded)
            return failHtml("LINK_HISTORY=");
    }

    // Two blocks of different kinds, each with an attribute of its own. The style and list stages
    // change the tags and check that class and data-keep stay with their paragraph.
    const QString alphaBeta = QStringLiteral("<p class=\"first\">Alpha</p><div data-keep=\"yes\"><strong>Beta</strong></div>");
    stage("PARAGRAPH_STYLE_COMMAND");
    auto checked = [this](const char* AName) { return RibbonButton(AName)->Checked(); };
    auto enabled = [this](const char* AName) { return RibbonButton(AName)->isEnabled(); };
    LoadBodyHtml(alphaBeta);
    editor->SelectAll();
    UpdateFormatControls();
    // The selection covers a p and a div, and both have to count as the normal style.
    if (!enabled("HeadingButton") || !enabled("QuoteButton") || !enabled("CodeButton") || !normalStyle->Checked())
        return fail("PARAGRAPH_STYLE_INITIAL_STATE");
    {
        HtmlViewer::THtmlEditorParagraphStyle style = HtmlViewer::hepsNormal;
        // The style variable starts as normal, so a query that does not write its result cannot
        // pass for heading 3.
        if (!step([&] { ParagraphStyleButtonClick(heading3); })
            || html() != "<h3 class=\"first\">Alpha</h3><h3 data-keep=\"yes\"><strong>Beta</strong></h3>"
            || !editor->QuerySelectionParagraphStyle(style) || style != HtmlViewer::hepsHeading3)
            return failHtml("PARAGRAPH_STYLE_MENU_DISPATCH=");
    }
    UpdateFormatControls();
    // The menu item carries the state of the third level; the ribbon's heading button itself must
    // stay unchecked.
    if (!heading3->Checked() || checked("HeadingButton"))
        return fail("PARAGRAPH_STYLE_HEADING_STATE");
    // Going back to normal turns both headings into p elements. The second block was a div once,
    // and that tag is not restored.
    ParagraphStyleButtonClick(normalStyle);
    if (html() != "<p class=\"first\">Alpha</p><p data-keep=\"yes\"><strong>Beta</strong></p>")
        return failHtml("PARAGRAPH_STYLE_NORMAL_DISPATCH=");
    {
        HtmlViewer::THtmlEditorParagraphStyle style = HtmlViewer::hepsNormal;
        QuoteButtonClick();
        if (!editor->QuerySelectionParagraphStyle(style) || style != HtmlViewer::hepsQuote)
            return failHtml("PARAGRAPH_STYLE_QUOTE_DISPATCH=");
        UpdateFormatControls();
        if (!checked("QuoteButton"))
            return fail("PARAGRAPH_STYLE_QUOTE_STATE");
        // Nothing is checked between the second Quote click and the Code click; the query after
        // them must read preformatted.
        QuoteButtonClick();
        CodeButtonClick();
        if (!editor->QuerySelectionParagraphStyle(style) || style != HtmlViewer::hepsPreformatted)
            return failHtml("PARAGRAPH_STYLE_CODE_DISPATCH=");
        UpdateFormatControls();
        if (!checked("CodeButton"))
            return fail("PARAGRAPH_STYLE_CODE_STATE");
    }

    stage("LIST_COMMAND");
    LoadBodyHtml(alphaBeta);
    editor->SelectAll();
    UpdateFormatControls();
    if (!enabled("BulletButton") || !enabled("NumberingButton") || checked("BulletButton") || checked("NumberingButton"))
        return fail("LIST_MENU_INITIAL_STATE");
    // Both blocks become items of a single list, and their attributes move to the li elements. The
    // div tag disappears, while the strong element inside it stays.
    if (!step([&] { BulletButtonClick(); })
        || html() != "<ul><li class=\"first\">Alpha</li><li data-keep=\"yes\"><strong>Beta</strong></li></ul>")
        return failHtml("LIST_TOGGLE_DISPATCH=");
    UpdateFormatControls();
    if (!checked("BulletButton") || checked("NumberingButton"))
        return fail("LIST_MENU_BULLET_STATE");
    // Changing from bullets to numbers is one edit. Removing the list and making a new one as two
    // edits would fail the step and cost the user two undos.
    if (!step([&] { NumberingButtonClick(); })
        || html() != "<ol><li class=\"first\">Alpha</li><li data-keep=\"yes\"><strong>Beta</strong></li></ol>")
        return failHtml("LIST_KIND_SWITCH_DISPATCH=");
    UpdateFormatControls();
    if (checked("BulletButton") || !checked("NumberingButton"))
        return fail("LIST_MENU_NUMBERED_STATE");
    // The numeral style is written on each li and not on the ol, so the expected HTML has it
    // twice.
    if (!step([&] { ListStyleButtonClick(upperRoman); })
        || html()
            != "<ol><li class=\"first\" style=\"list-style-type:upper-roman\">Alpha</li><li data-keep=\"yes\" "
               "style=\"list-style-type:upper-roman\"><strong>Beta</strong></li></ol>")
        return failHtml("LIST_STYLE_DISPATCH=");
    {
        HtmlViewer::THtmlEditorListStyle listStyle = HtmlViewer::helsAutomatic;
        if (!editor->QuerySelectionListStyle(listStyle) || listStyle != HtmlViewer::helsUpperRoman)
            return failHtml("LIST_STYLE_DISPATCH=");
    }
    UpdateFormatControls();
    if (!upperRoman->Checked() || !restartNumbering->isEnabled())
        return fail("LIST_STYLE_MENU_STATE");
    // The list is first made to start at 4, so that the restart has a number to change.
    if (!editor->SetSelectionOrderedListStart(4))
        return fail("LIST_START_PREREQUISITE");
    {
        // Each variable begins with the opposite of the expected answer: 0 for 1, false for true,
        // true for false. A query that leaves any of them untouched therefore fails.
        int start = 0;
        bool explicitStart = false;
        bool reversed = true;
        if (!step([&] { RestartNumberingButtonClick(); })
            || !editor->QuerySelectionOrderedListStart(start, explicitStart, reversed) || start != 1 || !explicitStart
            || reversed || html().rfind("<ol start=\"1\">", 0) != 0)
            return failHtml("LIST_RESTART_DISPATCH=");
    }

    stage("INITIAL_TABLE");
    // Even an empty source must give one text node, otherwise there would be no caret to insert
    // the table at.
    LoadBodyHtml(QString());
    nodes = textNodes();
    if (nodes.size() != 1)
        return fail(("INITIAL_TABLE_EMPTY_NODE_COUNT_" + std::to_string(nodes.size())).c_str());
    if (!editor->SetSelectionSourceRange({ nodes.front()->NodeId, 0, nodes.front()->NodeId, 0 }))
        return fail("INITIAL_TABLE_CARET");
    UpdateTableCommands();
    if (!tableButton->isEnabled() || !insertTable->isEnabled() || !FTableSizePicker->CanInsertSize(3, 3))
        return fail("INITIAL_TABLE_MENU_DISABLED");
    {
        const uint64_t start = revision();
        if (!FTableSizePicker->ExecuteSize(3, 3))
            return fail("INITIAL_TABLE_SIZE_PICKER_REJECTED");
        // The expected HTML is built to the letter: three rows of three cells, nine empty td
        // elements with the same border and padding. The empty paragraph after the table gives the
        // caret a place to go below it.
        std::string expected = "<table style=\"border-collapse:collapse;width:100%\"><tbody>";
        for (int row = 0; row < 3; ++row) {
            expected += "<tr>";
            for (int column = 0; column < 3; ++column)
                expected += "<td style=\"border:1px solid #b7b7b7;padding:4px\"></td>";
            expected += "</tr>";
        }
        expected += "</tbody></table><p></p>";
        if (revision() != start + 1 || html() != expected)
            return failHtml("INITIAL_TABLE_MENU_DISPATCH=");
    }

    stage("TABLE_COMMAND");
    LoadBodyHtml(QStringLiteral("<table><tbody><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></tbody></table>"));
    nodes = textNodes();
    if (nodes.size() != 4)
        return fail(("TABLE_TEXT_NODE_COUNT_" + std::to_string(nodes.size())).c_str());
    // The four text nodes are A, B, C and D in reading order, so index 1 puts the caret in B:
    // first row, second column.
    if (!editor->SetSelectionSourceRange({ nodes[1]->NodeId, 0, nodes[1]->NodeId, 0 }))
        return fail("TABLE_SELECTION_STATE");
    stage("TABLE_WIDTH");
    UpdateTableCommands();
    if (!tableButton->isEnabled() || !rowAfter->isEnabled())
        return fail("TABLE_MENU_STATE");
    // The new row goes between the two old ones and has as many cells as its neighbours.
    if (!step([&] { rowAfter->Click(); })
        || html()
            != "<table><tbody><tr><td>A</td><td>B</td></tr><tr><td></td><td></td></tr><tr><td>C</td><td>D</td></tr></tbody></table>")
        return failHtml("TABLE_MENU_COMMAND_DISPATCH=");
    UpdateTableCommands();
    if (!normalWidth->isEnabled())
        return fail("TABLE_WIDTH_MENU_STATE");
    // The caret's column is the second, so the first col stays without a style and the second gets
    // 180px. The cells themselves are not changed.
    if (!step([&] { normalWidth->Click(); })
        || html()
            != "<table><colgroup><col><col style=\"width:180px\"></colgroup><tbody><tr><td>A</td><td>B</td></tr><tr><td></td>"
               "<td></td></tr><tr><td>C</td><td>D</td></tr></tbody></table>")
        return failHtml("TABLE_WIDTH_MENU_DISPATCH=");

    stage("SEARCH_REPLACE");
    // "Alpha" is split between plain text and the strong element, so the search must work across
    // nodes. "BETA" tests case, and the second paragraph gives the replace-all a further match.
    const QString searchHtml = QStringLiteral("<p>Al<strong>pha beta</strong> alphabet BETA</p><p>beta tail</p>");
    LoadBodyHtml(searchHtml);
    const std::string loaded = html();
    before = revision();
    {
        using ::velRichEditor::vhsdForward;
        bool found = editor->FindText(QStringLiteral("Alpha"), vhsdForward, true, true, false)
            && SelectedOrAllBodyText() == QStringLiteral("Alpha");
        found = found && editor->FindText(QStringLiteral("beta"), vhsdForward, false, true, true)
            && SelectedOrAllBodyText() == QStringLiteral("beta");
        // The beta in the strong element is selected and stays as it is; the replacement falls on
        // the next match, BETA. The two searches must not raise the revision, which has to end up
        // one higher in total.
        found = found && editor->ReplaceNext(QStringLiteral("beta"), QStringLiteral("Gamma"), false, true, true);
        if (!found || html().find("<strong>pha beta</strong> alphabet Gamma") == std::string::npos || revision() != before + 1
            || !editor->Undo() || html() != loaded)
            return failHtml("SEARCH_REPLACE_COMMAND=");
    }
    // The search text and the options are set before the panel is opened by its menu item, which
    // must keep them for the replace-all that follows.
    FSearchEdit->setText(QStringLiteral("beta"));
    FReplaceEdit->setText(QStringLiteral("Delta"));
    FMatchCaseCheckBox->setChecked(false);
    FWholeWordCheckBox->setChecked(true);
    UpdateBodyContextMenu();
    if (!BodyContextItem("BodyFindContextItem")->isEnabled() || !BodyContextItem("BodyReplaceContextItem")->isEnabled())
        return fail("SEARCH_CONTEXT_MENU_STATE");
    BodyContextItem("BodyReplaceContextItem")->trigger();
    before = revision();
    ReplaceAllButtonClick();
    {
        const std::string replaced = html();
        // All three matches change, BETA included because case is ignored, yet they form one
        // revision and one undo. The height of at least 80 shows that the panel has made room for
        // the replace row.
        if (FSearchPanel->isHidden() || FReplaceRow->isHidden() || FSearchPanel->height() < 80
            || replaced.find("<strong>pha Delta</strong> alphabet Delta") == std::string::npos
            || replaced.find("<p>Delta tail</p>") == std::string::npos || revision() != before + 1 || !editor->Undo()
            || html() != loaded)
            return failHtml("SEARCH_REPLACE_PANEL_COMMAND=");
    }
    BodyContextItem("BodyFindContextItem")->trigger();
    // Opening the plain search must hide the replace row again and shrink the panel to 42 or less.
    if (FSearchPanel->isHidden() || !FReplaceRow->isHidden() || FSearchPanel->height() > 42)
        return fail("SEARCH_PANEL_MODE");
    HideFindBar();
    if (!FSearchPanel->isHidden())
        return fail("SEARCH_PANEL_CLOSE");

    stage("PLAIN_CONTEXT_MENU");
    SetPlainTextMode(true);
    FBodyEditor->AssignText(QStringLiteral("Plain context"));
    // Selects the first five characters, "Plain", so that cut and copy have something to work on.
    FBodyEditor->SetSelection(0, 5);
    UpdateBodyContextMenu();
    {
        bool state = true;
        for (const char* name : { "BodyCutContextItem", "BodyCopyContextItem", "BodySelectAllContextItem", "BodyFindContextItem",
                 "BodyReplaceContextItem" })
            state = state && BodyContextItem(name)->isEnabled();
        // Plain text has no character formats, so these items must be disabled and must also have
        // lost any check mark from the HTML editor.
        for (const char* name : { "BodyBoldContextItem", "BodyItalicContextItem", "BodyUnderlineContextItem" })
            state = state && !BodyContextItem(name)->isEnabled() && !BodyContextItem(name)->isChecked();
        // The mode is switched back before the result is judged, so a failure here also leaves in
        // HTML mode.
        SetPlainTextMode(false);
        if (!state)
            return fail("PLAIN_BODY_CONTEXT_MENU_STATE");
    }

    stage("DONE");
    return true;
}

}
