// A borderless ribbon window as the program's windows are built: the window layout as root,
// the ribbon as caption bar with its window buttons, a content area and the status bar with a
// progress bar. Shown (velgallery --scene ribbon.window) it moves by its caption, maximises by a
// double click, shows the system menu on a right click and resizes from its edges.

#include "../GalleryScene.h"

#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace velRibbon;

class TRibbonWindowScene final : public QWidget {
public:
    explicit TRibbonWindowScene(bool ADark) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        FRoot = new TVelRibbonLayout(this);
        auto* layout = new QVBoxLayout(FRoot);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        FRibbon = new TVelRibbon(FRoot);
        FRibbon->ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        FRibbon->SetCaption(QStringLiteral("Posteingang - Velmora"));
        FRibbon->SetAppButtonCaption(QStringLiteral("Datei"));
        FRibbon->SetUseAsFormCaption(true);
        FRibbon->SetShowWindowButtons(true);
        for (const char* caption : { "Start", "Ansicht", "Hilfe" }) {
            auto* page = new TVelRibbonPage(FRibbon);
            page->SetCaption(QString::fromUtf8(caption));
            auto* group = new TVelRibbonGroup(page);
            group->SetCaption(QString::fromUtf8(caption));
            auto* button = new TVelRibbonButton(group);
            button->SetLayout(blLarge);
            button->SetCaption(QStringLiteral("Neue E-Mail"));
            button->SetGlyph(QStringLiteral("mail_add_thin"));
        }
        FRibbon->RefreshPages();
        FRibbon->setFixedHeight(166);
        layout->addWidget(FRibbon);
        layout->addStretch(1);
        FStatus = new TVelRibbonStatusBar(FRoot);
        FStatus->SetRibbon(FRibbon);
        FStatus->SetRightText(QStringLiteral("12 Elemente · 3 ungelesen"));
        FStatus->SetProgressVisible(true);
        FStatus->SetProgressValue(33);
        layout->addWidget(FStatus);
        FRoot->SetRibbon(FRibbon);
    }
    QSize sizeHint() const override { return { 900, 400 }; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        FRoot->setGeometry(rect());
        FRoot->RefreshWindowState();
        FStatus->RefreshWindowState();
        FRibbon->UpdateResizeHandles();
    }
    void changeEvent(QEvent* AEvent) override
    {
        QWidget::changeEvent(AEvent);
        if (AEvent->type() == QEvent::WindowStateChange) {
            FRoot->RefreshWindowState();
            FStatus->RefreshWindowState();
        }
    }

private:
    TVelRibbonLayout* FRoot = nullptr;
    TVelRibbon* FRibbon = nullptr;
    TVelRibbonStatusBar* FStatus = nullptr;
};

const GalleryScenes::Registration window("ribbon.window",
    "a borderless ribbon window: caption bar, window buttons, status bar with progress",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TRibbonWindowScene>(AOptions.Dark); });

}
