/*
 * Builds the cells dialog over TvrTableCellsEditor: a scrolled grid of line edits beside a
 * settings panel for the selected cell. Input goes into the editor as it is made, and
 * ShowSelected() reads the panel back from it. Focus entering a grid edit selects its cell through
 * eventFilter(). FEdits mirrors the table by row and column, so each insertion or deletion changes
 * the editor first, then rebuilds the grid, then refreshes the panel. Done() hands the resulting
 * cells text to the caller's callback.
 */
#include "velReport/Designer/TableCellsForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/HighlightsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velReport {

namespace {

// Puts the dialog's common prefix before the key, so "title" is looked up as
// "reportDialog.tableCells.title", with the German text passed along.
std::string TableCellsText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.tableCells.") + AKey, AGerman);
}

QString TableCellsQText(const char* AKey, const char* AGerman) { return QString::fromStdString(TableCellsText(AKey, AGerman)); }

// The cell of an edit: column + row x 1000.
const char* const TableCellProperty = "vrCell";

} // namespace

TvrTableCellsForm* TvrTableCellsForm::Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AValue, TvrTableCellsDone AOnDone)
{
    // The text is parsed before any window exists, so if the model refuses it, the exception
    // reaches the caller and no form is left behind.
    auto editor = std::make_unique<TvrTableCellsEditor>(AValue, Catalog());
    std::string title = TableCellsText("title", "Tabelle – Zellen");
    if (!ATitle.empty())
        title += " (" + ATitle + ")";
    auto* form = new TvrTableCellsForm(AReport, title, std::move(editor), std::move(AOnDone));
    // show() does not wait for the user; the result arrives later through AOnDone.
    form->show();
    return form;
}

TvrTableCellsForm::TvrTableCellsForm(TvrReport* AReport, const std::string& ATitle, std::unique_ptr<TvrTableCellsEditor> AEditor,
    TvrTableCellsDone AOnDone)
    : TvrDialogForm(AReport, ATitle, 900, 560)
    , FEditor(std::move(AEditor))
    , FOnDone(std::move(AOnDone))
{
    auto* content = new QVBoxLayout(Content());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);
    auto* strip = new QWidget(Content());
    strip->setFixedHeight(28);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(4);
    // The buttons line up in the order of these calls. The lambda captures local variables by
    // reference, so it must not be kept beyond the constructor.
    auto button = [&](const QString& AText) {
        auto* pushButton = new QPushButton(AText, strip);
        pushButton->setFixedWidth(96);
        stripLayout->addWidget(pushButton);
        return pushButton;
    };
    FAddRow = button(TableCellsQText("addRow", "+ Zeile"));
    FDeleteRow = button(TableCellsQText("deleteRow", "– Zeile"));
    FAddColumn = button(TableCellsQText("addColumn", "+ Spalte"));
    FDeleteColumn = button(TableCellsQText("deleteColumn", "– Spalte"));
    FFormula = button(TableCellsQText("formula", "Formel …"));
    FFormula->setToolTip(TableCellsQText("formulaHint", "Ausdruck in die gewählte Zelle einfügen"));
    stripLayout->addStretch(1);
    content->addWidget(strip);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    content->addLayout(body, 1);
    FGridBox = new QScrollArea(Content());
    // The grid keeps the size BuildGrid() gives it, and the area scrolls when that is larger than
    // the view.
    FGridBox->setWidgetResizable(false);
    body->addWidget(FGridBox, 1);

    auto* panel = new QWidget(Content());
    panel->setFixedWidth(240);
    body->addWidget(panel);
    FInfo = new QLabel(panel);
    QFont bold = FInfo->font();
    bold.setBold(true);
    FInfo->setFont(bold);
    FInfo->setGeometry(12, 3, 220, 20);
    AddLabel(panel, TableCellsText("columnWidth", "Spaltenbreite (mm):"), 12, 32, 120);
    FWidth = new QLineEdit(panel);
    FWidth->setGeometry(136, 32, 80, 26);
    AddLabel(panel, TableCellsText("rowHeight", "Zeilenhöhe (mm):"), 12, 66, 120);
    FHeight = new QLineEdit(panel);
    FHeight->setGeometry(136, 66, 80, 26);
    AddLabel(panel, TableCellsText("align", "Ausrichtung:"), 12, 100, 120);
    FAlign = new QComboBox(panel);
    FAlign->addItems({TableCellsQText("alignLeft", "Links"), TableCellsQText("alignCenter", "Zentriert"), TableCellsQText("alignRight", "Rechts")});
    FAlign->setGeometry(136, 100, 96, 26);
    FBold = new QCheckBox(TableCellsQText("bold", "Fett"), panel);
    FBold->setGeometry(12, 136, 200, 22);
    FUseFill = new QCheckBox(TableCellsQText("fill", "Hintergrund"), panel);
    FUseFill->setGeometry(12, 168, 120, 22);
    FFill = new TvrColorBox(panel);
    FFill->setGeometry(136, 166, 96, 26);
    AddLabel(panel, TableCellsText("span", "Spalten verbinden:"), 12, 202, 120);
    FSpan = new QLineEdit(panel);
    FSpan->setGeometry(136, 202, 80, 26);
    auto* hint = new QLabel(TableCellsQText("hint",
                                "Texte dürfen [Ausdrücke] enthalten, z. B. [Kunden.Name] oder [SUM(Kunden.Umsatz)] in einer Fußzeile. "
                                "Die Zeile je Datensatz steht im Objektinspektor."),
        panel);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setGeometry(12, 243, 220, 120);

    // Enter stores what the edit holds before it presses "Übernehmen".
    for (QLineEdit* edit : {FWidth, FHeight, FSpan}) {
        // The filter reports loss of focus, so a value is also stored when the user leaves the
        // edit by Tab or mouse without pressing Enter.
        edit->installEventFilter(this);
        if (edit == FSpan)
            connect(edit, &QLineEdit::returnPressed, this, [this] { StoreFormat(); });
        else
            connect(edit, &QLineEdit::returnPressed, this, [this] { StoreSizes(); });
        AcceptOnEnter(edit);
    }
    // Connected only after all the controls exist. Adding the first items to an empty combo box
    // changes its index from -1 to 0, and an earlier connection would run StoreFormat() while
    // FBold, FFill and FSpan are not yet created.
    connect(FAlign, &QComboBox::currentIndexChanged, this, [this] { StoreFormat(); });
    connect(FBold, &QCheckBox::toggled, this, [this] { StoreFormat(); });
    connect(FUseFill, &QCheckBox::toggled, this, [this] { StoreFormat(); });
    FFill->OnChange = [this] { StoreFormat(); };
    connect(FFormula, &QPushButton::clicked, this, [this] { EditCellFormula(); });
    connect(FAddRow, &QPushButton::clicked, this, [this] { InsertRow(); });
    connect(FAddColumn, &QPushButton::clicked, this, [this] { InsertColumn(); });
    connect(FDeleteRow, &QPushButton::clicked, this, [this] {
        FEditor->DeleteRow();
        BuildGrid();
        ShowSelected();
    });
    connect(FDeleteColumn, &QPushButton::clicked, this, [this] {
        FEditor->DeleteColumn();
        BuildGrid();
        ShowSelected();
    });

    // The grid comes first; SelectCell() then fills the panel for the first time.
    BuildGrid();
    SelectCell(0, 0);
}

void TvrTableCellsForm::BuildGrid()
{
    // A new grid widget each time: the scroll area frees the old one with its edits.
    const TvrTableObject& table = FEditor->Table();
    FGrid = new QWidget;
    // Replaces the pointers to the old edits before setWidget() below frees them, so FEdits keeps
    // none that dangle. The sizes match the table, and the loop fills in each null.
    FEdits.assign(static_cast<size_t>(table.RowCount()), std::vector<QLineEdit*>(static_cast<size_t>(table.ColCount()), nullptr));
    for (int c = 0; c < table.ColCount(); ++c) {
        auto* heading = new QLabel(
            QString::fromStdString(VrDesignerFormat(Catalog(), "reportDialog.tableCells.column", "Spalte %d", {c + 1})), FGrid);
        // Positions are absolute: 36 pixels for the row numbers, then 120 for each column, so the
        // third heading starts at 276.
        heading->setGeometry(c * 120 + 36, 0, 120, 20);
    }
    for (int r = 0; r < table.RowCount(); ++r) {
        auto* number = new QLabel(QString::number(r + 1), FGrid);
        number->setGeometry(0, r * 28 + 26, 34, 20);
        for (int c = 0; c < table.ColCount(); ++c) {
            auto* edit = new QLineEdit(QString::fromStdString(table.GetCell(r, c).Text), FGrid);
            edit->setGeometry(c * 120 + 36, r * 28 + 22, 118, 26);
            edit->setProperty(TableCellProperty, c + r * 1000);
            edit->installEventFilter(this);
            AcceptOnEnter(edit);
            // textEdited comes only from the user's typing, not from setText(), so code that sets
            // a cell's text has to call StoreText() itself. The captured r and c stay right
            // because the grid is rebuilt whenever rows or columns change.
            connect(edit, &QLineEdit::textEdited, this, [this, r, c](const QString& AText) { FEditor->StoreText(r, c, AText.toStdString()); });
            FEdits[r][c] = edit;
        }
    }
    // No layout sizes this widget, so it is done by hand before the scroll area takes it: 3
    // columns and 2 rows give 400 by 82 pixels.
    FGrid->resize(table.ColCount() * 120 + 40, table.RowCount() * 28 + 26);
    // This gives the grid its parent. setTabOrder() needs both widgets in the same window, so the
    // chain can only be built afterwards.
    FGridBox->setWidget(FGrid);
    // Tab goes along the rows, then to the panel.
    QWidget* previous = nullptr;
    for (const auto& row : FEdits)
        for (QLineEdit* edit : row) {
            if (previous != nullptr)
                setTabOrder(previous, edit);
            previous = edit;
        }
    for (QWidget* next : std::initializer_list<QWidget*> {FWidth, FHeight, FAlign, FBold, FUseFill, FFill->Button(), FSpan, OkButton(), CancelButton()}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }
}

void TvrTableCellsForm::SelectCell(int ARow, int ACol)
{
    FEditor->SelectCell(ARow, ACol);
    ShowSelected();
}

void TvrTableCellsForm::ShowSelected()
{
    // Setting the controls fires the same signals as a user's click. Without the flag,
    // setCurrentIndex() would run StoreFormat() while the bold, fill and span controls still show
    // the previous cell, and write those values into the new one.
    FUpdating = true;
    const TvrTableCellPanel panel = FEditor->Panel();
    FInfo->setText(QString::fromStdString(panel.Info));
    FWidth->setText(QString::fromStdString(panel.Width));
    FHeight->setText(QString::fromStdString(panel.Height));
    FAlign->setCurrentIndex(panel.AlignIndex);
    FBold->setChecked(panel.Bold);
    FUseFill->setChecked(panel.UseFill);
    FFill->SetColor(panel.Fill);
    FSpan->setText(QString::fromStdString(panel.Span));
    FUpdating = false;
}

QString TvrTableCellsForm::InfoText() const { return FInfo->text(); }

void TvrTableCellsForm::StoreFormat()
{
    if (FUpdating)
        return;
    // The editor takes all format values in one call, so a change to one control stores the others
    // again as they stand.
    FEditor->StoreFormat(FAlign->currentIndex(), FBold->isChecked(), FUseFill->isChecked(), FFill->Color(), FSpan->text().toStdString());
    SetMessageText("");
}

void TvrTableCellsForm::StoreSizes()
{
    if (FUpdating)
        return;
    FEditor->StoreSizes(FWidth->text().toStdString(), FHeight->text().toStdString());
    // Shows what was really stored: a height of 250 is above the limit of 200, so the field goes
    // back to the old height.
    ShowSelected();
}

void TvrTableCellsForm::EditCellFormula()
{
    // The cell is fixed when the formula window opens, so the expression goes there even if the
    // selection has moved. Indexes are captured and not the line edit, because BuildGrid() frees
    // the edits; if the cell is gone by then, the expression is dropped.
    const int row = FEditor->Row();
    const int col = FEditor->Col();
    // The formula window may outlive this dialog, and the grid may change meanwhile.
    QPointer<TvrTableCellsForm> self(this);
    TvrFormulaForm::Edit(Report(), VrDesignerFormat(Catalog(), "reportDialog.tableCells.formulaTitle", "Zelle %d/%d", {row + 1, col + 1}), "",
        [self, row, col](bool AAccepted, const std::string& AExpression) {
            if (!AAccepted || AExpression.empty() || self.isNull())
                return;
            if (row >= static_cast<int>(self->FEdits.size()) || col >= static_cast<int>(self->FEdits[static_cast<size_t>(row)].size()))
                return;
            QLineEdit* edit = self->FEdits[static_cast<size_t>(row)][static_cast<size_t>(col)];
            // Appended to the text already there: "Summe: " and SUM(x) give "Summe: [SUM(x)]".
            // setText() does not emit textEdited, hence the explicit StoreText().
            edit->setText(edit->text() + QString::fromStdString("[" + AExpression + "]"));
            self->FEditor->StoreText(row, col, edit->text().toStdString());
        });
}

void TvrTableCellsForm::InsertRow()
{
    FEditor->InsertRow();
    // The editor has already selected the new row, so the panel shows that one after the rebuild.
    BuildGrid();
    ShowSelected();
}

void TvrTableCellsForm::InsertColumn()
{
    FEditor->InsertColumn();
    BuildGrid();
    ShowSelected();
}

bool TvrTableCellsForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::FocusIn) {
        // Only grid edits carry this property; for the panel's edits it is invalid and the
        // selection stays. A value of 2003 splits into row 2 and column 3, both counted from 0,
        // which works for column indexes below 1000.
        const QVariant cell = AWatched->property(TableCellProperty);
        if (cell.isValid())
            SelectCell(cell.toInt() / 1000, cell.toInt() % 1000);
    } else if (AEvent->type() == QEvent::FocusOut) {
        // Qt sends FocusOut to the old widget before FocusIn to the new one. A width typed just
        // before clicking another cell is therefore stored for the column it was meant for, and
        // only then does the selection move.
        if (AWatched == FWidth || AWatched == FHeight)
            StoreSizes();
        else if (AWatched == FSpan)
            StoreFormat();
    }
    // Nothing is consumed here; the base class filter sees each event as well.
    return TvrDialogForm::eventFilter(AWatched, AEvent);
}

void TvrTableCellsForm::Done(bool AAccepted)
{
    // The callback is taken out and cleared before it runs, so a second Done(), even one made from
    // inside the callback, finds it empty and the caller is told only once. A moved-from
    // std::function has no guaranteed state, hence the explicit nullptr.
    TvrTableCellsDone done = std::move(FOnDone);
    FOnDone = nullptr;
    // The cells text is passed on cancel too, so the callback has to look at AAccepted before
    // using it.
    if (done)
        done(AAccepted, FEditor->ResultJson());
}

} // namespace velReport
