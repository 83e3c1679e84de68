/*
 * Shows the data tree of a report designer panel under a small toolbar and passes the user's
 * actions on to FPanel. FPanel supplies the nodes; when it reports a fill through OnFilled,
 * Rebuild recreates the tree items. Each item carries its expression and its source name as item
 * data, and the buttons, double click and Enter key work from the current item's data. Button
 * states are recomputed after a rebuild and when the current item changes.
 */
#include "velReport/Designer/DataFrame.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velReport {

namespace {

constexpr int DataPanelTagRole = Qt::UserRole;
// Filled from the node's Hint, which thus serves as the source name that IsCsvSource and
// RemoveCsvSource receive.
constexpr int DataPanelSourceRole = Qt::UserRole + 1;

// AKey is only the last part of the catalog key: "caption" looks up "reportDesigner.data.caption".
std::string DataFrameText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDesigner.data.") + AKey, AGerman);
}

void AddDataPanelItems(QTreeWidgetItem* AParent, const std::vector<TvrDataNode>& ANodes)
{
    for (const TvrDataNode& node : ANodes) {
        auto* item = new QTreeWidgetItem(AParent, {QString::fromStdString(node.Caption)});
        item->setData(0, DataPanelTagRole, QString::fromStdString(node.Tag));
        item->setData(0, DataPanelSourceRole, QString::fromStdString(node.Hint));
        if (!node.Tag.empty())
            item->setToolTip(0, QString::fromStdString(node.Tag));
        AddDataPanelItems(item, node.Children);
        // Expansion is state of the view, so it needs an item already attached to the tree; the
        // parent chain from the invisible root ensures that.
        item->setExpanded(node.Expanded);
    }
}

} // namespace

TvrDataFrame::TvrDataFrame(QWidget* AParent)
    : QWidget(AParent)
{
    FPanel.SetLocalizationCatalog(TvrDialogForm::Catalog());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new velToolBar::TvelToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbData"));
    FToolBar->SetCaption(DataFrameText("caption", "Daten"));
    FToolBar->SetBarStyle(velToolBar::tbbMenuBar);
    FToolBar->OwnTheme().SetButtonSize(22);
    FToolBar->setFixedHeight(28);
    layout->addWidget(FToolBar);

    // AName becomes both the object name and the key in FButtons. UpdateButtons looks buttons up
    // by these names and dereferences the result, so a renamed button must be renamed there too.
    const auto add = [this](const char* AName, const char* AGlyph, const char* AKey, const char* AHint, std::function<void()> AClick,
                         const std::string& ACaption = {}) {
        velToolBar::TvelToolButton* button = FToolBar->AddButton(AGlyph, DataFrameText(AKey, AHint), std::move(AClick), velToolBar::tbsButton, ACaption);
        button->setObjectName(QString::fromLatin1(AName));
        if (!ACaption.empty())
            button->SetShowCaption(true);
        FButtons[AName] = button;
    };
    add("btnAddCsv", "M6 3h8l4 4v14H6z M14 3v4h4 M12 11v6 M9 14h6", "addCsv", "CSV-Datei als Datenquelle hinzufügen …", [this] {
        if (!ChooseCsvFile)
            return;
        // An empty name means the dialog was cancelled, and nothing is added.
        const std::string file = ChooseCsvFile();
        if (!file.empty())
            FPanel.AddCsvFileLogged(file);
    }, "CSV");
    add("btnRemoveSource", "M6 6L18 18 M18 6L6 18", "removeSource", "CSV-Datenquelle entfernen", [this] { FPanel.RemoveCsvSource(SelectedSource()); });
    FToolBar->AddSeparator();
    add("btnInsertField", "M6 19L12 5l6 14 M8.5 14h7 M19 4v6 M16 7h6", "insert", "Als Textfeld ins aktuelle Band einfügen (auch Doppelklick)",
        [this] { InsertSelected(); });
    add("btnRefreshData", "M19 12a7 7 0 1 1 -2.05 -4.95 M19 4v4h-4", "refresh", "Aktualisieren", [this] { FPanel.Fill(FPanel.Report()); });

    FTree = new QTreeWidget(this);
    FTree->setHeaderHidden(true);
    FTree->installEventFilter(this);
    layout->addWidget(FTree, 1);
    // Connected only after the buttons exist, because UpdateButtons uses them.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { InsertSelected(); });

    ChooseCsvFile = [this] {
        const QString filter = QString::fromStdString(DataFrameText("csvFilter", "CSV-Dateien")) + QStringLiteral(" (*.csv *.txt);;")
            + QString::fromStdString(DataFrameText("allFiles", "Alle Dateien")) + QStringLiteral(" (*)");
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter).toStdString();
    };
    // Set once the tree exists, since Rebuild dereferences FTree; the direct call below gives the
    // first display.
    FPanel.OnFilled = [this] { Rebuild(); };
    Rebuild();
}

TvrDataFrame::~TvrDataFrame()
{
    // Stops the panel from calling Rebuild on a frame that is being destroyed.
    FPanel.OnFilled = nullptr;
    // The tree clears itself when it goes, after the panel and buttons are gone.
    QObject::disconnect(FTree, nullptr, this, nullptr);
}

velToolBar::TvelToolButton* TvrDataFrame::Button(const std::string& AName) const
{
    auto it = FButtons.find(AName);
    return it == FButtons.end() ? nullptr : it->second;
}

void TvrDataFrame::Rebuild()
{
    FTree->setUpdatesEnabled(false);
    // Deletes all items, so the selection is lost and item pointers from before are invalid.
    FTree->clear();
    AddDataPanelItems(FTree->invisibleRootItem(), FPanel.Tree());
    FTree->setUpdatesEnabled(true);
    UpdateButtons();
}

std::string TvrDataFrame::SelectedExpression() const
{
    const QTreeWidgetItem* item = FTree->currentItem();
    return item == nullptr ? std::string() : item->data(0, DataPanelTagRole).toString().toStdString();
}

// Returns a copy, which stays valid even if the panel refills and the items are deleted during the
// call that uses it.
std::string TvrDataFrame::SelectedSource() const
{
    const QTreeWidgetItem* item = FTree->currentItem();
    return item == nullptr ? std::string() : item->data(0, DataPanelSourceRole).toString().toStdString();
}

// The first match in display order wins. An empty expression matches the first visited item
// without a tag. Without a match the current item stays as it was.
bool TvrDataFrame::SelectExpression(const std::string& AExpression)
{
    const QString wanted = QString::fromStdString(AExpression);
    // Display order, only below expanded items.
    std::vector<QTreeWidgetItem*> stack;
    // Pushed in reverse so that the topmost item is popped first. With A (expanded, children A1
    // and A2) and B, the stack holds B, A; popping A pushes A2, A1, giving the order A, A1, A2, B.
    for (int i = FTree->topLevelItemCount(); i-- > 0;)
        stack.push_back(FTree->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->data(0, DataPanelTagRole).toString() == wanted) {
            FTree->setCurrentItem(item);
            // Needed when the item was already current, as no change signal comes then.
            UpdateButtons();
            return true;
        }
        if (item->isExpanded())
            for (int i = item->childCount(); i-- > 0;)
                stack.push_back(item->child(i));
    }
    return false;
}

void TvrDataFrame::UpdateButtons()
{
    FButtons["btnRemoveSource"]->setEnabled(FPanel.IsCsvSource(SelectedSource()));
    FButtons["btnInsertField"]->setEnabled(!SelectedExpression().empty());
    FButtons["btnAddCsv"]->setEnabled(FPanel.Report() != nullptr);
}

// The expression can be empty here, since a double click on an item without a tag also arrives;
// the Enter key path checks first.
void TvrDataFrame::InsertSelected() { FPanel.Insert(SelectedExpression()); }

bool TvrDataFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FTree && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !SelectedExpression().empty()) {
            InsertSelected();
            // Consumes the key so the tree does not handle Enter as well; on an item without a tag
            // it goes on to the default handling.
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace velReport
