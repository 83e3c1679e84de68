// The send road end to end: compose service (draft, prepare, queue) → outbox → the
// account's transport → Sent folder, through the SMTP transport to aiosmtpd (STARTTLS)
// and through the Graph transport to the fake Graph.

#include "GraphTestSupport.h"

#include "../Imap/InMemoryMailRepository.h"
#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "../Smtp/SmtpFixture.h"
#include "../../Application/Mocks/MockAccountRepository.h"
#include "Application/Compose/ComposeContent.h"
#include "Application/Compose/ComposeService.h"
#include "Core/Utf8.h"
#include "Core/Digest.h"
#include "Application/Outbox/OutboxService.h"
#include "Infrastructure/Graph/MicrosoftGraphTransport.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Smtp/SmtpTransport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "../../include/TestDeadline.h"

#include <chrono>
#include <functional>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using ::testing::_;
using ::testing::NiceMock;

// The account row, the three folders and new drafts all use this one id, so the compose service
// and the outbox meet the same account in the store.
const std::string AccountId = "a0000000-0000-4000-8000-0000000000aa";

// Store, accounts and services of one account with Drafts, Outbox and Sent folders.
struct TSendRoad {
    // This one store is shared by the compose service and by each outbox that Outbox() builds.
    // What a run leaves here is what the next run starts from, so tests can play several program
    // starts on one TSendRoad.
    std::shared_ptr<Testing::TInMemoryMailRepository> Mails = std::make_shared<Testing::TInMemoryMailRepository>();
    std::shared_ptr<NiceMock<Application::Testing::MockAccountRepository>> Accounts = std::make_shared<NiceMock<Application::Testing::MockAccountRepository>>();
    Domain::TMailAccount Account;
    // TryGetSettings hands these settings to the outbox for whatever account id it asks, so they
    // must be complete before the first send.
    Domain::TMailAccountSettings Settings;

    // The mock actions set up here capture this. A TSendRoad must therefore stay where it was
    // built, neither copied nor moved, and must outlive the outboxes that read through its mocks.
    // AProvider also picks the transport later: "office365" leads to Graph, another value such as
    // "imap" to SMTP.
    TSendRoad(const std::string& AProvider, const Domain::TMailAccountSettings& ASettings)
        : Settings(ASettings)
    {
        Account.Id = AccountId;
        Account.DisplayName = "Test User";
        Account.EmailAddress = "testuser@example.test";
        Account.Provider = AProvider;
        // The folder ids are plain words, so a test can compare a message's FolderId directly with
        // "outbox" or "sent".
        for (auto [id, kind] : std::vector<std::pair<std::string, Domain::TMailFolderKind>> {
                 {"drafts", Domain::mfkDrafts}, {"outbox", Domain::mfkOutbox}, {"sent", Domain::mfkSent}}) {
            Domain::TMailFolder folder;
            folder.Id = id;
            folder.AccountId = AccountId;
            folder.Kind = kind;
            Mails->Folders.push_back(folder);
        }
        ON_CALL(*Mails, GetAccounts()).WillByDefault([this] { return std::vector<Domain::TMailAccount> {Account}; });
        // The account id is ignored because the store holds one account. A kind other than the
        // three set up above gives false and leaves AFolder untouched.
        ON_CALL(*Mails, TryGetFolderByKind(_, _, _)).WillByDefault([this](const Core::TEntityId&, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder) {
            for (const auto& folder : Mails->Folders)
                if (folder.Kind == AKind) {
                    AFolder = folder;
                    return true;
                }
            return false;
        });
        // Returns copies, in the order in which the messages stand in Messages. A caller can save
        // changed messages while it walks the result without disturbing its own loop.
        ON_CALL(*Mails, GetMessagesBySendState(_)).WillByDefault([this](Domain::TMailSendState AState) {
            std::vector<Domain::TMailMessage> result;
            for (const auto& m : Mails->Messages)
                if (m.SendState == AState)
                    result.push_back(m);
            return result;
        });
        // AMessage receives a copy and stays unchanged when the id is unknown, so a change to it
        // reaches the store only through a save.
        ON_CALL(*Mails, TryGetMessage(_, _)).WillByDefault([this](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
            for (const auto& m : Mails->Messages)
                if (m.Id == AId) {
                    AMessage = m;
                    return true;
                }
            return false;
        });
        ON_CALL(*Accounts, GetAccounts()).WillByDefault([this] { return std::vector<Domain::TMailAccount> {Account}; });
        ON_CALL(*Accounts, TryGetSettings(_, _)).WillByDefault([this](const Core::TEntityId&, Domain::TMailAccountSettings& ASettings) {
            ASettings = Settings;
            return true;
        });
    }

    // Draft → prepare → queue, as the compose window and the submission worker do.
    Domain::TMailMessage Queue(const std::string& ASubject, const std::vector<std::string>& AAttachmentFiles = {})
    {
        Application::TComposeService compose(Mails, nullptr);
        Domain::TMailMessage message = compose.CreateNew(AccountId);
        message.Subject = ASubject;
        message.ToAddresses = "Max <max@example.test>";
        message.BodyHtml = Application::BuildTransportHtmlDocument("<p>Hallo Max</p>");
        message.BodyText = "Hallo Max";
        compose.SaveDraft(message);
        compose.PrepareForSending(message);
        // Attachments go straight into the store, each tied to the message by its id.
        // HasAttachments has to be set before QueueForSending gets the message; set afterwards, it
        // would change only the local copy that is returned.
        for (const std::string& file : AAttachmentFiles) {
            Domain::TMailAttachment attachment;
            attachment.Id = Core::NewEntityId();
            attachment.MessageId = message.Id;
            attachment.FileName = std::filesystem::path(file).filename().string();
            attachment.LocalPath = file;
            // The size comes from the same function that Outbox() passes to the outbox service, so
            // the stored size and the service's own measure agree.
            attachment.SizeBytes = AttachmentContentSize(file);
            Mails->Attachments.push_back(attachment);
            message.HasAttachments = true;
        }
        compose.QueueForSending(message);
        // The returned message is a snapshot from the time of queueing. Later sends change the
        // stored one, so tests keep this value for its id and read the outcome through Stored().
        return message;
    }

    // Gives a reference into the Messages vector, not a copy. Queueing another message or erasing
    // one can invalidate it, so it should be used before such a step or fetched again. An unknown
    // id throws, which ends the test with the id in the message.
    const Domain::TMailMessage& Stored(const std::string& AId)
    {
        for (const auto& m : Mails->Messages)
            if (m.Id == AId)
                return m;
        throw std::runtime_error("no message " + AId);
    }

    std::unique_ptr<Application::TOutboxService> Outbox(std::shared_ptr<Application::ICredentialVault> AVault)
    {
        // Each call builds a new service over the same store, so a second call stands for the next
        // start of the program: no cancel or other state of an earlier service carries over, only
        // what the store holds. AVault must be the vault in which the account's secret or token
        // was put.
        return std::make_unique<Application::TOutboxService>(Accounts, AVault, Mails,
            [](const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
                const std::shared_ptr<Application::ICredentialVault>& ACredentials) -> std::shared_ptr<Application::IMailTransport> {
                // The transport is chosen for the account at hand, ignoring case. The tests thus
                // run the same outbox code over both transports and differ only in the provider
                // name and the settings.
                if (Core::AsciiEqualsIgnoreCase(AAccount.Provider, "office365"))
                    return std::make_shared<TMicrosoftGraphTransport>(AAccount, ASettings, ACredentials);
                return std::make_shared<TIndySmtpTransport>(AAccount, ASettings, ACredentials);
            },
            &AttachmentContentSize);
    }

    // Has AOutbox cancelled by the user while the store takes the hand-over of a message
    // (its mark as possibly sent), once; ACancelled tells that it came.
    void CancelAtTheHandOver(Application::TOutboxService& AOutbox, bool& ACancelled)
    {
        // This replaces the store's default save for the rest of the road's life, so it must write
        // the message itself, and the message must already be in the store. AOutbox and ACancelled
        // are held by reference and must live as long as saves can come.
        ON_CALL(*Mails, SaveMessage(_)).WillByDefault([this, &AOutbox, &ACancelled](const Domain::TMailMessage& AMessage) {
            auto same = std::find_if(Mails->Messages.begin(), Mails->Messages.end(), [&](const auto& m) { return m.Id == AMessage.Id; });
            *same = AMessage;
            // The mark is stored first and the cancel follows inside the same save, on the thread
            // that is sending. The transport thus meets the cancel right after the hand-over was
            // recorded. ACancelled keeps it to one time, so a later run, whose save passes here
            // too, goes through undisturbed.
            if (AMessage.SendState == Domain::mssPossiblySent && !ACancelled) {
                ACancelled = true;
                AOutbox.Cancel();
            }
        });
    }
};

// The password goes into AVault and the settings carry only its key, so the outbox has to be built
// with this same vault. Tests against a peer without TLS overwrite OutgoingSecurity with "none"
// afterwards.
Domain::TMailAccountSettings SinkAccountSettings(uint16_t APort, Testing::TMemoryVault& AVault)
{
    Domain::TMailAccountSettings settings;
    settings.OutgoingHost = "localhost";
    settings.OutgoingPort = APort;
    settings.OutgoingSecurity = "starttls";
    settings.OutgoingUser = "testuser";
    settings.CredentialKey = "velmora-account:road";
    settings.AuthMode = "password";
    AVault.StoreSecret(settings.CredentialKey, "testpass");
    return settings;
}

// An own class gives these tests their own suite name; the sink, the vault, the temporary folder
// and the received mails come from the base fixture.
class SmtpSendRoadTest : public Testing::SmtpPeerTest {};

TEST_F(SmtpSendRoadTest, QueuedMessageReachesAiosmtpdAndLandsInSent)
{
    uint16_t port = StartSink("starttls");
    TSendRoad road("imap", SinkAccountSettings(port, *FVault));
    Testing::WriteFile(FFolder.File("Notiz.txt"), "Anhang-Inhalt");
    Domain::TMailMessage queued = road.Queue("Bericht per SMTP", {FFolder.File("Notiz.txt")});
    EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssQueued);

    Application::TOutboxResult result = road.Outbox(FVault)->SendPending();
    EXPECT_EQ(result.SentCount, 1) << result.ErrorText;
    const Domain::TMailMessage& sent = road.Stored(queued.Id);
    EXPECT_EQ(sent.SendState, Domain::mssSent);
    EXPECT_EQ(sent.FolderId, "sent");
    auto mails = Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Envelope["tls"], "starttls");
    EXPECT_EQ(mails[0].Envelope["rcpt_tos"], json({"max@example.test"}));
    // Python's email package reads what arrived.
    Testing::WriteFile(FFolder.File("got.eml"), mails[0].Data);
    std::string parsed;
    // The script prints subject, Message-ID, attachment names and the first attachment's content,
    // each on its own line. Reading the mail with a foreign parser checks the MIME structure
    // itself, not just that our own code agrees with itself.
    ASSERT_EQ(Testing::RunProgram({"/usr/bin/python3", "-c",
                  "import email,sys;from email import policy;m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=policy.default);"
                  "print(m['Subject']);print(m['Message-ID']);"
                  "print([p.get_filename() for p in m.iter_attachments()]);"
                  "print([p.get_content() for p in m.iter_attachments()][0])",
                  FFolder.File("got.eml")},
                  &parsed),
        0)
        << parsed;
    // The b'...' form is part of the check: Python returns bytes for a part that is not text, so
    // the .txt file must have gone out as binary content. The Message-ID on the wire must equal
    // the one kept in the store.
    EXPECT_NE(parsed.find("Bericht per SMTP\n" + sent.InternetMessageId + "\n['Notiz.txt']\nb'Anhang-Inhalt'"), std::string::npos) << parsed;
}

// Changes the stored message after queueing, past the compose service; the copy that Queue()
// returned keeps the old address. The tests use it to steer the server, which answers by
// recipient: one address delays the reply, one drops the connection, one is refused.
void SetRecipient(TSendRoad& ARoad, const std::string& AId, const std::string& ATo)
{
    for (auto& m : ARoad.Mails->Messages)
        if (m.Id == AId)
            m.ToAddresses = ATo;
}

// Sends on a worker while the peer holds the message in its hand-over (AHeld waits until it
// has it): the store holds the message as possibly sent, what a kill leaves, and the next
// start sends nothing; the worker cancelled at that moment leaves it possibly sent.
void CancelInTheHandOver(TSendRoad& ARoad, const std::shared_ptr<Testing::TMemoryVault>& AVault,
    const std::string& AId, const std::function<bool()>& AHeld)
{
    // The worker writes result, so it may be read only after the join. Up to the join the checks
    // use EXPECT and never ASSERT: an ASSERT would leave the function with the thread still
    // joinable, and destroying such a std::thread ends the whole program.
    auto outbox = ARoad.Outbox(AVault);
    Application::TOutboxResult result;
    std::thread worker([&] { result = outbox->SendPending(); });
    const bool held = AHeld();
    EXPECT_TRUE(held) << "the peer never took the message";
    if (held) {
        // A copy, so that the checks below look at the moment of the hand-over even if the worker
        // saves the message again.
        const Domain::TMailMessage atKill = ARoad.Stored(AId);
        EXPECT_EQ(atKill.SendState, Domain::mssPossiblySent);
        EXPECT_EQ(atKill.LastError.rfind("Möglicherweise gesendet: ", 0), 0u) << atKill.LastError;
        // A second service on the same store, while the first still waits for its answer, plays
        // the start after a kill. It must find nothing to send.
        EXPECT_EQ(ARoad.Outbox(AVault)->SendPending().SentCount, 0);
    }
    // Runs even when the peer never took the message, so that the worker comes to an end and the
    // join returns. Here the message has already left, so unlike a cancel before the final step
    // this one must not put it back into the queue.
    outbox->Cancel();
    worker.join();
    EXPECT_EQ(result.SentCount, 0);
    EXPECT_EQ(result.PossiblySentCount, 1);
    EXPECT_EQ(ARoad.Stored(AId).SendState, Domain::mssPossiblySent);
}

// The server took the message and delays its reply: what a kill now leaves in the store
// is the message possibly sent, which the next start does not send again; the worker's
// abort at that moment leaves it the same.
TEST_F(SmtpSendRoadTest, AMessageTakenWithoutTheFinalReplyStaysPossiblySentAndIsNeverSentAgainUnasked)
{
    uint16_t port = StartSink("starttls");
    TSendRoad road("imap", SinkAccountSettings(port, *FVault));
    Domain::TMailMessage queued = road.Queue("Verzögerte Antwort");
    SetRecipient(road, queued.Id, "delay@example.test");
    CancelInTheHandOver(road, FVault, queued.Id, [&] {
        // The server creates this file in its output folder once it has the message, which shows
        // that the client is now waiting for the final reply.
        return Velmora::TestWait::WaitUntil("the server took the message", [&] { return std::filesystem::exists(FOutDir + "/delay-started"); });
    });
    const Domain::TMailMessage& aborted = road.Stored(queued.Id);
    EXPECT_EQ(aborted.FolderId, "outbox");
    EXPECT_EQ(aborted.LastError.rfind("Möglicherweise gesendet: ", 0), 0u) << aborted.LastError;
    // By now three services have run over this store: the worker's, the one that played the
    // restart and this one. The server must still have received one mail.
    EXPECT_EQ(road.Outbox(FVault)->SendPending().SentCount, 0);
    EXPECT_EQ(Received().size(), 1u);

    // The user files it as sent.
    Application::FilePossiblySentAsSent(*road.Mails, queued.Id);
    EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssSent);
    EXPECT_EQ(road.Stored(queued.Id).FolderId, "sent");
    EXPECT_EQ(road.Stored(queued.Id).LastError, "");
    // Filing it as sent is final: sending again is offered only for a message that is still
    // possibly sent, and this one no longer is.
    EXPECT_THROW(Application::SendPossiblySentAgain(*road.Mails, queued.Id), Core::EInvalidOperation);
}

TEST_F(SmtpSendRoadTest, ADroppedConnectionAfterTheDataLeavesThePossiblySentMessageForTheUserToSendAgain)
{
    uint16_t port = StartSink("starttls");
    TSendRoad road("imap", SinkAccountSettings(port, *FVault));
    Domain::TMailMessage dropped = road.Queue("Abgebrochen");
    SetRecipient(road, dropped.Id, "drop@example.test");
    Domain::TMailMessage refused = road.Queue("Abgelehnt");
    SetRecipient(road, refused.Id, "nobody@reject.test");
    // Both messages go through one run, so the counts also show that the trouble with one does not
    // keep the other from being tried.
    Application::TOutboxResult result = road.Outbox(FVault)->SendPending();
    EXPECT_EQ(result.PossiblySentCount, 1);
    EXPECT_EQ(result.FailedCount, 1);
    const Domain::TMailMessage& possibly = road.Stored(dropped.Id);
    EXPECT_EQ(possibly.SendState, Domain::mssPossiblySent);
    EXPECT_EQ(possibly.LastError,
        "Möglicherweise gesendet: Die Verbindung zu localhost ist nach der Übergabe der Nachricht abgebrochen, bevor der Server "
        "den Empfang bestätigt hat. Die Nachricht wurde möglicherweise gesendet. Senden Sie die Nachricht erneut oder legen Sie "
        "sie als gesendet ab.");
    // A refused recipient went nowhere: failed, with the address and the server's reply.
    EXPECT_EQ(road.Stored(refused.Id).SendState, Domain::mssFailed);
    EXPECT_EQ(road.Stored(refused.Id).LastError,
        "Der SMTP-Server localhost hat den Empfänger nobody@reject.test abgelehnt: 550 5.1.1 mailbox unavailable");
    // The refused message is taken out so that the following runs and the count of received mails
    // concern the dropped one alone. The reference possibly must not be used after this erase.
    road.Mails->Messages.erase(std::remove_if(road.Mails->Messages.begin(), road.Mails->Messages.end(), [&](auto& m) { return m.Id == refused.Id; }),
        road.Mails->Messages.end());
    EXPECT_EQ(road.Outbox(FVault)->SendPending().PossiblySentCount, 0);
    EXPECT_EQ(Received().size(), 1u);

    // Asked, it goes again.
    Application::SendPossiblySentAgain(*road.Mails, dropped.Id);
    EXPECT_EQ(road.Stored(dropped.Id).SendState, Domain::mssQueued);
    // The recipient still makes the server drop the connection, so the repeat ends possibly sent
    // once more. That it really went out shows in the received count, which rises from one to two.
    EXPECT_EQ(road.Outbox(FVault)->SendPending().PossiblySentCount, 1);
    EXPECT_EQ(Received().size(), 2u);
}

// The scripted server of tests/Infrastructure/peers/smtp_cut_peer.py, plain SMTP, whose
// connections follow APlan (one entry per connection, the last for the rest).
std::unique_ptr<Testing::TPeerProcess> StartCutPeer(Testing::TTempFolder& AFolder, const std::string& AOutDir, const std::string& APlan,
    uint16_t& APort)
{
    // APort is an output: a free port is picked here and the caller builds its account settings
    // from it. The caller owns the returned process and keeps it for as long as it needs the
    // server.
    std::filesystem::create_directories(AOutDir);
    APort = Testing::FreeLoopbackPort();
    auto peer = std::make_unique<Testing::TPeerProcess>(std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/smtp_cut_peer.py",
                                                            std::to_string(APort), AOutDir, APlan},
        AFolder.File("cut-peer.log"));
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void. The
    // peer's log goes into the failure text.
    EXPECT_TRUE(peer->WaitForPort(APort)) << Testing::ReadFile(AFolder.File("cut-peer.log"));
    return peer;
}

// Counts the files 0001.eml, 0002.eml and so on up to the first missing number. With 0001.eml and
// 0002.eml present it looks for 0003.eml, does not find it and returns 2. A folder without mails
// gives 0.
size_t ReceivedCount(const std::string& AOutDir)
{
    size_t count = 0;
    while (true) {
        char name[16];
        std::snprintf(name, sizeof name, "/%04zu.eml", count + 1);
        if (!std::filesystem::exists(AOutDir + name))
            return count;
        ++count;
    }
}

// A large message whose connection the server cuts at points of its DATA. Cut while the
// data is on its way (the server never got the final "."), it failed and the next run
// sends it once, whole; cut after the final "." without a reply, it is possibly sent and
// no run sends it again unasked.
TEST_F(SmtpSendRoadTest, AConnectionCutInTheDataIsSentAgainOnceAndOneCutAfterTheFinalDotIsPossiblySent)
{
    // Six megabytes that do not compress: eight as base64 on the wire.
    std::string content(6 * 1024 * 1024, '\0');
    // A xorshift generator with a fixed start value fills the file, so each run of the test sends
    // the same bytes. The start value must not be zero, because xorshift would then yield nothing
    // but zeros.
    uint32_t seed = 2463534242u;
    for (char& byte : content) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<char>(seed & 0xFF);
    }
    Testing::WriteFile(FFolder.File("Aufnahme.bin"), content);
    struct TCase {
        const char* Plan;
        bool PossiblySent;
    };
    // The content is 6291456 bytes, which base64 turns into 8388608 characters, so even the cut at
    // 8000000 still falls inside the data. The flag tells whether the final "." had left before
    // the connection ended, and with it which outcome is due.
    const TCase cases[] = {
        {"cut:0", false}, {"cut:262144", false}, {"cut:4000000", false}, {"cut:8000000", false}, {"after", true}, {"after-rst", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Plan);
        const std::string outDir = FFolder.File(std::string("cut-") + c.Plan);
        uint16_t port = 0;
        // Only the first connection follows the case; the ones after it are accepted. A second run
        // can therefore succeed, and an unwanted repeat of a possibly sent message would show up
        // as a second file.
        auto peer = StartCutPeer(FFolder, outDir, std::string(c.Plan) + ",accept", port);
        Domain::TMailAccountSettings settings = SinkAccountSettings(port, *FVault);
        // The peer speaks plain SMTP, so the STARTTLS setting of the shared helper has to be
        // switched off.
        settings.OutgoingSecurity = "none";
        TSendRoad road("imap", settings);
        Domain::TMailMessage queued = road.Queue("Aufnahme", {FFolder.File("Aufnahme.bin")});

        Application::TOutboxResult first = road.Outbox(FVault)->SendPending();
        const Domain::TMailMessage& after = road.Stored(queued.Id);
        if (c.PossiblySent) {
            EXPECT_EQ(first.PossiblySentCount, 1) << first.ErrorText;
            EXPECT_EQ(after.SendState, Domain::mssPossiblySent) << after.LastError;
            EXPECT_EQ(road.Outbox(FVault)->SendPending().SentCount, 0);
            // The server did keep the message although it never confirmed it, which is exactly why
            // sending it again on its own would deliver it twice.
            EXPECT_EQ(ReceivedCount(outDir), 1u);
            continue;
        }
        EXPECT_EQ(first.FailedCount, 1);
        EXPECT_EQ(first.PossiblySentCount, 0);
        EXPECT_EQ(after.SendState, Domain::mssFailed);
        EXPECT_NE(after.LastError.find("Die Verbindung zum SMTP-Server localhost ist abgebrochen"), std::string::npos) << after.LastError;
        EXPECT_EQ(ReceivedCount(outDir), 0u);
        // Nobody asks for this repeat: a failed message is taken up by the next run by itself,
        // while a possibly sent one waits for the user.
        Application::TOutboxResult second = road.Outbox(FVault)->SendPending();
        EXPECT_EQ(second.SentCount, 1) << second.ErrorText;
        EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssSent);
        EXPECT_EQ(road.Outbox(FVault)->SendPending().SentCount, 0);
        // ASSERT, because the script below opens 0001.eml and has nothing to read without it.
        ASSERT_EQ(ReceivedCount(outDir), 1u);
        // What arrived is the whole message, as Python's email package reads it.
        std::string parsed;
        ASSERT_EQ(Testing::RunProgram({"/usr/bin/python3", "-c",
                      "import email,sys,hashlib;from email import policy;m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=policy.default);"
                      "print(m['Message-ID']);print([(p.get_filename(),hashlib.sha256(p.get_content()).hexdigest()) for p in m.iter_attachments()])",
                      outDir + "/0001.eml"},
                      &parsed),
            0)
            << parsed;
        // Comparing the SHA-256 of the decoded attachment with that of the original finds missing,
        // doubled or altered bytes and keeps six megabytes out of the failure text.
        EXPECT_NE(parsed.find(road.Stored(queued.Id).InternetMessageId + "\n[('Aufnahme.bin', '" + Core::Sha256Hex(content) + "')]"),
            std::string::npos)
            << parsed;
    }
}

// A send cancelled while its hand-over is recorded, before the last of its data and the
// final "." left: the server cannot have it (it was marked possibly sent and never sent
// again unasked). It goes back to the queue, and the next run sends it once, whole.
TEST_F(SmtpSendRoadTest, ASendCancelledBeforeItsFinalDotLeftGoesBackToTheQueueAndIsSentOnce)
{
    std::string content(6 * 1024 * 1024, '\0');
    uint32_t seed = 88172645u;
    for (char& byte : content) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<char>(seed & 0xFF);
    }
    Testing::WriteFile(FFolder.File("Messung.bin"), content);
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "six megabytes" : "a few lines");
        const std::string outDir = FFolder.File(large ? "cancel-large" : "cancel-small");
        uint16_t port = 0;
        // The peer accepts every connection, so if nothing arrives in the first run, the client
        // itself held the message back.
        auto peer = StartCutPeer(FFolder, outDir, "accept", port);
        Domain::TMailAccountSettings settings = SinkAccountSettings(port, *FVault);
        settings.OutgoingSecurity = "none";
        TSendRoad road("imap", settings);
        Domain::TMailMessage queued =
            road.Queue("Messung", large ? std::vector<std::string> {FFolder.File("Messung.bin")} : std::vector<std::string> {});
        auto outbox = road.Outbox(FVault);
        // The user's cancel comes while the store takes the hand-over.
        bool cancelled = false;
        road.CancelAtTheHandOver(*outbox, cancelled);
        Application::TOutboxResult first = outbox->SendPending();
        // Shows that the run got as far as marking the message. Without this check, a send that
        // stopped earlier could look like a correct return to the queue.
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(first.PossiblySentCount, 0);
        EXPECT_EQ(first.FailedCount, 0);
        // The cancel came after mssPossiblySent had been stored, so the outbox must have saved the
        // message again to take the mark back.
        EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssQueued) << road.Stored(queued.Id).LastError;
        EXPECT_EQ(ReceivedCount(outDir), 0u);
        Application::TOutboxResult second = road.Outbox(FVault)->SendPending();
        EXPECT_EQ(second.SentCount, 1) << second.ErrorText;
        EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssSent);
        EXPECT_EQ(road.Outbox(FVault)->SendPending().SentCount, 0);
        EXPECT_EQ(ReceivedCount(outDir), 1u);
    }
}

class GraphSendRoadTest : public Testing::GraphFakeTest {
protected:
    void SetUp() override
    {
        GraphFakeTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so without this check the
        // set-up would go on here although the test is already marked as skipped.
        if (IsSkipped())
            return;
        FVault = std::make_shared<Testing::TMemoryVault>();
        // The token goes into the vault that the tests later pass to Outbox(). The settings hold
        // only the key under which the transport finds it.
        FSettings = Testing::StoreGraphToken(FVault, "velmora-account:graph-road", "road-token");
    }

    Testing::TTempFolder FFolder;
    std::shared_ptr<Testing::TMemoryVault> FVault;
    Domain::TMailAccountSettings FSettings;
};

// A send cancelled while its hand-over is recorded, before its request went: the service
// cannot have it (it was marked possibly sent). It goes back to the queue, and the next run
// sends it once.
TEST_F(GraphSendRoadTest, ASendCancelledBeforeItsRequestWentGoesBackToTheQueueAndIsSentOnce)
{
    TSendRoad road("office365", FSettings);
    Domain::TMailMessage queued = road.Queue("Abgebrochen");
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/sendMail"}, {"times", 0}, {"status", 202}}}));
    auto outbox = road.Outbox(FVault);
    bool cancelled = false;
    road.CancelAtTheHandOver(*outbox, cancelled);
    Application::TOutboxResult first = outbox->SendPending();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(first.PossiblySentCount, 0);
    EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssQueued) << road.Stored(queued.Id).LastError;
    // An empty list shows that the cancel took effect before the request, not merely before its
    // answer was read.
    EXPECT_TRUE(Requests().empty()) << Requests().dump();
    Application::TOutboxResult second = road.Outbox(FVault)->SendPending();
    EXPECT_EQ(second.SentCount, 1) << second.ErrorText;
    EXPECT_EQ(road.Stored(queued.Id).SendState, Domain::mssSent);
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(GraphSendRoadTest, SmallAndLargeMessagesGoOutAndLandInSent)
{
    TSendRoad road("office365", FSettings);
    // Too big for a single sendMail, so this message takes the long way: create a draft, open an
    // upload session, put the attachment up in pieces, send the draft. The small one needs one
    // request.
    std::string big(10000000, 'b');
    Testing::WriteFile(FFolder.File("big.bin"), big);
    Domain::TMailMessage small = road.Queue("Klein");
    Domain::TMailMessage large = road.Queue("Gross", {FFolder.File("big.bin")});
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/sendMail"}, {"status", 202}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "draft-9"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/draft-9/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://outlook.test/upload/9"}}}},
        {{"method", "PUT"}, {"path", "/upload/9"}, {"upload", {{"size", 10000000}, {"chunk", 3276800}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/draft-9/send"}, {"status", 202}},
    }));
    Application::TOutboxResult result = road.Outbox(FVault)->SendPending();
    EXPECT_EQ(result.SentCount, 2) << result.ErrorText;
    for (const std::string& id : {small.Id, large.Id}) {
        EXPECT_EQ(road.Stored(id).SendState, Domain::mssSent);
        EXPECT_EQ(road.Stored(id).FolderId, "sent");
    }
    json sent = Requests();
    // One sendMail for the small message, then for the large one the draft and its upload session,
    // four pieces and the final send. The pieces thus stand at positions 3 to 6 and the send at 7.
    ASSERT_EQ(sent.size(), 1u + 2u + 4u + 1u);
    // The fake records the body as text, so it has to be parsed a second time.
    json mail = json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(mail["message"]["subject"], "Klein");
    EXPECT_EQ(mail["message"]["toRecipients"], json::parse(R"([{"emailAddress":{"address":"max@example.test"}}])"));
    EXPECT_NE(mail["message"]["body"]["content"].get<std::string>().find("<!--velmora-transport-body-start--><p>Hallo Max</p>"), std::string::npos);
    // Pieces of 3276800 bytes: three full ones cover 9830400 bytes, and the fourth carries the
    // remaining 169600. The end of each range is inclusive, hence 9999999 for a size of 10000000.
    const char* ranges[] = {"bytes 0-3276799/10000000", "bytes 3276800-6553599/10000000", "bytes 6553600-9830399/10000000",
        "bytes 9830400-9999999/10000000"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[3 + i]["headers"]["content-range"], ranges[i]);
        // The upload address belongs to another host and carries its own authorization, so the
        // account's access token must not be sent along.
        EXPECT_FALSE(sent[3 + i]["headers"].contains("authorization"));
    }
    EXPECT_EQ(sent[7]["path"], "/v1.0/me/messages/draft-9/send");
}

TEST_F(GraphSendRoadTest, CancelMidUploadLeavesItQueuedAndOtherErrorsMarkItFailed)
{
    TSendRoad road("office365", FSettings);
    // 7000000 bytes make three pieces, two of 3276800 and one of 446400, so after the first piece
    // there is still work left that a cancel can stop.
    Testing::WriteFile(FFolder.File("big.bin"), std::string(7000000, 'c'));
    Domain::TMailMessage large = road.Queue("Gross", {FFolder.File("big.bin")});
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "d"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/d/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://outlook.test/up"}}}},
        {{"method", "PUT"}, {"path", "/up"}, {"delay", 5}, {"upload", {{"size", 7000000}, {"chunk", 3276800}}}},
    }));
    auto outbox = road.Outbox(FVault);
    std::thread canceller([&] {
        // The third request is the first piece, after the draft and the upload session. Its
        // delayed answer gives the cancel time to come while the upload is in flight.
        WaitForRequests(3);
        outbox->Cancel();
    });
    Application::TOutboxResult result = outbox->SendPending();
    canceller.join();
    // A cancelled send counts neither as sent nor as failed. The draft's send request, which would
    // hand the message over, had not been made, so the message can simply stay queued without an
    // error text.
    EXPECT_EQ(result.SentCount + result.FailedCount, 0);
    EXPECT_EQ(road.Stored(large.Id).SendState, Domain::mssQueued);
    EXPECT_EQ(road.Stored(large.Id).LastError, "");

    // A refused sendMail marks the message failed with Graph's message.
    FGraph->Reset();
    Domain::TMailMessage small = road.Queue("Klein");
    // The large message is still queued and would be sent by the next run as well, against a
    // script that answers only one sendMail.
    road.Mails->Messages.erase(std::remove_if(road.Mails->Messages.begin(), road.Mails->Messages.end(), [&](auto& m) { return m.Id == large.Id; }),
        road.Mails->Messages.end());
    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 400, "body": "{\"error\":{\"code\":\"ErrorInvalidRecipients\",\"message\":\"Invalid recipient\"}}"}])");
    result = road.Outbox(FVault)->SendPending();
    EXPECT_EQ(result.FailedCount, 1);
    EXPECT_EQ(result.ErrorText, "Microsoft Graph antwortete mit HTTP 400: Invalid recipient");
    EXPECT_EQ(road.Stored(small.Id).SendState, Domain::mssFailed);
    EXPECT_EQ(road.Stored(small.Id).LastError, "Microsoft Graph antwortete mit HTTP 400: Invalid recipient");
}

// The request that hands the message over went whole and the connection closed without
// an answer: the message stays in the outbox as possibly sent and the next run sends
// nothing. A request that failed before that point (the draft) leaves the message failed.
TEST_F(GraphSendRoadTest, ADroppedHandOverLeavesThePossiblySentMessageAndADroppedDraftAFailedOne)
{
    // The same wording as on the SMTP road, with the API host in place of the SMTP server.
    const std::string possiblySent = "Möglicherweise gesendet: Die Verbindung zu graph.test ist nach der Übergabe der Nachricht "
                                     "abgebrochen, bevor der Server den Empfang bestätigt hat. Die Nachricht wurde möglicherweise gesendet. "
                                     "Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.";
    Testing::WriteFile(FFolder.File("big.bin"), std::string(4000000, 'g'));
    struct TCase {
        const char* Name;
        bool Large;
        json Entries;
        Domain::TMailSendState Expected;
    };
    // What counts is which request is lost. sendMail and the draft's send hand the message over,
    // so a drop there leaves the outcome unknown; a lost draft creation has sent nothing to the
    // recipient. The 4000000 byte file goes up in two pieces, 3276800 and 723200.
    const TCase cases[] = {
        {"sendMail dropped", false, json::array({{{"method", "POST"}, {"path", "/v1.0/me/sendMail"}, {"drop", true}}}), Domain::mssPossiblySent},
        {"draft send dropped", true,
            json::array({
                {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "d7"}}}},
                {{"method", "POST"}, {"path", "/v1.0/me/messages/d7/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://outlook.test/up7"}}}},
                {{"method", "PUT"}, {"path", "/up7"}, {"upload", {{"size", 4000000}, {"chunk", 3276800}}}},
                {{"method", "POST"}, {"path", "/v1.0/me/messages/d7/send"}, {"drop", true}},
            }),
            Domain::mssPossiblySent},
        {"draft dropped", true, json::array({{{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"drop", true}}}), Domain::mssFailed},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        // Clears the requests and script entries of the case before, so the request count below
        // belongs to this case alone.
        FGraph->Reset();
        TSendRoad road("office365", FSettings);
        Domain::TMailMessage queued = item.Large ? road.Queue("Gross", {FFolder.File("big.bin")}) : road.Queue("Klein");
        Script(item.Entries);
        Application::TOutboxResult result = road.Outbox(FVault)->SendPending();
        const Domain::TMailMessage& stored = road.Stored(queued.Id);
        EXPECT_EQ(stored.SendState, item.Expected);
        EXPECT_EQ(stored.FolderId, "outbox");
        size_t requests = Requests().size();
        if (item.Expected == Domain::mssPossiblySent) {
            EXPECT_EQ(result.PossiblySentCount, 1);
            EXPECT_EQ(result.FailedCount, 0);
            EXPECT_EQ(stored.LastError, possiblySent);
            // Never again unasked.
            EXPECT_EQ(road.Outbox(FVault)->SendPending().PossiblySentCount + road.Outbox(FVault)->SendPending().SentCount, 0);
            EXPECT_EQ(Requests().size(), requests);
            // Asked, it goes again.
            Application::SendPossiblySentAgain(*road.Mails, queued.Id);
            Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/sendMail"}, {"status", 202}}}));
            // The script holds just a sendMail answer, which is all the small message needs. The
            // large one would ask for a new draft and upload, so for it the repeat ends with the
            // return to the queue.
            if (!item.Large) {
                EXPECT_EQ(road.Outbox(FVault)->SendPending().SentCount, 1);
            }
        } else {
            EXPECT_EQ(result.PossiblySentCount, 0);
            EXPECT_EQ(result.FailedCount, 1);
            EXPECT_EQ(stored.LastError.find("Möglicherweise"), std::string::npos) << stored.LastError;
        }
    }
}

// While the hand-over waits for its answer the store already holds the message as possibly
// sent (what a kill leaves), and a cancel at that moment keeps it so.
TEST_F(GraphSendRoadTest, AMessageInTheHandOverIsPossiblySentAndACancelKeepsItSo)
{
    TSendRoad road("office365", FSettings);
    Domain::TMailMessage queued = road.Queue("Wartend");
    // The long delay keeps the answer away while the helper looks at the store and cancels, so the
    // cancel meets a request that has arrived and is still open.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/sendMail"}, {"delay", 60}, {"drop", true}}}));
    CancelInTheHandOver(road, FVault, queued.Id, [&] {
        WaitForRequests(1);
        // WaitForRequests returns nothing and gives up after its time limit, so the recorded
        // requests are what tells whether the message really arrived.
        return !Requests().empty();
    });
    // Neither the second service inside the helper nor the cancel led to another request.
    EXPECT_EQ(Requests().size(), 1u);
}

}
}
