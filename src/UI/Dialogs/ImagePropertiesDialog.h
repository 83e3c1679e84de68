#pragma once

// "Bildeigenschaften" (TVelImagePropertiesDialog): the alternative text, the display size
// (optionally keeping the aspect ratio, or the image's own size) and the placement of the
// selected image as an editor object. The dialog never touches the document; the caller
// reads the results after OK and hands them to the editor.

#include "UI/Views/UiLocalization.h"
#include "velRichEditor/Model/EditorModel.h"

#include <QtCore/QLocale>
#include <QtWidgets/QDialog>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Velmora::UI {

// Width over height: 1 for a height of 0 or less, 0.0001 for a width of 0 or less.
double ImageAspectRatio(int AWidthPx, int AHeightPx);
// The other side for a typed one: to the nearest integer (halves to even), in 1..32767.
int ImageCounterpartPixels(double AValue);
// A pixel field as a number in the locale's format (trimmed; grouping not accepted):
// empty when it does not parse, is not finite or lies outside AMin..AMax.
std::optional<double> ParseImagePixelValue(const QString& AText, const QLocale& ALocale, double AMin, double AMax);
// The layout with the six position and distance fields (X, Y, left, top, right, bottom)
// applied; empty when one of them fails.
std::optional<::velRichEditor::TVelEditorObjectLayout> ApplyImageLayoutFields(
    const ::velRichEditor::TVelEditorObjectLayout& ALayout, const QString& AX, const QString& AY, const QString& ALeft,
    const QString& ATop, const QString& ARight, const QString& ABottom, const QLocale& ALocale);

class TVelImagePropertiesDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelImagePropertiesDialog(QWidget* AParent = nullptr);

    void BeginEdit(const QString& ASource, const QString& AAltText, int AWidthPx, int AHeightPx, bool AWidthExplicit,
        bool AHeightExplicit, const ::velRichEditor::TVelEditorObjectLayout& AObjectLayout);

    QString AltText() const;
    int WidthPx() const;
    int HeightPx() const;
    bool UseExplicitSize() const;
    const ::velRichEditor::TVelEditorObjectLayout& ObjectLayout() const { return FObjectLayout; }
    double AspectRatio() const { return FAspectRatio; }

    // "Übernehmen": validates and closes with OK, or shows the first failure.
    void SaveButtonClick();
    // The numbers are read and written in this locale (the user's by default).
    void SetNumberLocale(const QLocale& ALocale) { FLocale = ALocale; FLocale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator); }

    QLineEdit* SourceEdit() const { return FSourceEdit; }
    QLineEdit* AltTextEdit() const { return FAltTextEdit; }
    QLineEdit* WidthEdit() const { return FWidthEdit; }
    QLineEdit* HeightEdit() const { return FHeightEdit; }
    QCheckBox* KeepAspectCheckBox() const { return FKeepAspectCheckBox; }
    QCheckBox* IntrinsicSizeCheckBox() const { return FIntrinsicSizeCheckBox; }
    QComboBox* AnchorCombo() const { return FAnchorCombo; }
    QComboBox* WrapCombo() const { return FWrapCombo; }
    QLineEdit* PositionXEdit() const { return FPositionXEdit; }
    QLineEdit* PositionYEdit() const { return FPositionYEdit; }
    QLineEdit* DistanceLeftEdit() const { return FDistanceLeftEdit; }
    QLineEdit* DistanceRightEdit() const { return FDistanceRightEdit; }
    QLineEdit* DistanceTopEdit() const { return FDistanceTopEdit; }
    QLineEdit* DistanceBottomEdit() const { return FDistanceBottomEdit; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FillCombos();
    void UpdateSizeControls();
    void SizeFieldChanged(bool AWidthChanged);
    void ShowStatus(const char* AKey, const char* AGerman);

    double FAspectRatio = 1.0;
    ::velRichEditor::TVelEditorObjectLayout FObjectLayout;
    bool FUpdating = false;
    QLocale FLocale;
    QLineEdit* FSourceEdit = nullptr;
    QLineEdit* FAltTextEdit = nullptr;
    QLineEdit* FWidthEdit = nullptr;
    QLineEdit* FHeightEdit = nullptr;
    QLabel* FWidthUnitLabel = nullptr;
    QLabel* FHeightUnitLabel = nullptr;
    QCheckBox* FKeepAspectCheckBox = nullptr;
    QCheckBox* FIntrinsicSizeCheckBox = nullptr;
    QComboBox* FAnchorCombo = nullptr;
    QComboBox* FWrapCombo = nullptr;
    QLineEdit* FPositionXEdit = nullptr;
    QLineEdit* FPositionYEdit = nullptr;
    QLineEdit* FDistanceLeftEdit = nullptr;
    QLineEdit* FDistanceRightEdit = nullptr;
    QLineEdit* FDistanceTopEdit = nullptr;
    QLineEdit* FDistanceBottomEdit = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    std::vector<std::tuple<QWidget*, const char*, const char*>> FDesignTexts;
    const char* FStatusKey = nullptr;
    const char* FStatusGerman = nullptr;
};

}
