#pragma once

// The reading pane's logic, free of any window: what the pane shows for a message from
// the moment the list selects it until its body is on screen.
//
// A selection first fills the header from the list row and shows a loading state; the
// render starts 90 ms later (never while the list is being walked with the keyboard), on
// a worker that opens its own store connection, reads the full message with its
// attachments and categories, repairs mis-decoded text, turns plain text into HTML or
// points cid: images at the stored attachments, and runs the preparation pipeline and
// the scene warm-up. The main thread only applies the result, and only when no newer
// selection overtook it; a newer selection tells the running worker to stop and starts
// over. A message that is gone from the store, or any failure on the way, shows a
// fallback document under the header of the list row. Remote images stay blocked until
// the user's consent for the message or the policy for its sender allows them; while
// blocked, the bar for blocked images shows.
//
// The pane's widgets sit behind IReadingPaneView and the viewer behind
// IReadingPaneBodyView; the two timers are injected, so tests run the 90 ms debounce and
// the read-mark delay without waiting.

#include "Domain/MailEntities.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "HtmlViewer/Text/SharedText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Velmora::UI {

class TVelWorkerJob;

// The viewer as the reading pane uses it.
class IReadingPaneBodyView {
public:
    virtual ~IReadingPaneBodyView() = default;
    // Loads a prepared document (prepared HTML, layout blocks, preload hints).
    virtual void ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument) = 0;
    // The loading skeleton with that many image placeholders.
    virtual void ShowLoadingSkeleton(int32_t AImagePlaceholders) = 0;
    virtual void ShowLoadingText(const std::string& AText) = 0;
    virtual void Clear() = 0;
    virtual void SetBodyVisible(bool AVisible) = 0;
    virtual bool RemoteImagesAllowed() const = 0;
    virtual void SetRemoteImagesAllowed(bool AAllowed) = 0;
    virtual void CancelRemoteImageLoads() = 0;
    // The width the document is laid out for.
    virtual float ViewportWidth() const = 0;
    // Fetches the document's blocked remote images; the viewer reports the end.
    virtual void LoadRemoteImages() {}
};

// The header texts of a message.
struct TReadingPaneHeaderTexts {
    std::string Subject;
    std::string Sender;
    std::string Recipient;
    // "Cc: …" on a line of its own, empty when the message names no Cc.
    std::string Cc;
    std::string Date;

    bool operator==(const TReadingPaneHeaderTexts&) const = default;
};

// The pane's widgets around the body.
class IReadingPaneView {
public:
    virtual ~IReadingPaneView() = default;
    virtual IReadingPaneBodyView& Body() = 0;
    virtual void SetHeaderVisible(bool AVisible) = 0;
    virtual void ShowHeaderTexts(const TReadingPaneHeaderTexts& ATexts) = 0;
    virtual void ShowSenderIdentity(const std::string& AName, const std::string& AAddress, const std::string& APhotoPath,
        const std::string& APhotoVersion) = 0;
    virtual void ClearSenderIdentity() = 0;
    // An empty text hides the category line.
    virtual void ShowCategoryText(const std::string& AText) = 0;
    // No attachments hide the attachment panel.
    virtual void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) = 0;
    virtual void SetRemoteImagesBarVisible(bool AVisible) = 0;
    // The bar's text and link text; empty texts: the bar's usual two.
    virtual void ShowRemoteImagesBarTexts(const std::string& AText, const std::string& ALinkText)
    {
        (void)AText;
        (void)ALinkText;
    }
    // The centred label over the pane; shown with the text, or hidden.
    virtual void ShowCentreLabel(const std::string& AText) = 0;
    virtual void HideCentreLabel() = 0;
};

// A one-shot timer.
class IReadingPaneTimer {
public:
    virtual ~IReadingPaneTimer() = default;
    virtual void Start(int32_t AIntervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    std::function<void()> OnTimeout;
};

// A one-shot timer on QTimer.
std::unique_ptr<IReadingPaneTimer> MakeQtReadingPaneTimer(QObject* AParent, const char* AName);

// What the render worker reads of a message, through a connection of its own.
class IReadingPaneMessageSource {
public:
    virtual ~IReadingPaneMessageSource() = default;
    virtual bool TryGetMessage(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage) = 0;
    virtual std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId& AMessageId) = 0;
    virtual std::vector<std::string> GetCategoryNames(const Core::TEntityId& AMessageId) = 0;
};

// Opens a source on the profile database file; called on the worker.
using TReadingPaneSourceOpener = std::function<std::unique_ptr<IReadingPaneMessageSource>(const std::string&)>;

// The default source: a context of its own (no database initialisation, no credential
// vault) with the interactive write priority.
std::unique_ptr<IReadingPaneMessageSource> OpenContextMessageSource(const std::string& ADatabaseFile);

// Whether the remote images of a message may load without asking (the user's consent
// for the message, or the policy for its sender); called on the worker, since the
// answer reads the consent file.
using TReadingPaneRemoteImageCheck = std::function<bool(const std::string&, const Domain::TMailMessage&)>;

// The default check: the consent file beside the profile database.
bool ReadingPaneRemoteImagesAllowed(const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage);

struct TReadingPaneRenderJob {
    std::string DatabaseFile;
    // Empty: ReadingPaneRemoteImagesAllowed.
    TReadingPaneRemoteImageCheck RemoteImageCheck;
    int32_t Generation = 0;
    Domain::TMailMessage Message;
    float ViewportWidth = 320;
};

struct TReadingPaneRenderResult {
    bool Cancelled = false;
    std::string ErrorText;
    Domain::TMailMessage Message;
    std::vector<Domain::TMailAttachment> Attachments;
    std::string CategoryText;
    std::string Html;
    HtmlViewer::THtmlPreparedDocument Prepared;
    // The message's remote images may load without asking.
    bool RemoteImagesAllowed = false;
};

inline constexpr const char* ReadingPaneCategorySeparator = "  \xE2\x80\xA2  ";
inline constexpr const char* ReadingPaneMessageNotFound = "Die Nachricht wurde nicht gefunden.";
inline constexpr const char* ReadingPaneFallbackText
    = "Der Inhalt dieser Nachricht konnte nicht vollst\xC3\xA4ndig dargestellt werden.";
inline constexpr const char* ReadingPaneFailedText = "Der Inhalt dieser Nachricht konnte nicht dargestellt werden.";
inline constexpr const char* ReadingPaneLoadingText = "Nachricht wird geladen ...";

// The worker's body: fills AResult for AJob; ATerminated answers whether the worker was
// told to stop. Never raises.
void RunReadingPaneRender(const TReadingPaneRenderJob& AJob, const TReadingPaneSourceOpener& AOpener,
    const std::function<bool()>& ATerminated, TReadingPaneRenderResult& AResult);

// Subject, sender ("Name <address>", or the name alone), "An: ..." and the effective
// date in local time ("dddd, d. mmmm yyyy hh:nn", empty without a date).
TReadingPaneHeaderTexts ReadingPaneHeaderTextsOf(const Domain::TMailMessage& AMessage);

// What the controller asks of the frame around it.
struct TReadingPaneHost {
    // The list's selected row.
    std::function<bool(Domain::TMailMessage&)> TryGetSelectedMessage;
    // The list is being walked with the keyboard (no render starts meanwhile).
    std::function<bool()> KeyboardNavigating;
    // The loaded list row of a message (its sender photo comes from there).
    std::function<bool(const Core::TEntityId&, Domain::TMailMessage&)> TryGetLoadedMessage;
    std::function<void(const Core::TEntityId&)> MarkMessageReadImmediately;
    // Whether the list's selected row is one the user chose (false: the list put it there
    // itself, and it is never marked read for being shown).
    std::function<bool()> SelectionChosen;
    // A text for the main window's status bar.
    std::function<void(const std::string&)> ShowStatus;
};

// Whether the message's From address counts as verified for the trusted senders of the
// remote-image policy: only a received message that arrived with a valid S/MIME signature
// of that address (recorded as msmSign by the import).
HtmlViewer::TRemoteImageSenderVerification SenderVerificationOf(const Domain::TMailMessage& AMessage);

class TReadingPaneController {
public:
    static constexpr int32_t MessageLoadDelayMs = 90;
    static constexpr int32_t DefaultReadMarkDelayMs = 2000;
    static constexpr int32_t SkeletonImagePlaceholders = 3;

    // AReceiver is the main-thread object the workers' completions are queued on.
    TReadingPaneController(QObject* AReceiver, IReadingPaneView& AView, std::unique_ptr<IReadingPaneTimer> AMessageLoadTimer,
        std::unique_ptr<IReadingPaneTimer> AReadMarkTimer, TReadingPaneHost AHost);
    ~TReadingPaneController();
    TReadingPaneController(const TReadingPaneController&) = delete;
    TReadingPaneController& operator=(const TReadingPaneController&) = delete;

    // A new profile: every render is abandoned and the pane starts empty. A blank path
    // disables rendering.
    void Bind(const std::string& ADatabaseFile);
    // Replaces how the worker reads the message (the default opens a context).
    void SetSourceOpener(TReadingPaneSourceOpener AOpener) { FOpener = std::move(AOpener); }
    // Replaces how the worker decides whether remote images may load.
    void SetRemoteImageCheck(TReadingPaneRemoteImageCheck ACheck) { FRemoteImageCheck = std::move(ACheck); }
    // Read behaviour: mark the message shown in the pane read after ADelayMs (clamped to
    // 1..30000; 0 or less marks at once); APaneOff: the reading pane is switched off.
    void SetReadBehaviour(bool AMarkReadInReadingPane, int32_t ADelayMs);
    void SetReadingPaneOff(bool AOff) { FReadingPaneOff = AOff; }

    void ShowMessagePreview(const Domain::TMailMessage& AMessage);
    bool IsDisplayedMessage(const Domain::TMailMessage& AMessage) const;
    void MessageLoadTimerTimer();
    // The keyboard walk through the list ended on AMessage: its render is asked for now.
    void KeyboardNavigationFinished(const Domain::TMailMessage& AMessage);
    void StartPendingHtmlRender();
    void ShowEmptyReadingPane(const std::string& AText);
    void ArmReadMark(const Domain::TMailMessage& AMessage);
    // A pending read mark is dropped (the pane was switched off, or the rules changed).
    void CancelReadMark();
    void ReadMarkTimerTimer();
    void RerenderDisplayedMessage();
    void PreviewMessageForDiagnostics(const Domain::TMailMessage& AMessage);
    std::string PreviewDiagnostics() const;
    void BeginShutdown();
    bool ShutdownReady() const;

    // Remote images of the displayed message (ReadingPaneController_images.cpp): the
    // approval loads them in the viewer; once loaded, their consent is written on a worker,
    // so that the next showing loads them without the bar. Trusting the sender or its
    // domain stores the entry and approves at once.
    bool CanApproveRemoteImages() const { return Core::IsEntityId(FDisplayedPreviewId); }
    void ApproveRemoteImages();
    void RemoteImagesLoadComplete(bool ASucceeded);
    void TrustSender();
    void TrustDomain();
    // The addresses a trust entry would take, from the displayed message's sender.
    std::string TrustedSenderAddress() const;
    std::string TrustedSenderDomain() const;
    size_t RemoteImageConsentThreadCount() const { return FRemoteImageConsentThreads.size(); }
    const Core::TEntityId& RemoteImageApprovalMessageId() const { return FRemoteImageApprovalMessageId; }

    // A read state or a sender photo changed in the list: the displayed and the pending
    // message follow.
    void ApplyMessageReadState(const Core::TEntityId& AMessageId, bool AIsRead);
    void ApplySenderPhoto(const Core::TEntityId& AMessageId, const std::string& APath, const std::string& AVersion);
    // The header avatar from the selected row (after avatar results arrived).
    void RefreshSenderIdentity();

    const Core::TEntityId& PendingPreviewId() const { return FPendingPreviewId; }
    const Core::TEntityId& DisplayedPreviewId() const { return FDisplayedPreviewId; }
    const Domain::TMailMessage& DisplayedMessage() const { return FDisplayedMessage; }
    // After a change of the interface language: the header of the message shown (its
    // recipients' labels, its date) written again in the new language.
    void RefreshLocalization();
    // The shown message's record as the store gave it, when the pane shows it whole (not
    // the fallback of a failed load): the commands on the selected message take it
    // instead of reading the whole message again on this thread.
    bool TryGetDisplayedRecord(const Core::TEntityId& AId, Domain::TMailMessage& AMessage) const;
    const Domain::TMailMessage& PendingRenderMessage() const { return FPendingRenderMessage; }
    const Core::TEntityId& PendingReadId() const { return FPendingReadId; }
    int32_t RenderGeneration() const { return FRenderGeneration; }
    bool RenderRunning() const { return FRenderThread != nullptr; }
    size_t RenderThreadCount() const { return FRenderThreads.size(); }
    const std::vector<std::string>& DisplayedRemoteImageUrls() const { return FDisplayedRemoteImageUrls; }
    const std::string& DisplayedBrowserHtml() const { return FDisplayedBrowserHtml; }
    bool RemoteImagesBlocked() const { return FRemoteImagesBarVisible; }
    // Work counters for tests and diagnostics.
    int32_t StartedRenders() const { return FStartedRenders; }
    int32_t AppliedRenders() const { return FAppliedRenders; }
    int32_t DroppedRenders() const { return FDroppedRenders; }

private:
    void ApplyHtmlRenderResult(TVelWorkerJob* AJob, const TReadingPaneRenderJob& AJobData, TReadingPaneRenderResult& AResult);
    void ShowRenderedMessage(const TReadingPaneRenderResult& AResult);
    void AbandonRenderThread();
    void UpdateRemoteImagesBar(const std::string& AHtml, bool AIsHtml, bool AAllowed);
    void StartRemoteImageConsentWrite(const Core::TEntityId& AMessageId, const std::vector<std::string>& AUrls);
    void ApplyRemoteImageConsentWriteResult(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, bool ASucceeded);
    void ShowRemoteImagesFailure(const std::string& AText);
    void ShowStatus(const std::string& AText);
    void ShowSenderIdentity(const Domain::TMailMessage& AMessage);
    void ShowHeaderOf(const Domain::TMailMessage& AMessage);

    QObject* FReceiver;
    IReadingPaneView& FView;
    std::unique_ptr<IReadingPaneTimer> FMessageLoadTimer;
    std::unique_ptr<IReadingPaneTimer> FReadMarkTimer;
    TReadingPaneHost FHost;
    TReadingPaneSourceOpener FOpener;
    std::string FDatabaseFile;
    TReadingPaneRemoteImageCheck FRemoteImageCheck;
    bool FDestroying = false;

    Core::TEntityId FPendingPreviewId;
    Domain::TMailMessage FPendingRenderMessage;
    Core::TEntityId FDisplayedPreviewId;
    Domain::TMailMessage FDisplayedMessage;
    bool FDisplayedRecordWhole = false;
    Core::TEntityId FDiagnosticPreviewMessageId;
    int32_t FRenderGeneration = 0;
    TVelWorkerJob* FRenderThread = nullptr;
    std::vector<std::unique_ptr<TVelWorkerJob>> FRenderThreads;

    Core::TEntityId FRemoteImageApprovalMessageId;
    std::vector<std::string> FDisplayedRemoteImageUrls;
    std::vector<std::unique_ptr<TVelWorkerJob>> FRemoteImageConsentThreads;
    // The prepared document's text itself, shared with the viewer that shows it.
    HtmlViewer::THtmlSharedText FDisplayedBrowserHtml;
    bool FRemoteImagesBarVisible = false;

    Core::TEntityId FPendingReadId;
    bool FMarkReadInReadingPane = true;
    int32_t FMarkReadDelayMs = DefaultReadMarkDelayMs;
    bool FReadingPaneOff = false;

    int32_t FStartedRenders = 0;
    int32_t FAppliedRenders = 0;
    int32_t FDroppedRenders = 0;
};

}
