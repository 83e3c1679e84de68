/*
 * Builds the modal help dialog and passes its events to the presenter, which answers by filling
 * the list, selecting rows and loading pages. ShowHelpDialog sets the topic before exec(), because
 * the first show event runs the presenter's opening step with it. Rows set by the presenter are
 * kept silent, so just the changes made in the list itself come back as topic changes. Every way
 * of closing handled here ends in reject().
 */
#include "UI/Help/HelpDialog.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "UI/Views/UiLocalization.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace Velmora::UI {

namespace {

// Holds the open dialog without owning it. The dialog lives on the stack of ShowHelpDialog, and
// QPointer turns null by itself should the object be destroyed first.
QPointer<TVelmoraHelpDialog>& HelpDialogSlot()
{
    static QPointer<TVelmoraHelpDialog> dialog;
    return dialog;
}

}

TVelmoraHelpDialog::TVelmoraHelpDialog(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelmoraHelpDialog"));
    SetDesignClassName(this, "TVelmoraHelpDialog");
    setWindowTitle(LocalizedQText("help.dialog.caption", "Velmora-Hilfe"));
    resize(1000, 680);
    setMinimumSize(760, 560);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBackground"));
    header->setFixedHeight(78);
    // The selector names the object, so the background applies to this frame and is not inherited
    // by the labels inside it. Renaming the object without the selector would lose the colour.
    header->setStyleSheet(QStringLiteral("#HeaderBackground{background:#2B579A;border:none}"));
    auto* title = new QLabel(LocalizedQText("help.dialog.title", "Velmora-Hilfe"), header);
    title->setObjectName(QStringLiteral("HeaderTitle"));
    QFont titleFont = title->font();
    titleFont.setFamilies({QStringLiteral("Tervane Sans"), titleFont.family()});
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color:white"));
    // The header has no layout, so both labels are placed by hand within its 78 pixels: the title
    // covers 12 to 42, the subtitle 44 to 66. A larger font or a longer text does not move
    // anything.
    title->setGeometry(24, 12, 950, 30);
    auto* subtitle = new QLabel(LocalizedQText("help.dialog.subtitle", "Lokales Handbuch · Umschalt+F1 öffnet diese Ansicht"), header);
    subtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color:#DCE9F8"));
    subtitle->setGeometry(25, 44, 950, 22);

    FSearch = new QLineEdit(this);
    FSearch->setObjectName(QStringLiteral("SearchEdit"));
    FSearch->setPlaceholderText(LocalizedQText("help.dialog.searchPrompt", "Thema suchen"));
    FSearch->setMinimumHeight(28);
    // The dialog sees the box's keys before the box does; eventFilter uses this to catch Enter.
    FSearch->installEventFilter(this);
    FSearchButton = new QPushButton(LocalizedQText("help.dialog.search", "Suchen"), this);
    FSearchButton->setObjectName(QStringLiteral("SearchButton"));
    FSearchButton->setFixedSize(112, 38);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them. Both buttons here switch it off, so Enter elsewhere in the dialog neither
    // searches nor closes.
    FSearchButton->setAutoDefault(false);
    auto* search = new QHBoxLayout();
    search->setContentsMargins(16, 12, 16, 10);
    search->setSpacing(8);
    search->addWidget(FSearch, 1);
    search->addWidget(FSearchButton);

    FTopics = new QListWidget(this);
    FTopics->setObjectName(QStringLiteral("TopicsList"));
    FViewer = new HtmlViewer::THtmlViewer(this);
    FViewer->setObjectName(QStringLiteral("HelpViewer"));
    FViewer->SetAllowRemoteImages(false);
    FViewer->SetEnableJavaScriptEngine(false);
    FViewer->SetPreferDeferredFirstPaint(false);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ContentSplitter"));
    splitter->setHandleWidth(8);
    splitter->addWidget(FTopics);
    splitter->addWidget(FViewer);
    FTopics->setMinimumWidth(180);
    // The two sizes work as proportions when the splitter is wider or narrower than their sum. The
    // stretch factor below gives the width gained by enlarging the dialog to the page, not to the
    // list.
    splitter->setSizes({245, 700});
    splitter->setStretchFactor(1, 1);
    auto* main = new QHBoxLayout();
    main->setContentsMargins(16, 0, 16, 12);
    main->addWidget(splitter);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("BottomBar"));
    bottom->setFixedHeight(58);
    bottom->setStyleSheet(QStringLiteral("#BottomBar{background:#F3F3F3;border-top:1px solid #D0D0D0}"));
    FClose = new QPushButton(LocalizedQText("help.dialog.close", "Schließen"), bottom);
    FClose->setObjectName(QStringLiteral("CloseButton"));
    FClose->setFixedSize(112, 34);
    FClose->setAutoDefault(false);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 11, 16, 11);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(FClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(search);
    layout->addLayout(main, 1);
    layout->addWidget(bottom);

    // The presenter has to exist before the connections and before Prepare, which both use it
    // unchecked. It keeps a reference to this dialog as its view and is owned by it.
    FPresenter = std::make_unique<TVelHelpDialogPresenter>(*this);
    connect(FSearchButton, &QPushButton::clicked, this, [this] { FPresenter->SearchButtonClick(); });
    connect(FTopics, &QListWidget::currentRowChanged, this, [this](int ARow) { FPresenter->TopicsListChange(ARow); });
    connect(FClose, &QPushButton::clicked, this, [this] { CloseCancelled(); });
    FViewer->SetOnLinkActivate([this](QObject*, const HtmlViewer::THtmlViewerLinkActivation& ALink) {
        FPresenter->LinkClicked(ALink.Href);
    });
}

TVelmoraHelpDialog::~TVelmoraHelpDialog() = default;

void TVelmoraHelpDialog::showEvent(QShowEvent* AEvent)
{
    // The base class goes first, so the dialog has done its own show handling before the page is
    // loaded.
    QDialog::showEvent(AEvent);
    EnsureShown();
}

void TVelmoraHelpDialog::EnsureShown()
{
    if (FShownOnce)
        return;
    // Set before the work starts, so a show event arriving during it does not run the step again.
    // Later showings keep the list, the search text and the page as they are.
    FShownOnce = true;
    // The viewer lays the page out at its own width: give it that width first.
    if (layout())
        layout()->activate();
    FPresenter->Shown();
}

// Escape goes through the presenter and comes back as CloseCancelled(). Other keys get the usual
// QDialog handling.
void TVelmoraHelpDialog::keyPressEvent(QKeyEvent* AEvent)
{
    if (FPresenter->FormKey(AEvent->key() == Qt::Key_Escape)) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TVelmoraHelpDialog::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FSearch && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        // Return and the keypad's Enter count alike. Returning true stops the key here, so neither
        // the line edit nor the dialog handles it; other keys pass on and are typed as usual.
        if (FPresenter->SearchKey(key == Qt::Key_Return || key == Qt::Key_Enter))
            return true;
    }
    return QDialog::eventFilter(AObject, AEvent);
}

void TVelmoraHelpDialog::SetTopicTitles(const std::vector<std::string>& ATitles)
{
    // Clearing the list changes its current row, which would reach TopicsListChange while the
    // presenter is still rebuilding. Until SelectTopicRow is called no row should be relied on.
    const QSignalBlocker block(FTopics);
    FTopics->clear();
    for (const std::string& title : ATitles)
        FTopics->addItem(QString::fromStdString(title));
}

void TVelmoraHelpDialog::SelectTopicRow(int ARow)
{
    // Without the block the row change would make the presenter load the page a second time, since
    // it shows the topic itself after selecting.
    const QSignalBlocker block(FTopics);
    FTopics->setCurrentRow(ARow);
}

int TVelmoraHelpDialog::SelectedTopicRow() const { return FTopics->currentRow(); }

void TVelmoraHelpDialog::LoadPage(const std::string& AHtml) { FViewer->LoadHtml(AHtml); }

std::string TVelmoraHelpDialog::SearchText() const { return FSearch->text().toStdString(); }

void TVelmoraHelpDialog::FocusSearch() { FSearch->setFocus(); }

void TVelmoraHelpDialog::CloseCancelled() { reject(); }

// Blocks in a nested event loop until the dialog is closed. A call made meanwhile returns at once
// and leaves the open dialog on its current topic.
void ShowHelpDialog(QWidget* AParent, const std::string& ATopicId)
{
    if (HelpDialogSlot())
        return;
    TVelmoraHelpDialog dialog(AParent);
    HelpDialogSlot() = &dialog;
    // Has to precede exec(), whose first show event reads the initial topic.
    dialog.Prepare(ATopicId);
    dialog.exec();
    HelpDialogSlot() = nullptr;
}

TVelmoraHelpDialog* OpenHelpDialog() { return HelpDialogSlot(); }

}
