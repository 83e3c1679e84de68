/*
 * Builds the ribbon's widgets from the command map's tables and keeps them in maps by name,
 * through which the presenter and the window later change visibility, enabled state and captions.
 * A click carries only the button's name to the presenter. Building goes from the outside in,
 * pages before groups and groups and menus before buttons, because each step looks up its owners
 * in the maps filled earlier. Separately, an application-wide filter turns key presses in the
 * window into key code, character and shift state and offers them to a handler before the focused
 * widget gets them.
 */
#include "UI/Shell/MainRibbon.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>

#include <cmath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace Velmora::UI {

using namespace velRibbon;

namespace {

QString FromUtf8(const char* AText) { return QString::fromUtf8(AText); }

// After a click on the ribbon, fixes its height to what its expanded state asks for.
class TRibbonHeightFollower final : public QObject {
public:
    // Takes the ribbon's height at this moment as the expanded height, so it must be created while
    // the ribbon is expanded. The ribbon is its parent and deletes it.
    explicit TRibbonHeightFollower(TVelRibbon* ARibbon) : QObject(ARibbon), FRibbon(ARibbon), FExpandedHeight(ARibbon->height()) {}

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        // The step is queued so that the ribbon handles the release first; Expanded() then tells
        // the state after the click. The event itself is never held back.
        if (AEvent->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, [this] { Follow(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void Follow()
    {
        const int height = FRibbon->Expanded() ? FExpandedHeight : static_cast<int>(std::lround(FRibbon->ClassicCollapsedHeight()));
        // setFixedHeight sets minimum and maximum alike, so comparing the minimum is enough to
        // skip a needless new layout.
        if (FRibbon->minimumHeight() != height)
            FRibbon->setFixedHeight(height);
    }
    TVelRibbon* FRibbon;
    int FExpandedHeight;
};

// Gives null for an unknown name, which lets the name-based methods below ignore it instead of
// failing as at() would.
template <typename T>
T* Find(const std::map<std::string, T*>& AMap, const std::string& AName)
{
    auto found = AMap.find(AName);
    return found == AMap.end() ? nullptr : found->second;
}

}

TVelmoraMainRibbon::TVelmoraMainRibbon(QWidget* AWindow, const std::function<void()>& ABetweenParts)
{
    // Called only within the constructor, so holding the caller's function by reference is enough.
    const auto betweenParts = [&ABetweenParts] {
        if (ABetweenParts)
            ABetweenParts();
    };
    FRibbon = new TVelRibbon(AWindow);
    FRibbon->setObjectName(QStringLiteral("Ribbon"));
    FRibbon->SetAppButtonCaption(QStringLiteral("Datei"));
    FRibbon->SetCaption(AWindow != nullptr ? AWindow->windowTitle() : QString());

    auto* bar = new TVelRibbonQuickAccessBar(FRibbon);
    bar->setObjectName(QStringLiteral("QuickAccessBar"));

    for (const auto& spec : MainRibbonPages()) {
        auto* page = new TVelRibbonPage(FRibbon);
        page->setObjectName(FromUtf8(spec.Name));
        page->SetCaption(FromUtf8(spec.Caption));
        page->SetTabIndex(spec.TabIndex);
        page->SetTabVisible(spec.TabVisible);
        FPages[spec.Name] = page;
    }
    for (const auto& spec : MainRibbonGroups()) {
        // at() throws when a group names a page that is not in the page table, so a mistake in the
        // tables shows at the start.
        auto* group = new TVelRibbonGroup(FPages.at(spec.Page));
        group->setObjectName(FromUtf8(spec.Name));
        group->SetCaption(FromUtf8(spec.Caption));
        if (spec.PriorityID > 0)
            group->SetPriorityID(spec.PriorityID);
        group->setVisible(!spec.Hidden);
        FGroups[spec.Name] = group;
    }
    for (const auto& spec : MainRibbonMenus()) {
        auto* menu = new TVelRibbonPopupMenu(FRibbon);
        menu->setObjectName(FromUtf8(spec.Name));
        menu->hide();
        FMenus[spec.Name] = menu;
    }
    betweenParts();
    // Some hundred buttons: a part is a few dozen of them.
    constexpr size_t ButtonsPerPart = 40;
    size_t built = 0;
    for (const auto& spec : MainRibbonButtons()) {
        // Counted before the button is made: with 100 buttons the callback runs ahead of the 40th
        // and the 80th, and once more after the loop.
        if (++built % ButtonsPerPart == 0)
            betweenParts();
        // The owner is looked for as the quick-access bar, then among the groups, then among the
        // menus. A name found in both maps therefore means the group.
        QWidget* owner = nullptr;
        if (std::string_view(spec.Owner) == "QuickAccessBar")
            owner = bar;
        else if (auto* group = Find(FGroups, spec.Owner))
            owner = group;
        else
            owner = Find(FMenus, spec.Owner);
        TVelRibbonButton* button = spec.Menu != nullptr ? new TVelRibbonMenuButton(owner) : new TVelRibbonButton(owner);
        button->setObjectName(FromUtf8(spec.Name));
        button->SetLayout((spec.Flags & mbfLarge) != 0 ? blLarge : blSmall);
        button->SetCaption(FromUtf8(spec.Caption));
        button->SetGlyph(FromUtf8(spec.Glyph));
        button->SetShowCaption((spec.Flags & mbfGlyphOnly) == 0);
        // The bar character in a caption is not meant for the hint, so it is taken out:
        // "Senden|Alle" gives "SendenAlle".
        button->SetHint(QString(FromUtf8(spec.Caption)).replace(QLatin1Char('|'), QString()));
        button->SetChecked((spec.Flags & mbfChecked) != 0);
        button->setVisible((spec.Flags & mbfHidden) == 0);
        // Buttons start disabled. FPresenter does not exist until the loop is done, while the
        // callback between the parts may let events run, and a click would reach an empty pointer.
        button->setEnabled(false);
        if (spec.Menu != nullptr)
            button->SetDropDownControl(FMenus.at(spec.Menu));
        const std::string name = spec.Name;
        // The name is captured as a string of its own, and FPresenter is read at the time of the
        // click, not here.
        button->OnClick = [this, name](TVelRibbonButton*) { FPresenter->ButtonClicked(name); };
        FButtons[name] = button;
    }
    for (const auto& [name, page] : FPages)
        page->setVisible(true);
    bar->show();
    betweenParts();

    FPresenter = std::make_unique<TMainCommandPresenter>(*this);
    // Window layouts place the ribbon at the height it asks for: expanded or collapsed by
    // its toggle.
    FRibbon->setFixedHeight(FRibbon->height());
    FRibbon->installEventFilter(new TRibbonHeightFollower(FRibbon));
    FRibbon->RefreshPages();
    FRibbon->SetActivePageIndex(0);
}

TVelmoraMainRibbon::~TVelmoraMainRibbon() = default;

TVelRibbonButton* TVelmoraMainRibbon::Button(const std::string& AName) const { return Find(FButtons, AName); }
TVelRibbonGroup* TVelmoraMainRibbon::Group(const std::string& AName) const { return Find(FGroups, AName); }
TVelRibbonPage* TVelmoraMainRibbon::Page(const std::string& AName) const { return Find(FPages, AName); }
TVelRibbonPopupMenu* TVelmoraMainRibbon::Menu(const std::string& AName) const { return Find(FMenus, AName); }

// Sets the captions of the application button, the pages, the groups and the buttons anew. It
// walks the same tables as the constructor, so at() finds every entry.
void TVelmoraMainRibbon::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    auto translate = [ACatalog](const char* AName, const char* AProperty, const char* ADesigned) {
        // The key is class, component and property joined by dots, ending for example in
        // ".Ribbon.AppButtonCaption". Without a catalog, or without that key in it, the designed
        // German text is used.
        const std::string key = std::string(MainFormDesignClass) + "." + AName + "." + AProperty;
        if (ACatalog == nullptr || !ACatalog->HasUiProperty(key))
            return FromUtf8(ADesigned);
        return QString::fromStdString(ACatalog->TranslateUiProperty(key, ADesigned));
    };
    FRibbon->SetAppButtonCaption(translate("Ribbon", "AppButtonCaption", "Datei"));
    for (const auto& spec : MainRibbonPages())
        FPages.at(spec.Name)->SetCaption(translate(spec.Name, "Caption", spec.Caption));
    for (const auto& spec : MainRibbonGroups())
        FGroups.at(spec.Name)->SetCaption(translate(spec.Name, "Caption", spec.Caption));
    for (const auto& spec : MainRibbonButtons()) {
        TVelRibbonButton* button = FButtons.at(spec.Name);
        button->SetCaption(translate(spec.Name, "Caption", spec.Caption));
        // The hint is made from the translated caption; the copy keeps the bar character in the
        // caption itself.
        button->SetHint(QString(button->Caption()).replace(QLatin1Char('|'), QString()));
    }
}

void TVelmoraMainRibbon::SetButtonEnabled(const std::string& AName, bool AEnabled)
{
    if (TVelRibbonButton* button = Button(AName))
        button->setEnabled(AEnabled);
}

void TVelmoraMainRibbon::SetButtonVisible(const std::string& AName, bool AVisible)
{
    if (TVelRibbonButton* button = Button(AName))
        button->setVisible(AVisible);
}

void TVelmoraMainRibbon::SetGroupVisible(const std::string& AName, bool AVisible)
{
    if (TVelRibbonGroup* group = Group(AName))
        group->setVisible(AVisible);
}

// Only clears the mark; the group's visibility is not touched and no layout is run here.
void TVelmoraMainRibbon::ResetGroupOverflow(const std::string& AName)
{
    if (TVelRibbonGroup* group = Group(AName))
        group->OverflowHidden = false;
}

void TVelmoraMainRibbon::SetPageTabVisible(const std::string& AName, bool AVisible)
{
    if (TVelRibbonPage* page = Page(AName))
        page->SetTabVisible(AVisible);
}

// The ribbon activates a page by its index, so the page is searched for after the list has been
// refreshed. An unknown name leaves the active page as it is.
void TVelmoraMainRibbon::SelectPage(const std::string& AName)
{
    TVelRibbonPage* page = Page(AName);
    if (page == nullptr)
        return;
    FRibbon->RefreshPages();
    for (int i = 0; i < FRibbon->PageCount(); ++i)
        if (FRibbon->PageByIndex(i) == page)
            FRibbon->SetActivePageIndex(i);
}

void TVelmoraMainRibbon::RefreshPages()
{
    FRibbon->RefreshPages();
    if (TVelRibbonPage* page = FRibbon->ActivePage())
        page->UpdateLayout();
}

// --- keys

void MainKeyOfEvent(const QKeyEvent& AEvent, uint16_t& AKey, char16_t& AChar, uint8_t& AShift)
{
    const Qt::KeyboardModifiers modifiers = AEvent.modifiers();
    AShift = 0;
    if (modifiers & Qt::ShiftModifier)
        AShift |= mssShift;
    if (modifiers & Qt::AltModifier)
        AShift |= mssAlt;
    if (modifiers & Qt::ControlModifier)
        AShift |= mssCtrl;
    const QString text = AEvent.text();
    // Only a text of exactly one UTF-16 unit counts as a character; keys without text and longer
    // texts give 0.
    AChar = text.size() == 1 ? text.at(0).unicode() : 0;
    const int key = AEvent.key();
    // A key that none of the branches knows leaves 0, and the caller then has only the character
    // to go by.
    AKey = 0;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        AKey = static_cast<uint16_t>(mvkF1 + (key - Qt::Key_F1));
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        AKey = mvkEnter;
    else if (key == Qt::Key_Delete)
        AKey = mvkDelete;
    else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        AKey = static_cast<uint16_t>(key);
    else if ((AShift & mssShift) != 0) {
        // The number row with Shift reports its upper character; the command map wants the
        // digit key (US: !@#$%^&*(, German: !"§$%&/()).
        static const char16_t us[] = u"!@#$%^&*(";
        static const char16_t de[] = u"!\"\u00A7$%&/()";
        for (int i = 0; i < 9; ++i)
            if (key == us[i] || key == de[i]) {
                AKey = static_cast<uint16_t>('1' + i);
                break;
            }
    }
}

TMainKeyFilter::TMainKeyFilter(QWidget* AWindow, THandler AHandler)
    : QObject(AWindow), FWindow(AWindow), FHandler(std::move(AHandler))
{
    // Installed on the application, not on the window, because a filter on the window would not
    // see the keys sent to its child widgets.
    qApp->installEventFilter(this);
}

TMainKeyFilter::~TMainKeyFilter()
{
    // The application object may already be gone when the filter is destroyed.
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

bool TMainKeyFilter::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::KeyPress) {
        if (AEvent->type() == QEvent::KeyRelease)
            FLastEvent = nullptr;
        return false;
    }
    // Qt also delivers key events to objects that are not widgets, such as the native window; the
    // cast below needs a widget.
    if (!AWatched->isWidgetType())
        return false;
    auto* event = static_cast<QKeyEvent*>(AEvent);
    // The same press seen again on its way up the parents; a new press may reuse the
    // address of the last one, so the key counts too.
    if (AEvent == FLastEvent && event->key() == FLastKey && event->modifiers() == FLastModifiers)
        return false;
    auto* widget = static_cast<QWidget*>(AWatched);
    // Dialogs and other top-level windows keep their keys, since their widgets report a different
    // window.
    if (widget->window() != FWindow)
        return false;
    // Remembered before the handler is asked, so that a press it declines is not offered again at
    // the parent widget.
    FLastEvent = AEvent;
    FLastKey = event->key();
    FLastModifiers = event->modifiers();
    uint16_t key = 0;
    char16_t ch = 0;
    uint8_t shift = 0;
    MainKeyOfEvent(*event, key, ch, shift);
    if (key == 0 && ch == 0)
        return false;
    // The handler gets key and ch by reference, but changes to them stay in these locals; the
    // event passes on unchanged when it declines.
    if (!FHandler(key, ch, shift))
        return false;
    AEvent->accept();
    return true;
}

}
