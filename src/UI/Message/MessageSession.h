#pragma once

// The message window's logic, free of any window: one message read outside the mail
// module's reading pane.
//
// BeginView shows the summary at once; the full message, its attachments and categories
// are read 25 ms later (only once the window shows) on a worker with a store connection
// of its own, which also prepares the HTML, warms the viewer's scene and marks an unread
// message read. A result is used only while no newer view, close or shutdown overtook it
// (generation and pending id); a view that arrives during a load starts right after it.
// From the loaded message the commands reply, forward (also as an attached .msg file),
// answer a meeting request on a second worker, delete, toggle read and follow-up state,
// open and save attachments and decide about remote images; the consent for approved
// images is written on a worker of its own once they loaded.
//
// The window's widgets sit behind IMessageWindowView; everything that opens another
// window, asks the user or leaves the program goes through TMessageWindowServices, so
// tests answer it.

#include "Domain/MailEntities.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Mail/AttachmentCommands.h"
#include "UI/Mail/ReadingPaneController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

class TVelWorkerJob;

struct TMessageWindowCommandStates {
    // Delete, reply, reply all, forward, meeting, more, forward as attachment, mark
    // unread and flag: the message is loaded.
    bool MessageCommands = false;
    // The four meeting answers: shown and enabled.
    bool MeetingResponses = false;
    bool SaveAttachment = false;

    bool operator==(const TMessageWindowCommandStates&) const = default;
};

// The window's widgets as the logic uses them.
class IMessageWindowView {
public:
    virtual ~IMessageWindowView() = default;
    virtual IReadingPaneBodyView& Body() = 0;
    // Asks the viewer to fetch the document's remote images (the end is reported back
    // through RemoteImagesLoadComplete).
    virtual void LoadRemoteImagesInViewer() = 0;
    virtual bool WindowVisible() const = 0;
    virtual void HideWindow() = 0;
    virtual void ShowCaption(const std::string& ACaption) = 0;
    virtual void ShowHeader(const TReadingPaneHeaderTexts& ATexts, const std::string& ACategoryText) = 0;
    // No attachments hide the panel.
    virtual void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) = 0;
    virtual bool TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const = 0;
    virtual int32_t AttachmentChipCount() const = 0;
    // Hidden: the bar has height 0.
    virtual void ShowRemoteImagesBar(bool AVisible, const std::string& AText, const std::string& ALinkText) = 0;
    virtual void ShowStatus(const std::string& AText) = 0;
    virtual void ApplyCommandStates(const TMessageWindowCommandStates& AStates) = 0;
    virtual void ShowReadAndFlagState(const std::string& AMarkReadCaption, bool AFlagged) = 0;
    // Stores the window's place under the name "Message".
    virtual void SaveWindowPlacement() = 0;
};

// What the window reaches beyond itself. Empty members do nothing (or refuse), except
// where a default is named.
struct TMessageWindowServices {
    std::function<void(const Domain::TMailMessage& AMessage, bool AReplyAll)> Reply;
    std::function<void(const Domain::TMailMessage& AMessage)> Forward;
    // A new message of the account with the subject and the file attached, shown.
    std::function<void(const Core::TEntityId& AAccountId, const std::string& ASubject, const std::string& AFile)>
        ComposeWithAttachment;
    // The appointment dialog for a meeting about the message; true when it was saved.
    std::function<bool(const Domain::TMailMessage& AMessage)> NewMeeting;
    // The meeting proposal dialog.
    std::function<bool(Core::TDateTime& AStartUtc, Core::TDateTime& AEndUtc, std::string& AComment)> ProposeNewTime;
    std::function<void(const std::string& ATitle, const std::string& AText)> ShowError;
    // The save dialog with the proposed file name; true with the chosen path.
    std::function<bool(const std::string& AProposedName, std::string& ATarget)> ChooseSaveTarget;
    // The folder dialog; true with the chosen folder.
    std::function<bool(std::string& AFolder)> ChooseFolder;
    std::function<void(const std::string& AText)> CopyText;
    // The automatic-download settings; true when they were changed.
    std::function<bool(const std::string& ADatabaseFile)> RemoteImageSettings;
    // Default: OpenFileWithShell.
    std::function<void(const std::string& AFile, Infrastructure::TFileExecutionPolicy APolicy)> OpenFile;
    // Default: OpenMessageInBrowser.
    std::function<void(const std::string& AMessageId, const std::string& AHtml, const std::vector<std::string>& AUrls)>
        OpenInBrowser;
    // Default: the message file service of the bound context.
    std::function<void(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
        const std::string& AFile)>
        ExportMessageToMsg;
    // Whether the message can be answered as a meeting request. Default: the meeting
    // response service of the bound context.
    std::function<bool(const Domain::TMailMessage& AMessage)> CanRespondToMeeting;
    // Runs on the response worker. Default: a context of its own on the store file and
    // its meeting response service.
    std::function<void(const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage,
        Domain::TMeetingResponseKind AResponse, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc, const std::string& AComment)>
        SendMeetingResponse;
};

inline constexpr const char* MessageWindowLoadFailed = "Die Nachricht konnte nicht geladen werden: ";

class TVelMessageSession {
public:
    static constexpr int32_t LoadDelayMs = 25;

    TVelMessageSession(QObject* AReceiver, IMessageWindowView& AView, std::unique_ptr<IReadingPaneTimer> ALoadTimer);
    ~TVelMessageSession();
    TVelMessageSession(const TVelMessageSession&) = delete;
    TVelMessageSession& operator=(const TVelMessageSession&) = delete;

    void Bind(Infrastructure::TVelmoraContext* AContext);
    void Unbind();
    TMessageWindowServices& Services() { return FServices; }
    // Replaces how the load worker reads the message (the default opens a context).
    void SetSourceOpener(TReadingPaneSourceOpener AOpener) { FOpener = std::move(AOpener); }

    void BeginView(const Domain::TMailMessage& AMessage);
    // The window was shown: arms the load when one is pending.
    void FormShow();
    // The window closes (it only hides): a running load finishes, its result is dropped.
    void FormClose();
    void LoadTimerTimer();
    void StartPendingLoad();
    void BeginShutdown();
    bool ShutdownReady() const;
    // Waits for every worker (the window's destruction).
    void StopAllWork();

    // Commands.
    void ReplyButtonClick() { Respond(false); }
    void ReplyAllButtonClick() { Respond(true); }
    void ForwardButtonClick();
    void ForwardAsAttachmentButtonClick();
    void MeetingButtonClick();
    void AcceptMeetingButtonClick() { RespondToMeeting(Domain::mrkAccept, {}, {}, {}); }
    void TentativeMeetingButtonClick() { RespondToMeeting(Domain::mrkTentative, {}, {}, {}); }
    void DeclineMeetingButtonClick() { RespondToMeeting(Domain::mrkDecline, {}, {}, {}); }
    void ProposeNewMeetingTimeButtonClick();
    void DeleteButtonClick();
    void MarkUnreadButtonClick();
    void FlagButtonClick();
    void SaveSelectedAttachment();
    void SaveAllAttachments();
    void OpenSelectedAttachment();
    void CopyHeaderValue(const std::string& AText);
    void LinkHover(const std::string& AHref);
    void RespondToMeeting(Domain::TMeetingResponseKind AResponse, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc,
        const std::string& AComment);

    // Remote images.
    void LoadRemoteImages();
    void RemoteImageSettingsClick();
    void TrustSenderClick();
    void TrustDomainClick();
    void ViewInBrowserClick();
    void RemoteImagesLoadComplete(bool ASucceeded);

    // What the menus enable.
    bool CanOpenSelectedAttachment() const;
    bool CanDownloadRemoteImages() const;
    bool CanTrustSender() const;
    bool CanTrustDomain() const;
    bool CanViewInBrowser() const;
    std::string TrustDomainText() const;
    bool RemoteImagesBarVisible() const { return FRemoteImagesBarVisible; }

    // Raised after the window changed the message or created an item.
    std::function<void()> OnChanged;
    // When set, delete is handed to the host.
    std::function<void(const Domain::TMailMessage&)> OnDeleteRequest;

    Infrastructure::TVelmoraContext* Context() const { return FContext; }
    const Domain::TMailMessage& Message() const { return FMessage; }
    const std::vector<Domain::TMailAttachment>& Attachments() const { return FAttachments; }
    const std::string& CategoryText() const { return FCategoryText; }
    bool MessageLoaded() const { return FMessageLoaded; }
    const Core::TEntityId& PendingMessageId() const { return FPendingMessageId; }
    int32_t LoadGeneration() const { return FLoadGeneration; }
    bool LoadRunning() const { return FLoadThread != nullptr; }
    bool MeetingResponseRunning() const { return FMeetingResponseThread != nullptr; }
    size_t ConsentWorkerCount() const { return FConsentThreads.size(); }
    const std::vector<std::string>& DisplayedRemoteImageUrls() const { return FDisplayedRemoteImageUrls; }
    const std::string& DisplayedBrowserHtml() const { return FDisplayedBrowserHtml; }
    const Core::TEntityId& RemoteImageApprovalMessageId() const { return FRemoteImageApprovalMessageId; }
    TMessageWindowCommandStates CommandStates() const;
    // Work counters for tests and diagnostics.
    int32_t StartedLoads() const { return FStartedLoads; }
    int32_t AppliedLoads() const { return FAppliedLoads; }

private:
    struct TLoadResult;
    void PendingLoadFinished(TVelWorkerJob* AJob, int32_t AGeneration, const Core::TEntityId& AMessageId, TLoadResult& AResult);
    void MeetingResponseFinished(TVelWorkerJob* AJob, Domain::TMeetingResponseKind AResponse, Core::TDateTime AStartUtc,
        const std::string& AErrorText);
    void StartRemoteImageConsentWrite(const Core::TEntityId& AMessageId, const std::vector<std::string>& AUrls);
    void RemoteImageConsentWriteFinished(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, bool AStored);
    void UpdateRemoteImagesBar(const std::string& AHtml, bool AAllowed);
    void ShowRemoteImagesFailureBar(const std::string& AText);
    void UpdateCommandStates();
    void ShowReadAndFlag();
    void Respond(bool AReplyAll);
    void DoChanged();
    void StopPendingLoad();
    void ClearDisplayedState();
    bool Usable() const;
    std::string DatabaseFile() const;

    QObject* FReceiver;
    IMessageWindowView& FView;
    std::unique_ptr<IReadingPaneTimer> FLoadTimer;
    TMessageWindowServices FServices;
    TReadingPaneSourceOpener FOpener;
    Infrastructure::TVelmoraContext* FContext = nullptr;

    Domain::TMailMessage FMessage;
    std::vector<Domain::TMailAttachment> FAttachments;
    std::string FCategoryText;
    std::unique_ptr<TVelWorkerJob> FLoadThread;
    std::unique_ptr<TVelWorkerJob> FMeetingResponseThread;
    std::vector<std::unique_ptr<TVelWorkerJob>> FConsentThreads;
    int32_t FLoadGeneration = 0;
    Core::TEntityId FPendingMessageId;
    Core::TEntityId FRemoteImageApprovalMessageId;
    std::vector<std::string> FDisplayedRemoteImageUrls;
    // The prepared document's text itself, shared with the viewer that shows it.
    HtmlViewer::THtmlSharedText FDisplayedBrowserHtml;
    bool FRemoteImagesBarVisible = false;
    bool FMessageLoaded = false;
    bool FDestroying = false;
    int32_t FStartedLoads = 0;
    int32_t FAppliedLoads = 0;
};

}
