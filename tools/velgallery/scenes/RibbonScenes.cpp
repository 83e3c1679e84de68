// The ribbon suite's scenes: its controls in their states, in the light and the dark style.

#include "../GalleryScene.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Types.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velRibbon;

// Captions drawn through the shared text caches in every alignment, with word wrap and
// right to left, each in its frame: where the text sits and where it is cut shows at a glance.
class TCaptionSheet final : public QWidget {
public:
    // The width follows from the boxes below: the right to left box ends at 212 + 200 = 412, and 8
    // pixels of margin make 420.
    QSize sizeHint() const override { return {420, 250}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QFont font = painter.font();
        SetFontSizePx(font, 12);
        painter.setFont(font);
        // The same three values serve both directions: the column picks the horizontal alignment,
        // the row the vertical one. Row 0, column 2 is therefore trailing and at the top.
        const TTextAlign aligns[3] = {taLeading, taCenter, taTrailing};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                // Boxes of 128 x 36 on a grid of 136 x 44 leave gaps of 8 pixels. Column 2 in row
                // 1 starts at 8 + 272 = 280 and 8 + 44 = 52, and the last row ends at 132, above
                // the boxes that start at 144.
                const QRectF box(8 + column * 136, 8 + row * 44, 128, 36);
                painter.setPen(palette().color(QPalette::Mid));
                // The frame needs its own pen, and the text color is set again before the caption,
                // since both use the same painter.
                painter.drawRect(box);
                painter.setPen(palette().color(QPalette::WindowText));
                DrawCachedText(&painter, box, GalleryScenes::GalleryQText("Posteingang"), false, 1, ftNone, aligns[column], aligns[row]);
            }
        // The narrow box tries a caption in only 60 pixels without word wrap, the next one a
        // longer caption with wrap in 120 x 48, and the third the right to left flag with leading
        // alignment.
        const QRectF narrow(8, 144, 60, 36);
        const QRectF wrapped(80, 144, 120, 48);
        const QRectF rightToLeft(212, 144, 200, 36);
        painter.setPen(palette().color(QPalette::Mid));
        for (const QRectF& box : {narrow, wrapped, rightToLeft})
            painter.drawRect(box);
        painter.setPen(palette().color(QPalette::WindowText));
        DrawCachedText(&painter, narrow, GalleryScenes::GalleryQText("Weiterleiten"), false, 1, ftNone, taCenter, taCenter);
        DrawCachedText(&painter, wrapped, GalleryScenes::GalleryQText("Als gelesen markieren"), true, 1, ftNone, taCenter, taCenter);
        DrawCachedText(&painter, rightToLeft, GalleryScenes::GalleryQText("Antworten"), false, 0.6, ftRightToLeft, taLeading, taCenter);
        painter.setPen(palette().color(QPalette::WindowText));
        // Both widths are taken for the same caption with the same arguments and printed with two
        // decimals, so a difference between measuring and estimating can be read off the sheet.
        const QString measured = QStringLiteral("Start: %1 px, estimated %2 px")
                                     .arg(MeasureCaptionWidth(GalleryScenes::GalleryQText("Start"), 12, 0, 0, fsBold), 0, 'f', 2)
                                     .arg(EstimateCaptionWidth(GalleryScenes::GalleryQText("Start"), 12, 0, 0, fsBold), 0, 'f', 2);
        DrawCachedText(&painter, QRectF(8, 204, 404, 36), measured, false, 1, ftNone, taLeading, taCenter);
    }
};

// A borderless window with resize handles along its edges and corners and a size grip: shown
// (velgallery --scene ribbon.frameless-window) it resizes from its edges and moves by a drag
// on its top strip, through the window manager where there is one.
class TFramelessWindow final : public QWidget {
public:
    TFramelessWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        // Seven handles, in the order of the rectangles in resizeEvent, which pairs them by index.
        // The bottom right corner is not in the list because the size grip takes that place.
        const TVelRibbonResizeEdge edges[] = {vreLeft, vreTop, vreRight, vreBottom, vreTopLeft, vreTopRight, vreBottomLeft};
        for (TVelRibbonResizeEdge edge : edges) {
            // The window is the parent and deletes the handles; the vector only remembers them for
            // placing.
            auto* handle = new TVelRibbonResizeHandle(this);
            handle->SetResizeEdge(edge);
            FHandles.push_back(handle);
        }
        // Created after the handles, so it lies above the right edge handle, which runs down into
        // the grip's square.
        FGrip = new TVelRibbonSizeGripHandle(this);
        // Keeps the edge rectangles positive: at 160 x 100 the bottom handle is still 160 - 8 - 16
        // = 136 pixels wide.
        setMinimumSize(160, 100);
    }
    QSize sizeHint() const override { return {400, 300}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Handles are b pixels thick and the straight ones leave out the corners, so that a corner
        // keeps its diagonal direction.
        const int w = width(), h = height(), b = 4;
        // One rectangle for each entry of the edges list in the constructor, in the same order;
        // change both together. At 400 x 300 the left handle is 4 x 292 from y = 4, and the bottom
        // one runs from x = 4 to 380, just short of the grip at 384.
        const QRect places[] = {{0, b, b, h - 2 * b},         {b, 0, w - 2 * b, b}, {w - b, b, b, h - 2 * b},
                                {b, h - b, w - 2 * b - 16, b}, {0, 0, b, b},         {w - b, 0, b, b},
                                {0, h - b, b, b}};
        for (std::size_t i = 0; i < FHandles.size(); ++i)
            FHandles[i]->setGeometry(places[i]);
        FGrip->setGeometry(w - 16, h - 16, 16, 16);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        // The strip of 30 pixels is the drag area; the mouse handlers below test against the same
        // height.
        painter.fillRect(QRect(0, 0, width(), 30), palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        // Only a left press inside the strip starts a move. The position is local for the test,
        // while the move itself is given the global one.
        if (AEvent->button() == Qt::LeftButton && AEvent->position().y() < 30)
            StartNativeFormMove(this, AEvent->globalPosition());
    }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->position().y() < 30)
            ToggleFormMaximized(this);
    }

private:
    // In the order of the edges list; owned by the window as child widgets.
    std::vector<TVelRibbonResizeHandle*> FHandles;
    TVelRibbonSizeGripHandle* FGrip = nullptr;
};

// The scene ignores its options: size and colors come from the widget's own size hint and palette.
const GalleryScenes::Registration frameless("ribbon.frameless-window", "a borderless window with resize handles and a size grip",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TFramelessWindow>(); });

// Ribbon buttons in their states on a ribbon of the White style (Black with --dark): small and
// large, checked, hot, pressed, disabled, with a badge, and an open split button.
class TButtonSheet final : public TVelRibbon {
public:
    // Lays the buttons out by hand in fixed rows, without pages or groups, and sets the states
    // that buttons keep by themselves. The hover states and the open drop-down wait for showEvent.
    explicit TButtonSheet(bool ADark)
    {
        ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        struct TEntry {
            const char* Caption;
            const char* Glyph;
            TVelRibbonButtonLayout Layout;
        };
        const TEntry large[] = {{"Neue E-Mail", "mail", blLarge}, {"Antworten", "arrow_reply", blLarge},
                                {"Weiterleiten", "Forward", blLarge}, {"Als gelesen markieren", "mail_read", blLarge},
                                {"Löschen", "Delete", blLarge}};
        double x = 8;
        for (const TEntry& entry : large) {
            auto* button = Add(entry.Caption, entry.Glyph, entry.Layout);
            // The preferred width is read after Add has set layout, caption and glyph. The running
            // x stays a double and is cut only here: with a width of 60.5 the second button starts
            // at 72.5 and is placed at 72.
            button->setGeometry(static_cast<int>(x), 8, static_cast<int>(button->PreferredWidth()), 84);
            x += button->PreferredWidth() + 4;
            FLarge.push_back(button);
        }
        // The indexes refer to the order of the table above: 1 is "Antworten", 4 is "Löschen".
        // Reordering the table moves the states to other buttons.
        FLarge[1]->SetChecked(true);
        FLarge[4]->setEnabled(false);
        const TEntry small[] = {{"Kennzeichnen", "flag", blSmall}, {"Verschieben", "folder_arrow_right", blSmall},
                                {"Ungelesen", "mail_unread", blSmall}, {"Regeln", "", blSmall}};
        for (int i = 0; i < 4; ++i) {
            auto* button = Add(small[i].Caption, small[i].Glyph, small[i].Layout);
            // Only the third small button gets a badge, and it gets it before its preferred width
            // is read below.
            if (i == 2)
                button->SetBadge(QStringLiteral("12"));
            // Fills column by column, two buttons each: i = 2 gives column 1, row 0 at (138, 100),
            // i = 3 the place below it at (138, 126).
            button->setGeometry(8 + (i / 2) * 130, 100 + (i % 2) * 26, static_cast<int>(button->PreferredWidth()), 24);
            FSmall.push_back(button);
        }
        FSmall[3]->SetChecked(true);
        FPanel = new QWidget(this);
        FPanel->hide();
        FSplit = Add("Kategorisieren", "tag", blSmall);
        FSplit->SetSplitButton(true);
        FSplit->SetDropDownControl(FPanel);
        // Third column, to the right of the small buttons at 8 and 138. The 18 pixels are added to
        // the preferred width to give the split button more room.
        FSplit->setGeometry(270, 100, static_cast<int>(FSplit->PreferredWidth()) + 18, 24);
    }
    QSize sizeHint() const override { return {440, 160}; }

protected:
    void showEvent(QShowEvent*) override
    {
        // Hot and pressed states as the pointer would leave them.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        // sendEvent delivers at once and does not take the event over, so one event on the stack
        // can serve both buttons. They are "Weiterleiten" among the large and "Kennzeichnen" among
        // the small ones.
        QCoreApplication::sendEvent(FLarge[2], &enter);
        QCoreApplication::sendEvent(FSmall[0], &enter);
        // One pixel at the corner and below its siblings: the panel is visible to the split button
        // but covers nothing in the picture.
        FPanel->setGeometry(0, 0, 1, 1);
        FPanel->show();
        FPanel->lower();
    }
    void paintEvent(QPaintEvent*) override
    {
        // Replaces the ribbon's own painting. The base is deliberately not called, which leaves a
        // plain surface in the style's color with the buttons as child widgets on it.
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(Colors().SurfaceColor));
    }

private:
    // Creates a button as a child of the sheet, which owns it. Position and size are left to the
    // caller, who needs the finished caption and glyph for the width. An empty glyph name, as for
    // "Regeln", gives a button without one.
    TVelRibbonButton* Add(const char* ACaption, const char* AGlyph, TVelRibbonButtonLayout ALayout)
    {
        auto* button = new TVelRibbonButton(this);
        button->SetLayout(ALayout);
        button->SetCaption(GalleryScenes::GalleryQText(ACaption));
        button->SetGlyph(QString::fromUtf8(AGlyph));
        return button;
    }
    // Not owning: the buttons belong to the sheet, and the lists exist so that states can be set
    // by index.
    std::vector<TVelRibbonButton*> FLarge;
    std::vector<TVelRibbonButton*> FSmall;
    TVelRibbonButton* FSplit = nullptr;
    QWidget* FPanel = nullptr;
};

const GalleryScenes::Registration buttons("ribbon.buttons", "ribbon buttons, small and large, in their states",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TButtonSheet>(AOptions.Dark); });

// Fills in a command button for a group, bar or menu and shows it. A caller that needs a special
// kind, such as a menu button, passes it as AButton; AParent is then not used, so that button must
// already have been created with the right parent. The result allows a further setting in the same
// statement, as with SetChecked.
TVelRibbonButton* AddCommand(QWidget* AParent, const char* ACaption, const char* AGlyph, TVelRibbonButtonLayout ALayout,
                             TVelRibbonButton* AButton = nullptr)
{
    TVelRibbonButton* button = AButton ? AButton : new TVelRibbonButton(AParent);
    button->SetLayout(ALayout);
    button->SetCaption(GalleryScenes::GalleryQText(ACaption));
    button->SetGlyph(QString::fromUtf8(AGlyph));
    // While the parent is not on screen yet this only marks the button as wanted; it appears
    // together with its parent.
    button->show();
    return button;
}

// A ribbon page with three groups, a quick-access bar above it and, on the right, an open
// popup menu of a menu button: the page drops its last group when the scene is narrow
// (--size 420x200).
class TPageSheet final : public TVelRibbon {
public:
    explicit TPageSheet(bool ADark)
    {
        // The style is set before the bar, the page and the menu are created as children of this
        // ribbon.
        ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        FBar = new TVelRibbonQuickAccessBar(this);
        // The quick-access buttons have no caption, only a glyph.
        for (const char* glyph : {"Save", "arrow_undo", "arrow_redo"})
            AddCommand(FBar, "", glyph, blSmall);
        FPage = new TVelRibbonPage(this);
        auto* create = new TVelRibbonGroup(FPage);
        create->SetCaption(GalleryScenes::GalleryQText("Neu"));
        AddCommand(create, "Neue E-Mail", "mail", blLarge);
        // The menu button is created with the group as its parent, since AddCommand does not
        // parent a button that is passed in.
        AddCommand(create, "Neue Elemente", "add", blLarge, new TVelRibbonMenuButton(create));
        create->show();
        auto* respond = new TVelRibbonGroup(FPage);
        respond->SetCaption(GalleryScenes::GalleryQText("Antworten"));
        respond->SetOptionButtonVisible(true);
        // Creation order matters in this group: one large command, then the separator, then four
        // small commands.
        AddCommand(respond, "Antworten", "arrow_reply", blLarge);
        (new TVelRibbonSeparator(respond))->show();
        AddCommand(respond, "Allen antworten", "arrow_reply_all", blSmall);
        AddCommand(respond, "Weiterleiten", "Forward", blSmall)->SetChecked(true);
        AddCommand(respond, "Besprechung", "calendar", blSmall);
        AddCommand(respond, "Mehr", "more_horizontal", blSmall);
        respond->show();
        auto* tags = new TVelRibbonGroup(FPage);
        tags->SetCaption(GalleryScenes::GalleryQText("Kategorien"));
        tags->SetCompact(true);
        AddCommand(tags, "Kennzeichnen", "flag", blSmall);
        AddCommand(tags, "Ungelesen", "mail_unread", blSmall);
        tags->show();
        FPage->show();

        // The menu is a child of the sheet, not a window of its own, so it becomes part of the
        // scene's picture.
        FMenu = new TVelRibbonPopupMenu(this);
        FMenu->resize(180, 120);
        for (const char* caption : {"E-Mail", "Termin", "Kontakt", "Aufgabe"})
            AddCommand(FMenu, caption, "", blSmall);
        // Connected to the menu once its four entries are in; showEvent opens the menu through
        // this button.
        FOpener = new TVelRibbonMenuButton(this);
        AddCommand(this, "Neue Elemente", "add", blSmall, FOpener);
        FOpener->SetDropDownControl(FMenu);
    }
    QSize sizeHint() const override { return {760, 240}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        FBar->setGeometry(4, 2, 90, 28);
        FBar->UpdateLayout();
        // 220 pixels on the right stay free for the opener and the menu of 180. A width of 760
        // gives a page of 540 and 420 gives 200; below 320 the page stays at 100.
        const int pageWidth = std::max(100, width() - 220);
        FPage->setGeometry(0, 34, pageWidth, 96);
        // Called after the new geometry, so that the groups are arranged for this width. Here the
        // page decides what still fits.
        FPage->UpdateLayout();
        // The opener follows the page's right edge at a distance of 10 pixels, so it has to be
        // placed after the page width is known.
        FOpener->setGeometry(pageWidth + 10, 40, static_cast<int>(FOpener->PreferredWidth()), 24);
    }
    void showEvent(QShowEvent*) override
    {
        // Runs the command only while the menu is hidden, so a repeated show event does not run it
        // again on an open menu. Qt sends the first resize event before the show event, so the
        // opener already has its place.
        if (FMenu->isHidden())
            FOpener->ExecuteCommand(true);
    }
    void paintEvent(QPaintEvent*) override
    {
        // Paints only the header color in place of the ribbon's own drawing; bar, page, opener and
        // menu are child widgets and paint themselves.
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(Colors().HeaderColor));
    }

private:
    TVelRibbonQuickAccessBar* FBar = nullptr;
    TVelRibbonPage* FPage = nullptr;
    TVelRibbonPopupMenu* FMenu = nullptr;
    TVelRibbonMenuButton* FOpener = nullptr;
};

const GalleryScenes::Registration page("ribbon.page", "a ribbon page with groups, a quick-access bar and an open menu",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TPageSheet>(AOptions.Dark); });

// A whole ribbon as a mail window shows it: title bar with quick-access bar and window buttons,
// File button, tabs with glyphs and shortcut hints, and the Start page. One scene per style
// preset in the classic and the single-row look (the single-row look dark with --dark).
std::unique_ptr<QWidget> MakeRibbon(TVelRibbonStyle AStyle, bool ASingleRow, bool ADark)
{
    auto ribbon = std::make_unique<TVelRibbon>();
    ribbon->resize(900, 166);
    ribbon->ApplyStylePreset(AStyle);
    ribbon->SetCaption(GalleryScenes::GalleryQText("Posteingang - Velmora"));
    ribbon->SetAppButtonCaption(GalleryScenes::GalleryQText("Datei"));
    ribbon->SetShowWindowButtons(true);
    // ADark acts only on this theme. The style preset comes from AStyle, so the classic scenes
    // keep their preset whatever the option says.
    ribbon->SetMacTheme(ADark ? rmtDark : rmtLight);
    // Parented to the ribbon, which deletes it; the same holds for the pages and, through them,
    // for the groups and buttons.
    auto* bar = new TVelRibbonQuickAccessBar(ribbon.get());
    for (const char* glyph : {"Save", "arrow_undo", "arrow_redo"})
        AddCommand(bar, "", glyph, blSmall);
    bar->show();
    const struct {
        const char* Caption;
        const char* Glyph;
        const char* Hint;
    } tabs[] = {{"Start", "home", "S"}, {"Senden/Empfangen", "arrow_sync", "R"}, {"Ordner", "folder", ""}, {"Ansicht", "eye", "A"}};
    // Each entry becomes a page with a tab. An empty hint, as for "Ordner", is passed on like the
    // others.
    for (const auto& tab : tabs) {
        auto* page = new TVelRibbonPage(ribbon.get());
        page->SetCaption(GalleryScenes::GalleryQText(tab.Caption));
        page->SetGlyph(QString::fromUtf8(tab.Glyph));
        page->SetShortCutHint(QString::fromUtf8(tab.Hint));
        // Compares the text in the table, not the caption shown, so the test holds when
        // GalleryQText returns another language. std::string makes it a comparison of contents
        // instead of pointers. The other three pages stay without groups.
        if (std::string(tab.Caption) != "Start")
            continue;
        auto* create = new TVelRibbonGroup(page);
        create->SetCaption(GalleryScenes::GalleryQText("Neu"));
        AddCommand(create, "Neue E-Mail", "mail", blLarge);
        AddCommand(create, "Neue Elemente", "add", blLarge, new TVelRibbonMenuButton(create));
        create->show();
        auto* remove = new TVelRibbonGroup(page);
        remove->SetCaption(GalleryScenes::GalleryQText("Löschen"));
        // Three small commands followed by a large one, the reverse of the usual order, show that
        // a group can mix the sizes either way.
        AddCommand(remove, "Ignorieren", "mail_prohibited", blSmall);
        AddCommand(remove, "Aufräumen", "broom", blSmall);
        AddCommand(remove, "Junk-E-Mail", "shield_error", blSmall);
        AddCommand(remove, "Löschen", "Delete", blLarge);
        remove->show();
        auto* respond = new TVelRibbonGroup(page);
        respond->SetCaption(GalleryScenes::GalleryQText("Antworten"));
        AddCommand(respond, "Antworten", "arrow_reply", blLarge);
        AddCommand(respond, "Allen antworten", "arrow_reply_all", blLarge);
        AddCommand(respond, "Weiterleiten", "Forward", blLarge);
        respond->show();
        auto* tags = new TVelRibbonGroup(page);
        tags->SetCaption(GalleryScenes::GalleryQText("Kategorien"));
        AddCommand(tags, "Ungelesen/Gelesen", "mail_unread", blSmall);
        AddCommand(tags, "Kategorisieren", "tag", blSmall);
        AddCommand(tags, "Nachverfolgung", "flag", blSmall)->SetChecked(true);
        tags->show();
    }
    // The ribbon takes its new children in once the event loop runs; do it now.
    ribbon->RefreshPages();
    // The presentation mode is switched once the pages are known to the ribbon, and the layout
    // below then runs once for the final mode.
    if (ASingleRow)
        ribbon->SetPresentationMode(rpmMacToolbar);
    ribbon->UpdateLayout();
    return ribbon;
}

// Registers the whole ribbon in two looks for each style preset: four presets give eight scenes.
// The constructor does the work, so the one object below is enough, and it keeps the registrations
// alive.
struct TRibbonSceneRegistrations {
    // Held by pointer, so the registrations keep their addresses while the vector grows.
    std::vector<std::unique_ptr<GalleryScenes::Registration>> All;
    TRibbonSceneRegistrations()
    {
        const struct {
            const char* Name;
            TVelRibbonStyle Style;
        } presets[] = {{"white", vrsStyle2026White}, {"gray", vrsStyle2026Gray}, {"black", vrsStyle2026Black}, {"pink", vrsStyle2026Pink}};
        for (const auto& preset : presets)
            for (bool singleRow : {false, true}) {
                // The classic look has the bare name and the other a suffix: "gray" gives
                // "ribbon.gray" and "ribbon.gray-single-row". A new row in the table therefore
                // brings two scenes.
                const std::string name = std::string("ribbon.") + preset.Name + (singleRow ? "-single-row" : "");
                // Copied into a local and captured by value: the lambda runs when the scene is
                // asked for, long after the table and the loop variables are gone.
                const TVelRibbonStyle style = preset.Style;
                All.push_back(std::make_unique<GalleryScenes::Registration>(name,
                    std::string("the ribbon in the ") + preset.Name + " style" + (singleRow ? ", single-row look" : ""),
                    [style, singleRow](const GalleryScenes::TSceneOptions& AOptions) { return MakeRibbon(style, singleRow, AOptions.Dark); }));
            }
    }
};

const TRibbonSceneRegistrations ribbons;

// Takes no notice of the dark option; the sheet draws with the colors of its widget palette.
const GalleryScenes::Registration captions("ribbon.captions", "ribbon captions through the shared text caches",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TCaptionSheet>(); });

}
