/*
 * Edit has the constructor build and wire the controls, fills the memo, stores the callback and
 * shows the window. Both buttons only set FAccepted and call close, so closeEvent is the one place
 * that reports a result; closing by the title bar leaves FAccepted false and counts as cancelled.
 * Positions are computed in PlaceControls, without a layout, once at construction and again on
 * each resize.
 */
#include "velReport/Designer/TextEditorForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>

#include <algorithm>

namespace velReport {

namespace {

QString TextWindowText(const char* AKey, const char* AGerman)
{
    return QString::fromStdString(VrDesignerText(TvrDialogForm::Catalog(), AKey, AGerman));
}

} // namespace

std::vector<std::string> VrTextEditorVariables(const std::vector<std::string>& AInsertItems, const std::string& APrompt)
{
    // The prompt must stay first, since VariableBoxChange takes index 0 for it. Repeats within
    // AInsertItems are dropped too, because the search covers items already appended: "[Date]",
    // "[A]", "[A]" adds just one entry, "[A]" at index 6.
    std::vector<std::string> items {APrompt, "[Page]", "[TotalPages]", "[Date]", "[Time]", "[Title]"};
    for (const std::string& item : AInsertItems)
        if (std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    return items;
}

TvrTextEditorForm* TvrTextEditorForm::Edit(const std::string& ACaption, const std::string& AText, TvrTextEditorDone AOnDone)
{
    return Edit(ACaption, AText, {}, std::move(AOnDone));
}

TvrTextEditorForm* TvrTextEditorForm::Edit(const std::string& ACaption, const std::string& AText,
    const std::vector<std::string>& AInsertItems, TvrTextEditorDone AOnDone)
{
    auto* form = new TvrTextEditorForm(AInsertItems);
    // An empty caption keeps the title set by the constructor.
    if (!ACaption.empty())
        form->setWindowTitle(QString::fromStdString(ACaption));
    form->FMemo->setPlainText(QString::fromStdString(AText));
    form->FOnDone = std::move(AOnDone);
    form->show();
    form->FMemo->setFocus();
    return form;
}

TvrTextEditorForm::TvrTextEditorForm(const std::vector<std::string>& AInsertItems)
    : QWidget(nullptr, Qt::Window)
{
    // The window has no parent that would free it, so it frees itself; the pointer returned by
    // Edit must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TextWindowText("reportDesigner.textWindow.title", "Text bearbeiten"));
    resize(480, 320);
    // Centring uses this window's size, so the resize has to come first. Without an active window
    // the position is left to the window system.
    if (QWidget* main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());

    // The memo above a 44 px button bar, 8 px from the left, top and right edges; the
    // buttons keep to the right edge (resizeEvent).
    FMemo = new QPlainTextEdit(this);
    FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the variable box instead of putting a tab character into the text.
    FMemo->setTabChangesFocus(true);

    auto* bar = new QWidget(this);
    auto* label = new QLabel(TextWindowText("reportDesigner.textWindow.variable", "Variable:"), bar);
    label->setGeometry(8, 12, 60, 20);
    FVariables = new QComboBox(bar);
    FVariables->setGeometry(70, 10, 140, 24);
    const std::string prompt = TextWindowText("reportDesigner.textWindow.insert", "einfügen …").toStdString();
    for (const std::string& item : VrTextEditorVariables(AInsertItems, prompt))
        FVariables->addItem(QString::fromStdString(item));
    FVariables->setCurrentIndex(0);
    // Connected after the box is filled, so filling it does not reach the handler.
    connect(FVariables, &QComboBox::currentIndexChanged, this, [this](int AIndex) { VariableBoxChange(AIndex); });
    label->setBuddy(FVariables);

    FOk = new QPushButton(TextWindowText("common.apply", "Übernehmen"), bar);
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, [this] {
        FAccepted = true;
        close();
    });
    FCancel = new QPushButton(TextWindowText("common.cancel", "Abbrechen"), bar);
    connect(FCancel, &QPushButton::clicked, this, [this] {
        FAccepted = false;
        close();
    });

    // A set FBar tells PlaceControls that the memo, the bar and both buttons exist, so it is
    // assigned last.
    FBar = bar;
    PlaceControls();
    setTabOrder(FMemo, FVariables);
    setTabOrder(FVariables, FOk);
    setTabOrder(FOk, FCancel);
}

void TvrTextEditorForm::VariableBoxChange(int AIndex)
{
    // Index 0 is the prompt; the reset below comes back here and does nothing.
    if (AIndex <= 0)
        return;
    // Text selected in the memo is replaced by the variable.
    FMemo->textCursor().insertText(FVariables->itemText(AIndex));
    FVariables->setCurrentIndex(0);
    FMemo->setFocus();
}

void TvrTextEditorForm::PlaceControls()
{
    if (FBar == nullptr)
        return;
    const int w = width(), h = height();
    // At 480 x 320 the memo is 464 x 268 and ends at 276, where the bar begins; the buttons start
    // at 304 and 392. The lower bound of 0 keeps a tiny window from giving a negative size.
    FMemo->setGeometry(8, 8, std::max(0, w - 16), std::max(0, h - 44 - 8));
    FBar->setGeometry(0, h - 44, w, 44);
    FOk->setGeometry(w - 176, 10, 80, 26);
    FCancel->setGeometry(w - 88, 10, 80, 26);
}

void TvrTextEditorForm::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    PlaceControls();
}

void TvrTextEditorForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        FCancel->click();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TvrTextEditorForm::closeEvent(QCloseEvent* AEvent)
{
    // The callback is moved out before it runs, so a second close from inside it finds none to
    // call. The memo can still be read here, as deletion follows after this handler.
    TvrTextEditorDone done = std::move(FOnDone);
    FOnDone = nullptr;
    AEvent->accept();
    if (done)
        done(FAccepted, FMemo->toPlainText().toStdString());
}

} // namespace velReport
