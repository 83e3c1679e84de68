/*
 * Builds and drives a modal dialog that edits an account's mail signatures and its default
 * signatures for new mails and for replies. PrepareShow loads the accounts, then the signatures of
 * the selected one, and ShowSignature puts one of them into the HTML editor. FEditingId names the
 * signature being edited, while list rows, combo rows and the vectors FAccounts and FSignatures
 * match by index and must be refilled together. Toolbar and menu commands change only the editor's
 * document; SaveCurrentSignature writes it to the repository and reloads the list. FLoading and
 * FUpdatingFormatControls silence signal handlers while code, not the user, changes a control.
 */
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Application/Signatures/SignatureContent.h"
#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/SharedDialogs.h"
#include "velRichEditor/Surface/HtmlSearchText.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace Velmora::UI {

namespace {

// The default font picked in PrepareFormatControls has to stay in this list, because
// setCurrentText on a non-editable combo only selects an entry that exists. The entries are read
// as Latin-1.
constexpr const char* SignatureFonts[] = { "Aptos", "Arial", "Calibri", "Cambria", "Georgia", "Tervane Sans", "Tahoma",
    "Times New Roman", "Verdana" };
// Each entry has to parse as a number: the size combo's handler converts the text with toFloat and
// passes the result on as pixels. The default "11" must stay in the list.
constexpr const char* SignatureSizes[] = { "8", "9", "10", "11", "12", "14", "16", "18", "24" };
// Row of the spacing 1.0 in the spacing list. It follows from the formula 0.5 + 0.1 * row, so it
// has to move if the start value or the step changes.
constexpr int kSignatureNormalSpacing = 5;
// Rows 0 to 10 stand for the spacings 0.5 to 1.5. The fill loop, the range check in
// SignatureLineSpacingOf and the clamp in SpacingStep share this count.
constexpr int kSignatureSpacingCount = 11;

// Caption of a row in the spacing list; it has to describe the same value that
// SignatureLineSpacingOf returns for that row. Only the normal row has a translated caption, which
// is why RefreshLocalization rewrites that one row alone.
QString SignatureSpacingText(int AIndex)
{
    if (AIndex == kSignatureNormalSpacing)
        return QString::fromStdString(LocalizedDesignText("Normal"));
    // Tenths with the decimal comma, as the list is designed.
    const int tenths = 5 + AIndex;
    // Integer arithmetic keeps rounding out of the caption: row 0 gives 5 tenths and "0,5", row 7
    // gives 12 tenths and "1,2", row 10 gives 15 tenths and "1,5".
    return QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
}

// The hints of the format bar that have a key of their own.
const char* SignatureHintKey(std::string_view AGerman)
{
    // The comparison is exact, so the wording here must equal the hint passed to barButton in the
    // constructor, umlauts included. If the two drift apart, the hint is looked up by its German
    // text instead of by its key.
    if (AGerman == "Text oder Bild linksbündig")
        return "signature.hint.alignLeft";
    if (AGerman == "Text oder Bild zentrieren")
        return "signature.hint.alignCenter";
    if (AGerman == "Text oder Bild rechtsbündig")
        return "signature.hint.alignRight";
    if (AGerman == "Bildlayout: Größe, Verankerung und Textumfluss")
        return "signature.hint.imageLayout";
    // Null tells RefreshLocalization to translate the German wording itself.
    return nullptr;
}

// Escapes text for use in HTML. Reading the source once, character by character, keeps the
// ampersands it writes from being escaped again: "a<b & c" becomes "a&lt;b &amp; c". Bytes of
// multi-byte UTF-8 characters match no case and pass through unchanged.
std::string SignatureHtmlEncode(const std::string& AText)
{
    std::string result;
    result.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += c;
        }
    }
    return result;
}

// Replaces each occurrence of AFrom from left to right. The search resumes behind the match in the
// source text, so inserted text is not searched again and ATo may contain AFrom. AFrom must not be
// empty, because the search position would then never advance.
std::string SignatureReplaceAll(std::string AText, std::string_view AFrom, std::string_view ATo)
{
    std::string result;
    result.reserve(AText.size());
    size_t start = 0;
    for (size_t found = AText.find(AFrom); found != std::string::npos; found = AText.find(AFrom, start)) {
        result.append(AText, start, found - start);
        result += ATo;
        start = found + AFrom.size();
    }
    // Copies the rest behind the last match, or the whole text when nothing matched.
    result.append(AText, start, std::string::npos);
    return result;
}

}

// Converts a row of the spacing list to its factor: row 0 gives 0.5, row 5 gives 1.0 and row 10
// gives 1.5. A row outside the list, such as -1 for no selection, counts as normal spacing.
float SignatureLineSpacingOf(int AIndex)
{
    if (AIndex < 0 || AIndex >= kSignatureSpacingCount)
        return 1.0F;
    // 0.1 has no exact binary form, so the sum can be off in its last digits. Rounding to whole
    // tenths gives the value closest to the one shown in the list.
    return static_cast<float>(std::round((0.5 + 0.1 * AIndex) * 10.0) / 10.0);
}

// Turns a plain-text signature into one HTML paragraph with line breaks; ShowSignature uses it for
// records without an HTML body. "A & B\r\nC" becomes "<p>A &amp; B<br>C</p>".
std::string SignatureTextAsHtml(const std::string& AText)
{
    // Escaping has to come before the breaks are inserted, otherwise the <br> tags would be
    // escaped as well and show up as text.
    std::string text = SignatureHtmlEncode(AText);
    // The pair goes first. Replacing "\n" or "\r" on its own before it would turn one Windows line
    // end into two breaks.
    text = SignatureReplaceAll(std::move(text), "\r\n", "<br>");
    text = SignatureReplaceAll(std::move(text), "\n", "<br>");
    text = SignatureReplaceAll(std::move(text), "\r", "<br>");
    return "<p>" + text + "</p>";
}

// Derives the media type from the file extension alone, not from the file's content. An empty
// result means the file is not accepted as a picture, and ImageButtonClick stops there.
std::string SignatureImageMediaType(const std::string& AFileName)
{
    const size_t dot = AFileName.find_last_of('.');
    // The extension keeps its dot and is lower-cased, so "Logo.PNG" yields ".png". If the last dot
    // belongs to a folder, as in "a.b/logo", the remainder ".b/logo" matches no type and the
    // result is empty, just as for a name without a dot.
    const std::string extension = dot == std::string::npos ? std::string() : Core::AsciiLowerCase(AFileName.substr(dot));
    if (extension == ".png")
        return "image/png";
    if (extension == ".jpg" || extension == ".jpeg")
        return "image/jpeg";
    if (extension == ".gif")
        return "image/gif";
    return {};
}

// Creates the controls without captions and records their texts in FTexts, FHints and
// FContextItems, so that a language change can set them again. The combos stay empty until
// PrepareShow. The two calls at the end touch controls from all parts of the dialog and therefore
// have to stay behind the construction.
TVelSignatureDialog::TVelSignatureDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelSignatureDialog"));
    SetDesignClassName(this, "TVelSignatureDialog");
    setModal(true);
    resize(1000, 680);
    setMinimumSize(820, 560);
    // Registers a widget for RefreshLocalization. With a null key the German wording itself serves
    // for the lookup. Only labels and push buttons get their text there, so another kind of widget
    // would stay without a caption.
    auto text = [this](QWidget* AWidget, const char* AKey, const char* AGerman) {
        FTexts.emplace_back(AWidget, AKey, AGerman);
        return AWidget;
    };
    auto label = [&](const char* AName, const char* AKey, const char* AGerman) {
        auto* result = new QLabel(this);
        result->setObjectName(QString::fromLatin1(AName));
        text(result, AKey, AGerman);
        return result;
    };
    auto button = [&](const char* AName, const char* AGerman, const std::function<void()>& AAction) {
        auto* result = new QPushButton(this);
        result->setObjectName(QString::fromLatin1(AName));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // trigger whichever one has the focus. PrepareShow alone decides about a default button.
        result->setAutoDefault(false);
        text(result, nullptr, AGerman);
        connect(result, &QPushButton::clicked, this, AAction);
        return result;
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    FHeaderTitle = label("HeaderTitle", nullptr, "Signaturen und Briefpapier");
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    root->addWidget(FHeaderTitle);
    QLabel* subtitle = label("HeaderSubtitle", nullptr, "Signaturen bearbeiten und Standards für jedes E-Mail-Konto festlegen");
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(subtitle);

    auto* defaults = new QGridLayout();
    FAccountCombo = new QComboBox(this);
    FAccountCombo->setObjectName(QStringLiteral("AccountCombo"));
    FDefaultNewCombo = new QComboBox(this);
    FDefaultNewCombo->setObjectName(QStringLiteral("DefaultNewCombo"));
    FDefaultReplyCombo = new QComboBox(this);
    FDefaultReplyCombo->setObjectName(QStringLiteral("DefaultReplyCombo"));
    defaults->addWidget(label("AccountLabel", nullptr, "E-Mail-Konto"), 0, 0);
    defaults->addWidget(FAccountCombo, 0, 1, 1, 3);
    defaults->addWidget(label("DefaultsTitle", "signature.defaultsTitle", "Standardsignaturen auswählen"), 1, 0, 1, 4);
    defaults->addWidget(label("DefaultNewLabel", nullptr, "Neue Nachrichten"), 2, 0);
    defaults->addWidget(FDefaultNewCombo, 2, 1);
    defaults->addWidget(label("DefaultReplyLabel", nullptr, "Antworten/Weiterleitungen"), 2, 2);
    defaults->addWidget(FDefaultReplyCombo, 2, 3);
    defaults->setColumnStretch(1, 1);
    defaults->setColumnStretch(3, 1);
    root->addLayout(defaults);

    auto* body = new QHBoxLayout();
    auto* listPane = new QVBoxLayout();
    FSignatureList = new QListWidget(this);
    FSignatureList->setObjectName(QStringLiteral("SignatureList"));
    FSignatureList->setMinimumWidth(180);
    listPane->addWidget(FSignatureList, 1);
    auto* listButtons = new QHBoxLayout();
    FNewButton = button("NewSignatureButton", "Neu", [this] { StartNewSignature(); });
    FRenameButton = button("RenameSignatureButton", "Umbenennen", [this] { RenameSignatureButtonClick(); });
    FDeleteButton = button("DeleteSignatureButton", "Löschen", [this] { DeleteSignatureButtonClick(); });
    listButtons->addWidget(FNewButton);
    listButtons->addWidget(FRenameButton);
    listButtons->addWidget(FDeleteButton);
    listPane->addLayout(listButtons);
    body->addLayout(listPane);
    auto* editorPane = new QVBoxLayout();
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(label("NameLabel", nullptr, "Name"));
    FNameEdit = new QLineEdit(this);
    FNameEdit->setObjectName(QStringLiteral("SignatureNameEdit"));
    nameRow->addWidget(FNameEdit, 1);
    editorPane->addLayout(nameRow);
    editorPane->addWidget(label("EditorLabel", nullptr, "Signatur bearbeiten"));

    FFormatBar = new QWidget(this);
    FFormatBar->setObjectName(QStringLiteral("SignatureFormatBar"));
    // Two rows: the font, size and spacing lists with the object commands, then the
    // character and paragraph commands.
    auto* barRows = new QVBoxLayout(FFormatBar);
    barRows->setContentsMargins(0, 0, 0, 0);
    barRows->setSpacing(2);
    auto* listRow = new QHBoxLayout();
    auto* bar = new QHBoxLayout();
    listRow->setSpacing(2);
    bar->setSpacing(2);
    barRows->addLayout(listRow);
    barRows->addLayout(bar);
    FFontCombo = new QComboBox(FFormatBar);
    FFontCombo->setObjectName(QStringLiteral("SignatureFontCombo"));
    FSizeCombo = new QComboBox(FFormatBar);
    FSizeCombo->setObjectName(QStringLiteral("SignatureSizeCombo"));
    FLineSpacingCombo = new QComboBox(FFormatBar);
    FLineSpacingCombo->setObjectName(QStringLiteral("SignatureLineSpacingCombo"));
    listRow->addWidget(FFontCombo, 1);
    listRow->addWidget(FSizeCombo);
    auto barButton = [&](const char* AName, const char* ACaption, const char* AHint, const std::function<void()>& AAction) {
        auto* result = new QPushButton(QString::fromUtf8(ACaption), FFormatBar);
        result->setObjectName(QString::fromLatin1(AName));
        result->setAutoDefault(false);
        // Tab focus only: a mouse click on the button does not take the keyboard focus away from
        // the editor.
        result->setFocusPolicy(Qt::TabFocus);
        result->setFixedWidth(30);
        // The hint becomes the tooltip in RefreshLocalization, which for bold, italic and
        // underline also replaces the caption given here.
        FHints.emplace_back(result, SignatureHintKey(AHint), AHint);
        connect(result, &QPushButton::clicked, this, AAction);
        bar->addWidget(result);
        return result;
    };
    // The spacing, link and picture commands stand on the row of the lists.
    auto listButton = [&](const char* AName, const char* ACaption, const char* AHint, const std::function<void()>& AAction) {
        QPushButton* result = barButton(AName, ACaption, AHint, AAction);
        // barButton has already placed the button in the lower row. Taking it out of that layout
        // leaves the widget and its parent intact, so it can go into the upper row.
        bar->removeWidget(result);
        listRow->addWidget(result);
        return result;
    };
    using HtmlViewer::THtmlEditorInlineFormat;
    // Returns the click action for one format. The format is captured by value because the action
    // runs long after the constructor has returned. FEditor does not exist yet at this point; it
    // is read through this only when the button is clicked.
    auto inlineFormat = [this](THtmlEditorInlineFormat AFormat) { return [this, AFormat] { EditorCommand([this, AFormat] { FEditor->ToggleSelectionInlineFormat(AFormat); }); }; };
    barButton("SignatureUndoButton", "↶", "Rückgängig", [this] { EditorCommand([this] { FEditor->Undo(); }); });
    barButton("SignatureRedoButton", "↷", "Wiederholen", [this] { EditorCommand([this] { FEditor->Redo(); }); });
    QFont boldFont = font();
    boldFont.setBold(true);
    barButton("SignatureBoldButton", "F", "Fett", inlineFormat(HtmlViewer::heifBold))->setFont(boldFont);
    barButton("SignatureItalicButton", "K", "Kursiv", inlineFormat(HtmlViewer::heifItalic));
    barButton("SignatureUnderlineButton", "U", "Unterstrichen", inlineFormat(HtmlViewer::heifUnderline));
    barButton("SignatureBulletButton", "•", "Aufzählung", [this] { EditorCommand([this] { FEditor->ToggleSelectionBulletList(); }); });
    barButton("SignatureNumberButton", "1.", "Nummerierung", [this] { EditorCommand([this] { FEditor->ToggleSelectionNumberedList(); }); });
    barButton("SignatureAlignLeftButton", "⯇", "Text oder Bild linksbündig",
        [this] { EditorCommand([this] { FEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaLeft); }); });
    barButton("SignatureAlignCenterButton", "≡", "Text oder Bild zentrieren",
        [this] { EditorCommand([this] { FEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaCenter); }); });
    barButton("SignatureAlignRightButton", "⯈", "Text oder Bild rechtsbündig",
        [this] { EditorCommand([this] { FEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaRight); }); });
    // The colour applied to the text and the colour of the button's symbol are separate literals
    // in this and the next two buttons. The first carries a leading FF byte in front of the same
    // RGB digits. Change both together, otherwise the button shows a colour it does not apply.
    barButton("SignatureBlackButton", "■", "Schwarz", [this] { EditorCommand([this] { FEditor->SetSelectionFontColor(0xFF000000); }); })
        ->setStyleSheet(QStringLiteral("color:#000000"));
    barButton("SignatureBlueButton", "■", "Blau", [this] { EditorCommand([this] { FEditor->SetSelectionFontColor(0xFF2B579A); }); })
        ->setStyleSheet(QStringLiteral("color:#2B579A"));
    barButton("SignatureRedButton", "■", "Rot", [this] { EditorCommand([this] { FEditor->SetSelectionFontColor(0xFFC00000); }); })
        ->setStyleSheet(QStringLiteral("color:#C00000"));
    barButton("SignatureClearFormatButton", "⌫", "Formatierung löschen", [this] { EditorCommand([this] { FEditor->ClearSelectionFormatting(); }); });
    listButton("SignatureSpacingMinusButton", "−", "Zeilenabstand verringern", [this] { SpacingStep(-1); });
    listRow->addWidget(FLineSpacingCombo);
    listButton("SignatureSpacingPlusButton", "+", "Zeilenabstand vergrößern", [this] { SpacingStep(1); });
    listButton("SignatureLinkButton", "🔗", "Link einfügen", [this] { LinkButtonClick(); });
    listButton("SignatureImageButton", "🖼", "Bild einfügen", [this] { ImageButtonClick(); });
    listButton("SignatureImagePropertiesButton", "⚙", "Bildlayout: Größe, Verankerung und Textumfluss", [this] { ImagePropertiesButtonClick(); });
    bar->addStretch(1);
    editorPane->addWidget(FFormatBar);

    FEditor = new ::velRichEditor::TVelHtmlEditorSurface(this);
    FEditor->setObjectName(QStringLiteral("SignatureEditor"));
    FEditor->SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    FEditor->setMinimumHeight(240);
    editorPane->addWidget(FEditor, 1);
    FContextMenu = new QMenu(this);
    FContextMenu->setObjectName(QStringLiteral("SignatureContextMenu"));
    // Adds a menu entry whose command runs through EditorCommand, so it does nothing while no
    // signature is being edited and returns the focus to the editor afterwards. The object name is
    // the handle by which UpdateContextMenu finds the entry again.
    auto contextItem = [this](const char* AName, const char* AKey, const char* AGerman, std::function<void()> ACommand) {
        QAction* action = FContextMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(AName));
        connect(action, &QAction::triggered, this, [this, ACommand] { EditorCommand(ACommand); });
        FContextItems.emplace_back(action, AKey, AGerman);
        return action;
    };
    contextItem("SignatureUndoContextItem", nullptr, "Rückgängig", [this] { FEditor->Undo(); });
    contextItem("SignatureRedoContextItem", nullptr, "Wiederholen", [this] { FEditor->Redo(); });
    FContextMenu->addSeparator();
    contextItem("SignatureCutContextItem", nullptr, "Ausschneiden", [this] { FEditor->CutToClipboard(); });
    contextItem("SignatureCopyContextItem", nullptr, "Kopieren", [this] { FEditor->Viewport()->CopySelectionToClipboard(); });
    contextItem("SignaturePasteContextItem", nullptr, "Einfügen", [this] { FEditor->PasteFromClipboard(); });
    contextItem("SignaturePastePlainTextContextItem", nullptr, "Nur Text einfügen", [this] { FEditor->PastePlainTextFromClipboard(); });
    contextItem("SignatureDeleteContextItem", "mail.delete", "Löschen", [this] {
        FEditor->DeleteSelection();
        // The menu takes the focus while it closes: the editor gets it back afterwards.
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible())
                FocusEditor();
        }, Qt::QueuedConnection);
    });
    contextItem("SignatureSelectAllContextItem", nullptr, "Alles auswählen", [this] { FEditor->SelectAll(); });
    FContextMenu->addSeparator();
    contextItem("SignatureBoldContextItem", nullptr, "Fett", [this] { FEditor->ToggleSelectionInlineFormat(HtmlViewer::heifBold); });
    contextItem("SignatureItalicContextItem", nullptr, "Kursiv", [this] { FEditor->ToggleSelectionInlineFormat(HtmlViewer::heifItalic); });
    contextItem("SignatureUnderlineContextItem", nullptr, "Unterstrichen",
        [this] { FEditor->ToggleSelectionInlineFormat(HtmlViewer::heifUnderline); });
    FImagePropertiesSeparator = FContextMenu->addSeparator();
    QAction* imageProperties = FContextMenu->addAction(QString());
    imageProperties->setObjectName(QStringLiteral("SignatureImagePropertiesContextItem"));
    // Connected directly and not through EditorCommand, because ImagePropertiesButtonClick reports
    // a missing picture itself and sets the focus when its dialog is done.
    connect(imageProperties, &QAction::triggered, this, [this] { ImagePropertiesButtonClick(); });
    FContextItems.emplace_back(imageProperties, nullptr, "Bildeigenschaften...");
    // The separator and the entry stay hidden until UpdateContextMenu finds a selected picture.
    FImagePropertiesSeparator->setVisible(false);
    imageProperties->setVisible(false);
    connect(FContextMenu, &QMenu::aboutToShow, this, [this] { UpdateContextMenu(); });
    // The canvas has to exist before the event filter can be installed on it. It is the widget
    // that receives the context menu event, which eventFilter then answers with the dialog's own
    // menu.
    FEditor->Viewport()->EnsureCanvas();
    FEditor->Viewport()->Canvas()->installEventFilter(this);
    body->addLayout(editorPane, 1);
    root->addLayout(body, 1);

    auto* bottom = new QHBoxLayout();
    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    bottom->addWidget(FStatusLabel, 1);
    FInsertButton = button("InsertButton", "Einfügen", [this] { InsertButtonClick(); });
    FOkButton = button("OkButton", "OK", [this] { OkButtonClick(); });
    FSaveButton = button("SaveButton", "Speichern", [this] { SaveCurrentSignature(); });
    FCancelButton = button("CloseButton", "Abbrechen", [this] { reject(); });
    for (QPushButton* each : { FInsertButton, FOkButton, FSaveButton, FCancelButton })
        bottom->addWidget(each);
    root->addLayout(bottom);

    // Changing the account shows its first signature and refills both default combos. While
    // LoadAccounts fills the combo, FLoading suppresses this, and PrepareShow loads the signatures
    // once afterwards.
    connect(FAccountCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            LoadSignatures({}, false);
    });
    // Clearing or refilling the list also changes the current row. Without the FLoading check,
    // LoadSignatures would open signatures while FSignatures is still being replaced.
    connect(FSignatureList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (FLoading)
            return;
        if (ARow < 0)
            ClearEditor();
        else
            ShowSignature(ARow);
    });
    // The signal activated comes only from the user, also when the current entry is picked again,
    // so the same font can be applied to another selection. Setting the combo from code does not
    // reach the text.
    connect(FFontCombo, &QComboBox::activated, this, [this] {
        if (!FLoading && FFontCombo->currentIndex() >= 0)
            EditorCommand([this] { FEditor->SetSelectionFontFamily(FFontCombo->currentText()); });
    });
    connect(FSizeCombo, &QComboBox::activated, this, [this] {
        bool ok = false;
        const float size = FSizeCombo->currentText().toFloat(&ok);
        if (!FLoading && ok)
            EditorCommand([this, size] { FEditor->SetSelectionFontSizePx(size); });
    });
    // Unlike activated, this signal also fires when code moves the index. FUpdatingFormatControls
    // keeps such a change from altering the signature's paragraphs.
    connect(FLineSpacingCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (FLoading || FUpdatingFormatControls || !FEditorEnabled || AIndex < 0)
            return;
        ApplyLineSpacing(SignatureLineSpacingOf(AIndex));
    });
    RefreshLocalization();
    ClearEditor();
}

TVelSignatureDialog::~TVelSignatureDialog() = default;

// Fills the format lists the first time and sets the spacing list back to normal on each call. The
// spacing shown is reset without touching the document; font and size keep the user's last choice.
void TVelSignatureDialog::PrepareFormatControls()
{
    // Filled once; a new list selects its default.
    if (FFontCombo->count() == 0) {
        for (const char* each : SignatureFonts)
            FFontCombo->addItem(QString::fromLatin1(each));
        FFontCombo->setCurrentText(QStringLiteral("Tervane Sans"));
    }
    if (FSizeCombo->count() == 0) {
        for (const char* each : SignatureSizes)
            FSizeCombo->addItem(QString::fromLatin1(each));
        FSizeCombo->setCurrentText(QStringLiteral("11"));
    }
    // Adding the first entry to an empty combo moves its index to 0 and fires the spacing handler
    // before the flag below is set. The handler then returns because FEditorEnabled is still
    // false, which is the state ClearEditor leaves at the end of the constructor.
    if (FLineSpacingCombo->count() == 0)
        for (int i = 0; i < kSignatureSpacingCount; ++i)
            FLineSpacingCombo->addItem(SignatureSpacingText(i));
    FUpdatingFormatControls = true;
    FLineSpacingCombo->setCurrentIndex(kSignatureNormalSpacing);
    FUpdatingFormatControls = false;
}

// Brings the dialog into its starting state; FInsertMode and FRequestedAccountId have to be set
// beforehand. The order matters: the format lists are filled before a signature enables the
// editor, and the accounts are loaded before the signatures, which depend on the selected account.
void TVelSignatureDialog::PrepareShow()
{
    FInsertButton->setVisible(FInsertMode);
    FOkButton->setVisible(!FInsertMode);
    // Enter belongs to the signature editor: the editing mode's OK is no default button.
    FInsertButton->setDefault(FInsertMode);
    FOkButton->setDefault(false);
    PrepareFormatControls();
    // Drops the result of an earlier run, so after a cancel without saving no old signature is
    // left in it.
    FSelectedSignature = {};
    LoadAccounts();
    LoadSignatures({}, false);
}

// Combo row and index in FAccounts are the same, which LoadAccounts ensures by adding to both in
// one step. Without a selection the result is an empty id.
Core::TEntityId TVelSignatureDialog::SelectedAccountId() const
{
    const int row = FAccountCombo->currentIndex();
    if (row < 0 || static_cast<size_t>(row) >= FAccounts.size())
        return {};
    return FAccounts[static_cast<size_t>(row)].Id;
}

// Fills the account combo without triggering its handler, so the caller has to load the signatures
// itself. Without a context, or with local accounts only, the combo stays empty and has no
// selection.
void TVelSignatureDialog::LoadAccounts()
{
    FLoading = true;
    FAccounts.clear();
    FAccountCombo->clear();
    if (FContext != nullptr)
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts()) {
            // Local accounts are left out of the vector as well as the combo. Skipping them in
            // only one of the two would shift each later row to the wrong account.
            if (Core::AsciiEqualsIgnoreCase(account.Provider, "local"))
                continue;
            FAccounts.push_back(account);
            FAccountCombo->addItem(QString::fromStdString(account.DisplayName + " <" + account.EmailAddress + ">"));
        }
    // The first account is the fallback; the account requested by the caller replaces it if it is
    // in the list.
    int selected = FAccounts.empty() ? -1 : 0;
    for (size_t i = 0; i < FAccounts.size(); ++i)
        if (FAccounts[i].Id == FRequestedAccountId)
            selected = static_cast<int>(i);
    FAccountCombo->setCurrentIndex(selected);
    FLoading = false;
}

// Rereads the signatures of the selected account and selects ASelectId, or the first one if that
// id is empty or not found. With AKeepEditor the editor's text and caret stay as they are, which
// SaveCurrentSignature needs; otherwise the selected signature is loaded or the editor cleared.
void TVelSignatureDialog::LoadSignatures(const Core::TEntityId& ASelectId, bool AKeepEditor)
{
    FLoading = true;
    FSignatureList->clear();
    FSignatures.clear();
    const Core::TEntityId account = SelectedAccountId();
    if (FContext != nullptr && Core::IsEntityId(account))
        FSignatures = FContext->FSignatureRepository->GetSignatures(account);
    int selected = FSignatures.empty() ? -1 : 0;
    for (size_t i = 0; i < FSignatures.size(); ++i) {
        FSignatureList->addItem(QString::fromStdString(FSignatures[i].Name));
        if (!ASelectId.empty() && FSignatures[i].Id == ASelectId)
            selected = static_cast<int>(i);
    }
    // The row is set while FLoading still blocks the row handler; the editor is then updated once
    // below, depending on AKeepEditor.
    FSignatureList->setCurrentRow(selected);
    FLoading = false;
    if (AKeepEditor) {
        for (QPushButton* each : { FDeleteButton, FInsertButton, FRenameButton })
            each->setEnabled(selected >= 0);
    } else if (selected < 0) {
        ClearEditor();
    } else {
        ShowSignature(selected);
    }
    // Runs after FSignatures has been replaced, because the combos are built from it. A choice in
    // them that was not saved gives way to the stored defaults here.
    FillDefaultCombos();
    FNewButton->setEnabled(Core::IsEntityId(account));
}

// Fills both default combos from FSignatures. Row 0 means no signature, so signature i stands in
// row i + 1: if the second signature (i = 1) is the default, row 2 is selected. If several records
// carry the flag, the last one wins. The constructor connects no handler to these combos; their
// choice is read on saving.
void TVelSignatureDialog::FillDefaultCombos()
{
    for (QComboBox* combo : { FDefaultNewCombo, FDefaultReplyCombo }) {
        const bool forNew = combo == FDefaultNewCombo;
        combo->setUpdatesEnabled(false);
        combo->clear();
        combo->addItem(LocalizedQText("signature.none", "(Keine Signatur)"));
        int selected = 0;
        for (size_t i = 0; i < FSignatures.size(); ++i) {
            combo->addItem(QString::fromStdString(FSignatures[i].Name));
            if (forNew ? FSignatures[i].IsDefaultNew : FSignatures[i].IsDefaultReply)
                selected = static_cast<int>(i) + 1;
        }
        combo->setCurrentIndex(selected);
        combo->setUpdatesEnabled(true);
    }
}

// Undoes the shift by one row for the "no signature" entry: row 2 yields FSignatures[1]. Row 0 and
// an empty combo give an index below zero and thus an empty id.
Core::TEntityId TVelSignatureDialog::DefaultComboSignatureId(const QComboBox* ACombo) const
{
    const int index = ACombo->currentIndex() - 1;
    if (index < 0 || static_cast<size_t>(index) >= FSignatures.size())
        return {};
    return FSignatures[static_cast<size_t>(index)].Id;
}

// Loads a signature into the name field and the editor and makes it the target of the next save.
// The list row is not changed here, so the caller must already have selected it.
void TVelSignatureDialog::ShowSignature(int AIndex)
{
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FSignatures.size())
        return;
    // A reference on purpose: the normalised body is written back into FSignatures, from where
    // InsertButtonClick takes its record.
    Domain::TMailSignature& signature = FSignatures[static_cast<size_t>(AIndex)];
    FEditingId = signature.Id;
    FNameEdit->setText(QString::fromStdString(signature.Name));
    if (!signature.BodyHtml.empty()) {
        // A later insert uses the normalised form.
        signature.BodyHtml = Application::NormalizeSignatureHtml(signature.BodyHtml, signature.Name);
        LoadEditorHtml(signature.BodyHtml);
    } else {
        LoadEditorHtml(SignatureTextAsHtml(signature.BodyText));
    }
    for (QPushButton* each : { FDeleteButton, FInsertButton, FRenameButton })
        each->setEnabled(true);
}

// Loads HTML and makes the editor ready for input. The order is required: SetEditorEnabled allows
// editing only once a document exists, and FocusEditor does nothing while the editor is disabled.
// Blank content becomes an empty paragraph.
void TVelSignatureDialog::LoadEditorHtml(const std::string& AHtml)
{
    const std::string html = Core::TrimCopy(AHtml);
    FEditor->LoadHtmlDocument(QString::fromStdString(html.empty() ? std::string("<p></p>") : html));
    SetEditorEnabled(true);
    FocusEditor();
}

// State without a signature to edit. With FEditingId empty and FEditorEnabled false,
// SaveCurrentSignature refuses to save and the editor commands do nothing.
void TVelSignatureDialog::ClearEditor()
{
    FEditingId.clear();
    FNameEdit->clear();
    FEditor->LoadHtmlDocument(QStringLiteral("<p></p>"));
    SetEditorEnabled(false);
    FDeleteButton->setEnabled(false);
    FInsertButton->setEnabled(false);
}

// Opens an empty signature under a fresh id. Nothing reaches the repository before saving, and
// until then no list row belongs to it, so delete, insert and rename stay disabled.
void TVelSignatureDialog::StartNewSignature()
{
    // Without the flag, dropping the selection would run the row handler and clear the editor
    // first.
    FLoading = true;
    FSignatureList->setCurrentRow(-1);
    FLoading = false;
    FEditingId = Core::NewEntityId();
    FNameEdit->clear();
    FEditor->LoadHtmlDocument(QStringLiteral("<p></p>"));
    SetEditorEnabled(true);
    FDeleteButton->setEnabled(false);
    FInsertButton->setEnabled(false);
    // The name comes first because saving is refused without one.
    FNameEdit->setFocus(Qt::OtherFocusReason);
}

// Sets the flag that guards the editor commands and switches the matching controls. Load a
// document before enabling, since otherwise the editor stays read-only. Renaming also needs a list
// row, as it applies to stored signatures only.
void TVelSignatureDialog::SetEditorEnabled(bool AEnabled)
{
    FEditorEnabled = AEnabled;
    FNameEdit->setEnabled(AEnabled);
    FFormatBar->setEnabled(AEnabled);
    FEditor->SetEditable(AEnabled && FEditor->DocumentModel().HasDocument());
    FSaveButton->setEnabled(AEnabled);
    FRenameButton->setEnabled(AEnabled && FSignatureList->currentRow() >= 0);
}

// Gives the editor a document, a caret and, in a visible dialog, the keyboard focus.
// ImageButtonClick calls it before inserting, so that there is a position for the picture.
void TVelSignatureDialog::FocusEditor()
{
    if (!FEditorEnabled)
        return;
    if (!FEditor->DocumentModel().HasDocument())
        FEditor->LoadHtmlDocument(QStringLiteral("<p></p>"));
    // Without a caret it goes to the start of the first editable text.
    ::velRichEditor::THtmlTextSourceRange range;
    if (!FEditor->TryGetSelectionSourceRange(range)) {
        const auto nodes = FEditor->DocumentModel().Document()->EditableTextNodes();
        // Start and end name the same node and offset 0, which makes a caret and not a marked
        // range. A document without editable text gets no caret.
        if (!nodes.empty())
            FEditor->SetSelectionSourceRange({ nodes.front()->NodeId, 0, nodes.front()->NodeId, 0 });
    }
    FEditor->Viewport()->EnsureCanvas();
    // PrepareShow loads the first signature before the window may be visible; showEvent calls this
    // method again and sets the focus then.
    if (isVisible())
        FEditor->Viewport()->Canvas()->setFocus(Qt::OtherFocusReason);
}

// Common path for commands that act on the editor: ignored while no signature is open, and
// followed by FocusEditor so that typing can go on at once.
void TVelSignatureDialog::EditorCommand(const std::function<void()>& ACommand)
{
    if (!FEditorEnabled)
        return;
    ACommand();
    FocusEditor();
}

// Shows a finished text. Clearing FStatusReady makes RefreshLocalization keep this text after a
// language change instead of putting the ready text back.
void TVelSignatureDialog::ShowStatusText(const QString& AText, bool AError)
{
    FStatusReady = false;
    FStatusText = AText;
    FStatusLabel->setText(AText);
    FStatusLabel->setStyleSheet(AError ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(AError ? QPalette::WindowText : QPalette::PlaceholderText);
}

// Looks up a message by its key with the German text as the second argument. The text is treated
// as a format only if AArgument is not empty, so a message with a placeholder needs a non-empty
// argument.
void TVelSignatureDialog::ShowStatus(const char* AKey, const char* AGerman, bool AError, const std::string& AArgument)
{
    ShowStatusText(AArgument.empty() ? LocalizedQText(AKey, AGerman)
                                     : QString::fromStdString(LocalizedFormat(AKey, AGerman, { AArgument })),
        AError);
}

// Checks account, edited signature and name, then stores the signature and the account's defaults.
// False means nothing was written and the status line says why; OkButtonClick and
// InsertButtonClick then keep the dialog open.
bool TVelSignatureDialog::SaveCurrentSignature()
{
    const Core::TEntityId account = SelectedAccountId();
    if (FContext == nullptr || !Core::IsEntityId(account)) {
        ShowStatus("signature.accountRequired", "Bitte zuerst ein E-Mail-Konto einrichten.", true);
        return false;
    }
    if (!Core::IsEntityId(FEditingId) || !FEditorEnabled) {
        ShowStatus("signature.selectionRequired", "Bitte zuerst eine Signatur auswählen oder neu anlegen.", true);
        return false;
    }
    const std::string name = Core::TrimCopy(FNameEdit->text().toStdString());
    if (name.empty()) {
        ShowStatus("signature.nameRequired", "Bitte einen Namen für die Signatur eingeben.", true);
        return false;
    }
    Domain::TMailSignature signature;
    signature.Id = FEditingId;
    signature.AccountId = account;
    signature.Name = name;
    QString text;
    std::vector<::velRichEditor::TVelHtmlSearchCharacter> characters;
    // The plain text is built from the same document as the HTML, so both bodies describe the same
    // content. The character table is only a by-product of BuildSearchText and is not used.
    if (FEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildSearchText(FEditor->DocumentModel().Document(), text, characters);
    signature.BodyText = text.toStdString();
    signature.BodyHtml = FEditor->EditedHtml().toStdString();
    // Read the combos before LoadSignatures below, which refills them from the repository. A
    // signature saved for the first time is not in them yet and so gets no default flag, except
    // through the case for the first signature.
    signature.IsDefaultNew = DefaultComboSignatureId(FDefaultNewCombo) == signature.Id;
    signature.IsDefaultReply = DefaultComboSignatureId(FDefaultReplyCombo) == signature.Id;
    if (FSignatures.empty()) {
        // The first signature of an account becomes both of its defaults.
        signature.IsDefaultNew = true;
        signature.IsDefaultReply = true;
    }
    Application::PreloadSignatureContent(signature.BodyHtml);
    FContext->FSignatureRepository->SaveSignature(signature);
    // The saved signature carries its own flags already; the others are adjusted before the
    // reload, so that the reload sees the new state of all of them.
    SaveDefaultFlags(signature.Id);
    FSelectedSignature = signature;
    // Reloading with the editor kept gives a new signature its list row and leaves the user's
    // caret where it was.
    LoadSignatures(signature.Id, true);
    ShowStatus("signature.saved", "Signatur gespeichert.", false);
    return true;
}

// Carries the combo choice over to the other signatures of the account. If A was the default and
// the user picks B and saves B, B is stored with the flag by the caller and A is stored here
// without it, so the account does not end up with two defaults.
void TVelSignatureDialog::SaveDefaultFlags(const Core::TEntityId& ASavedId)
{
    const Core::TEntityId defaultNew = DefaultComboSignatureId(FDefaultNewCombo);
    const Core::TEntityId defaultReply = DefaultComboSignatureId(FDefaultReplyCombo);
    // Works on a copy, so FSignatures and the combo rows that index it stay unchanged until the
    // reload.
    for (Domain::TMailSignature each : FSignatures) {
        if (each.Id == ASavedId)
            continue;
        each.IsDefaultNew = !defaultNew.empty() && each.Id == defaultNew;
        each.IsDefaultReply = !defaultReply.empty() && each.Id == defaultReply;
        FContext->FSignatureRepository->SaveSignature(each);
    }
}

// Asks for a line of text, through FPromptText if one is set. A replacement must behave like
// PromptText: true when the user confirmed, with the text in AValue.
bool TVelSignatureDialog::Prompt(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired)
{
    return FPromptText ? FPromptText(ATitle, APrompt, AValue, ARequired) : PromptText(ATitle, APrompt, AValue, ARequired);
}

// Runs a dialog modally unless FExecDialog takes over; the result is compared with
// QDialog::Accepted.
int TVelSignatureDialog::ExecDialog(QDialog& ADialog) { return FExecDialog ? FExecDialog(ADialog) : ADialog.exec(); }

// Renames by putting the new name into the name field and saving, so changes to the text in the
// editor are stored along with it. A new signature without a list row cannot be renamed this way;
// its name is typed into the field.
void TVelSignatureDialog::RenameSignatureButtonClick()
{
    if (!Core::IsEntityId(FEditingId) || FSignatureList->currentRow() < 0)
        return;
    std::string value = FNameEdit->text().toStdString();
    if (!Prompt(LocalizedText("signature.rename.title", "Signatur umbenennen"), LocalizedText("signature.rename.name", "Neuer Name:"), value, true))
        return;
    value = Core::TrimCopy(value);
    if (value.empty())
        return;
    FNameEdit->setText(QString::fromStdString(value));
    SaveCurrentSignature();
}

void TVelSignatureDialog::DeleteSignatureButtonClick()
{
    if (FContext == nullptr || !Core::IsEntityId(FEditingId))
        return;
    FContext->FSignatureRepository->DeleteSignature(FEditingId);
    // Selects the first remaining signature or clears the editor if none is left, so FEditingId no
    // longer points to the deleted record.
    LoadSignatures({}, false);
    ShowStatus("signature.deleted", "Signatur gelöscht.", false);
}

void TVelSignatureDialog::OkButtonClick()
{
    // With no row selected and no name entered there is nothing to save, for instance in an
    // account without signatures, so OK simply closes the dialog. Otherwise it closes only after a
    // successful save, which keeps an error message in view.
    if (FSignatureList->currentRow() < 0 && Core::TrimCopy(FNameEdit->text().toStdString()).empty()) {
        accept();
        return;
    }
    if (SaveCurrentSignature())
        accept();
}

// A selected row hands over its record from FSignatures and writes nothing. Without a row the
// signature is saved first, and SaveCurrentSignature fills FSelectedSignature.
void TVelSignatureDialog::InsertButtonClick()
{
    const int row = FSignatureList->currentRow();
    if (row >= 0 && static_cast<size_t>(row) < FSignatures.size()) {
        FSelectedSignature = FSignatures[static_cast<size_t>(row)];
        accept();
        return;
    }
    if (SaveCurrentSignature())
        accept();
}

void TVelSignatureDialog::SpacingStep(int ADelta)
{
    if (FLoading || !FEditorEnabled)
        return;
    // Stays within the list: from row 10 a further step up remains at row 10 with spacing 1.5,
    // from row 0 a step down remains at 0.5.
    const int index = std::clamp(FLineSpacingCombo->currentIndex() + ADelta, 0, kSignatureSpacingCount - 1);
    // The flag silences the combo's handler, since the spacing is applied directly below. It is
    // therefore applied exactly once, even when the clamp leaves the row unchanged and no signal
    // would come.
    FUpdatingFormatControls = true;
    FLineSpacingCombo->setCurrentIndex(index);
    FUpdatingFormatControls = false;
    ApplyLineSpacing(SignatureLineSpacingOf(index));
}

void TVelSignatureDialog::ApplyLineSpacing(float AValue)
{
    if (FEditor->SetSelectionParagraphSpacing(AValue, 0, 0)) {
        // The message prints the value with %.1f, hence the conversion to double.
        Core::TFormatArguments arguments { static_cast<double>(AValue) };
        ShowStatusText(QString::fromStdString(LocalizedFormat("signature.spacing.valuesApplied",
                           "Der Zeilenabstand %.1f wurde auf die gesamte Auswahl angewendet.", arguments)),
            false);
    } else {
        ShowStatus("signature.spacing.selectionRequired",
            "Der Absatzabstand konnte nicht angewendet werden. Bitte den gewünschten Text markieren.", true);
    }
    FocusEditor();
}

// Asks for an address and sets it as a link on the selection. An empty entry counts as giving up
// and ends without a message; an address that IsAllowedLinkUrl rejects never reaches the editor.
void TVelSignatureDialog::LinkButtonClick()
{
    if (!FEditorEnabled)
        return;
    std::string value = "https://";
    if (!Prompt(LocalizedText("signature.link.title", "Link einfügen"), LocalizedText("signature.link.address", "Adresse:"), value, false))
        return;
    value = Core::TrimCopy(value);
    if (value.empty())
        return;
    if (HtmlViewer::IsAllowedLinkUrl(value)) {
        if (!FEditor->SetSelectionLink(QString::fromStdString(value), QString(), false))
            ShowStatus("signature.link.selectionRequired", "Bitte zuerst den Text für den Link markieren.", true);
    } else {
        ShowStatus("signature.link.invalid", "Bitte eine gültige Web-, E-Mail-, Telefon- oder relative Adresse eingeben.", true);
    }
    FocusEditor();
}

// Inserts a picture file as a data URL, so the signature contains the picture itself and does not
// depend on the file afterwards.
void TVelSignatureDialog::ImageButtonClick()
{
    if (!FEditorEnabled)
        return;
    const std::string file = FChooseImageFile
        ? FChooseImageFile()
        : QFileDialog::getOpenFileName(this, QString::fromStdString(LocalizedDesignText("Bild einfügen")), QString(),
              QStringLiteral("%1 (*.png *.jpg *.jpeg *.gif)").arg(QString::fromStdString(LocalizedDesignText("Bilder"))))
              .toStdString();
    // An empty name means the file selection was cancelled.
    if (file.empty())
        return;
    const std::string mediaType = SignatureImageMediaType(file);
    if (mediaType.empty()) {
        ShowStatus("signature.image.invalid", "Bitte eine PNG-, JPEG- oder GIF-Datei auswählen.", true);
        return;
    }
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream with its fail bit but without the
    // end-of-file bit, and ends here.
    if (!stream.good() && !stream.eof()) {
        ShowStatus("signature.image.insertFailed", "Das Bild konnte an dieser Position nicht eingefügt werden.", true);
        return;
    }
    FocusEditor();
    // One line of base64: the editor refuses addresses with control characters, so the
    // MIME form with CR LF every 76 characters would never be inserted.
    const std::string source = "data:" + mediaType + ";base64," + Core::Base64Encode(bytes);
    const std::string stem = std::filesystem::path(file).stem().string();
    if (FEditor->InsertImage(QString::fromStdString(source), QString::fromStdString(stem), 0, 0)) {
        ShowStatus("signature.image.inserted", "Bild eingefügt. Anklicken, frei ziehen oder an den Griffen skalieren.", false);
        FocusEditor();
    } else {
        ShowStatus("signature.image.insertFailed", "Das Bild konnte an dieser Position nicht eingefügt werden.", true);
    }
}

// Edits the selected picture in the shared properties dialog. The dialog is filled through
// BeginEdit on each call, because the instance comes from SharedDialogAs and is not created here.
// On cancel the document stays as it is.
void TVelSignatureDialog::ImagePropertiesButtonClick()
{
    ::velRichEditor::TVelHtmlImageProperties image;
    HtmlViewer::TRectF bounds;
    auto* dialog = SharedDialogAs<TVelImagePropertiesDialog>("TVelImagePropertiesDialog");
    if (dialog == nullptr || !FEditor->TryGetSelectedImage(image, bounds)) {
        ShowStatus("signature.image.select", "Bitte zuerst ein Bild im Editor anklicken.", true);
        return;
    }
    // The width stored in the document wins; without one, the displayed width is rounded to whole
    // pixels. A display width of 149.6 gives 150, and 0.3 would round to 0 and is raised to 1. The
    // height follows the same rule.
    const int width = image.WidthPx > 0 ? image.WidthPx : std::max(1, static_cast<int>(std::lround(bounds.Width())));
    const int height = image.HeightPx > 0 ? image.HeightPx : std::max(1, static_cast<int>(std::lround(bounds.Height())));
    dialog->BeginEdit(image.Source, image.AltText, width, height, image.WidthExplicit, image.HeightExplicit, image.Layout);
    if (ExecDialog(*dialog) != QDialog::Accepted)
        return;
    const bool sized = FEditor->SetSelectedImageProperties(dialog->AltText(), dialog->WidthPx(), dialog->HeightPx(), dialog->UseExplicitSize());
    // Both results are fetched before the check. With the calls inside the condition, a successful
    // resize would skip the layout because of the short-circuit.
    const bool placed = FEditor->SetSelectedImageObjectLayout(dialog->ObjectLayout());
    if (sized || placed)
        ShowStatus("signature.image.resized", "Bildgröße, Verankerung und Textumfluss wurden aktualisiert.", false);
    else
        ShowStatus("signature.image.resizeFailed", "Die Bildgröße konnte nicht geändert werden.", true);
    FocusEditor();
}

// Sets the texts registered in the constructor again in the current language. It also runs at the
// end of the constructor, when the combos are still empty, hence the checks of their entry counts.
// Context menu texts are missing here because UpdateContextMenu sets them each time the menu
// opens.
void TVelSignatureDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Signaturen und Briefpapier")));
    for (const auto& [widget, key, german] : FTexts) {
        const QString text = key == nullptr ? QString::fromStdString(LocalizedDesignText(german)) : LocalizedQText(key, german);
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            button->setText(text);
    }
    for (const auto& [button, key, german] : FHints) {
        const QString hint = key == nullptr ? QString::fromStdString(LocalizedDesignText(german)) : LocalizedQText(key, german);
        button->setToolTip(hint);
        // Bold, italic and underline show the first letter of their name in the language.
        const QString name = button->objectName();
        if (!hint.isEmpty()
            && (name == QLatin1String("SignatureBoldButton") || name == QLatin1String("SignatureItalicButton")
                || name == QLatin1String("SignatureUnderlineButton")))
            button->setText(hint.left(1).toUpper());
    }
    if (FLineSpacingCombo->count() == kSignatureSpacingCount)
        FLineSpacingCombo->setItemText(kSignatureNormalSpacing, SignatureSpacingText(kSignatureNormalSpacing));
    if (FDefaultNewCombo->count() > 0) {
        // Only the "no signature" row is translated; the other rows are names given by the user.
        // Replacing the text in place keeps the selection.
        FDefaultNewCombo->setItemText(0, LocalizedQText("signature.none", "(Keine Signatur)"));
        FDefaultReplyCombo->setItemText(0, LocalizedQText("signature.none", "(Keine Signatur)"));
    }
    // The ready text is translated only as long as no message has been shown. A message keeps the
    // language in which it was created.
    if (FStatusReady)
        FStatusText = QString::fromStdString(LocalizedDesignText("Bereit"));
    FStatusLabel->setText(FStatusText);
}

// FocusEditor comes last because it gives the canvas the keyboard focus only when the dialog is
// visible.
void TVelSignatureDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FocusEditor();
}

// Finds a menu entry by its object name and returns null for an unknown one, which the callers
// check. A renamed entry would silently stop being updated.
QAction* TVelSignatureDialog::ContextItem(const char* AName) const
{
    for (const auto& [action, key, german] : FContextItems)
        if (action->objectName() == QLatin1String(AName))
            return action;
    return nullptr;
}

// Translates the menu entries and adapts them to the editor's current state. It runs before each
// opening because undo steps, clipboard and selection can change at any time in between.
void TVelSignatureDialog::UpdateContextMenu()
{
    for (const auto& [action, key, german] : FContextItems)
        action->setText(key == nullptr ? QString::fromStdString(LocalizedDesignText(german)) : LocalizedQText(key, german));
    const auto enable = [this](const char* AName, bool AEnabled) {
        if (QAction* action = ContextItem(AName))
            action->setEnabled(AEnabled);
    };
    enable("SignatureUndoContextItem", FEditor->CanUndo());
    enable("SignatureRedoContextItem", FEditor->CanRedo());
    enable("SignatureCutContextItem", FEditor->CanCut());
    enable("SignatureCopyContextItem", FEditor->CanCopy());
    enable("SignaturePasteContextItem", FEditor->CanPaste());
    enable("SignaturePastePlainTextContextItem", FEditor->CanPaste());
    // Deleting follows the same condition as cutting.
    enable("SignatureDeleteContextItem", FEditor->CanCut());
    enable("SignatureSelectAllContextItem", FEditor->CanSelectAll());
    for (const char* name : { "SignatureBoldContextItem", "SignatureItalicContextItem", "SignatureUnderlineContextItem" })
        enable(name, true);
    ::velRichEditor::TVelHtmlImageProperties image;
    HtmlViewer::TRectF bounds;
    const bool picture = FEditor->TryGetSelectedImage(image, bounds);
    FImagePropertiesSeparator->setVisible(picture);
    if (QAction* properties = ContextItem("SignatureImagePropertiesContextItem")) {
        properties->setVisible(picture);
        properties->setEnabled(picture);
    }
}

// The popup call also triggers aboutToShow and with it a second update, which sets the same state
// again.
void TVelSignatureDialog::ShowContextMenu(const QPoint& AGlobal)
{
    UpdateContextMenu();
    FContextMenu->popup(AGlobal);
}

bool TVelSignatureDialog::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::ContextMenu && AObject == FEditor->Viewport()->Canvas()) {
        ShowContextMenu(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
        // True ends the handling here, so the canvas does not see the event and opens no menu of
        // its own.
        return true;
    }
    return QDialog::eventFilter(AObject, AEvent);
}

// Gets the keys that the focused child widget did not consume. Escape without modifiers closes the
// dialog as a cancel. The rest goes to QDialog, where Enter presses the default button, which
// PrepareShow sets in insert mode only.
void TVelSignatureDialog::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        AEvent->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

}
