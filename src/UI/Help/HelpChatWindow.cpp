/*
 * Shows the help chat as a single reused window around a presenter and the shared help
 * conversation. Clicks, Enter, activated links and timer ticks go to the presenter, which acts
 * back on the widgets through the view methods. Closing resets the chat and hides the window, so
 * the next ShowHelpChat finds it again in the slot. ReleaseHelpChat is what destroys it, and it
 * must do so before the conversation goes, because the presenter holds a plain pointer to that
 * conversation.
 */
#include "UI/Help/HelpChatWindow.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Help/HelpProvider.h"
#include "UI/Views/UiLocalization.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Velmora::UI {

namespace {

// Returns the pointer by reference so that ShowHelpChat can fill it and ReleaseHelpChat can clear
// it; null means no window exists.
TVelmoraHelpChatDialog*& HelpChatWindowSlot()
{
    static TVelmoraHelpChatDialog* window = nullptr;
    return window;
}

}

TVelmoraHelpChatDialog::TVelmoraHelpChatDialog(QWidget* AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("VelmoraHelpChatDialog"));
    SetDesignClassName(this, "TVelmoraHelpChatDialog");
    resize(560, 680);
    setMinimumSize(420, 360);

    FViewer = new HtmlViewer::THtmlViewer(this);
    FViewer->setObjectName(QStringLiteral("Viewer"));
    FViewer->SetAllowRemoteImages(false);
    FViewer->SetEnableJavaScriptEngine(false);
    FViewer->SetPreferDeferredFirstPaint(false);
    FInput = new QLineEdit(this);
    FInput->setObjectName(QStringLiteral("InputEdit"));
    FAsk = new QPushButton(this);
    FAsk->setObjectName(QStringLiteral("AskButton"));
    FAsk->setAutoDefault(false);
    FTimer = new QTimer(this);
    // In milliseconds: a running timer asks for about 25 presenter ticks a second.
    FTimer->setInterval(40);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(FViewer, 1);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    bar->addWidget(FInput, 1);
    bar->addWidget(FAsk);
    layout->addLayout(bar);

    // Must come before the connections below, whose handlers all dereference FPresenter. The call
    // also creates the shared conversation if there is none yet.
    FPresenter = std::make_unique<TVelHelpChatPresenter>(*this, &VelmoraHelpConversation(), HelpChatCss());
    ApplyOwnTexts();

    connect(FAsk, &QPushButton::clicked, this, [this] { FPresenter->AskButtonClick(); });
    connect(FInput, &QLineEdit::returnPressed, this, [this] { FPresenter->AskButtonClick(); });
    connect(FTimer, &QTimer::timeout, this, [this] { FPresenter->ScrollTimerTick(); });
    FViewer->SetOnLinkActivate([this](QObject*, const HtmlViewer::THtmlViewerLinkActivation& ALink) {
        FPresenter->LinkActivated(ALink.Href);
    });
}

// FPresenter is a member and is destroyed before the child timer, so the ticks are ended first.
TVelmoraHelpChatDialog::~TVelmoraHelpChatDialog() { FTimer->stop(); }

void TVelmoraHelpChatDialog::ApplyOwnTexts()
{
    setWindowTitle(LocalizedQText("help.chat.caption", "Velmora fragen"));
    velHelp::TVelHelpConversation& conversation = VelmoraHelpConversation();
    const std::string ask = conversation.Text(velHelp::vtAskButton);
    FAsk->setText(QString::fromStdString(ask.empty() ? std::string("Fragen") : ask));
    const std::string prompt = conversation.Text(velHelp::vtInputPrompt);
    FInput->setPlaceholderText(QString::fromStdString(prompt.empty() ? std::string("Wie mache ich …?") : prompt));
}

void TVelmoraHelpChatDialog::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        AEvent->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

// Handles Escape too, since keyPressEvent calls close(). Ignoring the event keeps Qt from carrying
// out the close itself; the window is merely hidden and keeps its place and size.
void TVelmoraHelpChatDialog::closeEvent(QCloseEvent* AEvent)
{
    FPresenter->ResetChat();
    hide();
    AEvent->ignore();
}

void TVelmoraHelpChatDialog::LoadPage(const std::string& AHtml) { FViewer->LoadHtml(AHtml); }

std::string TVelmoraHelpChatDialog::InputText() const { return FInput->text().toStdString(); }

void TVelmoraHelpChatDialog::SetInputText(const std::string& AText) { FInput->setText(QString::fromStdString(AText)); }

bool TVelmoraHelpChatDialog::ScrollGeometry(double& AContentHeight, double& AViewHeight, double& APosition) const
{
    HtmlViewer::THtmlViewerViewport* viewport = FViewer->Viewport();
    if (!viewport)
        return false;
    QScrollBar* bar = viewport->verticalScrollBar();
    AViewHeight = viewport->viewport()->height();
    // The bar's maximum is the last scroll position, so the view height is added to get the whole
    // page. With a maximum of 900 and a view 500 high the content is 1400, and the end is reached
    // at 1400 - 500 = 900.
    AContentHeight = bar->maximum() + AViewHeight;
    APosition = bar->value();
    return true;
}

void TVelmoraHelpChatDialog::SetScrollPosition(double APosition)
{
    if (HtmlViewer::THtmlViewerViewport* viewport = FViewer->Viewport())
        viewport->verticalScrollBar()->setValue(static_cast<int>(APosition));
}

void TVelmoraHelpChatDialog::StartScrollTimer() { FTimer->start(); }

void TVelmoraHelpChatDialog::StopScrollTimer() { FTimer->stop(); }

void ShowHelpChat(QWidget* AParent, const std::string& AContextTopic)
{
    TVelmoraHelpChatDialog*& window = HelpChatWindowSlot();
    const bool created = window == nullptr;
    // Created without a parent, so no other widget owns or deletes it; AParent serves for
    // placement alone.
    if (created)
        window = new TVelmoraHelpChatDialog(nullptr);
    else
        window->ApplyOwnTexts(); // the language may have changed since it was last open
    window->Presenter().Prepare(AContextTopic);
    window->Presenter().Open();
    // Done on creation only, so a reopened window stays where the user left it. A parent centred
    // at (800, 500) puts a 560 x 680 window at (521, 161).
    if (created && AParent)
        window->move(AParent->geometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    window->InputEdit()->setFocus();
}

TVelmoraHelpChatDialog* HelpChatDialog() { return HelpChatWindowSlot(); }

void ReleaseHelpChat()
{
    if (TVelmoraHelpChatDialog* window = HelpChatWindowSlot()) {
        // The slot is emptied first, so HelpChatDialog() gives null while the window is being
        // destroyed.
        HelpChatWindowSlot() = nullptr;
        window->ScrollTimer()->stop();
        delete window;
    }
    FreeHelpConversation();
}

}
