#pragma once

// The strip at the top of a window that holds toolbar bands in rows: it arranges them by
// desired row and position, lets the user drag a band into another place or a new row,
// hides, shows and locks bands through a band menu, follows the number of rows in height,
// and saves and restores the arrangement as layout text.

#include "velToolBar/Bar.h"
#include "velToolBar/Layout.h"
#include "velToolBar/Theme.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace velToolBar {

class TvelControlBar : public QWidget, public IVelToolBarHost, public IVelToolBarThemeSource {
public:
    explicit TvelControlBar(QWidget* AParent = nullptr);
    ~TvelControlBar() override;

    std::function<void()> OnLayoutChanged;

    TvelToolBarTheme& ToolBarTheme() override { return FTheme; }
    TvelToolBarTheme& Theme() { return FTheme; }

    int BandCount();
    // Throws std::out_of_range "Bar-Index außerhalb des Bereichs." for a bad index.
    TvelToolBar* GetBand(int AIndex);
    TvelToolBar* FindBand(const std::string& AName);
    int RowCount() const { return std::max(1, FRowCount); }
    TvelToolBar* DraggedBand() const { return FDragged; }

    void Arrange();
    void SetBandVisible(const std::string& AName, bool AVisible);
    std::string SaveLayout();
    bool LoadLayout(std::string_view AText);
    void ResetLayout();
    // Takes the current arrangement as the one ResetLayout restores.
    void TakeDefaultLayout();

    bool Locked() const { return FLocked; }
    void SetLocked(bool AValue);
    bool PackBands() const { return FPackBands; }
    void SetPackBands(bool AValue);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue);
    bool BandMenuEnabled() const { return FBandMenuEnabled; }
    void SetBandMenuEnabled(bool AValue) { FBandMenuEnabled = AValue; }
    const QMargins& Padding() const { return FPadding; }

    // The band menu filled for the current bands (created on first use).
    QMenu* BuildBandMenu();

    void BeginBandDrag(TvelToolBar* ABand, QPointF APoint) override;
    void DragBand(TvelToolBar* ABand, QPointF APoint) override;
    void EndBandDrag(TvelToolBar* ABand, bool ACancelled) override;
    void BandChanged(TvelToolBar* ABand) override;
    void ShowBandMenu(QPoint AScreenPoint) override;
    bool IsLocked() const override { return FLocked; }

protected:
    void childEvent(QChildEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    std::vector<TvelToolBar*> Bands();
    void ApplyEntries(const std::vector<TvelBandLayoutEntry>& AEntries);
    void RefreshBands();
    void LayoutChanged();

    TvelToolBarTheme FTheme;
    bool FAutoSize = true;
    bool FLocked = false;
    bool FBandMenuEnabled = true;
    bool FPackBands = true;
    bool FArranging = false;
    bool FDestroying = false;
    QMargins FPadding{2, 1, 2, 1};
    TvelToolBar* FDragged = nullptr;
    float FDragOffset = 0;
    std::string FDragSnapshot;
    int FRowCount = 1;
    bool FHasDefault = false;
    std::vector<TvelBandLayoutEntry> FDefault;
    // Bands in the order they came, kept apart from the stacking order that raise() changes.
    std::vector<QObject*> FOrder;
    QMenu* FMenu = nullptr;
};

}
