/*
 * Shows the formatting rules held by a TvrHighlightsEditor in a dialog and writes the user's edits
 * back to it. The editor owns the rules and the selection, and the widgets are a view that
 * FillList and ShowSelected load from it. A user's edit takes the other way through StoreRule,
 * which reads the widgets and stores them in the selected rule. FUpdating is raised while code
 * writes to the widgets, so that their signals are not taken for edits. When the dialog ends, Done
 * hands the rules to the callback as JSON text.
 */
#include "velReport/Designer/HighlightsForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/FormulaForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velReport {

namespace {

std::string HighlightsText(const char* AKey, const char* AGerman)
{
    // The key is appended to a fixed prefix: "title" looks up "reportDialog.highlights.title",
    // with the German text passed along.
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.highlights.") + AKey, AGerman);
}

QString HighlightsQText(const char* AKey, const char* AGerman) { return QString::fromStdString(HighlightsText(AKey, AGerman)); }

} // namespace

// ---- Colour box ------------------------------------------------------------------------

TvrColorBox::TvrColorBox(QWidget* AParent)
    : QWidget(AParent)
{
    // The button has to exist before the SetColor call at the end of the constructor, which writes
    // its icon and text.
    FButton = new QToolButton(this);
    FButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FButton);
    FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(FButton, &QToolButton::clicked, this, [this] {
        // open() returns at once, so the dialog lives on the heap and WA_DeleteOnClose frees it
        // when it closes.
        auto* dialog = new QColorDialog(QColor::fromRgba(FColor), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        // colorSelected comes only when the user confirms, so a cancelled dialog leaves the colour
        // alone. The new colour is set before OnChange runs, because the handlers read it back
        // through Color().
        connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& AColor) {
            SetColor(AColor.rgba());
            if (OnChange)
                OnChange();
        });
        dialog->open();
    });
    SetColor(VrColorBlack);
}

void TvrColorBox::SetColor(TvrColor AColor)
{
    // OnChange is not called here, so loading a rule's colour into the box does not store that
    // rule again.
    FColor = AColor;
    QPixmap swatch(16, 16);
    swatch.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is turned into an icon. Two grey
        // squares on white form a chequered ground, and the colour is blended over it: an opaque
        // colour hides the squares, a half transparent one lets them show through.
        QPainter painter(&swatch);
        painter.fillRect(0, 0, 8, 8, QColor(0xCC, 0xCC, 0xCC));
        painter.fillRect(8, 8, 8, 8, QColor(0xCC, 0xCC, 0xCC));
        painter.fillRect(swatch.rect(), QColor::fromRgba(AColor));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        // A one pixel pen draws a rectangle one pixel wider and higher than its size. Shrinking 16
        // x 16 to 15 x 15 keeps the right and bottom lines inside the swatch, on pixel 15.
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    FButton->setIcon(QIcon(swatch));
    FButton->setText(QString::fromStdString(VrColorToText(AColor)));
}

// ---- The dialog ------------------------------------------------------------------------

TvrHighlightsForm* TvrHighlightsForm::Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AValue, TvrHighlightsDone AOnDone)
{
    auto editor = std::make_unique<TvrHighlightsEditor>(AValue, Catalog());
    std::string title = HighlightsText("title", "Bedingte Formatierung");
    if (!ATitle.empty())
        title += " – " + ATitle;
    auto* form = new TvrHighlightsForm(AReport, title, std::move(editor), std::move(AOnDone));
    // show() does not wait for the user, so Edit returns while the dialog is open and the outcome
    // arrives through AOnDone.
    form->show();
    return form;
}

TvrHighlightsForm::TvrHighlightsForm(TvrReport* AReport, const std::string& ATitle, std::unique_ptr<TvrHighlightsEditor> AEditor,
    TvrHighlightsDone AOnDone)
    : TvrDialogForm(AReport, ATitle, 720, 470)
    , FEditor(std::move(AEditor))
    , FOnDone(std::move(AOnDone))
{
    // The content area brings its padding.
    auto* content = new QHBoxLayout(Content());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto* left = new QWidget(Content());
    left->setFixedWidth(270);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(4);
    leftLayout->addWidget(new QLabel(HighlightsQText("rules", "Regeln (spätere überschreiben frühere):"), left));
    FList = new QListWidget(left);
    leftLayout->addWidget(FList, 1);
    auto* strip = new QWidget(left);
    strip->setFixedHeight(32);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 4, 0, 0);
    stripLayout->setSpacing(4);
    // Each call appends to the strip's layout, so the order of the calls is the order of the
    // buttons from left to right.
    auto button = [&](const QString& AText, int AWidth) {
        auto* pushButton = new QPushButton(AText, strip);
        pushButton->setFixedWidth(AWidth);
        stripLayout->addWidget(pushButton);
        return pushButton;
    };
    FNew = button(HighlightsQText("new", "Neu"), 62);
    FDelete = button(HighlightsQText("delete", "Löschen"), 70);
    FUp = button(QStringLiteral("▲"), 36);
    FDown = button(QStringLiteral("▼"), 36);
    stripLayout->addStretch(1);
    leftLayout->addWidget(strip);
    content->addWidget(left);

    auto* right = new QWidget(Content());
    content->addWidget(right, 1);
    AddLabel(right, HighlightsText("condition", "Bedingung (Ausdruck, z. B. Kunden.Umsatz < 0):"), 16, 0, 360);
    FCondition = new QLineEdit(right);
    // The right side has no layout; its controls stand at fixed positions, and a wider one needs
    // its neighbour moved. The condition ends at 16 + 360 = 376 and the formula button starts at
    // 382.
    FCondition->setGeometry(16, 26, 360, 26);
    AcceptOnEnter(FCondition);
    FFormula = new QToolButton(right);
    FFormula->setText(QStringLiteral("…"));
    FFormula->setToolTip(HighlightsQText("formula", "Formel-Assistent"));
    FFormula->setGeometry(382, 26, 32, 26);
    auto check = [&](const QString& AText, int AX, int AY, int AWidth) {
        auto* box = new QCheckBox(AText, right);
        box->setGeometry(AX, AY, AWidth, 22);
        return box;
    };
    FUseColor = check(HighlightsQText("textColor", "Schriftfarbe"), 16, 70, 150);
    FColor = new TvrColorBox(right);
    FColor->setGeometry(160, 69, 160, 24);
    FUseFill = check(HighlightsQText("fill", "Hintergrund"), 16, 104, 150);
    FFill = new TvrColorBox(right);
    FFill->setGeometry(160, 103, 160, 24);
    FUseFont = check(HighlightsQText("setFont", "Schrift setzen:"), 16, 138, 150);
    FBold = check(HighlightsQText("bold", "Fett"), 160, 138, 70);
    FItalic = check(HighlightsQText("italic", "Kursiv"), 232, 138, 80);
    FUnderline = check(HighlightsQText("underline", "Unterstrichen"), 314, 138, 150);
    FHide = check(HighlightsQText("hide", "Feld ausblenden"), 16, 172, 150);

    // Clearing and refilling the list also changes the current row. Without the check, FillList's
    // clear() would pass row -1 to the editor and lose the selection that FillList reads
    // afterwards.
    connect(FList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (FUpdating)
            return;
        FEditor->SelectRule(ARow);
        ShowSelected();
    });
    // textEdited reports typing but not setText, so loading a rule does not come through here.
    // Code that sets the text and wants it stored must call StoreRule itself.
    connect(FCondition, &QLineEdit::textEdited, this, [this] { StoreRule(heCondition); });
    connect(FFormula, &QToolButton::clicked, this, [this] { EditConditionFormula(); });
    // Pairs each check box with the value that tells the editor which control was changed. toggled
    // also fires on setChecked, which is why StoreRule looks at FUpdating.
    const std::pair<QCheckBox*, TvrHighlightEditor> checks[] = {
        {FUseColor, heColor}, {FUseFill, heFill}, {FUseFont, heFont}, {FBold, heBold}, {FItalic, heItalic}, {FUnderline, heUnderline}, {FHide, heHide}};
    for (const auto& [box, which] : checks) {
        // The structured binding refers into the local array, so the lambda captures a copy of the
        // value.
        const TvrHighlightEditor changed = which;
        connect(box, &QCheckBox::toggled, this, [this, changed] { StoreRule(changed); });
    }
    FColor->OnChange = [this] { StoreRule(heColor); };
    FFill->OnChange = [this] { StoreRule(heFill); };
    connect(FNew, &QPushButton::clicked, this, [this] {
        AddRule("");
        FCondition->setFocus();
    });
    connect(FDelete, &QPushButton::clicked, this, [this] {
        // The editor changes first; then the list is rebuilt from it and the right side reloaded,
        // since another rule may now be selected. The two move buttons keep the same order.
        FEditor->DeleteRule();
        FillList();
        ShowSelected();
    });
    connect(FUp, &QPushButton::clicked, this, [this] {
        FEditor->MoveUp();
        FillList();
        ShowSelected();
    });
    connect(FDown, &QPushButton::clicked, this, [this] {
        FEditor->MoveDown();
        FillList();
        ShowSelected();
    });

    // Tab goes through the controls in the order they stand.
    setTabOrder(FList, FNew);
    setTabOrder(FNew, FDelete);
    setTabOrder(FDelete, FUp);
    setTabOrder(FUp, FDown);
    setTabOrder(FDown, FCondition);
    setTabOrder(FCondition, FUseColor);
    // The box is a plain widget around its button, so the tab chain names the inner button. Each
    // call starts from the control where the one before ended; a new control has to be linked in
    // on both sides.
    setTabOrder(FUseColor, FColor->Button());
    setTabOrder(FColor->Button(), FUseFill);
    setTabOrder(FUseFill, FFill->Button());
    setTabOrder(FFill->Button(), FUseFont);
    setTabOrder(FUseFont, FBold);
    setTabOrder(FBold, FItalic);
    setTabOrder(FItalic, FUnderline);
    setTabOrder(FUnderline, FHide);
    setTabOrder(FHide, OkButton());
    setTabOrder(OkButton(), CancelButton());

    FillList();
    ShowSelected();
}

void TvrHighlightsForm::FillList()
{
    // The flag is a plain bool that is cleared at the end. FillList and ShowSelected therefore run
    // one after the other, not inside each other's guarded part.
    FUpdating = true;
    FList->clear();
    for (const std::string& entry : FEditor->ListEntries())
        FList->addItem(QString::fromStdString(entry));
    FList->setCurrentRow(FEditor->Selected());
    FUpdating = false;
}

void TvrHighlightsForm::ShowSelected()
{
    FUpdating = true;
    const TvrHighlightEditors values = FEditor->Editors();
    // SelectRule moves the editor's selection without touching the list, so the list's row is
    // brought into line here.
    if (FList->currentRow() != FEditor->Selected())
        FList->setCurrentRow(FEditor->Selected());
    FCondition->setText(QString::fromStdString(values.Condition));
    FUseColor->setChecked(values.SetColor);
    FColor->SetColor(values.Color);
    FUseFill->setChecked(values.SetFill);
    FFill->SetColor(values.FillColor);
    FUseFont->setChecked(values.SetFont);
    FBold->setChecked(values.Bold);
    FItalic->setChecked(values.Italic);
    FUnderline->setChecked(values.Underline);
    FHide->setChecked(values.Hide);
    const bool enabled = FEditor->EditorsEnabled();
    for (QWidget* editor : std::initializer_list<QWidget*> {FCondition, FUseColor, FColor, FUseFill, FFill, FUseFont, FBold, FItalic, FUnderline, FHide})
        editor->setEnabled(enabled);
    FUpdating = false;
}

void TvrHighlightsForm::EditConditionFormula()
{
    // The row is remembered because the formula window does not block this dialog, and the user
    // can select another rule meanwhile.
    const int row = FEditor->Selected();
    if (row < 0)
        return;
    // The formula window may outlive this dialog.
    QPointer<TvrHighlightsForm> self(this);
    TvrFormulaForm::Edit(Report(), HighlightsText("conditionTitle", "Bedingung"), FCondition->text().toStdString(),
        [self, row](bool AAccepted, const std::string& AExpression) {
            // The expression is dropped when the window was cancelled, this dialog is gone, or
            // another row is selected: a formula opened for row 1 is not written into row 2.
            if (!AAccepted || self.isNull() || self->FEditor->Selected() != row)
                return;
            self->FCondition->setText(QString::fromStdString(AExpression));
            self->StoreRule(heCondition);
        });
}

void TvrHighlightsForm::StoreRule(TvrHighlightEditor AChanged)
{
    if (FUpdating)
        return;
    // All controls are read each time, and AChanged names the one the user touched.
    TvrHighlightEditors values;
    values.Condition = FCondition->text().toStdString();
    values.SetColor = FUseColor->isChecked();
    values.Color = FColor->Color();
    values.SetFill = FUseFill->isChecked();
    values.FillColor = FFill->Color();
    values.SetFont = FUseFont->isChecked();
    values.Bold = FBold->isChecked();
    values.Italic = FItalic->isChecked();
    values.Underline = FUnderline->isChecked();
    values.Hide = FHide->isChecked();
    const TvrHighlightEditors stored = FEditor->Store(values, AChanged);
    // An edit takes away the message that a failed Validate left behind.
    SetMessageText("");
    FUpdating = true;
    // The font switch is taken from the rule as the editor stored it, so a value changed by Store
    // shows in the check box. Without FUpdating, setChecked would emit toggled and enter StoreRule
    // again.
    FUseFont->setChecked(stored.SetFont);
    const int row = FEditor->Selected();
    // Only the text of the selected entry is replaced, which keeps the list's items and current
    // row while the user types.
    if (row >= 0 && row < FList->count())
        FList->item(row)->setText(QString::fromStdString(FEditor->ListEntries()[static_cast<size_t>(row)]));
    FUpdating = false;
}

void TvrHighlightsForm::AddRule(const std::string& ACondition)
{
    FEditor->AddRule(ACondition);
    FillList();
    ShowSelected();
}

void TvrHighlightsForm::SelectRule(int AIndex)
{
    FEditor->SelectRule(AIndex);
    ShowSelected();
}

bool TvrHighlightsForm::Validate()
{
    if (FEditor->Validate())
        return true;
    // The controls are reloaded first, so the message stands next to the rule that the editor has
    // selected at that moment.
    ShowSelected();
    SetMessageText(FEditor->Message());
    return false;
}

void TvrHighlightsForm::Done(bool AAccepted)
{
    // The callback is moved out and the member cleared before the call, so it runs at most once
    // even if Done is entered again. The explicit nullptr is needed because a moved-from
    // std::function has no defined content.
    TvrHighlightsDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(AAccepted, FEditor->ResultJson());
}

} // namespace velReport
