#pragma once

// TVelRibbonGroup: a captioned block of commands on a ribbon page. It stacks small buttons in
// columns of up to three, puts large buttons and separators in columns of their own, draws its
// caption along the bottom edge, a divider on the right and, on request, an option button. It
// reports the width it needs and a priority by which the page drops groups when room runs out.
//
// TVelRibbonSeparator: the vertical divider a group places between its commands.
// TVelRibbonPage: one tab of the ribbon; lays its groups out from the left and hides whole
// groups, the least important first, when they do not fit.

#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QMarginsF>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>

namespace velRibbon {

enum TVelRibbonGroupCaptionAlignment : uint8_t { gcaLeft, gcaCenter, gcaRight };

// The options dialog a group's option button runs; true when it showed a dialog for ASender.
class IVelRibbonDialogTemplate {
public:
    virtual ~IVelRibbonDialogTemplate() = default;
    virtual bool Execute(QObject* ASender) = 0;
};

class TVelRibbonGroup : public QWidget, public IVelRibbonButtonContainer {
public:
    explicit TVelRibbonGroup(QWidget* AParent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    TVelRibbonGroupCaptionAlignment CaptionAlignment() const { return FCaptionAlignment; }
    void SetCaptionAlignment(TVelRibbonGroupCaptionAlignment AValue);
    bool Compact() const { return FCompact; }
    void SetCompact(bool AValue);
    // Left, top, right and bottom.
    const QMarginsF& ContentPadding() const { return FContentPadding; }
    void SetContentPadding(const QMarginsF& AValue);
    TVelImageList* Images() const { return FImages; }
    void SetImages(TVelImageList* AValue);
    TVelImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TVelImageList* AValue);
    IVelRibbonDialogTemplate* OptionsDialog() const { return FOptionsDialog; }
    void SetOptionsDialog(IVelRibbonDialogTemplate* AValue) { FOptionsDialog = AValue; }
    bool OptionButtonVisible() const { return FOptionButtonVisible; }
    void SetOptionButtonVisible(bool AValue);
    int PriorityID() const { return FPriorityID; }
    void SetPriorityID(int AValue);
    std::function<void(TVelRibbonGroup*)> OnOptionClick;
    // Set by the page while it hides the group for lack of room.
    bool OverflowHidden = false;

    int EffectivePriority(int AOrderIndex) const { return FPriorityID > 0 ? FPriorityID : AOrderIndex; }
    QRectF ContentRect() const;
    QRectF OptionButtonRect() const;
    virtual double PreferredWidth() const;
    virtual void UpdateLayout();

    TContainerKind ContainerKind() const override { return ckGroup; }
    void RequestButtonLayout() override { RequestRelayout(); }
    bool ContainerCompact() const override { return FCompact; }
    TVelImageList* ContainerImages() const override { return FImages; }
    TVelImageList* ContainerLargeImages() const override { return FLargeImages; }

protected:
    void RequestRelayout();
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    QString FCaption;
    TVelRibbonGroupCaptionAlignment FCaptionAlignment = gcaCenter;
    bool FCompact = false;
    QMarginsF FContentPadding;
    QPointer<TVelImageList> FImages;
    QPointer<TVelImageList> FLargeImages;
    IVelRibbonDialogTemplate* FOptionsDialog = nullptr;
    bool FOptionButtonVisible = false;
    int FPriorityID = 0;
};

class TVelRibbonSeparator : public QWidget {
public:
    explicit TVelRibbonSeparator(QWidget* AParent = nullptr);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

class TVelRibbonPage : public QWidget {
public:
    explicit TVelRibbonPage(QWidget* AParent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    const QString& Glyph() const { return FGlyph; }
    void SetGlyph(const QString& AValue);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    const QString& ShortCutHint() const { return FShortCutHint; }
    void SetShortCutHint(const QString& AValue);
    bool TabEnabled() const { return FTabEnabled; }
    void SetTabEnabled(bool AValue);
    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int AValue);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool AValue);
    // Called when the visible pages change; the ribbon sets it.
    std::function<void()> OnTabVisibilityChanged;

    void UpdateLayout();
    void EnsureLaidOut();
    double ContentWidth() const;
    bool NeedsScrolling() const { return false; }
    void ScrollBy(double) { FScrollOffset = 0; }

    // --- layout state, for tests.
    bool DeferredLayoutPending() const { return FDeferredLayoutTimer.isActive(); }
    int DeferredLayoutInterval() const { return FDeferredLayoutTimer.interval(); }
    // Runs what the timer would run when it fires.
    void FireDeferredLayoutForTesting();
    double LastLaidOutWidth() const { return FLastLaidOutWidth; }
    int LayoutCount() const { return FLayoutCount; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;

private:
    void RibbonRepaint();

    QString FCaption;
    QString FGlyph;
    int FImageIndex = -1;
    QString FShortCutHint;
    bool FTabEnabled = true;
    int FTabIndex = -1;
    bool FTabVisible = true;
    float FLastLaidOutWidth = 0;
    float FLastLaidOutHeight = 0;
    float FScrollOffset = 0;
    QTimer FDeferredLayoutTimer;
    int FLayoutCount = 0;
};

}
