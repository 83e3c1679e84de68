// Toolbar controls in known states: a designer's tool area of four bands in two rows, the
// same area locked, single buttons in every style and state, and a menu-bar band.

#include "../GalleryScene.h"

#include "velToolBar/ControlBar.h"

#include <QtGui/QEnterEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace velToolBar;

namespace {

// Assembles toolbars from glyphs given as SVG path data and puts their buttons into fixed states.
// ToolArea builds the control bar that the plain and the locked scene share, with Band creating
// each of its four toolbars. The other two scenes use a toolbar without a control bar and
// therefore set the mode on the toolbar's own theme. Hovering is produced by a synthetic enter
// event, so no real mouse pointer is involved.
constexpr const char* GlyphNew = "M6 3h8l4 4v14H6z M14 3v4h4";
constexpr const char* GlyphOpen = "M3 7h6l2 2h10v10H3z";
constexpr const char* GlyphSave = "M5 4h11l3 3v13H5z M8 4v5h7V4 M8 20v-6h8v6";
constexpr const char* GlyphText = "M6 5h12 M12 5v14";
constexpr const char* GlyphImage = "M4 5h16v14H4z M4 16l5-5 4 4 3-3 4 4";
constexpr const char* GlyphTable = "M4 5h16v14H4z M4 10h16 M4 15h16 M10 5v14";
constexpr const char* GlyphBold = "M7 4h6a4 4 0 0 1 0 8H7z M7 12h7a4 4 0 0 1 0 8H7z";
// The lens is an arc that ends 0.01 beside its start, because an SVG arc with equal end points is
// not drawn at all. The final stroke, M10 7v6, is the upright of the plus sign and the only
// difference from the zoom-out glyph.
constexpr const char* GlyphZoomIn = "M10 4a6 6 0 1 0 0.01 0z M15 15l5 5 M7 10h6 M10 7v6";
constexpr const char* GlyphZoomOut = "M10 4a6 6 0 1 0 0.01 0z M15 15l5 5 M7 10h6";

// Sends the widget an enter event at its local point (4, 4), with the matching global position.
// sendEvent delivers the event before it returns, so the event may live on the stack; a posted one
// would have to be on the heap.
void Hover(QWidget* AWidget)
{
    QEnterEvent event(QPointF(4, 4), QPointF(4, 4), AWidget->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(AWidget, &event);
}

// Creates a toolbar as a child of the bar, which deletes it; the returned pointer is only for
// adding buttons. Rows count from 0.
TvelToolBar* Band(TvelControlBar* ABar, const char* AName, const char* ACaption, int ARow)
{
    auto* band = new TvelToolBar(ABar);
    band->setObjectName(AName);
    band->SetCaption(GalleryScenes::GalleryText(ACaption));
    band->SetRow(ARow);
    band->show();
    return band;
}

// Puts the Standard and Einfügen bands in row 0 and the Text and Zoom bands in row 1. The size and
// every button are in place before Arrange is called, so the layout works on the complete bands.
// The concrete type is returned because the locked scene still has to call SetLocked.
std::unique_ptr<TvelControlBar> ToolArea(const GalleryScenes::TSceneOptions& AOptions)
{
    auto bar = std::make_unique<TvelControlBar>();
    bar->Theme().SetMode(AOptions.Dark ? ttmDark : ttmLight);
    bar->resize(560, 34);
    TvelToolBar* standard = Band(bar.get(), "tbStandard", "Standard", 0);
    standard->AddButton(GlyphNew, GalleryScenes::GalleryText("Neu"), {});
    standard->AddButton(GlyphOpen, GalleryScenes::GalleryText("Öffnen"), {}, tbsDropDown);
    standard->AddButton(GlyphSave, GalleryScenes::GalleryText("Speichern"), {});
    TvelToolBar* insert = Band(bar.get(), "tbInsert", "Einfügen", 0);
    insert->AddButton(GlyphText, GalleryScenes::GalleryText("Text"), {});
    insert->AddButton(GlyphImage, GalleryScenes::GalleryText("Bild"), {});
    insert->AddSeparator();
    // The caption is a separate argument after the style and the hint text, and its display is
    // switched on through the button that AddButton returns.
    insert->AddButton(GlyphTable, GalleryScenes::GalleryText("Tabelle"), {}, tbsButton, GalleryScenes::GalleryText("Tabelle"))->SetShowCaption(true);
    TvelToolBar* text = Band(bar.get(), "tbText", "Text", 1);
    TvelToolButton* bold = text->AddButton(GlyphBold, GalleryScenes::GalleryText("Fett"), {}, tbsCheck);
    bold->SetDown(true);
    auto* font = new QLineEdit(QStringLiteral("Arial"));
    font->resize(90, 22);
    text->AddControl(font, 90);
    TvelToolBar* zoom = Band(bar.get(), "tbZoom", "Zoom", 1);
    zoom->AddButton(GlyphZoomIn, GalleryScenes::GalleryText("Vergrößern"), {});
    zoom->AddButton(GlyphZoomOut, GalleryScenes::GalleryText("Verkleinern"), {});
    bar->Arrange();
    return bar;
}

// The written return type turns the control bar pointer from ToolArea into the unique_ptr<QWidget>
// of the scene.
const GalleryScenes::Registration area("toolbar.area",
    "control bar: four bands in two rows, a drop-down, a checked button and a field",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> { return ToolArea(AOptions); });

const GalleryScenes::Registration locked("toolbar.locked",
    "control bar locked: no grips, bands packed closer",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto bar = ToolArea(AOptions);
        // The lock is set on an area that ToolArea has already arranged, so both scenes start from
        // the same layout.
        bar->SetLocked(true);
        return bar;
    });

// One band of buttons in their states: plain, hovered, checked, checked and hovered,
// drop-down hovered, menu with glyph, caption beside a glyph, caption only, disabled.
const GalleryScenes::Registration buttons("toolbar.buttons",
    "tool buttons: plain, hovered, checked, drop-down, menu, captions, disabled",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<QWidget>();
        // Lets Qt fill the host with the Window colour of its palette. That colour is set to the
        // band's surface below, so the margin around the band looks like the band itself.
        host->setAutoFillBackground(true);
        auto* band = new TvelToolBar(host.get());
        band->OwnTheme().SetMode(AOptions.Dark ? ttmDark : ttmLight);
        QPalette p = host->palette();
        // Read after SetMode, as the surface colour depends on the light or dark mode. fromRgba
        // keeps the alpha part of the value.
        p.setColor(QPalette::Window, QColor::fromRgba(band->OwnTheme().Surface()));
        host->setPalette(p);
        band->move(8, 8);
        band->AddButton(GlyphNew, GalleryScenes::GalleryText("Neu"), {});
        Hover(band->AddButton(GlyphOpen, GalleryScenes::GalleryText("Öffnen"), {}));
        band->AddButton(GlyphBold, GalleryScenes::GalleryText("Fett"), {}, tbsCheck)->SetDown(true);
        // Kept in a variable because two calls follow: the button is first checked and then
        // hovered, which gives the combined state.
        TvelToolButton* checkedHover = band->AddButton(GlyphText, GalleryScenes::GalleryText("Text"), {}, tbsCheck);
        checkedHover->SetDown(true);
        Hover(checkedHover);
        band->AddSeparator();
        Hover(band->AddButton(GlyphSave, GalleryScenes::GalleryText("Speichern"), {}, tbsDropDown));
        band->AddButton(GlyphImage, GalleryScenes::GalleryText("Bild"), {}, tbsMenu);
        band->AddButton(GlyphTable, GalleryScenes::GalleryText("Tabelle"), {}, tbsButton, GalleryScenes::GalleryText("Tabelle"))->SetShowCaption(true);
        // Empty glyph and hint texts leave the caption as the button's only content.
        band->AddButton("", "", {}, tbsButton, GalleryScenes::GalleryText("Datei"));
        band->AddButton(GlyphSave, GalleryScenes::GalleryText("Speichern"), {})->setEnabled(false);
        band->AddButton("", "", {}, tbsButton, GalleryScenes::GalleryText("Gesperrt"))->setEnabled(false);
        // Measured after the last button was added. The band sits at (8, 8), so 16 more pixels
        // leave 8 on each side: a band 300 wide gives a host of 316.
        host->resize(band->width() + 16, band->height() + 16);
        return host;
    });

const GalleryScenes::Registration menuBar("toolbar.menubar",
    "menu-bar band: flat, captions that open menus",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The band has no parent and is itself the widget the scene returns.
        auto band = std::make_unique<TvelToolBar>();
        band->OwnTheme().SetMode(AOptions.Dark ? ttmDark : ttmLight);
        band->SetBarStyle(tbbMenuBar);
        band->resize(420, 28);
        // Every entry is a menu-style button with a caption and no glyph, added in the order of
        // the list.
        for (const char* caption : {"Datei", "Bearbeiten", "Ansicht", "Einfügen", "Hilfe"})
            band->AddButton("", "", {}, tbsMenu, GalleryScenes::GalleryText(caption));
        Hover(band->children().at(1) ? static_cast<QWidget*>(band->children().at(1)) : band.get());
        return band;
    });

}
