// A borderless ribbon window as the program's windows are built: the window layout as root,
// the ribbon as caption bar with its window buttons, a content area and the status bar with a
// progress bar. Shown (velgallery --scene ribbon.window) it moves by its caption, maximises by a
// double click, shows the system menu on a right click and resizes from its edges.

#include "../GalleryScene.h"

#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QVBoxLayout>

#include <string_view>

namespace {

using namespace velRibbon;

// Stacks ribbon, empty content area and status bar in a root layout widget that fills a window
// without a system frame. The constructor builds and connects the parts; afterwards the event
// handlers keep them in step with the window's size and state.
class TRibbonWindowScene final : public QWidget {
public:
    explicit TRibbonWindowScene(bool ADark) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        // The root is a plain child without a layout around it, so resizeEvent has to size it.
        FRoot = new TVelRibbonLayout(this);
        auto* layout = new QVBoxLayout(FRoot);
        // Leaves one pixel of the root free on each side, so that ribbon and status bar do not
        // cover its outermost line.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        FRibbon = new TVelRibbon(FRoot);
        FRibbon->ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        FRibbon->SetCaption(GalleryScenes::GalleryQText("Posteingang - Velmora"));
        FRibbon->SetAppButtonCaption(GalleryScenes::GalleryQText("Datei"));
        FRibbon->SetUseAsFormCaption(true);
        FRibbon->SetShowWindowButtons(true);
        // Three pages of the same shape: one group named like its page, with one large button.
        for (const char* caption : { "Start", "Ansicht", "Hilfe" }) {
            auto* page = new TVelRibbonPage(FRibbon);
            page->SetCaption(GalleryScenes::GalleryQText(caption));
            auto* group = new TVelRibbonGroup(page);
            group->SetCaption(GalleryScenes::GalleryQText(caption));
            auto* button = new TVelRibbonButton(group);
            button->SetLayout(blLarge);
            button->SetCaption(GalleryScenes::GalleryQText("Neue E-Mail"));
            button->SetGlyph(QStringLiteral("mail_add_thin"));
        }
        // Takes in the pages just created now, without waiting for the event loop, so that a
        // picture taken early already has them.
        FRibbon->RefreshPages();
        // With a fixed height for the ribbon, extra window height goes to the stretch below it,
        // which stands for the content area.
        FRibbon->setFixedHeight(166);
        layout->addWidget(FRibbon);
        layout->addStretch(1);
        FStatus = new TVelRibbonStatusBar(FRoot);
        // The status bar and, further down, the root are each given the ribbon. Both calls come
        // after the ribbon is fully set up.
        FStatus->SetRibbon(FRibbon);
        FStatus->SetLeftText(GalleryScenes::GalleryQText("Bereit"));
        FStatus->SetRightText(GalleryScenes::GalleryQText("12 Elemente · 3 ungelesen"));
        FStatus->SetProgressVisible(true);
        FStatus->SetProgressValue(33);
        layout->addWidget(FStatus);
        FRoot->SetRibbon(FRibbon);
    }
    QSize sizeHint() const override { return { 900, 400 }; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The root gets its new size first; the window state and the resize handles are refreshed
        // after that.
        FRoot->setGeometry(rect());
        FRoot->RefreshWindowState();
        FStatus->RefreshWindowState();
        FRibbon->UpdateResizeHandles();
    }
    void changeEvent(QEvent* AEvent) override
    {
        QWidget::changeEvent(AEvent);
        // Maximizing or restoring is reported here as its own event, so the state is also
        // refreshed without relying on a resize. The resize handles are updated in resizeEvent
        // only.
        if (AEvent->type() == QEvent::WindowStateChange) {
            FRoot->RefreshWindowState();
            FStatus->RefreshWindowState();
        }
    }

private:
    // The three parts are owned by the widget tree: the root by the window, ribbon and status bar
    // by the root.
    TVelRibbonLayout* FRoot = nullptr;
    TVelRibbon* FRibbon = nullptr;
    TVelRibbonStatusBar* FStatus = nullptr;
};

const GalleryScenes::Registration window("ribbon.window",
    "a borderless ribbon window: caption bar, window buttons, status bar with progress",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TRibbonWindowScene>(AOptions.Dark); });

// The File view over a window: five pages (the last two anchored to the bottom of the menu),
// the second page selected, and the exit button.
// The component's exit button says "Beenden"; the demo shows it in the gallery's language.
class TGalleryBackstage final : public TVelRibbonBackstage {
public:
    using TVelRibbonBackstage::TVelRibbonBackstage;

protected:
    QString BottomButtonCaption() const override
    {
        const QString caption = TVelRibbonBackstage::BottomButtonCaption();
        // GalleryQText takes UTF-8, so the caption goes there and back through it. The temporary
        // byte array lives until the end of the statement, which keeps the pointer valid during
        // the call.
        return GalleryScenes::GalleryQText(caption.toUtf8().constData());
    }
};

// Builds the File view on a plain host widget. The backstage works with a ribbon, so one is
// created and hidden: it carries the style preset and, for the compact scene, the presentation
// mode. The host owns both and is returned without being shown.
std::unique_ptr<QWidget> MakeBackstage(bool ADark, bool ACompact)
{
    auto host = std::make_unique<QWidget>();
    host->resize(900, 560);
    auto* ribbon = new TVelRibbon(host.get());
    ribbon->ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
    ribbon->hide();
    auto* backstage = new TGalleryBackstage(host.get());
    // Connected before the mode is switched, so the ribbon already knows its backstage when the
    // compact look is set.
    ribbon->SetBackstage(backstage);
    if (ACompact)
        ribbon->SetPresentationMode(rpmMacToolbar);
    const struct {
        const char* Caption;
        const char* Glyph;
    } pages[] = { { "Informationen", "info" }, { "Öffnen und exportieren", "folder_open" }, { "Drucken", "print" },
        { "Konto", "person" }, { "Optionen", "settings" } };
    for (const auto& page : pages) {
        auto* section = new TVelRibbonBackstageSection(backstage);
        section->SetCaption(GalleryScenes::GalleryQText(page.Caption));
        section->SetGlyph(QString::fromUtf8(page.Glyph));
        // The glyph name serves as the key, because it stays the same in every language.
        // string_view compares the characters; two plain pointers would compare addresses.
        if (std::string_view(page.Glyph) != "folder_open")
            continue;
        // Two command tiles on the selected page.
        const struct {
            const char* Caption;
            const char* Heading;
            const char* Description;
            const char* Glyph;
        } tiles[] = { { "Importieren", "Importieren/Exportieren", "Nachrichten und Kontakte aus Dateien holen oder in Dateien sichern.", "arrow_import" },
            { "Speichern", "Speichern unter", "Die ausgewählte Nachricht als Datei speichern.", "save" } };
        // The tiles are placed by hand from y = 24 in steps of 102, so the second one is at 126.
        int top = 24;
        for (const auto& entry : tiles) {
            auto* tile = new TVelRibbonBackstageAction(section);
            tile->SetCaption(GalleryScenes::GalleryQText(entry.Caption));
            tile->SetHeading(GalleryScenes::GalleryQText(entry.Heading));
            tile->SetDescription(GalleryScenes::GalleryQText(entry.Description));
            tile->SetGlyph(QString::fromUtf8(entry.Glyph));
            tile->move(24, top);
            top += 102;
        }
    }
    backstage->SetBottomButtonMode(bbmExit);
    backstage->SetBottomButtonVisible(true);
    backstage->SetBottomButtonSeparator(true);
    // Index 1 is "Öffnen und exportieren", the page that received the tiles. It can be selected
    // only now that the sections exist, and moving that entry in the table means changing this
    // number.
    backstage->SetActiveIndex(1);
    backstage->show();
    // The layout is run directly after the final settings, so the host is complete when it is
    // returned.
    backstage->UpdateLayout();
    return host;
}

const GalleryScenes::Registration backstageScene("ribbon.backstage", "the backstage: pages, a bottom group and the exit button",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeBackstage(AOptions.Dark, false); });
// Same content as the scene above; only the ribbon's presentation mode differs.
const GalleryScenes::Registration backstageCompact("ribbon.backstage-compact", "the backstage in the compact look of the single-row toolbar",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeBackstage(AOptions.Dark, true); });

}
