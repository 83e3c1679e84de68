/*
 * Fill turns the report into tree items that carry their element's address, and SelectedElement
 * and ItemOf translate between the two. A change of the current item ends in TreeChanged, which
 * refreshes the commands and passes the element to OnElementSelected unless FUpdating marks the
 * change as the panel's own. Buttons and menu entries go through RunCommand to FCommands, whose
 * Enabling result UpdateCommands spreads over the buttons, actions and submenus.
 */
#include "velReport/Designer/TreeFrame.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velReport {

namespace {

// The item data holds the element's address as an integer. The tree does not own the elements, so
// after elements are deleted it has to be filled again before SelectedElement is used.
constexpr int ReportTreeElementRole = Qt::UserRole;

std::string ReportTreeText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDesigner.tree.") + AKey, AGerman);
}

QString ReportTreeQText(const char* AKey, const char* AGerman) { return QString::fromStdString(ReportTreeText(AKey, AGerman)); }

TvrElement* ReportTreeElementOf(const QTreeWidgetItem* AItem)
{
    return AItem == nullptr ? nullptr : reinterpret_cast<TvrElement*>(AItem->data(0, ReportTreeElementRole).value<quintptr>());
}

// Children are added depth first in the given order. Each item is created under a parent already
// in the tree, because setExpanded has an effect only on an item that belongs to a tree widget.
void AddReportTreeItems(QTreeWidgetItem* AParent, const std::vector<TvrTreeNode>& ANodes)
{
    for (const TvrTreeNode& node : ANodes) {
        auto* item = new QTreeWidgetItem(AParent, {QString::fromStdString(node.Caption)});
        item->setData(0, ReportTreeElementRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.Element)));
        AddReportTreeItems(item, node.Children);
        item->setExpanded(node.Expanded);
    }
}

} // namespace

TvrTreeFrame::TvrTreeFrame(QWidget* AParent)
    : QWidget(AParent)
{
    resize(240, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FToolBar = new velToolBar::TvelToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbTree"));
    FToolBar->SetBarStyle(velToolBar::tbbMenuBar);
    FToolBar->SetCaption(ReportTreeText("caption", "Objektbaum"));
    FToolBar->OwnTheme().SetButtonSize(22);
    FToolBar->setFixedHeight(28);
    layout->addWidget(FToolBar);

    FTree = new QTreeWidget(this);
    FTree->setHeaderHidden(true);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both objects need the filter: mouse presses arrive at the viewport, key presses at the tree
    // itself.
    FTree->viewport()->installEventFilter(this);
    FTree->installEventFilter(this);
    layout->addWidget(FTree, 1);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { TreeChanged(); });
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        UpdateCommands();
        FMenu->popup(FTree->viewport()->mapToGlobal(APoint));
    });

    // These two menus belong to the tool bar buttons; the context menu gets its own pair below, so
    // UpdateCommands has to enable both sets.
    FBandMenu = BuildBandMenu(this);
    FInsertMenu = BuildInsertMenu(this);

    // Creates a button and files it under its object name. UpdateCommands looks the buttons up by
    // these same names without a null check, so a name changed here must be changed there too.
    const auto add = [this](const char* AName, const char* AGlyph, const char* AKey, const char* AHint, std::function<void()> AClick,
                         velToolBar::TvelToolButtonStyle AStyle = velToolBar::tbsButton) {
        velToolBar::TvelToolButton* button = FToolBar->AddButton(AGlyph, ReportTreeText(AKey, AHint), std::move(AClick), AStyle);
        button->setObjectName(QString::fromLatin1(AName));
        FButtons[AName] = button;
        return button;
    };
    add("btnTreeNewPage", "M6 3h8l4 4v14H6z M14 3v4h4 M12 11v6 M9 14h6", "newPage", "Neue Seite", [this] { RunCommand(tcNewPage); });
    // Menu buttons have no click handler; the command runs from the chosen entry of the drop-down
    // menu.
    add("btnTreeAddBand", "M4 5h16v5H4z M4 14h10v5H4z M18 14v6 M15 17h6", "addBand", "Band hinzufügen", nullptr, velToolBar::tbsMenu)
        ->SetDropdownMenu(FBandMenu);
    add("btnTreeInsert", "M6 19L12 5l6 14 M8.5 14h7", "insert", "Objekt einfügen", nullptr, velToolBar::tbsMenu)->SetDropdownMenu(FInsertMenu);
    FToolBar->AddSeparator();
    add("btnTreeUp", "M12 19V5 M6 11l6 -6l6 6", "moveUp", "Nach oben (vorn)", [this] { RunCommand(tcMoveUp); });
    add("btnTreeDown", "M12 5v14 M6 13l6 6l6 -6", "moveDown", "Nach unten (hinten)", [this] { RunCommand(tcMoveDown); });
    FToolBar->AddSeparator();
    add("btnTreeDuplicate", "M8 8h11v11H8z M5 16V5h11", "duplicate", "Duplizieren", [this] { RunCommand(tcDuplicate); });
    add("btnTreeDelete", "M6 6L18 18 M18 6L6 18", "delete", "Löschen", [this] { RunCommand(tcDelete); });

    FMenu = new QMenu(this);
    // Refreshes the entries however the menu is opened, also when the owner pops it up through
    // ContextMenu.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    QAction* newPage = FMenu->addAction(ReportTreeQText("newPage", "Neue Seite"));
    connect(newPage, &QAction::triggered, this, [this] { RunCommand(tcNewPage); });
    FActions[tcNewPage].push_back(newPage);
    FMenuBands = BuildBandMenu(FMenu);
    FMenuBands->setTitle(ReportTreeQText("addBand", "Band hinzufügen"));
    FMenu->addMenu(FMenuBands);
    FMenuInsert = BuildInsertMenu(FMenu);
    FMenuInsert->setTitle(ReportTreeQText("insert", "Objekt einfügen"));
    FMenu->addMenu(FMenuInsert);
    FMenu->addSeparator();
    // Adds an entry that runs ACommand and files it in FActions, through which UpdateCommands
    // enables it.
    const auto item = [this](TvrTreeCommand ACommand, const char* AKey, const char* AGerman) {
        QAction* action = FMenu->addAction(ReportTreeQText(AKey, AGerman));
        connect(action, &QAction::triggered, this, [this, ACommand] { RunCommand(ACommand); });
        FActions[ACommand].push_back(action);
    };
    item(tcDuplicate, "duplicate", "Duplizieren");
    item(tcMoveUp, "up", "Nach oben");
    item(tcMoveDown, "down", "Nach unten");
    FMenu->addSeparator();
    item(tcDelete, "delete", "Löschen");
    // Has to come last, since it touches each named button, both submenus and both drop-down
    // menus.
    UpdateCommands();
}

TvrTreeFrame::~TvrTreeFrame()
{
    OnElementSelected = nullptr;
    // The tree clears itself when it goes, after the commands and buttons are gone.
    QObject::disconnect(FTree, nullptr, this, nullptr);
}

QMenu* TvrTreeFrame::BuildBandMenu(QWidget* AParent)
{
    auto* menu = new QMenu(AParent);
    // Walks the enumeration by number, so the kinds from bkReportTitle to bkReportSummary must
    // stay consecutive; a kind placed outside that range gets no entry.
    for (int kind = bkReportTitle; kind <= bkReportSummary; ++kind) {
        QAction* action = menu->addAction(QString::fromStdString(VrTreeBandCaption(static_cast<TvrBandKind>(kind), TvrDialogForm::Catalog())));
        action->setData(kind);
        connect(action, &QAction::triggered, this, [this, kind] { RunCommand(tcAddBand, static_cast<TvrBandKind>(kind)); });
    }
    return menu;
}

QMenu* TvrTreeFrame::BuildInsertMenu(QWidget* AParent)
{
    auto* menu = new QMenu(AParent);
    const std::pair<TvrTreeCommand, QString> entries[] = {
        {tcInsertText, ReportTreeQText("text", "Textfeld")},
        {tcInsertLine, ReportTreeQText("line", "Linie")},
        {tcInsertRect, ReportTreeQText("rect", "Rechteck")},
        {tcInsertImage, ReportTreeQText("image", "Bild")},
    };
    for (const auto& [command, caption] : entries) {
        QAction* action = menu->addAction(caption);
        // The lambda outlives the loop and the array, so it captures its own copy of the command.
        const TvrTreeCommand c = command;
        connect(action, &QAction::triggered, this, [this, c] { RunCommand(c); });
    }
    return menu;
}

// Uses find, so asking for an unknown name gives null and adds no empty entry to the map.
velToolBar::TvelToolButton* TvrTreeFrame::Button(const std::string& AName) const
{
    auto it = FButtons.find(AName);
    return it == FButtons.end() ? nullptr : it->second;
}

// Clearing and refilling can change the current item; FUpdating keeps these changes from the
// owner. A null report leaves the tree empty, and SelectElement then selects nothing and refreshes
// the commands.
void TvrTreeFrame::Fill(TvrReport* AReport, TvrElement* ASelect)
{
    FUpdating = true;
    FTree->setUpdatesEnabled(false);
    FTree->clear();
    if (AReport != nullptr) {
        const std::vector<TvrTreeNode> nodes = VrReportTree(AReport, TvrDialogForm::Catalog());
        AddReportTreeItems(FTree->invisibleRootItem(), nodes);
    }
    FTree->setUpdatesEnabled(true);
    FUpdating = false;
    SelectElement(ASelect);
}

// Searches the whole tree and compares addresses only, so AElement is never dereferenced.
QTreeWidgetItem* TvrTreeFrame::ItemOf(const TvrElement* AElement) const
{
    if (AElement == nullptr)
        return nullptr;
    for (QTreeWidgetItemIterator it(FTree); *it != nullptr; ++it)
        if (ReportTreeElementOf(*it) == AElement)
            return *it;
    return nullptr;
}

void TvrTreeFrame::SelectElement(TvrElement* AElement)
{
    FUpdating = true;
    QTreeWidgetItem* item = ItemOf(AElement);
    FTree->setCurrentItem(item);
    if (item == nullptr)
        FTree->clearSelection();
    FUpdating = false;
    // Called directly because setCurrentItem sends no signal when the item is already current.
    UpdateCommands();
}

TvrElement* TvrTreeFrame::SelectedElement() const { return ReportTreeElementOf(FTree->currentItem()); }

void TvrTreeFrame::TreeChanged()
{
    UpdateCommands();
    // The owner is not told when the current item disappears, only when another one takes its
    // place.
    if (!FUpdating && FTree->currentItem() != nullptr && OnElementSelected)
        OnElementSelected(SelectedElement());
}

void TvrTreeFrame::UpdateCommands()
{
    // One flag per command, indexed by the command's value. The flag of tcInsertText stands for
    // all four insert commands, as they share one button and one submenu.
    const std::array<bool, VrTreeCommandCount> enabling = FCommands.Enabling();
    FButtons["btnTreeNewPage"]->setEnabled(enabling[tcNewPage]);
    FButtons["btnTreeAddBand"]->setEnabled(enabling[tcAddBand]);
    FButtons["btnTreeInsert"]->setEnabled(enabling[tcInsertText]);
    FButtons["btnTreeUp"]->setEnabled(enabling[tcMoveUp]);
    FButtons["btnTreeDown"]->setEnabled(enabling[tcMoveDown]);
    FButtons["btnTreeDuplicate"]->setEnabled(enabling[tcDuplicate]);
    FButtons["btnTreeDelete"]->setEnabled(enabling[tcDelete]);
    if (FMenu == nullptr)
        return;
    for (const auto& [command, actions] : FActions)
        for (QAction* action : actions)
            action->setEnabled(enabling[static_cast<size_t>(command)]);
    // The menu action is the submenu's entry in the context menu, so disabling it greys the entry
    // and keeps the submenu closed.
    FMenuBands->menuAction()->setEnabled(enabling[tcAddBand]);
    FMenuInsert->menuAction()->setEnabled(enabling[tcInsertText]);
    FBandMenu->setEnabled(enabling[tcAddBand]);
    FInsertMenu->setEnabled(enabling[tcInsertText]);
}

// AKind matters to the band menu's tcAddBand; the other callers here leave it at its default. The
// commands are refreshed afterwards because running one can change what is possible next.
void TvrTreeFrame::RunCommand(TvrTreeCommand ACommand, TvrBandKind AKind)
{
    FCommands.Run(ACommand, AKind);
    UpdateCommands();
}

bool TvrTreeFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A right click selects the item under the pointer before the menu opens.
    if (AWatched == FTree->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (mouse->button() == Qt::RightButton) {
            // This selection counts as the user's, so the owner hears of it before the menu opens.
            // A click on empty space keeps the current item. The event is then passed on to the
            // tree as usual.
            QTreeWidgetItem* item = FTree->itemAt(mouse->position().toPoint());
            if (item != nullptr && item != FTree->currentItem())
                FTree->setCurrentItem(item);
        }
    }
    // The menu key (or Shift+F10) opens the context menu at the current item.
    if (AWatched == FTree && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            QRect rect = FTree->currentItem() != nullptr ? FTree->visualItemRect(FTree->currentItem()) : QRect();
            // Without a current item, or with one hidden in a collapsed branch, the rectangle is
            // invalid and the menu opens at the viewport's top left corner.
            const QPoint at = rect.isValid() ? rect.bottomLeft() : QPoint(0, 0);
            UpdateCommands();
            FMenu->popup(FTree->viewport()->mapToGlobal(at));
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace velReport
