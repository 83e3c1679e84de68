#pragma once

// TVelRibbonButton: the command control of the ribbon suite. Small (one row, glyph left of a
// one-line caption, 24 px high) or large (glyph above a caption of up to two lines, 84 px high);
// its glyph comes from an image list or by name from the glyph catalogue. It checks, opens a
// drop-down control as a whole or from a split arrow zone, and finds its ribbon for colours.
// Measuring and painting are in ButtonPainting.cpp.

#include "velRibbon/Button/ImageList.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

namespace velRibbon {

class TVelRibbon;

// What a button needs of the container it stands in: a ribbon group, the quick-access bar or
// a ribbon popup menu. The containers implement it.
class IVelRibbonButtonContainer {
public:
    enum TContainerKind : uint8_t { ckGroup, ckQuickAccessBar, ckPopupMenu };
    virtual ~IVelRibbonButtonContainer() = default;
    virtual TContainerKind ContainerKind() const = 0;
    // The container lays its buttons out again (a group on a page: the page).
    virtual void RequestButtonLayout() = 0;
    // A group's Compact.
    virtual bool ContainerCompact() const { return false; }
    // The container's image lists (a group's or the bar's).
    virtual TVelImageList* ContainerImages() const { return nullptr; }
    virtual TVelImageList* ContainerLargeImages() const { return nullptr; }
    // Popup menus only.
    virtual bool CloseOnExecute() const { return false; }
    virtual void CloseMenu(bool /*ACloseParentChain*/) {}
    virtual QWidget* OpenerControl() const { return nullptr; }
    virtual void OpenFromControl(QWidget* /*AOpener*/, double /*AX*/, double /*AY*/) {}
};

class TVelRibbonButton : public QWidget {
public:
    explicit TVelRibbonButton(QWidget* AParent = nullptr);
    ~TVelRibbonButton() override;

    const QString& Badge() const { return FBadge; }
    void SetBadge(const QString& AValue);
    TAlphaColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(TAlphaColor AValue);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    bool Checked() const { return FChecked; }
    void SetChecked(bool AValue);
    QWidget* DropDownControl() const { return FDropDownControl; }
    void SetDropDownControl(QWidget* AValue);
    bool SplitButton() const { return FSplitButton; }
    void SetSplitButton(bool AValue) { FSplitButton = AValue; }
    float DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(float AValue);
    const QString& Glyph() const { return FGlyph; }
    void SetGlyph(const QString& AValue);
    TAlphaColor GlyphAccentColor() const { return FGlyphAccentColor; }
    void SetGlyphAccentColor(TAlphaColor AValue);
    TAlphaColor GlyphColor() const { return FGlyphColor; }
    void SetGlyphColor(TAlphaColor AValue);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    TVelImageList* Images() const { return FImages; }
    void SetImages(TVelImageList* AValue);
    int LargeImageIndex() const { return FLargeImageIndex; }
    void SetLargeImageIndex(int AValue);
    TVelImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TVelImageList* AValue);
    float LargeWidth() const { return FLargeWidth; }
    void SetLargeWidth(float AValue);
    TVelRibbonButtonWidthMode LargeWidthMode() const { return FLargeWidthMode; }
    void SetLargeWidthMode(TVelRibbonButtonWidthMode AValue);
    TVelRibbonButtonLayout Layout() const { return FLayout; }
    void SetLayout(TVelRibbonButtonLayout AValue);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool AValue);
    // The older stored form of a manual large width.
    void ReadLargePreferredWidth(float AValue);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& AValue);
    bool ShowHint() const { return FShowHint; }

    std::function<void(TVelRibbonButton*)> OnDropDownOpening;
    std::function<void(TVelRibbonButton*)> OnClick;

    // --- metric and command slots; containers and derived buttons use and change them.
    virtual const QImage* GlyphBitmap(double AWidth, double AHeight) const;
    virtual double CaptionGap() const;
    virtual double LeftPadding() const;
    virtual double RightPadding() const;
    virtual double LineSpacing() const { return 0.8; }
    virtual int CaptionVerticalAlign() const { return 0; }
    virtual double GlyphSize() const;
    virtual double PixelScale() const;
    virtual double LargeGlyphOffset() const { return 2; }
    virtual QRectF CaptionRect(QPainter* ACanvas, bool AHasGlyph, const QRectF& AGlyphArea) const;
    virtual double BottomPadding() const;
    virtual bool ClosesMenuOnClick() const { return !FDropDownControl; }
    virtual double TrailingPadding() const;
    virtual void ToggleDropDown();
    virtual void DropDownFrom(QWidget* AOpener);
    virtual void DropDownAt(QWidget* AOpener, const QRectF& AAnchor);
    virtual bool IsInDropDownZone(double AX, double AY) const;
    virtual void ExecuteDefaultItem();
    virtual void ExecuteCommand(bool AShowDropDown);
    virtual void ExecuteCommandFrom(QWidget* AOpener, bool AShowDropDown);
    virtual void ExecuteCommandAt(QWidget* AOpener, const QRectF& AAnchor, bool AShowDropDown);
    virtual const QImage* CommandBitmap(double ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const;
    virtual double PreferredWidth() const;

    // --- what the slots and painting share.
    TVelRibbon* Ribbon() const;
    bool IsCompact() const;
    bool CompactPresentation() const;
    IVelRibbonButtonContainer* Container() const;
    // The popup menu the button lies in (any ancestor), or none.
    IVelRibbonButtonContainer* EnclosingPopupMenu() const;
    bool InQuickAccessBar() const;
    TAlphaColor EffectiveGlyphColor() const;
    TAlphaColor EffectiveAccentColor() const;
    std::vector<std::string> GlyphCollections() const;
    // The image list and index the picture comes from; false when there is none.
    bool ImageSource(TVelImageList*& AList, int& AIndex) const;
    bool HasImage() const;
    bool DropDownOpen() const;
    QRectF DropDownArrowPart() const;
    QRectF DropDownMainPart() const;
    void ExecuteDefaultItemAt(QWidget* AOpener, const QRectF& AAnchor);
    // The framework's click: OnClick.
    void Click();

    bool MouseDown() const { return FMouseDown; }
    bool HotArrowZone() const { return FHotArrowZone; }
    bool MouseOver() const { return FMouseOver; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    // Asks the container for a new layout, or the parent for a repaint.
    void RequestRelayout();
    virtual void Repaint() { update(); }

private:
    QString FBadge;
    TAlphaColor FButtonColor = 0;
    QString FCaption;
    bool FChecked = false;
    QPointer<QWidget> FDropDownControl;
    bool FSplitButton = false;
    float FDropDownWidth = 180;
    QString FGlyph;
    TAlphaColor FGlyphAccentColor = 0;
    TAlphaColor FGlyphColor = 0;
    int FImageIndex = -1;
    QPointer<TVelImageList> FImages;
    int FLargeImageIndex = -1;
    QPointer<TVelImageList> FLargeImages;
    float FLargeWidth = 0;
    TVelRibbonButtonWidthMode FLargeWidthMode = bwmAuto;
    TVelRibbonButtonLayout FLayout = blSmall;
    bool FShowCaption = true;
    QString FHint;
    bool FShowHint = true;
    bool FMouseDown = false;
    bool FHotArrowZone = false;
    bool FMouseOver = false;
};

// --- caption routines shared by the buttons and their containers.
// A vertical bar in a caption stands for a line break.
QString PrepareCaption(const QString& ACaption);
float WidestCaptionLine(const QString& ACaption, float AFontSize, float ASizeDelta, float AMinSize);
float WidestCaptionWord(const QString& ACaption, float AFontSize, float ASizeDelta, float AMinSize);
bool CaptionHasLineBreak(const QString& ACaption);
bool CaptionHasWhitespace(const QString& ACaption);
int CountWrappedLines(const QString& ACaption, double AMaxWidth, float AFontSize, float ASizeDelta, float AMinSize);
std::vector<QString> WrapCaptionLines(QPainter* ACanvas, const QString& ACaption, double AMaxWidth);
int NarrowestWidthForLines(const QString& ACaption, double ALow, double AHigh, int ALineLimit, float AFontSize,
                           float ASizeDelta, float AMinSize);
void DrawCaptionLines(QPainter* ACanvas, const QRectF& ARect, const QString& ACaption, double AOpacity, TTextAlign AHorzAlign,
                      int AVerticalPlacement, double ALineSpacing);
float BadgeWidth(const QString& ABadge);
QRectF FitGlyphRect(const QRectF& AArea, const QRectF& ASource, double AMaxWidth, double AMaxHeight);
QRect OpaqueBounds(const QImage* ABitmap);

}
