#pragma once

// One band of tool buttons: a rounded strip with a grip at its left end by which the user
// drags it within its control bar. It lays its children out from left to right and sizes
// itself to them; as a menu bar it is flat, has no grip and keeps the width it is given.

#include "velToolBar/Theme.h"
#include "velToolBar/ToolButton.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace velToolBar {

enum TvelToolBarStyle : uint8_t {
    tbbBand,
    tbbMenuBar,
};

class TvelToolBar : public QWidget, public IVelToolBarThemeSource {
public:
    explicit TvelToolBar(QWidget* AParent = nullptr);
    ~TvelToolBar() override;

    // The parent's theme when the parent is a theme source (a control bar), else the own one.
    TvelToolBarTheme& ToolBarTheme() override;
    TvelToolBarTheme& OwnTheme() { return FTheme; }
    IVelToolBarHost* Host() const;

    float ContentStart();
    float ContentWidth();
    void ArrangeContent();
    QRectF GripRect();
    bool GripVisible() const;

    TvelToolButton* AddButton(const std::string& AGlyphPath, const std::string& AHint,
        std::function<void()> AOnClick, TvelToolButtonStyle AStyle = tbsButton, const std::string& ACaption = {});
    TvelToolButton* AddSeparator();
    void AddControl(QWidget* AControl, int AWidth);

    bool IsDragging() const { return FDragging; }
    void CancelDrag();

    int Row() const { return FRow; }
    void SetRow(int AValue) { FRow = AValue; }
    float BandLeft() const { return FBandLeft; }
    void SetBandLeft(float AValue) { FBandLeft = AValue; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& AValue) { FCaption = AValue; }
    bool ShowGrip() const { return FShowGrip; }
    void SetShowGrip(bool AValue);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool AValue);
    TvelToolBarStyle BarStyle() const { return FBarStyle; }
    void SetBarStyle(TvelToolBarStyle AValue);

    void setVisible(bool AVisible) override;

protected:
    void childEvent(QChildEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    float ItemWidth(QWidget* AChild) const;
    QPointF ToHost(QPointF ALocal) const;

    TvelToolBarTheme FTheme;
    int FRow = 0;
    float FBandLeft = 0;
    std::string FCaption;
    bool FShowGrip = true;
    bool FShowCaptions = false;
    TvelToolBarStyle FBarStyle = tbbBand;
    bool FArranging = false;
    bool FDragPending = false;
    bool FDragging = false;
    bool FDestroying = false;
    QPointF FDownPoint;
};

}
