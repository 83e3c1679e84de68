#pragma once

// One dockable pane as the dock manager knows it: an id, a caption, an optional icon and
// hint, the widget shown as its content, what the user may do with it, its minimum size and
// where it was last docked or floated. A panel made for a form shows the form's child
// widgets, moved onto a plain host widget by a TvelDockFormHost.

#include "velDockManager/Types.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QPixmap>
#include <QtGui/QRgb>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace velDockManager {

class TvelDockFormHost {
public:
    // Hides the form and moves its direct child widgets onto a new host widget of the form's
    // size, margins and (when it fills its background) colour.
    explicit TvelDockFormHost(QWidget* AForm);
    // Gives the widgets back (Release) and frees the host widget.
    ~TvelDockFormHost();
    TvelDockFormHost(const TvelDockFormHost&) = delete;
    TvelDockFormHost& operator=(const TvelDockFormHost&) = delete;

    QWidget* Form() const { return FForm; }
    QWidget* Host() const { return FHost; }
    // Moves every widget still on the host back onto the form, in the form's former order;
    // widgets the program moved elsewhere stay there. The form stays hidden.
    void Release();

private:
    QPointer<QWidget> FForm;
    QPointer<QWidget> FHost; // owned; a parent that is freed first takes it along
    std::vector<QPointer<QWidget>> FControls;
};

class TvelDockPanel {
public:
    // Raises EvelDockError for an invalid id or a missing content widget.
    TvelDockPanel(const std::string& AId, QWidget* AContent, const std::string& ACaption);
    // A panel for the content of a whole form; the caption defaults to the form's title.
    static std::unique_ptr<TvelDockPanel> CreateForForm(
        const std::string& AId, QWidget* AForm, const std::string& ACaption);
    // Gives a form's widgets back; otherwise takes the content out of its parent and frees it
    // when the panel owns it.
    ~TvelDockPanel();
    TvelDockPanel(const TvelDockPanel&) = delete;
    TvelDockPanel& operator=(const TvelDockPanel&) = delete;

    // Fired with the panel when the caption, icon, CanClose, ShowHeader or AccentColor changed.
    std::function<void(TvelDockPanel*)> OnChange;

    const std::string& Id() const { return FId; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& AValue);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& AValue) { FHint = AValue; }
    // None once the content widget was freed elsewhere.
    QWidget* Content() const { return FContent; }
    QWidget* DockControl() const { return FContent; }
    QWidget* Form() const;
    const QPixmap& Icon() const { return FIcon; }
    void SetIcon(const QPixmap& AIcon);
    bool CanClose() const { return FCanClose; }
    void SetCanClose(bool AValue);
    bool CanFloat() const { return FCanFloat; }
    void SetCanFloat(bool AValue) { FCanFloat = AValue; }
    bool CanMove() const { return FCanMove; }
    void SetCanMove(bool AValue) { FCanMove = AValue; }
    bool CanAutoHide() const { return FCanAutoHide; }
    void SetCanAutoHide(bool AValue) { FCanAutoHide = AValue; }
    bool ShowHeader() const { return FShowHeader; }
    void SetShowHeader(bool AValue);
    // 0: no accent colour of its own.
    QRgb AccentColor() const { return FAccentColor; }
    void SetAccentColor(QRgb AValue);
    float MinWidth() const { return FMinWidth; }
    void SetMinWidth(float AValue);
    float MinHeight() const { return FMinHeight; }
    void SetMinHeight(float AValue);
    bool OwnsContent() const { return FOwnsContent; }
    void SetOwnsContent(bool AValue) { FOwnsContent = AValue; }
    void* Data() const { return FData; }
    void SetData(void* AValue) { FData = AValue; }

    // Where the panel was last docked or floated, so that showing it again can put it back.
    std::string LastGroupId;
    TvelDockPosition LastPosition = dkCenter;
    QRectF LastFloatBounds;
    bool LastFloatInner = false;

    // Hides the content widget and takes it out of its parent.
    void Detach();

private:
    void Changed();

    std::string FId;
    std::string FCaption;
    std::string FHint;
    QPointer<QWidget> FContent;
    std::unique_ptr<TvelDockFormHost> FFormHost;
    QPixmap FIcon;
    bool FCanClose = true;
    bool FCanFloat = true;
    bool FCanMove = true;
    bool FCanAutoHide = true;
    bool FShowHeader = true;
    QRgb FAccentColor = 0;
    float FMinWidth = 80;
    float FMinHeight = 60;
    bool FOwnsContent = false;
    void* FData = nullptr;
};

}
