// The HTML scroll self-test: a long responsive HTML mail scrolled to its end in the message
// window and in the reading pane at the right and at the bottom, reopened at the top, with
// a screenshot at each position and one result line.

#include "Infrastructure/Context/Context.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/HtmlScrollSmoke.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SelfTestCapture.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Views/MessageList.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <filesystem>

namespace Velmora::UI {

namespace {

// Zero stands for a missing viewer or viewport as well as for an empty document, so callers can
// subtract and clamp without a null check of their own.
double HtmlScrollDocumentHeight(HtmlViewer::THtmlViewer* AViewer)
{
    return AViewer != nullptr && AViewer->Viewport() != nullptr ? AViewer->Viewport()->GetDocumentHeight() : 0;
}

// The height comes from the scroll area's inner widget, so frame and scroll bars are not counted.
// Taken from the document height it gives the furthest scroll position.
double HtmlScrollViewportHeight(HtmlViewer::THtmlViewer* AViewer)
{
    return AViewer != nullptr && AViewer->Viewport() != nullptr ? AViewer->Viewport()->viewport()->height() : 0;
}

// Reads the scroll bar itself and not the value last asked for. The bar clamps to its range, so a
// target that was out of reach shows up here as a different number.
double HtmlScrollPosition(HtmlViewer::THtmlViewer* AViewer)
{
    return AViewer != nullptr && AViewer->Viewport() != nullptr ? AViewer->Viewport()->verticalScrollBar()->value() : 0;
}

// QScrollBar takes an int, so the target is rounded to the nearest whole step: 1250.5 becomes
// 1251. A value past the end lands on the end, because the bar clamps to its own range.
void HtmlScrollTo(HtmlViewer::THtmlViewer* AViewer, double AY)
{
    if (AViewer != nullptr && AViewer->Viewport() != nullptr)
        AViewer->Viewport()->verticalScrollBar()->setValue(static_cast<int>(std::lround(AY)));
}

// The viewer repainted, with waiting events handled before and after, then the window.
void HtmlScrollCapture(QWidget* AWindow, HtmlViewer::THtmlViewer* AViewer, const std::string& AFolder, const char* AFile)
{
    // The first pump lets a scroll that was just set reach the viewport, the second handles what
    // the repaint queued. Without them the picture could still show the earlier position.
    SelfTestPump();
    if (AViewer != nullptr && AViewer->Viewport() != nullptr)
        AViewer->Viewport()->RepaintCanvas();
    SelfTestPump();
    SaveFormScreenshot(AWindow, AFolder, AFile);
}

// Waits at least AMinimumMs and until no image loads are pending, at most 5 s.
void SettleMessageWindow(HtmlViewer::THtmlViewer* AViewer, int AMinimumMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        SelfTestPump(0);
        // A null viewer counts as having nothing pending, so the loop then simply waits out the
        // minimum.
        const bool pending = AViewer != nullptr && AViewer->GetPendingImageLoadCount() > 0;
        // Both conditions must hold for an early end. With AMinimumMs at 250 and an image still
        // loading at 250 ms the loop goes on, and at 5000 ms it ends even if loads are pending.
        if ((clock.elapsed() >= AMinimumMs && !pending) || clock.elapsed() >= 5000)
            break;
        // The short sleep keeps the loop from using up a processor core, while the pump at the
        // start of each round keeps events moving.
        QThread::msleep(25);
    }
    SelfTestPump(0);
}

// The message selected in the message list, once the list shows it (at most 5 s).
void HtmlScrollSelectInList(TVelmoraFrame* AFrame, const Domain::TMailMessage& AMessage)
{
    if (AFrame->MessageList() == nullptr)
        return;
    // The folder has to be selected first: the wait below searches the rows the list holds at that
    // moment and polls until the message turns up among them.
    AFrame->SelectFolder(AMessage.AccountId, AMessage.FolderId);
    // -1 means not found. After a timeout it is still -1 and the selection stays as it was.
    int32_t index = -1;
    SelfTestWaitFor([&] {
        const std::vector<Domain::TMailMessage>& messages = AFrame->MessageList()->Model().Messages();
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].Id == AMessage.Id) {
                index = static_cast<int32_t>(i);
                return true;
            }
        return false;
    }, 5000, 25);
    if (index >= 0 && AFrame->MessageList()->Model().SelectedIndex() != index)
        AFrame->MessageList()->SetSelectedIndex(index);
}

// Whether the viewer shows the message's own layout (not the skeleton that stands in for it
// while the layout is on its way); waits for it at most a minute, which only a very busy
// machine needs.
bool HtmlScrollAwaitLayout(HtmlViewer::THtmlViewer* AViewer)
{
    // The null test comes first, so a missing viewer fails at once instead of using up the minute.
    return AViewer != nullptr && SelfTestWaitFor([AViewer] {
        // Fetched again on each poll, so a viewport that appears while the wait is running is
        // picked up.
        HtmlViewer::THtmlViewerViewport* viewport = AViewer->Viewport();
        // A height of 40 or less counts as not laid out, for the document and for the visible area
        // alike, so an almost empty page or a collapsed pane is not taken for a finished one.
        return AViewer->isVisible() && viewport != nullptr && !viewport->FShowDocumentSkeleton && viewport->GetDocumentHeight() > 40
            && viewport->viewport()->height() > 40;
    }, 60000);
}

std::string HtmlScrollPaneName(TVelmoraReadingPanePosition APosition) { return APosition == mrpBottom ? "bottom" : "right"; }

}

// An id other than the synthetic one is looked up in the mail repository; the synthetic id builds
// a long HTML message and stores it in the first account's inbox. False means that there is no
// such message, no account could be had or the account has no inbox. The synthetic message gets a
// new id on each call, so repeated runs on one profile add further messages.
bool TVelmoraMainForm::FindHtmlScrollMessage(const std::string& AMessageId, Domain::TMailMessage& AMessage)
{
    if (QString::fromStdString(AMessageId).compare(QLatin1String(HtmlScrollSyntheticId), Qt::CaseInsensitive) != 0)
        return FContext->FMailRepository->TryGetMessage(AMessageId, AMessage);
    std::vector<Domain::TMailAccount> accounts = FContext->FAccountRepository->GetAccounts();
    // An account that exists is used as it is. On an empty profile one is made together with its
    // standard folders, without which the search for the inbox below would find nothing.
    if (accounts.empty()) {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "HTML scroll smoke account";
        account.EmailAddress = std::string("html-scroll-account@") + SelfTestDomain;
        account.Provider = "imap";
        account.IsDefault = true;
        // Disabled, as no server is filled in for it: the settings below carry just the account id
        // and a credential key.
        account.IsEnabled = false;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.CredentialKey = "velmora-html-scroll-smoke:" + account.Id;
        FContext->FAccountRepository->SaveAccount(account, settings);
        FContext->FAccountRepository->EnsureStandardFolders(account.Id);
        // Read back from the repository, so the account used from here on is the stored one, and
        // one that was not stored ends the call with false.
        accounts = FContext->FAccountRepository->GetAccounts();
        if (accounts.empty())
            return false;
    }
    // The reference points into the local vector, which must therefore not be refilled after this
    // line.
    const Domain::TMailAccount& account = accounts.front();
    Domain::TMailFolder inbox;
    bool found = false;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(account.Id))
        if (folder.Kind == Domain::mfkInbox) {
            inbox = folder;
            found = true;
            break;
        }
    if (!found)
        return false;
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = account.Id;
    message.FolderId = inbox.Id;
    message.ConversationId = Core::NewEntityId();
    message.InternetMessageId = std::string("<html-scroll-smoke@") + SelfTestDomain + ">";
    message.FromName = "HTML Scroll Smoke";
    message.FromAddress = std::string("html-scroll-sender@") + SelfTestDomain;
    message.ToAddresses = account.EmailAddress;
    message.Subject = "Long responsive HTML preview";
    message.Preview = "Right and bottom reading-pane scroll validation";
    message.BodyKind = Domain::mbkHtml;
    message.ReceivedUtc = Core::TDateTime::Now();
    message.Priority = Domain::mpNormal;
    message.SendState = Domain::mssNone;
    message.BodyText = std::string(24000, 'x');
    message.BodyHtml = HtmlScrollSyntheticHtml();
    // Stored and not just handed back, because the reading-pane runs look for the message by its
    // id among the rows of its folder.
    FContext->FMailRepository->SaveMessage(message);
    AMessage = message;
    return true;
}

// Works in two stages: the message window is scrolled to top, middle and end and then reopened,
// after which the reading pane is scrolled to top and end at each of its two positions. The
// readings gather in one THtmlScrollMeasures, from which the result line is made at the end. A
// missing window or a pane that is not ready adds to the diagnostics instead of ending the run, so
// the later readings are still taken.
void TVelmoraMainForm::RunHtmlScrollSmoke(const std::string& AMessageId, const std::string& ADirectory, const std::string& AResultFile)
{
    WriteShellTrace("HTML_SCROLL_SMOKE_BEGIN");
    // A synchronisation in the middle of the run could change the message list under the
    // measurements, so the timer is stopped and the mark for the first run is cleared.
    if (SyncTimer != nullptr)
        SyncTimer->stop();
    FInitialSyncPending = false;
    // An empty file name turns off the result line alone; the screenshots are still taken.
    const auto writeResult = [&AResultFile](const std::string& ALine) {
        if (!AResultFile.empty())
            WriteSelfTestResultFile(AResultFile, ALine);
    };
    Domain::TMailMessage message;
    if (!FContext || !FindHtmlScrollMessage(AMessageId, message)) {
        writeResult("FAIL: MESSAGE_NOT_FOUND");
        return;
    }
    // An empty directory means the current one. Made absolute once, the path no longer depends on
    // a later change of the working directory.
    const std::string folder = std::filesystem::absolute(ADirectory.empty() ? std::string(".") : ADirectory).string();
    std::filesystem::create_directories(folder);

    THtmlScrollMeasures measures;
    auto* window = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
    if (window != nullptr) {
        HtmlViewer::THtmlViewer* viewer = window->HtmlViewer();
        window->BeginView(message);
        window->show();
        window->raise();
        SelfTestPump();
        SettleMessageWindow(viewer, 250);
        HtmlScrollTo(viewer, 0);
        // Taken before the remote images are asked for. Loading them can change the height of the
        // document, so nothing is measured until they have settled.
        HtmlScrollCapture(window, viewer, folder, "html-scroll-blocked.png");
        window->LoadRemoteImagesInViewer();
        // The longer minimum, 1500 ms against 250 ms before, gives loads that start late the time
        // to be counted as pending.
        SettleMessageWindow(viewer, 1500);
        // A layout that does not come is noted and the measuring goes on, so the result line
        // carries whatever heights there are.
        if (!HtmlScrollAwaitLayout(viewer))
            measures.Diagnostics += "message window: no layout; ";
        measures.D = HtmlScrollDocumentHeight(viewer);
        measures.Viewport = HtmlScrollViewportHeight(viewer);
        // The furthest scroll position: a document of 3000 in a viewport of 600 gives 2400. A
        // document shorter than the viewport would give a negative number and is held at 0.
        measures.M = std::max(0.0, measures.D - measures.Viewport);
        HtmlScrollTo(viewer, 0);
        HtmlScrollCapture(window, viewer, folder, "html-scroll-top.png");
        HtmlScrollTo(viewer, measures.M / 2);
        HtmlScrollCapture(window, viewer, folder, "html-scroll-middle.png");
        HtmlScrollTo(viewer, measures.M);
        HtmlScrollCapture(window, viewer, folder, "html-scroll-bottom.png");
        // The message is opened again after the viewer was sent to its end, so R tells where
        // reopening leaves the scroll bar. It has to be read before anything scrolls the viewer
        // again.
        window->BeginView(message);
        SelfTestPump();
        measures.R = HtmlScrollPosition(viewer);
        HtmlScrollCapture(window, viewer, folder, "html-scroll-reopen.png");
        window->hide();
    } else {
        measures.Diagnostics = "no message window; ";
    }

    // The reading pane belongs to the mail module, and HtmlScrollAwaitLayout accepts a visible
    // viewer alone, so the module must be in front before the pane runs.
    ActivateModule(vmmMail);
    // The folder tree learns of an account the run made.
    if (FMailFrame != nullptr)
        FMailFrame->Refresh();
    raise();
    activateWindow();
    SelfTestPump();
    // Ties a pane position to the measures it fills and to its two pictures. Pane points into
    // measures, which lives longer than the array.
    struct TPaneRun {
        TVelmoraReadingPanePosition Position;
        THtmlScrollPane* Pane;
        const char* Top;
        const char* Bottom;
    };
    const TPaneRun runs[] = {
        { mrpRight, &measures.Right, "html-scroll-reading-right-top.png", "html-scroll-reading-right-bottom.png" },
        { mrpBottom, &measures.Bottom, "html-scroll-reading-bottom-top.png", "html-scroll-reading-bottom-bottom.png" },
    };
    for (const TPaneRun& run : runs) {
        // The position changes before the message is shown, so the layout that is waited for is
        // the one made for the new pane size.
        ApplyReadingPanePosition(run.Position, false);
        // Null again for each position, so a missing frame or pane ends up in the report for a
        // pane that is not ready.
        HtmlViewer::THtmlViewer* viewer = nullptr;
        if (FMailFrame != nullptr) {
            // The reading pane renders the message the list has selected.
            HtmlScrollSelectInList(FMailFrame, message);
            // Asked for directly as well, because the row may already be selected, as it can be in
            // the second run, and HtmlScrollSelectInList then sets nothing.
            FMailFrame->ReadingPaneController().ShowMessagePreview(message);
            if (FMailFrame->ReadingPaneView() != nullptr)
                viewer = dynamic_cast<HtmlViewer::THtmlViewer*>(FMailFrame->ReadingPaneView()->HtmlViewer());
        }
        const bool ready = HtmlScrollAwaitLayout(viewer);
        if (!ready) {
            // The values tell the possible causes apart: -2 for the selection and the rows means
            // that there was no list to ask, while rows=0 means that the list was there but empty.
            measures.Diagnostics += HtmlScrollPaneName(run.Position) + ": reading pane not ready (viewer="
                + (viewer == nullptr ? std::string("none") : (viewer->isVisible() ? "visible" : "hidden"))
                + (viewer != nullptr && viewer->Viewport() != nullptr && viewer->Viewport()->FShowDocumentSkeleton ? " skeleton" : "")
                + " selected=" + std::to_string(FMailFrame != nullptr && FMailFrame->MessageList() != nullptr
                        ? FMailFrame->MessageList()->Model().SelectedIndex() : -2)
                + " rows=" + std::to_string(FMailFrame != nullptr && FMailFrame->MessageList() != nullptr
                        ? static_cast<int>(FMailFrame->MessageList()->Model().Messages().size()) : -2)
                + " active=" + std::to_string(isActiveWindow() ? 1 : 0)
                + " document="
                + std::to_string(static_cast<int>(HtmlScrollDocumentHeight(viewer))) + " viewport="
                + std::to_string(static_cast<int>(HtmlScrollViewportHeight(viewer))) + "); ";
            continue;
        }
        HtmlScrollTo(viewer, 0);
        HtmlScrollCapture(this, viewer, folder, run.Top);
        run.Pane->H = HtmlScrollDocumentHeight(viewer);
        // S is the position asked for and Y the one read back once the events have run. Apart from
        // rounding to whole steps, a Y below S means that the scroll bar stopped short of the end.
        run.Pane->S = std::max(0.0, run.Pane->H - HtmlScrollViewportHeight(viewer));
        HtmlScrollTo(viewer, run.Pane->S);
        SelfTestPump();
        run.Pane->Y = HtmlScrollPosition(viewer);
        HtmlScrollCapture(this, viewer, folder, run.Bottom);
    }
    writeResult(HtmlScrollResultLine(measures));
    WriteShellTrace("HTML_SCROLL_SMOKE_COMPLETE");
}

}
