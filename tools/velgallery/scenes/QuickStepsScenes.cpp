// Scenes of the ribbon's quick steps and gallery: the quick-steps group on a page with its menu
// open, the quick-steps dialog, and the gallery scrolled to its second row.

#include "../GalleryScene.h"

#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/QuickSteps/DialogTemplate.h"
#include "velRibbon/QuickSteps/Gallery.h"
#include "velRibbon/QuickSteps/QuickSteps.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtWidgets/QPushButton>
#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QListWidget>

#include <memory>

namespace {

using namespace velRibbon;

// Builds ribbon widgets filled with German sample data and puts them into one fixed state for a
// picture. Both quick-steps scenes take their items from AddMailSteps, which adds the first ACount
// rows of a local table. The ribbon sheet and the gallery sheet reach their hover and open states
// through SendMouse, called from showEvent, when the widgets are on their way to the screen. The
// dialog scene sends no mouse events and sets its state in its constructor. Each registration
// lambda returns a new widget, so scenes share no objects.
void AddMailSteps(TVelRibbonQuickStepItems& ASteps, int ACount)
{
    const struct {
        const char* Caption;
        const char* Glyph;
        const char* Description;
    } steps[] = {{"Verschieben in: ?", "folder_arrow_right", "Verschiebt die Nachricht in einen Ordner und markiert sie als gelesen."},
                 {"An Vorgesetzte(n)", "arrow_forward", "Leitet die Nachricht an die vorgesetzte Person weiter."},
                 {"Team-E-Mail", "people_team", "Schreibt eine neue Nachricht an das Team."},
                 {"Erledigt", "checkmark", "Markiert die Nachricht als erledigt und verschiebt sie."},
                 {"Antworten und löschen", "arrow_reply", "Öffnet eine Antwort und löscht die ursprüngliche Nachricht."},
                 {"Besprechung", "calendar", "Lädt die Empfänger zu einer Besprechung ein."},
                 {"Neu erstellen", "add", "Erstellt einen neuen QuickStep."}};
    ASteps.BeginUpdate();
    // The literal 7 is the number of rows in the table and has to change with it. A count of 5
    // adds the rows up to "Antworten und löschen", a larger count than 7 stops at the table's end,
    // and zero adds nothing but still closes the update.
    for (int i = 0; i < ACount && i < 7; ++i) {
        TVelRibbonQuickStepItem& item = ASteps.Add();
        item.SetCaption(GalleryScenes::GalleryQText(steps[i].Caption));
        item.SetGlyph(QString::fromUtf8(steps[i].Glyph));
        item.SetDescription(GalleryScenes::GalleryQText(steps[i].Description));
        item.SetPrimaryAction(GalleryScenes::GalleryQText("In Ordner verschieben"));
        item.SetSecondaryAction(GalleryScenes::GalleryQText("Als gelesen markieren"));
        // The shortcut number is one-based: the first step gets Strg+Umschalt+1, the seventh
        // Strg+Umschalt+7.
        item.SetShortcutText(QStringLiteral("Strg+Umschalt+%1").arg(i + 1));
        item.SetQuickInfo(GalleryScenes::GalleryQText("Ein Klick führt alle Aktionen nacheinander aus."));
    }
    ASteps.EndUpdate();
}

// Delivers one left-button event directly to ATarget. AAt is in the target's own coordinates, and
// the global position is derived from it.
void SendMouse(QWidget* ATarget, QEvent::Type AType, const QPointF& AAt)
{
    // The button state of a mouse event describes the moment after it, so a release reports no
    // button held while a press reports the left one.
    QMouseEvent event(AType, AAt, ATarget->mapToGlobal(AAt), Qt::LeftButton,
                      AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    // sendEvent runs the handler before it returns and takes no ownership, so the event can live
    // on the stack and consecutive calls arrive in order.
    QCoreApplication::sendEvent(ATarget, &event);
}

// A ribbon whose Start page holds the quick-steps group (seven steps, six shown) beside a plain
// group; the group's arrow has been clicked, so its menu stands open below the ribbon, and the
// second item is under the pointer. The ribbon stands in a taller window for the menu's sake.
class TQuickStepsSheet final : public QWidget {
public:
    explicit TQuickStepsSheet(bool ADark)
    {
        // The ribbon, page, groups and buttons are each created with a parent, so Qt deletes them
        // with the sheet and the raw pointers need no cleanup.
        FRibbon = new TVelRibbon(this);
        FRibbon->ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        FRibbon->SetAppButtonCaption(GalleryScenes::GalleryQText("Datei"));
        auto* page = new TVelRibbonPage(FRibbon);
        page->SetCaption(GalleryScenes::GalleryQText("Start"));
        auto* respond = new TVelRibbonGroup(page);
        respond->SetCaption(GalleryScenes::GalleryQText("Antworten"));
        for (const char* caption : {"Antworten", "Allen antworten", "Weiterleiten"}) {
            auto* button = new TVelRibbonButton(respond);
            button->SetCaption(GalleryScenes::GalleryQText(caption));
            button->SetGlyph(QStringLiteral("arrow_reply"));
            button->show();
        }
        respond->show();
        FGroup = new TVelRibbonQuickStepsGroup(page);
        FGroup->SetCaption(GalleryScenes::GalleryQText("QuickSteps"));
        AddMailSteps(FGroup->QuickSteps(), 7);
        FGroup->show();
        // The pages are refreshed once both groups are filled, and the layout is updated after the
        // ribbon has its final size.
        FRibbon->RefreshPages();
        // The ribbon takes 166 of the 440 pixels in sizeHint, which leaves 274 below it for the
        // open menu.
        FRibbon->setGeometry(0, 0, 720, 166);
        FRibbon->UpdateLayout();
    }
    QSize sizeHint() const override { return {720, 440}; }

protected:
    void showEvent(QShowEvent*) override
    {
        // A widget gets a show event each time it is shown again. The flag limits the click to the
        // first one, so a later show does not click the arrow again.
        if (FOpened)
            return;
        FOpened = true;
        // The arrow and item rectangles are read from the laid-out group, so ribbon and page are
        // brought up to date before any position is taken. If the group's parent is not a page,
        // only the page step is skipped.
        FRibbon->UpdateLayout();
        if (auto* page = dynamic_cast<TVelRibbonPage*>(FGroup->parentWidget()))
            page->EnsureLaidOut();
        const QPointF arrow = FGroup->ArrowRect().center();
        SendMouse(FGroup, QEvent::MouseButtonPress, arrow);
        SendMouse(FGroup, QEvent::MouseButtonRelease, arrow);
        // Item indexes count from zero, so 1 is "An Vorgesetzte(n)". The move goes to the group
        // and not to the menu, and comes after the click so that the hover is the last state set.
        SendMouse(FGroup, QEvent::MouseMove, FGroup->ItemRect(1).center());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fills the whole sheet, which shows wherever the ribbon does not cover it. The colour is
        // read at each paint and so follows the style preset.
        painter.fillRect(rect(), QColor::fromRgba(FRibbon->Colors().HeaderColor));
    }

private:
    TVelRibbon* FRibbon = nullptr;
    TVelRibbonQuickStepsGroup* FGroup = nullptr;
    bool FOpened = false;
};

const GalleryScenes::Registration quickSteps("ribbon.quick-steps", "the quick-steps group on a page, its menu open",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TQuickStepsSheet>(AOptions.Dark); });

// The dialog edits a group that lives as long as the scene's widget.
class TQuickStepsDialogScene final : public TVelRibbonQuickStepsDialogForm {
public:
    // The base class is initialised before FGroup, so AGroup.get() is read while the parameter
    // still holds the group. Moving the pointer afterwards changes the owner but not the address
    // the dialog was given.
    explicit TQuickStepsDialogScene(std::unique_ptr<TVelRibbonQuickStepsGroup> AGroup)
        : TVelRibbonQuickStepsDialogForm(nullptr, AGroup.get(), GalleryScenes::GalleryQText("QuickSteps verwalten")), FGroup(std::move(AGroup))
    {
        List()->setCurrentRow(1);
        // The dialog's own buttons carry German captions; the program does not show it, so
        // the demo translates them.
        for (QPushButton* button : findChildren<QPushButton*>())
            button->setText(GalleryScenes::GalleryQText(button->text().toUtf8().constData()));
    }

private:
    std::unique_ptr<TVelRibbonQuickStepsGroup> FGroup;
};

const GalleryScenes::Registration quickStepsDialog("ribbon.quick-steps-dialog", "the quick-steps dialog, the second step selected",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The group has no parent widget, so the unique_ptr is its only owner until the dialog
        // scene takes it over.
        auto group = std::make_unique<TVelRibbonQuickStepsGroup>();
        AddMailSteps(group->QuickSteps(), 5);
        return std::make_unique<TQuickStepsDialogScene>(std::move(group));
    });

// Ten items in three columns: the gallery scrolls, shows rows two to four and has its fifth
// item selected and the ninth under the pointer.
class TGallerySheet final : public TVelRibbon {
public:
    explicit TGallerySheet(bool ADark)
    {
        ApplyStylePreset(ADark ? vrsStyle2026Black : vrsStyle2026White);
        FGallery = new TVelRibbonGallery(this);
        QStringList items;
        for (const char* text : {"Normal", "Kein Abstand", "Überschrift 1", "Überschrift 2", "Titel", "Untertitel", "Zitat",
                                 "Hervorhebung", "Liste", "Code"})
            items << GalleryScenes::GalleryQText(text);
        FGallery->SetItems(items);
        // Index 4 is "Titel". With three columns it sits in row 1, since 4 / 3 = 1, and in column
        // 1, counting both from zero.
        FGallery->SetItemIndex(4);
        FGallery->move(12, 12);
        // Ten items in three columns make four rows. Scrolling to row 1 moves items 0 to 2 out of
        // view and leaves 3 to 9.
        FGallery->ScrollToRow(1);
        FGallery->show();
    }
    QSize sizeHint() const override { return {244, 144}; }

protected:
    // Index 8 is "Liste", in row 2 and column 2 counting from zero. No first-show flag is needed
    // here, because repeating the move at the same point opens or toggles nothing.
    void showEvent(QShowEvent*) override { SendMouse(FGallery, QEvent::MouseMove, FGallery->ItemRect(8).center()); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The base class's paintEvent is not called, so this plain fill replaces the ribbon's own
        // painting and the gallery child is drawn on top of it.
        painter.fillRect(rect(), QColor::fromRgba(EffectiveFaceColor()));
    }

private:
    TVelRibbonGallery* FGallery = nullptr;
};

const GalleryScenes::Registration gallery("ribbon.gallery", "a scrolling gallery of ten items, one selected, one hot",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TGallerySheet>(AOptions.Dark); });

}
