/*
 * Runs the modal dialog in which the user reorders a quick-steps group's steps. The order object
 * works on a permutation of indices into the group's list, so the group itself stays unchanged
 * until Apply rebuilds the list in that order. The form passes list selections and move clicks to
 * that object and then refreshes its labels, its buttons and, after a move, its list from it.
 * Execute builds the form for one call and hands it to the runner set for tests, or to exec when
 * none is set.
 */
#include "velRibbon/QuickSteps/DialogTemplate.h"

#include <algorithm>

#include "velRibbon/QuickSteps/QuickSteps.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtGui/QScreen>

#include <utility>

namespace velRibbon {

namespace {

// The function object is created on first use and shared by the whole process. While it is empty
// it tests false, which makes Execute fall back to exec.
std::function<int(TVelRibbonQuickStepsDialogForm&)>& ModalRunner()
{
    static std::function<int(TVelRibbonQuickStepsDialogForm&)> runner;
    return runner;
}

const QString& DefaultQuickStepsTitle()
{
    static const QString title = QStringLiteral("QuickSteps verwalten");
    return title;
}

// The 1 px line along the top of the button bar.
class TBarLine final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(0xFFB7C1CC));
    }
};

}

// --- the dialog's logic.

TVelQuickStepsOrder::TVelQuickStepsOrder(TVelRibbonQuickStepsGroup* AGroup) : FGroup(AGroup)
{
    // A null group gives an empty order, for which the selection stays at -1.
    const int count = AGroup ? AGroup->QuickSteps().Count() : 0;
    for (int i = 0; i < count; ++i)
        FOrder.push_back(i);
    // Turns the initial -1 into the first position as soon as there is a step to select.
    NormalizeSelection();
}

QString TVelQuickStepsOrder::CaptionAt(int APosition) const
{
    // The group is watched by a QPointer and may shrink while the order exists, so both the
    // position and the index stored there are checked. With the order {2, 0, 1}, position 0 gives
    // the caption of step 2.
    if (!FGroup || APosition < 0 || APosition >= Count() || FOrder[APosition] >= FGroup->QuickSteps().Count())
        return {};
    return FGroup->QuickSteps().Items(FOrder[APosition]).Caption();
}

void TVelQuickStepsOrder::Select(int APosition)
{
    // Stored as given, including the -1 that the list reports for no current row. The readers
    // check the range themselves, and NormalizeSelection brings the value back into it.
    FSelected = APosition;
}

void TVelQuickStepsOrder::NormalizeSelection()
{
    if (FOrder.empty())
        FSelected = -1;
    else if (FSelected < 0)
        FSelected = 0;
    else if (FSelected >= Count())
        FSelected = Count() - 1;
}

const TVelRibbonQuickStepItem* TVelQuickStepsOrder::SelectedItem() const
{
    if (!FGroup || FSelected < 0 || FSelected >= Count() || FOrder[FSelected] >= FGroup->QuickSteps().Count())
        return nullptr;
    return &FGroup->QuickSteps().Items(FOrder[FSelected]);
}

bool TVelQuickStepsOrder::CanMoveUp() const
{
    // With three entries, position 0 can only go down, position 2 only up and position 1 both
    // ways.
    return Count() >= 2 && FSelected >= 1 && FSelected < Count();
}

bool TVelQuickStepsOrder::CanMoveDown() const
{
    return Count() >= 2 && FSelected >= 0 && FSelected < Count() - 1;
}

bool TVelQuickStepsOrder::Move(int AStep)
{
    // Only indices are swapped, the steps stay where they are. From {0, 1, 2} with position 2
    // selected, a step of -1 gives {0, 2, 1} with position 1 selected, so the same step remains
    // selected.
    const int to = FSelected + AStep;
    if (FSelected < 0 || FSelected >= Count() || to < 0 || to >= Count())
        return false;
    std::swap(FOrder[FSelected], FOrder[to]);
    FSelected = to;
    return true;
}

bool TVelQuickStepsOrder::Apply() const
{
    // FOrder is a permutation of 0 to Count() - 1, so an equal count keeps each index below within
    // the group's list.
    if (!FGroup || FGroup->QuickSteps().Count() != Count())
        return false;
    // The steps are copied into a separate list first, because the group's own list is still being
    // read in the new order while this one grows.
    TVelRibbonQuickStepItems reordered;
    for (int index : FOrder)
        reordered.Add().Assign(FGroup->QuickSteps().Items(index));
    FGroup->SetQuickSteps(reordered);
    return true;
}

// --- the window.

TVelRibbonQuickStepsDialogForm::TVelRibbonQuickStepsDialogForm(QWidget* AOwner, TVelRibbonQuickStepsGroup* AGroup, const QString& ATitle)
    : QDialog(AOwner), FModel(AGroup)
{
    setWindowTitle(ATitle);
    setFixedSize(560, 420);
    // The fixed size is set before this, so rect() already has its final centre.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Left area: 214 wide, padding 10/10/8/10, the list fills it.
    FList = new QListWidget(this);
    FList->setGeometry(10, 10, 214 - 10 - 8, 420 - 10 - 10 - 46);

    // Details: padding 6/10/10/52 of the rest; five rows of a caption and a wrapping value.
    const int detailsLeft = 214 + 6;
    // The details are 330 wide. Captions start at 220 and values at 342, and the 132 taken off
    // below is the 122 of that offset plus 10 at the right, which leaves 198 for a value.
    const int detailsWidth = 560 - 214 - 6 - 10;
    const struct {
        const char* Caption;
        int Top;
        int Height;
    } rows[5] = {{"Beschreibung:", 0, 52}, {"Aktion 1:", 58, 22}, {"Aktion 2:", 82, 22}, {"Tastenkombination:", 106, 22}, {"QuickInfo:", 130, 88}};
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(rows[i].Caption), this);
        caption->setGeometry(detailsLeft, 10 + rows[i].Top, 120, rows[i].Height);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FValues[i] = new QLabel(this);
        FValues[i]->setGeometry(detailsLeft + 122, 10 + rows[i].Top, detailsWidth - 132, rows[i].Height);
        FValues[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FValues[i]->setWordWrap(true);
    }

    // Button bar: 46 high at the bottom, padding 10/6/10/8, a line along its top.
    const int barTop = 420 - 46;
    auto* line = new TBarLine(this);
    line->setGeometry(0, barTop, 560, 1);
    const int buttonTop = barTop + 6;
    const int buttonHeight = 46 - 6 - 8;
    // The reset button has no action yet, so it is shown disabled; it is at least as wide as
    // its caption, and the move buttons follow it.
    FReset = new QPushButton(QStringLiteral("Auf Standard zurucksetzen"), this);
    FReset->setEnabled(false);
    // A longer caption pushes both move buttons to the right, while OK and Cancel are placed from
    // the right edge. At the minimum of 124 the move buttons cover 134 to 224 and 224 to 304, and
    // OK starts at 380.
    const int resetWidth = std::max(124, FReset->sizeHint().width());
    FReset->setGeometry(10, buttonTop, resetWidth, buttonHeight);
    FMoveDown = new QPushButton(QStringLiteral("Nach unten"), this);
    FMoveDown->setGeometry(10 + resetWidth, buttonTop, 90, buttonHeight);
    FMoveUp = new QPushButton(QStringLiteral("Nach oben"), this);
    FMoveUp->setGeometry(10 + resetWidth + 90, buttonTop, 80, buttonHeight);
    FCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    FCancel->setGeometry(560 - 10 - 90, buttonTop, 90, buttonHeight);
    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setGeometry(560 - 10 - 90 - 80, buttonTop, 80, buttonHeight);
    FOk->setDefault(true);

    // Clearing and refilling the list also changes its current row. Without the FFilling check
    // those changes would overwrite the model's selection, which FillList still needs to restore.
    connect(FList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (FFilling)
            return;
        FModel.Select(ARow);
        ShowDetails();
    });
    connect(FMoveDown, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
    connect(FMoveUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FOk, &QPushButton::clicked, this, [this] { Confirm(); });

    FillList();
    ShowDetails();
}

void TVelRibbonQuickStepsDialogForm::FillList()
{
    FFilling = true;
    FList->setUpdatesEnabled(false);
    FList->clear();
    for (int i = 0; i < FModel.Count(); ++i)
        FList->addItem(FModel.CaptionAt(i));
    // The selection is brought into range before it is used as the row, and the row is set while
    // FFilling still holds, so the model is not called back.
    FModel.NormalizeSelection();
    FList->setCurrentRow(FModel.Selected());
    FList->setUpdatesEnabled(true);
    FFilling = false;
}

void TVelRibbonQuickStepsDialogForm::ShowDetails()
{
    // Without a selected step the five labels are emptied. The move buttons depend on both
    // selection and order, so this has to run after a change of either.
    const TVelRibbonQuickStepItem* item = FModel.SelectedItem();
    const QString values[5] = {item ? item->Description() : QString(), item ? item->PrimaryAction() : QString(),
                               item ? item->SecondaryAction() : QString(), item ? item->ShortcutText() : QString(),
                               item ? item->QuickInfo() : QString()};
    for (int i = 0; i < 5; ++i)
        FValues[i]->setText(values[i]);
    FMoveUp->setEnabled(FModel.CanMoveUp());
    FMoveDown->setEnabled(FModel.CanMoveDown());
}

void TVelRibbonQuickStepsDialogForm::MoveSelected(int AStep)
{
    if (!FModel.Move(AStep))
        return;
    // FillList suppresses the row-change handler, so the details and buttons must be refreshed
    // explicitly afterwards.
    FillList();
    ShowDetails();
}

void TVelRibbonQuickStepsDialogForm::Confirm()
{
    FModel.Apply();
    accept();
}

// --- the template.

void TVelRibbonDialogTemplate::SetDialogKind(TVelRibbonDialogKind AValue)
{
    FDialogKind = AValue;
    // A title set earlier is kept, and the default stays in FTitle even if the kind is changed
    // again later.
    if (AValue == rdkQuickSteps && FTitle.isEmpty())
        FTitle = DefaultQuickStepsTitle();
}

bool TVelRibbonDialogTemplate::Execute(QObject* AContext)
{
    // A null context or one of another class yields null here, so no dialog is built and the
    // result is false.
    auto* group = dynamic_cast<TVelRibbonQuickStepsGroup*>(AContext);
    if (FDialogKind != rdkQuickSteps || !group)
        return false;
    // The title may have been emptied after the kind was set, hence the second fallback. The
    // dialog has no parent and is destroyed when this call returns.
    TVelRibbonQuickStepsDialogForm dialog(nullptr, group, FTitle.isEmpty() ? DefaultQuickStepsTitle() : FTitle);
    if (ModalRunner())
        ModalRunner()(dialog);
    else
        dialog.exec();
    return true;
}

void TVelRibbonDialogTemplate::SetModalRunnerForTesting(std::function<int(TVelRibbonQuickStepsDialogForm&)> ARunner)
{
    // Passing an empty function brings back exec.
    ModalRunner() = std::move(ARunner);
}

}
