/*
 * Builds and serves the Qt widgets of the property inspector: a tab of property rows under
 * category headers and a tab of event rows. ShowElement hands the target to FInspector and then
 * either builds the rows anew (Rebuild) or only refreshes their values (FillValues). Edits go the
 * other way: an editor's signal leads to a commit or apply call on FInspector, whose callbacks
 * return to FillValues, FillEditor and ApplyCollapsed. Rows and editors are found by property key
 * through FLabels and FEditors. FUpdating is the shared guard: while it is set, editor signals
 * come from the frame's own writes and must not be committed.
 */
#include "velReport/Designer/InspectorFrame.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Preview/PrintDialogModel.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velReport {

namespace {

constexpr int InspectorRowHeight = 21;
// All name labels share this fixed width, so the editors of both tabs start at the same x
// position.
constexpr int InspectorNameWidth = 108;
// The dynamic property under which labels and editors carry their property key. InspectorKeyOf
// reads it back, so setting and reading must use this one name.
const char* const InspectorKeyProperty = "vrInspectorKey";

// A row: no fill, a line along its bottom edge.
class TInspectorRowWidget : public QWidget {
public:
    explicit TInspectorRowWidget(unsigned ALine, QWidget* AParent)
        : QWidget(AParent)
        , FLine(ALine)
    {
        setFixedHeight(InspectorRowHeight);
    }

protected:
    // With the fixed height of 21 the line lies at y = 20, the last pixel row. The row's layout
    // keeps a bottom margin of 1 so that no child covers it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QColor::fromRgba(FLine));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    unsigned FLine;
};

// A category header: filled, "▾  " or "▸  " and the caption in bold; a click toggles it.
class TInspectorCategoryWidget : public QWidget {
public:
    TInspectorCategoryWidget(unsigned AFill, QWidget* AParent)
        : QWidget(AParent)
    {
        setFixedHeight(InspectorRowHeight);
        setCursor(Qt::PointingHandCursor);
        // Without this a child widget does not paint its palette's Window colour, and the header
        // would stay unfilled.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(AFill));
        setPalette(palette);
        FCaption = new QLabel(this);
        // Clicks on the caption fall through to the header widget, so its whole area toggles the
        // category.
        FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = FCaption->font();
        font.setPixelSize(12);
        font.setBold(true);
        FCaption->setFont(font);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(FCaption);
    }
    // The caption starts empty; ApplyCollapsed writes the arrow and the translated text, since
    // both depend on the collapsed state.
    QLabel* Caption() const { return FCaption; }
    std::function<void()> OnClick;

protected:
    // Only the left button toggles. OnClick may be unset, in which case a click does nothing.
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton && OnClick)
            OnClick();
    }

private:
    QLabel* FCaption = nullptr;
};

// An event editor's list is filled again each time it opens, keeping the shown text.
class TInspectorEventCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs before the base class opens the list, so the list opens with the fresh entries. Font
    // and font size combo boxes leave it empty and open as usual.
    std::function<void()> BeforePopup;
    void showPopup() override
    {
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

// Draws three dots near the lower edge of a transparent 16 by 16 pixmap, their left edges at x =
// 3, 7 and 11.
QIcon InspectorEllipsisIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x4A, 0x52, 0x5C));
    painter.setBrush(QColor(0x4A, 0x52, 0x5C));
    for (int x : {3, 7, 11})
        painter.drawEllipse(QRect(x, 9, 2, 2));
    return QIcon(pixmap);
}

// Draws the colour over a checkerboard of 7 by 3 cells of 4 pixels. A cell is grey when (x + y) /
// 4 is odd: at (4, 0) this gives 1, grey, and at (4, 4) it gives 2, white. An opaque colour hides
// the pattern.
QIcon InspectorSwatchIcon(TvrColor AColor)
{
    QPixmap pixmap(28, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A checkerboard under the colour shows its alpha.
    for (int y = 0; y < 12; y += 4)
        for (int x = 0; x < 28; x += 4)
            painter.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
    painter.fillRect(0, 0, 28, 12, QColor::fromRgba(AColor));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // An outline drawn with a one pixel pen reaches one pixel beyond the given width and height,
    // so 27 by 11 frames the full 28 by 12.
    painter.drawRect(0, 0, 27, 11);
    return QIcon(pixmap);
}

// Climbs from the object through its parents to the first one that carries a key, so an event on a
// child of an editor still finds its row. The result is empty when no ancestor has a key.
std::string InspectorKeyOf(const QObject* AObject)
{
    for (const QObject* o = AObject; o != nullptr; o = o->parent()) {
        const QVariant key = o->property(InspectorKeyProperty);
        if (key.isValid())
            return key.toString().toStdString();
    }
    return {};
}

QString InspectorQ(const std::string& AText) { return QString::fromStdString(AText); }


// A property's caption and category are German in the document model; the inspector shows
// them in the interface language.
QString InspectorCaption(const std::string& AGerman)
{
    // The text key is made from the German caption itself: "Wächst mit" is looked up as
    // "reportDesigner.caption.waechstmit". Changing a caption in the model therefore changes the
    // key its translations need.
    return InspectorQ(VrReportText("reportDesigner.caption." + VrInspectorTextSlug(AGerman), AGerman));
}

QString InspectorCategory(const std::string& AGerman)
{
    return InspectorQ(VrReportText("reportDesigner.category." + VrInspectorTextSlug(AGerman), AGerman));
}

// The shown name of one of an enumeration's values; the list keeps its order, the document
// its keys.
QString InspectorValue(const std::string& AGerman)
{
    return InspectorQ(VrReportText("reportDesigner.value." + VrInspectorTextSlug(AGerman), AGerman));
}

} // namespace

TvrInspectorFrame::TvrInspectorFrame(QWidget* AParent)
    : QWidget(AParent)
{
    // Must come before the first text is asked for; the header, the event hint and the menu below
    // already take theirs from the inspector.
    FInspector.SetLocalizationCatalog(TvrDialogForm::Catalog());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    FHeaderPanel = new QWidget(this);
    FHeaderPanel->setAutoFillBackground(true);
    auto* headerLayout = new QVBoxLayout(FHeaderPanel);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    FHeader = new QLabel(InspectorQ(FInspector.HeaderText()), FHeaderPanel);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    headerLayout->addWidget(FHeader);
    root->addWidget(FHeaderPanel);

    FTabs = new QTabWidget(this);
    FTabs->setDocumentMode(true);
    FPropertyScroll = new QScrollArea;
    FPropertyScroll->setWidgetResizable(true);
    FPropertyScroll->setFrameShape(QFrame::NoFrame);
    FPropertyBox = new QWidget;
    FPropertyLayout = new QVBoxLayout(FPropertyBox);
    FPropertyLayout->setContentsMargins(0, 0, 0, 0);
    FPropertyLayout->setSpacing(0);
    // The stretch stays the last item of the layout and pushes the rows to the top. Rebuild
    // inserts each row just before it and relies on its being there. The event layout works the
    // same way.
    FPropertyLayout->addStretch(1);
    FPropertyScroll->setWidget(FPropertyBox);

    auto* eventsTab = new QWidget;
    auto* eventsLayout = new QVBoxLayout(eventsTab);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->setSpacing(0);
    FEventScroll = new QScrollArea(eventsTab);
    FEventScroll->setWidgetResizable(true);
    FEventScroll->setFrameShape(QFrame::NoFrame);
    FEventBox = new QWidget;
    FEventLayout = new QVBoxLayout(FEventBox);
    FEventLayout->setContentsMargins(0, 0, 0, 0);
    FEventLayout->setSpacing(0);
    FEventLayout->addStretch(1);
    FEventScroll->setWidget(FEventBox);
    eventsLayout->addWidget(FEventScroll, 1);
    FEventHint = new QLabel(InspectorQ(FInspector.EventHint()), eventsTab);
    FEventHint->setWordWrap(true);
    FEventHint->setFixedHeight(40);
    FEventHint->setContentsMargins(6, 2, 6, 2);
    eventsLayout->addWidget(FEventHint);
    // The order of these two calls fixes the tab indices 0 and 1 that RetranslateTabs uses; the
    // titles stay empty until it runs.
    FTabs->addTab(FPropertyScroll, QString());
    FTabs->addTab(eventsTab, QString());
    RetranslateTabs();
    root->addWidget(FTabs, 1);

    FMenu = new QMenu(this);
    QAction* reset = FMenu->addAction(InspectorQ(FInspector.Text("resetToBase", "Geerbten Wert wiederherstellen")));
    // One menu action serves all rows. Its data holds the key of the row the menu was prepared
    // for, which PropertyMenu sets each time, so the key is read on triggering and not captured
    // here.
    connect(reset, &QAction::triggered, this, [this, reset] { FInspector.ResetToBase(reset->data().toString().toStdString()); });

    // Gives an empty string when the dialog is cancelled, which OpenImageChooser takes as no
    // choice.
    ChooseImageFile = [this] {
        const QString filter = InspectorQ(FInspector.Text("imageFilter", "Bilder")) + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp)");
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter).toStdString();
    };
    // A cancelled dialog gives an invalid colour. It becomes an empty optional, because each
    // colour value, fully transparent ones included, is a possible choice.
    ChooseColor = [this](TvrColor ACurrent) -> std::optional<TvrColor> {
        const QColor chosen = QColorDialog::getColor(QColor::fromRgba(ACurrent), this, QString(), QColorDialog::ShowAlphaChannel);
        if (!chosen.isValid())
            return std::nullopt;
        return static_cast<TvrColor>(chosen.rgba());
    };

    // The header is set here as well because it contains the element's name, which may be the
    // value just written.
    FInspector.OnValuesRefreshed = [this] {
        FillValues();
        const QString header = InspectorQ(FInspector.HeaderText());
        if (FHeader->text() != header)
            FHeader->setText(header);
    };
    FInspector.OnCollapsedChanged = [this] { ApplyCollapsed(); };
    // Forced, because the editor to be restored may have the focus, and FillEditor would otherwise
    // leave a focused edit's text alone.
    FInspector.OnRestoreEditor = [this](const std::string& AKey) { FillEditor(AKey, true); };
    // Passes the members' own initial colours back in, so that the header and the hint get theirs.
    // No target is shown yet, so this does not build rows.
    ApplyColors(0xFFEEF1F5u, FCategoryColor, FLineColor, FMutedColor);
}

// The callbacks are cleared first so that FInspector no longer reaches into the widgets being
// taken down. With FUpdating set, CommitEditor returns at once for any signal the dying editors
// still send.
TvrInspectorFrame::~TvrInspectorFrame()
{
    FInspector.OnValuesRefreshed = nullptr;
    FInspector.OnCollapsedChanged = nullptr;
    FInspector.OnRestoreEditor = nullptr;
    // The rows go first: an edit losing the focus while it is destroyed would otherwise
    // commit into the inspector after it is gone.
    FUpdating = true;
    qDeleteAll(FRowWidgets);
    qDeleteAll(FEventWidgets);
    FRowWidgets.clear();
    FEventWidgets.clear();
    FEditors.clear();
    FLabels.clear();
}

void TvrInspectorFrame::RetranslateTabs()
{
    FTabs->setTabText(0, InspectorQ(FInspector.Text("properties", "Eigenschaften")));
    FTabs->setTabText(1, InspectorQ(FInspector.Text("events", "Ereignisse")));
}

// The inspector decides whether the existing widgets still fit. When the same target comes again
// with the same row layout they are kept, and with them the focus and a text being typed; only the
// values are refreshed. Rebuild fills the values itself, so both ways end with current editors.
void TvrInspectorFrame::ShowElement(TvrReport* AReport, TvrElement* AElement)
{
    if (FInspector.ShowElement(AReport, AElement))
        Rebuild();
    else
        FillValues();
    const QString header = InspectorQ(FInspector.HeaderText());
    if (FHeader->text() != header)
        FHeader->setText(header);
}

QLabel* TvrInspectorFrame::LabelFor(const std::string& AKey) const
{
    auto it = FLabels.find(AKey);
    return it == FLabels.end() ? nullptr : it->second;
}

QWidget* TvrInspectorFrame::EditorFor(const std::string& AKey) const
{
    auto it = FEditors.find(AKey);
    return it == FEditors.end() ? nullptr : it->second.Editor;
}

// Relies on FRowWidgets holding one widget per entry of Rows(), in the same order. Gives the first
// header of that category, or null.
QWidget* TvrInspectorFrame::CategoryHeader(const std::string& ACategory) const
{
    const auto& rows = FInspector.Rows();
    for (size_t i = 0; i < rows.size() && i < FRowWidgets.size(); ++i)
        if (rows[i].Header && rows[i].Category == ACategory)
            return FRowWidgets[i];
    return nullptr;
}

// Replaces all rows by new ones for the inspector's current rows. FUpdating stays set throughout,
// and painting of both boxes is held back, until the new rows are complete.
void TvrInspectorFrame::Rebuild()
{
    FUpdating = true;
    FPropertyBox->setUpdatesEnabled(false);
    FEventBox->setUpdatesEnabled(false);
    // The old rows go later: this may run from inside one of their editors' signals.
    for (QWidget* row : FRowWidgets) {
        FPropertyLayout->removeWidget(row);
        // Hiding an edit that has the focus makes it send editingFinished. FInspector already
        // holds the new target by then, so the set FUpdating is what keeps the old text from being
        // written to it.
        row->hide();
        row->deleteLater();
    }
    for (QWidget* row : FEventWidgets) {
        FEventLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    FRowWidgets.clear();
    FEventWidgets.clear();
    FLabels.clear();
    FEditors.clear();

    const TvrPropertyList& props = FInspector.Properties();
    // Builds the name label and the editor of one property, for either tab, and registers both
    // under the property's key. The argument must be an element of props itself and not a copy,
    // because its index is worked out from its address.
    const auto buildRow = [&](const TvrProperty& AProperty, QWidget* AParent) {
        auto* row = new TInspectorRowWidget(FLineColor, AParent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 1);
        layout->setSpacing(0);
        auto* label = new QLabel(InspectorCaption(AProperty.Caption), row);
        label->setFixedWidth(InspectorNameWidth);
        label->setContentsMargins(14, 0, 0, 0);
        label->setToolTip(InspectorQ(AProperty.Key));
        // The label carries the key too, as the editor does, and shows it as its tool tip.
        label->setProperty(InspectorKeyProperty, InspectorQ(AProperty.Key));
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        QFont font = label->font();
        font.setPixelSize(12);
        label->setFont(font);
        // A copy for the lambda, which lives as long as the label, while AProperty refers into a
        // list that the inspector may replace.
        const std::string key = AProperty.Key;
        connect(label, &QWidget::customContextMenuRequested, this,
            [this, label, key](const QPoint& APoint) { ShowPropertyMenu(key, label->mapToGlobal(APoint)); });
        layout->addWidget(label);
        QWidget* editor = BuildEditor(AProperty, row);
        auto* holder = new QWidget(row);
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(2, 1, 2, 1);
        holderLayout->addWidget(editor);
        layout->addWidget(holder, 1);
        FLabels[AProperty.Key] = label;
        // Kind must come from the same function that BuildEditor switches on, since FillEditor
        // casts the editor according to it. The index lets FillEditor reach the property without a
        // search.
        FEditors[AProperty.Key] = {editor, VrInspectorEditorFor(AProperty), static_cast<size_t>(&AProperty - props.data())};
        return row;
    };

    for (const TvrInspectorRow& row : FInspector.Rows()) {
        QWidget* widget = nullptr;
        if (row.Header) {
            auto* header = new TInspectorCategoryWidget(FCategoryColor, FPropertyBox);
            const std::string category = row.Category;
            // Only the inspector's state is changed here. The arrow and the visible rows follow
            // through OnCollapsedChanged, which runs ApplyCollapsed.
            header->OnClick = [this, category] { FInspector.SetCategoryCollapsed(category, !FInspector.IsCollapsed(category)); };
            widget = header;
        } else {
            widget = buildRow(props[static_cast<size_t>(row.Property)], FPropertyBox);
        }
        // Inserts before the closing stretch: with the stretch alone count() is 1 and the first
        // row goes to index 0, the next one to index 1.
        FPropertyLayout->insertWidget(FPropertyLayout->count() - 1, widget);
        // Headers and properties are both added here, so FRowWidgets[i] belongs to Rows()[i].
        // CategoryHeader and ApplyCollapsed depend on this pairing. Event rows are kept apart and
        // have no categories.
        FRowWidgets.push_back(widget);
    }
    for (int index : FInspector.EventRows()) {
        QWidget* widget = buildRow(props[static_cast<size_t>(index)], FEventBox);
        FEventLayout->insertWidget(FEventLayout->count() - 1, widget);
        FEventWidgets.push_back(widget);
    }
    FPropertyBox->setUpdatesEnabled(true);
    FEventBox->setUpdatesEnabled(true);
    FUpdating = false;

    FEventHint->setText(InspectorQ(FInspector.EventHint()));
    // The new editors are still empty and the category headers without caption. FillValues sets
    // its own guard while it writes, and ApplyCollapsed then gives the headers their text and
    // hides the rows of collapsed categories.
    FillValues();
    ApplyCollapsed();
}

// Creates the editor widget for one property and connects its signals, mostly without showing the
// value, which FillEditor does later. The handlers capture the key and not the property, so they
// keep working when the list behind it is refreshed.
QWidget* TvrInspectorFrame::BuildEditor(const TvrProperty& AProperty, QWidget* ARow)
{
    const TvrInspectorEditor kind = VrInspectorEditorFor(AProperty);
    const std::string key = AProperty.Key;
    QFont font = ARow->font();
    font.setPixelSize(12);
    QWidget* editor = nullptr;
    switch (kind) {
    case ieLabel: {
        auto* label = new QLabel(ARow);
        label->setContentsMargins(4, 0, 0, 0);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(FMutedColor));
        label->setPalette(palette);
        editor = label;
        break;
    }
    case ieCheck: {
        auto* check = new QCheckBox(ARow);
        // toggled is also sent when FillEditor sets the check mark, so the guard is needed to tell
        // a click from a refresh. The value is passed in its storage form.
        connect(check, &QCheckBox::toggled, this, [this, key](bool AChecked) {
            if (!FUpdating)
                FInspector.ApplyValue(key, AChecked ? "true" : "false");
        });
        editor = check;
        break;
    }
    case ieColor: {
        auto* button = new QToolButton(ARow);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(28, 12));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, key] { OpenColorChooser(key); });
        editor = button;
        break;
    }
    case ieEnumCombo: {
        auto* combo = new QComboBox(ARow);
        combo->setMaxVisibleItems(16);
        // The items are added before the signal is connected, because adding the first one moves
        // the index from -1 to 0. Their order must stay that of the options: only the index is
        // committed, so the translated captions never have to be read back.
        for (const std::string& item : FInspector.EditorItems(AProperty))
            combo->addItem(InspectorValue(item));
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key](int AIndex) {
            if (!FUpdating)
                FInspector.CommitEnum(key, AIndex);
        });
        editor = combo;
        break;
    }
    case ieFontCombo:
    case ieFontSizeCombo:
    case ieEventCombo: {
        // The three editable kinds share this class because FillEditor casts all of them to it;
        // only an event sets BeforePopup.
        auto* combo = new TInspectorEventCombo(ARow);
        combo->setEditable(true);
        // Without this, pressing Enter would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(16);
        combo->setFont(font);
        if (kind != ieEventCombo)
            for (const std::string& item : FInspector.EditorItems(AProperty))
                combo->addItem(InspectorQ(item));
        else {
            combo->setToolTip(InspectorQ(FInspector.Text("eventHint", "Doppelklick: Prozedur im Skript anlegen bzw. zeigen")));
            // Reads the routines again when the list opens. clear() also empties the edit field,
            // so the shown text, which may be typed and not yet committed, is saved first and put
            // back after the items are added.
            combo->BeforePopup = [this, combo, key] {
                const TvrProperty* p = FInspector.Find(key);
                if (p == nullptr)
                    return;
                // The previous state is restored rather than reset to false, so that a refresh
                // nested in another one does not lift the outer guard.
                const bool updating = FUpdating;
                FUpdating = true;
                const QString shown = combo->currentText();
                combo->clear();
                for (const std::string& item : FInspector.EditorItems(*p))
                    combo->addItem(InspectorQ(item));
                combo->setEditText(shown);
                FUpdating = updating;
            };
        }
        // Keys and double clicks arrive at the inner line edit and not at the combo box, so the
        // filter and the key belong there.
        combo->lineEdit()->setProperty(InspectorKeyProperty, InspectorQ(key));
        combo->lineEdit()->installEventFilter(this);
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, key] { CommitEditor(key); });
        // activated is sent for a choice by the user, not for index changes made by code, and also
        // when the current entry is picked again. Picking an entry thus commits at once, without
        // waiting for the focus to leave.
        connect(combo, &QComboBox::activated, this, [this, combo, key, kind](int AIndex) {
            if (FUpdating)
                return;
            // Comes before the general commit, so that "(neu)" asks for a new routine and is not
            // taken for the name of one.
            if (kind == ieEventCombo && combo->itemText(AIndex) == InspectorQ(FInspector.NewRoutineEntry())) {
                FInspector.CommitEvent(key, FInspector.NewRoutineEntry());
                return;
            }
            if (AIndex >= 0 && combo->currentText() == combo->itemText(AIndex))
                CommitEditor(key);
        });
        editor = combo;
        break;
    }
    // All kinds that are a plain line edit, with an ellipsis button, a unit or neither.
    default: {
        auto* edit = new QLineEdit(ARow);
        edit->setFont(font);
        edit->setFrame(false);
        // The text of these two only displays the value, which changes through the button.
        // CommitEditor recognises them by the read-only flag and writes nothing.
        if (kind == ieImageEdit || kind == ieDialogEdit)
            edit->setReadOnly(true);
        if (kind == ieTextEdit || kind == ieImageEdit || kind == ieDialogEdit || kind == ieExpressionEdit) {
            QAction* action = edit->addAction(InspectorEllipsisIcon(), QLineEdit::TrailingPosition);
            std::string hint;
            if (kind == ieTextEdit)
                hint = FInspector.Text("textHint", "Mehrzeilig bearbeiten");
            else if (kind == ieImageEdit)
                hint = FInspector.Text("imageHint", "Bild laden …");
            else if (kind == ieExpressionEdit)
                hint = FInspector.Text("expressionHint", "Formel-Assistent …");
            else
                hint = VrDesignerFormat(TvrDialogForm::Catalog(), "reportDesigner.inspector.dialogHint", "%s bearbeiten …",
                    {InspectorCaption(AProperty.Caption).toStdString()});
            action->setToolTip(InspectorQ(hint));
            action->setObjectName(QStringLiteral("ellipsis"));
            // A text opens the multi-line window and an image the file chooser, both from this
            // frame. Dialog and expression rows are passed on to the host through the inspector.
            connect(action, &QAction::triggered, this, [this, key, kind] {
                if (kind == ieTextEdit)
                    OpenTextWindow();
                else if (kind == ieImageEdit)
                    OpenImageChooser(key);
                else
                    FInspector.ClickDialogButton(key);
            });
        }
        if (kind == ieLengthEdit) {
            auto* unit = new QLabel(QStringLiteral("mm"), edit);
            unit->setAttribute(Qt::WA_TransparentForMouseEvents);
            unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont small = font;
            small.setPixelSize(11);
            unit->setFont(small);
            QPalette palette = unit->palette();
            palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF8A929Cu));
            unit->setPalette(palette);
            unit->setFixedWidth(26);
            // Keeps the typed text from running under the "mm" label, which is 26 pixels wide.
            edit->setTextMargins(0, 0, 26, 0);
            unit->setObjectName(QStringLiteral("unit"));
            // Kept at the edit's right edge.
            struct TUnitFollower : QObject {
                QLabel* Unit = nullptr;
                bool eventFilter(QObject* AWatched, QEvent* AEvent) override
                {
                    if (AEvent->type() == QEvent::Resize) {
                        auto* w = static_cast<QWidget*>(AWatched);
                        // Leaves a gap of 2 pixels at the right: in an edit 100 pixels wide the
                        // label covers x = 72 up to 98. Returning false afterwards lets the edit
                        // handle the resize itself.
                        Unit->setGeometry(w->width() - 28, 0, 26, w->height());
                    }
                    return false;
                }
            };
            auto* follower = new TUnitFollower;
            // The follower belongs to the label and the label to the edit, so all three are
            // destroyed together and Unit does not outlive its label.
            follower->setParent(unit);
            follower->Unit = unit;
            edit->installEventFilter(follower);
        }
        // Sent on Enter and on losing the focus, which are the two moments a typed text is
        // committed.
        connect(edit, &QLineEdit::editingFinished, this, [this, key] { CommitEditor(key); });
        // Qt asks the filter installed last first, so the frame sees an event before the follower;
        // it lets the resize events through.
        edit->installEventFilter(this);
        editor = edit;
        break;
    }
    }
    editor->setProperty(InspectorKeyProperty, InspectorQ(key));
    return editor;
}

// Refreshes all editors without force, so a line edit being typed in keeps its text. The labels of
// values that differ from an inherited base turn bold; for the report itself, where Element() is
// null, none does.
void TvrInspectorFrame::FillValues()
{
    const bool updating = FUpdating;
    FUpdating = true;
    for (const auto& [key, entry] : FEditors)
        FillEditor(key, false);
    // Only an inherited element can have changed values of its base.
    const bool inherited = FInspector.Element() != nullptr && FInspector.Element()->IsInherited();
    for (const auto& [key, label] : FLabels) {
        const bool overridden = inherited && FInspector.IsOverridden(key);
        if (label->font().bold() != overridden) {
            QFont font = label->font();
            font.setBold(overridden);
            label->setFont(font);
        }
    }
    FUpdating = updating;
}

// Writes the model's current value into one editor under the FUpdating guard, so the signals this
// causes are not committed again. AForce matters for line edits only: it replaces the text even
// while the edit has the focus, as needed after Escape, a step or a refused text. An unknown key
// is ignored.
void TvrInspectorFrame::FillEditor(const std::string& AKey, bool AForce)
{
    auto it = FEditors.find(AKey);
    if (it == FEditors.end())
        return;
    // The row's own index while the list keeps its layout, else a search by key.
    const TvrPropertyList& props = FInspector.Properties();
    // The bound is tested before the key at that index is compared. If the list has become shorter
    // or its order has changed, the search by key still finds the right property, or none, and the
    // editor is left as it is.
    const TvrProperty* p = it->second.Property < props.size() && props[it->second.Property].Key == AKey ? &props[it->second.Property]
                                                                                                          : FInspector.Find(AKey);
    if (p == nullptr)
        return;
    const bool updating = FUpdating;
    FUpdating = true;
    QWidget* editor = it->second.Editor;
    // An empty value reads "(keine)" or "(keiner)" in the model.
    const std::string value = FInspector.EditorText(*p);
    const QString text = value == "(keine)" || value == "(keiner)" ? InspectorValue(value) : InspectorQ(value);
    // The casts below hold because Kind was recorded together with the widget that BuildEditor
    // made for it.
    switch (it->second.Kind) {
    case ieLabel:
        // The element's type is one of the model's German names.
        static_cast<QLabel*>(editor)->setText(AKey == "type"
                ? InspectorQ(VrReportText("reportDesigner.type." + VrInspectorTextSlug(p->Value), p->Value))
                : text);
        break;
    case ieCheck: static_cast<QCheckBox*>(editor)->setChecked(TvrInspector::Checked(*p)); break;
    // An index of -1, for a value that matches no option, leaves the combo box without a
    // selection.
    case ieEnumCombo: static_cast<QComboBox*>(editor)->setCurrentIndex(TvrInspector::EnumIndex(*p)); break;
    case ieColor:
        try {
            const TvrColor color = VrParseColor(p->Value, p->Caption);
            auto* button = static_cast<QToolButton*>(editor);
            // The swatch is drawn again only for another colour.
            const QString shown = InspectorQ(VrColorToText(color));
            // The button's text serves as the record of the colour last drawn, so no separate
            // field is needed.
            if (button->text() != shown) {
                button->setIcon(InspectorSwatchIcon(color));
                button->setText(shown);
            }
        } catch (const std::exception&) {
            // An unreadable value leaves the colour shown before.
        }
        break;
    case ieFontCombo:
    case ieFontSizeCombo:
    case ieEventCombo: {
        auto* combo = static_cast<TInspectorEventCombo*>(editor);
        if (it->second.Kind == ieEventCombo) {
            const std::vector<std::string> items = FInspector.EditorItems(*p);
            // The list is replaced only if its length or one of its entries differs, so an
            // ordinary refresh does not disturb it. With the entries equal, only the text below
            // can change.
            bool same = combo->count() == static_cast<int>(items.size());
            for (int i = 0; same && i < combo->count(); ++i)
                same = combo->itemText(i).toStdString() == items[static_cast<size_t>(i)];
            if (!same) {
                combo->clear();
                for (const std::string& item : items)
                    combo->addItem(InspectorQ(item));
            }
        }
        if (combo->currentText() != text)
            combo->setEditText(text);
        break;
    }
    default: {
        auto* edit = static_cast<QLineEdit*>(editor);
        // Read-only edits hold no typed text that could be lost, so they are refreshed even with
        // the focus.
        const bool always = it->second.Kind == ieImageEdit || it->second.Kind == ieDialogEdit;
        if ((AForce || always || !edit->hasFocus()) && edit->text() != text) {
            edit->setText(text);
            // Setting a text puts the cursor at its end; moving it to the start shows the
            // beginning of a value too long for the edit.
            edit->setCursorPosition(0);
        }
        break;
    }
    }
    FUpdating = updating;
}

// Brings headers and rows in line with the inspector's collapsed categories. Collapsed rows are
// only hidden, so their editors stay registered and are still filled.
void TvrInspectorFrame::ApplyCollapsed()
{
    const auto& rows = FInspector.Rows();
    for (size_t i = 0; i < rows.size() && i < FRowWidgets.size(); ++i) {
        if (rows[i].Header) {
            const bool collapsed = FInspector.IsCollapsed(rows[i].Category);
            static_cast<TInspectorCategoryWidget*>(FRowWidgets[i])
                ->Caption()
                ->setText((collapsed ? QStringLiteral("▸  ") : QStringLiteral("▾  ")) + InspectorCategory(rows[i].Category));
        } else {
            FRowWidgets[i]->setVisible(FInspector.RowVisible(i));
        }
    }
}

// Takes the shown text of a line edit or an editable combo box to the inspector. Does nothing
// during a refresh, for a key without editor, for read-only edits and for editors that hold no
// typed text, such as check boxes.
void TvrInspectorFrame::CommitEditor(const std::string& AKey)
{
    if (FUpdating)
        return;
    auto it = FEditors.find(AKey);
    if (it == FEditors.end())
        return;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(it->second.Editor)) {
        if (edit->isReadOnly())
            return;
        text = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(it->second.Editor)) {
        text = combo->currentText();
    } else {
        return;
    }
    // Events take their own way because the text may be "(neu)", which CommitEvent turns into a
    // request to the host instead of a value.
    if (it->second.Kind == ieEventCombo)
        FInspector.CommitEvent(AKey, text.toStdString());
    else
        FInspector.CommitText(AKey, text.toStdString());
}

// Handles keys and double clicks for the line edits, including those inside combo boxes. Returning
// true ends the event here; whatever is not handled goes on to the widget as usual.
bool TvrInspectorFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const std::string name = InspectorKeyOf(AWatched);
        auto it = FEditors.find(name);
        if (it != FEditors.end()) {
            // Clearing the focus makes the edit send editingFinished, so the guard has to be set
            // before it. Otherwise Escape would commit the very text it is meant to drop.
            if (key->key() == Qt::Key_Escape) {
                // The typed text is dropped: the focus goes and the stored value comes back.
                FUpdating = true;
                if (auto* w = qobject_cast<QWidget*>(AWatched))
                    w->clearFocus();
                FUpdating = false;
                FillEditor(name, true);
                return true;
            }
            // The menu key opens the row's menu (restoring an inherited value) from its editor;
            // the mouse still gets an edit's own menu.
            if (key->key() == Qt::Key_Menu) {
                auto* w = static_cast<QWidget*>(AWatched);
                ShowPropertyMenu(name, w->mapToGlobal(QPoint(0, w->height())));
                return true;
            }
            // Up in an edit showing "12,5" writes 13 mm, and with Shift 17.5 mm. The edit has the
            // focus, so the refresh after the write skips it and the new value has to be forced
            // in. If the text is no length, the key goes on to the edit.
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && it->second.Kind == ieLengthEdit) {
                auto* edit = static_cast<QLineEdit*>(it->second.Editor);
                if (FInspector.StepLength(name, edit->text().toStdString(), key->key() == Qt::Key_Up,
                        key->modifiers().testFlag(Qt::ShiftModifier))) {
                    FillEditor(name, true);
                    return true;
                }
            }
        }
    } else if (AEvent->type() == QEvent::MouseButtonDblClick) {
        // Dialog rows open their dialog and event rows go to their routine. In other edits a
        // double click keeps its usual effect of selecting a word.
        const std::string name = InspectorKeyOf(AWatched);
        auto it = FEditors.find(name);
        if (it != FEditors.end()) {
            if (it->second.Kind == ieDialogEdit) {
                FInspector.ClickDialogButton(name);
                return true;
            }
            if (it->second.Kind == ieEventCombo) {
                FInspector.EventDoubleClick(name);
                return true;
            }
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// Prepares the shared menu for one row without opening it. The reset action must remain the first
// in the menu, since it is found by position, and it is enabled only if the inspector can restore
// this value.
QMenu* TvrInspectorFrame::PropertyMenu(const std::string& AKey)
{
    QAction* reset = FMenu->actions().front();
    reset->setData(InspectorQ(AKey));
    reset->setEnabled(FInspector.CanResetToBase(AKey));
    return FMenu;
}

void TvrInspectorFrame::ShowPropertyMenu(const std::string& AKey, const QPoint& AGlobal) { PropertyMenu(AKey)->popup(AGlobal); }

// The window answers later, when the frame may be gone or show another target. The guarded pointer
// covers the first case; the serial, taken before opening, lets TextWindowDone recognise the
// second.
void TvrInspectorFrame::OpenTextWindow()
{
    const TvrProperty* p = FInspector.Find("text");
    if (p == nullptr)
        return;
    const uint64_t serial = FInspector.TargetSerial();
    QPointer<TvrInspectorFrame> self(this);
    // The window gets the stored value and not EditorText, in which line breaks are replaced by "
    // ¶ ".
    QWidget* window = TvrTextEditorForm::Edit(FInspector.TextWindowCaption(), p->Value, FInspector.InsertItems,
        [self, serial](bool AAccepted, const std::string& AText) {
            if (self)
                self->FInspector.TextWindowDone(serial, AAccepted, AText);
        });
    if (OnTextWindowOpened)
        OnTextWindowOpened(window);
}

// Stores the chosen path behind the prefix "file:", so "logo.png" is written as "file:logo.png".
// An empty answer leaves the value unchanged.
void TvrInspectorFrame::OpenImageChooser(const std::string& AKey)
{
    if (!ChooseImageFile)
        return;
    const std::string file = ChooseImageFile();
    if (!file.empty())
        FInspector.ApplyValue(AKey, "file:" + file);
}

void TvrInspectorFrame::OpenColorChooser(const std::string& AKey)
{
    const TvrProperty* p = FInspector.Find(AKey);
    if (p == nullptr || !ChooseColor)
        return;
    // The chooser starts with black when the stored value cannot be read, so such a value can
    // still be replaced.
    TvrColor current = VrColorBlack;
    try {
        current = VrParseColor(p->Value, p->Caption);
    } catch (const std::exception&) {
    }
    // The property is looked up by key again for the write; p is not used after the chooser has
    // run, since the list may have changed meanwhile.
    if (const std::optional<TvrColor> chosen = ChooseColor(current))
        FInspector.ApplyValue(AKey, VrColorToText(*chosen));
}

// The header and the hint are recoloured in place. Rows take their colours when they are built, so
// the new ones are stored first and the rows then built again; without a target there is nothing
// to rebuild. All four values are ARGB, so they need an alpha of FF to be opaque.
void TvrInspectorFrame::ApplyColors(unsigned AHeader, unsigned ACategory, unsigned ALine, unsigned AMuted)
{
    QPalette header = FHeaderPanel->palette();
    header.setColor(QPalette::Window, QColor::fromRgba(AHeader));
    FHeaderPanel->setPalette(header);
    QPalette hint = FEventHint->palette();
    hint.setColor(QPalette::WindowText, QColor::fromRgba(AMuted));
    FEventHint->setPalette(hint);
    QFont hintFont = FEventHint->font();
    hintFont.setPixelSize(11);
    FEventHint->setFont(hintFont);
    FCategoryColor = ACategory;
    FLineColor = ALine;
    FMutedColor = AMuted;
    if (FInspector.HasTarget())
        Rebuild();
}

} // namespace velReport
