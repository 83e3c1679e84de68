/*
 * Lets the user edit one image's alternative text, size, anchor, text wrap, offset and text
 * distances. BeginEdit fills the fields and stores the given layout, a change in one size field
 * recalculates the other, and SaveButtonClick checks the input, puts the new layout into
 * FObjectLayout and accepts. FUpdating marks changes made by the code itself, so that the change
 * handlers ignore them. Number parsing and size calculation are in free functions that need no
 * dialog, and RefreshLocalization sets the translated texts from a list.
 */
#include "UI/Dialogs/ImagePropertiesDialog.h"

#include "UI/Dialogs/WindowSizing.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace Velmora::UI {

using ::velRichEditor::TVelEditorObjectAnchor;
using ::velRichEditor::TVelEditorObjectLayout;
using ::velRichEditor::TVelEditorTextWrap;

namespace {

// Limits width and height as well as offsets and distances. The message in SaveButtonClick repeats
// the number as text, so both have to change together.
constexpr int kImageMaxPixels = 32767;

// The combo index is cast to and from the enumeration value, so the rows must keep the
// enumeration's order; the same holds for the wrap rows below.
constexpr std::array<std::pair<const char*, const char*>, 3> ImageAnchorItems {{
    { "imageProperties.anchor.inline", "Mit Text in der Zeile" },
    { "imageProperties.anchor.character", "An einem Zeichen" },
    { "imageProperties.anchor.paragraph", "Am Absatz" },
}};
constexpr std::array<std::pair<const char*, const char*>, 5> ImageWrapItems {{
    { "imageProperties.wrap.inline", "Mit Text in der Zeile" },
    { "imageProperties.wrap.squareLeft", "Text rechts um das Bild" },
    { "imageProperties.wrap.squareRight", "Text links um das Bild" },
    { "imageProperties.wrap.topBottom", "Text nur oberhalb und unterhalb" },
    { "imageProperties.wrap.inFront", "Frei vor dem Text" },
}};

// The texts of the dialog that have a key of their own; the others are read by their
// German text.
constexpr std::pair<std::string_view, const char*> ImageDialogKeys[] = {
    { "Bildquelle", "imageProperties.source" },
    { "Pixel", "imageProperties.pixels" },
    { "Alternativtext und Darstellungsgröße des ausgewählten Bildes", "imageProperties.subtitle" },
    { "Verankerung", "imageProperties.anchor" },
    { "Textumfluss", "imageProperties.wrap" },
    { "Position (Pixel)", "imageProperties.position" },
    { "Textabstand (Pixel)", "imageProperties.distance" },
    { "Links vom Bild", "imageProperties.distanceLeft" },
    { "Rechts vom Bild", "imageProperties.distanceRight" },
    { "Über dem Bild", "imageProperties.distanceTop" },
    { "Unter dem Bild", "imageProperties.distanceBottom" },
};

// Looks for the exact German text. A label text changed in the constructor but not in the table
// gives nullptr, and RefreshLocalization then translates it by its German text.
const char* ImageDialogTextKey(std::string_view AGerman)
{
    for (const auto& [german, key] : ImageDialogKeys)
        if (german == AGerman)
            return key;
    return nullptr;
}

// The trimmed field as an integer; 0 when it is none.
int ImageFieldInteger(const QLineEdit* AEdit)
{
    bool ok = false;
    const int value = AEdit->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString ImageNumberText(const QLocale& ALocale, float AValue)
{
    return ALocale.toString(static_cast<double>(AValue), 'g', 10);
}

}

// Width divided by height, so 800 by 400 gives 2. The result is above 0 in every case, which lets
// SizeFieldChanged divide by it.
double ImageAspectRatio(int AWidthPx, int AHeightPx)
{
    if (AHeightPx <= 0)
        return 1.0;
    // A width of 0 has no ratio to keep; the smallest one stands in so that a typed width
    // gives a height. A real width keeps its own ratio, however narrow.
    if (AWidthPx <= 0)
        return 0.0001;
    return static_cast<double>(AWidthPx) / static_cast<double>(AHeightPx);
}

int ImageCounterpartPixels(double AValue)
{
    // NaN would pass through std::clamp unchanged, and converting it to int is undefined, so it
    // has to leave here.
    if (!std::isfinite(AValue))
        return kImageMaxPixels;
    // The default rounding mode takes halves to the even neighbour.
    const double rounded = std::nearbyint(AValue);
    // The clamp comes before the conversion because a double beyond the int range cannot be
    // converted. 0.3 rounds to 0 and becomes 1; 50000 becomes 32767.
    return static_cast<int>(std::clamp(rounded, 1.0, static_cast<double>(kImageMaxPixels)));
}

std::optional<double> ParseImagePixelValue(const QString& AText, const QLocale& ALocale, double AMin, double AMax)
{
    // Set on a copy, as the caller's locale is const. Without this option a German "1.234" would
    // be read as 1234 instead of being refused.
    QLocale locale = ALocale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(AText.trimmed(), &ok);
    // Both limits are themselves allowed. The finite check is needed because NaN makes both
    // comparisons false.
    if (!ok || !std::isfinite(value) || value < AMin || value > AMax)
        return std::nullopt;
    return value;
}

// Takes over all six fields or none: the first invalid one returns nullopt, and the caller's
// layout is untouched. Anchor and Wrap are carried over from ALayout. The texts share one type, so
// a call with two of them swapped still compiles.
std::optional<TVelEditorObjectLayout> ApplyImageLayoutFields(const TVelEditorObjectLayout& ALayout, const QString& AX,
    const QString& AY, const QString& ALeft, const QString& ATop, const QString& ARight, const QString& ABottom,
    const QLocale& ALocale)
{
    TVelEditorObjectLayout layout = ALayout;
    const struct {
        const QString& Text;
        float* Target;
        double Min;
    } fields[] = {
        { AX, &layout.OffsetX, -kImageMaxPixels },
        { AY, &layout.OffsetY, -kImageMaxPixels },
        { ALeft, &layout.DistanceLeft, 0 },
        { ATop, &layout.DistanceTop, 0 },
        { ARight, &layout.DistanceRight, 0 },
        { ABottom, &layout.DistanceBottom, 0 },
    };
    for (const auto& field : fields) {
        const std::optional<double> value = ParseImagePixelValue(field.Text, ALocale, field.Min, kImageMaxPixels);
        if (!value)
            return std::nullopt;
        *field.Target = static_cast<float>(*value);
    }
    return layout;
}

// Creates labels and buttons without text and records them in FDesignTexts; RefreshLocalization at
// the end fills them in, so a new widget needs an entry there to get its text.
TVelImagePropertiesDialog::TVelImagePropertiesDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelImagePropertiesDialog"));
    SetDesignClassName(this, "TVelImagePropertiesDialog");
    setModal(true);
    resize(590, 636);
    setMinimumSize(520, 596);
    SetNumberLocale(QLocale());
    FObjectLayout = TVelEditorObjectLayout::CreateDefault(::velRichEditor::TVelEditorObjectKind::veokImage);

    auto label = [this](const char* AName, const char* AGerman) {
        auto* result = new QLabel(this);
        result->setObjectName(QString::fromLatin1(AName));
        FDesignTexts.emplace_back(result, ImageDialogTextKey(AGerman), AGerman);
        return result;
    };
    auto edit = [this](const char* AName) {
        auto* result = new QLineEdit(this);
        result->setObjectName(QString::fromLatin1(AName));
        return result;
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    QLabel* title = label("HeaderTitle", "Bildeigenschaften");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    root->addWidget(title);
    QLabel* subtitle = label("HeaderSubtitle", "Alternativtext und Darstellungsgröße des ausgewählten Bildes");
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(subtitle);

    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(8);
    int row = 0;
    FSourceEdit = edit("SourceEdit");
    FSourceEdit->setReadOnly(true);
    // A click still allows the source to be selected and copied, while the Tab key skips the
    // field.
    FSourceEdit->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(label("SourceLabel", "Bildquelle"), row, 0);
    grid->addWidget(FSourceEdit, row++, 1, 1, 3);
    FAltTextEdit = edit("AltTextEdit");
    grid->addWidget(label("AltTextLabel", "Alternativtext"), row, 0);
    grid->addWidget(FAltTextEdit, row++, 1, 1, 3);
    FWidthEdit = edit("WidthEdit");
    FWidthUnitLabel = label("WidthUnitLabel", "Pixel");
    grid->addWidget(label("WidthLabel", "Breite"), row, 0);
    grid->addWidget(FWidthEdit, row, 1);
    grid->addWidget(FWidthUnitLabel, row++, 2);
    FHeightEdit = edit("HeightEdit");
    FHeightUnitLabel = label("HeightUnitLabel", "Pixel");
    grid->addWidget(label("HeightLabel", "Höhe"), row, 0);
    grid->addWidget(FHeightEdit, row, 1);
    grid->addWidget(FHeightUnitLabel, row++, 2);
    FKeepAspectCheckBox = new QCheckBox(this);
    FKeepAspectCheckBox->setObjectName(QStringLiteral("KeepAspectCheckBox"));
    FDesignTexts.emplace_back(FKeepAspectCheckBox, nullptr, "Seitenverhältnis beibehalten");
    grid->addWidget(FKeepAspectCheckBox, row++, 1, 1, 3);
    FIntrinsicSizeCheckBox = new QCheckBox(this);
    FIntrinsicSizeCheckBox->setObjectName(QStringLiteral("IntrinsicSizeCheckBox"));
    FDesignTexts.emplace_back(FIntrinsicSizeCheckBox, nullptr, "Originalgröße des Bildes verwenden");
    grid->addWidget(FIntrinsicSizeCheckBox, row++, 1, 1, 3);
    FAnchorCombo = new QComboBox(this);
    FAnchorCombo->setObjectName(QStringLiteral("AnchorCombo"));
    grid->addWidget(label("AnchorLabel", "Verankerung"), row, 0);
    grid->addWidget(FAnchorCombo, row++, 1, 1, 3);
    FWrapCombo = new QComboBox(this);
    FWrapCombo->setObjectName(QStringLiteral("WrapCombo"));
    grid->addWidget(label("WrapLabel", "Textumfluss"), row, 0);
    grid->addWidget(FWrapCombo, row++, 1, 1, 3);
    grid->addWidget(label("PositionLabel", "Position (Pixel)"), row++, 0, 1, 4);
    FPositionXEdit = edit("PositionXEdit");
    FPositionYEdit = edit("PositionYEdit");
    grid->addWidget(label("PositionXLabel", "X"), row, 0);
    grid->addWidget(FPositionXEdit, row, 1);
    grid->addWidget(label("PositionYLabel", "Y"), row, 2);
    grid->addWidget(FPositionYEdit, row++, 3);
    grid->addWidget(label("DistanceLabel", "Textabstand (Pixel)"), row++, 0, 1, 4);
    FDistanceLeftEdit = edit("DistanceLeftEdit");
    FDistanceRightEdit = edit("DistanceRightEdit");
    FDistanceTopEdit = edit("DistanceTopEdit");
    FDistanceBottomEdit = edit("DistanceBottomEdit");
    grid->addWidget(label("DistanceLeftLabel", "Links vom Bild"), row, 0);
    grid->addWidget(FDistanceLeftEdit, row, 1);
    grid->addWidget(label("DistanceRightLabel", "Rechts vom Bild"), row, 2);
    grid->addWidget(FDistanceRightEdit, row++, 3);
    grid->addWidget(label("DistanceTopLabel", "Über dem Bild"), row, 0);
    grid->addWidget(FDistanceTopEdit, row, 1);
    grid->addWidget(label("DistanceBottomLabel", "Unter dem Bild"), row, 2);
    grid->addWidget(FDistanceBottomEdit, row++, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);
    root->addStretch(1);
    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    FStatusLabel->setWordWrap(true);
    FStatusLabel->setStyleSheet(QStringLiteral("color:#DC143C"));
    root->addWidget(FStatusLabel);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    FSaveButton = new QPushButton(this);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    FSaveButton->setDefault(true);
    FDesignTexts.emplace_back(FSaveButton, nullptr, "Übernehmen");
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Keeps SaveButton the default for Enter even while this button has the focus.
    FCancelButton->setAutoDefault(false);
    FDesignTexts.emplace_back(FCancelButton, nullptr, "Abbrechen");
    buttons->addWidget(FSaveButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);

    // Each call places its second widget behind its first, so the calls run from the front of the
    // chain to its end.
    setTabOrder(FAltTextEdit, FWidthEdit);
    setTabOrder(FWidthEdit, FHeightEdit);
    setTabOrder(FHeightEdit, FKeepAspectCheckBox);
    setTabOrder(FKeepAspectCheckBox, FIntrinsicSizeCheckBox);
    setTabOrder(FIntrinsicSizeCheckBox, FAnchorCombo);
    setTabOrder(FAnchorCombo, FWrapCombo);
    setTabOrder(FWrapCombo, FPositionXEdit);
    setTabOrder(FPositionXEdit, FPositionYEdit);
    setTabOrder(FPositionYEdit, FDistanceLeftEdit);
    setTabOrder(FDistanceLeftEdit, FDistanceRightEdit);
    setTabOrder(FDistanceRightEdit, FDistanceTopEdit);
    setTabOrder(FDistanceTopEdit, FDistanceBottomEdit);
    setTabOrder(FDistanceBottomEdit, FSaveButton);
    setTabOrder(FSaveButton, FCancelButton);

    connect(FWidthEdit, &QLineEdit::textChanged, this, [this] { SizeFieldChanged(true); });
    connect(FHeightEdit, &QLineEdit::textChanged, this, [this] { SizeFieldChanged(false); });
    connect(FIntrinsicSizeCheckBox, &QCheckBox::toggled, this, [this] {
        if (FUpdating)
            return;
        UpdateSizeControls();
        ShowStatus(nullptr, nullptr);
    });
    connect(FSaveButton, &QPushButton::clicked, this, &TVelImagePropertiesDialog::SaveButtonClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The combos need their items before RefreshLocalization, which reads and restores the current
    // index; from empty combos it would restore -1 and leave nothing selected.
    FillCombos();
    RefreshLocalization();
}

// Clearing loses the selection and the first item added becomes current, so an index to be kept
// must be set again afterwards.
void TVelImagePropertiesDialog::FillCombos()
{
    FAnchorCombo->clear();
    for (const auto& [key, german] : ImageAnchorItems)
        FAnchorCombo->addItem(LocalizedQText(key, german));
    FWrapCombo->clear();
    for (const auto& [key, german] : ImageWrapItems)
        FWrapCombo->addItem(LocalizedQText(key, german));
}

void TVelImagePropertiesDialog::BeginEdit(const QString& ASource, const QString& AAltText, int AWidthPx, int AHeightPx,
    bool AWidthExplicit, bool AHeightExplicit, const TVelEditorObjectLayout& AObjectLayout)
{
    // Without the flag, setting the width would run SizeFieldChanged with the ratio held from
    // before and overwrite the height.
    FUpdating = true;
    FSourceEdit->setText(ASource);
    FAltTextEdit->setText(AAltText);
    FWidthEdit->setText(QString::number(AWidthPx > 0 ? AWidthPx : 1));
    FHeightEdit->setText(QString::number(AHeightPx > 0 ? AHeightPx : 1));
    // Taken from the arguments, not from the fields, which are raised to at least 1. The ratio
    // then stays fixed until the next BeginEdit, even if the sides are changed separately while
    // the check box is off.
    FAspectRatio = ImageAspectRatio(AWidthPx, AHeightPx);
    FKeepAspectCheckBox->setChecked(true);
    // One explicit side is enough to count as an explicit size, since UseExplicitSize covers width
    // and height together.
    FIntrinsicSizeCheckBox->setChecked(!AWidthExplicit && !AHeightExplicit);
    FObjectLayout = AObjectLayout;
    FillCombos();
    // A page anchor is offered as the paragraph anchor.
    const int anchor = AObjectLayout.Anchor == TVelEditorObjectAnchor::veoaPage
        ? static_cast<int>(TVelEditorObjectAnchor::veoaParagraph)
        : static_cast<int>(AObjectLayout.Anchor);
    FAnchorCombo->setCurrentIndex(anchor);
    FWrapCombo->setCurrentIndex(static_cast<int>(AObjectLayout.Wrap));
    FPositionXEdit->setText(ImageNumberText(FLocale, AObjectLayout.OffsetX));
    FPositionYEdit->setText(ImageNumberText(FLocale, AObjectLayout.OffsetY));
    FDistanceLeftEdit->setText(ImageNumberText(FLocale, AObjectLayout.DistanceLeft));
    FDistanceRightEdit->setText(ImageNumberText(FLocale, AObjectLayout.DistanceRight));
    FDistanceTopEdit->setText(ImageNumberText(FLocale, AObjectLayout.DistanceTop));
    FDistanceBottomEdit->setText(ImageNumberText(FLocale, AObjectLayout.DistanceBottom));
    // The toggled handler did nothing while the flag was set, so the status and the enabled state
    // are brought up to date here.
    FUpdating = false;
    ShowStatus(nullptr, nullptr);
    // Drops the result of an earlier run, so a reused dialog does not still report acceptance.
    setResult(0);
    UpdateSizeControls();
}

// Changes only the enabled state; the numbers stay in the fields for when the intrinsic size is
// switched off again.
void TVelImagePropertiesDialog::UpdateSizeControls()
{
    const bool explicitSize = !FIntrinsicSizeCheckBox->isChecked();
    for (QWidget* each : std::initializer_list<QWidget*> { FWidthEdit, FHeightEdit, FWidthUnitLabel, FHeightUnitLabel, FKeepAspectCheckBox })
        each->setEnabled(explicitSize);
}

// Recalculates the side that was not changed while the ratio is kept. With 800 by 400 the ratio is
// 2: a width of 300 gives a height of 150, and a height of 100 gives a width of 200.
void TVelImagePropertiesDialog::SizeFieldChanged(bool AWidthChanged)
{
    if (FUpdating || !FKeepAspectCheckBox->isChecked())
        return;
    QLineEdit* source = AWidthChanged ? FWidthEdit : FHeightEdit;
    bool ok = false;
    const int value = source->text().trimmed().toInt(&ok);
    // An empty or half-typed field leaves the other side as it was.
    if (!ok || value <= 0)
        return;
    const int counterpart = AWidthChanged ? ImageCounterpartPixels(value / FAspectRatio) : ImageCounterpartPixels(value * FAspectRatio);
    // setText fires textChanged as well, and the answer would alter the typed field: with a ratio
    // of 3, a width of 100 gives a height of 33, which would turn the width into 99.
    FUpdating = true;
    (AWidthChanged ? FHeightEdit : FWidthEdit)->setText(QString::number(counterpart));
    FUpdating = false;
    ShowStatus(nullptr, nullptr);
}

QString TVelImagePropertiesDialog::AltText() const { return FAltTextEdit->text(); }
// Text that is no integer reads as 0, which SaveButtonClick refuses for an explicit size. With the
// intrinsic size the fields go unchecked, so rely on the numbers only while UseExplicitSize is
// true.
int TVelImagePropertiesDialog::WidthPx() const { return ImageFieldInteger(FWidthEdit); }
int TVelImagePropertiesDialog::HeightPx() const { return ImageFieldInteger(FHeightEdit); }
bool TVelImagePropertiesDialog::UseExplicitSize() const { return !FIntrinsicSizeCheckBox->isChecked(); }

// Checks all input before storing the layout: a failure shows its message and returns with the
// dialog open and FObjectLayout unchanged.
void TVelImagePropertiesDialog::SaveButtonClick()
{
    if (UseExplicitSize()) {
        const int width = WidthPx();
        const int height = HeightPx();
        if (width < 1 || width > kImageMaxPixels || height < 1 || height > kImageMaxPixels) {
            ShowStatus("imageProperties.sizeInvalid", "Bitte Breite und Höhe zwischen 1 und 32767 Pixel eingeben.");
            return;
        }
    }
    // The distances go in as left, top, right, bottom, unlike the left, right, top, bottom order
    // of the widgets.
    std::optional<TVelEditorObjectLayout> layout = ApplyImageLayoutFields(FObjectLayout, FPositionXEdit->text(),
        FPositionYEdit->text(), FDistanceLeftEdit->text(), FDistanceTopEdit->text(), FDistanceRightEdit->text(),
        FDistanceBottomEdit->text(), FLocale);
    if (!layout) {
        ShowStatus("imageProperties.layoutInvalid", "Bitte gültige Pixelwerte für Position und Abstände eingeben.");
        return;
    }
    // With nothing selected the index is -1, and the anchor already in the layout stays; the wrap
    // below works alike.
    const int anchor = FAnchorCombo->currentIndex();
    if (anchor >= 0 && anchor <= 3)
        layout->Anchor = static_cast<TVelEditorObjectAnchor>(anchor);
    const int wrap = FWrapCombo->currentIndex();
    if (wrap >= 0 && wrap <= 4)
        layout->Wrap = static_cast<TVelEditorTextWrap>(wrap);
    // Stored before accept, whose signals may lead a handler to read the layout at once.
    FObjectLayout = *layout;
    accept();
}

// Shows a message, or clears it for a null key. The pointers are kept for RefreshLocalization, so
// the texts passed must stay alive, as literals do.
void TVelImagePropertiesDialog::ShowStatus(const char* AKey, const char* AGerman)
{
    FStatusKey = AKey;
    FStatusGerman = AGerman;
    FStatusLabel->setText(AKey == nullptr ? QString() : LocalizedQText(AKey, AGerman));
}

// Sets the texts again in the current language. The line edits are not touched, so input typed so
// far survives a change of language.
void TVelImagePropertiesDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Bildeigenschaften")));
    for (const auto& [widget, key, german] : FDesignTexts) {
        const QString text = key == nullptr ? QString::fromStdString(LocalizedDesignText(german)) : LocalizedQText(key, german);
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
    }
    // Both indexes must be read before FillCombos, which resets the selections.
    const int anchor = FAnchorCombo->currentIndex();
    const int wrap = FWrapCombo->currentIndex();
    FillCombos();
    FAnchorCombo->setCurrentIndex(anchor);
    FWrapCombo->setCurrentIndex(wrap);
    FStatusLabel->setText(FStatusKey == nullptr ? QString() : LocalizedQText(FStatusKey, FStatusGerman));
}

void TVelImagePropertiesDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // On each show the focus goes to the first field that can be edited.
    FAltTextEdit->setFocus(Qt::OtherFocusReason);
}

}
