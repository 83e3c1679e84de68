/*
 * Runs text input, choice, yes/no question, save question, information and error through one
 * reusable modal dialog. Each entry point sets FUseChoice and FDialogKind, calls PrepareLayout,
 * then adjusts button texts, values or FRequireValue, and finally runs exec. This order matters:
 * PrepareLayout reads the first two and resets the rest to standard values. The free Prompt
 * functions at the end forward to the shared instance and give a negative answer when there is
 * none.
 */
#include "UI/Dialogs/PromptDialog.h"

#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/VelComboBox.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

// fromStdString reads the bytes as UTF-8, so the program's strings must be in that encoding to
// show umlauts correctly.
QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// The message memo's height in the standard box.
constexpr int PromptMemoHeight = 92;

// Sized in pixels, not points, to go with the fixed pixel geometry of the dialog.
QFont Brand(int APixels, bool ABold)
{
    QFont font(QStringLiteral("Tervane Sans"));
    font.setPixelSize(APixels);
    font.setBold(ABold);
    return font;
}

}

// Builds the controls for all kinds of prompt at once. Input field and combo box share the same
// rectangle, and the message memo overlaps the prompt label; PrepareLayout shows the ones a prompt
// needs. The texts set here are placeholders until then.
TVelPromptDialog::TVelPromptDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelPromptDialog"));
    SetDesignClassName(this, "TVelPromptDialog");
    setWindowTitle(QStringLiteral("Eingabe"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(480, 200);
    setStyleSheet(QStringLiteral("#VelPromptDialog{background:palette(base)}"));

    auto* glyph = new QWidget(this);
    glyph->setObjectName(QStringLiteral("DialogGlyphSurface"));
    glyph->setGeometry(20, 14, 36, 36);
    FDialogGlyphSurface = glyph;
    FDialogGlyphLabel = new QLabel(QStringLiteral("i"), glyph);
    FDialogGlyphLabel->setObjectName(QStringLiteral("DialogGlyphLabel"));
    FDialogGlyphLabel->setGeometry(0, 0, 36, 36);
    FDialogGlyphLabel->setAlignment(Qt::AlignCenter);
    FDialogGlyphLabel->setFont(Brand(18, true));

    FTitleLabel = new QLabel(QStringLiteral("Eingabe"), this);
    FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    FTitleLabel->setGeometry(72, 12, 388, 38);
    FTitleLabel->setFont(Brand(16, true));
    FTitleLabel->setForegroundRole(QPalette::WindowText);
    FTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Created before the label, memo and fields that lie over it: later siblings are stacked above
    // earlier ones, so moving this down would cover them.
    FContentSurface = new QWidget(this);
    FContentSurface->setObjectName(QStringLiteral("ContentSurface"));
    FContentSurface->setGeometry(72, 58, 388, 82);
    FPromptLabel = new QLabel(QStringLiteral("Wert eingeben:"), this);
    FPromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    FPromptLabel->setGeometry(72, 58, 388, 30);
    FPromptLabel->setWordWrap(true);
    FPromptLabel->setForegroundRole(QPalette::WindowText);
    FMessageMemo = new QPlainTextEdit(this);
    FMessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    FMessageMemo->setGeometry(72, 55, 388, PromptMemoHeight);
    FMessageMemo->setReadOnly(true);
    FMessageMemo->setFrameShape(QFrame::NoFrame);
    FMessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMessageMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Integer arithmetic from left to right: 11 * 4 = 44, and 44 / 3 = 14 pixels. Written as 11 *
    // (4 / 3) it would give 11.
    FMessageMemo->setFont(Brand(11 * 4 / 3, false));
    FMessageMemo->setStyleSheet(QStringLiteral("background:transparent"));
    FMessageMemo->hide();
    FInputEdit = new QLineEdit(this);
    FInputEdit->setObjectName(QStringLiteral("InputEdit"));
    FInputEdit->setGeometry(72, 92, 388, 28);
    FChoiceCombo = new TVelComboBox(this);
    FChoiceCombo->setObjectName(QStringLiteral("ChoiceCombo"));
    FChoiceCombo->setGeometry(72, 92, 388, 28);
    FChoiceCombo->hide();

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomBar"));
    bottom->setGeometry(0, 148, 480, 52);
    bottom->setStyleSheet(QStringLiteral("#BottomBar{background:palette(window);border-top:1px solid palette(mid)}"));
    auto* buttons = new QHBoxLayout(bottom);
    // The margins of 10 above and below leave 52 - 20 = 32 pixels, exactly the height of the
    // buttons. The stretch keeps them at the right edge, also when some are hidden, because hidden
    // widgets take no room in the layout.
    buttons->setContentsMargins(0, 10, 14, 10);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    FDiscardButton = new QPushButton(QStringLiteral("Verwerfen"), bottom);
    FDiscardButton->setObjectName(QStringLiteral("DiscardButton"));
    FDiscardButton->setFixedSize(104, 32);
    FDiscardButton->setAutoDefault(false);
    FDiscardButton->hide();
    FOkButton = new QPushButton(QStringLiteral("OK"), bottom);
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    FOkButton->setFixedSize(136, 32);
    // The only default button; the others have auto-default off, so Enter confirms even when one
    // of them has the focus.
    FOkButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Abbrechen"), bottom);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setFixedSize(104, 32);
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FDiscardButton);
    buttons->addWidget(FOkButton);
    buttons->addWidget(FCancelButton);
    connect(FOkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(FDiscardButton, &QPushButton::clicked, this, [this] { DiscardButtonClick(); });
    UpdateDialogGlyph();
    RegisterForm(this);
}

// Brings the dialog into a known state for the next prompt, whatever the previous one left behind.
// AShowInput selects between prompt label plus field and the read-only message memo. Set
// FUseChoice and FDialogKind before the call; change button texts, the Discard button and
// FRequireValue after it, since they are reset here.
void TVelPromptDialog::PrepareLayout(const std::string& ATitle, const std::string& APrompt, bool AShowInput, bool AShowCancel)
{
    setWindowTitle(Q(ATitle));
    FTitleLabel->setText(Q(ATitle));
    FPromptLabel->setText(Q(APrompt));
    FMessageMemo->setPlainText(Q(APrompt));
    FInputEdit->setVisible(AShowInput && !FUseChoice);
    FChoiceCombo->setVisible(AShowInput && FUseChoice);
    FPromptLabel->setVisible(AShowInput);
    FMessageMemo->setVisible(!AShowInput);
    int height = AShowInput ? 200 : 220;
    int extra = 0;
    if (!AShowInput) {
        // A message longer than the memo's four lines makes the box taller, up to 300 pixels
        // more; beyond that the memo scrolls.
        const QFontMetrics metrics(FMessageMemo->font());
        // Space the text cannot use: the document margin on both sides, rounded up, plus 4 pixels.
        // With a document margin of 4 this is 12, leaving 376 of the 388 pixels for a line.
        const int margins = 2 * static_cast<int>(std::ceil(FMessageMemo->document()->documentMargin())) + 4;
        // Measures the wrapped text in a rectangle so tall that only the width limits it. The
        // width must match the memo's text area, or the line count and with it the height would be
        // off.
        const int needed = metrics.boundingRect(QRect(0, 0, 388 - margins, 1 << 20), Qt::TextWordWrap, Q(APrompt)).height() + margins;
        // A message needing 150 pixels gives extra = 58, a memo of 150 and a dialog of 278. One
        // needing 500 is held at 300, so the memo is 392 high, less than needed, and gets its
        // scroll bar. A short one gives a negative difference, which becomes 0, so the box never
        // shrinks below 220.
        extra = std::clamp(needed - PromptMemoHeight, 0, 300);
        FMessageMemo->setVerticalScrollBarPolicy(needed > PromptMemoHeight + extra ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        FMessageMemo->setGeometry(72, 55, 388, PromptMemoHeight + extra);
        height += extra;
    }
    // Has to follow the measurement, as the height now includes the extra pixels.
    setFixedSize(480, height);
    FContentSurface->resize(388, (AShowInput ? 82 : 102) + extra);
    // The bar has no member and is found by its object name, so a renaming in the constructor must
    // be repeated here. It is placed 52 pixels above the bottom edge: at 148 for an input, at 168
    // for a short message.
    if (QWidget* bottom = findChild<QWidget*>(QStringLiteral("BottomBar")))
        bottom->setGeometry(0, height - 52, 480, 52);
    FCancelButton->setVisible(AShowCancel);
    FDiscardButton->hide();
    FOkButton->setText(LocalizedQText("common.ok", "OK"));
    FCancelButton->setText(LocalizedQText("common.cancel", "Abbrechen"));
    // A requirement left over from a text or choice prompt would make OK test an input the message
    // does not show, and the box might refuse to close.
    FRequireValue = false;
    // Clears the result of the previous prompt, so it cannot be taken for an answer to this one.
    setResult(0);
    UpdateDialogGlyph();
}

// Derives sign, fill and text colour from FDialogKind alone. Blue with ">" is the starting point,
// which text and choice prompts keep; information changes just the sign.
void TVelPromptDialog::UpdateDialogGlyph()
{
    const char* glyph = ">";
    FGlyphFill = 0xFF1467B3;
    switch (FDialogKind) {
    case dkQuestion:
        glyph = "?";
        FGlyphFill = 0xFFE7A20B;
        break;
    case dkInformation:
        glyph = "i";
        break;
    case dkError:
        glyph = "!";
        FGlyphFill = 0xFFC83C32;
        break;
    case dkText:
    case dkChoice:
        break;
    }
    FDialogGlyphLabel->setText(QString::fromLatin1(glyph));
    // White on the blue and the red; on the amber of a question white reads at 2:1 only.
    const bool darkGlyph = FDialogKind == dkQuestion;
    // The fill is stored as 0xAARRGGBB, and name() gives it without the alpha part: 0xFFC83C32
    // becomes "#c83c32". The radius of 18 is half of the 36-pixel surface and makes it a circle.
    FDialogGlyphSurface->setStyleSheet(QStringLiteral("#DialogGlyphSurface{background:%1;border-radius:18px}"
                                                      "QLabel{color:%2;background:transparent}")
                                           .arg(QColor::fromRgba(FGlyphFill).name(),
                                               darkGlyph ? QStringLiteral("#1F2D3A") : QStringLiteral("#FFFFFF")));
}

// FUseChoice decides which control is read, not which one is visible, so the value can still be
// read after the dialog has closed and its children count as hidden.
QString TVelPromptDialog::CurrentValue() const
{
    if (FUseChoice) {
        const int index = FChoiceCombo->currentIndex();
        // A combo box without a selection has index -1 and yields an empty string.
        return index >= 0 && index < FChoiceCombo->count() ? FChoiceCombo->itemText(index) : QString();
    }
    return FInputEdit->text();
}

// Closes with mrOk unless a value is required and the current one is blank. In that case the
// dialog stays open and the focus returns to the field; an input of three spaces counts as blank.
void TVelPromptDialog::OkButtonClick()
{
    if (!FRequireValue) {
        done(mrOk);
        return;
    }
    if (!CurrentValue().trimmed().isEmpty()) {
        done(mrOk);
        return;
    }
    if (FInputEdit->isVisible())
        FInputEdit->setFocus();
    else if (FChoiceCombo->isVisible())
        FChoiceCombo->setFocus();
}

// Focus is set here and not in PrepareLayout, because isVisible is false for a child as long as
// the dialog itself is hidden.
void TVelPromptDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    if (FInputEdit->isVisible())
        FInputEdit->setFocus();
    else if (FChoiceCombo->isVisible())
        FChoiceCombo->setFocus();
    else
        FOkButton->setFocus();
}

// Prepares without running, so that ExecuteText only has to add the modal loop and read the
// result.
void TVelPromptDialog::PrepareText(const std::string& ATitle, const std::string& APrompt, const std::string& AValue, bool ARequireValue)
{
    FUseChoice = false;
    FDialogKind = dkText;
    PrepareLayout(ATitle, APrompt, true, true);
    FInputEdit->setText(Q(AValue));
    // After PrepareLayout, which sets the flag to false.
    FRequireValue = ARequireValue;
}

void TVelPromptDialog::PrepareConfirm(const std::string& ATitle, const std::string& APrompt)
{
    FUseChoice = false;
    FDialogKind = dkQuestion;
    PrepareLayout(ATitle, APrompt, false, true);
    // Yes and No are only new captions on OK and Cancel; the results behind the buttons stay the
    // same, which is why Confirm tests for mrOk.
    FOkButton->setText(LocalizedQText("common.yes", "Ja"));
    FCancelButton->setText(LocalizedQText("common.no", "Nein"));
}

// AValue is both the initial text and the result. It is written only after OK, so a cancelled
// prompt leaves it unchanged.
bool TVelPromptDialog::ExecuteText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequireValue)
{
    PrepareText(ATitle, APrompt, AValue, ARequireValue);
    if (exec() != mrOk)
        return false;
    // As typed: the required-value test trims, the value does not.
    AValue = FInputEdit->text().toStdString();
    return true;
}

// Like ExecuteText, but the answer comes from the list: AValue names the entry to preselect and
// receives the chosen one after OK.
bool TVelPromptDialog::ExecuteChoice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues,
    std::string& AValue)
{
    FUseChoice = true;
    FDialogKind = dkChoice;
    PrepareLayout(ATitle, APrompt, true, true);
    {
        // Refilling changes the current index several times; the blocker keeps the combo box from
        // signalling these intermediate states. It ends with the braces, before the dialog runs.
        const QSignalBlocker blocker(FChoiceCombo);
        FChoiceCombo->clear();
        for (const auto& value : AValues)
            FChoiceCombo->addItem(Q(value));
        // findText gives -1 for a value not in the list, and the first entry is then taken
        // instead: with "A" and "B" and a value of "C", "A" is selected. An empty list stays at
        // -1.
        FChoiceCombo->setCurrentIndex(FChoiceCombo->findText(Q(AValue), Qt::MatchExactly));
        if (FChoiceCombo->currentIndex() < 0 && FChoiceCombo->count() > 0)
            FChoiceCombo->setCurrentIndex(0);
    }
    // With an empty list there is no value, so OK does not close the dialog and cancelling is the
    // way out.
    FRequireValue = true;
    if (exec() != mrOk)
        return false;
    AValue = CurrentValue().toStdString();
    return true;
}

bool TVelPromptDialog::Confirm(const std::string& ATitle, const std::string& APrompt)
{
    PrepareConfirm(ATitle, APrompt);
    return exec() == mrOk;
}

TVelmoraSaveDraftChoice TVelPromptDialog::AskSaveItem(const std::string& ATitle, const std::string& APrompt)
{
    return AskSave(ATitle, APrompt, LocalizedQText("item.close.save", "Speichern"));
}

TVelmoraSaveDraftChoice TVelPromptDialog::AskSaveDraft(const std::string& ATitle, const std::string& APrompt)
{
    return AskSave(ATitle, APrompt, LocalizedQText("mail.compose.saveDraft", "Als Entwurf speichern"));
}

// Save (under ASaveText), discard or go back.
TVelmoraSaveDraftChoice TVelPromptDialog::AskSave(const std::string& ATitle, const std::string& APrompt, const QString& ASaveText)
{
    // The Discard button is shown after PrepareLayout, which hides it for every prompt; this is
    // the one kind that has three answers.
    FUseChoice = false;
    FDialogKind = dkQuestion;
    PrepareLayout(ATitle, APrompt, false, true);
    FDiscardButton->show();
    FOkButton->setText(ASaveText);
    FDiscardButton->setText(LocalizedQText("mail.compose.discard", "Verwerfen"));
    FCancelButton->setText(LocalizedQText("common.cancel", "Abbrechen"));
    const int result = exec();
    if (result == mrOk)
        return sdcSave;
    if (result == mrNo)
        return sdcDiscard;
    // Everything else counts as going back, including Escape and the window's close box, so only
    // an explicit click on Discard throws changes away.
    return sdcCancel;
}

// Hides Cancel and leaves OK as the single button, since there is nothing to decide.
void TVelPromptDialog::PrepareInfo(const std::string& ATitle, const std::string& APrompt)
{
    FUseChoice = false;
    FDialogKind = dkInformation;
    PrepareLayout(ATitle, APrompt, false, false);
}

void TVelPromptDialog::ShowInfo(const std::string& ATitle, const std::string& APrompt)
{
    PrepareInfo(ATitle, APrompt);
    exec();
}

void TVelPromptDialog::ShowError(const std::string& ATitle, const std::string& APrompt)
{
    FUseChoice = false;
    FDialogKind = dkError;
    PrepareLayout(ATitle, APrompt, false, false);
    // The result is ignored: OK, Escape and the close box all just dismiss the message.
    exec();
}

// May be null, so the functions below test it before use.
TVelPromptDialog* SharedPromptDialog() { return SharedDialogAs<TVelPromptDialog>("TVelPromptDialog"); }

bool PromptText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequireValue)
{
    TVelPromptDialog* dialog = SharedPromptDialog();
    return dialog != nullptr && dialog->ExecuteText(ATitle, APrompt, AValue, ARequireValue);
}

bool PromptChoice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues, std::string& AValue)
{
    TVelPromptDialog* dialog = SharedPromptDialog();
    return dialog != nullptr && dialog->ExecuteChoice(ATitle, APrompt, AValues, AValue);
}

// Without a dialog the answer is no, so a caller does not go ahead with something nobody
// confirmed.
bool PromptConfirm(const std::string& ATitle, const std::string& APrompt)
{
    TVelPromptDialog* dialog = SharedPromptDialog();
    return dialog != nullptr && dialog->Confirm(ATitle, APrompt);
}

TVelmoraSaveDraftChoice PromptSaveDraft(const std::string& ATitle, const std::string& APrompt)
{
    TVelPromptDialog* dialog = SharedPromptDialog();
    return dialog != nullptr ? dialog->AskSaveDraft(ATitle, APrompt) : sdcCancel;
}

// Without a dialog the answer is cancel, which ItemCloseStep turns into keeping the window open.
TVelmoraSaveDraftChoice PromptSaveItem(const std::string& ATitle, const std::string& APrompt)
{
    TVelPromptDialog* dialog = SharedPromptDialog();
    return dialog != nullptr ? dialog->AskSaveItem(ATitle, APrompt) : sdcCancel;
}

void PromptInfo(const std::string& ATitle, const std::string& APrompt)
{
    if (TVelPromptDialog* dialog = SharedPromptDialog())
        dialog->ShowInfo(ATitle, APrompt);
}

void PromptError(const std::string& ATitle, const std::string& APrompt)
{
    if (TVelPromptDialog* dialog = SharedPromptDialog())
        dialog->ShowError(ATitle, APrompt);
}

}
