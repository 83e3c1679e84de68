/*
 * Runs the outbox service against mocked repositories and a mocked transport and checks what
 * becomes of each message. The fixture keeps the store in maps: the repository mock reads messages
 * from there and SaveMessage writes them back, so tests look at the stored state and not at the
 * service's own copies. A test adds messages, scripts Send, builds a service with Service() and
 * calls SendPending, which returns counts and an error text. The store outlives a single run,
 * which lets several tests follow a message through retries, cancelling and the possibly-sent
 * state.
 */
#include "Application/Outbox/OutboxService.h"

#include "Application/MessageIds.h"
#include "Mocks/MockAccountRepository.h"
#include "Mocks/MockCredentialVault.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockMailTransport.h"
#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const std::string AccountId = "a0000000-0000-4000-8000-000000000001";
const std::string SentId = "f0000000-0000-4000-8000-00000000000s";

// An outbox over an in-memory store: messages by id, attachments by message, the saved
// states in order.
class OutboxTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The process id and the test name keep the folders of test processes that run side by
        // side apart.
        FFolder = std::filesystem::temp_directory_path() / ("velmora-outbox-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FFolder);
        TMailAccount account;
        account.Id = AccountId;
        account.Provider = "imap";
        FAccountList = {account};
        // The default actions capture this and read the fields when they are called, so a test can
        // still change accounts, settings or folders after SetUp.
        ON_CALL(*FAccounts, GetAccounts()).WillByDefault([this] { return FAccountList; });
        // The settings argument stays as the caller passed it; these tests need only the answer
        // found or not found.
        ON_CALL(*FAccounts, TryGetSettings(_, _)).WillByDefault([this](const TEntityId&, TMailAccountSettings&) { return FHasSettings; });
        // Walks FOrder because the map alone would give the messages sorted by id. The service
        // receives copies, so what it changes reaches the store through SaveMessage.
        ON_CALL(*FMails, GetMessagesBySendState(_)).WillByDefault([this](TMailSendState AState) {
            std::vector<TMailMessage> result;
            for (const std::string& id : FOrder)
                if (FMessages[id].SendState == AState)
                    result.push_back(FMessages[id]);
            return result;
        });
        ON_CALL(*FMails, GetFolders(_)).WillByDefault([this](const TEntityId&) { return FFolders; });
        ON_CALL(*FMails, GetAttachments(_)).WillByDefault([this](const TEntityId& AId) { return FAttachments[AId]; });
        ON_CALL(*FMails, SaveMessage(_)).WillByDefault([this](const TMailMessage& AMessage) {
            FMessages[AMessage.Id] = AMessage;
            FSaved.push_back(AMessage.Id + ":" + std::to_string(AMessage.SendState));
        });
        TMailFolder sent;
        sent.Id = SentId;
        sent.AccountId = AccountId;
        sent.Kind = mfkSent;
        TMailFolder inbox;
        inbox.Id = "inbox";
        inbox.Kind = mfkInbox;
        // The Sent folder has to stand last: PerMessageChecks removes it with pop_back.
        FFolders = {inbox, sent};
    }
    void TearDown() override
    {
        // The error_code form does not throw, so a failed cleanup does not fail the test.
        // PerMessageChecks also calls this between its cases.
        std::error_code error;
        std::filesystem::remove_all(FFolder, error);
    }

    // The returned reference points into the map and stays valid while more messages are added, so
    // a test can set further fields on it. Such changes go straight into the store and leave no
    // entry in FSaved. Use an id once per store: a second Add would put it into FOrder twice, and
    // the repository mock would list the message twice.
    TMailMessage& Add(const std::string& AId, TMailSendState AState = mssQueued)
    {
        TMailMessage& m = FMessages[AId];
        m.Id = AId;
        m.AccountId = AccountId;
        m.FolderId = "outbox";
        m.Subject = "Betreff " + AId;
        m.SendState = AState;
        FOrder.push_back(AId);
        return m;
    }

    std::string WriteAttachment(const std::string& AName, const std::string& AContent)
    {
        std::string path = (FFolder / AName).string();
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << AContent;
        return path;
    }

    // Each call builds a new service over the same store and mocks, as if the program had been
    // started again. The factory reads FTransport when the service asks for a transport, so a test
    // may replace or reset it before the run, and the fixture must outlive the service.
    TOutboxService Service()
    {
        return TOutboxService(FAccounts, FVault, FMails, [this](const TMailAccount&, const TMailAccountSettings&, const std::shared_ptr<ICredentialVault>&) {
            ++FTransportsMade;
            return FTransport;
        });
    }

    // NiceMock lets calls without an expectation pass without a warning; a method that has no
    // default action returns a default value.
    std::shared_ptr<NiceMock<MockAccountRepository>> FAccounts = std::make_shared<NiceMock<MockAccountRepository>>();
    std::shared_ptr<NiceMock<MockCredentialVault>> FVault = std::make_shared<NiceMock<MockCredentialVault>>();
    std::shared_ptr<NiceMock<MockMailRepository>> FMails = std::make_shared<NiceMock<MockMailRepository>>();
    std::shared_ptr<NiceMock<MockMailTransport>> FTransport = std::make_shared<NiceMock<MockMailTransport>>();
    std::vector<TMailAccount> FAccountList;
    bool FHasSettings = true;
    std::map<std::string, TMailMessage> FMessages;
    std::vector<std::string> FOrder;
    std::map<std::string, std::vector<TMailAttachment>> FAttachments;
    std::vector<TMailFolder> FFolders;
    // Entries have the form id:state, with the state as its number. An empty list shows that a run
    // saved nothing.
    std::vector<std::string> FSaved;
    int FTransportsMade = 0;
    std::filesystem::path FFolder;
};

TEST_F(OutboxTest, SendsQueuedFailedAndInterruptedMessagesIntoTheSentFolder)
{
    Add("m1");
    Add("m2", mssFailed).LastError = "old error";
    // A stored mssSending stands for a run that was cut off. The message is sent again like a
    // queued or failed one, while the draft is left alone.
    Add("m3", mssSending);
    Add("draft", mssDraft);
    std::vector<std::string> sentIds;
    std::vector<std::string> sentStatesAtSend;
    // Looks the state up in the store during Send, because the argument would show just the
    // service's own copy.
    EXPECT_CALL(*FTransport, Send(_, _)).Times(3).WillRepeatedly([&](const TMailMessage& AMessage, const std::vector<TMailAttachment>&) {
        sentIds.push_back(AMessage.Id);
        sentStatesAtSend.push_back(std::to_string(FMessages[AMessage.Id].SendState));
    });
    std::vector<std::string> progress;
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending([&](const std::string& AText, int32_t APosition, int32_t ATotal) {
        progress.push_back(AText + " " + std::to_string(APosition) + "/" + std::to_string(ATotal));
    });
    EXPECT_EQ(result.SentCount, 3);
    EXPECT_EQ(result.FailedCount, 0);
    EXPECT_EQ(result.ErrorText, "");
    EXPECT_EQ(sentIds, (std::vector<std::string> {"m1", "m2", "m3"}));
    // Saved as sending before the transport is asked.
    EXPECT_EQ(sentStatesAtSend, std::vector<std::string>(3, std::to_string(mssSending)));
    // The position is the number of messages already dealt with, so three messages report 0, 1 and
    // 2 of 3, each before its own sending.
    EXPECT_EQ(progress, (std::vector<std::string> {"Sende Betreff m1 0/3", "Sende Betreff m2 1/3", "Sende Betreff m3 2/3"}));
    for (const char* id : {"m1", "m2", "m3"}) {
        const TMailMessage& m = FMessages[id];
        EXPECT_EQ(m.SendState, mssSent) << id;
        EXPECT_EQ(m.FolderId, SentId) << id;
        EXPECT_FALSE(m.SentUtc.IsNone()) << id;
        EXPECT_TRUE(m.LastError.empty()) << id;
        // Add sets no message id, so the service has to create one: an upper-case GUID at
        // velmora.local in angle brackets.
        EXPECT_TRUE(std::regex_match(m.InternetMessageId, std::regex("<[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}@velmora\\.local>")))
            << m.InternetMessageId;
    }
    EXPECT_EQ(FMessages["draft"].SendState, mssDraft);
}

TEST_F(OutboxTest, EmptyOutboxAndEarlyCancelSendNothing)
{
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending();
    EXPECT_EQ(result.SentCount + result.FailedCount, 0);
    // The transport factory is not called when no message is due.
    EXPECT_EQ(FTransportsMade, 0);
    Add("m1");
    // A Cancel before the run is remembered: the next SendPending on this service ends before it
    // saves or sends anything, so m1 stays queued.
    outbox.Cancel();
    result = outbox.SendPending();
    EXPECT_EQ(result.SentCount + result.FailedCount, 0);
    EXPECT_TRUE(FSaved.empty());
    EXPECT_THROW(TOutboxService(nullptr, FVault, FMails, [](auto&, auto&, auto&) { return nullptr; }), Core::EArgumentNilException);
}

// Each failure is recorded on its message and the run goes on; nothing is sent for a
// message that fails a check.
TEST_F(OutboxTest, PerMessageChecks)
{
    // Arrange receives the fixture after SetUp together with the stored message, and breaks one
    // thing. Error is the text expected both in the result and in the message's LastError.
    struct TCase {
        const char* Name;
        std::function<void(OutboxTest&, TMailMessage&)> Arrange;
        const char* Error;
    };
    std::vector<TCase> cases = {
        {"account gone", [](OutboxTest& t, TMailMessage&) { t.FAccountList.clear(); }, "Das Absenderkonto wurde nicht gefunden."},
        {"no settings", [](OutboxTest& t, TMailMessage&) { t.FHasSettings = false; }, "Für das Absenderkonto fehlen Servereinstellungen."},
        {"no Sent folder", [](OutboxTest& t, TMailMessage&) { t.FFolders.pop_back(); }, "Der Ordner Gesendete Elemente fehlt."},
        {"attachments announced, none stored", [](OutboxTest&, TMailMessage& m) { m.HasAttachments = true; },
            "Die Nachricht verweist auf Anhänge, aber es sind keine Anhangsdaten vorhanden."},
        {"attachment file removed",
            [](OutboxTest& t, TMailMessage& m) {
                TMailAttachment a;
                a.FileName = "Vertrag.pdf";
                // No file is written under this name, so the path points into an existing folder
                // but to nothing in it.
                a.LocalPath = (t.FFolder / "gone.pdf").string();
                t.FAttachments[m.Id] = {a};
            },
            "Der Anhang „Vertrag.pdf“ wurde nicht gefunden."},
        {"attachment changed",
            [](OutboxTest& t, TMailMessage& m) {
                TMailAttachment a;
                a.FileName = "Bild.png";
                a.LocalPath = t.WriteAttachment("bild.png", "12345");
                // The file holds five bytes, so a recorded size of 4 makes it count as changed.
                a.SizeBytes = 4;
                t.FAttachments[m.Id] = {a};
            },
            "Der Anhang „Bild.png“ wurde nachträglich verändert."},
        {"no transport", [](OutboxTest& t, TMailMessage&) { t.FTransport.reset(); }, "No mail transport is available for the account."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one test body, so the fixture is rebuilt by hand. SetUp refills accounts
        // and folders but does not reset messages, order, attachments, saved states or
        // FHasSettings, which is why they are reset here. Arrange must come after SetUp, or its
        // changes to accounts and folders would be overwritten.
        TearDown();
        FMessages.clear();
        FOrder.clear();
        FAttachments.clear();
        FSaved.clear();
        FAccountList.clear();
        FHasSettings = true;
        // Each case gets a fresh mock with expectations of its own. The local pointer keeps it
        // alive when the last case resets FTransport, so that the expectation can still be
        // verified.
        auto transport = std::make_shared<NiceMock<MockMailTransport>>();
        FTransport = transport;
        SetUp();
        c.Arrange(*this, Add("bad"));
        EXPECT_CALL(*transport, Send(_, _)).Times(0);
        TOutboxService outbox = Service();
        TOutboxResult result = outbox.SendPending();
        EXPECT_EQ(result.FailedCount, 1);
        EXPECT_EQ(result.ErrorText, c.Error);
        EXPECT_EQ(FMessages["bad"].SendState, mssFailed);
        EXPECT_EQ(FMessages["bad"].LastError, c.Error);
        ::testing::Mock::VerifyAndClearExpectations(transport.get());
    }
}

TEST_F(OutboxTest, FailuresAreCountedAndTheRunGoesOn)
{
    Add("m1");
    Add("m2");
    Add("m3");
    TMailAttachment unchecked;
    unchecked.FileName = "any.bin";
    unchecked.LocalPath = WriteAttachment("any.bin", "changed content");
    unchecked.SizeBytes = 0;  // not compared
    FAttachments["m3"] = {unchecked};
    // m1 fails with an exception from Core and m2 with a standard one. Both have to be caught per
    // message, or m3 would not be reached.
    EXPECT_CALL(*FTransport, Send(_, _)).WillRepeatedly([](const TMailMessage& AMessage, const std::vector<TMailAttachment>& AAttachments) {
        if (AMessage.Id == "m1")
            throw Core::EInvalidOperation("550 mailbox unavailable");
        if (AMessage.Id == "m2")
            throw std::runtime_error("connection reset");
        EXPECT_EQ(AAttachments.size(), 1u);
    });
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending();
    EXPECT_EQ(result.FailedCount, 2);
    EXPECT_EQ(result.SentCount, 1);
    // The result carries the text of the first failure; that of m2 is found on the message itself.
    EXPECT_EQ(result.ErrorText, "550 mailbox unavailable");
    EXPECT_EQ(FMessages["m2"].LastError, "connection reset");
    EXPECT_EQ(FMessages["m3"].SendState, mssSent);
}

// Each outcome is told once. A temporary refusal is no failure of the run: the message
// keeps the server's reply and goes again with the next run, which tells only that it was
// sent. A permanent refusal is told when it happens, and not again by the runs (and
// starts) that try the message again and meet the same refusal; a new refusal is told.
TEST_F(OutboxTest, AnOutcomeIsToldOnce)
{
    Add("later");
    Add("refused");
    // One reply per run for each message, where an empty reply means accepted. The message "later"
    // is sent in the second run, so a third Send for it would find its queue empty and fail the
    // test.
    std::map<std::string, std::vector<std::string>> answers {
        {"later", {"451 try again later", ""}},
        {"refused", {"550 mailbox unavailable", "550 mailbox unavailable", "554 policy"}},
    };
    EXPECT_CALL(*FTransport, Send(_, _)).WillRepeatedly([&](const TMailMessage& AMessage, const std::vector<TMailAttachment>&) {
        std::vector<std::string>& queue = answers[AMessage.Id];
        ASSERT_FALSE(queue.empty()) << AMessage.Id;
        const std::string answer = queue.front();
        queue.erase(queue.begin());
        if (answer.starts_with('4'))
            throw EMailDeliveryDeferred(answer);
        if (!answer.empty())
            throw Core::EInvalidOperation(answer);
    });
    TOutboxService outbox = Service();
    TOutboxResult first = outbox.SendPending();
    EXPECT_EQ(first.SentCount, 0);
    EXPECT_EQ(first.DeferredCount, 1);
    EXPECT_EQ(first.FailedCount, 1);
    EXPECT_EQ(first.ErrorText, "550 mailbox unavailable");
    // A deferral is stored as mssFailed with the server's reply, as a refusal is, and so the next
    // run picks it up. The result keeps the two apart by counting them separately.
    EXPECT_EQ(FMessages["later"].SendState, mssFailed);
    EXPECT_EQ(FMessages["later"].LastError, "451 try again later");

    TOutboxResult second = outbox.SendPending();
    EXPECT_EQ(second.SentCount, 1);
    EXPECT_EQ(second.DeferredCount, 0);
    // The second 550 equals the text already told, so it is not counted, although the message
    // stays failed with that text. In the third run the 554 differs and counts again.
    EXPECT_EQ(second.FailedCount, 0);
    EXPECT_EQ(second.ErrorText, "");
    EXPECT_EQ(FMessages["later"].SendState, mssSent);
    EXPECT_EQ(FMessages["refused"].SendState, mssFailed);
    EXPECT_EQ(FMessages["refused"].LastError, "550 mailbox unavailable");

    TOutboxResult third = outbox.SendPending();
    EXPECT_EQ(third.FailedCount, 1);
    EXPECT_EQ(third.ErrorText, "554 policy");
}

TEST_F(OutboxTest, DeferredMessagesWaitAndKeepTheirPositions)
{
    Add("later").DeferredUntilUtc = Core::TDateTime::Now().AddDays(1);
    Add("past").DeferredUntilUtc = Core::TDateTime::Now().AddMinutes(-1);
    std::vector<std::string> progress;
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending([&](const std::string& AText, int32_t APosition, int32_t) { progress.push_back(AText + "@" + std::to_string(APosition)); });
    EXPECT_EQ(result.SentCount, 1);
    // The message "later" is skipped without a progress report but still takes position 0, so
    // "past" reports position 1.
    EXPECT_EQ(progress, std::vector<std::string> {"Sende Betreff past@1"});
    EXPECT_EQ(FMessages["later"].SendState, mssQueued);
}

TEST_F(OutboxTest, AbortOrCancelPutsTheMessageBackInTheQueue)
{
    Add("m1");
    Add("m2");
    // WillOnce also guards m2: a second Send in this run would exceed the expectation and fail the
    // test.
    EXPECT_CALL(*FTransport, Send(_, _)).WillOnce([](auto&, auto&) { throw Core::EAbort("Der Versand wurde abgebrochen."); });
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending();
    EXPECT_EQ(result.SentCount + result.FailedCount, 0);
    EXPECT_EQ(FMessages["m1"].SendState, mssQueued);
    EXPECT_EQ(FMessages["m1"].LastError, "");
    EXPECT_EQ(FMessages["m2"].SendState, mssQueued);  // not reached

    // Cancel from another thread while Send runs: the transport is cancelled, the error it
    // then raises puts the message back, and the run ends.
    std::atomic<bool> inSend {false};
    std::atomic<bool> cancelled {false};
    // GoogleMock tries the newest expectation first, so the second run meets this action and not
    // the one above. Send stays open until Cancel reaches the transport; if the service did not
    // pass Cancel on, the test would hang here instead of failing.
    EXPECT_CALL(*FTransport, Send(_, _)).WillOnce([&](auto&, auto&) {
        inSend = true;
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw Core::EInvalidOperation("socket closed");
    });
    EXPECT_CALL(*FTransport, Cancel()).WillRepeatedly([&] { cancelled = true; });
    TOutboxService second = Service();
    // Waits until Send is running, because a Cancel before the run would end it without using the
    // transport.
    std::thread canceller([&] {
        while (!inSend)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        second.Cancel();
    });
    result = second.SendPending();
    // Must come before the end of the test: the thread uses local variables by reference, and
    // destroying a thread that is still joinable terminates the process.
    canceller.join();
    // The transport raised an ordinary error and not EAbort, yet after a Cancel it counts as an
    // interruption and leaves no error text.
    EXPECT_EQ(result.FailedCount, 0);
    EXPECT_EQ(FMessages["m1"].SendState, mssQueued);
    EXPECT_EQ(FMessages["m1"].LastError, "");
}

TEST_F(OutboxTest, AMessageHandedOverWithoutAFinalReplyIsPossiblySentAndNeverSentAgainUnasked)
{
    Add("lost");
    Add("refused");
    Add("stopped");
    Add("ok");
    std::map<std::string, TMailSendState> storedAtHandOver;
    EXPECT_CALL(*FTransport, Send(_, _)).WillRepeatedly([&](const TMailMessage& AMessage, const std::vector<TMailAttachment>&) {
        // The mock reports the hand-over itself. The service has to save mssPossiblySent before
        // this call returns, since the store is read right after it.
        FTransport->OnDataHandedOver();
        // What a kill from here on leaves in the store.
        storedAtHandOver[AMessage.Id] = FMessages[AMessage.Id].SendState;
        if (AMessage.Id == "lost")
            throw EMailDeliveryUncertain("Die Verbindung ist abgebrochen.");
        if (AMessage.Id == "refused")
            throw Core::EInvalidOperation("554 5.7.1 refused");
        if (AMessage.Id == "stopped")
            throw Core::EAbort("Der Versand wurde abgebrochen.");
    });
    TOutboxService outbox = Service();
    TOutboxResult result = outbox.SendPending();
    for (const char* id : {"lost", "refused", "stopped"})
        EXPECT_EQ(storedAtHandOver[id], mssPossiblySent) << id;
    // These are "lost" and "stopped"; "refused" received a final reply and counts as failed.
    EXPECT_EQ(result.PossiblySentCount, 2);
    EXPECT_EQ(result.FailedCount, 1);
    EXPECT_EQ(FMessages["lost"].SendState, mssPossiblySent);
    EXPECT_EQ(FMessages["lost"].LastError,
        "Möglicherweise gesendet: Die Verbindung ist abgebrochen. Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.");
    // "lost" was handled first, so its text is the one the result keeps.
    EXPECT_EQ(result.ErrorText, FMessages["lost"].LastError);
    // The server's reply to the data refused it: nothing went out.
    EXPECT_EQ(FMessages["refused"].SendState, mssFailed);
    EXPECT_EQ(FMessages["refused"].LastError, "554 5.7.1 refused");
    // Stopped after the hand-over: possibly sent, and the run ends.
    EXPECT_EQ(FMessages["stopped"].SendState, mssPossiblySent);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(FMessages["stopped"].LastError.rfind("Möglicherweise gesendet: ", 0), 0u);
    EXPECT_EQ(FMessages["ok"].SendState, mssQueued);

    std::vector<std::string> sent;
    EXPECT_CALL(*FTransport, Send(_, _)).WillRepeatedly([&](const TMailMessage& AMessage, const std::vector<TMailAttachment>&) {
        sent.push_back(AMessage.Id);
        FTransport->OnDataHandedOver();
    });
    result = Service().SendPending();
    // "ok" goes first although it was added last: queued messages are sent ahead of failed ones.
    // "lost" and "stopped" are not offered to the transport, because a run passes over
    // mssPossiblySent.
    EXPECT_EQ(sent, (std::vector<std::string> {"ok", "refused"}));
    EXPECT_EQ(FMessages["ok"].SendState, mssSent);
    EXPECT_EQ(FMessages["ok"].LastError, "");

    // The user's answers.
    ON_CALL(*FMails, TryGetMessage(_, _)).WillByDefault([this](const TEntityId& AId, TMailMessage& AMessage) {
        // Checked first, because operator[] would create an empty message for an unknown id.
        if (!FMessages.contains(AId))
            return false;
        AMessage = FMessages[AId];
        return true;
    });
    // SendPossiblySentAgain and FilePossiblySentAsSent receive only the repository and an id, so
    // the mock must now answer lookups by id and by folder kind.
    ON_CALL(*FMails, TryGetFolderByKind(_, _, _)).WillByDefault([this](const TEntityId&, TMailFolderKind AKind, TMailFolder& AFolder) {
        for (const TMailFolder& folder : FFolders)
            if (folder.Kind == AKind) {
                AFolder = folder;
                return true;
            }
        return false;
    });
    SendPossiblySentAgain(*FMails, "lost");
    EXPECT_EQ(FMessages["lost"].SendState, mssQueued);
    EXPECT_EQ(FMessages["lost"].LastError, "");
    FilePossiblySentAsSent(*FMails, "stopped");
    EXPECT_EQ(FMessages["stopped"].SendState, mssSent);
    EXPECT_EQ(FMessages["stopped"].FolderId, SentId);
    EXPECT_FALSE(FMessages["stopped"].SentUtc.IsNone());
    // Both messages were sent by the second run. Neither answer is accepted for a message that is
    // already mssSent.
    EXPECT_THROW(SendPossiblySentAgain(*FMails, "ok"), Core::EInvalidOperation);
    EXPECT_THROW(FilePossiblySentAsSent(*FMails, "refused"), Core::EInvalidOperation);
    sent.clear();
    // The last expectation on Send is still in force and records into sent. Only "lost" goes out:
    // "stopped" was filed as sent and the others had been delivered before.
    Service().SendPending();
    EXPECT_EQ(sent, std::vector<std::string> {"lost"});
}

}
}
