// Docking controls in known states: tab groups (active and inactive, with icons, close boxes,
// accent colours, the pin button and an overflowing tab row), drawn by a small stand-in
// manager that answers the controls' look-ups and ignores their reports.

#include "../GalleryScene.h"

#include "UI/Views/Theme.h"

#include "velDockManager/Indicators.h"
#include "velDockManager/InnerWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/ManagerBase.h"
#include "velDockManager/Panel.h"
#include "velDockManager/TabGroup.h"
#include "velDockManager/Theme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <memory>
#include <vector>

using namespace velDockManager;

namespace {

class TSceneManager final : public TvelDockManagerBase {
public:
    explicit TSceneManager(bool ADark)
    {
        // The program gives its dock managers the theme controller's palette, not the
        // library's own dark mode: the scene shows the same.
        const Velmora::UI::TVelmoraThemePalette M
            = Velmora::UI::TVelmoraThemeController::PaletteFor(ADark ? Velmora::UI::vvsDark : Velmora::UI::vvsLight);
        TvelDockPalette program;
        program.Accent = M.AccentColor;
        program.Header = M.SecondaryColor;
        program.Content = M.ContentColor;
        program.Surface = M.NavigationColor;
        program.Border = M.BorderColor;
        program.Line = M.ListLineColor;
        program.Text = M.TextColor;
        program.TextMuted = M.MutedTextColor;
        program.Selection = M.SelectedColor;
        program.Hover = M.HoverColor;
        program.AccentText = 0xFFFFFFFF;
        Theme.ApplyPalette(program);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor::fromRgba(Theme.Background()));
        setPalette(p);
    }

    TvelDockTheme Theme;
    std::vector<std::unique_ptr<TvelDockPanel>> Panels;
    std::string ActiveGroup;

    TvelDockPanel* AddPanel(const std::string& AId, const std::string& ACaption, QRgb AIconColour = 0)
    {
        auto* label = new QLabel(QString::fromStdString(ACaption));
        label->setAlignment(Qt::AlignCenter);
        Panels.push_back(std::make_unique<TvelDockPanel>(AId, label, ACaption));
        Panels.back()->SetOwnsContent(true);
        if (AIconColour != 0) {
            QPixmap icon(16, 16);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromRgba(AIconColour));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
            painter.end();
            Panels.back()->SetIcon(icon);
        }
        return Panels.back().get();
    }

    TvelDockTabGroup* AddGroup(const std::string& AId, const std::vector<std::string>& APanels, int AActive,
        const QRect& AGeometry)
    {
        TvelDockTabNode node(AId);
        for (const auto& id : APanels)
            node.Insert(-1, id);
        node.SetActiveIndex(AActive);
        auto* group = new TvelDockTabGroup(this, this);
        group->setGeometry(AGeometry);
        group->Sync(node);
        return group;
    }

    TvelDockTheme& GetTheme() override { return Theme; }
    TvelDockPanel* FindPanel(const std::string& AId) override
    {
        for (auto& panel : Panels)
            if (SameDockId(panel->Id(), AId))
                return panel.get();
        return nullptr;
    }
    bool IsActiveGroup(const std::string& AGroupId) override { return SameDockId(AGroupId, ActiveGroup); }
    bool IsDragging() override { return false; }
    void HandleGroupActivate(const std::string&) override {}
    void HandleTabActivate(const std::string&) override {}
    void HandleTabClose(const std::string&) override {}
    void HandleTabDoubleClick(const std::string&) override {}
    void HandleTabReorder(const std::string&, int) override {}
    void HandleDragBegin(const std::string&, QPointF) override {}
    void HandleDragMove(QPointF) override {}
    void HandleDragEnd(QPointF, bool) override {}
    std::vector<float> HandleSplitterBegin(TvelDockSplitNode*) override { return {}; }
    void HandleSplitterMove(TvelDockSplitNode*, int, const std::vector<float>&, float) override {}
    void HandleSplitterEnd(TvelDockSplitNode*) override {}
    void HandleSplitterReset(TvelDockSplitNode*, int) override {}
    void HandleSiteResized(const std::string&) override {}
    void HandlePinClick(const std::string&, const std::string&) override {}
    void HandleAutoHideHover(const std::string&) override {}
    void HandleAutoHideClick(const std::string&) override {}
    void HandleFlyoutResize(float) override {}
};

// A dock manager of the scene's theme at the size of a small mail window.
std::unique_ptr<TvelDockManager> SceneDock(const GalleryScenes::TSceneOptions& AOptions)
{
    auto dock = std::make_unique<TvelDockManager>();
    dock->Theme().SetMode(AOptions.Dark ? tmDark : tmLight);
    dock->resize(900, 520);
    return dock;
}

// The scene's frames go with their panels (a manager frees only the contents its panels own).
void OwnTheFrames(TvelDockManager& ADock)
{
    for (int i = 0; i < ADock.PanelCount(); ++i)
        ADock.Panels(i)->SetOwnsContent(true);
}

QLabel* SceneFrame(const char* AText)
{
    auto* label = new QLabel(GalleryScenes::GalleryQText(AText));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Four groups: the focused one with icons and close boxes, an inactive one whose active
// panel has an accent colour, one with the pin button, and one whose tabs overflow.
const GalleryScenes::Registration tabGroups("dock.tabgroups",
    "tab groups: focused, inactive with accent, with pin, overflowing",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto manager = std::make_unique<TSceneManager>(AOptions.Dark);
        manager->resize(640, 400);
        manager->AddPanel("inbox", GalleryScenes::GalleryText("Posteingang"), 0xFF1264A3);
        manager->AddPanel("drafts", GalleryScenes::GalleryText("Entwürfe"), 0xFF6C9BC1);
        manager->AddPanel("sent", GalleryScenes::GalleryText("Gesendet"));
        manager->AddPanel("calendar", GalleryScenes::GalleryText("Kalender"), 0xFFD04040)->SetAccentColor(0xFFD04040);
        manager->AddPanel("tasks", GalleryScenes::GalleryText("Aufgaben"));
        manager->AddPanel("folders", GalleryScenes::GalleryText("Ordner"))->SetCanClose(false);
        for (const char* id : {"n1", "n2", "n3", "n4", "n5"})
            manager->AddPanel(id, std::string("Notiz ") + id[1]);
        manager->ActiveGroup = "g1";
        manager->AddGroup("g1", {"inbox", "drafts", "sent"}, 0, QRect(8, 8, 400, 180));
        manager->AddGroup("g2", {"calendar", "tasks"}, 0, QRect(416, 8, 216, 180));
        manager->AddGroup("g3", {"folders"}, 0, QRect(8, 196, 240, 196))->SetShowPin(true);
        manager->AddGroup("g4", {"n1", "n2", "n3", "n4", "n5"}, 3, QRect(256, 196, 376, 196));
        return manager;
    });

// The dock manager as a mail window arranges it: navigation at the left (0.16), the message
// list with a second tab, the preview at its right (0.56), and one panel floating as an inner
// window over the main area.
const GalleryScenes::Registration manager("dock.manager",
    "dock manager: three groups, two splitters and an inner window",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto dock = SceneDock(AOptions);
        dock->AddFrame("nav", SceneFrame("Ordner"), GalleryScenes::GalleryText("Ordner"));
        dock->AddFrame("mail-list", SceneFrame("Nachrichten"), GalleryScenes::GalleryText("Nachrichten"));
        dock->AddFrame("preview", SceneFrame("Vorschau"), GalleryScenes::GalleryText("Vorschau"));
        dock->AddFrame("search", SceneFrame("Suche"), GalleryScenes::GalleryText("Suche"));
        dock->AddFrame("notes", SceneFrame("Notizen"), GalleryScenes::GalleryText("Notizen"));
        dock->Dock("nav", dkLeft, "", 0.16);
        dock->Dock("preview", dkRight, "mail-list", 0.56);
        dock->FloatPanelInside("notes", QRectF(420, 260, 300, 200));
        dock->ActivatePanel("preview");
        OwnTheFrames(*dock);
        return dock;
    });

// The drop indicators as a drag over the message list shows them: the site's edge buttons,
// the group cross with its right button hot and the preview of the right half.
const GalleryScenes::Registration indicators("dock.indicators",
    "drop indicators over a group: site buttons, group cross, hot button and preview",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto manager = std::make_unique<TSceneManager>(AOptions.Dark);
        manager->resize(640, 400);
        manager->AddPanel("nav", GalleryScenes::GalleryText("Ordner"));
        manager->AddPanel("list", GalleryScenes::GalleryText("Nachrichten"), 0xFF1264A3);
        manager->AddGroup("g1", {"nav"}, 0, QRect(0, 0, 200, 400));
        manager->AddGroup("g2", {"list"}, 0, QRect(203, 0, 437, 400));
        auto* overlay = new TvelDockIndicatorOverlay(manager.get(), manager.get());
        overlay->setGeometry(0, 0, 640, 400);
        overlay->Configure(true, QRectF(203, 0, 437, 400), true, true);
        overlay->SetFeedback(MakeIndicatorHit(ikGroup, dkRight), true, QRectF(421.5, 0, 218.5, 400), false, {});
        overlay->raise();
        return manager;
    });

// Auto-hidden panels: the folder pane on the left strip slid out in the flyout, two panels
// hidden together and one alone on the right strip.
const GalleryScenes::Registration autoHide("dock.autohide",
    "dock manager: auto-hide strips on two sides and an open flyout",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto dock = SceneDock(AOptions);
        dock->AddFrame("mail-list", SceneFrame("Nachrichten"), GalleryScenes::GalleryText("Nachrichten"));
        dock->AddPanel("nav", SceneFrame("Ordner"), GalleryScenes::GalleryText("Ordner"), dkLeft, "");
        dock->AddPanel("search", SceneFrame("Suche"), GalleryScenes::GalleryText("Suche"), dkRight, "");
        dock->AddPanel("notes", SceneFrame("Notizen"), GalleryScenes::GalleryText("Notizen"), dkCenter, "search");
        dock->AddPanel("tasks", SceneFrame("Aufgaben"), GalleryScenes::GalleryText("Aufgaben"), dkRight, "");
        dock->AutoHidePanel("search");
        dock->AutoHidePanel("tasks");
        dock->AutoHidePanel("nav");
        dock->ShowAutoHidePanel("nav");
        OwnTheFrames(*dock);
        return dock;
    });

// A saved arrangement read back into a fresh manager: the layout string of one manager
// (groups, shares, an auto-hidden panel) loaded into another with the same panels.
const GalleryScenes::Registration restored("dock.restored",
    "dock manager: an arrangement saved as a layout string and loaded into a new manager",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto build = [&AOptions] {
            auto dock = SceneDock(AOptions);
            for (const char* id : {"nav", "mail-list", "preview", "notes"})
                dock->AddFrame(id, SceneFrame(id), id);
            OwnTheFrames(*dock);
            return dock;
        };
        auto source = build();
        source->Dock("preview", dkBottom, "mail-list", 0.6);
        source->Dock("nav", dkLeft, "", 0.22);
        source->AutoHidePanel("notes");
        auto dock = build();
        dock->LoadLayoutFromString(source->SaveLayoutToString());
        return dock;
    });

} // namespace
