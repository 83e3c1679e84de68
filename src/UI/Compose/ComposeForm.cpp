#include "UI/Compose/ComposeForm.h"

#include "Application/Compose/ComposeContent.h"
#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "Infrastructure/Assist/WritingAssist.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "UI/Compose/ComposeBodySource.h"
#include "UI/Compose/ComposeOptions.h"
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
#include "velRichEditor/Export/SendingHtml.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <QtCore/QPointer>
#include <QtCore/QDateTime>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace Velmora::UI {

// The markup editor's text; every change is also reported to the window.
class TComposeMarkupBuffer final : public ::velRichEditor::IVelMemoBuffer {
public:
    TComposeMarkupBuffer()
    {
        FInner.SetTextChangedHandler([this] {
            NotifyTextChanged();
            if (OnChange)
                OnChange();
        });
    }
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

constexpr const char* kComposeUntitledCaption = "Unbenannt – Nachricht";

// Sets the busy cursor once and takes it back once, also when the work raises.
class TComposeBusyCursor {
public:
    TComposeBusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TComposeBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TComposeBusyCursor(const TComposeBusyCursor&) = delete;
    TComposeBusyCursor& operator=(const TComposeBusyCursor&) = delete;
};

// Ctrl with 1, 5, B, E, I, L, M, R or U (also with Shift): the character, paragraph and
// list formats of the markup editor's keyboard.
bool IsComposePlainFormattingKey(const ::velRichEditor::TVelMemoKey& AKey)
{
    using namespace ::velRichEditor;
    if ((AKey.Shift & ssCtrl) == 0 || (AKey.Shift & ssAlt) != 0)
        return false;
    const char16_t key = AKey.Key >= 'a' && AKey.Key <= 'z' ? static_cast<char16_t>(AKey.Key - 32) : AKey.Key;
    return std::u16string_view(u"15BEILMRU").find(key) != std::u16string_view::npos;
}

QString ComposeDesignText(const char* AGerman)
{
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

// Why a draft was not saved, in the window's language.
std::string ComposeSaveErrorDetail(const std::string& AWhat)
{
    if (AWhat == kComposeNoDraftsFolder)
        return LocalizedText("compose.draft.noDraftsFolder", kComposeNoDraftsFolder);
    return LocalizedDesignText(AWhat);
}

QString ComposeSaveFailedText(const std::string& AWhat)
{
    return QString::fromStdString(
        LocalizedFormat("compose.draft.saveFailed", "Der Entwurf wurde nicht gespeichert: %s", { ComposeSaveErrorDetail(AWhat) }));
}

constexpr const char* kComposeAttachmentFilter = "Alle Dateien (*.*)|*.*|Bilder (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif|"
                                                 "Dokumente (*.pdf;*.docx;*.xlsx)|*.pdf;*.docx;*.xlsx";

// "Text|patterns|Text|patterns" as Qt's file dialog wants it: one "Text (patterns)" a line.
QString ComposeQtFileFilter(const QString& AFilter)
{
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString text = parts[i];
        if (const qsizetype open = text.indexOf(QLatin1Char('(')); open > 0)
            text = text.left(open).trimmed();
        filters.push_back(text + QStringLiteral(" (") + (patterns == QStringLiteral("*.*") ? QStringLiteral("*") : patterns) + QStringLiteral(")"));
    }
    return filters.join(QStringLiteral(";;"));
}

// The German text of a named key the window uses without a design text.
std::string ComposeNamedFallback(std::string_view AKey)
{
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
    return std::string(AKey);
}

// A ribbon caption: a design text, or a named text where the design has none.
QString ComposeCaptionText(const char* ACaption)
{
    const std::string_view text(ACaption);
    return text.rfind("compose.", 0) == 0 ? QString::fromStdString(LocalizedText(text, ComposeNamedFallback(text)))
                                          : ComposeDesignText(ACaption);
}

// An existing regular file, links followed.
bool ComposeFileExists(const std::string& AFileName)
{
    std::error_code error;
    return !AFileName.empty() && std::filesystem::is_regular_file(AFileName, error);
}

std::vector<std::string> ComposeDraggedFiles(const QMimeData* AData)
{
    std::vector<std::string> files;
    if (AData == nullptr || !AData->hasUrls())
        return files;
    for (const QUrl& url : AData->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

}

TVelComposeForm::TVelComposeForm(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TVelComposeForm"));
    SetDesignClassName(this, "TVelComposeForm");
    setModal(false);
    resize(1120, 820);
    setMinimumSize(760, 560);
    FNowMs = [] { return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()); };

    // A ribbon window: the ribbon is the caption bar (drag, double-click, window buttons),
    // the window layout the border and the resize edges, the status bar the bottom edge.
    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFFFFFFFF);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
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
        if (AEditable)
            result->setInsertPolicy(QComboBox::NoInsert);
        result->setFocusPolicy(Qt::ClickFocus);
        return result;
    };
    auto separator = [](velRibbon::TVelRibbonGroup* AGroup) { new velRibbon::TVelRibbonSeparator(AGroup); };
    velRibbon::TVelRibbonGroup* messageText = group(messagePage, "MessageTextGroup", "Schrift");
    FMessageFontNameCombo = combo(messageText, "MessageFontNameCombo", 150, false);
    FMessageFontSizeCombo = combo(messageText, "MessageFontSizeCombo", 56, true);
    separator(messageText);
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
    FSendButton->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(FSendButton, 0, Qt::AlignTop);
    auto* rows = new QGridLayout();
    rows->setVerticalSpacing(4);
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
    FAttachmentList->setContextMenuPolicy(Qt::CustomContextMenu);
    panelLayout->addWidget(FAttachmentList, 1);
    root->addWidget(FAttachmentsPanel);
    FAttachmentContextMenu = new QMenu(this);
    FAttachmentContextMenu->setObjectName(QStringLiteral("AttachmentContextMenu"));
    FOpenAttachmentItem = FAttachmentContextMenu->addAction(QString());
    FOpenAttachmentItem->setObjectName(QStringLiteral("OpenAttachmentContextItem"));
    FSaveAttachmentAsItem = FAttachmentContextMenu->addAction(QString());
    FSaveAttachmentAsItem->setObjectName(QStringLiteral("SaveAttachmentAsContextItem"));
    FCopyAttachmentPathItem = FAttachmentContextMenu->addAction(QString());
    FCopyAttachmentPathItem->setObjectName(QStringLiteral("CopyAttachmentPathContextItem"));
    FAttachmentContextMenu->addSeparator()->setObjectName(QStringLiteral("AttachmentContextSeparator"));
    FRemoveAttachmentItem = FAttachmentContextMenu->addAction(QString());
    FRemoveAttachmentItem->setObjectName(QStringLiteral("RemoveAttachmentContextItem"));

    FBodyHtmlEditor = new ::velRichEditor::TVelHtmlEditorSurface(this);
    FBodyHtmlEditor->setObjectName(QStringLiteral("BodyHtmlEditor"));
    FBodyHtmlEditor->SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    // Paste takes the desktop clipboard's HTML (sanitised as pasted HTML is) and pictures;
    // the pictures become inline parts of the message.
    FBodyHtmlEditor->SetHtmlClipboard(std::make_shared<TQtHtmlClipboard>());
    FBodyHtmlEditor->SetPastePreparation([this](const QString& AHtml) {
        try {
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
    FBodyEditor = std::make_unique<::velRichEditor::TVelRichEditor>(*FBodyBuffer);
    FBodyPreview = new ::velRichEditor::TVelDocumentPreview(this);
    FBodyPreview->setObjectName(QStringLiteral("BodyPreview"));
    FBodyPreview->UsePageLayout();
    // The preview's own formatting keys would write markup into the plain text; in this
    // window they pass on to the window like the disabled commands they stand for.
    FBodyPreview->SetSurfaceKeyHandler([](::velRichEditor::TVelDocumentPreview& APreview, ::velRichEditor::TVelMemoKey& AKey) {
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
        MarkDraftDirty();
        if (FPlainTextMode && !FLoading)
            UpdateFormatControls();
    };

    FStatusBar = new velRibbon::TVelRibbonStatusBar(FWindowLayout);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->SetRibbon(FRibbon);
    root->addWidget(FStatusBar);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFF0072C6);

    setTabOrder(FFromCombo, FToEdit);
    setTabOrder(FToEdit, FCcEdit);
    setTabOrder(FCcEdit, FBccEdit);
    setTabOrder(FBccEdit, FSubjectEdit);

    FDraftAutoSaveTimer = new QTimer(this);
    FDraftAutoSaveTimer->setObjectName(QStringLiteral("DraftAutoSaveTimer"));
    FDraftAutoSaveTimer->setSingleShot(true);
    FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
    connect(FDraftAutoSaveTimer, &QTimer::timeout, this, [this] { DraftAutoSaveTimerTimer(); });
    // The autosave is written on the session's draft writer; its end comes back here.
    FSession.PostToOwner = [this](std::function<void()> ACall) { QMetaObject::invokeMethod(this, std::move(ACall), Qt::QueuedConnection); };
    FSession.OnDraftWritten = [this](const std::string& AErrorText) { DraftWritten(AErrorText); };
    FSession.OnSendFinished = [this](const std::string& AErrorText) { SendFinished(AErrorText); };
    FEditorFocusTimer = new QTimer(this);
    FEditorFocusTimer->setSingleShot(true);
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
        if (const int chip = FAttachmentList->ChipAt(APoint); chip >= 0)
            FAttachmentList->SetSelectedIndex(chip);
        FAttachmentContextMenu->popup(FAttachmentList->mapToGlobal(APoint));
    });
    FAttachmentList->OnOpenAttachment = [this] { OpenSelectedAttachment(); };
    FAttachmentList->OnDeleteAttachment = [this] { RemoveSelectedAttachment(); };
    FAttachmentList->OnFilesDrop = [this](const std::vector<std::string>& AFiles) { AddAttachmentFiles(AFiles); };
    FAttachmentList->OnLayoutChanged = [this] { UpdateAttachmentPanelHeight(); };
    setAcceptDrops(true);
    connect(FSubjectEdit, &QLineEdit::textChanged, this, [this] {
        UpdateCaption();
        MarkDraftDirty();
    });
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
    RefreshLocalization();
    UpdateCaption();
}

TVelComposeForm::~TVelComposeForm()
{
    // The fields lose the focus and their chips while the children go, after this form's
    // own members: the popup must not be touched then, nor the draft marked changed.
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit }) {
        edit->Editor()->removeEventFilter(this);
        edit->OnChangeTracking = nullptr;
    }
    FActiveRecipientEdit = nullptr;
    FRecipientSuggestionPopup = nullptr;
}

void TVelComposeForm::RefreshLocalization()
{
    for (auto& [label, german] : FDesignLabels)
        label->setText(ComposeDesignText(german));
    for (const auto& [each, caption] : FRibbonPages)
        each->SetCaption(ComposeDesignText(caption));
    for (const auto& [each, caption] : FRibbonGroups)
        static_cast<velRibbon::TVelRibbonGroup*>(each)->SetCaption(ComposeCaptionText(caption));
    for (const auto& [each, caption] : FRibbonButtons) {
        each->SetCaption(ComposeCaptionText(caption));
        each->SetHint(ComposeCaptionText(caption).replace(QLatin1Char('|'), QLatin1Char(' ')));
    }
    FSendButton->setText(ComposeDesignText("Senden"));
    UpdateOptionButtons();
    FRemoveAttachmentButton->setText(ComposeDesignText("Entfernen"));
    FOpenAttachmentItem->setText(ComposeDesignText("Öffnen"));
    FSaveAttachmentAsItem->setText(ComposeDesignText("Speichern unter..."));
    FCopyAttachmentPathItem->setText(LocalizedQText("compose.attachments.copyPath", "Dateipfad kopieren"));
    FRemoveAttachmentItem->setText(ComposeDesignText("Entfernen"));
    if (FStatusReady)
        FStatusBar->SetLeftText(ComposeDesignText("Bereit"));
    if (FParagraphSpacingCombo != nullptr && FParagraphSpacingCombo->count() == kComposeLineHeightCount)
        FParagraphSpacingCombo->setItemText(kComposeNormalLineHeightIndex, ComposeDesignText("Normal"));
    if (FSearchPanel != nullptr)
        RefreshFindBarLocalization();
    if (FCommandPictures != nullptr)
        RefreshCommandPictures();
    UpdateCaption();
}

void TVelComposeForm::SetBccVisible(bool AVisible)
{
    if (velRibbon::TVelRibbonButton* button = RibbonButton("ShowBccButton"))
        button->SetChecked(AVisible);
    FBccEdit->setVisible(AVisible);
    if (QWidget* label = findChild<QLabel*>(QStringLiteral("BccLabel")))
        label->setVisible(AVisible);
}

QString TVelComposeForm::RibbonCaption() const { return FRibbon->Caption(); }
QString TVelComposeForm::StatusText() const { return FStatusBar->LeftText(); }

void TVelComposeForm::SetStatus(const QString& AText)
{
    FStatusReady = false;
    FStatusBar->SetLeftText(AText);
}

void TVelComposeForm::UpdateCaption()
{
    const QString subject = FSubjectEdit->text().trimmed();
    const QString caption = subject.isEmpty() ? ComposeDesignText(kComposeUntitledCaption)
                                              : subject + QStringLiteral(" – ") + ComposeDesignText("Nachricht");
    FRibbon->SetCaption(caption);
    setWindowTitle(caption);
}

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

void TVelComposeForm::LoadMessageIntoForm()
{
    FDraftAutoSaveTimer->stop();
    FLoading = true;
    struct TLoadingEnd {
        bool& Flag;
        ~TLoadingEnd() { Flag = false; }
    } loadingEnd { FLoading };
    FFromCombo->clear();
    for (const Domain::TMailAccount& account : FSession.Accounts())
        FFromCombo->addItem(QString::fromStdString(account.DisplayName + " <" + Core::TrimCopy(account.EmailAddress) + ">"));
    FFromCombo->setCurrentIndex(FSession.SelectLoadedSender());
    const Domain::TMailMessage& message = FSession.Message();
    FToEdit->SetText(message.ToAddresses);
    FCcEdit->SetText(message.CcAddresses);
    FBccEdit->SetText(message.BccAddresses);
    FSubjectEdit->setText(QString::fromStdString(message.Subject));
    SetBccVisible(!Core::Trim(message.BccAddresses).empty());
    UpdateOptionButtons();
    LoadBodyIntoEditors();
    RefreshAttachmentList();
    UpdateCaption();
    FSession.ClearDirty();
}

void TVelComposeForm::Prefill(const std::string& ATo, const std::string& ASubject, const std::string& ABodyText)
{
    FToEdit->SetText(Core::TrimCopy(ATo));
    FSubjectEdit->setText(QString::fromStdString(Core::TrimCopy(ASubject)));
    if (Core::Trim(ABodyText).empty())
        return;
    if (FPlainTextMode) {
        const QString previous = FBodyEditor->Text();
        const QString text = QString::fromStdString(ABodyText);
        FBodyEditor->AssignText(previous.trimmed().isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + previous);
        FBodyEditor->SetSelection(static_cast<int>(FBodyEditor->Text().size()), 0);
        FBodyPreview->RefreshPreview(false);
        MarkDraftDirty();
        return;
    }
    const TComposeEditorContent content = EditorContent();
    QString paragraphs;
    for (const QString& line : QString::fromStdString(ABodyText).split(QLatin1Char('\n')))
        paragraphs += QStringLiteral("<p>") + QString(line).remove(QLatin1Char('\r')).toHtmlEscaped() + QStringLiteral("</p>");
    if (!Core::Trim(content.BodyText).empty())
        paragraphs += QStringLiteral("<p></p>");
    const bool preserved = FHasPreservedQuotedHtml;
    LoadBodyHtml(paragraphs + FBodyHtmlEditor->EditedHtml());
    if (preserved)
        CapturePreservedQuotedHtml();
    MarkDraftDirty();
}

void TVelComposeForm::AttachFile(const std::string& AFileName, const std::string& AContentType)
{
    if (!Core::IsEntityId(FSession.AddAttachmentFromFile(AFileName, false, AContentType).Id))
        return;
    RefreshAttachmentList();
    MarkDraftDirty();
}

void TVelComposeForm::AddAttachmentFiles(const std::vector<std::string>& AFileNames)
{
    const int count = FSession.AddAttachmentFiles(AFileNames);
    if (count <= 0)
        return;
    RefreshAttachmentList();
    MarkDraftDirty();
    SetStatus(count == 1 ? LocalizedQText("compose.attachments.addedOne", "Eine Anlage wurde hinzugefügt.")
                         : QString::fromStdString(LocalizedFormat("compose.attachments.addedMany", "%d Anlagen wurden hinzugefügt.", { count })));
}

void TVelComposeForm::AttachFileButtonClick()
{
    std::vector<std::string> files;
    if (FChooseAttachmentFiles) {
        files = FChooseAttachmentFiles();
    } else {
        for (const QString& file : QFileDialog::getOpenFileNames(this, ComposeDesignText("Datei anfügen"), QString(),
                 ComposeQtFileFilter(ComposeDesignText(kComposeAttachmentFilter))))
            files.push_back(file.toStdString());
    }
    AddAttachmentFiles(files);
}

void TVelComposeForm::PictureButtonClick()
{
    if (!FPlainTextMode && !FBodyHtmlEditor->CanInsertImage())
        return;
    std::vector<std::string> files;
    if (FChooseImageFiles) {
        files = FChooseImageFiles();
    } else {
        for (const QString& file : QFileDialog::getOpenFileNames(this, ComposeDesignText("Bilder"), QString(),
                 ComposeQtFileFilter(ComposeDesignText("Bilder (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif"))))
            files.push_back(file.toStdString());
    }
    if (files.empty())
        return;
    // Each picture becomes an inline attachment the body names by its content id; one the
    // editor refuses takes its attachment with it.
    FocusBody();
    bool inserted = false;
    for (const std::string& file : files) {
        const size_t count = FSession.Attachments().size();
        const Domain::TMailAttachment attachment = FSession.AddAttachmentFromFile(file, true);
        if (!Core::IsEntityId(attachment.Id))
            continue;
        const QString source = QString::fromStdString("cid:" + attachment.ContentId);
        const QString altText = QString::fromStdString(attachment.FileName);
        if (FPlainTextMode) {
            FBodyEditor->InsertImage(source, altText, 0, 0);
            inserted = true;
            continue;
        }
        FBodyHtmlEditor->RegisterLocalImage(source, QString::fromStdString(attachment.LocalPath));
        if (FBodyHtmlEditor->InsertImage(source, altText, 0, 0)) {
            inserted = true;
            continue;
        }
        while (FSession.Attachments().size() > count)
            FSession.RemoveAttachment(FSession.Attachments().size() - 1);
    }
    RefreshAttachmentList();
    UpdateSelectionContextCommands();
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    if (inserted)
        MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::RefreshAttachmentList()
{
    const auto& attachments = FSession.Attachments();
    FAttachmentList->SetAttachments(attachments);
    const bool any = std::any_of(attachments.begin(), attachments.end(), [](const Domain::TMailAttachment& AEntry) {
        return !AEntry.IsInline;
    });
    FAttachmentsPanel->setVisible(any);
    FRemoveAttachmentButton->setEnabled(any);
    UpdateAttachmentPanelHeight();
}

void TVelComposeForm::UpdateAttachmentPanelHeight()
{
    const QMargins margins = FAttachmentList->contentsMargins();
    const float width = static_cast<float>(std::max(0, FAttachmentList->width() - margins.left() - margins.right()));
    const int required = static_cast<int>(std::ceil(FAttachmentList->RequiredHeightForWidth(width)));
    FAttachmentsPanel->setFixedHeight(std::max(70, required + margins.top() + margins.bottom() + 2));
}

bool TVelComposeForm::TryGetSelectedLocalAttachment(Domain::TMailAttachment& AAttachment) const
{
    if (!FAttachmentList->TryGetSelectedAttachment(AAttachment))
        return false;
    return ComposeFileExists(Core::TrimCopy(AAttachment.LocalPath));
}

void TVelComposeForm::RemoveSelectedAttachment()
{
    size_t index = 0;
    if (!FSession.TryGetAttachmentIndex(FAttachmentList->SelectedIndex(), index))
        return;
    try {
        FSession.RemoveAttachment(index);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    RefreshAttachmentList();
    MarkDraftDirty();
}

void TVelComposeForm::OpenSelectedAttachment()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment)) {
        SetStatus(LocalizedQText("compose.attachments.notLocal", "Die Anlage ist lokal nicht verfügbar."));
        return;
    }
    try {
        const std::string path = Infrastructure::ReadableAttachmentPath(Core::TrimCopy(attachment.LocalPath));
        Infrastructure::TFileExecutionPolicy policy = Infrastructure::fepRefuse;
        if (Infrastructure::IsPotentiallyExecutableFile(Infrastructure::StorageFiles::FullPath(path))) {
            // A file that may run code opens only when the user says so, by its name.
            const std::string title = LocalizedText("compose.attachments.openTitle", "Anlage öffnen");
            const std::string prompt = LocalizedFormat("compose.attachments.mayRunCode",
                "Die Anlage „%s“ kann Programmcode enthalten. Möchten Sie sie trotzdem öffnen?", { attachment.FileName });
            if (!(FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt)))
                return;
            policy = Infrastructure::fepAllowAfterConfirmation;
        }
        if (FOpenFile)
            FOpenFile(path, policy);
        else
            Infrastructure::OpenFileWithShell(path, policy);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(LocalizedFormat("compose.attachments.openFailed", "Die Anlage konnte nicht geöffnet werden: %s", { std::string(AError.what()) })));
    }
}

void TVelComposeForm::SaveSelectedAttachmentAs()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment))
        return;
    const std::string target = FChooseAttachmentSaveName
        ? FChooseAttachmentSaveName(attachment.FileName)
        : QFileDialog::getSaveFileName(this, ComposeDesignText("Speichern unter...").remove(QStringLiteral("...")), QString::fromStdString(attachment.FileName)).toStdString();
    if (Core::Trim(target).empty())
        return;
    try {
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        Infrastructure::ExportAttachmentCopy(Core::TrimCopy(attachment.LocalPath), target, true);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    SetStatus(LocalizedQText("compose.attachments.saved", "Die Anlage wurde gespeichert."));
}

void TVelComposeForm::CopySelectedAttachmentPath()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment))
        return;
    try {
        ::HtmlViewer::CopyPlainTextToClipboard(Infrastructure::ReadableAttachmentPath(Core::TrimCopy(attachment.LocalPath)));
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    SetStatus(LocalizedQText("compose.attachments.pathCopied", "Der Dateipfad der Anlage wurde kopiert."));
}

void TVelComposeForm::UpdateAttachmentContextCommands()
{
    Domain::TMailAttachment attachment;
    const bool local = TryGetSelectedLocalAttachment(attachment);
    FOpenAttachmentItem->setEnabled(local);
    FSaveAttachmentAsItem->setEnabled(local);
    FCopyAttachmentPathItem->setEnabled(local);
    FRemoveAttachmentItem->setEnabled(FAttachmentList->SelectedIndex() >= 0);
}

velRibbon::TVelRibbonButton* TVelComposeForm::RibbonButton(const char* AName) const
{
    for (const auto& [button, caption] : FRibbonButtons)
        if (button->objectName() == QLatin1String(AName))
            return button;
    return nullptr;
}

void TVelComposeForm::UpdateOptionButtons()
{
    const Domain::TMailMessage& message = FSession.Message();
    auto set = [this](const char* AName, bool AChecked) { RibbonButton(AName)->SetChecked(AChecked); };
    UpdateFormatButtons();
    set("HighPriorityButton", message.Priority == Domain::mpHigh);
    set("LowPriorityButton", message.Priority == Domain::mpLow);
    set("DeliveryReceiptButton", message.RequestDeliveryReceipt);
    set("ReadReceiptButton", message.RequestReadReceipt);
    set("SignMessageButton", ComposeSignChecked(message.SecurityMode));
    set("EncryptMessageButton", ComposeEncryptChecked(message.SecurityMode));
    // The two captions of a deferral and a reply address name what is set.
    const QString lineBreak = QStringLiteral("\r\n");
    velRibbon::TVelRibbonButton* delay = RibbonButton("DelayDeliveryButton");
    const bool deferred = !message.DeferredUntilUtc.IsNone();
    delay->SetChecked(deferred);
    delay->SetCaption(deferred ? LocalizedQText("compose.delay.title", "Übermittlung verzögern") + lineBreak
            + QString::fromStdString(ComposeFormatDelay(FTimeZone.UtcToLocal(message.DeferredUntilUtc)))
                               : ComposeDesignText("Übermittlung|verzögern"));
    velRibbon::TVelRibbonButton* replyTo = RibbonButton("ReplyToButton");
    const std::string address = Core::TrimCopy(message.ReplyToAddress);
    replyTo->SetChecked(!address.empty());
    replyTo->SetCaption(!address.empty() ? LocalizedQText("compose.replyTo.caption", "Antworten an") + lineBreak + QString::fromStdString(address)
                                         : ComposeDesignText("Antworten|richten an"));
}

void TVelComposeForm::ShowBccButtonClick()
{
    const bool visible = !FBccEdit->isVisibleTo(this);
    SetBccVisible(visible);
    if (visible)
        FBccEdit->Editor()->setFocus(Qt::OtherFocusReason);
}

void TVelComposeForm::DeliveryReceiptButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    message.RequestDeliveryReceipt = !message.RequestDeliveryReceipt;
    UpdateOptionButtons();
    MarkDraftDirty();
    SetStatus(message.RequestDeliveryReceipt ? LocalizedQText("compose.receipt.deliveryOn", "Übermittlungsbestätigung wird angefordert.")
                                              : LocalizedQText("compose.receipt.deliveryOff", "Übermittlungsbestätigung deaktiviert."));
}

void TVelComposeForm::ReadReceiptButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    message.RequestReadReceipt = !message.RequestReadReceipt;
    UpdateOptionButtons();
    MarkDraftDirty();
    SetStatus(message.RequestReadReceipt ? LocalizedQText("compose.receipt.readOn", "Lesebestätigung wird angefordert.")
                                          : LocalizedQText("compose.receipt.readOff", "Lesebestätigung deaktiviert."));
}

void TVelComposeForm::DelayDeliveryButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    const Core::TDateTime now = Core::TDateTime::FromUnixMilliseconds(static_cast<int64_t>(FNowMs()));
    std::string value = ComposeProposedDelay(message.DeferredUntilUtc, now, FTimeZone);
    const std::string title = LocalizedText("compose.delay.title", "Übermittlung verzögern");
    const std::string prompt = LocalizedText("compose.delay.prompt", "Nicht übermitteln vor (leer = sofort):");
    if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, false))) {
        UpdateOptionButtons();
        return;
    }
    TComposeDelayResult result = cdrInvalid;
    try {
        result = ComposeApplyDelay(value, now, FTimeZone, message.DeferredUntilUtc);
    } catch (const std::exception& AError) {
        // A local time the clock change skips cannot be converted.
        UpdateOptionButtons();
        if (FShowError)
            FShowError(title, AError.what());
        else
            PromptError(title, AError.what());
        return;
    }
    UpdateOptionButtons();
    if (result == cdrInvalid) {
        SetStatus(LocalizedQText("compose.delay.invalid", "Datum und Uhrzeit sind ungültig."));
        return;
    }
    if (result == cdrPast) {
        SetStatus(LocalizedQText("compose.delay.past", "Der Versandzeitpunkt muss in der Zukunft liegen."));
        return;
    }
    SetStatus(result == cdrSet ? LocalizedQText("compose.delay.set", "Zeitversetzter Versand ist eingerichtet.")
                                : LocalizedQText("compose.delay.off", "Zeitversetzter Versand ist deaktiviert."));
    MarkDraftDirty();
}

void TVelComposeForm::ReplyToButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    std::string value = message.ReplyToAddress;
    const std::string title = LocalizedText("compose.replyTo.title", "Antworten richten an");
    const std::string prompt = LocalizedText("compose.replyTo.prompt", "E-Mail-Adresse (leer = Absenderkonto):");
    if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, false))) {
        UpdateOptionButtons();
        return;
    }
    message.ReplyToAddress = Core::TrimCopy(value);
    UpdateOptionButtons();
    SetStatus(message.ReplyToAddress.empty() ? LocalizedQText("compose.replyTo.off", "Antworten gehen an das Absenderkonto.")
                                              : LocalizedQText("compose.replyTo.set", "Alternative Antwortadresse ist eingerichtet."));
    MarkDraftDirty();
}

void TVelComposeForm::SignMessageButtonClick()
{
    FSession.Message().SecurityMode = ComposeToggleSign(FSession.Message().SecurityMode);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::EncryptMessageButtonClick()
{
    FSession.Message().SecurityMode = ComposeToggleEncrypt(FSession.Message().SecurityMode);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::HighPriorityButtonClick()
{
    FSession.Message().Priority = ComposeToggleHighPriority(FSession.Message().Priority);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::LowPriorityButtonClick()
{
    FSession.Message().Priority = ComposeToggleLowPriority(FSession.Message().Priority);
    UpdateOptionButtons();
    MarkDraftDirty();
}

bool TVelComposeForm::DragCarriesExistingFile(const QMimeData* AData)
{
    const std::vector<std::string> files = ComposeDraggedFiles(AData);
    return std::any_of(files.begin(), files.end(), [](const std::string& AFile) { return ComposeFileExists(AFile); });
}

bool TVelComposeForm::HandleFileDrag(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(AEvent);
        if (DragCarriesExistingFile(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->setDropAction(Qt::IgnoreAction);
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(AEvent);
        const std::vector<std::string> files = ComposeDraggedFiles(drop->mimeData());
        if (!DragCarriesExistingFile(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        AddAttachmentFiles(files);
        return true;
    }
    default:
        return false;
    }
}

void TVelComposeForm::dragEnterEvent(QDragEnterEvent* AEvent) { HandleFileDrag(AEvent); }
void TVelComposeForm::dragMoveEvent(QDragMoveEvent* AEvent) { HandleFileDrag(AEvent); }
void TVelComposeForm::dropEvent(QDropEvent* AEvent) { HandleFileDrag(AEvent); }

void TVelComposeForm::EditorFocusTimerTimer()
{
    FEditorFocusTimer->stop();
    if (!isVisible() || FLoading)
        return;
    PrepareDeferredSignature();
    if (FPendingBodyFocus) {
        FPendingBodyFocus = false;
        if (!FBodyHtmlEditor->hasFocus())
            FocusBody();
    }
}

void TVelComposeForm::LoadBodyIntoEditors()
{
    Domain::TMailMessage& message = FSession.Message();
    SetPlainTextMode(message.BodyKind == Domain::mbkPlainText);
    ClearPreservedQuotedHtml();
    if (FPlainTextMode) {
        FBodyEditor->AssignText(QString::fromStdString(message.BodyText));
        FBodyEditor->SetSelection(0, 0);
        FBodyPreview->RefreshPreview(false);
    } else {
        RegisterInlineAttachmentImages();
        if (FSession.ApplyDefaultFormattingOnLoad())
            message.BodyHtml = ApplyDefaultFontToHtml(message.BodyHtml, FSession.DefaultFontFamily(), FSession.DefaultFontSize(),
                FSession.DefaultFontColor());
        if (!message.BodyHtml.empty()) {
            LoadBodyHtml(QString::fromStdString(message.BodyHtml));
        } else if (!message.BodyText.empty()) {
            FBodyEditor->AssignText(QString::fromStdString(message.BodyText));
            LoadBodyHtml(FBodyEditor->RenderEmailHtml(QString::fromStdString(message.Subject)));
        } else {
            LoadBodyHtml(QStringLiteral("<p></p>"));
        }
        CapturePreservedQuotedHtml();
    }
    UpdateBodyEditorVisibility();
    if (FSession.FocusBodyOnShow())
        MoveCaretToBodyStart();
}

void TVelComposeForm::UpdateBodyEditorVisibility()
{
    FBodyHtmlEditor->setVisible(!FPlainTextMode);
    FBodyPreview->setVisible(FPlainTextMode);
}

void TVelComposeForm::UpdateFormatButtons()
{
    for (const char* name : { "HtmlFormatButton", "OptionsHtmlFormatButton" })
        RibbonButton(name)->SetChecked(!FPlainTextMode);
    for (const char* name : { "PlainTextFormatButton", "OptionsPlainTextFormatButton" })
        RibbonButton(name)->SetChecked(FPlainTextMode);
    UpdateSelectionContextCommands();
}

void TVelComposeForm::SetPlainTextMode(bool APlain)
{
    if (APlain != FPlainTextMode && !FLoading) {
        if (APlain) {
            FBodyEditor->AssignText(ComposePlainTextFromDocumentText(QString::fromStdString(EditorContent().BodyText)));
            FBodyEditor->SetSelection(0, 0);
            ClearPreservedQuotedHtml();
        } else if (!FBodyEditor->Text().isEmpty()) {
            LoadBodyHtml(FBodyEditor->RenderEmailHtml(FSubjectEdit->text().trimmed()));
        } else {
            LoadBodyHtml(QStringLiteral("<p></p>"));
        }
    }
    FPlainTextMode = APlain;
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    UpdateBodyEditorVisibility();
    UpdateFormatButtons();
    UpdateFormatControls();
    if (!FLoading)
        SetStatus(FPlainTextMode ? LocalizedQText("compose.format.plain", "Nur-Text-Nachricht")
                                 : LocalizedQText("compose.format.html", "HTML-Nachricht"));
}

void TVelComposeForm::HtmlFormatButtonClick()
{
    SetPlainTextMode(false);
    MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::PlainTextFormatButtonClick()
{
    // Keys typed into a long HTML body while it was laid out are not in it yet: the plain
    // text is made once they are (the hidden HTML body kept them, and the window waited for
    // them for ever).
    if (!FPlainTextMode && FBodyHtmlEditor->HoldsKeys()) {
        UpdateFormatButtons();
        RetryAfterHeldKeys(FFormatAfterHeldKeys, [this] { PlainTextFormatButtonClick(); });
        return;
    }
    SetPlainTextMode(true);
    MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::RegisterInlineAttachmentImages()
{
    for (const Domain::TMailAttachment& attachment : FSession.Attachments()) {
        const std::string contentId = Core::TrimCopy(attachment.ContentId);
        if (contentId.empty() || !ComposeFileExists(attachment.LocalPath))
            continue;
        try {
            FBodyHtmlEditor->RegisterLocalImage(QString::fromStdString("cid:" + contentId),
                QString::fromStdString(Infrastructure::ReadableAttachmentPath(attachment.LocalPath)));
        } catch (const std::exception&) {
            // A picture that cannot be read shows as missing; the message keeps it.
        }
    }
}

void TVelComposeForm::PrepareDeferredSignature()
{
    // In plain mode the signature keeps waiting for the HTML body.
    if (!FSession.DeferredDefaultSignature() || FPlainTextMode)
        return;
    const bool wasLoading = FLoading;
    FLoading = true;
    struct TLoadingEnd {
        bool& Flag;
        bool Value;
        ~TLoadingEnd() { Flag = Value; }
    } loadingEnd { FLoading, wasLoading };
    SetStatus(LocalizedQText("compose.signature.preparing", "Signaturbilder werden vorbereitet ..."));
    try {
        FSession.InsertDeferredSignature(FBodyHtmlEditor->EditedHtml().toStdString(), EditorContent().BodyText);
        LoadBodyIntoEditors();
        RefreshAttachmentList();
        SetStatus(QString());
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(LocalizedFormat("compose.signature.failed", "Signaturbild konnte nicht vorbereitet werden: %s", { std::string(AError.what()) })));
    }
}

void TVelComposeForm::ClearPreservedQuotedHtml()
{
    FHasPreservedQuotedHtml = false;
    FPreservedQuotedHtml.clear();
    FQuotedHtmlEditingBaseline.clear();
}

void TVelComposeForm::LoadBodyHtml(const QString& AHtml)
{
    // A long body (a reply to a long mail) is laid out on a worker while the window is
    // already open and its header fields take input; the body shows the loading text and
    // holds the keys typed into it until then. The editing HTML of a short one costs less
    // to lay out at once than a turn of the event loop is worth.
    FBodyHtmlEditor->SetBackgroundLayout(kComposeBackgroundLayoutBytes,
        LocalizedQText("mailFrame.loadingMessage", "Nachricht wird geladen ..."));
    // A hidden window lays out its rows first, so the body is laid out once, at the
    // width it will show with.
    if (!isVisible() && layout() != nullptr)
        layout()->activate();
    FBodyHtmlEditor->LoadHtmlDocument(AHtml);
    FBodyLoadedWidth = FBodyHtmlEditor->Viewport()->GetDocumentViewportWidth();
}

void TVelComposeForm::CapturePreservedQuotedHtml()
{
    ClearPreservedQuotedHtml();
    std::string before;
    if (!Application::TrySplitQuotedOriginal(FSession.Message().BodyHtml, before, FPreservedQuotedHtml))
        return;
    if (Application::TrySplitQuotedOriginal(FBodyHtmlEditor->EditedHtml().toStdString(), before, FQuotedHtmlEditingBaseline)) {
        FHasPreservedQuotedHtml = true;
        return;
    }
    ClearPreservedQuotedHtml();
}

std::string TVelComposeForm::RestorePreservedQuotedHtml(const std::string& AEditedHtml) const
{
    if (!FHasPreservedQuotedHtml)
        return AEditedHtml;
    return RestoreComposePreservedQuote(AEditedHtml, FQuotedHtmlEditingBaseline, FPreservedQuotedHtml);
}

void TVelComposeForm::TakeHeaderContent(TComposeEditorContent& AContent) const
{
    AContent.To = FToEdit->Text();
    AContent.Cc = FCcEdit->Text();
    AContent.Bcc = FBccEdit->Text();
    AContent.Subject = FSubjectEdit->text().toStdString();
}

TComposeEditorContent TVelComposeForm::AutoSaveContent() const
{
    if (FPlainTextMode || !FSession.HandsAutoSaveBodyOver())
        return EditorContent();
    TComposeEditorContent content;
    TakeHeaderContent(content);
    auto source = std::make_shared<TComposeBodySource>();
    ::velRichEditor::TVelHtmlDocumentModel& model = FBodyHtmlEditor->DocumentModel();
    source->HasDocument = model.HasDocument();
    if (source->HasDocument)
        source->EditingHtml = model.EditingHtml();
    source->Modified = model.Modified();
    source->OriginalHtml = model.OriginalHtml();
    source->HasPreservedQuote = FHasPreservedQuotedHtml;
    if (FHasPreservedQuotedHtml) {
        source->PreservedQuotedHtml = FPreservedQuotedHtml;
        source->QuotedHtmlEditingBaseline = FQuotedHtmlEditingBaseline;
    }
    content.BodySource = std::move(source);
    return content;
}

TComposeEditorContent TVelComposeForm::EditorContent() const
{
    TComposeEditorContent content;
    TakeHeaderContent(content);
    if (FPlainTextMode) {
        content.PlainText = true;
        content.BodyText = FBodyEditor->Text().toStdString();
        return content;
    }
    content.BodyHtml = RestorePreservedQuotedHtml(FBodyHtmlEditor->EditedHtml().toStdString());
    if (FBodyHtmlEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildDocumentText(FBodyHtmlEditor->DocumentModel().Document(), content.BodyText);
    return content;
}

TComposeEditorContent TVelComposeForm::SendingContent() const
{
    TComposeEditorContent content = EditorContent();
    if (content.PlainText) {
        content.BodyText = ComposePlainTextForSending(QString::fromStdString(content.BodyText)).toStdString();
        return content;
    }
    // The quoted original of a reply or forward is quoted line by line in the plain text.
    const auto commentText = [](std::string_view AMarker) { return AMarker.substr(4, AMarker.size() - 7); };
    content.BodyText = ::velRichEditor::PlainTextForSending(content.BodyHtml,
        { commentText(Application::QuotedOriginalStartMarker), commentText(Application::QuotedOriginalEndMarker) });
    content.BodyHtml = ::velRichEditor::HtmlForSending(content.BodyHtml);
    return content;
}

void TVelComposeForm::MarkDraftDirty()
{
    if (FLoading)
        return;
    if (FSession.MarkDraftDirty(FNowMs()) && !FDraftAutoSaveTimer->isActive()) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
        FDraftAutoSaveTimer->start();
    }
}

void TVelComposeForm::DraftAutoSaveTimerTimer()
{
    FDraftAutoSaveTimer->stop();
    if (!FSession.DraftDirty() || !FSession.AutoSaveArmed())
        return;
    if (const uint64_t remaining = FSession.AutoSaveRemainingMs(FNowMs()); remaining > 0) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(remaining));
        FDraftAutoSaveTimer->start();
        return;
    }
    StoreDraft("Entwurf automatisch gespeichert");
}

bool TVelComposeForm::StoreDraft(const std::string& AStatusText)
{
    // The timed autosave writes the records only; the files are copied by a full save.
    const bool storeFiles = AStatusText != "Entwurf automatisch gespeichert";
    PrepareDeferredSignature();
    try {
        // The autosave takes the body without writing it out on this thread.
        if (!FSession.StoreDraft(storeFiles ? EditorContent() : AutoSaveContent(), storeFiles))
            return false;
    } catch (const std::exception& AError) {
        SetStatus(ComposeSaveFailedText(AError.what()));
        return false;
    }
    // A draft handed to the writer reports its end through DraftWritten.
    if (!storeFiles && FSession.WritesDraftsInBackground())
        return true;
    SetStatus(AStatusText == "Entwurf automatisch gespeichert" ? LocalizedQText("compose.draft.autoSaved", "Entwurf automatisch gespeichert")
            : AStatusText == "Entwurf gespeichert"             ? LocalizedQText("compose.draft.saved", "Entwurf gespeichert")
                                                               : ComposeDesignText(AStatusText.c_str()));
    return true;
}

void TVelComposeForm::DraftWritten(const std::string& AErrorText)
{
    if (AErrorText.empty()) {
        SetStatus(LocalizedQText("compose.draft.autoSaved", "Entwurf automatisch gespeichert"));
        return;
    }
    SetStatus(ComposeSaveFailedText(AErrorText));
    // Not saved: the next autosave tries again.
    MarkDraftDirty();
}

// ACommand again in a moment, once however often it was asked meanwhile (APending): the
// long body still holds keys typed during its layout.
void TVelComposeForm::RetryAfterHeldKeys(bool& APending, std::function<void()> ACommand)
{
    if (APending)
        return;
    APending = true;
    QTimer::singleShot(20, this, [&APending, command = std::move(ACommand)] {
        APending = false;
        command();
    });
}

void TVelComposeForm::SendButtonClick()
{
    if (FSession.SendRunning())
        return;
    // Keys typed into a long body while it was laid out are still held (or being replayed):
    // the message goes once they are in it, not without them.
    if (FBodyHtmlEditor->HoldsKeys()) {
        RetryAfterHeldKeys(FSendAfterHeldKeys, [this] { SendButtonClick(); });
        return;
    }
    TVelComposeSession::TSendProgress progress = TVelComposeSession::cspDone;
    try {
        PrepareDeferredSignature();
        TComposeBusyCursor busy;
        FDraftAutoSaveTimer->stop();
        progress = FSession.Send(SendingContent());
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    if (progress == TVelComposeSession::cspWriting) {
        ShowSendRunning(true);
        return;
    }
    SaveWindowPlacement(this, "Compose");
    hide();
}

void TVelComposeForm::ShowSendRunning(bool ARunning)
{
    // What is being saved is what goes out: nothing edits the message or starts another
    // command meanwhile, and the window stays responsive.
    for (QWidget* each : { static_cast<QWidget*>(FRibbon), FSendButton->parentWidget(), static_cast<QWidget*>(FBodyHtmlEditor),
             static_cast<QWidget*>(FBodyPreview) })
        each->setEnabled(!ARunning);
    if (ARunning) {
        setCursor(Qt::BusyCursor);
        SetStatus(LocalizedQText("compose.send.saving", "Nachricht wird gespeichert …"));
    } else {
        unsetCursor();
    }
}

void TVelComposeForm::SendFinished(const std::string& AErrorText)
{
    ShowSendRunning(false);
    if (!AErrorText.empty()) {
        SetStatus(QString::fromStdString(AErrorText));
        if (isVisible())
            FocusBody();
        return;
    }
    SaveWindowPlacement(this, "Compose");
    hide();
}

void TVelComposeForm::showEvent(QShowEvent* AEvent)
{
    using TClock = std::chrono::steady_clock;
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
    InitializeFormatControls();
    FLastFormShowFormatMs = elapsedMs(phase);
    phase = TClock::now();
    // A body loaded while the window was hidden at another width is laid out again.
    if (std::fabs(FBodyHtmlEditor->Viewport()->GetDocumentViewportWidth() - FBodyLoadedWidth) > 0.5f)
        FBodyHtmlEditor->RefreshDocument();
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    FLastFormShowRefreshMs = elapsedMs(phase);
    FDraftAutoSaveTimer->stop();
    if (FSession.FocusBodyOnShow()) {
        MoveCaretToBodyStart();
        FocusBody();
        FEditorFocusTimer->start();
    } else {
        FToEdit->Editor()->setFocus();
        if (FSession.DeferredDefaultSignature())
            FEditorFocusTimer->start();
    }
}

void TVelComposeForm::MoveCaretToBodyStart()
{
    if (FPlainTextMode) {
        FBodyEditor->SetSelection(0, 0);
        return;
    }
    if (!FBodyHtmlEditor->DocumentModel().HasDocument())
        return;
    const auto nodes = FBodyHtmlEditor->DocumentModel().Document()->EditableTextNodes();
    if (!nodes.empty())
        FBodyHtmlEditor->SetSelectionSourceRange({ nodes.front()->NodeId, 0, nodes.front()->NodeId, 0 });
    else
        FBodyHtmlEditor->SelectDocumentTextRange(0, 0);
}

void TVelComposeForm::FocusBody()
{
    if (FPlainTextMode) {
        FBodyPreview->setFocus(Qt::OtherFocusReason);
        FBodyPreview->ActivateEditing();
        return;
    }
    // The body takes keys only with a caret; without one it goes to the start.
    ::velRichEditor::THtmlTextSourceRange selection;
    if (!FBodyHtmlEditor->TryGetSelectionSourceRange(selection))
        MoveCaretToBodyStart();
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    FBodyHtmlEditor->Viewport()->Canvas()->setFocus(Qt::OtherFocusReason);
}

void TVelComposeForm::reject()
{
    // Escape and the window's close button both go through the close handling.
    close();
}

// What closing does with the window's changes: a changed new message asks whether it is
// kept as a draft, a changed draft is saved. False keeps the window with its text (the
// user keeps editing, or the draft could not be saved and the changes are not given up).
bool TVelComposeForm::SettleChanges()
{
    PrepareDeferredSignature();
    const TComposeEditorContent content = EditorContent();
    const std::string title = LocalizedText("compose.close.title", "Nachricht schließen");
    // A draft that could not be saved keeps the window with its text, unless the user
    // gives the changes up.
    const auto keepUnsaved = [&](const std::string& AWhat) {
        SetStatus(ComposeSaveFailedText(AWhat));
        const std::string prompt = LocalizedFormat("compose.close.unsaved",
            "Der Entwurf wurde nicht gespeichert: %s Möchten Sie die Nachricht trotzdem schließen und die Änderungen verwerfen?",
            { ComposeSaveErrorDetail(AWhat) });
        return !(FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt));
    };
    if (FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted() && FSession.IsBound()
        && FSession.HasContent(content)) {
        const std::string prompt = LocalizedText("compose.close.prompt", "Möchten Sie diese Nachricht als Entwurf speichern?");
        const int choice = FAskSaveDraft ? FAskSaveDraft(title, prompt) : PromptSaveDraft(title, prompt);
        if (choice == sdcSave) {
            try {
                FSession.StoreDraft(content);
            } catch (const std::exception& AError) {
                if (keepUnsaved(AError.what()))
                    return false;
            }
        } else if (choice != sdcDiscard)
            return false;
    } else if (!FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted()) {
        try {
            FSession.StoreDraft(content);
        } catch (const std::exception& AError) {
            if (keepUnsaved(AError.what()))
                return false;
        }
    }
    return true;
}

bool TVelComposeForm::SettleBeforeAnotherMessage(std::function<void()> AAgain)
{
    // A hidden window settled its changes when it was closed; a send being saved hands its
    // message over first.
    if (!isVisible() || FSession.SendRunning())
        return true;
    // Keys typed into a long body while it was laid out are not in it yet: the question
    // comes once they are, and with it the latest request for another message.
    if (FBodyHtmlEditor->HeldKeyCount() > 0) {
        FAnotherMessageAfterHeldKeys = std::move(AAgain);
        RetryAfterHeldKeys(FAnotherMessagePending, [this] {
            if (std::function<void()> again = std::exchange(FAnotherMessageAfterHeldKeys, {}))
                again();
        });
        return false;
    }
    return SettleChanges();
}

bool TVelComposeForm::SettleBeforeAnotherMessage(QObject* AOwner, std::function<void()> AAgain)
{
    if (SettleBeforeAnotherMessage([owner = QPointer<QObject>(AOwner), again = std::move(AAgain)] {
            if (owner)
                again();
        }))
        return true;
    show();
    raise();
    activateWindow();
    return false;
}

bool TVelComposeForm::CloseBeforeGoingOn(std::function<void()> AAgain)
{
    if (!isVisible())
        return true;
    // The close itself would wait for these without telling the caller.
    if (FSession.SendRunning() || FBodyHtmlEditor->HeldKeyCount() > 0) {
        FGoOnAfterClose = std::move(AAgain);
        RetryAfterHeldKeys(FCloseBeforeGoingOnPending, [this] {
            if (std::function<void()> again = std::exchange(FGoOnAfterClose, {}))
                again();
        });
        return false;
    }
    close();
    if (!isVisible())
        return true;
    raise();
    activateWindow();
    return false;
}

void TVelComposeForm::closeEvent(QCloseEvent* AEvent)
{
    // A send being saved hides the window when it was handed over, or shows why not.
    if (FSession.SendRunning()) {
        AEvent->ignore();
        return;
    }
    // Keys typed into a long body while it was laid out are not in it yet: the window asks
    // about the draft and stores it once they are, as it would have without the wait.
    if (FBodyHtmlEditor->HeldKeyCount() > 0) {
        AEvent->ignore();
        RetryAfterHeldKeys(FCloseAfterHeldKeys, [this] { close(); });
        return;
    }
    if (!SettleChanges()) {
        AEvent->ignore();
        return;
    }
    SaveWindowPlacement(this, "Compose");
    Infrastructure::StopSpeaking();
    HideRecipientSuggestions();
    FEditorFocusTimer->stop();
    FPendingBodyFocus = false;
    FDraftAutoSaveTimer->stop();
    AEvent->accept();
    hide();
}

QWidget* TVelComposeForm::FocusedHeaderControl() const
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr)
        return nullptr;
    for (QWidget* control : std::initializer_list<QWidget*> { FSubjectEdit, FBccEdit, FCcEdit, FToEdit, FFromCombo })
        if (control == focused || control->isAncestorOf(focused))
            return control;
    return nullptr;
}

bool TVelComposeForm::HandleHeaderTab(QWidget* AControl, bool ABackwards)
{
    auto focusEdit = [](TMailRecipientEdit* AEdit) { AEdit->Editor()->setFocus(Qt::TabFocusReason); };
    const bool bcc = FBccEdit->isVisible();
    if (!ABackwards) {
        if (AControl == FFromCombo)
            focusEdit(FToEdit);
        else if (AControl == FToEdit)
            focusEdit(FCcEdit);
        else if (AControl == FCcEdit) {
            if (bcc)
                focusEdit(FBccEdit);
            else
                FSubjectEdit->setFocus(Qt::TabFocusReason);
        } else if (AControl == FBccEdit)
            FSubjectEdit->setFocus(Qt::TabFocusReason);
        else if (AControl == FSubjectEdit) {
            FPendingBodyFocus = true;
            FocusBody();
            FEditorFocusTimer->start();
        } else
            return false;
        return true;
    }
    if (AControl == FToEdit)
        FFromCombo->setFocus(Qt::BacktabFocusReason);
    else if (AControl == FCcEdit)
        focusEdit(FToEdit);
    else if (AControl == FBccEdit)
        focusEdit(FCcEdit);
    else if (AControl == FSubjectEdit) {
        if (bcc)
            focusEdit(FBccEdit);
        else
            focusEdit(FCcEdit);
    } else
        return false;
    return true;
}

bool TVelComposeForm::FormKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool ctrl = AModifiers.testFlag(Qt::ControlModifier);
    if (ctrl && AKey == Qt::Key_S) {
        StoreDraft("Entwurf gespeichert");
        return true;
    }
    if (ctrl && (AKey == Qt::Key_Return || AKey == Qt::Key_Enter)) {
        SendButtonClick();
        return true;
    }
    // Ctrl+F finds, Ctrl+H replaces, F3 and Shift+F3 find again once the bar is open.
    if (ctrl && (AKey == Qt::Key_F || AKey == Qt::Key_H) && !AModifiers.testFlag(Qt::AltModifier)) {
        ShowFindBar(AKey == Qt::Key_H);
        return true;
    }
    if (AKey == Qt::Key_F3 && !ctrl && !AModifiers.testFlag(Qt::AltModifier)) {
        if (FSearchPanel->isVisible())
            FindInBody(!AModifiers.testFlag(Qt::ShiftModifier));
        else
            ShowFindBar(false);
        return true;
    }
    if (AKey == Qt::Key_Escape && (AModifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (FSearchPanel->isVisible())
            HideFindBar();
        else
            close();
        return true;
    }
    return false;
}

void TVelComposeForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (FormKeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TVelComposeForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FBodyHtmlEditor->Viewport()->Canvas() && HandleFileDrag(AEvent))
        return true;
    if (AEvent->type() == QEvent::ContextMenu && (AObject == FBodyHtmlEditor->Viewport()->Canvas() || AObject == FBodyPreview)) {
        ShowBodyContextMenu(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
        return true;
    }
    if (AEvent->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel*>(AObject) != nullptr) {
        const QString name = AObject->objectName();
        if (name == QLatin1String("ToLabel") || name == QLatin1String("CcLabel") || name == QLatin1String("BccLabel")) {
            AddressBookButtonClick();
            return true;
        }
    }
    TMailRecipientEdit* recipientEdit = nullptr;
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit })
        if (AObject == edit->Editor())
            recipientEdit = edit;
    if (recipientEdit != nullptr && AEvent->type() == QEvent::FocusIn)
        FActiveRecipientEdit = recipientEdit;
    else if (recipientEdit != nullptr && AEvent->type() == QEvent::FocusOut && recipientEdit == FActiveRecipientEdit)
        HideRecipientSuggestions();
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (recipientEdit != nullptr && HandleRecipientSuggestionKey(recipientEdit, key))
            return true;
        if ((AObject == FSearchEdit || AObject == FReplaceEdit) && HandleFindBarKey(AObject, key))
            return true;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier) {
            if (QWidget* control = FocusedHeaderControl();
                control && HandleHeaderTab(control, key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier)))
                return true;
        }
        // The window's shortcuts come before the control's own handling of the key.
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        if ((ctrl && (key->key() == Qt::Key_S || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F
                || key->key() == Qt::Key_H))
            || key->key() == Qt::Key_F3
            || (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && !key->modifiers().testFlag(Qt::ShiftModifier)))
            return FormKeyDown(key->key(), key->modifiers());
    } else if (AEvent->type() == QEvent::ShortcutOverride) {
        // Tab must not move the focus through Qt's chain; Enter in the body is the editor's.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            AEvent->accept();
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
