// The message window's logic over a real profile, with a recording view in place of the
// widgets: when the load starts and which result is shown, the read mark, the commands
// on the loaded message, the attachments, remote images and consent, meeting answers and
// forwarding as an attached .msg (read back with python3-olefile).

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Message/ForwardedMessageFiles.h"
#include "UI/Message/MessageSession.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace MessagePeers = Velmora::Infrastructure::Testing;

namespace {

// Stands in for the body area and keeps what it is given in plain fields. The image permission is
// a real stored value that can be read back, so a test can check that the session left it off.
class TRecordingMessageBody final : public IReadingPaneBodyView {
public:
    void ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument) override
    {
        PreparedHtml = ADocument.PreparedHtml;
        // A finished document replaces the loading text, so text found in LoadingText afterwards
        // was set after the last document, as happens when a load fails.
        LoadingText.clear();
        ++Documents;
    }
    void ShowLoadingSkeleton(int32_t) override { Skeleton = true; }
    void ShowLoadingText(const std::string& AText) override { LoadingText = AText; }
    // Clears only the HTML. Documents keeps counting over the whole test, which is how a test sees
    // that a dropped result was not shown in between.
    void Clear() override { PreparedHtml.clear(); }
    void SetBodyVisible(bool) override {}
    bool RemoteImagesAllowed() const override { return Allowed; }
    void SetRemoteImagesAllowed(bool AAllowed) override { Allowed = AAllowed; }
    void CancelRemoteImageLoads() override {}
    float ViewportWidth() const override { return 640; }

    std::string PreparedHtml;
    std::string LoadingText;
    bool Skeleton = false;
    bool Allowed = false;
    int Documents = 0;
};

// Records the last value the session passed for each part of the window. Visible also acts as
// input: the session asks for it before it schedules a load and clears it through HideWindow after
// a delete.
class TRecordingMessageView final : public IMessageWindowView {
public:
    IReadingPaneBodyView& Body() override { return FBody; }
    void LoadRemoteImagesInViewer() override { ++ViewerImageLoads; }
    bool WindowVisible() const override { return Visible; }
    void HideWindow() override { Visible = false; }
    void ShowCaption(const std::string& ACaption) override { Caption = ACaption; }
    void ShowHeader(const TReadingPaneHeaderTexts& ATexts, const std::string& ACategoryText) override
    {
        Header = ATexts;
        Categories = ACategoryText;
    }
    // Replaces the whole list but leaves Selected alone, so a test has to choose its attachment
    // after the message is loaded.
    void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) override { Chips = AAttachments; }
    // Selected is an index into Chips that the test sets itself. With -1, or an index past the
    // current list, the method returns false and leaves AAttachment as it was.
    bool TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const override
    {
        if (Selected < 0 || Selected >= static_cast<int>(Chips.size()))
            return false;
        AAttachment = Chips[Selected];
        return true;
    }
    int32_t AttachmentChipCount() const override { return static_cast<int32_t>(Chips.size()); }
    void ShowRemoteImagesBar(bool AVisible, const std::string& AText, const std::string& ALinkText) override
    {
        BarVisible = AVisible;
        BarText = AText;
        BarLink = ALinkText;
    }
    // Keeps only the latest text. A test that expects no message, or the same message again, has
    // to empty Status first.
    void ShowStatus(const std::string& AText) override { Status = AText; }
    void ApplyCommandStates(const TMessageWindowCommandStates& AStates) override { States = AStates; }
    void ShowReadAndFlagState(const std::string& ACaption, bool AFlagged) override
    {
        MarkCaption = ACaption;
        Flagged = AFlagged;
    }
    void SaveWindowPlacement() override { ++PlacementSaves; }

    TRecordingMessageBody FBody;
    bool Visible = true;
    int ViewerImageLoads = 0;
    std::string Caption;
    TReadingPaneHeaderTexts Header;
    std::string Categories;
    std::vector<Domain::TMailAttachment> Chips;
    int Selected = -1;
    bool BarVisible = false;
    std::string BarText;
    std::string BarLink;
    std::string Status;
    TMessageWindowCommandStates States;
    std::string MarkCaption;
    bool Flagged = false;
    int PlacementSaves = 0;
};

// A timer without a clock: Start only notes the interval, and the callback runs when the test
// calls Fire. This lets a test act between the scheduling of a load and its start.
class TManualMessageTimer final : public IReadingPaneTimer {
public:
    void Start(int32_t AInterval) override
    {
        Active = true;
        Interval = AInterval;
    }
    void Stop() override { Active = false; }
    bool IsActive() const override { return Active; }
    // Does nothing while the timer is stopped or has no callback. Active stays set afterwards
    // unless the callback itself calls Stop.
    void Fire()
    {
        if (Active && OnTimeout)
            OnTimeout();
    }
    bool Active = false;
    int32_t Interval = 0;
};

// Joins a session to the store of the base fixture, the recording view and the manual timer. FView
// and FReceiver are declared before FSession because the session is built with references to them
// and must be destroyed first.
class MessageSession : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, as Bind below takes the context from FContext.
        TShellStoreTest::SetUp();
        auto timer = std::make_unique<TManualMessageTimer>();
        // The plain pointer is taken before the move, because the session owns the timer from then
        // on. FTimer may be used only while FSession lives.
        FTimer = timer.get();
        FSession = std::make_unique<TVelMessageSession>(&FReceiver, FView, std::move(timer));
        FSession->Bind(FContext.get());
        FSession->OnChanged = [this] { ++FChanged; };
    }
    void TearDown() override
    {
        // The session is bound to the context of the base fixture, so it has to end before the
        // base class takes the store down. FTimer points to nothing valid after this.
        FSession.reset();
        TShellStoreTest::TearDown();
    }

    // Saves a message in the inbox of the test account and returns the same values. The body
    // repeats the subject, so Inbox("Zweite") renders "Hallo Zweite" and a test can tell whose
    // text is shown. Messages are read by default, since loading an unread one raises OnChanged
    // and would disturb the counts.
    Domain::TMailMessage Inbox(const std::string& ASubject, bool AIsRead = true)
    {
        Domain::TMailMessage message = Message(Folder(GAccount, Domain::mfkInbox));
        message.Subject = ASubject;
        message.FromName = "Max";
        message.FromAddress = "max@example.test";
        message.IsRead = AIsRead;
        message.BodyText = "Hallo " + ASubject;
        FContext->FMailRepository->SaveMessage(message);
        return message;
    }
    // The stored name and the shown name are separate, so two attachments can both be called
    // "a.pdf" while their files, "1-a.pdf" and "2-a.pdf", do not collide in the message's folder.
    // The file is written before the record is saved because LocalPath comes from that write.
    Domain::TMailAttachment Attach(const Domain::TMailMessage& AMessage, const std::string& AStoredName,
        const std::string& AFileName, const std::string& AContent, bool AInline = false)
    {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = AMessage.Id;
        attachment.FileName = AFileName;
        attachment.IsInline = AInline;
        attachment.SizeBytes = static_cast<int64_t>(AContent.size());
        attachment.LocalPath = Infrastructure::WriteMessageAttachmentFile(AttachmentRoot(), AMessage.Id, AStoredName, AContent);
        FContext->FMailRepository->SaveAttachment(attachment);
        return attachment;
    }
    // Shows the message and runs its load to the end.
    void ViewLoaded(const Domain::TMailMessage& AMessage)
    {
        // Compares with the count from before, because an earlier message may already have been
        // applied in the same session. The window must be visible, or BeginView leaves the timer
        // stopped and Fire starts nothing. The assertion ends only this helper, not the calling
        // test.
        const int32_t applied = FSession->AppliedLoads();
        FSession->BeginView(AMessage);
        FTimer->Fire();
        ASSERT_TRUE(ProcessUntil([&] { return FSession->AppliedLoads() > applied && !FSession->LoadRunning(); }));
    }
    // Waits for the consent workers as well as the load, since storing a consent goes on after the
    // images have been reported as loaded.
    bool WaitIdle()
    {
        return ProcessUntil([&] { return !FSession->LoadRunning() && FSession->ConsentWorkerCount() == 0; });
    }

    QObject FReceiver;
    TRecordingMessageView FView;
    TManualMessageTimer* FTimer = nullptr;
    std::unique_ptr<TVelMessageSession> FSession;
    int FChanged = 0;
};

}

TEST_F(MessageSession, AHiddenWindowStartsNoLoadUntilItIsShown)
{
    const Domain::TMailMessage message = Inbox("Bericht");
    // Hidden before BeginView: caption and header are filled from the summary at once, while the
    // timer stays stopped and the message commands stay off.
    FView.Visible = false;
    FSession->BeginView(message);
    EXPECT_FALSE(FTimer->Active);
    EXPECT_EQ(FView.Caption, "Bericht – Nachricht");
    EXPECT_EQ(FView.Header.Subject, "Bericht");
    EXPECT_FALSE(FView.States.MessageCommands);
    EXPECT_EQ(FSession->StartedLoads(), 0);

    FView.Visible = true;
    // Showing the window picks up the message that BeginView left pending, so no second BeginView
    // is needed.
    FSession->FormShow();
    ASSERT_TRUE(FTimer->Active);
    EXPECT_EQ(FTimer->Interval, 25);
    FTimer->Fire();
    // The load ends outside this call, so its result arrives only while events are processed. The
    // commands are enabled together with the loaded message.
    ASSERT_TRUE(ProcessUntil([&] { return FSession->MessageLoaded(); }));
    EXPECT_EQ(FSession->StartedLoads(), 1);
    EXPECT_TRUE(FView.States.MessageCommands);
    EXPECT_NE(FView.FBody.PreparedHtml.find("Hallo Bericht"), std::string::npos);
}

TEST_F(MessageSession, AnIdThatIsNoEntityIdNeverLoadsAndKeepsTheSummary)
{
    Domain::TMailMessage summary;
    summary.Id = "kein-eintrag";
    // A subject made only of blanks counts as empty for the caption, which then is "Nachricht"
    // alone, without the dash that follows a real subject.
    summary.Subject = "  ";
    summary.FromName = "Max";
    summary.FromAddress = "max@example.test";
    FSession->BeginView(summary);
    EXPECT_FALSE(FTimer->Active);
    // Called directly, past the timer, to show that the id is also checked where the load starts
    // and not only where it is scheduled.
    FSession->StartPendingLoad();
    EXPECT_FALSE(FSession->LoadRunning());
    EXPECT_EQ(FSession->StartedLoads(), 0);
    EXPECT_EQ(FView.Caption, "Nachricht");
    EXPECT_EQ(FView.Header.Sender, "Max <max@example.test>");
    // Compares the whole set with a default one, so a single command left enabled is enough to
    // fail.
    EXPECT_EQ(FView.States, TMessageWindowCommandStates {});
    // Commands before the load do nothing.
    FSession->MarkUnreadButtonClick();
    FSession->DeleteButtonClick();
    EXPECT_EQ(FChanged, 0);
}

TEST_F(MessageSession, AnUnreadMessageIsReadInTheStoreAfterTheLoadAndRaisesOnChangedOnce)
{
    struct TCase {
        bool IsRead;
        int Changed;
        const char* Caption;
    };
    // The button names what a click will do, not the present state: an unread message shows "Als
    // gelesen markieren" until the load has marked it, then "Als ungelesen markieren". The row
    // that is already read keeps its caption and raises no OnChanged.
    for (const TCase& row : { TCase { false, 1, "Als ungelesen markieren" }, TCase { true, 0, "Als ungelesen markieren" } }) {
        // Both rows share one session and one counter, so the count starts again for each row.
        FChanged = 0;
        const Domain::TMailMessage message = Inbox("Lesestatus", row.IsRead);
        FSession->BeginView(message);
        EXPECT_EQ(FView.MarkCaption, row.IsRead ? "Als ungelesen markieren" : "Als gelesen markieren");
        FTimer->Fire();
        ASSERT_TRUE(ProcessUntil([&] { return FSession->MessageLoaded(); }));
        EXPECT_TRUE(Stored(message.Id).IsRead) << row.IsRead;
        EXPECT_TRUE(FSession->Message().IsRead);
        EXPECT_EQ(FChanged, row.Changed) << row.IsRead;
        EXPECT_EQ(FView.MarkCaption, row.Caption);
    }
}

TEST_F(MessageSession, ASecondViewDuringALoadDropsTheFirstResultAndLoadsTheSecondRightAfter)
{
    const Domain::TMailMessage first = Inbox("Erste");
    const Domain::TMailMessage second = Inbox("Zweite");
    FSession->BeginView(first);
    FTimer->Fire();
    ASSERT_TRUE(FSession->LoadRunning());
    // The first load is still running here. The session only notes the second message as pending.
    FSession->BeginView(second);
    // The running load is not overtaken by a second worker.
    FTimer->Fire();
    EXPECT_EQ(FSession->StartedLoads(), 1);
    // There is no further Fire: the end of the first load starts the pending one by itself. Two
    // loads are started, but only the second is applied, so the view gets one document.
    ASSERT_TRUE(ProcessUntil([&] { return FSession->MessageLoaded(); }));
    EXPECT_EQ(FSession->StartedLoads(), 2);
    EXPECT_EQ(FSession->AppliedLoads(), 1);
    EXPECT_EQ(FSession->Message().Id, second.Id);
    EXPECT_EQ(FView.Header.Subject, "Zweite");
    EXPECT_NE(FView.FBody.PreparedHtml.find("Hallo Zweite"), std::string::npos);
    EXPECT_EQ(FView.FBody.Documents, 1);
}

TEST_F(MessageSession, ClosingDuringALoadAndOpeningAnotherShowsOnlyTheNewMessage)
{
    const Domain::TMailMessage first = Inbox("Geschlossen");
    const Domain::TMailMessage second = Inbox("Neu geöffnet");
    FSession->BeginView(first);
    FTimer->Fire();
    // Closing saves the window placement and empties the pending id. The load that was started is
    // not waited for, so its result may still arrive after the next BeginView and has to be
    // dropped there.
    FSession->FormClose();
    EXPECT_EQ(FView.PlacementSaves, 1);
    EXPECT_TRUE(FSession->PendingMessageId().empty());
    FSession->BeginView(second);
    FTimer->Fire();
    ASSERT_TRUE(ProcessUntil([&] { return FSession->MessageLoaded(); }));
    EXPECT_EQ(FSession->Message().Id, second.Id);
    EXPECT_EQ(FSession->AppliedLoads(), 1);
    EXPECT_EQ(FView.FBody.Documents, 1);
    // The closed message must not appear even for a moment; the single document above and the
    // missing text here show that together.
    EXPECT_EQ(FView.FBody.PreparedHtml.find("Hallo Geschlossen"), std::string::npos);
}

TEST_F(MessageSession, AMessageMissingFromTheStoreShowsWhyItCouldNotBeLoaded)
{
    Domain::TMailMessage gone = Inbox("Weg");
    // The caller still holds the summary while the record is already gone, as when a message is
    // deleted after the list was drawn.
    FContext->FMailRepository->DeleteMessage(gone.Id);
    FSession->BeginView(gone);
    FTimer->Fire();
    // MessageLoaded stays false after a failure, so the wait looks for a load that has ended and a
    // pending id that has been emptied.
    ASSERT_TRUE(ProcessUntil([&] { return !FSession->LoadRunning() && FSession->PendingMessageId().empty(); }));
    // The reason is shown in the body area behind a fixed lead text, and the commands stay off
    // because there is no message to act on.
    EXPECT_EQ(FView.FBody.LoadingText, "Die Nachricht konnte nicht geladen werden: Die Nachricht wurde nicht gefunden.");
    EXPECT_FALSE(FSession->MessageLoaded());
    EXPECT_FALSE(FView.States.MessageCommands);
}

TEST_F(MessageSession, ReadAndFollowUpStateAreToggledInTheStore)
{
    const Domain::TMailMessage message = Inbox("Umschalten");
    ViewLoaded(message);
    FChanged = 0;
    // Both clicks have written to the store when they return, as the checks follow without
    // processing events. Each raises OnChanged once, which gives the count of 2.
    FSession->MarkUnreadButtonClick();
    EXPECT_FALSE(Stored(message.Id).IsRead);
    EXPECT_EQ(FView.MarkCaption, "Als gelesen markieren");
    FSession->FlagButtonClick();
    EXPECT_TRUE(Stored(message.Id).IsFlagged);
    EXPECT_TRUE(FView.Flagged);
    EXPECT_EQ(FChanged, 2);
}

// The same button has three outcomes: outside Deleted Items it moves the message there, inside
// that folder it removes the message for good, and with OnDeleteRequest set it only passes the
// message on and leaves the store unchanged.
TEST_F(MessageSession, DeleteMovesToDeletedItemsThenDeletesThereOrHandsItToTheHost)
{
    const Domain::TMailMessage message = Inbox("Löschen");
    ViewLoaded(message);
    FSession->DeleteButtonClick();
    EXPECT_EQ(Stored(message.Id).FolderId, Folder(GAccount, Domain::mfkDeleted));
    EXPECT_FALSE(FView.Visible);

    // The delete has hidden the window, and a hidden window starts no load, so it has to be
    // visible again before the next view.
    FView.Visible = true;
    // Takes the stored copy because the local one still names the inbox as its folder.
    ViewLoaded(Stored(message.Id));
    ASSERT_TRUE(FSession->MessageLoaded()) << FView.FBody.LoadingText;
    FSession->DeleteButtonClick();
    EXPECT_FALSE(Exists(message.Id));

    FView.Visible = true;
    const Domain::TMailMessage handed = Inbox("Dem Fenster übergeben");
    ViewLoaded(handed);
    Core::TEntityId requested;
    // Set only now, because with a handler in place the session no longer moves or deletes
    // anything itself.
    FSession->OnDeleteRequest = [&](const Domain::TMailMessage& AMessage) { requested = AMessage.Id; };
    FSession->DeleteButtonClick();
    EXPECT_EQ(requested, handed.Id);
    EXPECT_EQ(Stored(handed.Id).FolderId, handed.FolderId);
}

TEST(MessageAttachmentNames, NamesFromTheSenderAreCleanedBeforeTheyBecomeFileNames)
{
    struct TCase {
        const char* Name;
        const char* Expected;
    };
    // Only the part after the last slash or backslash is kept and the line break is dropped. A
    // result that is empty, "." or ".." is replaced by the given id: "ab/.." leaves "..", which
    // becomes "id-1". A leading dot alone is allowed, so ".bashrc" stays.
    const TCase cases[] = {
        { "bericht.pdf", "bericht.pdf" },
        { "../../.bashrc", ".bashrc" },
        { "/etc/passwd", "passwd" },
        { "ordner\\rechnung.pdf", "rechnung.pdf" },
        { "..", "id-1" },
        { ".", "id-1" },
        { "", "id-1" },
        { "ab/..", "id-1" },
        { "zeile\nneu.txt", "zeileneu.txt" },
    };
    for (const TCase& row : cases)
        EXPECT_EQ(SafeAttachmentFileName(row.Name, "id-1"), row.Expected) << row.Name;
    // The length is given because a plain C string would end at the zero byte. The seven bytes are
    // a, the zero, b and ".txt"; with the zero removed, "ab.txt" is left.
    EXPECT_EQ(SafeAttachmentFileName(std::string("a\0b.txt", 7), "id-1"), "ab.txt");
}

TEST_F(MessageSession, SaveAllNumbersNamesThatAreTakenAndSkipsInlineAndMissingOnes)
{
    Domain::TMailMessage message = Inbox("Anlagen");
    Attach(message, "1-a.pdf", "a.pdf", "erste");
    Attach(message, "2-a.pdf", "a.pdf", "zweite");
    Attach(message, "logo.png", "logo.png", "bild", true);
    Domain::TMailAttachment missing;
    missing.Id = Core::NewEntityId();
    missing.MessageId = message.Id;
    missing.FileName = "spaeter.pdf";
    FContext->FMailRepository->SaveAttachment(missing);
    MessagePeers::TTempFolder target;
    // With "a.pdf" and "a (2).pdf" taken, the first free names are "a (3).pdf" and "a (4).pdf".
    // The files already there must keep their content.
    MessagePeers::WriteFile(target.File("a.pdf"), "vorher");
    MessagePeers::WriteFile(target.File("a (2).pdf"), "vorher 2");
    ViewLoaded(message);
    // The inline image and the attachment without a file are listed as chips too; they are left
    // out only when saving, so the status counts 2 of the 4.
    ASSERT_EQ(FView.Chips.size(), 4u);
    EXPECT_TRUE(FView.States.SaveAttachment);
    FSession->Services().ChooseFolder = [&](std::string& AFolder) {
        AFolder = target.Path();
        return true;
    };
    FSession->SaveAllAttachments();
    EXPECT_EQ(FView.Status, "2 Anlagen wurden gespeichert.");
    EXPECT_EQ(MessagePeers::ReadFile(target.File("a.pdf")), "vorher");
    EXPECT_EQ(MessagePeers::ReadFile(target.File("a (2).pdf")), "vorher 2");
    const std::string third = MessagePeers::ReadFile(target.File("a (3).pdf"));
    const std::string fourth = MessagePeers::ReadFile(target.File("a (4).pdf"));
    // The test does not rely on the order in which the attachments are saved, so either one may
    // get the lower number.
    EXPECT_TRUE((third == "erste" && fourth == "zweite") || (third == "zweite" && fourth == "erste")) << third << fourth;
    EXPECT_FALSE(fs::exists(target.File("logo.png")));
    EXPECT_FALSE(fs::exists(target.File("spaeter.pdf")));
}

TEST_F(MessageSession, AttachmentsNotYetDownloadedOrThatMayRunCodeAreNotOpened)
{
    Domain::TMailMessage message = Inbox("Öffnen");
    Domain::TMailAttachment missing;
    missing.Id = Core::NewEntityId();
    missing.MessageId = message.Id;
    missing.FileName = "spaeter.pdf";
    FContext->FMailRepository->SaveAttachment(missing);
    Attach(message, "start.desktop", "start.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/x'\n");
    // This name has no extension, so the refusal has to come from something other than the file's
    // ending.
    Attach(message, "skript", "skript", "#!/bin/sh\necho hallo\n");
    Attach(message, "text.txt", "text.txt", "Nur Text");
    // The desktop's opener is a stub that records what it is given.
    MessagePeers::TTempFolder bin;
    const std::string log = bin.File("opened.txt");
    // The stub appends its first argument and a line break to the log, so the log exists only once
    // something has been opened.
    MessagePeers::WriteFile(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\nexit 0\n");
    ::chmod(bin.File("xdg-open").c_str(), 0700);
    // The stub's folder comes first so that it is found before a real xdg-open. The old path stays
    // behind it for the other programs.
    Set("PATH", bin.Path() + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
    ViewLoaded(message);
    ASSERT_EQ(FView.Chips.size(), 4u);
    // Picks by name because the order of the chips is not fixed here. A name that is not found
    // leaves the previous selection in place.
    auto select = [&](const std::string& AName) {
        for (size_t i = 0; i < FView.Chips.size(); ++i)
            if (FView.Chips[i].FileName == AName)
                FView.Selected = static_cast<int>(i);
    };

    select("spaeter.pdf");
    EXPECT_FALSE(FSession->CanOpenSelectedAttachment());
    FSession->OpenSelectedAttachment();
    EXPECT_EQ(FView.Status, "Die Anlage ist lokal noch nicht verfügbar.");
    for (const char* name : { "start.desktop", "skript" }) {
        select(name);
        FView.Status.clear();
        FSession->OpenSelectedAttachment();
        // A search with rfind from position 0 is a test for the beginning, so the rest of the
        // message may change.
        EXPECT_EQ(FView.Status.rfind("Die Anlage konnte nicht geöffnet werden: Die Datei kann Programmcode enthalten", 0), 0u)
            << name << ": " << FView.Status;
    }
    // No log yet means that none of the three attachments so far has reached the opener.
    EXPECT_FALSE(fs::exists(log));
    select("text.txt");
    FView.Status.clear();
    FSession->OpenSelectedAttachment();
    EXPECT_EQ(FView.Status, "");
    ASSERT_TRUE(fs::exists(log));
    const std::string opened = MessagePeers::ReadFile(log);
    ASSERT_FALSE(opened.empty());
    // Cuts off the line break the stub added and reads the file at that path. Comparing the
    // content works whether the opener was given the stored file or a copy.
    EXPECT_EQ(MessagePeers::ReadFile(opened.substr(0, opened.size() - 1)), "Nur Text") << opened;
}

TEST(ForwardedMessageNames, TheForwardSubjectGetsWGOnce)
{
    struct TCase {
        std::string Subject;
        std::string Forward;
    };
    // The prefix is left out when the subject already starts with "WG:", in upper or lower case
    // and with or without a blank after it. Nothing is trimmed: three blanks become "WG:" followed
    // by four. "AW:" marks a reply and still gets the prefix.
    const TCase cases[] = {
        { "", "WG: " },
        { "   ", "WG:    " },
        { "Bericht: Q1/Q2 <neu>?", "WG: Bericht: Q1/Q2 <neu>?" },
        { "wg: schon weitergeleitet", "wg: schon weitergeleitet" },
        { "WG:Termin", "WG:Termin" },
        { "AW: Antwort", "WG: AW: Antwort" },
    };
    for (const TCase& row : cases)
        EXPECT_EQ(ForwardedMessageSubject(row.Subject), row.Forward) << row.Subject;
}

TEST_F(MessageSession, ForwardAsAttachmentWritesAPrivateMsgThatHoldsTheMessageAndOpensTheComposeWindowWithIt)
{
    if (MessagePeers::RunProgram({ "/usr/bin/python3", "-c", "import olefile" }) != 0)
        GTEST_SKIP() << "olefile is not installed (package python3-olefile)";
    // Without a runtime folder the session has to take its fallback. The cache is pointed at an
    // empty folder of the test, so a file written there would be noticed.
    Set("XDG_RUNTIME_DIR", std::nullopt);
    MessagePeers::TTempFolder cache;
    Set("XDG_CACHE_HOME", cache.Path());
    Domain::TMailMessage message = Inbox("Quartalszahlen");
    message.BodyText = "Die Zahlen im Anhang.";
    // Saved again because Inbox has already stored the message with its default body, and the load
    // reads from the store.
    FContext->FMailRepository->SaveMessage(message);
    Attach(message, "zahlen.csv", "zahlen.csv", "a;b\n1;2\n");
    ViewLoaded(message);
    Core::TEntityId account;
    std::string subject;
    std::string file;
    // Takes the place of the compose window and keeps what it would be opened with. An empty file
    // name afterwards means that the export failed, and the status then tells why.
    FSession->Services().ComposeWithAttachment = [&](const Core::TEntityId& AAccount, const std::string& ASubject, const std::string& AFile) {
        account = AAccount;
        subject = ASubject;
        file = AFile;
    };
    FSession->ForwardAsAttachmentButtonClick();
    ASSERT_FALSE(file.empty()) << FView.Status;
    EXPECT_EQ(FView.Status, "Nachricht wurde als MSG-Datei angefügt.");
    EXPECT_EQ(account, message.AccountId);
    EXPECT_EQ(subject, "WG: Quartalszahlen");
    // A neutral name (the subject stays inside the file), in memory only: without a
    // runtime folder the process's folder in /dev/shm, never the cache folder on a disk.
    EXPECT_EQ(fs::path(file).filename(), "Nachricht.msg");
    const fs::path folder = fs::path(file).parent_path();
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path("/dev/shm"));
    EXPECT_EQ(folder.parent_path().filename().string().rfind("velmora-forwarded-", 0), 0u);
    EXPECT_EQ(folder.filename().string().rfind("Velmora-forwarded-", 0), 0u);
    EXPECT_FALSE(fs::exists(fs::path(cache.Path()) / "velmora-forwarded"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves only the permission bits. The folder is 0700 and the file 0600, so other
    // users of the machine can neither list nor read them.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Reads the file with an independent library instead of the program's own code. A missing
    // stream yields empty text, so the searches below fail with the output shown instead of the
    // script stopping halfway.
    const std::string script = "import olefile, sys\n"
                               "ole = olefile.OleFileIO(sys.argv[1])\n"
                               "def text(name):\n"
                               "    return ole.openstream(name).read().decode('utf-16-le') if ole.exists(name) else ''\n"
                               "print('subject=' + text('__substg1.0_0037001F'))\n"
                               "print('body=' + text('__substg1.0_1000001F'))\n"
                               "for parts in ole.listdir(storages=True, streams=False):\n"
                               "    if parts[0].startswith('__attach_version1.0_'):\n"
                               "        print('attachment=' + text(parts[0] + '/__substg1.0_3707001F'))\n";
    std::string output;
    ASSERT_EQ(MessagePeers::RunProgram({ "/usr/bin/python3", "-c", script, file }, &output), 0) << output;
    EXPECT_NE(output.find("subject=Quartalszahlen\n"), std::string::npos) << output;
    // Searched without a line break behind it, unlike the subject, so the stored body may go on
    // after this sentence.
    EXPECT_NE(output.find("body=Die Zahlen im Anhang."), std::string::npos) << output;
    EXPECT_NE(output.find("attachment=zahlen.csv\n"), std::string::npos) << output;

    // Removes the message's folder as well as the process's folder around it, so nothing of the
    // forwarded mail stays in memory.
    RemoveForwardedMessageFiles();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(folder.parent_path()));
}

TEST_F(MessageSession, TheMeetingAnswersShowOnlyForARequestThatCanBeAnsweredAndNotWhileOneIsSent)
{
    Domain::TMailMessage request = Inbox("Einladung");
    request.MeetingKind = Domain::mmkRequest;
    request.ServerId = "AAMkAG-request";
    FContext->FMailRepository->SaveMessage(request);
    // A request in an IMAP account cannot be answered.
    ViewLoaded(request);
    EXPECT_TRUE(FView.States.MessageCommands);
    EXPECT_FALSE(FView.States.MeetingResponses);

    // An account that can answer (the service's own check is the Exchange road's).
    FSession->Services().CanRespondToMeeting = [](const Domain::TMailMessage& AMessage) {
        return AMessage.MeetingKind == Domain::mmkRequest;
    };
    ViewLoaded(Inbox("Keine Einladung"));
    EXPECT_FALSE(FView.States.MeetingResponses);
    ViewLoaded(Stored(request.Id));
    EXPECT_TRUE(FView.States.MeetingResponses);

    struct TSent {
        Domain::TMeetingResponseKind Response;
        Core::TDateTime Start;
        Core::TDateTime End;
        std::string Comment;
    };
    std::vector<TSent> sent;
    // The sending service may be called away from the test's thread, so the list is guarded. It is
    // read below only after the running answer has ended.
    std::mutex sentLock;
    std::string failure;
    FSession->Services().SendMeetingResponse = [&](const std::string& AFile, const Domain::TMailMessage& AMessage,
                                                   Domain::TMeetingResponseKind AResponse, Core::TDateTime AStart,
                                                   Core::TDateTime AEnd, const std::string& AComment) {
        EXPECT_EQ(AFile, DatabaseFile());
        EXPECT_EQ(AMessage.Id, request.Id);
        std::lock_guard guard(sentLock);
        sent.push_back({ AResponse, AStart, AEnd, AComment });
        // Thrown after the answer has been recorded, as when a server refuses a request it has
        // received. An empty text means success.
        if (!failure.empty())
            throw Core::EInvalidOperation(failure);
    };
    struct TCase {
        std::function<void()> Click;
        Domain::TMeetingResponseKind Response;
        const char* Status;
    };
    const Core::TDateTime start = Core::TDateTime::Encode(2027, 1, 5, 8, 0);
    const Core::TDateTime end = Core::TDateTime::Encode(2027, 1, 5, 9, 0);
    // Plays the dialog for a new time: returning true means that the user confirmed the values
    // filled in here.
    FSession->Services().ProposeNewTime = [&](Core::TDateTime& AStart, Core::TDateTime& AEnd, std::string& AComment) {
        AStart = start;
        AEnd = end;
        AComment = "Lieber früher";
        return true;
    };
    // A proposed time goes out as a tentative answer that carries start, end and comment. Only the
    // status text tells it apart from the plain tentative one.
    const TCase cases[] = {
        { [&] { FSession->AcceptMeetingButtonClick(); }, Domain::mrkAccept, "Besprechung zugesagt." },
        { [&] { FSession->TentativeMeetingButtonClick(); }, Domain::mrkTentative, "Besprechung mit Vorbehalt zugesagt." },
        { [&] { FSession->DeclineMeetingButtonClick(); }, Domain::mrkDecline, "Besprechung abgelehnt." },
        { [&] { FSession->ProposeNewMeetingTimeButtonClick(); }, Domain::mrkTentative, "Neue Besprechungszeit wurde vorgeschlagen." },
    };
    for (const TCase& row : cases) {
        row.Click();
        // Still running right after the click, because the end is handled only while events are
        // processed. The buttons are off for that time and come back afterwards.
        ASSERT_TRUE(FSession->MeetingResponseRunning());
        EXPECT_EQ(FView.Status, "Besprechungsantwort wird gesendet ...");
        EXPECT_FALSE(FView.States.MeetingResponses);
        // A second answer while one is sent is not started.
        row.Click();
        ASSERT_TRUE(ProcessUntil([&] { return !FSession->MeetingResponseRunning(); }));
        EXPECT_EQ(FView.Status, row.Status);
        EXPECT_TRUE(FView.States.MeetingResponses);
    }
    // Eight clicks give four answers, so the second click of each row was dropped and not queued.
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sent[i].Response, cases[i].Response) << i;
    // A plain answer carries no time, so an unset start separates it from a proposal.
    EXPECT_TRUE(sent[0].Start.IsNone());
    EXPECT_EQ(sent[3].Start, start);
    EXPECT_EQ(sent[3].End, end);
    EXPECT_EQ(sent[3].Comment, "Lieber früher");
    EXPECT_EQ(FChanged, 4);

    failure = "Der Server hat die Antwort abgelehnt.";
    FSession->AcceptMeetingButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return !FSession->MeetingResponseRunning(); }));
    EXPECT_EQ(FView.Status, "Besprechungsantwort fehlgeschlagen: Der Server hat die Antwort abgelehnt.");
    // The failed answer leaves the count at 4: OnChanged is raised for the successful answers
    // only.
    EXPECT_EQ(FChanged, 4);
}

TEST_F(MessageSession, ApprovedImagesGiveNoConsentWhenTheLoadFailsOrAnotherMessageIsShown)
{
    Domain::TMailMessage message = Inbox("Newsletter");
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = "<html><body><p>Neu</p><img src=\"https://images.example.test/a.png\"></body></html>";
    FContext->FMailRepository->SaveMessage(message);
    ViewLoaded(message);
    ASSERT_TRUE(FView.BarVisible);
    EXPECT_EQ(FView.BarText, "Externe Bilder wurden zum Schutz Ihrer Privatsphäre blockiert.");
    EXPECT_EQ(FView.BarLink, "Bilder herunterladen");
    EXPECT_FALSE(FView.FBody.Allowed);
    // The address is collected although the image was blocked, since the session has to know what
    // an approval would cover.
    EXPECT_EQ(FSession->DisplayedRemoteImageUrls(), std::vector<std::string> { "https://images.example.test/a.png" });

    // A failed load gives nothing free and offers to try again.
    FSession->LoadRemoteImages();
    EXPECT_FALSE(FView.BarVisible);
    EXPECT_EQ(FView.ViewerImageLoads, 1);
    // The test speaks for the viewer here and reports the outcome itself; no image is fetched.
    FSession->RemoteImagesLoadComplete(false);
    EXPECT_TRUE(FView.BarVisible);
    EXPECT_EQ(FView.BarText, "Externe Bilder konnten nicht geladen werden. Es wurde nichts freigegeben.");
    EXPECT_EQ(FView.BarLink, "Erneut versuchen");
    EXPECT_EQ(FView.Status, "Externe Bilder konnten nicht gespeichert werden; keine Freigabe gesetzt.");
    EXPECT_FALSE(HtmlViewer::HasRemoteImageConsent(DatabaseFile(), message.Id));

    // Approved, then another message is chosen before the load ends: no consent is written.
    FSession->LoadRemoteImages();
    // The approval belongs to one message id. When the success is reported below, another message
    // is on display, so it must not count for either of them.
    EXPECT_EQ(FSession->RemoteImageApprovalMessageId(), message.Id);
    const Domain::TMailMessage other = Inbox("Anderes");
    ViewLoaded(other);
    FSession->RemoteImagesLoadComplete(true);
    EXPECT_EQ(FSession->ConsentWorkerCount(), 0u);

    // Loaded, but the consent cannot be stored (the viewer kept no copy of the image here):
    // the bar comes back and nothing is free.
    ViewLoaded(Stored(message.Id));
    FSession->LoadRemoteImages();
    FSession->RemoteImagesLoadComplete(true);
    // This time the message is still the one approved, so a worker is started to store the
    // consent. Its failure shows only after the wait.
    EXPECT_EQ(FSession->ConsentWorkerCount(), 1u);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FView.BarVisible);
    EXPECT_EQ(FView.BarText, "Die Bilder sind geladen, aber die Freigabe konnte nicht gespeichert werden.");
    EXPECT_EQ(FView.BarLink, "Erneut versuchen");
    EXPECT_EQ(FView.Status, "Externe Bilder konnten nicht gespeichert werden; keine Freigabe gesetzt.");
    EXPECT_FALSE(HtmlViewer::HasRemoteImageConsent(DatabaseFile(), message.Id));
}

TEST_F(MessageSession, TrustingTheSenderOrItsDomainLoadsAtOnceAndABadAddressCanTrustNeither)
{
    struct TCase {
        const char* Address;
        bool Domain;
        bool CanSender;
        bool CanDomain;
        const char* Status;
        const char* DomainText;
    };
    // Each row uses its own domain, so an entry stored by the first cannot satisfy the check of
    // the second. The last address has no domain part, so neither choice is offered and there is
    // nothing to click.
    const TCase cases[] = {
        { "news@shop.example.test", false, true, true, "Der Absender wurde als sicher gespeichert.",
            "Die Domäne @shop.example.test zur Liste sicherer Absender hinzufügen" },
        { "info@verlag.example.test", true, true, true, "Die Absenderdomäne wurde als sicher gespeichert.",
            "Die Domäne @verlag.example.test zur Liste sicherer Absender hinzufügen" },
        { "kein Absender", false, false, false, nullptr, nullptr },
    };
    for (const TCase& row : cases) {
        Domain::TMailMessage message = Inbox(row.Address);
        message.FromAddress = row.Address;
        message.BodyKind = Domain::mbkHtml;
        message.BodyHtml = "<p>Bild</p><img src=\"http://track.example.test/p.gif\">";
        FContext->FMailRepository->SaveMessage(message);
        ViewLoaded(message);
        ASSERT_TRUE(FView.BarVisible) << row.Address;
        EXPECT_EQ(FSession->CanTrustSender(), row.CanSender) << row.Address;
        EXPECT_EQ(FSession->CanTrustDomain(), row.CanDomain) << row.Address;
        if (row.Status == nullptr)
            continue;
        EXPECT_EQ(FSession->TrustDomainText(), row.DomainText);
        // The view counts image loads across all rows, so the check is for one more than before
        // the click.
        const int loads = FView.ViewerImageLoads;
        if (row.Domain)
            FSession->TrustDomainClick();
        else
            FSession->TrustSenderClick();
        EXPECT_EQ(FView.Status, row.Status);
        EXPECT_EQ(FView.ViewerImageLoads, loads + 1);
        EXPECT_FALSE(FView.BarVisible);
        // The sender check is passed as verified, so this asks only whether the stored entry
        // covers the address.
        EXPECT_TRUE(HtmlViewer::CanAutoLoadRemoteImages(DatabaseFile(), row.Address, HtmlViewer::rsvVerified));
    }
    ASSERT_TRUE(HtmlViewer::ClearRemoteImageSafeEntries(DatabaseFile()));
}

TEST_F(MessageSession, PlainTextAndCidOnlyMessagesNeverShowTheBar)
{
    Domain::TMailMessage plain = Inbox("Nur Text");
    // An image address in plain text is only text; nothing would be fetched for it, so there is
    // nothing to ask about.
    plain.BodyText = "Siehe https://example.test/bild.png";
    FContext->FMailRepository->SaveMessage(plain);
    ViewLoaded(plain);
    EXPECT_FALSE(FView.BarVisible);

    Domain::TMailMessage cid = Inbox("Eingebettet");
    cid.BodyKind = Domain::mbkHtml;
    // A cid address points to a part of the message itself, so showing it needs no network access
    // and no consent.
    cid.BodyHtml = "<p>Logo</p><img src=\"cid:logo@x\">";
    FContext->FMailRepository->SaveMessage(cid);
    ViewLoaded(cid);
    EXPECT_FALSE(FView.BarVisible);
    // The browser view does not depend on external images; an HTML message without any still
    // offers it.
    EXPECT_TRUE(FSession->CanViewInBrowser());
}
