// The compose window's formatting commands: the "Text formatieren" page and its copies on
// "Nachricht", the font, size and line-height lists, the list-style, paragraph-style and
// change-case menus, and the ribbon refresh that keeps them in step with the selection.

#include "UI/Compose/ComposeForm.h"

#include "HtmlViewer/Editing/EditorTypes.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeText.h"
#include "velRibbon/Button/ImageList.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <tuple>

namespace Velmora::UI {

namespace {

// Wires the formatting controls to whichever body editor is in use and keeps them showing the
// state of the selection. A click reaches a small handler, which hands its work to
// RunFormatCommand; that runs the HTML or the plain-text action, refreshes the controls and puts
// the focus back in the body. UpdateFormatControls goes the other way: it reads the selection and
// sets the checked, enabled and list states, holding FUpdatingFormatControls so that the handlers
// of the lists ignore changes made by code. Menu items are told apart by object name, so the names
// in the tables tie together construction, state and clicks. BuildFormatCommands has to run first,
// as it creates the menus and the refresh timer.
constexpr uint64_t kComposeEditorUiRefreshMs = 250;
// The size in pixels that growing and shrinking start from when the selection has no single known
// size. UpdateFormatControls shows the same number as its HTML fallback.
constexpr float kComposeDefaultHtmlFontSize = 15.0F;

// InitializeFormatControls puts these into the "Text formatieren" list and copies them from there
// to the one on "Nachricht".
const char* const kComposeFontFamilies[] = { "Aptos", "Arial", "Calibri", "Courier New", "Georgia", "Tervane Sans", "Tahoma",
    "Times New Roman" };
// The line-height list as it reads (index 5, "Normal", comes from the language).
const char* const kComposeLineHeights[] = { "0,5", "0,6", "0,7", "0,8", "0,9", "", "1,1", "1,2", "1,3", "1,4", "1,5" };
// Whole sizes are written without decimals because ComposeSelectComboText looks for an exact match
// with the text from ComposeFormatNumber, which gives "12" and not "12,00" for 12.
const char* const kComposeFontSizes[] = { "8", "9", "10", "11", "12", "14", "15", "16", "18", "20", "24", "36" };

// The list-style items in menu order.
const std::tuple<const char*, const char*, HtmlViewer::THtmlEditorListStyle> kComposeListStyleItems[] = {
    { "AutomaticListStyleButton", "Automatisch", HtmlViewer::helsAutomatic },
    { "DiscListStyleButton", "Punkt", HtmlViewer::helsDisc },
    { "CircleListStyleButton", "Kreis", HtmlViewer::helsCircle },
    { "SquareListStyleButton", "Quadrat", HtmlViewer::helsSquare },
    { "DecimalListStyleButton", "1, 2, 3", HtmlViewer::helsDecimal },
    { "DecimalLeadingZeroListStyleButton", "01, 02, 03", HtmlViewer::helsDecimalLeadingZero },
    { "LowerAlphaListStyleButton", "a, b, c", HtmlViewer::helsLowerAlpha },
    { "UpperAlphaListStyleButton", "A, B, C", HtmlViewer::helsUpperAlpha },
    { "LowerRomanListStyleButton", "i, ii, iii", HtmlViewer::helsLowerRoman },
    { "UpperRomanListStyleButton", "I, II, III", HtmlViewer::helsUpperRoman },
    { "NoListMarkerStyleButton", "Ohne Listenzeichen", HtmlViewer::helsNone },
};

// Quote and preformatted are paragraph styles too but have no row here; QuoteButton and CodeButton
// stand for them, so no item of this menu is checked in such a paragraph.
const std::tuple<const char*, const char*, HtmlViewer::THtmlEditorParagraphStyle> kComposeParagraphStyleItems[] = {
    { "NormalParagraphStyleButton", "Normal", HtmlViewer::hepsNormal },
    { "Heading1StyleButton", "Überschrift 1", HtmlViewer::hepsHeading1 },
    { "Heading2StyleButton", "Überschrift 2", HtmlViewer::hepsHeading2 },
    { "Heading3StyleButton", "Überschrift 3", HtmlViewer::hepsHeading3 },
    { "Heading4StyleButton", "Überschrift 4", HtmlViewer::hepsHeading4 },
    { "Heading5StyleButton", "Überschrift 5", HtmlViewer::hepsHeading5 },
    { "Heading6StyleButton", "Überschrift 6", HtmlViewer::hepsHeading6 },
};

// ChangeCaseButtonClick finds the row by the object name of the clicked button and takes the kind
// from it, so a name may occur only once.
const std::tuple<const char*, const char*, TComposeCaseKind> kComposeCaseItems[] = {
    { "SentenceCaseButton", "Ersten Buchstaben im Satz groß.", cckSentence },
    { "LowerCaseButton", "kleinbuchstaben", cckLower },
    { "UpperCaseButton", "compose.ribbon.upperCase", cckUpper },
    { "TitleCaseButton", "Jedes Wort Groß", cckTitle },
    { "ToggleCaseButton", "gROSS-/kLEINSCHREIBUNG umkehren", cckToggle },
};

// The formatting commands a plain-text message has no use for; the mode decides them.
const char* const kComposeHtmlOnlyCommands[] = { "MessageBoldButton", "MessageItalicButton", "MessageUnderlineButton",
    "MessageBulletButton", "MessageNumberingButton", "MessageListFormatButton", "MessageAlignLeftButton",
    "MessageAlignCenterButton", "MessageAlignRightButton", "GrowFontButton", "ShrinkFontButton", "ClearFormattingButton",
    "BoldButton", "ItalicButton", "UnderlineButton", "StrikeoutButton", "SubscriptButton", "SuperscriptButton",
    "TextColorBlackButton", "TextColorRedButton", "TextColorBlueButton", "BulletButton", "NumberingButton", "AlignLeftButton",
    "AlignCenterButton", "AlignRightButton", "AlignJustifyButton", "DecreaseIndentButton", "IncreaseIndentButton",
    "SingleSpacingButton", "WideSpacingButton", "HorizontalRuleButton" };

// The small character and paragraph commands show a picture instead of their caption (the
// caption stays their hint): a letter of the caption in its format, a coloured A, or lines.
enum TComposeCommandPicture : uint8_t {
    // The order carries no meaning, as tables and switch use the names. A new value needs its own
    // case in ComposeCommandPicture; without one the picture stays fully transparent, and the
    // button shows no caption either.
    ccpBold, ccpItalic, ccpUnderline, ccpStrike, ccpSubscript, ccpSuperscript, ccpColorBlack, ccpColorRed, ccpColorBlue,
    ccpGrow, ccpShrink, ccpChangeCase, ccpAlignLeft, ccpAlignCenter, ccpAlignRight, ccpJustify, ccpIndentLess, ccpIndentMore,
    ccpCut, ccpQuote,
};

// A command and its "Message" copy carry the same kind, so both pages show the same picture. Names
// that RibbonButton does not find are passed over.
const std::pair<const char*, TComposeCommandPicture> kComposePictureCommands[] = {
    { "BoldButton", ccpBold }, { "MessageBoldButton", ccpBold }, { "ItalicButton", ccpItalic }, { "MessageItalicButton", ccpItalic },
    { "UnderlineButton", ccpUnderline }, { "MessageUnderlineButton", ccpUnderline }, { "StrikeoutButton", ccpStrike },
    { "SubscriptButton", ccpSubscript }, { "SuperscriptButton", ccpSuperscript }, { "TextColorBlackButton", ccpColorBlack },
    { "TextColorRedButton", ccpColorRed }, { "TextColorBlueButton", ccpColorBlue }, { "GrowFontButton", ccpGrow },
    { "ShrinkFontButton", ccpShrink }, { "ChangeCaseButton", ccpChangeCase }, { "AlignLeftButton", ccpAlignLeft },
    { "MessageAlignLeftButton", ccpAlignLeft }, { "AlignCenterButton", ccpAlignCenter }, { "MessageAlignCenterButton", ccpAlignCenter },
    { "AlignRightButton", ccpAlignRight }, { "MessageAlignRightButton", ccpAlignRight }, { "AlignJustifyButton", ccpJustify },
    { "DecreaseIndentButton", ccpIndentLess }, { "IncreaseIndentButton", ccpIndentMore }, { "CutButton", ccpCut },
    { "QuoteButton", ccpQuote },
};
// Commands with a glyph of their own that show only the glyph.
const char* const kComposeGlyphOnlyCommands[] = { "ClearFormattingButton", "BulletButton", "MessageBulletButton", "NumberingButton",
    "MessageNumberingButton", "ListFormatButton", "MessageListFormatButton" };

// Draws one picture of 32 by 32 pixels on a transparent ground. ACaption matters only for bold,
// italic and underline, which show its first letter; the other kinds draw fixed text or shapes.
QImage ComposeCommandPicture(TComposeCommandPicture AKind, const QString& ACaption)
{
    constexpr int size = 32;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it has to be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x40, 0x40, 0x40);
    painter.setPen(ink);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    // Captures the font by reference and sets it on the painter at each call, so a case changes
    // the font first and then draws. That is how subscript can use two sizes in one picture.
    auto letter = [&](const QString& AText, const QRect& ABox) {
        painter.setFont(font);
        painter.drawText(ABox, Qt::AlignCenter, AText);
    };
    // "Fett" gives "F". An empty caption falls back to "A", so that the button still shows a
    // letter.
    const QString first = ACaption.isEmpty() ? QStringLiteral("A") : ACaption.left(1).toUpper();
    // Draws one horizontal line for each pair of left and right ends, starting at y = 7 and going
    // down by 6. Four pairs land at 7, 13, 19 and 25, which fills the height evenly.
    auto lines = [&](const std::vector<std::pair<int, int>>& ASpans) {
        painter.setPen(QPen(ink, 2.4));
        int y = 7;
        for (const auto& [from, to] : ASpans) {
            painter.drawLine(from, y, to, y);
            y += 6;
        }
    };
    switch (AKind) {
    case ccpBold:
        font.setBold(true);
        letter(first, image.rect());
        break;
    case ccpItalic:
        font.setItalic(true);
        letter(first, image.rect());
        break;
    case ccpUnderline:
        font.setUnderline(true);
        letter(first, image.rect());
        break;
    case ccpStrike:
        font.setPixelSize(15);
        font.setStrikeOut(true);
        letter(QStringLiteral("abc"), image.rect());
        break;
    case ccpSubscript:
    case ccpSuperscript:
        // The "x" is centred in the left 22 pixels, and the small "2" has a box starting at x =
        // 18. Only the top of that box differs: 16 for subscript, 2 for superscript.
        letter(QStringLiteral("x"), QRect(0, 0, 22, size));
        font.setPixelSize(13);
        letter(QStringLiteral("2"), AKind == ccpSubscript ? QRect(18, 16, 12, 14) : QRect(18, 2, 12, 14));
        break;
    case ccpColorBlack:
    case ccpColorRed:
    case ccpColorBlue: {
        // These are the red, green and blue values that the three text colour handlers apply, so a
        // colour changed here has to be changed there as well, or the bar under the A shows
        // another colour than the text gets.
        const QColor colour = AKind == ccpColorBlack ? QColor(0, 0, 0) : AKind == ccpColorRed ? QColor(0xC0, 0, 0) : QColor(0x2B, 0x57, 0x9A);
        font.setPixelSize(19);
        letter(QStringLiteral("A"), QRect(0, 0, size, 24));
        painter.fillRect(QRect(5, 25, 22, 5), colour);
        break;
    }
    case ccpGrow:
    case ccpShrink: {
        font.setPixelSize(AKind == ccpGrow ? 22 : 16);
        letter(QStringLiteral("A"), QRect(0, 4, 22, 28));
        QPainterPath arrow;
        // The y axis points down, so the tip at y = 5 above a base at 12 makes an arrow pointing
        // up; the other branch has its tip at 13 below a base at 6.
        if (AKind == ccpGrow) {
            arrow.moveTo(22, 12);
            arrow.lineTo(31, 12);
            arrow.lineTo(26.5, 5);
        } else {
            arrow.moveTo(22, 6);
            arrow.lineTo(31, 6);
            arrow.lineTo(26.5, 13);
        }
        painter.fillPath(arrow, ink);
        break;
    }
    case ccpChangeCase:
        font.setPixelSize(18);
        letter(QStringLiteral("Aa"), image.rect());
        break;
    case ccpAlignLeft:
        lines({ { 4, 28 }, { 4, 20 }, { 4, 28 }, { 4, 18 } });
        break;
    case ccpAlignCenter:
        lines({ { 4, 28 }, { 9, 23 }, { 4, 28 }, { 10, 22 } });
        break;
    case ccpAlignRight:
        lines({ { 4, 28 }, { 12, 28 }, { 4, 28 }, { 14, 28 } });
        break;
    case ccpJustify:
        lines({ { 4, 28 }, { 4, 28 }, { 4, 28 }, { 4, 28 } });
        break;
    case ccpIndentLess:
    case ccpIndentMore: {
        // The two middle lines start at x = 14 to leave room for the arrow, which spans x from 4
        // to 11.
        lines({ { 4, 28 }, { 14, 28 }, { 14, 28 }, { 4, 28 } });
        QPainterPath arrow;
        if (AKind == ccpIndentMore) {
            arrow.moveTo(4, 10);
            arrow.lineTo(11, 16);
            arrow.lineTo(4, 22);
        } else {
            arrow.moveTo(11, 10);
            arrow.lineTo(4, 16);
            arrow.lineTo(11, 22);
        }
        painter.fillPath(arrow, ink);
        break;
    }
    case ccpCut:
        font.setPixelSize(24);
        letter(QString::fromUtf8("✂"), image.rect());
        break;
    case ccpQuote:
        font.setPixelSize(30);
        letter(QString::fromUtf8("“"), QRect(0, 4, size, size));
        break;
    }
    // The painter has to let go of the image before it is handed to the caller.
    painter.end();
    return image;
}

// Two decimals are always produced first and the trailing zeros then cut. In German notation 15
// goes from "15,00" to "15," to "15", and 10.5 goes from "10,50" to "10,5".
QString ComposeFormatNumber(float AValue)
{
    // "0.##" in the user's notation.
    QString text = QLocale().toString(static_cast<double>(AValue), 'f', 2);
    const QString point = QLocale().decimalPoint();
    // Zeros are cut only behind a decimal point; without this test a whole number such as "10"
    // would lose its own zero.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// Shows AText in the list without adding it as an entry. A size of 13 is not in the list: the
// index becomes -1 and an editable box shows "13" as free text, while a box that is not editable
// shows no entry.
void ComposeSelectComboText(QComboBox* ACombo, const QString& AText)
{
    if (ACombo == nullptr)
        return;
    const int index = ACombo->findText(AText, Qt::MatchExactly);
    ACombo->setCurrentIndex(index);
    // The edit text is set after the index, because changing the index also changes the text of
    // the edit field. It also replaces typed text when the index itself did not change.
    if (ACombo->isEditable())
        ACombo->setEditText(index >= 0 ? ACombo->itemText(index) : AText);
}

}

// Expects the ribbon and the five lists to exist already. It creates the timer and the three
// menus, connects the lists, and only then draws the pictures and fills the lists, so that the
// first state update finds the menu items too.
void TVelComposeForm::BuildFormatCommands()
{
    FEditorUiRefreshTimer = new QTimer(this);
    FEditorUiRefreshTimer->setObjectName(QStringLiteral("EditorUiRefreshTimer"));
    FEditorUiRefreshTimer->setInterval(static_cast<int>(kComposeEditorUiRefreshMs));
    connect(FEditorUiRefreshTimer, &QTimer::timeout, this, [this] { EditorUiRefreshTimerTimer(); });

    // The signal activated comes only from a choice by the user, not from setCurrentIndex, so
    // showing the font of the selection does not apply it again. The list itself is passed on
    // because two lists share one handler.
    for (QComboBox* combo : { FFontNameCombo, FMessageFontNameCombo })
        connect(combo, &QComboBox::activated, this, [this, combo] { FontNameComboChange(combo); });
    for (QComboBox* combo : { FFontSizeCombo, FMessageFontSizeCombo }) {
        connect(combo, &QComboBox::activated, this, [this, combo] { FontSizeComboChange(combo); });
        // The size lists must be editable, since lineEdit() is null otherwise. Enter then applies
        // a typed size that is not among the entries.
        connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this, combo] { FontSizeComboChange(combo); });
    }
    connect(FParagraphSpacingCombo, &QComboBox::activated, this, [this] { ParagraphSpacingComboChange(); });

    // A menu of ribbon buttons of the window, so that their captions follow the language.
    auto menu = [this](const char* AName) {
        auto* result = new velRibbon::TVelRibbonPopupMenu(FRibbon);
        result->setObjectName(QString::fromLatin1(AName));
        result->hide();
        result->resize(240, result->height());
        return result;
    };
    auto item = [this](velRibbon::TVelRibbonPopupMenu* AMenu, const char* AName, const char* ACaption,
                    std::function<void(QObject*)> AHandler) {
        auto* result = new velRibbon::TVelRibbonButton(AMenu);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetLayout(velRibbon::blSmall);
        // The handler is captured by value because the button keeps it long after this call has
        // ended.
        result->OnClick = [AHandler](velRibbon::TVelRibbonButton* ASender) { AHandler(ASender); };
        // Enters the item among the window's ribbon buttons together with its caption text, which
        // is the untranslated key and not the text to show.
        FRibbonButtons.emplace_back(result, ACaption);
        return result;
    };
    // Opens a menu from a ribbon button that may be absent. The button is enabled here, but
    // UpdateFormatControls decides its state from then on.
    auto dropDown = [](velRibbon::TVelRibbonButton* AButton, velRibbon::TVelRibbonPopupMenu* AMenu) {
        if (AButton == nullptr)
            return;
        AButton->SetDropDownControl(AMenu);
        AButton->SetDropDownWidth(240);
        AButton->setEnabled(true);
    };

    FListFormatMenu = menu("ListFormatPopupMenu");
    for (const auto& [name, caption, style] : kComposeListStyleItems)
        item(FListFormatMenu, name, caption, [this](QObject* ASender) { ListStyleButtonClick(ASender); });
    item(FListFormatMenu, "RestartNumberingButton", "Nummerierung bei 1 neu beginnen", [this](QObject*) { RestartNumberingButtonClick(); });
    FListFormatMenu->resize(240, FListFormatMenu->height());
    // Both pages open the same menu object, so its items need their checked and enabled state set
    // only once.
    for (const char* name : { "ListFormatButton", "MessageListFormatButton" })
        dropDown(RibbonButton(name), FListFormatMenu);

    FParagraphStyleMenu = menu("ParagraphStylePopupMenu");
    for (const auto& [name, caption, style] : kComposeParagraphStyleItems)
        item(FParagraphStyleMenu, name, caption, [this](QObject* ASender) { ParagraphStyleButtonClick(ASender); });
    // Set up apart from the other menu buttons because it is a split button: HeadingButton also
    // stands for heading 2 itself, and UpdateFormatControls shows it checked in such a paragraph.
    if (auto* heading = RibbonButton("HeadingButton")) {
        heading->SetDropDownControl(FParagraphStyleMenu);
        heading->SetDropDownWidth(240);
        heading->SetSplitButton(true);
    }

    FChangeCaseMenu = menu("ChangeCasePopupMenu");
    for (const auto& [name, caption, kind] : kComposeCaseItems)
        item(FChangeCaseMenu, name, caption, [this](QObject* ASender) { ChangeCaseButtonClick(ASender); });
    dropDown(RibbonButton("ChangeCaseButton"), FChangeCaseMenu);

    // Comes after the menus are built, and InitializeFormatControls last, because that ends in
    // UpdateFormatControls, which skips buttons it cannot find and would leave the menu items in
    // their initial state.
    RefreshCommandPictures();
    InitializeFormatControls();
}

// Can be called again after a change of language. Each call fills a fresh image list, moves the
// buttons to it and then drops the previous list.
void TVelComposeForm::RefreshCommandPictures()
{
    // The letters follow the language (F, K, U in German; B, I, U in English).
    auto* pictures = new velRibbon::TVelImageList(this);
    for (const auto& [name, kind] : kComposePictureCommands)
        if (auto* button = RibbonButton(name)) {
            // Only these three pictures take a letter from a caption, so only they have a text to
            // translate.
            const QString caption = QString::fromStdString(LocalizedDesignText(
                kind == ccpBold ? "Fett" : kind == ccpItalic ? "Kursiv" : kind == ccpUnderline ? "Unterstrichen" : ""));
            button->SetGlyph(QString());
            button->SetImages(pictures);
            button->SetImageIndex(pictures->Add(ComposeCommandPicture(kind, caption)));
            button->SetShowCaption(false);
        }
    for (const char* name : kComposeGlyphOnlyCommands)
        if (auto* button = RibbonButton(name))
            button->SetShowCaption(false);
    // The member gets the new list and the old one is deleted, in this order after the loop: until
    // then buttons still refer to the old list. Without the delete, each call would leave one more
    // list alive until the window goes.
    delete std::exchange(FCommandPictures, pictures);
}

// Prefers the entry, but lets typed text win. With "12" as the current entry and "13" typed over
// it, the two differ and "13" is returned. The result is trimmed, and a null list gives an empty
// text.
QString TVelComposeForm::GetComboText(const QComboBox* ACombo)
{
    if (ACombo == nullptr)
        return {};
    const int index = ACombo->currentIndex();
    if (index >= 0 && index < ACombo->count() && (!ACombo->isEditable() || ACombo->currentText() == ACombo->itemText(index)))
        return ACombo->itemText(index).trimmed();
    return ACombo->currentText().trimmed();
}

// Fills only lists that are still empty, so a repeated call adds no duplicates and keeps the
// choice made. The lists are created together as far as this code is concerned: only the first is
// tested for null.
void TVelComposeForm::InitializeFormatControls()
{
    if (FFontNameCombo == nullptr)
        return;
    if (FFontNameCombo->count() == 0)
        for (const char* family : kComposeFontFamilies)
            FFontNameCombo->addItem(QString::fromLatin1(family));
    if (FFontSizeCombo->count() == 0)
        for (const char* size : kComposeFontSizes)
            FFontSizeCombo->addItem(QString::fromLatin1(size));
    // The copies are made from the filled lists, so this has to follow the two loops above.
    for (const auto& [target, source] : { std::pair { FMessageFontNameCombo, FFontNameCombo }, std::pair { FMessageFontSizeCombo, FFontSizeCombo } })
        if (target->count() == 0)
            for (int i = 0; i < source->count(); ++i)
                target->addItem(source->itemText(i));
    {
        // Keeps the former value instead of assuming false, so that a caller which already holds
        // the flag still holds it afterwards.
        const bool was = std::exchange(FUpdatingFormatControls, true);
        // The first item added becomes the current one; a new list starts at Normal.
        if (FParagraphSpacingCombo->count() == 0) {
            for (int i = 0; i < kComposeLineHeightCount; ++i)
                FParagraphSpacingCombo->addItem(i == kComposeNormalLineHeightIndex
                        ? QString::fromStdString(LocalizedDesignText("Normal"))
                        : QString::fromLatin1(kComposeLineHeights[i]));
            FParagraphSpacingCombo->setCurrentIndex(kComposeNormalLineHeightIndex);
        }
        // A list that was filled earlier may have no current entry. ParagraphSpacingComboChange
        // ignores a negative index, so the list goes back to Normal.
        if (FParagraphSpacingCombo->currentIndex() < 0)
            FParagraphSpacingCombo->setCurrentIndex(kComposeNormalLineHeightIndex);
        FUpdatingFormatControls = was;
    }
    // Must come after the flag is restored, because UpdateFormatControls returns at once while it
    // is set.
    UpdateFormatControls();
}

// Used directly after a command and, for scheduled refreshes, through the timer. The preview is
// brought up to date only in plain-text mode; the controls are updated in both modes.
void TVelComposeForm::RefreshEditorState()
{
    if (FPlainTextMode && FBodyPreview != nullptr)
        FBodyPreview->RefreshPreview(false);
    ++FEditorStateRefreshCount;
    UpdateFormatControls();
}

// Gathers a burst of requests into one refresh. Each request moves the due time, but a running
// timer is not restarted. With requests at 0 and 200 ms the due time is 450: the tick at 250 does
// nothing, and the one at about 500 refreshes.
void TVelComposeForm::ScheduleEditorUiRefresh()
{
    if (FEditorUiRefreshTimer == nullptr)
        return;
    FEditorUiRefreshDueTick = FNowMs() + kComposeEditorUiRefreshMs;
    if (!FEditorUiRefreshTimer->isActive()) {
        FEditorUiRefreshTimer->setInterval(static_cast<int>(kComposeEditorUiRefreshMs));
        FEditorUiRefreshTimer->start();
    }
}

void TVelComposeForm::EditorUiRefreshTimerTimer()
{
    // A tick before the due time leaves the timer running, so the next tick looks again.
    if (!FEditorUiRefreshTimer->isActive() || FNowMs() < FEditorUiRefreshDueTick)
        return;
    // Stopped before the refresh, so that a request made during it can start the timer anew;
    // stopping afterwards would cancel that request.
    FEditorUiRefreshTimer->stop();
    RefreshEditorState();
}

// A name without a button is ignored, which lets the tables be walked without testing each entry.
void TVelComposeForm::SetChecked(const char* AName, bool AChecked)
{
    if (auto* button = RibbonButton(AName))
        button->SetChecked(AChecked);
}

void TVelComposeForm::SetEnabled(const char* AName, bool AEnabled)
{
    if (auto* button = RibbonButton(AName))
        button->setEnabled(AEnabled);
}

// Reads the whole state from the selection on every call and keeps nothing between calls except
// the pending look. The HTML and the plain-text branch fill the same local variables, and the part
// after them applies these to the controls of both pages.
void TVelComposeForm::UpdateFormatControls()
{
    // The flag stops an update that is triggered from within another one. The other tests cover
    // calls made before the editor and the lists exist.
    if (FUpdatingFormatControls || !FBodyEditor || FFontNameCombo == nullptr)
        return;
    using namespace HtmlViewer;
    UpdateSelectionContextCommands();
    const bool html = !FPlainTextMode;
    // A long body laid out on a worker takes no command until it shows: the commands are off
    // meanwhile, and on again with a look after it.
    const bool loading = html && FBodyHtmlEditor->BackgroundLayoutRunning();
    // The pending flag keeps frequent calls from piling up timers. It is cleared before the new
    // look, so as long as the layout is still running that look arms the next one, 50 ms later.
    if (loading && !FFormatLookPending) {
        FFormatLookPending = true;
        QTimer::singleShot(50, this, [this] {
            FFormatLookPending = false;
            UpdateFormatControls();
        });
    }
    const bool formatting = html && !loading;
    SetEnabled("TableButton", formatting);
    FUpdatingFormatControls = true;
    // Clears the flag however the method is left, even by an exception; a flag left set would
    // block later updates and the handlers of the lists. Plain false is right here because the
    // method does not get this far with the flag already set.
    struct TComposeGuardReset {
        bool& Flag;
        ~TComposeGuardReset() { Flag = false; }
    } reset { FUpdatingFormatControls };

    for (const char* name : kComposeHtmlOnlyCommands)
        SetEnabled(name, formatting);
    // Change case is a command of the plain-text body only.
    SetEnabled("ChangeCaseButton", !html);
    for (const auto& [name, caption, kind] : kComposeCaseItems)
        SetEnabled(name, !html);
    bool bold = false, italic = false, underline = false, strike = false, sub = false, super = false;
    THtmlEditorListKind listKind = helkNone;
    THtmlEditorListStyle listStyle = helsAutomatic;
    THtmlEditorParagraphStyle paragraphStyle = hepsNormal;
    QString family;
    QString size;
    if (html) {
        // A format counts only when the whole selection has it. A selection that is partly bold
        // therefore shows the button unchecked.
        auto allFormatted = [this](THtmlEditorInlineFormat AFormat) {
            bool any = false, all = false;
            return FBodyHtmlEditor->QuerySelectionInlineFormat(AFormat, any, all) && all;
        };
        bold = allFormatted(heifBold);
        italic = allFormatted(heifItalic);
        underline = allFormatted(heifUnderline);
        strike = allFormatted(heifStrikeThrough);
        // When this query or one of the next two fails, the variable is set back to its default,
        // whatever the query may have left in it.
        if (!FBodyHtmlEditor->QuerySelectionListKind(listKind))
            listKind = helkNone;
        if (!FBodyHtmlEditor->QuerySelectionListStyle(listStyle))
            listStyle = helsAutomatic;
        if (!FBodyHtmlEditor->QuerySelectionParagraphStyle(paragraphStyle))
            paragraphStyle = hepsNormal;
        bool mixed = false;
        if (!FBodyHtmlEditor->QuerySelectionFontFamily(family, mixed) || mixed)
            family.clear();
        float px = 0;
        mixed = false;
        // A selection with several sizes, or with none known, shows "15" and not the size of its
        // first character.
        size = FBodyHtmlEditor->QuerySelectionFontSize(px, mixed) && !mixed ? ComposeFormatNumber(px) : QStringLiteral("15");
    } else {
        bold = FBodyEditor->SelectionHasBold();
        italic = FBodyEditor->SelectionHasItalic();
        underline = FBodyEditor->SelectionHasUnderline();
        strike = FBodyEditor->SelectionHasStrikeout();
        sub = FBodyEditor->SelectionHasSubscript();
        super = FBodyEditor->SelectionHasSuperscript();
        const QString kind = FBodyEditor->CurrentBlockKind().toLower();
        // The plain-text editor names its block kinds with words, which are mapped to the HTML
        // enumerations so that the code below serves both modes. A "heading" has no level there
        // and counts as heading 2, the level HeadingButton stands for.
        listKind = kind == QLatin1String("bullet") ? helkBullet : kind == QLatin1String("number") ? helkNumbered : helkNone;
        paragraphStyle = kind == QLatin1String("heading") ? hepsHeading2 : kind == QLatin1String("quote") ? hepsQuote : hepsNormal;
        family = FBodyEditor->SelectionFontFamily();
        // Zero or less means that there is no usable size, and "11" is shown instead.
        const float points = FBodyEditor->SelectionFontSize();
        size = points > 0 ? ComposeFormatNumber(points) : QStringLiteral("11");
    }
    SetChecked("BoldButton", bold);
    SetChecked("ItalicButton", italic);
    SetChecked("UnderlineButton", underline);
    SetChecked("StrikeoutButton", strike);
    SetChecked("SubscriptButton", sub);
    SetChecked("SuperscriptButton", super);
    SetChecked("BulletButton", listKind == helkBullet);
    SetChecked("NumberingButton", listKind == helkNumbered);
    // The copies on "Nachricht" take over the state from their originals, with the name formed by
    // the prefix: "BoldButton" becomes "MessageBoldButton". This has to follow the calls that set
    // the originals.
    for (const char* name : { "BoldButton", "ItalicButton", "UnderlineButton", "BulletButton", "NumberingButton" })
        if (auto* source = RibbonButton(name))
            SetChecked((std::string("Message") + name).c_str(), source->Checked());

    for (const char* name : { "HeadingButton", "QuoteButton", "CodeButton" })
        SetEnabled(name, formatting);
    SetChecked("HeadingButton", paragraphStyle == hepsHeading2);
    SetChecked("QuoteButton", paragraphStyle == hepsQuote);
    SetChecked("CodeButton", paragraphStyle == hepsPreformatted);
    for (const auto& [name, caption, style] : kComposeParagraphStyleItems) {
        SetEnabled(name, formatting);
        SetChecked(name, paragraphStyle == style);
    }

    const bool inList = listKind == helkBullet || listKind == helkNumbered;
    for (const char* name : { "ListFormatButton", "MessageListFormatButton" })
        SetEnabled(name, formatting);
    for (const auto& [name, caption, style] : kComposeListStyleItems) {
        // Automatic and None only change a list that is already there, so outside a list they are
        // off. The other styles stay available there.
        const bool edge = style == helsAutomatic || style == helsNone;
        SetEnabled(name, formatting && (!edge || inList));
        // Outside a list the style may just be the default, Automatic, so that item also asks for
        // a list; otherwise it would be checked in ordinary paragraphs.
        SetChecked(name, style == helsAutomatic ? inList && listStyle == helsAutomatic : listStyle == style);
    }
    // A bullet list has no number to restart, so being in a list is not enough here.
    SetEnabled("RestartNumberingButton", formatting && listKind == helkNumbered);

    // Reached when the family is unknown and also when the selection mixes several; in both cases
    // the default name is shown.
    if (family.isEmpty())
        family = QString::fromLatin1(kComposeDefaultFontFamily);
    for (QComboBox* combo : { FFontNameCombo, FMessageFontNameCombo })
        ComposeSelectComboText(combo, family);
    for (QComboBox* combo : { FFontSizeCombo, FMessageFontSizeCombo })
        ComposeSelectComboText(combo, size);
    for (QComboBox* combo : { FFontNameCombo, FMessageFontNameCombo, FFontSizeCombo, FMessageFontSizeCombo, FParagraphSpacingCombo })
        combo->setEnabled(formatting);
}

// The common path of the commands. Either function may be empty, and the refresh and the focus
// change take place even then. The refresh follows the action because it reads the state the
// action has produced, and the focus goes back so that typing can go on after a click on the
// ribbon.
void TVelComposeForm::RunFormatCommand(const std::function<void()>& AHtml, const std::function<void()>& AMarkup)
{
    if (!FPlainTextMode) {
        if (AHtml)
            AHtml();
    } else if (AMarkup) {
        AMarkup();
    }
    RefreshEditorState();
    FocusBody();
}

// In plain-text mode it returns before RunFormatCommand, so the controls are not refreshed and the
// focus does not move either.
void TVelComposeForm::RunHtmlFormatCommand(const std::function<void()>& AHtml)
{
    // A plain-text body goes out as it is written: a format there would be markup that the
    // recipient reads as text.
    if (FPlainTextMode)
        return;
    RunFormatCommand(AHtml, nullptr);
}

void TVelComposeForm::BoldButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionInlineFormat(HtmlViewer::heifBold); });
}

void TVelComposeForm::ItalicButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionInlineFormat(HtmlViewer::heifItalic); });
}

void TVelComposeForm::UnderlineButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionInlineFormat(HtmlViewer::heifUnderline); });
}

void TVelComposeForm::StrikeoutButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionInlineFormat(HtmlViewer::heifStrikeThrough); });
}

void TVelComposeForm::SubscriptButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->WrapSelectionWithElement(QStringLiteral("sub")); });
}

void TVelComposeForm::SuperscriptButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->WrapSelectionWithElement(QStringLiteral("sup")); });
}

void TVelComposeForm::BulletButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionBulletList(); });
}

void TVelComposeForm::NumberingButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ToggleSelectionNumberedList(); });
}

void TVelComposeForm::RestartNumberingButtonClick()
{
    // RunFormatCommand would still refresh and move the focus without a plain-text action, so
    // handlers that call it directly have to leave here themselves.
    if (FPlainTextMode)
        return;
    RunFormatCommand([this] { FBodyHtmlEditor->SetSelectionOrderedListStart(1); }, nullptr);
}

void TVelComposeForm::ListStyleButtonClick(QObject* ASender)
{
    if (FPlainTextMode || ASender == nullptr)
        return;
    // The names are unique, so the search ends at the first match. A sender that is not in the
    // table changes nothing, not even the focus.
    for (const auto& [name, caption, style] : kComposeListStyleItems)
        if (ASender->objectName() == QLatin1String(name)) {
            // Before C++20 a lambda cannot capture a structured binding, so the style is copied
            // into a variable of its own.
            const HtmlViewer::THtmlEditorListStyle chosen = style;
            RunFormatCommand([this, chosen] { FBodyHtmlEditor->SetSelectionListStyle(chosen); }, nullptr);
            return;
        }
}

void TVelComposeForm::AlignLeftButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaLeft); });
}

void TVelComposeForm::AlignCenterButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaCenter); });
}

void TVelComposeForm::AlignRightButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaRight); });
}

void TVelComposeForm::AlignJustifyButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionParagraphAlignment(HtmlViewer::hepaJustify); });
}

void TVelComposeForm::PasteButtonClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->PasteFromClipboard(); }, [this] { FBodyEditor->PasteFromClipboard(); });
}

// In plain-text mode this is the same as the ordinary paste, since that body holds text without
// formats.
void TVelComposeForm::PastePlainTextContextItemClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->PastePlainTextFromClipboard(); }, [this] { FBodyEditor->PasteFromClipboard(); });
}

void TVelComposeForm::CutButtonClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->CutToClipboard(); }, [this] { FBodyEditor->CutToClipboard(); });
}

// Copying changes neither the text nor the selection, so it does without RunFormatCommand and its
// refresh and only returns the focus.
void TVelComposeForm::CopyButtonClick()
{
    if (!FPlainTextMode)
        FBodyHtmlEditor->Viewport()->CopySelectionToClipboard();
    else
        FBodyEditor->CopyToClipboard();
    FocusBody();
}

void TVelComposeForm::GrowFontButtonClick()
{
    RunHtmlFormatCommand(
        [this] {
            float size = 0;
            bool mixed = false;
            // A mixed or unknown size is replaced by 15, so growing such a selection gives all of
            // it 16 pixels instead of enlarging each part by one.
            if (!FBodyHtmlEditor->QuerySelectionFontSize(size, mixed) || mixed || size <= 0)
                size = kComposeDefaultHtmlFontSize;
            // The upper limit is 512: at 512 the sum of 513 is cut back, and the size stays as it
            // is.
            FBodyHtmlEditor->SetSelectionFontSizePx(std::min(512.0F, size + 1));
        });
}

void TVelComposeForm::ShrinkFontButtonClick()
{
    RunHtmlFormatCommand(
        [this] {
            float size = 0;
            bool mixed = false;
            if (!FBodyHtmlEditor->QuerySelectionFontSize(size, mixed) || mixed || size <= 0)
                size = kComposeDefaultHtmlFontSize;
            // The lower limit is 1, so a size of 1 does not shrink to 0. A mixed selection becomes
            // 14 throughout.
            FBodyHtmlEditor->SetSelectionFontSizePx(std::max(1.0F, size - 1));
        });
}

void TVelComposeForm::ClearFormattingButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->ClearSelectionFormatting(); });
}

void TVelComposeForm::TextColorBlackButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionFontColor(0xFF000000); });
}

void TVelComposeForm::TextColorRedButtonClick()
{
    // The lower three bytes are the red, green and blue of the bar drawn by ComposeCommandPicture;
    // black and blue follow the same layout.
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionFontColor(0xFFC00000); });
}

void TVelComposeForm::TextColorBlueButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->SetSelectionFontColor(0xFF2B579A); });
}

void TVelComposeForm::DecreaseIndentButtonClick()
{
    // The same amount as IncreaseIndentButtonClick with the sign reversed. The two have to stay
    // equal for one click to take back the other.
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->AdjustSelectionParagraphIndent(-24); });
}

void TVelComposeForm::IncreaseIndentButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->AdjustSelectionParagraphIndent(24); });
}

// ASender is the list that was used, on either page; the other one follows through the refresh
// after the command. The name is copied into the lambda, so a change of the list text during that
// refresh does not touch it.
void TVelComposeForm::FontNameComboChange(QComboBox* ASender)
{
    if (ASender == nullptr || FUpdatingFormatControls || FPlainTextMode)
        return;
    const QString family = GetComboText(ASender);
    if (family.isEmpty())
        return;
    RunHtmlFormatCommand([this, family] { FBodyHtmlEditor->SetSelectionFontFamily(family); });
}

void TVelComposeForm::FontSizeComboChange(QComboBox* ASender)
{
    if (ASender == nullptr || FUpdatingFormatControls || FPlainTextMode)
        return;
    bool parsed = false;
    // Reads the number in the notation ComposeFormatNumber writes, so "10,5" is 10.5 in German.
    // Text that is not a number leaves the body unchanged.
    const float size = QLocale().toFloat(GetComboText(ASender), &parsed);
    if (!parsed)
        return;
    RunHtmlFormatCommand([this, size] { FBodyHtmlEditor->SetSelectionFontSizePx(size); });
}

void TVelComposeForm::ParagraphSpacingComboChange()
{
    // Changes made by code or while loading must not reach the body or mark the draft as changed,
    // and a negative index has no line height to apply.
    if (FUpdatingFormatControls || FLoading || FPlainTextMode || FParagraphSpacingCombo->currentIndex() < 0)
        return;
    FBodyHtmlEditor->SetSelectionParagraphSpacing(ComposeLineHeightOfIndex(FParagraphSpacingCombo->currentIndex()), 0, 0);
    RefreshEditorState();
    MarkDraftDirty();
    FocusBody();
}

// Counts from the entry the list shows, not from the line height of the selection. The new index
// goes to the list and to the body alike, so both agree after the step.
void TVelComposeForm::ApplyLineHeightStep(int ADelta)
{
    if (FPlainTextMode)
        return;
    {
        const bool was = std::exchange(FUpdatingFormatControls, true);
        const int index = StepComposeLineHeightIndex(FParagraphSpacingCombo->currentIndex(), ADelta);
        FParagraphSpacingCombo->setCurrentIndex(index);
        // Restored before the refresh below, which would otherwise return without updating the
        // controls.
        FUpdatingFormatControls = was;
        FBodyHtmlEditor->SetSelectionParagraphSpacing(ComposeLineHeightOfIndex(index), 0, 0);
    }
    RefreshEditorState();
    MarkDraftDirty();
    FocusBody();
}

// Both buttons move relative to the current entry instead of setting a fixed spacing: -1 towards
// the narrower entries at the top of the list, 1 towards the wider ones.
void TVelComposeForm::SingleSpacingButtonClick() { ApplyLineHeightStep(-1); }
void TVelComposeForm::WideSpacingButtonClick() { ApplyLineHeightStep(1); }

// Applying a style a second time takes it away. In a quote the quote button gives Normal; in a
// heading 3 the heading button gives heading 2, because the styles differ. AStyle has to be a
// value of THtmlEditorParagraphStyle, since it is cast without a test.
void TVelComposeForm::ToggleParagraphStyle(int AStyle)
{
    const auto style = static_cast<HtmlViewer::THtmlEditorParagraphStyle>(AStyle);
    HtmlViewer::THtmlEditorParagraphStyle current = HtmlViewer::hepsNormal;
    // When the style cannot be determined, the requested one is set. The test is needed because
    // current starts as Normal and would otherwise pass for a real answer.
    const bool known = FBodyHtmlEditor->QuerySelectionParagraphStyle(current);
    FBodyHtmlEditor->SetSelectionParagraphStyle(known && current == style ? HtmlViewer::hepsNormal : style);
}

void TVelComposeForm::HeadingButtonClick()
{
    RunHtmlFormatCommand([this] { ToggleParagraphStyle(HtmlViewer::hepsHeading2); });
}

void TVelComposeForm::QuoteButtonClick()
{
    RunHtmlFormatCommand([this] { ToggleParagraphStyle(HtmlViewer::hepsQuote); });
}

void TVelComposeForm::CodeButtonClick()
{
    RunHtmlFormatCommand([this] { ToggleParagraphStyle(HtmlViewer::hepsPreformatted); });
}

// Sets the chosen style without toggling, so picking heading 1 again keeps it. A null or unknown
// sender falls back to Normal, unlike ListStyleButtonClick, which then does nothing.
void TVelComposeForm::ParagraphStyleButtonClick(QObject* ASender)
{
    if (FPlainTextMode)
        return;
    HtmlViewer::THtmlEditorParagraphStyle chosen = HtmlViewer::hepsNormal;
    for (const auto& [name, caption, style] : kComposeParagraphStyleItems)
        if (ASender != nullptr && ASender->objectName() == QLatin1String(name))
            chosen = style;
    RunFormatCommand([this, chosen] { FBodyHtmlEditor->SetSelectionParagraphStyle(chosen); }, nullptr);
}

// Goes through RunFormatCommand because undoing can change the formats at the selection, and the
// buttons have to show that.
void TVelComposeForm::UndoButtonClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->Undo(); }, [this] { FBodyEditor->Undo(); });
}

void TVelComposeForm::RedoButtonClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->Redo(); }, [this] { FBodyEditor->Redo(); });
}

void TVelComposeForm::SelectAllButtonClick()
{
    RunFormatCommand([this] { FBodyHtmlEditor->SelectAll(); }, [this] { FBodyEditor->SelectAll(); });
}

void TVelComposeForm::HorizontalRuleButtonClick()
{
    RunHtmlFormatCommand([this] { FBodyHtmlEditor->InsertHorizontalRule(); });
}

// Works only on the plain-text body, which is why it does not use RunHtmlFormatCommand. It
// replaces the text of the range and then selects the result.
void TVelComposeForm::ChangeCaseButtonClick(QObject* ASender)
{
    if (!FPlainTextMode || ASender == nullptr)
        return;
    const auto* found = std::find_if(std::begin(kComposeCaseItems), std::end(kComposeCaseItems),
        [ASender](const auto& AItem) { return ASender->objectName() == QLatin1String(std::get<0>(AItem)); });
    if (found == std::end(kComposeCaseItems))
        return;
    const QString text = FBodyEditor->Text();
    int start = FBodyEditor->SelStart();
    int length = FBodyEditor->SelLength();
    // Takes start and length by reference and may change both, so the values read from the editor
    // must not be used past this point. If the range is still empty, there is nothing to convert.
    ExpandComposeCaseRange(text, start, length);
    if (length <= 0)
        return;
    const QString changed = ChangeComposeTextCase(text.mid(start, length), std::get<2>(*found));
    FBodyEditor->ReplaceText(start, length, changed);
    // Uses the length of the new text, because a change of case can alter it: "ß" in upper case is
    // "SS". With the result selected, another case command acts on the same words.
    FBodyEditor->SetSelection(start, static_cast<int>(changed.size()));
    RefreshEditorState();
}

}
