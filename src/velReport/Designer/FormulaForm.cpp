/*
 * Shows the formula window and reports its outcome through a callback. Edit creates the window,
 * whose constructor lays out the widgets, connects them, fills the tree and enters the window in a
 * list of open forms. Tree items carry their insert text and help with them, so selecting and
 * inserting work from the current item, while SelectItem searches the node tree kept beside the
 * widget. Accept, Cancel and the window's own close button all end in closeEvent, which takes the
 * form off the list and runs the callback.
 */
#include "velReport/Designer/FormulaForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include "Core/Utf8.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velReport {

namespace {

std::string FormulaFormText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.formula.") + AKey, AGerman);
}

QString FormulaFormQText(const char* AKey, const char* AGerman) { return QString::fromStdString(FormulaFormText(AKey, AGerman)); }

// Pointers to the open windows in the order they were opened, which CancelFor walks backwards. The
// list does not own them: the constructor adds a form, and closeEvent or the destructor removes
// it.
std::vector<TvrFormulaForm*>& OpenFormulaForms()
{
    static std::vector<TvrFormulaForm*> forms;
    return forms;
}

// Item data roles on column 0 for the insert text and the help, so that a handler needs only the
// item and no way back to its node.
constexpr int FormulaInsertRole = Qt::UserRole;
constexpr int FormulaHelpRole = Qt::UserRole + 1;

// Creates the items in node order, with nothing skipped, so that an index path from VrFormulaFind
// leads to the same item in the widget.
void AddFormulaItems(QTreeWidgetItem* AParent, const std::vector<TvrFormulaNode>& ANodes)
{
    for (const TvrFormulaNode& node : ANodes) {
        auto* item = new QTreeWidgetItem(AParent, {QString::fromStdString(node.Caption)});
        item->setData(0, FormulaInsertRole, QString::fromStdString(node.Insert));
        item->setData(0, FormulaHelpRole, QString::fromStdString(node.Help));
        item->setToolTip(0, QString::fromStdString(node.Help));
        AddFormulaItems(item, node.Children);
        // Qt applies this only to an item that is already in a tree widget; passing the parent to
        // the constructor has seen to that.
        item->setExpanded(node.Expanded);
    }
}

} // namespace

// The window has no parent and deletes itself on closing, so the returned pointer is good only
// until then. An empty title keeps the plain caption set by the constructor.
TvrFormulaForm* TvrFormulaForm::Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AExpression, TvrFormulaDone AOnDone)
{
    auto* form = new TvrFormulaForm(AReport);
    if (!ATitle.empty())
        form->setWindowTitle(QString::fromStdString(
            VrDesignerFormat(TvrDialogForm::Catalog(), "reportDialog.formula.titleFor", "Formel-Assistent – %s", {ATitle})));
    form->FExpression->setPlainText(QString::fromStdString(AExpression));
    form->FOnDone = std::move(AOnDone);
    form->show();
    return form;
}

// Forms opened as A, B, C are cancelled as C, B, A. Each one loses its report pointer before
// Cancel, so neither its callback nor the time until its deletion can reach the report through it.
void TvrFormulaForm::CancelFor(const TvrReport* AReport)
{
    // Forms without a report hold null as well and would otherwise all match.
    if (AReport == nullptr)
        return;
    // A copy, because Cancel removes the form from the list and the callbacks may open or close
    // further windows while this loop runs.
    const std::vector<TvrFormulaForm*> forms = OpenFormulaForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        // The callback of a form cancelled earlier in the loop may have closed this one too,
        // leaving a stale pointer in the copy. Membership is tested by address first, and only a
        // form still listed is dereferenced.
        const auto& open = OpenFormulaForms();
        if (std::find(open.begin(), open.end(), *it) == open.end() || (*it)->FReport != AReport)
            continue;
        (*it)->FReport = nullptr;
        (*it)->Cancel();
    }
}

int TvrFormulaForm::OpenCount() { return static_cast<int>(OpenFormulaForms().size()); }

TvrFormulaForm::TvrFormulaForm(TvrReport* AReport)
    : QWidget(nullptr, Qt::Window)
    , FReport(AReport)
{
    const TvrDialogPalette colours = TvrDialogForm::ClassPalette();
    // Qt defers this deletion to the event loop, so closeEvent and its callers can finish on a
    // live object.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FormulaFormQText("title", "Formel-Assistent"));
    resize(860, 560);
    // Centres on the active window, and needs the size set above: 860 by 560 has its centre at
    // (429, 279), so a window centred on (960, 540) puts this one at (531, 261). With no active
    // window the position is left to the platform.
    if (QWidget* main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    setAutoFillBackground(true);
    // Set on the window so that the child widgets inherit the colours; the accent line and the
    // signature override them with palettes of their own.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(colours.Content));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colours.Text));
    setPalette(palette);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget(this);
    top->setFixedHeight(150);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 8, 12, 4);
    topLayout->setSpacing(0);
    auto* expressionLabel = new QLabel(FormulaFormQText("expression", "Ausdruck (ohne eckige Klammern):"), top);
    expressionLabel->setFixedHeight(20);
    topLayout->addWidget(expressionLabel);
    FExpression = new QPlainTextEdit(top);
    QFont mono(QStringLiteral("Consolas"));
    // Lets Qt choose another fixed-width font where Consolas is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(13);
    FExpression->setFont(mono);
    FExpression->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without this the memo would take Tab as input and the tab order set below would end at its
    // first stop.
    FExpression->setTabChangesFocus(true);
    topLayout->addWidget(FExpression, 1);
    auto* checkStrip = new QWidget(top);
    checkStrip->setFixedHeight(32);
    auto* checkLayout = new QHBoxLayout(checkStrip);
    checkLayout->setContentsMargins(0, 4, 0, 0);
    checkLayout->setSpacing(10);
    FCheck = new QPushButton(FormulaFormQText("check", "Prüfen"), checkStrip);
    FCheck->setFixedWidth(100);
    checkLayout->addWidget(FCheck);
    FResult = new QLabel(checkStrip);
    checkLayout->addWidget(FResult, 1);
    topLayout->addWidget(checkStrip);
    root->addWidget(top);

    auto* accentLine = new QWidget(this);
    accentLine->setFixedHeight(2);
    // A plain child widget does not paint its background by itself; the accent colour would stay
    // invisible.
    accentLine->setAutoFillBackground(true);
    QPalette accent = accentLine->palette();
    accent.setColor(QPalette::Window, QColor::fromRgba(colours.Accent));
    accentLine->setPalette(accent);
    root->addWidget(accentLine);

    auto* middle = new QWidget(this);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    auto* treeArea = new QWidget(middle);
    treeArea->setFixedWidth(340);
    auto* treeLayout = new QVBoxLayout(treeArea);
    treeLayout->setContentsMargins(12, 8, 0, 0);
    FTree = new QTreeWidget(treeArea);
    FTree->setHeaderHidden(true);
    treeLayout->addWidget(FTree);
    middleLayout->addWidget(treeArea);
    auto* help = new QWidget(middle);
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->setContentsMargins(14, 8, 12, 0);
    helpLayout->setSpacing(2);
    FSignature = new QLabel(help);
    FSignature->setFixedHeight(28);
    QFont signatureFont = FSignature->font();
    signatureFont.setBold(true);
    signatureFont.setPointSize(14);
    FSignature->setFont(signatureFont);
    QPalette signaturePalette = FSignature->palette();
    signaturePalette.setColor(QPalette::WindowText, QColor::fromRgba(colours.Accent));
    FSignature->setPalette(signaturePalette);
    helpLayout->addWidget(FSignature);
    FDescription = new QLabel(help);
    // The fixed height with word wrap keeps the insert button in place however long the
    // description is.
    FDescription->setFixedHeight(110);
    FDescription->setWordWrap(true);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLayout->addWidget(FDescription);
    auto* insertStrip = new QWidget(help);
    insertStrip->setFixedHeight(28);
    auto* insertLayout = new QHBoxLayout(insertStrip);
    insertLayout->setContentsMargins(0, 0, 0, 0);
    FInsert = new QPushButton(FormulaFormQText("insert", "Einfügen"), insertStrip);
    FInsert->setFixedWidth(120);
    // Nothing is selected yet; ShowHelp enables the button once an item with insert text is
    // current.
    FInsert->setEnabled(false);
    insertLayout->addWidget(FInsert);
    insertLayout->addStretch(1);
    helpLayout->addWidget(insertStrip);
    helpLayout->addStretch(1);
    middleLayout->addWidget(help, 1);
    root->addWidget(middle, 1);

    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(48);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(12, 10, 12, 10);
    buttonLayout->setSpacing(8);
    buttonLayout->addStretch(1);
    FOk = new QPushButton(QString::fromStdString(VrDesignerText(TvrDialogForm::Catalog(), "common.apply", "Übernehmen")), buttons);
    FOk->setFixedWidth(100);
    buttonLayout->addWidget(FOk);
    FCancel = new QPushButton(QString::fromStdString(VrDesignerText(TvrDialogForm::Catalog(), "common.cancel", "Abbrechen")), buttons);
    FCancel->setFixedWidth(100);
    buttonLayout->addWidget(FCancel);
    root->addWidget(buttons);

    connect(FCheck, &QPushButton::clicked, this, [this] { CheckExpression(); });
    connect(FInsert, &QPushButton::clicked, this, [this] { InsertSelected(); });
    connect(FOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    // ShowHelp writes to the signature, the description and the insert button, so all three must
    // exist before the tree can change its current item.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { ShowHelp(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { InsertSelected(); });

    QWidget* previous = nullptr;
    // Qt chains the tab order pair by pair, each call linking a widget to the one before it; the
    // first has no predecessor and is only remembered.
    for (QWidget* next : std::initializer_list<QWidget*> {FExpression, FCheck, FTree, FInsert, FOk, FCancel}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }

    BuildTree();
    // Registered last: if anything above throws, the destructor does not run, and an earlier entry
    // would be left dangling.
    OpenFormulaForms().push_back(this);
}

// After a normal close the entry is already gone and this does nothing; it matters for a form
// destroyed without being closed.
TvrFormulaForm::~TvrFormulaForm() { std::erase(OpenFormulaForms(), this); }

// Keeps the nodes in FNodes because SelectItem searches them and applies the path to the widget.
// Both must be rebuilt together or the indices no longer agree.
void TvrFormulaForm::BuildTree()
{
    FNodes = VrFormulaTree(FReport, TvrDialogForm::Catalog());
    FTree->clear();
    AddFormulaItems(FTree->invisibleRootItem(), FNodes);
}

// Rebuilds just the two node fields that VrFormulaHelpOf reads. With no current item both are
// empty, which blanks the labels and disables inserting.
void TvrFormulaForm::ShowHelp()
{
    QTreeWidgetItem* item = FTree->currentItem();
    TvrFormulaNode node;
    if (item != nullptr) {
        node.Insert = item->data(0, FormulaInsertRole).toString().toStdString();
        node.Help = item->data(0, FormulaHelpRole).toString().toStdString();
    }
    const TvrFormulaHelp help = VrFormulaHelpOf(node);
    FSignature->setText(QString::fromStdString(help.Signature));
    FDescription->setText(QString::fromStdString(help.Description));
    FInsert->setEnabled(!node.Insert.empty());
}

std::string TvrFormulaForm::SignatureText() const { return FSignature->text().toStdString(); }

std::string TvrFormulaForm::DescriptionText() const { return FDescription->text().toStdString(); }

// Works in QString units, which are also the cursor's position units. Inserting "Abc(|)" at
// position 2 removes the bar found at index 4, writes "Abc()" and puts the caret at 2 + 4 = 6,
// between the parentheses. Without a bar the caret goes behind the text.
void TvrFormulaForm::InsertText(const std::string& AText)
{
    QString text = QString::fromStdString(AText);
    const int bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        text.remove(bar, 1);
    QTextCursor cursor = FExpression->textCursor();
    // Read before inserting, since insertText replaces the selection and moves the cursor.
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start + (bar >= 0 ? bar : static_cast<int>(text.size())));
    // textCursor() returned a copy, so the new caret position takes effect only once it is set
    // back.
    FExpression->setTextCursor(cursor);
    if (FExpression->isVisible())
        FExpression->setFocus();
}

void TvrFormulaForm::InsertSelected()
{
    // Roots, groups and sources have no insert text, so double-clicking them leaves the expression
    // alone.
    if (QTreeWidgetItem* item = FTree->currentItem()) {
        const std::string insert = item->data(0, FormulaInsertRole).toString().toStdString();
        if (!insert.empty())
            InsertText(insert);
    }
}

// Follows the path from the top: {0, 2, 1} takes the first root, its third child and that item's
// second child. The ancestors are expanded on the way so that the target can be seen; the target
// itself is not. Returns false and leaves the selection unchanged when nothing matches.
bool TvrFormulaForm::SelectItem(const std::string& AText)
{
    const std::vector<int> path = VrFormulaFind(FNodes, AText);
    if (path.empty())
        return false;
    QTreeWidgetItem* item = FTree->topLevelItem(path[0]);
    for (size_t i = 1; i < path.size() && item != nullptr; ++i) {
        item->setExpanded(true);
        item = item->child(path[i]);
    }
    if (item == nullptr)
        return false;
    FTree->setCurrentItem(item);
    // Called directly because Qt sends no change signal when the item was already current.
    ShowHelp();
    return true;
}

bool TvrFormulaForm::CheckExpression()
{
    bool ok = false;
    FResult->setText(QString::fromStdString(VrFormulaCheck(FReport, FExpression->toPlainText().toStdString(), ok, TvrDialogForm::Catalog())));
    return ok;
}

std::string TvrFormulaForm::ResultText() const { return FResult->text().toStdString(); }

// The flag has to be set before close(), which runs closeEvent synchronously and hands the flag
// on. The expression is not checked here. Closing by the title bar leaves the flag at its initial
// false and so counts as cancelling.
void TvrFormulaForm::Accept()
{
    FAccepted = true;
    close();
}

void TvrFormulaForm::Cancel()
{
    FAccepted = false;
    close();
}

void TvrFormulaForm::closeEvent(QCloseEvent* AEvent)
{
    QWidget::closeEvent(AEvent);
    // The object outlives its first close until the event loop deletes it, so a further close
    // event can arrive; the callback must not run again.
    if (FDone)
        return;
    FDone = true;
    // Done before the callback, so that OpenCount and CancelFor called from inside it no longer
    // see this form.
    std::erase(OpenFormulaForms(), this);
    // Moved into a local so that whatever the callback captured is released when this method ends.
    // The member is then reset because a moved-from std::function has an unspecified content.
    TvrFormulaDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(FAccepted, std::string(Velmora::Core::Trim(FExpression->toPlainText().toStdString())));
}

// Only keys that the focused child did not consume arrive here: Return in the memo starts a new
// line there, while Escape passes through and cancels.
void TvrFormulaForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->modifiers() == Qt::NoModifier && AEvent->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    if (AEvent->modifiers() == Qt::NoModifier && (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)) {
        Accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

} // namespace velReport
