/*
 * Asks the user to confirm a link by showing the sender and the destination in a modal dialog of
 * fixed size. Execute calls Prepare to fill in the texts, runs the dialog and turns its result
 * into a bool. The full sender texts are kept in FSenderName and FSenderAddress, while the labels
 * show versions cut to their width. These are cut again on each show and resize, always from the
 * full texts.
 */
#include "UI/Dialogs/LinkSafetyDialog.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/PlainToolTip.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace Velmora::UI {

namespace {

// The literals are UTF-8, hence fromUtf8 for the text. The parent owns the label, so callers that
// need no later access, such as those for the captions, can ignore the returned pointer.
QLabel* LinkSafetyLabel(QWidget* AParent, const char* AName, const char* AText, const QRect& AGeometry)
{
    auto* label = new QLabel(QString::fromUtf8(AText), AParent);
    // The sender's name and address come from the mail.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(AName));
    label->setGeometry(AGeometry);
    return label;
}

}

// Everything is placed by fixed coordinates inside 640 x 392 with a margin of 24: the full-width
// rows end at 24 + 592 = 616, and so does the Cancel button at 500 + 116. A changed width has to
// be carried through to the other rectangles.
TVelLinkSafetyDialog::TVelLinkSafetyDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelLinkSafetyDialog"));
    SetDesignClassName(this, "TVelLinkSafetyDialog");
    setWindowTitle(QStringLiteral("Link sicher öffnen"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(640, 392);
    setStyleSheet(QStringLiteral("#VelLinkSafetyDialog{background:palette(base)}"));

    auto* glyph = LinkSafetyLabel(this, "HeaderGlyph", "?", QRect(24, 18, 40, 40));
    glyph->setAlignment(Qt::AlignCenter);
    // A radius of 20 is half of the 40-pixel label, which turns the square into a circle.
    glyph->setStyleSheet(QStringLiteral("color:#FFFFFF;background:#1467B3;border-radius:20px;font-weight:bold;font-size:20px"));
    auto* title = LinkSafetyLabel(this, "HeaderTitle", "Link sicher öffnen", QRect(80, 14, 536, 28));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = LinkSafetyLabel(this, "HeaderSubtitle", "Prüfen Sie Absender und Ziel, bevor Sie fortfahren.", QRect(80, 42, 536, 20));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    auto* question = LinkSafetyLabel(this, "QuestionLabel", "Möchten Sie diesen Link wirklich öffnen?", QRect(24, 78, 592, 22));
    QFont questionFont = question->font();
    questionFont.setBold(true);
    question->setFont(questionFont);
    LinkSafetyLabel(this, "SenderCaptionLabel", "Absendername", QRect(24, 112, 140, 22));
    FSenderNameLabel = LinkSafetyLabel(this, "SenderNameLabel", "-", QRect(170, 112, 446, 22));
    LinkSafetyLabel(this, "SenderAddressCaptionLabel", "E-Mail-Adresse", QRect(24, 140, 140, 22));
    FSenderAddressLabel = LinkSafetyLabel(this, "SenderAddressLabel", "-", QRect(170, 140, 446, 22));
    LinkSafetyLabel(this, "DestinationCaptionLabel", "Zieladresse", QRect(24, 172, 592, 22));
    FDestinationMemo = new QPlainTextEdit(this);
    FDestinationMemo->setObjectName(QStringLiteral("DestinationMemo"));
    FDestinationMemo->setGeometry(24, 196, 592, 84);
    FDestinationMemo->setReadOnly(true);
    FDestinationMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FDestinationMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without wrapping, a long address scrolls sideways instead of being broken, so a line break
    // on view is one the text itself contains.
    FDestinationMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* hint = LinkSafetyLabel(this, "SafetyHintLabel",
        "Öffnen Sie den Link nur, wenn Absender und Zieladresse vertrauenswürdig sind.", QRect(24, 290, 592, 40));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    FOpenButton = new QPushButton(QStringLiteral("Link öffnen"), this);
    FOpenButton->setObjectName(QStringLiteral("OpenButton"));
    FOpenButton->setGeometry(372, 342, 120, 32);
    // Keeps this button from becoming the default when it gets the focus: Enter still goes to
    // Cancel, and opening takes a click or the space bar.
    FOpenButton->setAutoDefault(false);
    FCancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setGeometry(500, 342, 116, 32);
    FCancelButton->setDefault(true);
    connect(FOpenButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Name and address are trimmed before the empty test, so one made of blanks also gets the fallback
// text. The destination has no fallback; an empty one leaves the field empty.
void TVelLinkSafetyDialog::Prepare(const std::string& ASenderName, const std::string& ASenderAddress, const std::string& ADestination)
{
    const std::string name = Core::TrimCopy(ASenderName);
    const std::string address = Core::TrimCopy(ASenderAddress);
    FSenderName = QString::fromStdString(name.empty() ? LocalizedText("mail.link.sender_name_missing", "Kein Name angegeben") : name);
    FSenderAddress = QString::fromStdString(
        address.empty() ? LocalizedText("mail.link.sender_address_missing", "Keine E-Mail-Adresse angegeben") : address);
    ElideSenderTexts();
    // Set as plain text, so markup in the address appears as characters and is not rendered.
    FDestinationMemo->setPlainText(QString::fromStdString(Core::TrimCopy(ADestination)));
    setResult(0);
}

bool TVelLinkSafetyDialog::Execute(const std::string& ASenderName, const std::string& ASenderAddress, const std::string& ADestination)
{
    Prepare(ASenderName, ASenderAddress, ADestination);
    // Cancel, Escape and the window's close box all end in a rejected result and give false.
    return exec() == QDialog::Accepted;
}

// Starts from the stored texts and not from what the labels show; otherwise repeated calls would
// shorten an already shortened text, and a wider label could never bring the rest back.
void TVelLinkSafetyDialog::ElideSenderTexts()
{
    // Cut at the character with an ellipsis when too long; the full text is the tool tip.
    for (auto [label, text] : { std::pair { FSenderNameLabel, FSenderName }, std::pair { FSenderAddressLabel, FSenderAddress } }) {
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
        label->setToolTip(HtmlViewer::PlainToolTip(text));
    }
}

void TVelLinkSafetyDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // Repeated after the fit, because the cut depends on the label's width and font at the time of
    // showing.
    ElideSenderTexts();
    // With the focus on Cancel, the space bar refuses the link as well.
    FCancelButton->setFocus(Qt::OtherFocusReason);
}

// setFixedSize runs in the constructor before the labels exist. Qt holds the resize event of a
// hidden dialog back until it is shown, so the label pointers are set by the time this runs.
void TVelLinkSafetyDialog::resizeEvent(QResizeEvent* AEvent)
{
    QDialog::resizeEvent(AEvent);
    ElideSenderTexts();
}

}
