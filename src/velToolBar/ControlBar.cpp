/*
 * Arranges the tool bands among its children in rows, lets the user drag them between rows, and
 * saves, loads and resets their layout. A band's Row and BandLeft hold the wish, and Arrange turns
 * the wishes of all bands into geometry through VelToolBarArrange. Changes from bands, setters,
 * menu and drags come together in Arrange, with FArranging set where several steps should end in a
 * single pass. A drag runs BeginBandDrag, DragBand, EndBandDrag; the layout text saved at its
 * start is what a cancel loads back.
 */
#include "velToolBar/ControlBar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velToolBar {

namespace {

bool SameNameIgnoringCase(const QString& A, const std::string& B)
{
    return A.compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

}

TvelControlBar::TvelControlBar(QWidget* AParent)
    : QWidget(AParent)
{
    FTheme.OnChange = [this](TvelToolBarTheme*) { RefreshBands(); };
    resize(400, 34);
}

TvelControlBar::~TvelControlBar()
{
    FDestroying = true;
    // The menu is created without a parent, so no other object deletes it.
    delete FMenu;
}

// FOrder keeps the order of arrival, because raise moves a widget to the end of children() and a
// drag would otherwise change the band indexes and the menu order.
std::vector<TvelToolBar*> TvelControlBar::Bands()
{
    // Bands that arrived while still being built are met here for the first time.
    for (QObject* child : children())
        if (std::find(FOrder.begin(), FOrder.end(), child) == FOrder.end() && dynamic_cast<TvelToolBar*>(child))
            FOrder.push_back(child);
    std::vector<TvelToolBar*> bands;
    for (QObject* child : FOrder)
        if (auto* band = dynamic_cast<TvelToolBar*>(child))
            bands.push_back(band);
    return bands;
}

int TvelControlBar::BandCount()
{
    return static_cast<int>(Bands().size());
}

TvelToolBar* TvelControlBar::GetBand(int AIndex)
{
    const std::vector<TvelToolBar*> bands = Bands();
    if (AIndex < 0 || AIndex >= static_cast<int>(bands.size()))
        throw std::out_of_range(ToolBarText("velToolBar.BandIndex", "Bar-Index außerhalb des Bereichs."));
    return bands[static_cast<size_t>(AIndex)];
}

// Ignores case and returns the first match, so of several bands with the same name only the first
// can be reached by layouts and the menu. Returns null when none matches.
TvelToolBar* TvelControlBar::FindBand(const std::string& AName)
{
    for (TvelToolBar* band : Bands())
        if (SameNameIgnoringCase(band->objectName(), AName))
            return band;
    return nullptr;
}

void TvelControlBar::Arrange()
{
    if (FArranging || FDestroying)
        return;
    FArranging = true;
    const std::vector<TvelToolBar*> bands = Bands();
    std::vector<TvelBandItem> items;
    items.reserve(bands.size());
    for (TvelToolBar* band : bands) {
        TvelBandItem item;
        item.Name = band->objectName().toStdString();
        item.Row = band->Row();
        // The arranged left edge is not written back to BandLeft here, so a band pushed aside
        // keeps its wish for the next pass. EndBandDrag, and BeginBandDrag when packing, adopt the
        // real position.
        item.Desired = band->BandLeft();
        item.Width = band->ContentWidth();
        item.Visible = !band->isHidden();
        items.push_back(std::move(item));
    }
    FRowCount = VelToolBarArrange(items, static_cast<float>(width()), static_cast<float>(FPadding.left()),
        FTheme.BandSpacing(), FPackBands);
    const float r = FTheme.RowSize();
    for (size_t i = 0; i < bands.size(); ++i) {
        // Such a band keeps its row and its geometry.
        if (items[i].ArrangedRow < 0)
            continue;
        TvelToolBar* band = bands[i];
        band->SetRow(items[i].Row);
        // Leaves 2 pixels free above and below: with a row size of 32 and no top padding, a band
        // in row 1 gets y 34 and height 28.
        band->setGeometry(static_cast<int>(std::lround(items[i].Left)),
            static_cast<int>(std::lround(FPadding.top() + items[i].Row * r + 2)),
            static_cast<int>(std::lround(items[i].Width)), static_cast<int>(std::lround(r - 4)));
        if (band == FDragged)
            band->raise();
    }
    if (FAutoSize) {
        const float h = FPadding.top() + RowCount() * r + FPadding.bottom();
        if (std::fabs(height() - h) > 0.5f)
            setFixedHeight(static_cast<int>(std::lround(h)));
    }
    FArranging = false;
}

void TvelControlBar::SetBandVisible(const std::string& AName, bool AVisible)
{
    TvelToolBar* band = FindBand(AName);
    // Already in the wanted state: no layout pass and no LayoutChanged call.
    if (!band || band->isHidden() == !AVisible)
        return;
    band->setVisible(AVisible);
    Arrange();
    LayoutChanged();
}

std::string TvelControlBar::SaveLayout()
{
    std::vector<TvelBandLayoutEntry> entries;
    for (TvelToolBar* band : Bands()) {
        TvelBandLayoutEntry entry;
        entry.Name = band->objectName().toStdString();
        entry.Row = band->Row();
        entry.Visible = !band->isHidden();
        // Packed bands stand where the packing put them, so their real x is saved; a hidden band's
        // x may be stale, so its wish is saved instead.
        entry.Left = FPackBands && entry.Visible ? static_cast<float>(band->x()) : band->BandLeft();
        entries.push_back(std::move(entry));
    }
    return WriteBandLayout(entries, FLocked);
}

void TvelControlBar::TakeDefaultLayout()
{
    FDefault.clear();
    for (TvelToolBar* band : Bands())
        FDefault.push_back({band->objectName().toStdString(), band->Row(), band->BandLeft(), !band->isHidden()});
    FHasDefault = true;
}

// Entries without a matching band are skipped, and bands without an entry stay as they are, so a
// layout saved with a different set of bands still applies.
void TvelControlBar::ApplyEntries(const std::vector<TvelBandLayoutEntry>& AEntries)
{
    for (const TvelBandLayoutEntry& entry : AEntries) {
        TvelToolBar* band = FindBand(entry.Name);
        if (!band)
            continue;
        band->SetRow(entry.Row);
        band->SetBandLeft(entry.Left);
        if (band->isHidden() == entry.Visible) {
            const bool was = FArranging;
            FArranging = true; // one arrangement at the end
            band->setVisible(entry.Visible);
            FArranging = was;
        }
    }
    Arrange();
}

bool TvelControlBar::LoadLayout(std::string_view AText)
{
    // Must come before the entries are applied, or ResetLayout would return to the loaded layout
    // instead of the initial one.
    if (!FHasDefault)
        TakeDefaultLayout();
    std::vector<TvelBandLayoutEntry> entries;
    bool locked = false;
    // Parsing fills only locals, so on failure bands and lock stay unchanged.
    if (!ReadBandLayout(AText, entries, locked))
        return false;
    ApplyEntries(entries);
    if (locked != FLocked) {
        FLocked = locked;
        // The lock shows or hides the grips, which shifts the content and changes the width of the
        // bands.
        RefreshBands();
    }
    return true;
}

void TvelControlBar::ResetLayout()
{
    if (!FHasDefault)
        TakeDefaultLayout();
    // The default holds no lock state, so a reset leaves FLocked alone.
    ApplyEntries(FDefault);
    LayoutChanged();
}

void TvelControlBar::SetLocked(bool AValue)
{
    if (AValue == FLocked)
        return;
    // The cancel has to precede the new value: it loads the snapshot, which was saved unlocked,
    // and would otherwise switch the lock off again.
    if (AValue && FDragged)
        FDragged->CancelDrag();
    FLocked = AValue;
    RefreshBands();
    LayoutChanged();
}

void TvelControlBar::SetPackBands(bool AValue)
{
    if (AValue == FPackBands)
        return;
    FPackBands = AValue;
    Arrange();
}

void TvelControlBar::SetAutoSize(bool AValue)
{
    if (AValue == FAutoSize)
        return;
    FAutoSize = AValue;
    // Arrange fixes the height through setFixedHeight, so both limits must be lifted before the
    // bar can be resized freely again.
    if (!FAutoSize) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    Arrange();
}

void TvelControlBar::RefreshBands()
{
    const bool was = FArranging;
    // Each band may report a new width through BandChanged; the flag drops these calls in favour
    // of the one Arrange below.
    FArranging = true;
    for (TvelToolBar* band : Bands())
        band->ArrangeContent();
    FArranging = was;
    Arrange();
    update();
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

void TvelControlBar::LayoutChanged()
{
    if (OnLayoutChanged)
        OnLayoutChanged();
}

void TvelControlBar::BeginBandDrag(TvelToolBar* ABand, QPointF APoint)
{
    if (FLocked)
        return;
    // Under packing the wishes may differ from what is on screen; adopting the real positions
    // first lets the drag and the snapshot start from the visible layout.
    if (FPackBands)
        for (TvelToolBar* band : Bands())
            if (!band->isHidden())
                band->SetBandLeft(static_cast<float>(band->x()));
    FDragged = ABand;
    FDragSnapshot = SaveLayout();
    // Distance from the band's left edge to the press: pressed at 57 with the band at 50 gives 7,
    // so a pointer at 120 later asks for left 113.
    FDragOffset = static_cast<float>(APoint.x() - ABand->x());
    ABand->raise();
}

void TvelControlBar::DragBand(TvelToolBar* ABand, QPointF APoint)
{
    if (!ABand || ABand != FDragged)
        return;
    const float r = FTheme.RowSize();
    const double d = APoint.y() - FPadding.top();
    int row;
    // A quarter row of tolerance lies beyond both ends. With two rows of 32, d below -8 gives row
    // -1 and d from 72 gives row 2, both outside the current rows; -5 is clamped to row 0 and 66
    // to row 1.
    if (d < -0.25 * r)
        row = -1;
    else if (d >= RowCount() * r + 0.25 * r)
        row = RowCount();
    else
        row = std::clamp(static_cast<int>(std::floor(d / r)), 0, RowCount() - 1);
    ABand->SetRow(row);
    ABand->SetBandLeft(std::max(0.0f, static_cast<float>(APoint.x()) - FDragOffset));
    Arrange();
}

void TvelControlBar::EndBandDrag(TvelToolBar* ABand, bool ACancelled)
{
    if (!ABand || ABand != FDragged)
        return;
    FDragged = nullptr;
    if (ACancelled) {
        LoadLayout(FDragSnapshot);
        return;
    }
    // The first pass settles the dropped band, then the positions reached become the wishes, so
    // later passes start from what the user sees. Hidden bands keep their old wish.
    Arrange();
    for (TvelToolBar* band : Bands())
        if (!band->isHidden())
            band->SetBandLeft(static_cast<float>(band->x()));
    Arrange();
    LayoutChanged();
}

void TvelControlBar::BandChanged(TvelToolBar*)
{
    if (!FArranging)
        Arrange();
}

QMenu* TvelControlBar::BuildBandMenu()
{
    if (!FMenu)
        FMenu = new QMenu();
    FMenu->clear();
    for (TvelToolBar* band : Bands()) {
        const QString caption = band->Caption().empty() ? band->objectName() : QString::fromStdString(band->Caption());
        QAction* action = FMenu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(!band->isHidden());
        // The action keeps the name, not the pointer, so a band deleted while the menu is open is
        // simply not found.
        const std::string name = band->objectName().toStdString();
        QObject::connect(action, &QAction::triggered, FMenu, [this, name] {
            // Toggles by the state at the time of the click, not the one when the menu was built.
            if (TvelToolBar* target = FindBand(name))
                SetBandVisible(name, target->isHidden());
        });
    }
    FMenu->addSeparator();
    QAction* lock = FMenu->addAction(QString::fromStdString(ToolBarText("velToolBar.Lock", "Leisten fixieren")));
    lock->setCheckable(true);
    lock->setChecked(FLocked);
    QObject::connect(lock, &QAction::triggered, FMenu, [this] { SetLocked(!FLocked); });
    QAction* reset =
        FMenu->addAction(QString::fromStdString(ToolBarText("velToolBar.DefaultLayout", "Standardanordnung")));
    QObject::connect(reset, &QAction::triggered, FMenu, [this] { ResetLayout(); });
    return FMenu;
}

void TvelControlBar::ShowBandMenu(QPoint AScreenPoint)
{
    if (!FBandMenuEnabled)
        return;
    BuildBandMenu()->popup(AScreenPoint);
}

void TvelControlBar::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (AEvent->added()) {
        if (dynamic_cast<TvelToolBar*>(AEvent->child()))
            Arrange();
    } else if (AEvent->removed()) {
        QObject* child = AEvent->child();
        // A child being destroyed is no longer a TvelToolBar here, so it is matched by address
        // alone. Dropping it from FOrder and FDragged keeps later calls from using a dead pointer.
        std::erase(FOrder, child);
        if (static_cast<QObject*>(FDragged) == child)
            FDragged = nullptr;
        if (!FDestroying)
            Arrange();
    }
}

void TvelControlBar::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    Arrange();
}

void TvelControlBar::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::RightButton)
        ShowBandMenu(AEvent->globalPosition().toPoint());
}

void TvelControlBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(FTheme.Surface()));
    p.setPen(QPen(QColor::fromRgba(FTheme.Border()), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

}
