#pragma once

// TVelRibbonBackstage: the full-window File view of a ribbon window: a left menu of entries (its
// pages), a back button at the top, an optional bottom button (close the view, or leave the
// program through the window's own close path) and a content area showing the selected page.
// A page is a TVelRibbonBackstageSection, a plain container whose children are its content.
// Two looks: the classic one, and the compact one while the owning ribbon shows the single-row
// toolbar (colours of the compact palette).

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>

namespace velRibbon {

class TVelRibbon;

enum TVelRibbonBackstageBottomButtonMode : uint8_t { bbmClose, bbmExit };

class TVelRibbonBackstageSection : public QWidget {
public:
    explicit TVelRibbonBackstageSection(QWidget* AParent = nullptr);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    const QString& Glyph() const { return FGlyph; }
    void SetGlyph(const QString& AValue);

private:
    QString FCaption;
    QString FGlyph;
};

class TVelRibbonBackstage : public QWidget, public IVelRibbonLayoutClient {
public:
    explicit TVelRibbonBackstage(QWidget* AParent = nullptr);

    int ActiveIndex() const { return FActiveIndex; }
    void SetActiveIndex(int AValue);
    TVelRibbonBackstageBottomButtonMode BottomButtonMode() const { return FBottomButtonMode; }
    void SetBottomButtonMode(TVelRibbonBackstageBottomButtonMode AValue);
    bool BottomButtonVisible() const { return FBottomButtonVisible; }
    void SetBottomButtonVisible(bool AValue);
    bool BottomButtonSeparator() const { return FBottomButtonSeparator; }
    void SetBottomButtonSeparator(bool AValue);
    int BottomMenuItemCount() const { return FBottomMenuItemCount; }
    void SetBottomMenuItemCount(int AValue);
    bool BottomMenuReverseOrder() const { return FBottomMenuReverseOrder; }
    void SetBottomMenuReverseOrder(bool AValue);
    float MenuWidth() const { return FMenuWidth; }
    void SetMenuWidth(float AValue);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& AValue);

    // Raised when the user clicks an entry: sender, entry index, entry caption.
    std::function<void(TVelRibbonBackstage*, int, const QString&)> OnItemClick;

    // --- entries and geometry
    int EntryCount() const;
    QString EntryCaption(int AIndex) const;
    QString EntryGlyph(int AIndex) const;
    TVelRibbonBackstageSection* Section(int AIndex) const;
    QRectF BackButtonRect() const;
    QRectF ItemRect(int AIndex) const;
    QRectF BottomButtonRect() const;
    QRectF ContentRect() const;
    bool MacStyleActive() const;
    double MacTitleInset() const { return 0; }
    // The bottom button's caption: "Beenden" or "Schließen".
    virtual QString BottomButtonCaption() const;
    void UpdateLayout() override;

    int HotIndex() const { return FHotIndex; }

protected:
    TAlphaColor AccentColor() const;
    TVelRibbon* OwnerRibbon() const;
    TVelRibbon* BackstageRibbon() const;
    void paintEvent(QPaintEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    bool BottomButtonShown() const { return FBottomButtonVisible && !MacStyleActive(); }
    int EntryAt(const QPointF& APoint) const;
    void ClampActiveIndex();
    void PaintClassic(QPainter& APainter);
    void PaintCompact(QPainter& APainter);

    int FActiveIndex = 0;
    TVelRibbonBackstageBottomButtonMode FBottomButtonMode = bbmClose;
    bool FBottomButtonVisible = false;
    bool FBottomButtonSeparator = false;
    int FBottomMenuItemCount = 2;
    bool FBottomMenuReverseOrder = false;
    float FMenuWidth = 220;
    QStringList FItems;
    int FHotIndex = -1;
    bool FBackHot = false;
    bool FBottomHot = false;
    int FLayingOut = 0;
};

}
