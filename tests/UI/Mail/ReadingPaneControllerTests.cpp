// The reading pane's controller without a window: a recording view, hand-fired timers
// and an in-memory message source, with the real preparation pipeline on the real
// render worker. Workers report back through the event loop; nothing waits on time.

#include "../Shell/ProgramRun.h"
#include "MailFrameTestSupport.h"

#include "Core/Ids.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "UI/Mail/ReadingPaneController.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace Velmora::UI::ReadingPaneTesting {

namespace {

using MailTesting::ProcessUntil;

// Stands in for both of the controller's timers. Start only records the interval and the armed
// state, so a test decides when the timeout happens by calling Fire, and Interval keeps its last
// value after Stop and Fire.
class TManualTimer final : public IReadingPaneTimer {
public:
    void Start(int32_t AIntervalMs) override
    {
        Interval = AIntervalMs;
        Active = true;
        ++Starts;
    }
    void Stop() override { Active = false; }
    bool IsActive() const override { return Active; }
    void Fire()
    {
        // Firing an unarmed timer fails the test, so each Fire call also proves that the
        // controller had armed it. The fatal assertion leaves only Fire, and the calling test runs
        // on.
        ASSERT_TRUE(Active);
        // Disarmed before the callback runs, so a handler that calls Start again leaves the timer
        // active instead of having its arming wiped out afterwards.
        Active = false;
        OnTimeout();
    }
    bool Active = false;
    int32_t Interval = 0;
    int Starts = 0;
};

// Records the last state the controller put the body into. Loads counts the documents shown and is
// not reset by Clear, so a test can tell that a late result was not loaded even if the body was
// emptied afterwards.
class TRecordingBody final : public IReadingPaneBodyView {
public:
    void ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument) override
    {
        Html = ADocument.PreparedHtml;
        // A shown document ends the loading state, so a non-zero Skeleton means placeholders were
        // requested after the last load.
        Skeleton = 0;
        ++Loads;
    }
    void ShowLoadingSkeleton(int32_t AImagePlaceholders) override { Skeleton = AImagePlaceholders; }
    void ShowLoadingText(const std::string& AText) override { LoadingText = AText; }
    void Clear() override { Html.clear(); }
    void SetBodyVisible(bool AVisible) override { Visible = AVisible; }
    bool RemoteImagesAllowed() const override { return Allowed; }
    void SetRemoteImagesAllowed(bool AAllowed) override { Allowed = AAllowed; }
    void CancelRemoteImageLoads() override {}
    float ViewportWidth() const override { return 200; }

    std::string Html;
    std::string LoadingText;
    int32_t Skeleton = 0;
    int Loads = 0;
    bool Visible = false;
    bool Allowed = false;
};

// Keeps the last value of each header, bar and label call for the tests to compare. Hiding the
// centre label changes the flag and leaves its text, so tests read CentreVisible and Centre
// separately.
class TRecordingView final : public IReadingPaneView {
public:
    IReadingPaneBodyView& Body() override { return FBody; }
    void SetHeaderVisible(bool AVisible) override { HeaderVisible = AVisible; }
    void ShowHeaderTexts(const TReadingPaneHeaderTexts& ATexts) override { Header = ATexts; }
    void ShowSenderIdentity(const std::string& AName, const std::string&, const std::string& APhotoPath, const std::string&) override
    {
        AvatarName = AName;
        AvatarPhoto = APhotoPath;
    }
    void ClearSenderIdentity() override { AvatarName.clear(); }
    void ShowCategoryText(const std::string& AText) override { Category = AText; }
    void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) override { Attachments = AAttachments.size(); }
    void SetRemoteImagesBarVisible(bool AVisible) override { RemoteBar = AVisible; }
    void ShowCentreLabel(const std::string& AText) override
    {
        Centre = AText;
        CentreVisible = true;
    }
    void HideCentreLabel() override { CentreVisible = false; }

    TRecordingBody FBody;
    bool HeaderVisible = false;
    TReadingPaneHeaderTexts Header;
    std::string AvatarName, AvatarPhoto, Category, Centre;
    size_t Attachments = 0;
    bool RemoteBar = false;
    bool CentreVisible = false;
};

// The store as the worker sees it; a gate can hold a read until the test opens it.
struct TStore {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::map<std::string, Domain::TMailMessage> Messages;
    std::map<std::string, std::vector<std::string>> Categories;
    std::vector<std::string> Reads;
    // Id whose read stops at the gate. The tests set it before the timer starts a worker, as this
    // assignment takes no lock.
    std::string HoldId;
    bool Held = false;
    bool Released = false;

    // Opens the gate for good: Released is not set back, so later reads of the held id pass
    // straight through, and calling this again in TearDown does no harm.
    void Release()
    {
        std::lock_guard lock(Mutex);
        Released = true;
        Changed.notify_all();
    }
    // Tells whether a worker has reached the gate. Held stays true after the release, so this
    // means "has arrived", not "is still waiting".
    bool Holding()
    {
        std::lock_guard lock(Mutex);
        return Held;
    }
};

// The controller's view of TStore. Each opened source shares ownership of the store, so a worker
// that is still reading keeps the store alive whatever the fixture does.
class TStoreSource final : public IReadingPaneMessageSource {
public:
    explicit TStoreSource(std::shared_ptr<TStore> AStore)
        : FStore(std::move(AStore))
    {
    }
    bool TryGetMessage(const Core::TEntityId& AId, Domain::TMailMessage& AMessage) override
    {
        std::unique_lock lock(FStore->Mutex);
        // Logged before the gate and before the lookup, so held reads and reads of missing
        // messages count too.
        FStore->Reads.push_back(AId);
        if (AId == FStore->HoldId) {
            FStore->Held = true;
            FStore->Changed.notify_all();
            // Waiting gives up the mutex, which lets the main thread call Holding and Release and
            // lets a second worker read another message meanwhile. The predicate covers a release
            // that came before the wait.
            FStore->Changed.wait(lock, [this] { return FStore->Released; });
        }
        auto it = FStore->Messages.find(AId);
        if (it == FStore->Messages.end())
            return false;
        AMessage = it->second;
        return true;
    }
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId&) override { return {}; }
    std::vector<std::string> GetCategoryNames(const Core::TEntityId& AId) override
    {
        std::lock_guard lock(FStore->Mutex);
        // An id without an entry gets an empty list here, which operator[] also adds to the map;
        // the lock is therefore needed although this looks like a plain read.
        return FStore->Categories[AId];
    }

private:
    std::shared_ptr<TStore> FStore;
};

// Builds a message with a fresh id on each call, so two rows with the same subject are still
// different messages. It is not in the store until Stored is called, and its body is empty unless
// the test fills it.
Domain::TMailMessage Row(const std::string& ASubject, Domain::TMailBodyKind AKind = Domain::mbkHtml)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.Subject = ASubject;
    message.FromName = "Erika Muster";
    message.FromAddress = "erika@example.test";
    message.ToAddresses = "max@example.test";
    message.BodyKind = AKind;
    message.ReceivedUtc = Core::TDateTime::Encode(2026, 3, 2, 8, 30);
    return message;
}

// Wires the controller to the recorders. A typical test stores a message, selects it, fires the
// load timer by hand and then waits in Idle for the worker's result to come back through the event
// loop.
class ReadingPaneController : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellTesting::EnsureApplication();
        FFolder = ShellTesting::MakeTempFolder("readpane");
        FStore = std::make_shared<TStore>();
        auto load = std::make_unique<TManualTimer>();
        auto mark = std::make_unique<TManualTimer>();
        // The raw pointers are taken before ownership moves into the controller; they are valid
        // until TearDown resets it.
        FLoadTimer = load.get();
        FMarkTimer = mark.get();
        TReadingPaneHost host;
        host.TryGetSelectedMessage = [this](Domain::TMailMessage& AMessage) {
            // A default FSelected has no valid id and so stands for "nothing selected".
            if (!Core::IsEntityId(FSelected.Id))
                return false;
            AMessage = FSelected;
            return true;
        };
        host.KeyboardNavigating = [this] { return FNavigating; };
        // The list offers no loaded copy, so a render has to read the message from the store,
        // where Reads and the gate can observe it.
        host.TryGetLoadedMessage = [](const Core::TEntityId&, Domain::TMailMessage&) { return false; };
        host.MarkMessageReadImmediately = [this](const Core::TEntityId& AId) { FMarked.push_back(AId); };
        FController = std::make_unique<TReadingPaneController>(&FReceiver, FView, std::move(load), std::move(mark), std::move(host));
        // The opener ignores the path and captures the store itself rather than the fixture, so it
        // can run on a worker without touching test members.
        FController->SetSourceOpener([store = FStore](const std::string&) { return std::make_unique<TStoreSource>(store); });
        FController->Bind(FFolder + "/profile.vmp");
    }
    void TearDown() override
    {
        // Opened first, because a worker still parked at the gate after a failed assertion would
        // otherwise wait without end while the controller is being destroyed.
        FStore->Release();
        FController.reset();
        fs::remove_all(FFolder);
    }
    // Puts the message into the store and selects it in the "list".
    Domain::TMailMessage Stored(Domain::TMailMessage AMessage)
    {
        std::lock_guard lock(FStore->Mutex);
        FStore->Messages[AMessage.Id] = AMessage;
        return AMessage;
    }
    void Select(const Domain::TMailMessage& AMessage)
    {
        // The selection is set before the controller is told, so a query through the host during
        // the call already sees the new message.
        FSelected = AMessage;
        FController->ShowMessagePreview(AMessage);
    }
    // Pumps the event loop until no render thread is left. The count of dropped or applied renders
    // is checked after this, once the workers have reported back.
    bool Idle() { return ProcessUntil([this] { return FController->RenderThreadCount() == 0; }); }

    std::string FFolder;
    QObject FReceiver;
    TRecordingView FView;
    TManualTimer* FLoadTimer = nullptr;
    TManualTimer* FMarkTimer = nullptr;
    std::shared_ptr<TStore> FStore;
    std::unique_ptr<TReadingPaneController> FController;
    Domain::TMailMessage FSelected;
    bool FNavigating = false;
    std::vector<Core::TEntityId> FMarked;
};

TEST_F(ReadingPaneController, ThreeSelectionsWithinTheDebounceRenderOnceForTheLast)
{
    Domain::TMailMessage a = Stored(Row("A")), b = Stored(Row("B")), c = Stored(Row("C"));
    Select(a);
    Select(b);
    Select(c);
    // Each selection arms the 90 ms debounce, and no worker starts until it runs out.
    EXPECT_EQ(FLoadTimer->Interval, 90);
    EXPECT_EQ(FController->StartedRenders(), 0);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->StartedRenders(), 1);
    // One read in the log shows that A and B were not merely dropped after loading: they did not
    // reach the store at all.
    ASSERT_EQ(FStore->Reads, std::vector<std::string> { c.Id });
    EXPECT_EQ(FController->DisplayedPreviewId(), c.Id);
    EXPECT_EQ(FView.Header.Subject, "C");
    EXPECT_EQ(FView.FBody.Loads, 1);
    EXPECT_FALSE(FController->PendingPreviewId().size());

    // The same row again (a list refresh) renders nothing and only re-arms the read mark.
    Select(c);
    EXPECT_FALSE(FLoadTimer->Active);
    EXPECT_EQ(FController->StartedRenders(), 1);
    EXPECT_EQ(FController->PendingReadId(), c.Id);
}

TEST_F(ReadingPaneController, NoRenderStartsWhileTheListIsWalkedWithTheKeyboard)
{
    Domain::TMailMessage a = Stored(Row("A"));
    // While the host reports keyboard navigation, a selection shows the skeleton with 3 image
    // placeholders and leaves the load timer unarmed.
    FNavigating = true;
    Select(a);
    EXPECT_FALSE(FLoadTimer->Active);
    EXPECT_EQ(FView.FBody.Skeleton, 3);
    // The end of the walk asks for the render of the message it ended on.
    FNavigating = false;
    // This call has to arm the load timer itself, since the selection before it did not; Fire
    // would fail otherwise.
    FController->KeyboardNavigationFinished(a);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->DisplayedPreviewId(), a.Id);
}

TEST_F(ReadingPaneController, ANewSelectionAbandonsTheRunningRenderAndItsLateResultChangesNothing)
{
    Domain::TMailMessage a = Stored(Row("A")), b = Stored(Row("B"));
    FStore->HoldId = a.Id;
    Select(a);
    FLoadTimer->Fire();
    // Waits until A's worker is inside the store. Selecting B earlier could overtake the read, and
    // the test would no longer cover a render abandoned in mid-flight.
    ASSERT_TRUE(ProcessUntil([this] { return FStore->Holding(); }));
    Select(b);
    // A's thread is still blocked here. RenderRunning speaks of the current render, while
    // RenderThreadCount, which Idle watches, is what the test waits on for the threads themselves.
    EXPECT_FALSE(FController->RenderRunning());
    // The abandoned worker does not block the new one.
    FLoadTimer->Fire();
    EXPECT_TRUE(FController->RenderRunning());
    FStore->Release();
    ASSERT_TRUE(Idle());
    // Two started, A and B, of which A's result is discarded; B's header and id remain even though
    // A finishes after B was selected.
    EXPECT_EQ(FController->StartedRenders(), 2);
    EXPECT_EQ(FController->DroppedRenders(), 1);
    EXPECT_EQ(FController->DisplayedPreviewId(), b.Id);
    EXPECT_EQ(FView.Header.Subject, "B");
}

TEST_F(ReadingPaneController, TheRenderOfARequestThatArrivedWhileAnAbandonedOneFinishedStartsFromItsCompletion)
{
    Domain::TMailMessage a = Stored(Row("A")), b = Stored(Row("B"));
    FStore->HoldId = a.Id;
    Select(a);
    FLoadTimer->Fire();
    ASSERT_TRUE(ProcessUntil([this] { return FStore->Holding(); }));
    // B is selected and its diagnostic start runs without the debounce while A still holds;
    // the pending message then waits for nothing but A's completion.
    Select(b);
    // With the debounce stopped, no timeout can start B. A second started render can then come
    // only from the completion of A's abandoned job.
    FLoadTimer->Stop();
    FStore->Release();
    ASSERT_TRUE(ProcessUntil([this] { return FController->DroppedRenders() == 1; }));
    // The completion of the cancelled job restarted the pending render at once.
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->StartedRenders(), 2);
    EXPECT_EQ(FController->DisplayedPreviewId(), b.Id);
}

TEST_F(ReadingPaneController, AMessageDeletedBeforeItsRenderShowsTheFallbackUnderTheListRowsHeader)
{
    // Not put into the store, so the worker's lookup returns false and the pane has only the list
    // row to take the header from.
    Domain::TMailMessage gone = Row("Gelöscht");
    Select(gone);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    // The searched fragment is plain ASCII, so the match does not depend on how the HTML writes a
    // letter outside it.
    EXPECT_NE(FView.FBody.Html.find("konnte nicht vollst"), std::string::npos) << FView.FBody.Html;
    EXPECT_EQ(FView.Header.Subject, "Gelöscht");
    EXPECT_EQ(FController->DisplayedPreviewId(), gone.Id);
    EXPECT_EQ(FController->DisplayedMessage().Subject, "Gelöscht");
    EXPECT_FALSE(FView.RemoteBar);
    EXPECT_FALSE(FView.FBody.Allowed);
}

TEST_F(ReadingPaneController, RemoteImagesStayBlockedWithTheBarUntilThePolicyAllowsThem)
{
    Domain::TMailMessage news = Row("Newsletter");
    news.BodyHtml = "<html><body><p>Neu</p><img src=\"https://images.example.test/pixel.png\" width=\"1\"></body></html>";
    // Stored after BodyHtml is set, because the store keeps a copy and the worker reads that copy.
    Stored(news);
    Select(news);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(FView.RemoteBar);
    EXPECT_FALSE(FView.FBody.Allowed);
    EXPECT_EQ(FController->DisplayedRemoteImageUrls(), std::vector<std::string> { "https://images.example.test/pixel.png" });

    // The user's policy lets every sender's images load: the next render shows no bar.
    HtmlViewer::TRemoteImagePolicyFlags flags;
    flags.BlockAutomaticDownloads = false;
    // Written to the same profile path the controller was bound to in SetUp, which is where the
    // next render looks up the policy.
    ASSERT_TRUE(HtmlViewer::WriteRemoteImagePolicyFlags(FFolder + "/profile.vmp", flags));
    // The message is already displayed, and selecting it again would render nothing; this asks for
    // a new render, which again goes through the load timer.
    FController->RerenderDisplayedMessage();
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(FView.RemoteBar);
    EXPECT_TRUE(FView.FBody.Allowed);

    // A plain-text message never shows the bar, whatever it mentions.
    Domain::TMailMessage plain = Stored(Row("Text", Domain::mbkPlainText));
    Select(plain);
    // Before the text message is rendered, the body is hidden behind the centre label; the
    // finished render swaps the two.
    EXPECT_TRUE(FView.CentreVisible);
    EXPECT_EQ(FView.Centre, LocalizedText("mailFrame.loadingMessage", "Nachricht wird geladen ..."));
    EXPECT_FALSE(FView.FBody.Visible);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(FView.CentreVisible);
    EXPECT_TRUE(FView.FBody.Visible);
    EXPECT_FALSE(FView.RemoteBar);
}

// Trusted senders count only for a verified From: a message that arrived signed by its
// From address loads its images, the same From unsigned (or a draft of the program's own
// that is to be signed) does not.
TEST_F(ReadingPaneController, ATrustedSenderLoadsImagesOnlyWithAVerifiedSignature)
{
    ASSERT_TRUE(HtmlViewer::AddRemoteImageSafeSender(FFolder + "/profile.vmp", "bank@bank.test"));
    // Renders one message with the given security mode and send state and returns true when its
    // images load without the bar. Each call makes a new id, so no call is taken for a refresh of
    // the row already shown.
    const auto shown = [&](Domain::TMailSecurityMode AMode, Domain::TMailSendState AState) {
        Domain::TMailMessage message = Row("Kontoauszug");
        // The safe list holds the bare address while this From carries a display name, so the
        // match has to be made on the address inside the brackets.
        message.FromAddress = "Bank <bank@bank.test>";
        message.BodyHtml = "<html><body><img src=\"https://images.bank.test/logo.png\" width=\"1\"></body></html>";
        message.SecurityMode = AMode;
        message.SendState = AState;
        Select(Stored(message));
        FLoadTimer->Fire();
        // A fatal assertion needs a function that returns void, so this lambda, which returns a
        // bool, uses the non-fatal form.
        EXPECT_TRUE(Idle());
        return FView.FBody.Allowed && !FView.RemoteBar;
    };
    EXPECT_TRUE(shown(Domain::msmSign, Domain::mssNone));
    EXPECT_TRUE(shown(Domain::msmSignAndEncrypt, Domain::mssNone));
    EXPECT_FALSE(shown(Domain::msmNone, Domain::mssNone));
    // Encryption alone says nothing about who sent the message, so it counts like an unsigned one;
    // a signature is what makes the From address count.
    EXPECT_FALSE(shown(Domain::msmEncrypt, Domain::mssNone));
    EXPECT_FALSE(shown(Domain::msmSign, Domain::mssDraft));
}

// The consent file can be large: its answer comes from the render worker, and the main
// thread only applies it.
TEST_F(ReadingPaneController, TheRemoteImageAnswerComesFromTheWorkerNeverTheMainThread)
{
    struct TCalls {
        std::mutex Mutex;
        std::vector<std::thread::id> Threads;
        std::vector<std::string> Ids;
    };
    // Shared with the check, so the records outlive the test's local scope should a worker still
    // hold the callback.
    auto calls = std::make_shared<TCalls>();
    // Atomic because the main thread changes the answer between renders while the check reads it
    // on a worker.
    auto answer = std::make_shared<std::atomic<bool>>(true);
    FController->SetRemoteImageCheck([calls, answer](const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage) {
        std::lock_guard lock(calls->Mutex);
        calls->Threads.push_back(std::this_thread::get_id());
        calls->Ids.push_back(AMessage.Id);
        EXPECT_NE(ADatabaseFile.find("profile.vmp"), std::string::npos);
        return answer->load();
    });
    Domain::TMailMessage news = Row("Newsletter");
    news.BodyHtml = "<html><body><img src=\"https://images.example.test/pixel.png\" width=\"1\"></body></html>";
    Select(Stored(news));
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(FView.FBody.Allowed);
    EXPECT_FALSE(FView.RemoteBar);

    answer->store(false);
    // The check has to be asked again for the same message; an answer remembered from the first
    // render would leave the images allowed.
    FController->RerenderDisplayedMessage();
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(FView.FBody.Allowed);
    EXPECT_TRUE(FView.RemoteBar);

    std::lock_guard lock(calls->Mutex);
    // Exactly one question per render: the first one and the rerender, both for the same id.
    EXPECT_EQ(calls->Ids, (std::vector<std::string> { news.Id, news.Id }));
    for (const std::thread::id& thread : calls->Threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(ReadingPaneController, CategoriesJoinWithTheBulletAndTheFullRecordReplacesTheRowsHeader)
{
    Domain::TMailMessage row = Row("Zeile");
    // Shares the row's id but differs in subject, so the header shows which of the two records it
    // was written from.
    Domain::TMailMessage full = row;
    full.Subject = "Voller Betreff";
    full.BodyHtml = "<p>Hallo</p>";
    Stored(full);
    FStore->Categories[row.Id] = { "Rot", "Blau" };
    Select(row);
    // The row's header is shown at once, before the timer fires, and the stored record replaces it
    // when the render is applied.
    EXPECT_EQ(FView.Header.Subject, "Zeile");
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FView.Header.Subject, "Voller Betreff");
    // The bytes are the UTF-8 bullet with two spaces on each side. The space after the last escape
    // also ends it; a hex digit directly behind it would be read as part of the escape.
    EXPECT_EQ(FView.Category, "Rot  \xE2\x80\xA2  Blau");
}

TEST_F(ReadingPaneController, EmptyingThePaneWhileARenderRunsDropsTheLateResult)
{
    Domain::TMailMessage a = Stored(Row("A"));
    FStore->HoldId = a.Id;
    Select(a);
    FLoadTimer->Fire();
    ASSERT_TRUE(ProcessUntil([this] { return FStore->Holding(); }));
    // Called while the worker is parked in the store, so its result arrives after the pane was
    // emptied and must neither load a body nor bring the header back.
    FController->ShowEmptyReadingPane("In diesem Ordner befinden sich keine Elemente.");
    FStore->Release();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->AppliedRenders(), 0);
    EXPECT_TRUE(FController->DisplayedPreviewId().empty());
    EXPECT_TRUE(FView.CentreVisible);
    EXPECT_FALSE(FView.HeaderVisible);
    EXPECT_EQ(FView.FBody.Loads, 0);
}

TEST_F(ReadingPaneController, TheReadMarkFollowsTheReadBehaviour)
{
    struct TCase {
        bool InPane;
        bool PaneOff;
        int32_t Delay;
        bool Armed;
        int32_t Interval;
        bool MarkedAtOnce;
    };
    // A delay of 2000 is used as it is, 60000 is capped at 30000, and 0 marks the message during
    // the selection without the timer. With the pane off, or with marking in the pane disabled,
    // nothing is armed or marked.
    const TCase cases[] = {
        { true, false, 2000, true, 2000, false },
        { true, false, 60000, true, 30000, false },
        { true, false, 0, false, 0, true },
        { true, true, 2000, false, 0, false },
        { false, false, 2000, false, 0, false },
    };
    for (const TCase& entry : cases) {
        FMarked.clear();
        // The manual timer keeps its last interval, so without this the third case would still see
        // the 30000 of the second.
        FMarkTimer->Interval = 0;
        FController->SetReadBehaviour(entry.InPane, entry.Delay);
        FController->SetReadingPaneOff(entry.PaneOff);
        Domain::TMailMessage message = Stored(Row("R"));
        Select(message);
        SCOPED_TRACE(entry.Delay);
        EXPECT_EQ(FMarkTimer->Active, entry.Armed);
        EXPECT_EQ(FMarkTimer->Interval, entry.Interval);
        EXPECT_EQ(FMarked.size(), entry.MarkedAtOnce ? 1u : 0u);
        if (entry.Armed) {
            FMarkTimer->Fire();
            EXPECT_EQ(FMarked, std::vector<std::string> { message.Id });
        }
    }
    // A read message arms nothing; a selection that moved on is not marked.
    FController->SetReadBehaviour(true, 2000);
    FController->SetReadingPaneOff(false);
    FMarked.clear();
    Domain::TMailMessage read = Row("Gelesen");
    read.IsRead = true;
    Select(read);
    EXPECT_FALSE(FMarkTimer->Active);
    Domain::TMailMessage first = Row("Erste");
    Select(first);
    // Changes what the host reports without telling the controller, so the timer is still armed
    // for the first message when it fires. The mark is then withheld because the selection no
    // longer matches.
    FSelected = Row("Andere");
    FMarkTimer->Fire();
    EXPECT_TRUE(FMarked.empty());
    ASSERT_TRUE(Idle());
}

TEST_F(ReadingPaneController, TheDiagnosticPreviewRendersAMessageThatIsNotInTheList)
{
    Domain::TMailMessage listed = Stored(Row("Liste"));
    Select(listed);
    Domain::TMailMessage other = Stored(Row("Diagnose"));
    // Starts the render directly and disarms the debounce left by the listed message, so no timer
    // is fired here. FSelected still names the listed message throughout.
    FController->PreviewMessageForDiagnostics(other);
    EXPECT_FALSE(FLoadTimer->Active);
    EXPECT_TRUE(FController->RenderRunning());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->DisplayedPreviewId(), other.Id);
    EXPECT_EQ(FView.Header.Subject, "Diagnose");
    EXPECT_NE(FController->PreviewDiagnostics().find("displayed=" + other.Id), std::string::npos);
    // Its id was cleared once shown: a later render of it needs the list's selection again.
    Select(listed);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(FController->DisplayedPreviewId(), listed.Id);
}

// The language changes while a message is shown: its header is written again in the new
// language (the date as it writes dates), not left in the one it was shown in.
TEST_F(ReadingPaneController, AChangeOfLanguageWritesTheShownHeaderAgain)
{
    Domain::TMailMessage message = Stored(Row("Sprache"));
    message.CcAddresses = "lena@example.test";
    // Stored a second time under the same id, because the first call saved a copy without the Cc.
    Stored(message);
    Select(message);
    FLoadTimer->Fire();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(FController->DisplayedPreviewId(), message.Id);
    // Messages hold UTC while the header shows local time, so the expected dates are built from
    // the converted value.
    const Core::TDateTime local = Domain::UtcToLocalTime(message.ReceivedUtc);
    for (const char* language : { "en", "fr", "mk" }) {
        SCOPED_TRACE(language);
        InitializeLocalization("Languages", language);
        FController->RefreshLocalization();
        EXPECT_EQ(FView.Header.Date, InterfaceDateText(language, local, idsLongDateTime));
        EXPECT_EQ(FView.Header.Recipient, LocalizedFormat("mailFrame.recipient", "An: %s", { "max@example.test" }));
        EXPECT_EQ(FView.Header.Cc, LocalizedFormat("mailFrame.recipientCc", "Cc: %s", { "lena@example.test" }));
        // Guards against a header that kept its German date, which the recipient checks alone
        // would not reveal.
        EXPECT_NE(FView.Header.Date, InterfaceDateText("de", local, idsLongDateTime));
    }
    // The loop uses non-fatal checks, so this line is reached even after a mismatch and the last
    // language does not leak into later tests.
    FinalizeLocalization();
}

TEST(ReadingPaneHeader, TextsOfARow)
{
    Domain::TMailMessage message = Row("Betreff");
    // Without an address the sender is the bare name; once the address is set again below, the
    // form becomes name plus address in angle brackets.
    message.FromAddress.clear();
    // An unset date gives an empty text rather than a formatted zero date.
    message.ReceivedUtc = {};
    TReadingPaneHeaderTexts texts = ReadingPaneHeaderTextsOf(message);
    EXPECT_EQ(texts.Subject, "Betreff");
    EXPECT_EQ(texts.Sender, "Erika Muster");
    EXPECT_EQ(texts.Recipient, LocalizedFormat("mailFrame.recipient", "An: %s", { "max@example.test" }));
    EXPECT_EQ(texts.Date, "");
    message.FromAddress = "erika@example.test";
    // ReceivedUtc is still unset, so the date text now comes from this field alone.
    message.SummaryEffectiveDateUtc = Core::TDateTime::Encode(2026, 3, 2, 8, 30);
    texts = ReadingPaneHeaderTextsOf(message);
    EXPECT_EQ(texts.Sender, "Erika Muster <erika@example.test>");
    EXPECT_NE(texts.Date.find("2026"), std::string::npos);
    // Looks for the day within the long date. At UTC+1, for example, 08:30 becomes 09:30 and the
    // day is still the 2nd.
    EXPECT_NE(texts.Date.find(", 2. "), std::string::npos) << texts.Date;
    // A message that may have gone out says so beside its date.
    message.SendState = Domain::mssPossiblySent;
    message.LastError = "Möglicherweise gesendet: Die Verbindung ist abgebrochen.";
    // Saved before texts is overwritten, so the next check can require the same date followed by
    // the separator and the unchanged LastError text.
    const std::string dated = texts.Date;
    texts = ReadingPaneHeaderTextsOf(message);
    EXPECT_EQ(texts.Date, dated + " · Möglicherweise gesendet: Die Verbindung ist abgebrochen.");
}

// Whoever else the message went to stands on a line of its own below the To line, which a
// long list of recipients would otherwise cut off: a reply to all writes to them too.
TEST(ReadingPaneHeader, TheCcStandsOnALineOfItsOwn)
{
    Domain::TMailMessage message = Row("Betreff");
    const std::string to = LocalizedFormat("mailFrame.recipient", "An: %s", { "max@example.test" });
    // An empty and a blank Cc both give an empty text, without the "Cc:" prefix, so that no label
    // without a recipient appears.
    const struct {
        const char* Cc;
        std::string Shown;
    } cases[] = {
        { "", "" },
        { "  ", "" },
        { "Lena Schmidt <lena@example.test>", LocalizedFormat("mailFrame.recipientCc", "Cc: %s", { "Lena Schmidt <lena@example.test>" }) },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Cc);
        message.CcAddresses = each.Cc;
        // Checked for each case, so that a Cc can be seen not to spill into the To line.
        EXPECT_EQ(ReadingPaneHeaderTextsOf(message).Recipient, to);
        EXPECT_EQ(ReadingPaneHeaderTextsOf(message).Cc, each.Shown);
    }
}

}

}
