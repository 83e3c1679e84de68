/*
 * Builds the shared window of the designer's dialogs and takes each one from opening to its single
 * Done call. Palette, catalogue and the list of open dialogs are static and shared by all dialogs;
 * the constructor copies the palette and enters the dialog in the list. Accept and Cancel only set
 * FAccepted and close the window. The outcome is delivered in closeEvent, so the buttons, Escape
 * and the title bar share one path.
 */
#include "velReport/Designer/DialogForm.h"

#include "velReport/Designer/DesignerTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace velReport {

namespace {

TvrDialogPalette& DialogClassPalette()
{
    static TvrDialogPalette palette;
    return palette;
}

// Returns a reference to the pointer itself so that the setter can assign through it.
const Velmora::Core::TVelmoraLocalizationCatalog*& DialogClassCatalog()
{
    static const Velmora::Core::TVelmoraLocalizationCatalog* catalog = nullptr;
    return catalog;
}

// The open dialogs in the order they were opened.
std::vector<TvrDialogForm*>& OpenDialogForms()
{
    static std::vector<TvrDialogForm*> forms;
    return forms;
}

// A strip of one colour (header, rules).
QWidget* DialogFilled(QWidget* AParent, QRgb AColor)
{
    auto* strip = new QWidget(AParent);
    // A plain child widget does not paint its palette's window colour unless this is set.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AColor));
    strip->setPalette(palette);
    return strip;
}

} // namespace

void TvrDialogForm::SetPalette(const TvrDialogPalette& APalette) { DialogClassPalette() = APalette; }

TvrDialogPalette TvrDialogForm::ClassPalette() { return DialogClassPalette(); }

void TvrDialogForm::SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog) { DialogClassCatalog() = ACatalog; }

const Velmora::Core::TVelmoraLocalizationCatalog* TvrDialogForm::Catalog() { return DialogClassCatalog(); }

int TvrDialogForm::OpenCount() { return static_cast<int>(OpenDialogForms().size()); }

void TvrDialogForm::CancelFor(const TvrReport* AReport)
{
    // Dialogs cancelled earlier have a null report themselves, so a null argument must not go on
    // to the comparison.
    if (AReport == nullptr)
        return;
    // Works on a copy because each close removes an entry from the list.
    const std::vector<TvrDialogForm*> forms = OpenDialogForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        TvrDialogForm* form = *it;
        const auto& open = OpenDialogForms();
        // Closing one dialog runs its Done, which may close others, so each pointer is looked up
        // in the current list first. The order of the two tests matters: form is dereferenced only
        // once it is known to be still listed.
        if (std::find(open.begin(), open.end(), form) == open.end() || form->FReport != AReport)
            continue;
        // Cleared before the close, so that Done already finds Report() null and does not work on
        // the report being given up.
        form->FReport = nullptr;
        form->Cancel();
    }
}

TvrDialogForm::TvrDialogForm(TvrReport* AReport, const std::string& ATitle, int AWidth, int AHeight)
    : QWidget(nullptr, Qt::Window)
    , FPalette(DialogClassPalette())
    , FReport(AReport)
{
    // Qt deletes the dialog after it closes, so it must be created with new, and a kept pointer
    // must not be used after Done.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(ATitle));
    resize(AWidth, AHeight);
    // With an active window at (100, 100) of 1000 x 800 and a dialog of 400 x 300, the centres are
    // (599, 499) and (199, 149), so the dialog moves to (400, 350). Without an active window the
    // position is left to the system.
    if (QWidget* main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(FPalette.Content));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(FPalette.Text));
    setPalette(palette);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QWidget* header = DialogFilled(this, FPalette.Header);
    header->setFixedHeight(44);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    FTitle = new QLabel(QString::fromStdString(ATitle), header);
    QFont titleFont = FTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    FTitle->setContentsMargins(16, 0, 0, 0);
    QPalette titlePalette = FTitle->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(FPalette.Text));
    FTitle->setPalette(titlePalette);
    headerLayout->addWidget(FTitle, 1);
    QWidget* headerLine = DialogFilled(header, FPalette.Accent);
    headerLine->setFixedHeight(2);
    headerLayout->addWidget(headerLine);
    root->addWidget(header);

    FContent = new QWidget(this);
    FContent->setContentsMargins(16, 12, 16, 8);
    root->addWidget(FContent, 1);

    QWidget* line = DialogFilled(this, FPalette.Line);
    line->setFixedHeight(1);
    root->addWidget(line);
    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(51);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(16, 11, 16, 12);
    buttonLayout->setSpacing(8);
    FMessage = new QLabel(buttons);
    FMessage->setWordWrap(true);
    QPalette messagePalette = FMessage->palette();
    messagePalette.setColor(QPalette::WindowText, QColor::fromRgba(0xFFC62828u));
    FMessage->setPalette(messagePalette);
    // The stretch gives the message all spare width and keeps the two buttons at the right edge.
    buttonLayout->addWidget(FMessage, 1);
    FOk = new QPushButton(QString::fromStdString(VrDesignerText(Catalog(), "common.apply", "Übernehmen")), buttons);
    FOk->setFixedWidth(100);
    buttonLayout->addWidget(FOk);
    FCancel = new QPushButton(QString::fromStdString(VrDesignerText(Catalog(), "common.cancel", "Abbrechen")), buttons);
    FCancel->setFixedWidth(100);
    buttonLayout->addWidget(FCancel);
    root->addWidget(buttons);
    connect(FOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });

    OpenDialogForms().push_back(this);
}

TvrDialogForm::~TvrDialogForm()
{
    // Needed for a dialog destroyed without being closed; after closeEvent the entry is already
    // gone and this does nothing. Done is not called here, as the derived part no longer exists.
    std::erase(OpenDialogForms(), this);
}

void TvrDialogForm::Accept()
{
    // A refusal leaves the window open and FAccepted false, so closing it afterwards still counts
    // as cancelled.
    if (!Validate())
        return;
    FAccepted = true;
    close();
}

void TvrDialogForm::Cancel()
{
    FAccepted = false;
    close();
}

std::string TvrDialogForm::MessageText() const { return FMessage->text().toStdString(); }

void TvrDialogForm::SetMessageText(const std::string& AText) { FMessage->setText(QString::fromStdString(AText)); }

QLabel* TvrDialogForm::AddLabel(QWidget* AParent, const std::string& AText, int AX, int AY, int AWidth)
{
    auto* label = new QLabel(QString::fromStdString(AText), AParent);
    label->setGeometry(AX, AY + 3, AWidth, 20);
    return label;
}

void TvrDialogForm::AcceptOnEnter(QLineEdit* AEdit)
{
    // If the edit has a validator or input mask, Qt sends this signal only for acceptable input.
    connect(AEdit, &QLineEdit::returnPressed, this, [this] { Accept(); });
}

void TvrDialogForm::closeEvent(QCloseEvent* AEvent)
{
    QWidget::closeEvent(AEvent);
    // close can be called again while Done runs or before Qt has deleted the window; the flag
    // keeps Done from running twice.
    if (FDone)
        return;
    FDone = true;
    // Taken off the list before Done, so that OpenCount and CancelFor, when called from there, no
    // longer see this dialog.
    std::erase(OpenDialogForms(), this);
    // The title bar's close button does not set FAccepted, so its initial false reports a cancel.
    Done(FAccepted);
}

void TvrDialogForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

} // namespace velReport
