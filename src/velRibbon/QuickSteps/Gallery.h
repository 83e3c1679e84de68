#pragma once

// TVelRibbonGallery: a ribbon control that shows text items as a grid of rounded tiles,
// several per row, with a selected item, hover highlighting, and an up and a down scroll button
// at its right edge when not all rows fit. A click on an item selects it and raises
// OnItemClick. Its colours come from the ribbon of its window.

#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

namespace velRibbon {

class TVelRibbon;

enum TVelRibbonGalleryScrollButton : uint8_t { gsbNone, gsbUp, gsbDown };

class TVelRibbonGallery : public QWidget {
public:
    explicit TVelRibbonGallery(QWidget* AParent = nullptr);

    const QStringList& Items() const { return FItems; }
    // Every change of the list goes through here and re-validates the state.
    void SetItems(const QStringList& AItems);
    int Columns() const { return FColumns; }
    void SetColumns(int AValue);
    double ItemHeight() const { return FItemHeight; }
    void SetItemHeight(double AValue);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int AValue);
    std::function<void(TVelRibbonGallery* ASender, int AIndex, const QString& AText)> OnItemClick;

    QRectF ItemRect(int AIndex) const;
    // --- geometry and state, for painters and tests.
    static constexpr double Spacing = 4;
    int RowCount() const;
    int VisibleRows() const;
    bool NeedsScrolling() const { return VisibleRows() < RowCount(); }
    int MaxTopRow() const;
    int TopRow() const { return FTopRow; }
    QRectF ContentRect() const;
    double ColumnWidth() const;
    QRectF UpButtonRect() const;
    QRectF DownButtonRect() const;
    int HotIndex() const { return FHotIndex; }
    TVelRibbonGalleryScrollButton HotButton() const { return FHotButton; }
    TVelRibbonGalleryScrollButton PressedButton() const { return FPressedButton; }
    void ScrollToRow(int ARow);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void Revalidate();
    void BringIntoView(int AIndex);
    int ItemAt(const QPointF& APoint) const;
    TVelRibbonGalleryScrollButton ButtonAt(const QPointF& APoint) const;
    const TVelRibbon* Ribbon() const;

    QStringList FItems;
    int FColumns = 3;
    double FItemHeight = 34;
    int FItemIndex = -1;
    int FTopRow = 0;
    int FHotIndex = -1;
    TVelRibbonGalleryScrollButton FHotButton = gsbNone;
    TVelRibbonGalleryScrollButton FPressedButton = gsbNone;
};

}
