// The compose window: its ribbon, header fields, editors and status bar, its texts in the
// window's language, and a message loaded into it and shown.

#include "UI/Compose/ComposeForm.h"

#include "Application/Compose/ComposeContent.h"
#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/ItemWindowStyle.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"
#include "UI/Clipboard/QtHtmlClipboard.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QPalette>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace Velmora::UI {

// The markup editor's text; every change is also reported to the window.
class TComposeMarkupBuffer final : public ::velRichEditor::IVelMemoBuffer {
public:
    // The handler captures this, so the buffer must stay at one address for as long as FInner
    // lives. The buffer's own listeners are told first through NotifyTextChanged, then the window
    // through OnChange. OnChange is looked up at the moment of the change, so it may be set or
    // replaced after construction, as the form does once the preview is built; while it is empty,
    // a change reaches the listeners alone.
    TComposeMarkupBuffer()
    {
        FInner.SetTextChangedHandler([this] {
            NotifyTextChanged();
            if (OnChange)
                OnChange();
        });
    }
    // The text and selection calls go straight to FInner and raise no notification here. A change
    // is reported solely when FInner calls the handler set in the constructor; a NotifyTextChanged
    // added to SetText or Replace would announce such a change a second time.
    QString Text() const override { return FInner.Text(); }
    void SetText(const QString& AText) override { FInner.SetText(AText); }
    void Replace(int AStart, int ALength, const QString& AText) override { FInner.Replace(AStart, ALength, AText); }
    int SelStart() const override { return FInner.SelStart(); }
    int SelLength() const override { return FInner.SelLength(); }
    void SetSelection(int AStart, int ALength) override { FInner.SetSelection(AStart, ALength); }
    bool ReadOnly() const override { return FInner.ReadOnly(); }
    std::function<void()> OnChange;

private:
    ::velRichEditor::TVelPlainMemoBuffer FInner;
};

namespace {

// Shown by UpdateCaption while the subject is blank. It is German like the other design texts and
// goes through ComposeDesignText before it reaches the window, so this spelling is also what the
// lookup receives.
constexpr const char* kComposeUntitledCaption = "Unbenannt – Nachricht";

// Ctrl with 1, 5, B, E, I, L, M, R or U (also with Shift): the character, paragraph and
// list formats of the markup editor's keyboard.
bool IsComposePlainFormattingKey(const ::velRichEditor::TVelMemoKey& AKey)
{
    using namespace ::velRichEditor;
    // Ctrl together with Alt is not a format key. On Windows, AltGr arrives as Ctrl+Alt, so on a
    // German keyboard AltGr+E, which types the euro sign, would otherwise count as Ctrl+E and be
    // kept from the preview. Shift is not tested, so both Ctrl+L and Ctrl+Shift+L match.
    if ((AKey.Shift & ssCtrl) == 0 || (AKey.Shift & ssAlt) != 0)
        return false;
    // Small letters are folded to capitals by their fixed distance of 32: 'b' is 98 and becomes
    // 66, 'B'. Digits and other keys pass unchanged.
    const char16_t key = AKey.Key >= 'a' && AKey.Key <= 'z' ? static_cast<char16_t>(AKey.Key - 32) : AKey.Key;
    // The view's length leaves out the closing zero of the literal, so a key code of 0 is not
    // found and counts as no format key.
    return std::u16string_view(u"15BEILMRU").find(key) != std::u16string_view::npos;
}

// The German text of a named key the window uses without a design text.
std::string ComposeNamedFallback(std::string_view AKey)
{
    // These texts must stay in step with the "compose." captions handed to the group and button
    // helpers of the constructor: a new named caption needs a line here as well, or its fallback
    // is the bare key.
    if (AKey == "compose.ribbon.speechGroup")
        return "Spracheingabe und Audio";
    if (AKey == "compose.ribbon.languageGroup")
        return "Sprachwerkzeuge";
    if (AKey == "compose.ribbon.securityGroup")
        return "Sicherheit";
    if (AKey == "compose.ribbon.sign")
        return "Digital signieren";
    if (AKey == "compose.ribbon.encrypt")
        return "S/MIME verschlüsseln";
    if (AKey == "compose.ribbon.spelling")
        return "Rechtschreibung";
    if (AKey == "compose.ribbon.lineSpacingDown")
        return "Zeilenabstand −0,1";
    if (AKey == "compose.ribbon.lineSpacingUp")
        return "Zeilenabstand +0,1";
    if (AKey == "compose.ribbon.paste")
        return "Einfügen";
    if (AKey == "compose.ribbon.upperCase")
        return "GROSSBUCHSTABEN";
    // An unlisted key comes back as itself, so a text that was forgotten shows up in the ribbon as
    // its key instead of as an empty caption.
    return std::string(AKey);
}

// A ribbon caption: a design text, or a named text where the design has none.
QString ComposeCaptionText(const char* ACaption)
{
    // Searching backwards from position 0 can match at the very start only, which makes it a
    // prefix test. "compose.ribbon.sign" is looked up as a named text with "Digital signieren" as
    // its fallback, while "Kursiv" is taken as a design text. A design text must therefore never
    // begin with "compose.".
    const std::string_view text(ACaption);
    return text.rfind("compose.", 0) == 0 ? QString::fromStdString(LocalizedText(text, ComposeNamedFallback(text)))
                                          : ComposeDesignText(ACaption);
}

}

// Builds the window from top to bottom into one column: ribbon, header, attachments, the two body
// editors and the status bar. Then it wires the events and calls the Build methods. Widgets are
// created without visible text; their German captions are collected in lists, from which
// RefreshLocalization fills them in at the end. No message is loaded yet: one of the Begin methods
// has to follow.
TVelComposeForm::TVelComposeForm(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TVelComposeForm"));
    SetDesignClassName(this, "TVelComposeForm");
    setModal(false);
    resize(1120, 820);
    setMinimumSize(760, 560);
    // Wall-clock time in milliseconds since 1970 (UTC). It is held as a function, so another clock
    // can be put in its place.
    FNowMs = [] { return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()); };

    // A ribbon window: the ribbon is the caption bar (drag, double-click, window buttons),
    // the window layout the border and the resize edges, the status bar the bottom edge.
    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFFFFFFFF);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
    // The helper stores the caption as the bare pointer it was given, next to the page, and
    // RefreshLocalization reads it again later. Captions must therefore be string literals or
    // otherwise outlive the window. The same holds for the helpers for groups, buttons and header
    // rows.
    auto page = [&](const char* AName, const char* ACaption, int AIndex) {
        auto* result = new velRibbon::TVelRibbonPage(FRibbon);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetTabIndex(AIndex);
        FRibbonPages.emplace_back(result, ACaption);
        return result;
    };
    auto group = [&](velRibbon::TVelRibbonPage* APage, const char* AName, const char* ACaption) {
        auto* result = new velRibbon::TVelRibbonGroup(APage);
        result->setObjectName(QString::fromLatin1(AName));
        FRibbonGroups.emplace_back(result, ACaption);
        return result;
    };
    // A command without a handler yet is shown disabled.
    auto button = [&](velRibbon::TVelRibbonGroup* AGroup, const char* AName, const char* ACaption, const char* AGlyph, bool ALarge,
                      void (TVelComposeForm::*AHandler)()) {
        auto* result = new velRibbon::TVelRibbonButton(AGroup);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetLayout(ALarge ? velRibbon::blLarge : velRibbon::blSmall);
        result->SetGlyph(QString::fromLatin1(AGlyph));
        // The member pointer is bound to this window, so one handler can serve several buttons:
        // BoldButtonClick is behind both MessageBoldButton and BoldButton. With a null handler
        // OnClick stays unset, and the button is disabled two lines below.
        if (AHandler != nullptr)
            result->OnClick = [this, AHandler](velRibbon::TVelRibbonButton*) { (this->*AHandler)(); };
        result->setEnabled(AHandler != nullptr);
        FRibbonButtons.emplace_back(result, ACaption);
        return result;
    };
    using F = TVelComposeForm;
    velRibbon::TVelRibbonPage* messagePage = page("MessagePage", "Nachricht", 0);
    velRibbon::TVelRibbonPage* formatPage = page("FormatPage", "Text formatieren", 1);
    velRibbon::TVelRibbonPage* insertPage = page("InsertPage", "Einfügen", 2);
    velRibbon::TVelRibbonPage* optionsPage = page("OptionsPage", "Optionen", 3);
    velRibbon::TVelRibbonPage* reviewPage = page("ReviewPage", "Überprüfen", 4);
    velRibbon::TVelRibbonPage* imagePage = page("ImageToolsPage", "Bildformat", 5);

    velRibbon::TVelRibbonGroup* actions = group(messagePage, "ActionsGroup", "Aktionen");
    FSaveDraftButton = button(actions, "SaveDraftButton", "Entwurf speichern", "document_save_thin", true, &F::SaveDraftButtonClick);
    // The font lists are filled by InitializeFormatControls.
    auto combo = [&](velRibbon::TVelRibbonGroup* AGroup, const char* AName, int AWidth, bool AEditable) {
        auto* result = new QComboBox(AGroup);
        result->setObjectName(QString::fromLatin1(AName));
        result->setFixedWidth(AWidth);
        result->setEditable(AEditable);
        // Qt would by default add a typed value to the list when Enter is pressed. NoInsert keeps
        // the list as it was filled, while a size that is not listed can still be typed.
        if (AEditable)
            result->setInsertPolicy(QComboBox::NoInsert);
        // A ribbon list takes the focus by mouse only, so Tab does not wander from the header
        // fields into the ribbon.
        result->setFocusPolicy(Qt::ClickFocus);
        return result;
    };
    auto separator = [](velRibbon::TVelRibbonGroup* AGroup) { new velRibbon::TVelRibbonSeparator(AGroup); };
    velRibbon::TVelRibbonGroup* messageText = group(messagePage, "MessageTextGroup", "Schrift");
    FMessageFontNameCombo = combo(messageText, "MessageFontNameCombo", 150, false);
    FMessageFontSizeCombo = combo(messageText, "MessageFontSizeCombo", 56, true);
    separator(messageText);
    // The Message page repeats commands of the Format page under object names of their own, here
    // MessageBoldButton beside BoldButton. RibbonButton searches by object name and returns the
    // first match, so a name given twice would hide the later button.
    button(messageText, "MessageBoldButton", "Fett", "text_bold_thin", false, &F::BoldButtonClick);
    button(messageText, "MessageItalicButton", "Kursiv", "", false, &F::ItalicButtonClick);
    button(messageText, "MessageUnderlineButton", "Unterstrichen", "", false, &F::UnderlineButtonClick);
    button(messageText, "MessageBulletButton", "Aufzählung", "text_bullet_list_tree_thin", false, &F::BulletButtonClick);
    button(messageText, "MessageNumberingButton", "Nummerierung", "clipboard_number_123_thin", false, &F::NumberingButtonClick);
    button(messageText, "MessageListFormatButton", "Listenformat", "document_bullet_list_thin", false, nullptr);
    button(messageText, "MessageAlignLeftButton", "Linksbündig", "", false, &F::AlignLeftButtonClick);
    button(messageText, "MessageAlignCenterButton", "Zentriert", "", false, &F::AlignCenterButtonClick);
    button(messageText, "MessageAlignRightButton", "Rechtsbündig", "", false, &F::AlignRightButtonClick);
    velRibbon::TVelRibbonGroup* include = group(messagePage, "IncludeGroup", "Einschließen");
    FAttachFileButton = button(include, "AttachFileButton", "Datei anfügen", "attach_thin", true, &F::AttachFileButtonClick);
    button(include, "SignatureButton", "Signatur", "document_signature_thin", true, nullptr);
    velRibbon::TVelRibbonGroup* editing = group(messagePage, "EditingGroup", "Bearbeiten");
    button(editing, "FindButton", "Suchen", "search_thin", false, &F::FindButtonClick);
    button(editing, "ReplaceButton", "Ersetzen", "arrow_swap_thin", false, &F::ReplaceButtonClick);
    velRibbon::TVelRibbonGroup* names = group(messagePage, "NamesGroup", "Namen");
    button(names, "AddressBookButton", "Adressbuch", "book_contacts_thin", true, nullptr);
    button(names, "CheckNamesButton", "Namen überprüfen", "people_checkmark_thin", true, nullptr);
    velRibbon::TVelRibbonGroup* categories = group(messagePage, "TagsGroup", "Kategorien");
    button(categories, "HighPriorityButton", "Hohe Wichtigkeit", "flag_thin", false, &F::HighPriorityButtonClick);
    button(categories, "LowPriorityButton", "Niedrige Wichtigkeit", "arrow_download_thin", false, &F::LowPriorityButtonClick);

    velRibbon::TVelRibbonGroup* formatGroup = group(formatPage, "MessageFormatGroup", "Formatieren");
    button(formatGroup, "HtmlFormatButton", "HTML", "code_thin", true, &F::HtmlFormatButtonClick);
    button(formatGroup, "PlainTextFormatButton", "Nur Text", "document_text_thin", true, &F::PlainTextFormatButtonClick);
    velRibbon::TVelRibbonGroup* clipboardGroup = group(formatPage, "ClipboardGroup", "Zwischenablage");
    // A narrow window leaves out the clipboard first: its commands are on the body's
    // context menu and keys, while the styles have no other way in.
    clipboardGroup->SetPriorityID(100);
    // This needs a named text because the German caption "Einfügen" already belongs to the Insert
    // page. A design text is looked up by its German wording alone, so both would get the same
    // translation in a language that has different words for inserting and pasting.
    button(clipboardGroup, "PasteButton", "compose.ribbon.paste", "clipboard_paste_thin", true, &F::PasteButtonClick);
    button(clipboardGroup, "CutButton", "Ausschneiden", "", false, &F::CutButtonClick);
    button(clipboardGroup, "CopyButton", "Kopieren", "copy_thin", false, &F::CopyButtonClick);
    button(clipboardGroup, "SelectAllButton", "Alles markieren", "select_all_on_thin", false, &F::SelectAllButtonClick);
    button(clipboardGroup, "UndoButton", "Rückgängig", "arrow_undo_thin", false, &F::UndoButtonClick);
    button(clipboardGroup, "RedoButton", "Wiederholen", "arrow_redo_thin", false, &F::RedoButtonClick);
    velRibbon::TVelRibbonGroup* fontGroup = group(formatPage, "FontGroup", "Schriftart");
    FFontNameCombo = combo(fontGroup, "FontNameCombo", 150, false);
    FFontSizeCombo = combo(fontGroup, "FontSizeCombo", 56, true);
    separator(fontGroup);
    button(fontGroup, "GrowFontButton", "Schrift vergrößern", "", false, &F::GrowFontButtonClick);
    button(fontGroup, "ShrinkFontButton", "Schrift verkleinern", "", false, &F::ShrinkFontButtonClick);
    button(fontGroup, "ClearFormattingButton", "Formatierung löschen", "text_effects_thin", false, &F::ClearFormattingButtonClick);
    button(fontGroup, "ChangeCaseButton", "Groß-/Kleinschreibung", "", false, nullptr);
    button(fontGroup, "BoldButton", "Fett", "text_bold_thin", false, &F::BoldButtonClick);
    button(fontGroup, "ItalicButton", "Kursiv", "", false, &F::ItalicButtonClick);
    button(fontGroup, "UnderlineButton", "Unterstrichen", "", false, &F::UnderlineButtonClick);
    button(fontGroup, "StrikeoutButton", "Durchgestrichen", "", false, &F::StrikeoutButtonClick);
    button(fontGroup, "SubscriptButton", "Tiefgestellt", "", false, &F::SubscriptButtonClick);
    button(fontGroup, "SuperscriptButton", "Hochgestellt", "", false, &F::SuperscriptButtonClick);
    button(fontGroup, "TextColorBlackButton", "Schwarz", "color_thin", false, &F::TextColorBlackButtonClick);
    button(fontGroup, "TextColorRedButton", "Rot", "color_thin", false, &F::TextColorRedButtonClick);
    button(fontGroup, "TextColorBlueButton", "Blau", "color_thin", false, &F::TextColorBlueButtonClick);
    velRibbon::TVelRibbonGroup* paragraphGroup = group(formatPage, "ParagraphGroup", "Absatz");
    button(paragraphGroup, "BulletButton", "Aufzählung", "text_bullet_list_tree_thin", false, &F::BulletButtonClick);
    button(paragraphGroup, "NumberingButton", "Nummerierung", "clipboard_number_123_thin", false, &F::NumberingButtonClick);
    button(paragraphGroup, "ListFormatButton", "Listenformat", "document_bullet_list_thin", false, nullptr);
    button(paragraphGroup, "AlignLeftButton", "Linksbündig", "", false, &F::AlignLeftButtonClick);
    button(paragraphGroup, "AlignCenterButton", "Zentriert", "", false, &F::AlignCenterButtonClick);
    button(paragraphGroup, "AlignRightButton", "Rechtsbündig", "", false, &F::AlignRightButtonClick);
    button(paragraphGroup, "AlignJustifyButton", "Blocksatz", "", false, &F::AlignJustifyButtonClick);
    button(paragraphGroup, "DecreaseIndentButton", "Einzug verkleinern", "", false, &F::DecreaseIndentButtonClick);
    button(paragraphGroup, "IncreaseIndentButton", "Einzug vergrößern", "", false, &F::IncreaseIndentButtonClick);
    separator(paragraphGroup);
    FParagraphSpacingCombo = combo(paragraphGroup, "ParagraphSpacingCombo", 80, false);
    // The two spacing buttons are captioned as steps of 0.1 down and up, whatever their object
    // names say. The captions are named texts, with their German wording in ComposeNamedFallback.
    button(paragraphGroup, "SingleSpacingButton", "compose.ribbon.lineSpacingDown", "text_line_spacing_thin", false, &F::SingleSpacingButtonClick);
    button(paragraphGroup, "WideSpacingButton", "compose.ribbon.lineSpacingUp", "text_line_spacing_thin", false, &F::WideSpacingButtonClick);
    velRibbon::TVelRibbonGroup* stylesGroup = group(formatPage, "StylesGroup", "Formatvorlagen");
    button(stylesGroup, "HeadingButton", "Überschrift", "text_add_thin", true, &F::HeadingButtonClick);
    button(stylesGroup, "QuoteButton", "Zitat", "", false, &F::QuoteButtonClick);
    button(stylesGroup, "CodeButton", "Code", "code_thin", false, &F::CodeButtonClick);
    button(stylesGroup, "HorizontalRuleButton", "Horizontale Linie", "line_horizontal_1_thin", false, &F::HorizontalRuleButtonClick);
    velRibbon::TVelRibbonGroup* formatEditing = group(formatPage, "FormatEditingGroup", "Bearbeiten");
    button(formatEditing, "FormatFindButton", "Suchen", "search_thin", true, &F::FindButtonClick);

    velRibbon::TVelRibbonGroup* insertInclude = group(insertPage, "InsertIncludeGroup", "Einschließen");
    button(insertInclude, "InsertAttachFileButton", "Datei anfügen", "attach_thin", true, &F::AttachFileButtonClick);
    button(insertInclude, "InsertSignatureButton", "Signatur", "document_signature_thin", true, nullptr);
    velRibbon::TVelRibbonGroup* tables = group(insertPage, "InsertTableGroup", "Tabellen");
    button(tables, "TableButton", "Tabelle", "document_table_thin", true, nullptr);
    velRibbon::TVelRibbonGroup* pictures = group(insertPage, "IllustrationsGroup", "Illustrationen");
    button(pictures, "PictureButton", "Bilder", "image_add_thin", true, &F::PictureButtonClick);
    velRibbon::TVelRibbonGroup* links = group(insertPage, "InsertLinksGroup", "Links");
    button(links, "LinkButton", "Link", "link_thin", true, nullptr);
    velRibbon::TVelRibbonGroup* insertText = group(insertPage, "InsertTextGroup", "Text");
    button(insertText, "InsertDateTimeButton", "Datum und Uhrzeit...", "calendar_clock_thin", false, &F::InsertDateTimeButtonClick);
    button(insertText, "InsertSymbolButton", "Symbol...", "symbols_thin", false, &F::InsertSymbolButtonClick);

    velRibbon::TVelRibbonGroup* optionsFormat = group(optionsPage, "FormatOptionsGroup", "Format");
    button(optionsFormat, "OptionsHtmlFormatButton", "HTML", "code_thin", true, &F::HtmlFormatButtonClick);
    button(optionsFormat, "OptionsPlainTextFormatButton", "Nur Text", "document_text_thin", true, &F::PlainTextFormatButtonClick);
    velRibbon::TVelRibbonGroup* optionsText = group(optionsPage, "OptionsTextGroup", "Text");
    button(optionsText, "AutoTextButton", "AutoText", "text_add_thin", true, &F::AutoTextButtonClick);
    velRibbon::TVelRibbonGroup* fields = group(optionsPage, "ShowFieldsGroup", "Felder anzeigen");
    button(fields, "ShowBccButton", "Bcc", "people_list_thin", true, &F::ShowBccButtonClick);
    velRibbon::TVelRibbonGroup* tracking = group(optionsPage, "TrackingGroup", "Verlauf");
    button(tracking, "DeliveryReceiptButton", "Übermittlungsbestätigung anfordern", "receipt_thin", false, &F::DeliveryReceiptButtonClick);
    button(tracking, "ReadReceiptButton", "Lesebestätigung anfordern", "eye_thin", false, &F::ReadReceiptButtonClick);
    velRibbon::TVelRibbonGroup* more = group(optionsPage, "DeliveryOptionsGroup", "Übermittlung");
    // The bar belongs to the caption and is passed on to the button as it stands;
    // RefreshLocalization replaces it by a space for the hint. It must be kept when the text is
    // edited, since it is also part of the wording that ComposeDesignText is given.
    button(more, "DelayDeliveryButton", "Übermittlung|verzögern", "mail_clock_thin", true, &F::DelayDeliveryButtonClick);
    button(more, "ReplyToButton", "Antworten|richten an", "arrow_reply_thin", true, &F::ReplyToButtonClick);
    velRibbon::TVelRibbonGroup* security = group(optionsPage, "SecurityGroup", "compose.ribbon.securityGroup");
    button(security, "SignMessageButton", "compose.ribbon.sign", "shield_thin", false, &F::SignMessageButtonClick);
    button(security, "EncryptMessageButton", "compose.ribbon.encrypt", "lock_closed_thin", false, &F::EncryptMessageButtonClick);

    velRibbon::TVelRibbonGroup* proofing = group(reviewPage, "ProofingGroup", "Dokumentprüfung");
    button(proofing, "SpellingButton", "compose.ribbon.spelling", "text_grammar_checkmark_thin", true, &F::SpellingButtonClick);
    button(proofing, "WordCountButton", "Wörter zählen", "text_add_thin", true, &F::WordCountButtonClick);
    button(proofing, "ReviewSelectAllButton", "Alles markieren", "select_all_on_thin", true, &F::SelectAllButtonClick);
    velRibbon::TVelRibbonGroup* speech = group(reviewPage, "SpeechGroup", "compose.ribbon.speechGroup");
    button(speech, "DictationButton", "Diktieren", "mic_thin", true, &F::DictationButtonClick);
    button(speech, "ReadAloudButton", "Laut vorlesen", "speaker_2_thin", true, &F::ReadAloudButtonClick);
    button(speech, "StopReadAloudButton", "Vorlesen beenden", "stop_thin", true, &F::StopReadAloudButtonClick);
    velRibbon::TVelRibbonGroup* language = group(reviewPage, "LanguageAssistGroup", "compose.ribbon.languageGroup");
    button(language, "TranslateButton", "Übersetzen", "translate_thin", true, &F::TranslateButtonClick);
    button(language, "TextPredictionButton", "Textvorschlag", "lightbulb_thin", true, &F::TextPredictionButtonClick);
    velRibbon::TVelRibbonGroup* imageGroup = group(imagePage, "ImageToolsGroup", "Bild");
    button(imageGroup, "ImagePropertiesButton", "Bildeigenschaften", "image_edit_thin", true, nullptr);

    for (const auto& [each, caption] : FRibbonPages)
        each->setVisible(true);
    // The picture page shows only while a picture is selected.
    imagePage->SetTabVisible(false);
    FRibbon->RefreshPages();
    FRibbon->SetActivePageIndex(0);
    // The ribbon is pinned to the height it has at this point, after its pages were refreshed and
    // the first one chosen. The column layout can then neither stretch nor squeeze it when the
    // window is resized, and the body takes the difference.
    FRibbon->setFixedHeight(FRibbon->height());
    root->addWidget(FRibbon);
    auto* divider = new QWidget(FWindowLayout);
    divider->setObjectName(QStringLiteral("RibbonContentDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#D0D0D0"));
    root->addWidget(divider);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("RecipientPanel"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 8, 8, 8);
    FSendButton = new QPushButton(header);
    FSendButton->setObjectName(QStringLiteral("SendSurface"));
    FSendButton->setFixedSize(76, 76);
    FSendButton->setCursor(Qt::PointingHandCursor);
    // Without a focus policy the button leaves the caret where it was when it is clicked, and Tab
    // passes it by on the way through the header.
    FSendButton->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(FSendButton, 0, Qt::AlignTop);
    auto* rows = new QGridLayout();
    rows->setVerticalSpacing(4);
    // Puts a label in column 0 and its control in column 1, and registers the label's German text
    // for RefreshLocalization. The label is returned because the Bcc row has to link it with its
    // edit.
    auto addRow = [&](int ARow, const char* AName, const char* ALabel, QWidget* AControl) {
        auto* label = new QLabel(header);
        label->setObjectName(QString::fromLatin1(AName));
        FDesignLabels.emplace_back(label, ALabel);
        rows->addWidget(label, ARow, 0);
        rows->addWidget(AControl, ARow, 1);
        AControl->setMinimumHeight(32);
        return label;
    };
    FFromCombo = new QComboBox(header);
    FFromCombo->setObjectName(QStringLiteral("FromCombo"));
    FToEdit = new TMailRecipientEdit(header);
    FToEdit->setObjectName(QStringLiteral("ToEdit"));
    FCcEdit = new TMailRecipientEdit(header);
    FCcEdit->setObjectName(QStringLiteral("CcEdit"));
    FBccEdit = new TMailRecipientEdit(header);
    FBccEdit->setObjectName(QStringLiteral("BccEdit"));
    FSubjectEdit = new QLineEdit(header);
    FSubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    addRow(0, "FromLabel", "Von", FFromCombo);
    addRow(1, "ToLabel", "An", FToEdit);
    addRow(2, "CcLabel", "Cc", FCcEdit);
    QLabel* bccLabel = addRow(3, "BccLabel", "Bcc", FBccEdit);
    addRow(4, "SubjectLabel", "Betreff", FSubjectEdit);
    // The Bcc row is its label and its edit; both show and hide together.
    FBccRow = FBccEdit;
    // FBccRow points at the edit alone. The buddy relation is what records, on the label itself,
    // which edit it belongs to.
    bccLabel->setBuddy(FBccEdit);
    headerLayout->addLayout(rows, 1);
    root->addWidget(header);

    // The ordinary attachments as chips, with their menu; shown only while there are some.
    FAttachmentsPanel = new QWidget(this);
    FAttachmentsPanel->setObjectName(QStringLiteral("AttachmentsPanel"));
    auto* panelLayout = new QHBoxLayout(FAttachmentsPanel);
    panelLayout->setContentsMargins(8, 0, 8, 0);
    auto* panelSide = new QVBoxLayout();
    auto* attachmentsLabel = new QLabel(FAttachmentsPanel);
    attachmentsLabel->setObjectName(QStringLiteral("AttachmentsLabel"));
    FDesignLabels.emplace_back(attachmentsLabel, "Anlagen");
    panelSide->addWidget(attachmentsLabel);
    FRemoveAttachmentButton = new QPushButton(FAttachmentsPanel);
    FRemoveAttachmentButton->setObjectName(QStringLiteral("RemoveAttachmentButton"));
    FRemoveAttachmentButton->setFocusPolicy(Qt::NoFocus);
    panelSide->addWidget(FRemoveAttachmentButton);
    panelSide->addStretch(1);
    panelLayout->addLayout(panelSide);
    FAttachmentList = new TVelmoraAttachmentStrip(FAttachmentsPanel);
    FAttachmentList->setObjectName(QStringLiteral("AttachmentList"));
    FAttachmentList->setContentsMargins(6, 6, 6, 6);
    // With this policy Qt opens no menu by itself but emits customContextMenuRequested, which is
    // connected below so that the chip under the pointer is selected before the menu opens.
    FAttachmentList->setContextMenuPolicy(Qt::CustomContextMenu);
    panelLayout->addWidget(FAttachmentList, 1);
    root->addWidget(FAttachmentsPanel);
    FAttachmentContextMenu = new QMenu(this);
    FAttachmentContextMenu->setObjectName(QStringLiteral("AttachmentContextMenu"));
    // The menu's actions are made without text; RefreshLocalization sets it, so a change of
    // language reaches them without building the menu again.
    FOpenAttachmentItem = FAttachmentContextMenu->addAction(QString());
    FOpenAttachmentItem->setObjectName(QStringLiteral("OpenAttachmentContextItem"));
    FSaveAttachmentAsItem = FAttachmentContextMenu->addAction(QString());
    FSaveAttachmentAsItem->setObjectName(QStringLiteral("SaveAttachmentAsContextItem"));
    FCopyAttachmentPathItem = FAttachmentContextMenu->addAction(QString());
    FCopyAttachmentPathItem->setObjectName(QStringLiteral("CopyAttachmentPathContextItem"));
    FAttachmentContextMenu->addSeparator()->setObjectName(QStringLiteral("AttachmentContextSeparator"));
    FRemoveAttachmentItem = FAttachmentContextMenu->addAction(QString());
    FRemoveAttachmentItem->setObjectName(QStringLiteral("RemoveAttachmentContextItem"));

    // The body has two editors in the same place of the column: this HTML surface, and the page
    // preview over the plain markup editor further down. The preview starts hidden, and
    // FPlainTextMode tells the other methods which of the two holds the text.
    FBodyHtmlEditor = new ::velRichEditor::TVelHtmlEditorSurface(this);
    FBodyHtmlEditor->setObjectName(QStringLiteral("BodyHtmlEditor"));
    FBodyHtmlEditor->SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    // Paste takes the desktop clipboard's HTML (sanitised as pasted HTML is) and pictures;
    // the pictures become inline parts of the message.
    FBodyHtmlEditor->SetHtmlClipboard(std::make_shared<TQtHtmlClipboard>());
    FBodyHtmlEditor->SetPastePreparation([this](const QString& AHtml) {
        try {
            // The session goes first, since it keeps the pasted pictures as parts of the message.
            // They are then registered with the editor before the HTML is returned, so that the
            // pictures are known by the time the surface takes in the markup that refers to them.
            const QString prepared = QString::fromStdString(FSession.PreparePastedHtml(AHtml.toStdString()));
            RegisterInlineAttachmentImages();
            return prepared;
        } catch (const std::exception& AError) {
            // The pictures could not be kept: the paste takes the text only.
            SetStatus(QString::fromStdString(AError.what()));
            return QString();
        }
    });
    // 16 px of space around the content, in the document's white.
    FBodyHtmlEditor->Viewport()->SetPadding(16, 16, 16, 16);
    {
        // Qt paints a child widget's Window colour only when autoFillBackground is on, so the
        // palette and the flag belong together. The colour is the viewer's own default document
        // background, which keeps the padding from standing out as a frame around the text.
        QPalette palette = FBodyHtmlEditor->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(HtmlViewer::DefaultDocumentBackgroundColor));
        FBodyHtmlEditor->setPalette(palette);
        FBodyHtmlEditor->setAutoFillBackground(true);
    }
    // The quoted original's markers survive the clean-up of a reply to an Office mail.
    FBodyHtmlEditor->SetKeptComments({ QString::fromUtf8(Application::QuotedOriginalStartMarker.data(), Application::QuotedOriginalStartMarker.size()),
        QString::fromUtf8(Application::QuotedOriginalEndMarker.data(), Application::QuotedOriginalEndMarker.size()) });
    root->addWidget(FBodyHtmlEditor, 1);
    // Plain text lives in the markup editor, which stays invisible; the user edits it
    // through its page preview.
    FBodyBuffer = std::make_unique<TComposeMarkupBuffer>();
    // The editor works on the buffer through a reference, so the buffer has to exist first and
    // must outlive it. The preview in turn is given the editor's bare pointer by SetEditor below,
    // without owning it.
    FBodyEditor = std::make_unique<::velRichEditor::TVelRichEditor>(*FBodyBuffer);
    FBodyPreview = new ::velRichEditor::TVelDocumentPreview(this);
    FBodyPreview->setObjectName(QStringLiteral("BodyPreview"));
    FBodyPreview->UsePageLayout();
    // The preview's own formatting keys would write markup into the plain text; in this
    // window they pass on to the window like the disabled commands they stand for.
    FBodyPreview->SetSurfaceKeyHandler([](::velRichEditor::TVelDocumentPreview& APreview, ::velRichEditor::TVelMemoKey& AKey) {
        // False is returned for a format key before ProcessSurfaceKey can see it. Ctrl+B thus
        // stops at the first test, while Ctrl+C, which is not in the list, goes on to the
        // preview's usual handling.
        return !IsComposePlainFormattingKey(AKey) && APreview.ProcessSurfaceKey(AKey.Key, AKey.KeyChar, AKey.Shift);
    });
    FBodyPreview->SetMailSurfaceMode(true);
    // The plain text goes out as written: no strip may write markup into it.
    FBodyPreview->SetObjectCommandsShown(false);
    FBodyPreview->SetEditor(FBodyEditor.get());
    FBodyPreview->setVisible(false);
    root->addWidget(FBodyPreview, 1);
    // The markup editor's changes refresh the ribbon at once (no deferred refresh there).
    FBodyBuffer->OnChange = [this] {
        // The change is passed to MarkDraftDirty during a load too; LoadMessageIntoForm clears the
        // dirty state at its end. The ribbon is left alone while FLoading is set, so a load does
        // not refresh it for each text it assigns.
        MarkDraftDirty();
        if (FPlainTextMode && !FLoading)
            UpdateFormatControls();
    };

    FStatusBar = new velRibbon::TVelRibbonStatusBar(FWindowLayout);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->SetRibbon(FRibbon);
    root->addWidget(FStatusBar);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFF0072C6);

    // The chain runs From, To, Cc, Bcc, Subject, in the order of the rows. Qt follows creation
    // order otherwise, so a new header field has to be linked in here as well as placed in the
    // grid.
    setTabOrder(FFromCombo, FToEdit);
    setTabOrder(FToEdit, FCcEdit);
    setTabOrder(FCcEdit, FBccEdit);
    setTabOrder(FBccEdit, FSubjectEdit);

    FDraftAutoSaveTimer = new QTimer(this);
    FDraftAutoSaveTimer->setObjectName(QStringLiteral("DraftAutoSaveTimer"));
    // Single shot: the timer fires once and then rests, so a further autosave needs a new start.
    // Starting it while it still runs begins the delay anew, which lets a burst of typing end in
    // one save.
    FDraftAutoSaveTimer->setSingleShot(true);
    FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
    connect(FDraftAutoSaveTimer, &QTimer::timeout, this, [this] { DraftAutoSaveTimerTimer(); });
    // The autosave is written on the session's draft writer; its end comes back here.
    FSession.PostToOwner = [this](std::function<void()> ACall) { QMetaObject::invokeMethod(this, std::move(ACall), Qt::QueuedConnection); };
    FSession.OnDraftWritten = [this](const std::string& AErrorText) { DraftWritten(AErrorText); };
    FSession.OnQuoteReady = [this] { QuoteReady(); };
    FSession.OnSendFinished = [this](const std::string& AErrorText) { SendFinished(AErrorText); };
    FEditorFocusTimer = new QTimer(this);
    FEditorFocusTimer->setSingleShot(true);
    // One millisecond is enough to leave the event being handled: the timer's handler runs from
    // the event loop afterwards, when the showing of the window no longer interferes with setting
    // the focus.
    FEditorFocusTimer->setInterval(1);
    connect(FEditorFocusTimer, &QTimer::timeout, this, [this] { EditorFocusTimerTimer(); });

    connect(FSendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });
    connect(FRemoveAttachmentButton, &QPushButton::clicked, this, [this] { RemoveSelectedAttachment(); });
    connect(FOpenAttachmentItem, &QAction::triggered, this, [this] { OpenSelectedAttachment(); });
    connect(FSaveAttachmentAsItem, &QAction::triggered, this, [this] { SaveSelectedAttachmentAs(); });
    connect(FCopyAttachmentPathItem, &QAction::triggered, this, [this] { CopySelectedAttachmentPath(); });
    connect(FRemoveAttachmentItem, &QAction::triggered, this, [this] { RemoveSelectedAttachment(); });
    connect(FAttachmentContextMenu, &QMenu::aboutToShow, this, [this] { UpdateAttachmentContextCommands(); });
    connect(FAttachmentList, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        // ChipAt gives a negative index beside the chips. The selection then stays as it was and
        // the menu opens all the same; UpdateAttachmentContextCommands runs through aboutToShow,
        // after the selection was changed, so it sees the chip that was clicked.
        if (const int chip = FAttachmentList->ChipAt(APoint); chip >= 0)
            FAttachmentList->SetSelectedIndex(chip);
        // The point comes in the strip's coordinates, but popup expects screen coordinates.
        FAttachmentContextMenu->popup(FAttachmentList->mapToGlobal(APoint));
    });
    FAttachmentList->OnOpenAttachment = [this] { OpenSelectedAttachment(); };
    FAttachmentList->OnDeleteAttachment = [this] { RemoveSelectedAttachment(); };
    FAttachmentList->OnFilesDrop = [this](const std::vector<std::string>& AFiles) { AddAttachmentFiles(AFiles); };
    FAttachmentList->OnLayoutChanged = [this] { UpdateAttachmentPanelHeight(); };
    setAcceptDrops(true);
    // textChanged is also emitted when the code sets the text, so the caption follows a loaded
    // subject as well as a typed one. The dirty mark this leaves behind during a load is removed
    // by ClearDirty at the end of LoadMessageIntoForm.
    connect(FSubjectEdit, &QLineEdit::textChanged, this, [this] {
        UpdateCaption();
        MarkDraftDirty();
    });
    // activated is emitted for the user's choice only, not for setCurrentIndex. Filling the list
    // during a load therefore does not select a sender in the session; currentIndexChanged would
    // do so for rows still being added. The row is handed on as the index of the account.
    connect(FFromCombo, &QComboBox::activated, this, [this](int ARow) {
        FSession.SelectSender(ARow);
        MarkDraftDirty();
    });
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit })
        edit->OnChangeTracking = [this](QObject*) { MarkDraftDirty(); };
    FBodyHtmlEditor->SetOnChange([this](QObject*) {
        MarkDraftDirty();
        ScheduleEditorUiRefresh();
    });

    // Tab in the header and Enter in the body are decided ahead of Qt's focus chain.
    for (QWidget* control : std::initializer_list<QWidget*> { FFromCombo, FToEdit->Editor(), FCcEdit->Editor(),
             FBccEdit->Editor(), FSubjectEdit })
        control->installEventFilter(this);
    // The canvas is made on demand, so EnsureCanvas has to come before Canvas() is used. The
    // filter sits on the canvas, not on the editor surface, because that is the child widget which
    // receives the key events.
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    FBodyHtmlEditor->Viewport()->Canvas()->installEventFilter(this);
    FBodyPreview->installEventFilter(this);
    // Files dropped on the body become attachments like those dropped on the window.
    FBodyHtmlEditor->Viewport()->Canvas()->setAcceptDrops(true);

    BuildRecipientPanels(root, header);
    BuildFindBar(root);
    BuildFormatCommands();
    BuildBodyContextMenu();
    SetBccVisible(false);
    RefreshAttachmentList();
    // Has to come after the Build methods and the lists above, since it sets the texts of what
    // exists by now. Without this call the ribbon, labels, menu and Send button would stay blank
    // until the language is changed.
    RefreshLocalization();
    UpdateCaption();
}

TVelComposeForm::~TVelComposeForm()
{
    // The fields lose the focus and their chips while the children go, after this form's
    // own members: the popup must not be touched then, nor the draft marked changed.
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit }) {
        // The filter was installed on the inner editor of each field, so it must be removed from
        // there. From here on, a field that loses its focus or its chips finds neither this filter
        // nor a change handler to call.
        edit->Editor()->removeEventFilter(this);
        edit->OnChangeTracking = nullptr;
    }
    // The pointers are cleared, not deleted: code that still runs during the teardown can test
    // them for null instead of reaching for a widget that is going away.
    FActiveRecipientEdit = nullptr;
    FRecipientSuggestionPopup = nullptr;
}

// Sets the texts from the stored German captions and not from what is shown, so it can be run any
// number of times and in any order of languages. It runs at the end of the constructor and again
// for a change of language.
void TVelComposeForm::RefreshLocalization()
{
    for (auto& [label, german] : FDesignLabels)
        label->setText(ComposeDesignText(german));
    for (const auto& [each, caption] : FRibbonPages)
        each->SetCaption(ComposeDesignText(caption));
    // The cast is unchecked: the list may hold nothing but TVelRibbonGroup objects, which is what
    // the group helper of the constructor puts in. A widget of another type added to it would be
    // misread here.
    for (const auto& [each, caption] : FRibbonGroups)
        static_cast<velRibbon::TVelRibbonGroup*>(each)->SetCaption(ComposeCaptionText(caption));
    for (const auto& [each, caption] : FRibbonButtons) {
        each->SetCaption(ComposeCaptionText(caption));
        // The hint is one line, so the bar becomes a space: "Antworten|richten an" is shown as
        // "Antworten richten an". The caption above keeps the bar.
        each->SetHint(ComposeCaptionText(caption).replace(QLatin1Char('|'), QLatin1Char(' ')));
    }
    FSendButton->setText(ComposeDesignText("Senden"));
    // Follows the loop over the buttons, which would otherwise overwrite a caption chosen for the
    // state of an option.
    UpdateOptionButtons();
    FRemoveAttachmentButton->setText(ComposeDesignText("Entfernen"));
    FOpenAttachmentItem->setText(ComposeDesignText("Öffnen"));
    FSaveAttachmentAsItem->setText(ComposeDesignText("Speichern unter..."));
    FCopyAttachmentPathItem->setText(LocalizedQText("compose.attachments.copyPath", "Dateipfad kopieren"));
    FRemoveAttachmentItem->setText(ComposeDesignText("Entfernen"));
    // Only the resting text is translated anew. A message put up by SetStatus has cleared
    // FStatusReady and stays as it is, since its source text is not kept.
    if (FStatusReady)
        FStatusBar->SetLeftText(ComposeDesignText("Bereit"));
    // The list is empty until it has been filled, and setting an item's text by index needs the
    // item to exist. Comparing the count with the full number of line heights skips a list that is
    // not filled yet; the other entries need no translation here.
    if (FParagraphSpacingCombo != nullptr && FParagraphSpacingCombo->count() == kComposeLineHeightCount)
        FParagraphSpacingCombo->setItemText(kComposeNormalLineHeightIndex, ComposeDesignText("Normal"));
    if (FSearchPanel != nullptr)
        RefreshFindBarLocalization();
    if (FCommandPictures != nullptr)
        RefreshCommandPictures();
    UpdateCaption();
}

QString TVelComposeForm::RibbonCaption() const { return FRibbon->Caption(); }
QString TVelComposeForm::StatusText() const { return FStatusBar->LeftText(); }

// Clearing the flag tells RefreshLocalization that the bar no longer shows the resting text, so a
// change of language does not replace this message by "Bereit".
void TVelComposeForm::SetStatus(const QString& AText)
{
    FStatusReady = false;
    FStatusBar->SetLeftText(AText);
}

void TVelComposeForm::UpdateCaption()
{
    // A subject of spaces counts as none. " Angebot " gives "Angebot – Nachricht" in German, and
    // an empty one the untitled caption. The ribbon stands in for the caption bar of this
    // frameless window, while the window title serves the desktop, such as the taskbar, so both
    // are set.
    const QString subject = FSubjectEdit->text().trimmed();
    const QString caption = subject.isEmpty() ? ComposeDesignText(kComposeUntitledCaption)
                                              : subject + QStringLiteral(" – ") + ComposeDesignText("Nachricht");
    FRibbon->SetCaption(caption);
    setWindowTitle(caption);
}

// Like the other Begin methods, it lets the session build the message first and then shows it with
// LoadMessageIntoForm, which reads the session alone. Calling them the other way round would show
// the session's previous message.
void TVelComposeForm::BeginNew(const Core::TEntityId& AAccountId)
{
    FSession.BeginNew(AAccountId);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginReply(const Domain::TMailMessage& AOriginal, bool AReplyAll, bool AIncludeOriginal)
{
    FSession.BeginReply(AOriginal, AReplyAll, AIncludeOriginal);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginInteractiveReply(const Domain::TMailMessage& AOriginal, bool AReplyAll)
{
    const std::string title = LocalizedDesignText("Antworten");
    const std::string prompt = LocalizedText("compose.reply.prompt", "Möchten Sie die ursprüngliche Nachricht unter Ihrer Antwort übernehmen?");
    // FConfirm, when set, answers in place of the dialog. Without it PromptConfirm asks the user
    // and its answer is awaited here, before the session has begun the reply.
    const bool include = FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt);
    BeginReply(AOriginal, AReplyAll, include);
}

void TVelComposeForm::BeginForward(const Domain::TMailMessage& AOriginal)
{
    FSession.BeginForward(AOriginal);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginEditDraft(const Domain::TMailMessage& AMessage)
{
    FSession.BeginEditDraft(AMessage);
    LoadMessageIntoForm();
}

// Fills the fields from the session's message. FLoading is set throughout, so that handlers can
// tell the assignments made here from the user's typing, and the dirty state is cleared as the
// last step. Edits that should count as changes, such as those of Prefill, have to follow this
// call.
void TVelComposeForm::LoadMessageIntoForm()
{
    // A countdown started for the message shown before must not run out on the one being loaded.
    FDraftAutoSaveTimer->stop();
    FLoading = true;
    // Resets the flag when the method is left, also through an exception from the session or an
    // editor. A flag left standing would make the window treat later typing as part of a load.
    struct TLoadingEnd {
        bool& Flag;
        ~TLoadingEnd() { Flag = false; }
    } loadingEnd { FLoading };
    FFromCombo->clear();
    // The rows are added in the order of Accounts(), with no entry left out or put in between,
    // because row numbers are used as account indexes both by SelectLoadedSender below and by
    // SelectSender when the user picks a row. An account appears as "Name <address>".
    for (const Domain::TMailAccount& account : FSession.Accounts())
        FFromCombo->addItem(QString::fromStdString(account.DisplayName + " <" + Core::TrimCopy(account.EmailAddress) + ">"));
    FFromCombo->setCurrentIndex(FSession.SelectLoadedSender());
    const Domain::TMailMessage& message = FSession.Message();
    FToEdit->SetText(message.ToAddresses);
    FCcEdit->SetText(message.CcAddresses);
    FBccEdit->SetText(message.BccAddresses);
    FSubjectEdit->setText(QString::fromStdString(message.Subject));
    // The Bcc row opens for a message that has such addresses, so that no recipient is hidden. An
    // entry of blanks counts as none, and the row is closed again if the message shown before had
    // opened it.
    SetBccVisible(!Core::Trim(message.BccAddresses).empty());
    UpdateOptionButtons();
    LoadBodyIntoEditors();
    RefreshAttachmentList();
    UpdateCaption();
    // Must stay last: setting the subject and the body raises change events that call
    // MarkDraftDirty. Clearing earlier would leave a message that was merely opened marked as
    // changed.
    FSession.ClearDirty();
}

// Adds to a message that a Begin method has already loaded. To and subject are replaced, even by
// empty texts, while the body text is put above what is there. FLoading is not set, so these count
// as changes to the draft; with a blank body text the method ends after the two fields.
void TVelComposeForm::Prefill(const std::string& ATo, const std::string& ASubject, const std::string& ABodyText)
{
    FToEdit->SetText(Core::TrimCopy(ATo));
    FSubjectEdit->setText(QString::fromStdString(Core::TrimCopy(ASubject)));
    if (Core::Trim(ABodyText).empty())
        return;
    // The text goes above the quote, so the quote is there first.
    FSession.WaitForQuote();
    if (FPlainTextMode) {
        const QString previous = FBodyEditor->Text();
        const QString text = QString::fromStdString(ABodyText);
        // A body with nothing but white space is replaced. Otherwise a blank line separates the
        // two: "Hallo" before "Gruß" becomes "Hallo", an empty line, "Gruß". The old text is read
        // before AssignText overwrites it.
        FBodyEditor->AssignText(previous.trimmed().isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + previous);
        // The caret goes behind the last character of the whole text, not of the part put in
        // front. The position counts UTF-16 units, as QString does, so it has to be taken from the
        // editor's text and not from the length of the UTF-8 input.
        FBodyEditor->SetSelection(static_cast<int>(FBodyEditor->Text().size()), 0);
        // The preview is what the user sees and edits, so it has to be brought up to date after
        // the text was assigned to the invisible editor beneath it.
        FBodyPreview->RefreshPreview(false);
        MarkDraftDirty();
        return;
    }
    const TComposeEditorContent content = EditorContent();
    QString paragraphs;
    // One paragraph per line: "a\r\nb" is split at the line feed, loses its carriage return and
    // gives <p>a</p><p>b</p>. The escaping keeps a "<" or "&" in the text as a character; without
    // it, text handed in from outside would be read as markup.
    for (const QString& line : QString::fromStdString(ABodyText).split(QLatin1Char('\n')))
        paragraphs += QStringLiteral("<p>") + QString(line).remove(QLatin1Char('\r')).toHtmlEscaped() + QStringLiteral("</p>");
    // A body still parsed has text unknown yet: it keeps the blank line above it.
    if (BodyParsePending() || !Core::Trim(content.BodyText).empty())
        paragraphs += QStringLiteral("<p></p>");
    // The flag is read before the body is loaded again, so that the load cannot change the answer.
    // If a quoted original was being preserved, it is captured anew from the body that now has the
    // new paragraphs above it.
    const bool preserved = FHasPreservedQuotedHtml;
    LoadBodyHtml(paragraphs + FBodyHtmlEditor->EditedHtml());
    if (preserved)
        CapturePreservedQuotedHtml();
    MarkDraftDirty();
}

// Finds a button by the object name the constructor gave it, not by its caption, which depends on
// the language. The comparison is exact and case-sensitive; an unknown name gives nullptr, which
// the caller has to check.
velRibbon::TVelRibbonButton* TVelComposeForm::RibbonButton(const char* AName) const
{
    for (const auto& [button, caption] : FRibbonButtons)
        if (button->objectName() == QLatin1String(AName))
            return button;
    return nullptr;
}

// Prepares the window in three measured steps: placement, format lists, and a new layout of the
// body where it is needed. Then it sets the focus. It runs whenever the window is shown, not just
// the first time, so the steps have to bear repetition.
void TVelComposeForm::showEvent(QShowEvent* AEvent)
{
    using TClock = std::chrono::steady_clock;
    // Measured with the steady clock, which does not jump when the system time is set, so a
    // difference cannot come out negative and wrap round in the unsigned result. Parts of a
    // millisecond are cut off.
    auto elapsedMs = [](TClock::time_point AStart) {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count());
    };
    TClock::time_point phase = TClock::now();
    if (FRestorePlacementOnShow && !RestoreWindowPlacement(this, "Compose"))
        FitFormToDisplay(this);
    // The window the main window lifts again when it is activated.
    RememberForegroundForm(this);
    QDialog::showEvent(AEvent);
    FLastFormShowSizingMs = elapsedMs(phase);
    phase = TClock::now();
    // Fills the lists that the constructor left empty. It runs before the refresh of the body and
    // is timed on its own, apart from the sizing before it and the refresh after it.
    InitializeFormatControls();
    FLastFormShowFormatMs = elapsedMs(phase);
    phase = TClock::now();
    // A body loaded while the window was hidden at another width is laid out again.
    if (std::fabs(FBodyHtmlEditor->Viewport()->GetDocumentViewportWidth() - FBodyLoadedWidth) > 0.5f)
        FBodyHtmlEditor->RefreshDocument();
    // The page preview is redrawn on each showing in plain text mode, while the HTML body above is
    // laid out again only if its width differs by more than half a pixel from the width it was
    // loaded at.
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    FLastFormShowRefreshMs = elapsedMs(phase);
    FDraftAutoSaveTimer->stop();
    // The session decides where typing starts: in the body, with the caret at its beginning and so
    // above a quote, or in the To field. For the body the focus is set at once and the timer is
    // started as well, so that its handler follows after the show event.
    if (FSession.FocusBodyOnShow()) {
        MoveCaretToBodyStart();
        FocusBody();
        FEditorFocusTimer->start();
    } else {
        FToEdit->Editor()->setFocus();
        // With the focus in the To field, the timer is needed only if a default signature was put
        // off while loading; its handler then runs once the window has been shown.
        if (FSession.DeferredDefaultSignature())
            FEditorFocusTimer->start();
    }
}

}
