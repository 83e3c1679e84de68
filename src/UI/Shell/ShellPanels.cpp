// The display-scale panel of the status bar and the action tiles of the backstage's
// options.

#include "UI/Shell/ShellPanels.h"

#include "UI/Shell/DisplayScale.h"
#include "UI/Shell/ShellText.h"
#include "velRibbon/Backstage/BackstageAction.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// The panel's width: two buttons, the slider and the widest label ("150 %").
constexpr int DisplayScalePanelWidth = 214;

// The two tiles' heading and description: the catalogue's rows for them hold the texts of
// an older form, so they are read under keys of their own.
constexpr const char* OptionsResetHeading = "Einstellungen auf Standard zurücksetzen";
// ShellText turns its result into a QString as UTF-8, so the umlauts in these literals must be
// stored as UTF-8.
constexpr const char* OptionsResetDescription = "Setzt die Mailansicht und die Anordnung von Ordnern, Mailliste und Vorschau zurück.";
constexpr const char* OptionsOptimizeHeading = "Lokalen Speicher prüfen und optimieren";
constexpr const char* OptionsOptimizeDescription
    = "Optimiert die Datenbanken und entfernt nicht mehr benötigte lokale Cache-Dateien. E-Mails auf dem Server bleiben "
      "unverändert.";

}

// The child widgets belong to the panel and the panel to AParent; with a null AParent the caller
// has to delete it. The widgets enter the horizontal layout in the order they are built, so moving
// a block here also moves it on screen. No signal is connected: the caller wires the returned
// pointers.
TVelDisplayScalePanelParts CreateDisplayScalePanel(QWidget* AParent)
{
    TVelDisplayScalePanelParts parts;
    parts.Panel = new QWidget(AParent);
    parts.Panel->setObjectName(QStringLiteral("DisplayScalePanel"));
    auto* layout = new QHBoxLayout(parts.Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Builds one flat button and appends it to the row. The panel and its layout must exist before
    // the first call, because the button is created inside them.
    auto button = [&parts, layout](const char* AName, const QString& AText, const QString& AHint) {
        auto* result = new QToolButton(parts.Panel);
        result->setObjectName(QString::fromLatin1(AName));
        result->setText(AText);
        result->setToolTip(AHint);
        result->setAutoRaise(true);
        // Tab reaches the button, while a click leaves the keyboard focus where it was.
        result->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(result);
        return result;
    };
    parts.DecreaseButton = button("DisplayScaleDecreaseButton", QString::fromUtf8("\u2212"),
        ShellText("displayScale.decrease", "Anzeige verkleinern"));
    parts.TrackBar = new QSlider(Qt::Horizontal, parts.Panel);
    parts.TrackBar->setObjectName(QStringLiteral("DisplayScaleTrackBar"));
    parts.TrackBar->setRange(TVelDisplayScaleController::MinimumPercent, TVelDisplayScaleController::MaximumPercent);
    parts.TrackBar->setSingleStep(1);
    parts.TrackBar->setPageStep(TVelDisplayScaleController::ButtonStep);
    // Must follow setRange: a new QSlider ends at 99 and would cut 100 down to 99.
    parts.TrackBar->setValue(100);
    // With stretch 1 the slider takes the width that the buttons and the label leave over.
    layout->addWidget(parts.TrackBar, 1);
    parts.IncreaseButton
        = button("DisplayScaleIncreaseButton", QStringLiteral("+"), ShellText("displayScale.increase", "Anzeige vergrößern"));
    parts.Label = new QLabel(QStringLiteral("100 %"), parts.Panel);
    parts.Label->setObjectName(QStringLiteral("DisplayScaleLabel"));
    // Room for the widest value is reserved from the start, so the slider keeps its width when the
    // label goes from "50 %" to "150 %".
    parts.Label->setMinimumWidth(parts.Label->fontMetrics().horizontalAdvance(QStringLiteral("150 %")) + 4);
    parts.Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(parts.Label);
    parts.Panel->resize(DisplayScalePanelWidth, 22);
    return parts;
}

// ALayout should already sit on a widget or inside a layout that does; otherwise parentWidget() is
// null and the tiles start without a parent.
TVelBackstageOptionsActions CreateBackstageOptionsActions(QVBoxLayout* ALayout)
{
    auto action = [ALayout](const char* AName, const char* AGlyph) {
        auto* tile = new velRibbon::TVelRibbonBackstageAction(ALayout->parentWidget());
        tile->setObjectName(QString::fromLatin1(AName));
        tile->SetGlyph(QString::fromLatin1(AGlyph));
        tile->setMinimumSize(650, 86);
        // The fixed policy holds a tile at its size hint, raised to at least 650 × 86, however
        // wide the page gets.
        tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ALayout->addWidget(tile);
        return tile;
    };
    TVelBackstageOptionsActions actions;
    actions.ResetButton = action("BackstageOptionsResetButton", "arrow_reset_thin");
    actions.StorageOptimizeButton = action("BackstageStorageOptimizeButton", "database_checkmark");
    // Creation and a later change of language share this one function, so the texts cannot drift
    // apart.
    RefreshBackstageOptionsActionTexts(actions);
    return actions;
}

// Looks every text up again on each call and keeps nothing. Both tiles must exist, as the pointers
// are used without a test.
void RefreshBackstageOptionsActionTexts(const TVelBackstageOptionsActions& AActions)
{
    AActions.ResetButton->SetCaption(ShellText("options.reset.caption", "Zurücksetzen"));
    AActions.StorageOptimizeButton->SetCaption(ShellText("options.optimize.caption", "Speicher optimieren"));
    AActions.ResetButton->SetHeading(ShellText("backstage.options.reset.heading", OptionsResetHeading));
    AActions.ResetButton->SetDescription(ShellText("backstage.options.reset.description", OptionsResetDescription));
    AActions.StorageOptimizeButton->SetHeading(ShellText("backstage.options.optimize.heading", OptionsOptimizeHeading));
    AActions.StorageOptimizeButton->SetDescription(
        ShellText("backstage.options.optimize.description", OptionsOptimizeDescription));
}

}
