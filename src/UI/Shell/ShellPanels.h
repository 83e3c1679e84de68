#pragma once

// Two pieces of the main window that are built the same way wherever they appear (the
// window itself and the gallery's scenes): the display-scale panel at the right of the
// status bar, and the two action tiles of the backstage's options.

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velRibbon {
class TVelRibbonBackstageAction;
}

namespace Velmora::UI {

struct TVelDisplayScalePanelParts {
    QWidget* Panel = nullptr;
    QToolButton* DecreaseButton = nullptr;
    QSlider* TrackBar = nullptr;
    QToolButton* IncreaseButton = nullptr;
    QLabel* Label = nullptr;
};

// "−", the slider (50..150, step 1, page step 5, at 100), "+" and the label "100 %",
// their hints in the current language; the panel is sized to its widest label.
TVelDisplayScalePanelParts CreateDisplayScalePanel(QWidget* AParent);

struct TVelBackstageOptionsActions {
    velRibbon::TVelRibbonBackstageAction* ResetButton = nullptr;
    velRibbon::TVelRibbonBackstageAction* StorageOptimizeButton = nullptr;
};

// "Zurücksetzen" and "Speicher optimieren", added to ALayout (whose parent widget holds
// them), their texts in the current language.
TVelBackstageOptionsActions CreateBackstageOptionsActions(QVBoxLayout* ALayout);
// Sets the two tiles' captions, headings and descriptions in the current language.
void RefreshBackstageOptionsActionTexts(const TVelBackstageOptionsActions& AActions);

}
