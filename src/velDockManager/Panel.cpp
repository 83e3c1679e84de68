/*
 * Wraps content for docking in two ways: a plain widget is referenced directly, while a form first
 * has its child widgets moved onto a host widget that then serves as the content. CreateForForm
 * builds that host and hands it to the panel, so dropping the host in the panel's destructor is
 * enough to return the widgets. Setters that report a change store the new value first and then go
 * through Changed, so a handler reads the new state.
 */
#include "velDockManager/Panel.h"

#include <QtWidgets/QWidget>

namespace velDockManager {

// --- form host ---------------------------------------------------------------------------

TvelDockFormHost::TvelDockFormHost(QWidget* AForm)
    : FForm(AForm)
    , FHost(new QWidget)
{
    if (AForm->autoFillBackground()) {
        QPalette palette = FHost->palette();
        palette.setColor(QPalette::Window, AForm->palette().color(AForm->backgroundRole()));
        FHost->setPalette(palette);
        FHost->setAutoFillBackground(true);
    }
    FHost->resize(AForm->size());
    FHost->setContentsMargins(AForm->contentsMargins());
    if (AForm->isVisible())
        AForm->hide();
    // The widgets are collected before any is moved, because setParent takes a child out of the
    // very list this loop walks. Separate windows owned by the form stay with it.
    for (QObject* child : AForm->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            FControls.emplace_back(widget);
    for (auto& widget : FControls) {
        // setParent hides a widget, so its own hidden flag is read first and applied again
        // afterwards. isVisible would not do here: with the form hidden, it is false for every
        // child.
        const bool hidden = widget->isHidden();
        widget->setParent(FHost.data());
        widget->setVisible(!hidden);
    }
}

TvelDockFormHost::~TvelDockFormHost()
{
    // The widgets must leave the host first, since deleting it frees its children. If the form is
    // already gone they stay and are freed with the host.
    Release();
    delete FHost.data();
}

void TvelDockFormHost::Release()
{
    if (FForm) {
        for (auto& widget : FControls)
            if (widget && widget->parentWidget() == FHost.data()) {
                const bool hidden = widget->isHidden();
                widget->setParent(FForm);
                widget->setVisible(!hidden);
            }
    }
    // With the list empty, a second Release, such as the destructor's after an explicit call, does
    // nothing.
    FControls.clear();
}

// --- panel -------------------------------------------------------------------------------

TvelDockPanel::TvelDockPanel(const std::string& AId, QWidget* AContent, const std::string& ACaption)
{
    CheckDockId(AId);
    if (!AContent)
        throw EvelDockError(Velmora::Core::FormatMessage("Panel \"%s\" ohne Inhalt.", {AId}));
    FId = AId;
    FCaption = ACaption.empty() ? AId : ACaption;
    FContent = AContent;
}

std::unique_ptr<TvelDockPanel> TvelDockPanel::CreateForForm(
    const std::string& AId, QWidget* AForm, const std::string& ACaption)
{
    if (!AForm)
        throw EvelDockError(Velmora::Core::FormatMessage("Panel \"%s\" ohne Formular.", {AId}));
    // Checked before the host is made, because making it already hides the form and empties it.
    CheckDockId(AId);
    const std::string caption = ACaption.empty() ? AForm->windowTitle().toStdString() : ACaption;
    auto host = std::make_unique<TvelDockFormHost>(AForm);
    auto panel = std::make_unique<TvelDockPanel>(AId, host->Host(), caption);
    panel->FFormHost = std::move(host);
    return panel;
}

TvelDockPanel::~TvelDockPanel()
{
    // The content of a form's panel is the host widget, which FFormHost frees; FOwnsContent plays
    // no part here.
    if (FFormHost) {
        FFormHost.reset();
        return;
    }
    if (FContent) {
        FContent->setParent(nullptr);
        if (FOwnsContent)
            delete FContent.data();
    }
}

QWidget* TvelDockPanel::Form() const
{
    return FFormHost ? FFormHost->Form() : nullptr;
}

void TvelDockPanel::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TvelDockPanel::SetCaption(const std::string& AValue)
{
    if (AValue == FCaption)
        return;
    FCaption = AValue;
    Changed();
}

void TvelDockPanel::SetIcon(const QPixmap& AIcon)
{
    FIcon = AIcon;
    Changed();
}

void TvelDockPanel::SetCanClose(bool AValue)
{
    if (AValue == FCanClose)
        return;
    FCanClose = AValue;
    Changed();
}

void TvelDockPanel::SetShowHeader(bool AValue)
{
    if (AValue == FShowHeader)
        return;
    FShowHeader = AValue;
    Changed();
}

void TvelDockPanel::SetAccentColor(QRgb AValue)
{
    if (AValue == FAccentColor)
        return;
    FAccentColor = AValue;
    Changed();
}

// A negative value is ignored and the former minimum stays. No change is reported.
void TvelDockPanel::SetMinWidth(float AValue)
{
    if (AValue >= 0)
        FMinWidth = AValue;
}

void TvelDockPanel::SetMinHeight(float AValue)
{
    if (AValue >= 0)
        FMinHeight = AValue;
}

void TvelDockPanel::Detach()
{
    if (!FContent)
        return;
    FContent->hide();
    FContent->setParent(nullptr);
}

}
