#pragma once

// TVelRibbonQuickStepsGroup: a ribbon group that shows up to six quick steps as a small
// gallery of caption-and-glyph items in one or two columns of three, with a drop-down arrow at
// its right edge. The arrow opens a menu of every quick step followed by "Neuer QuickStep"
// (a submenu of three templates) and "QuickSteps verwalten...", which runs the group's options
// dialog. The compact presentations offer the group as one command that opens the same menu.
//
// The quick steps are descriptions only: pressing an item, a menu entry of a step or a
// template runs nothing.

#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace velRibbon {

class TVelRibbonQuickStepItems;

class TVelRibbonQuickStepItem {
public:
    TVelRibbonQuickStepItem() = default;
    TVelRibbonQuickStepItem(const TVelRibbonQuickStepItem& AOther);
    TVelRibbonQuickStepItem& operator=(const TVelRibbonQuickStepItem& AOther);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& AValue);
    const QString& Glyph() const { return FGlyph; }
    void SetGlyph(const QString& AValue);
    const QString& PrimaryAction() const { return FPrimaryAction; }
    void SetPrimaryAction(const QString& AValue);
    const QString& SecondaryAction() const { return FSecondaryAction; }
    void SetSecondaryAction(const QString& AValue);
    const QString& ShortcutText() const { return FShortcutText; }
    void SetShortcutText(const QString& AValue);
    const QString& QuickInfo() const { return FQuickInfo; }
    void SetQuickInfo(const QString& AValue);
    // Copies all seven texts and signals one change.
    void Assign(const TVelRibbonQuickStepItem& ASource);

private:
    friend class TVelRibbonQuickStepItems;
    void Changed();

    QString FCaption;
    QString FDescription;
    QString FGlyph;
    QString FPrimaryAction;
    QString FSecondaryAction;
    QString FShortcutText;
    QString FQuickInfo;
    TVelRibbonQuickStepItems* FCollection = nullptr;
};

// An owned list of quick steps; every addition, removal, change of an item or assignment of the
// whole list is reported through OnUpdate (the group sets it).
class TVelRibbonQuickStepItems {
public:
    TVelRibbonQuickStepItems() = default;
    TVelRibbonQuickStepItems(const TVelRibbonQuickStepItems&) = delete;
    TVelRibbonQuickStepItems& operator=(const TVelRibbonQuickStepItems&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TVelRibbonQuickStepItem& Items(int AIndex) { return *FItems.at(static_cast<std::size_t>(AIndex)); }
    const TVelRibbonQuickStepItem& Items(int AIndex) const { return *FItems.at(static_cast<std::size_t>(AIndex)); }
    // Assigns AValue's texts to the item at AIndex.
    void SetItems(int AIndex, const TVelRibbonQuickStepItem& AValue) { Items(AIndex).Assign(AValue); }
    TVelRibbonQuickStepItem& Add();
    // A new item with caption, glyph and description, for code that fills the list.
    TVelRibbonQuickStepItem& Add(const QString& ACaption, const QString& AGlyph, const QString& ADescription = {});
    void Delete(int AIndex);
    void Clear();
    // Replaces the items by copies of ASource's, with one update.
    void Assign(const TVelRibbonQuickStepItems& ASource);
    // Adds several items with one update at the end.
    void BeginUpdate() { ++FUpdateDepth; }
    void EndUpdate();

    std::function<void()> OnUpdate;

private:
    friend class TVelRibbonQuickStepItem;
    void Update();

    std::vector<std::unique_ptr<TVelRibbonQuickStepItem>> FItems;
    int FUpdateDepth = 0;
    bool FUpdatePending = false;
};

class TVelRibbonQuickStepsGroup : public TVelRibbonGroup, public IVelRibbonCompactCommand {
public:
    explicit TVelRibbonQuickStepsGroup(QWidget* AParent = nullptr);
    ~TVelRibbonQuickStepsGroup() override;

    TVelRibbonQuickStepItems& QuickSteps() { return FQuickSteps; }
    const TVelRibbonQuickStepItems& QuickSteps() const { return FQuickSteps; }
    void SetQuickSteps(const TVelRibbonQuickStepItems& AValue) { FQuickSteps.Assign(AValue); }
    TVelRibbonQuickStepItems& Items() { return FQuickSteps; }
    const QString& NewQuickStepCaption() const { return FNewQuickStepCaption; }
    void SetNewQuickStepCaption(const QString& AValue);
    const QString& ManageQuickStepsCaption() const { return FManageQuickStepsCaption; }
    void SetManageQuickStepsCaption(const QString& AValue);
    // 0: the menu widths are computed; otherwise a lower bound of at least 140.
    float PopupWidth() const { return FPopupWidth; }
    void SetPopupWidth(float AValue);

    double PreferredWidth() const override;
    void UpdateLayout() override;
    // Drops the menus (built again when next needed), repaints and asks the page for a layout.
    void QuickStepsChanged();

    QString CompactCommandCaption() const override;
    void ExecuteCompactCommand(QObject* AOpener) override;

    // --- geometry and state, for painters and tests.
    static constexpr int MaxVisibleItems = 6;
    int VisibleCount() const;
    QRectF ItemRect(int AIndex) const;
    QRectF ArrowRect() const;
    double ItemWidth(int AIndex) const;
    double ColumnWidth(int AColumn) const;
    int HoverIndex() const { return FHoverIndex; }
    int PressedIndex() const { return FPressedIndex; }
    bool ArrowHot() const { return FArrowHot; }
    bool ArrowPressed() const { return FArrowPressed; }
    // The menus as they stand (absent before first use and after a change).
    TVelRibbonPopupMenu* MainMenu() const { return FMainMenu; }
    TVelRibbonPopupMenu* TemplateMenu() const { return FTemplateMenu; }
    // The widths the menus get.
    double MainMenuWidth() const;
    double TemplateMenuWidth() const;
    // Builds or refreshes the menus (only while the group has a parent).
    void BuildMenus();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    int ItemAt(const QPointF& APoint) const;
    void CloseMenus();
    void ManageClicked();

    TVelRibbonQuickStepItems FQuickSteps;
    QString FNewQuickStepCaption;
    QString FManageQuickStepsCaption;
    float FPopupWidth = 0;
    bool FArrowHot = false;
    bool FArrowPressed = false;
    int FHoverIndex = -1;
    int FPressedIndex = -1;
    QPointer<TVelRibbonPopupMenu> FMainMenu;
    QPointer<TVelRibbonPopupMenu> FTemplateMenu;
};

}
