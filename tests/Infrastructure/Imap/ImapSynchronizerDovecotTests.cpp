// The IMAP synchronizer against a real Dovecot started by the test (DovecotPeer.h), and
// against Cyrus (CyrusPeer.h) where Dovecot lacks what a case needs, in Dovecot's
// three capability variants: CONDSTORE with QRESYNC (and MOVE, UIDPLUS), CONDSTORE only
// (with UIDPLUS, without MOVE), and neither (without MOVE and UIDPLUS either). Mail is
// seeded, changed and checked from outside with doveadm. The store is the in-memory one,
// except in StoreRoundTripWithTheSqliteRepository and the cases of folders deleted or renamed
// while a run goes (AFolderDeleted…, AFolderRenamedWhileItIsVisitedKeepsItsNewName), which run
// over the real store file and its queue of local changes.

#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/ImapSyncPolicy.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Imap/ImapUpload.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "../Net/TestPeers.h"
#include "../Store/FullTextCheck.h"
#include "../Mail/UserActsBeforeServerId.h"
#include "CyrusPeer.h"
#include "DovecotPeer.h"
#include "ImapSqliteStore.h"
#include "ImapSyncTestSupport.h"
#include "../../Application/Mocks/MockAccountRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

namespace Velmora::Infrastructure {
namespace {

using Testing::AccountsWith;
using Testing::FolderById;
using Testing::FolderIdOfKind;
using Testing::SyncMessage;
using Testing::TDovecotPeer;
using Testing::TImapTestAccount;
using Testing::TSqliteStore;
using Testing::TTempFolder;

struct TVariant {
    const char* Name;
    const char* Capabilities; // empty: Dovecot's own list
    bool QuickResync;
};

const TVariant Variants[] = {
    {"CondstoreQresync", "", true},
    {"CondstoreOnly", "IMAP4rev1 LITERAL+ SASL-IR ENABLE IDLE UIDPLUS CONDSTORE", false},
    {"Neither", "IMAP4rev1 LITERAL+ SASL-IR ENABLE IDLE", false},
};

std::string MessageWithAttachment(const std::string& ASubject, const std::string& AFileName, const std::string& AContent)
{
    return "From: sender@example.test\r\nTo: testuser@example.test\r\nSubject: " + ASubject
        + "\r\nDate: Mon, 7 Dec 2026 11:00:00 +0000\r\nMessage-ID: <" + ASubject
        + "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSiehe Anlage\r\n"
          "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\""
        + AFileName + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + AContent + "\r\n--b1--\r\n";
}

// The socket transport with every command line the client writes kept in a log.
class TRecordingTransport : public IImapTransport {
public:
    TRecordingTransport(std::unique_ptr<IImapTransport> AInner, std::vector<std::string>& ALog)
        : FInner(std::move(AInner))
        , FLog(ALog)
    {
    }
    void Write(std::string_view AData) override
    {
        FLog.emplace_back(AData.substr(0, AData.find("\r\n")));
        FInner->Write(AData);
    }
    std::string Receive() override { return FInner->Receive(); }
    bool WaitReadable(int ATimeoutMs) override { return FInner->WaitReadable(ATimeoutMs); }
    void StartTls(const std::string& AHost) override { FInner->StartTls(AHost); }
    bool IsTls() const override { return FInner->IsTls(); }
    void Shutdown() override { FInner->Shutdown(); }

private:
    std::unique_ptr<IImapTransport> FInner;
    std::vector<std::string>& FLog;
};

struct TTrustSyncTestCertificate {
    explicit TTrustSyncTestCertificate(const std::string& AFolder) { SetTlsProgramFolder(AFolder); }
    ~TTrustSyncTestCertificate() { SetTlsProgramFolder(""); }
};

// Read marks and flags between this program and another client of the mailbox, over the
// real store file and its queue: what the user sets here reaches the server; what another
// client sets or clears afterwards arrives at the next run, also where the user had set it
// here (its change reached the server, so the server's state is newer); and a run without
// changes leaves every message as the server has it. AConnect signs another client in.
void CheckReadMarksAndFlagsFollowTheServer(const Domain::TMailAccountSettings& ASettings,
    const std::shared_ptr<Application::ICredentialVault>& AVault, const std::function<void(TVelImapClient&)>& AConnect)
{
    const std::vector<std::string> subjects = {"setzen", "lesen", "fremd-gesetzt", "fremd-gelesen", "ruhig"};
    {
        TVelImapClient client;
        AConnect(client);
        for (const std::string& subject : subjects)
            ASSERT_TRUE(client.AppendMessage("INBOX", 0, {}, SyncMessage(subject)));
        client.Logout();
    }
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    TTempFolder root;
    TIndyImapSynchronizer sync(AccountsWith(store.AccountId, ASettings), AVault, store.Repository, root.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    auto here = [&] {
        std::map<std::string, Domain::TMailMessage> bySubject;
        for (const Domain::TMailMessage& message : store.Repository->GetMessages(store.InboxId, ""))
            bySubject[message.Subject] = message;
        return bySubject;
    };
    // "subject:RF" per message, R read and F flagged, as the server or the store has them.
    auto states = [&](bool AServer) {
        std::string text;
        std::map<std::string, std::pair<bool, bool>> bySubject;
        if (AServer) {
            TVelImapClient client;
            AConnect(client);
            EXPECT_TRUE(client.SelectMailbox("INBOX"));
            std::vector<TImapFetchResponse> fetched;
            EXPECT_TRUE(client.UidFetch("1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])", fetched));
            for (const TImapFetchResponse& item : fetched) {
                std::string subject;
                for (const auto& section : item.Sections)
                    subject = section.Data;
                const size_t at = subject.find("Subject: ");
                subject = at == std::string::npos ? subject : subject.substr(at + 9, subject.find('\r', at) - at - 9);
                auto has = [&](const char* AFlag) {
                    return item.Flags && std::any_of(item.Flags->begin(), item.Flags->end(),
                        [&](const std::string& AName) { return Core::AsciiEqualsIgnoreCase(AName, AFlag); });
                };
                bySubject[subject] = {has("\\Seen"), has("\\Flagged")};
            }
            client.Logout();
        } else
            for (const auto& [subject, message] : here())
                bySubject[subject] = {message.IsRead, message.IsFlagged};
        for (const auto& [subject, state] : bySubject)
            text += subject + ":" + (state.first ? "R" : "-") + (state.second ? "F" : "-") + " ";
        return text;
    };
    // Another client changes one message's flags.
    auto other = [&](const std::string& ASubject, TImapStoreAction AAction, TImapMessageFlags AFlags) {
        TVelImapClient client;
        AConnect(client);
        ASSERT_TRUE(client.SelectMailbox("INBOX"));
        ASSERT_TRUE(client.UidStore(here()[ASubject].ServerId, AAction, AFlags));
        client.Logout();
    };
    auto run = [&] {
        sync.SynchronizeAccount(store.AccountId);
        EXPECT_EQ(sync.LastError(), "");
    };

    // The user reads and flags; the run sends it up.
    store.Repository->SetFlagState(here()["setzen"].Id, true);
    store.Repository->SetReadState(here()["lesen"].Id, true);
    run();
    EXPECT_TRUE(store.Repository->GetPendingOperations(store.AccountId).empty());
    const std::string sent = "fremd-gelesen:-- fremd-gesetzt:-- lesen:R- ruhig:-- setzen:-F ";
    EXPECT_EQ(states(true), sent);
    EXPECT_EQ(states(false), sent);

    const struct {
        const char* Name;
        const char* Subject;
        TImapStoreAction Action;
        TImapMessageFlags Flags;
        const char* After;
    } steps[] = {
        {"another client clears the flag set here", "setzen", isaRemove, imfFlagged,
            "fremd-gelesen:-- fremd-gesetzt:-- lesen:R- ruhig:-- setzen:-- "},
        {"another client marks unread what was read here", "lesen", isaRemove, imfSeen,
            "fremd-gelesen:-- fremd-gesetzt:-- lesen:-- ruhig:-- setzen:-- "},
        {"another client flags a message", "fremd-gesetzt", isaAdd, imfFlagged,
            "fremd-gelesen:-- fremd-gesetzt:-F lesen:-- ruhig:-- setzen:-- "},
        {"another client reads a message", "fremd-gelesen", isaAdd, imfSeen,
            "fremd-gelesen:R- fremd-gesetzt:-F lesen:-- ruhig:-- setzen:-- "},
        {"another client flags again what was flagged here", "setzen", isaAdd, imfFlagged,
            "fremd-gelesen:R- fremd-gesetzt:-F lesen:-- ruhig:-- setzen:-F "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        other(step.Subject, step.Action, step.Flags);
        run();
        EXPECT_EQ(states(true), step.After);
        EXPECT_EQ(states(false), step.After);
        // A further run changes nothing, here or there.
        run();
        EXPECT_EQ(states(false), step.After);
        EXPECT_EQ(states(true), step.After);
    }
}

class ImapSynchronizerDovecotTest : public ::testing::TestWithParam<TVariant> {
protected:
    void SetUp() override
    {
        FPeer = std::make_unique<TDovecotPeer>(GetParam().Capabilities);
        if (!FPeer->Problem().empty())
            GTEST_SKIP() << FPeer->Problem();
        FTrust = std::make_unique<TTrustSyncTestCertificate>(FPeer->CaFolder());
        FAccount = std::make_unique<TImapTestAccount>(
            "localhost", FPeer->ImapsPort(), "tls", TDovecotPeer::User, TDovecotPeer::Password);
        FSync = std::make_unique<TIndyImapSynchronizer>(
            FAccount->Accounts, FAccount->Vault, FAccount->Mails, FRoot.Path());
        FSync->SetMessageImported([this](const Domain::TMailMessage& AMessage) { Imported.push_back(AMessage.Subject); });
    }

    void Save(const std::string& AMailbox, const std::string& AMessage)
    {
        std::string output;
        ASSERT_EQ(FPeer->Doveadm({"save", "-u", TDovecotPeer::User, "-m", AMailbox}, &output, AMessage), 0) << output;
    }
    // Many messages in one doveadm run, in their order.
    void SaveAll(const std::string& AMailbox, const std::vector<std::string>& AMessages)
    {
        std::string output;
        ASSERT_EQ(FPeer->SaveAll(TDovecotPeer::User, AMailbox, AMessages, &output), 0) << output;
    }
    void Doveadm(std::vector<std::string> AArguments)
    {
        // "-u" follows the command words: "expunge -u", "flags add -u", "mailbox create -u".
        const size_t at = AArguments[0] == "flags" || AArguments[0] == "mailbox" ? 2 : 1;
        AArguments.insert(AArguments.begin() + static_cast<std::ptrdiff_t>(at), {"-u", TDovecotPeer::User});
        std::string output;
        ASSERT_EQ(FPeer->Doveadm(AArguments, &output), 0) << output;
    }
    // "uid flags" of the messages of a mailbox, one line per message.
    std::string Fetch(const std::string& AFields, const std::string& AMailbox)
    {
        std::string output;
        FPeer->Doveadm({"fetch", "-u", TDovecotPeer::User, AFields, "mailbox", AMailbox}, &output);
        return output;
    }
    int Count(const std::string& AMailbox)
    {
        std::string output = Fetch("uid", AMailbox);
        int count = 0;
        for (size_t at = output.find("uid: "); at != std::string::npos; at = output.find("uid: ", at + 5))
            ++count;
        return count;
    }
    std::string Mailboxes()
    {
        std::string output;
        FPeer->Doveadm({"mailbox", "list", "-u", TDovecotPeer::User}, &output);
        return output;
    }
    std::string UidOf(const std::string& ASubject)
    {
        const Domain::TMailMessage* message = FAccount->Mails->BySubject(ASubject);
        return message ? message->ServerId : std::string();
    }
    // An account repository that knows one IMAP account, AAccountId, with this test's
    // server settings: a synchronizer over another store than the test account's.
    std::shared_ptr<::testing::NiceMock<Application::Testing::MockAccountRepository>> AccountsFor(
        const Core::TEntityId& AAccountId)
    {
        return AccountsWith(AAccountId, FAccount->Settings);
    }
    Testing::TSyncMailRepository& Store() { return *FAccount->Mails; }
    const std::string& AccountId() const { return FAccount->Account.Id; }
    void Incremental() { FSync->SynchronizeAccount(AccountId(), {}, false, Core::vmspNormal); }
    void Full() { FSync->SynchronizeAccount(AccountId()); }

    TTempFolder FRoot;
    std::unique_ptr<TDovecotPeer> FPeer;
    std::unique_ptr<TTrustSyncTestCertificate> FTrust;
    std::unique_ptr<TImapTestAccount> FAccount;
    std::unique_ptr<TIndyImapSynchronizer> FSync;
    std::vector<std::string> Imported;
};

TEST_P(ImapSynchronizerDovecotTest, NewMailFlagsAndDeletionsArrive)
{
    const std::string longName = std::string(300, 'x') + ".pdf";
    Save("INBOX", SyncMessage("eins"));
    Save("INBOX", SyncMessage("zwei"));
    Save("INBOX", MessageWithAttachment("anlage", longName, "JVBERi0xLjQK")); // "%PDF-1.4\n"

    Full();
    EXPECT_EQ(FSync->LastImportedCount(), 3);
    EXPECT_EQ(Imported, (std::vector<std::string> {"eins", "zwei", "anlage"}));
    const Domain::TMailFolder inbox = *Store().FolderOfKind(Domain::mfkInbox);
    EXPECT_EQ(inbox.ServerId, "INBOX");
    ASSERT_EQ(Store().InFolder(inbox.Id).size(), 3u);
    const Domain::TMailMessage* withFile = Store().BySubject("anlage");
    ASSERT_NE(withFile, nullptr);
    EXPECT_TRUE(withFile->HasAttachments);
    EXPECT_FALSE(withFile->IsRead); // BODY.PEEK[] leaves \Seen alone
    ASSERT_EQ(Store().Attachments.size(), 1u);
    const Domain::TMailAttachment& attachment = Store().Attachments[0];
    EXPECT_EQ(attachment.FileName, longName);
    const std::string fileName = std::filesystem::path(attachment.LocalPath).filename().string();
    EXPECT_LE(fileName.size(), 5 + 120u);
    EXPECT_TRUE(fileName.ends_with(".pdf")) << fileName;
    EXPECT_EQ(attachment.SizeBytes, 9);
    EXPECT_EQ(ReadAttachmentBytes(attachment.LocalPath), (std::vector<uint8_t> {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}));
    EXPECT_TRUE(Fetch("flags", "INBOX").find("\\Seen") == std::string::npos);
    const std::string token = Store().FolderOfKind(Domain::mfkInbox)->SyncToken;
    EXPECT_NE(token.find("|idate1"), std::string::npos) << token;
    EXPECT_EQ(token.find("imap-modseq:") != std::string::npos, GetParam().QuickResync || std::string(GetParam().Name) == "CondstoreOnly") << token;

    // Changed from outside: a flag, a deletion and a new message.
    Doveadm({"flags", "add", "\\Seen \\Flagged", "mailbox", "INBOX", "uid", UidOf("eins")});
    Doveadm({"expunge", "mailbox", "INBOX", "uid", UidOf("zwei")});
    Save("INBOX", SyncMessage("drei"));
    Imported.clear();
    Incremental();
    EXPECT_EQ(Imported, (std::vector<std::string> {"drei"}));
    ASSERT_NE(Store().BySubject("eins"), nullptr);
    EXPECT_TRUE(Store().BySubject("eins")->IsRead);
    EXPECT_TRUE(Store().BySubject("eins")->IsFlagged);
    // Without QRESYNC an incremental run sees no deletions; a full one does.
    EXPECT_EQ(Store().BySubject("zwei") == nullptr, GetParam().QuickResync);
    Full();
    EXPECT_EQ(Store().BySubject("zwei"), nullptr);
    EXPECT_EQ(Store().InFolder(inbox.Id).size(), 3u);
    // A run without changes imports nothing and leaves the store as it is.
    size_t before = Store().Messages.size();
    Full();
    EXPECT_EQ(FSync->LastImportedCount(), 0);
    EXPECT_EQ(Store().Messages.size(), before);
}

// Messages that no MIME parser builds arrive all the same, read leniently; a message
// with nothing to read leaves the folder's state before its UID and an error.
TEST_P(ImapSynchronizerDovecotTest, MalformedMessagesArrive)
{
    Save("INBOX", " folded: x\r\nSubject: Fortsetzung\r\nFrom: a@example.test\r\n\r\nerster Text\r\n");
    Save("INBOX", "Dies ist kein Kopf\r\nSubject: x\r\n\r\nzweiter Text\r\n");
    Save("INBOX", "Nur Text ohne Kopf\r\ndritter Text\r\n");
    Save("INBOX", std::string("\x01\x02\xff\xfe\x80 vierter Text\r\n"));
    Save("INBOX", "\r\nfuenfter Text nach leerem Kopf\r\n");
    Full();
    EXPECT_EQ(FSync->LastImportedCount(), 5);
    EXPECT_TRUE(FSync->LastError().empty()) << FSync->LastError();
    const Domain::TMailFolder inbox = *Store().FolderOfKind(Domain::mfkInbox);
    std::vector<std::string> bodies;
    for (const auto& message : Store().InFolder(inbox.Id))
        bodies.push_back(message.BodyText);
    ASSERT_EQ(bodies.size(), 5u);
    for (const char* text : {"erster Text", "zweiter Text", "dritter Text", "vierter Text", "fuenfter Text"})
        EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(), [&](const std::string& ABody) {
            return ABody.find(text) != std::string::npos;
        }), 1) << text;
    ASSERT_NE(Store().BySubject("Fortsetzung"), nullptr);
    EXPECT_EQ(Store().BySubject("Fortsetzung")->FromAddress, "a@example.test");

    // An empty message holds nothing to read.
    Save("INBOX", "");
    const std::string blankUid = Core::TrimCopy(Fetch("uid", "INBOX").substr(Fetch("uid", "INBOX").rfind("uid: ") + 5));
    Full();
    EXPECT_EQ(FSync->LastImportedCount(), 0);
    EXPECT_NE(FSync->LastError().find(blankUid), std::string::npos) << FSync->LastError();
    const std::string held = Store().FolderOfKind(Domain::mfkInbox)->SyncToken;
    EXPECT_NE(held.find("|" + blankUid + "|"), std::string::npos) << held;
}

TEST_P(ImapSynchronizerDovecotTest, UidValidityChangeStartsTheFolderOver)
{
    Doveadm({"mailbox", "create", "Listen"});
    Save("Listen", SyncMessage("alt1"));
    Save("Listen", SyncMessage("alt2"));
    Full();
    Domain::TMailFolder* folder = Store().FolderNamed("Listen");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Kind, Domain::mfkCustom);
    EXPECT_NE(folder->SyncToken.find("|imap-folder:1"), std::string::npos) << folder->SyncToken;
    const std::string folderId = folder->Id;
    const std::string oldValidity = folder->SyncToken.substr(0, folder->SyncToken.find('|'));
    EXPECT_EQ(Store().InFolder(folderId).size(), 2u);

    Doveadm({"mailbox", "delete", "Listen"});
    Doveadm({"mailbox", "create", "Listen"});
    // Dovecot takes the UIDVALIDITY from the clock: within the same second make sure.
    Doveadm({"mailbox", "update", "--uid-validity", std::to_string(std::stoul(oldValidity) + 1), "Listen"});
    Save("Listen", SyncMessage("neu"));
    // An incremental run with the folder preferred: no full UID list removes the old
    // messages, only the new UIDVALIDITY does.
    FSync->SynchronizeAccount(AccountId(), folderId, false, Core::vmspNormal);
    folder = Store().FolderNamed("Listen");
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->Id, folderId);
    std::vector<Domain::TMailMessage> messages = Store().InFolder(folderId);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Subject, "neu");
    EXPECT_NE(folder->SyncToken.substr(0, folder->SyncToken.find('|')), oldValidity);
}

TEST_P(ImapSynchronizerDovecotTest, LocalChangesReachTheServerAndForeignDeletedMailStays)
{
    for (const char* subject : {"lesen", "markieren", "verschieben", "loeschen", "fremd"})
        Save("INBOX", SyncMessage(subject));
    Full();
    auto messageOf = [&](const std::string& ASubject) { return *Store().BySubject(ASubject); };
    const std::string inboxId = Store().FolderOfKind(Domain::mfkInbox)->Id;
    const std::string trashId = Store().FolderOfKind(Domain::mfkDeleted)->Id;
    // Another client marked "fremd" \Deleted without expunging it.
    const std::string foreignUid = UidOf("fremd");
    Doveadm({"flags", "add", "\\Deleted", "mailbox", "INBOX", "uid", foreignUid});

    auto queue = [&](Domain::TMailOperationKind AKind, const std::string& ASubject) -> Domain::TMailOperation& {
        Domain::TMailOperation& operation = Store().Queue(AccountId(), AKind);
        operation.MessageId = messageOf(ASubject).Id;
        operation.SourceFolderId = inboxId;
        operation.MessageServerId = messageOf(ASubject).ServerId;
        return operation;
    };
    queue(Domain::mokSetRead, "lesen").BoolValue = true;
    queue(Domain::mokSetFlag, "markieren").BoolValue = true;
    queue(Domain::mokMove, "verschieben").TargetFolderId = trashId;
    queue(Domain::mokDelete, "loeschen");
    // The local side of the move and delete, as the mail service leaves them.
    std::erase_if(Store().Messages, [&](const Domain::TMailMessage& AMessage) {
        return AMessage.Subject == "verschieben" || AMessage.Subject == "loeschen";
    });

    Full();
    EXPECT_TRUE(Store().Operations.empty()) << Store().Operations[0].LastError;
    const std::string flags = Fetch("uid flags hdr.subject", "INBOX");
    auto lineOf = [&](const std::string& ASubject) {
        size_t at = flags.find("hdr.subject: " + ASubject);
        size_t start = flags.rfind("uid: ", at);
        return at == std::string::npos ? std::string() : flags.substr(start, at - start);
    };
    EXPECT_NE(lineOf("lesen").find("\\Seen"), std::string::npos) << flags;
    EXPECT_NE(lineOf("markieren").find("\\Flagged"), std::string::npos) << flags;
    EXPECT_EQ(lineOf("verschieben"), "") << flags;
    EXPECT_EQ(lineOf("loeschen"), "") << flags;
    // The foreign \Deleted message is still there and still marked.
    EXPECT_NE(lineOf("fremd").find("\\Deleted"), std::string::npos) << flags;
    EXPECT_NE(Fetch("hdr.subject", "Trash").find("verschieben"), std::string::npos);
    EXPECT_EQ(Count("Trash"), 1);
    // The moved message arrives in the local trash, once.
    ASSERT_NE(Store().BySubject("verschieben"), nullptr);
    EXPECT_EQ(Store().BySubject("verschieben")->FolderId, trashId);
    EXPECT_TRUE(Store().BySubject("lesen")->IsRead);
}

TEST_P(ImapSynchronizerDovecotTest, FolderChangesReachTheServer)
{
    Domain::TMailFolder& created = Store().AddFolder(AccountId(), "Projekte", Domain::mfkCustom);
    const std::string createdId = created.Id;
    Store().Queue(AccountId(), Domain::mokCreateFolder).MessageId = createdId;
    Domain::TMailFolder& child = Store().AddFolder(AccountId(), "Kind", Domain::mfkCustom, "", createdId);
    const std::string childId = child.Id;
    Store().Queue(AccountId(), Domain::mokCreateFolder).MessageId = childId;
    Full();
    EXPECT_TRUE(Store().Operations.empty());
    EXPECT_NE(Mailboxes().find("Projekte/Kind"), std::string::npos) << Mailboxes();
    EXPECT_EQ(Store().Folder(childId)->ServerId, "Projekte/Kind");

    // Rename the parent: one RENAME, the child follows.
    for (auto& folder : Store().Folders)
        if (folder.Id == createdId)
            folder.DisplayName = "Vorhaben";
    Store().Queue(AccountId(), Domain::mokRenameFolder).MessageId = createdId;
    Full();
    EXPECT_TRUE(Store().Operations.empty());
    std::string names = Mailboxes();
    EXPECT_NE(names.find("Vorhaben/Kind"), std::string::npos) << names;
    EXPECT_EQ(names.find("Projekte"), std::string::npos) << names;
    EXPECT_EQ(Store().Folder(childId)->ServerId, "Vorhaben/Kind");
    EXPECT_EQ(Store().Folder(createdId)->ServerId, "Vorhaben");

    // Delete the tree.
    Save("Vorhaben/Kind", SyncMessage("drin"));
    Domain::TMailOperation& remove = Store().Queue(AccountId(), Domain::mokDeleteFolder);
    remove.MessageId = createdId;
    remove.SourceFolderId = createdId;
    remove.MessageServerId = "Vorhaben";
    Full();
    EXPECT_TRUE(Store().Operations.empty());
    EXPECT_EQ(Mailboxes().find("Vorhaben"), std::string::npos) << Mailboxes();
}

// A folder the user deletes while a run is under way is still in the folder list the
// run read at its start. The run's mirror of that list must not bring the folder (or its
// sub-folder) back, whether the deletion was queued before the mirror began or lands while
// it writes; the queued deletion still reaches the server in the next run.
TEST_P(ImapSynchronizerDovecotTest, AFolderDeletedAfterTheListIsNotMirroredBack)
{
    struct TCase {
        const char* Name;
        bool DuringTheMirror;
    };
    for (const TCase& item : {TCase {"queued before the mirror", false}, TCase {"deleted while the mirror writes", true}}) {
        SCOPED_TRACE(item.Name);
        TTempFolder storeFolder;
        TSqliteStore store(storeFolder.File("mailbox.db"));
        const Core::TEntityId accountId = store.AccountId;
        store.AddStandardFolders();
        auto accounts = AccountsFor(accountId);
        TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
        Doveadm({"mailbox", "create", "Projekte"});
        Doveadm({"mailbox", "create", "Ablage 2026"});
        Doveadm({"mailbox", "create", "Ablage 2026/Belege"});
        sync.SynchronizeAccount(accountId);
        ASSERT_EQ(sync.LastError(), "");
        auto byServerId = [&](const std::string& AServerId) { return store.FolderByServerId(AServerId); };
        const std::optional<Domain::TMailFolder> ablage = byServerId("Ablage 2026");
        ASSERT_TRUE(ablage && byServerId("Ablage 2026/Belege") && byServerId("Projekte"));

        // The list as the run read it, before the user's deletion.
        const std::vector<std::string> listed = {"INBOX", "Projekte", "Ablage 2026", "Ablage 2026/Belege"};
        bool deleted = false;
        auto deleteLocally = [&] {
            if (!deleted)
                store.Repository->DeleteFolder(ablage->Id);
            deleted = true;
        };
        if (!item.DuringTheMirror)
            deleteLocally();
        SyncImapFolderList(*store.Repository, accountId, listed, '/', Core::vmspNormal, deleteLocally);
        EXPECT_FALSE(byServerId("Ablage 2026"));
        EXPECT_FALSE(byServerId("Ablage 2026/Belege"));
        EXPECT_TRUE(byServerId("Projekte"));
        const auto pending = store.Repository->GetPendingOperations(accountId);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].Kind, Domain::mokDeleteFolder);

        sync.SynchronizeAccount(accountId);
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_TRUE(store.Repository->GetPendingOperations(accountId).empty());
        EXPECT_EQ(Mailboxes().find("Ablage 2026"), std::string::npos) << Mailboxes();
        EXPECT_FALSE(byServerId("Ablage 2026"));
        EXPECT_TRUE(byServerId("Projekte"));
        Doveadm({"mailbox", "delete", "Projekte"});
    }
}

// A run reads the store's folders once, before it visits them; a folder the user deletes
// while the run goes is still among them. Its visit must neither write it back into the
// store (its new sync state) nor fail the run (its fetched messages have no folder), whether
// the deletion lands before the folder's turn (while the inbox is fetched) or while the
// folder's own messages are fetched; the queued deletion reaches the server in the next run.
TEST_P(ImapSynchronizerDovecotTest, AFolderDeletedWhileTheFoldersAreVisitedIsNotWrittenBack)
{
    struct TCase {
        const char* Name;
        const char* DeleteOnProgress;
        bool NewMailInTheFolder;
    };
    int round = 0;
    for (const TCase& item : {TCase {"while the inbox is fetched, nothing new in it", "Posteingang: Nachricht 1 von", false},
             TCase {"while the inbox is fetched, new mail in it", "Posteingang: Nachricht 1 von", true},
             TCase {"while its own messages are fetched", "Ablage 2026: Nachricht 1 von", true}}) {
        SCOPED_TRACE(item.Name);
        ++round;
        TTempFolder storeFolder;
        TSqliteStore store(storeFolder.File("mailbox.db"));
        const Core::TEntityId accountId = store.AccountId;
        store.AddStandardFolders();
        auto accounts = AccountsFor(accountId);
        TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
        Doveadm({"mailbox", "create", "Ablage 2026"});
        sync.SynchronizeAccount(accountId);
        ASSERT_EQ(sync.LastError(), "");
        auto byServerId = [&](const std::string& AServerId) { return store.FolderByServerId(AServerId); };
        const std::optional<Domain::TMailFolder> ablage = byServerId("Ablage 2026");
        ASSERT_TRUE(ablage);

        // New mail, so that the next run reports its fetches.
        Save("INBOX", SyncMessage("neu-im-posteingang-" + std::to_string(round)));
        if (item.NewMailInTheFolder)
            Save("Ablage 2026", SyncMessage("neu-in-der-ablage-" + std::to_string(round)));
        bool deleted = false;
        sync.SetProgress([&](const std::string& AText, int32_t, int32_t) {
            if (!deleted && Core::AsciiStartsWithIgnoreCase(AText, item.DeleteOnProgress)) {
                deleted = true;
                store.Repository->DeleteFolder(ablage->Id);
            }
        });
        sync.SynchronizeAccount(accountId);
        sync.SetProgress({});
        ASSERT_TRUE(deleted);
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_FALSE(byServerId("Ablage 2026"));
        for (const auto& folder : store.Repository->GetFolders(accountId))
            EXPECT_NE(folder.Id, ablage->Id) << folder.DisplayName;
        const auto pending = store.Repository->GetPendingOperations(accountId);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].Kind, Domain::mokDeleteFolder);
        EXPECT_EQ(pending[0].MessageServerId, "Ablage 2026");

        sync.SynchronizeAccount(accountId);
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_TRUE(store.Repository->GetPendingOperations(accountId).empty());
        EXPECT_EQ(Mailboxes().find("Ablage 2026"), std::string::npos) << Mailboxes();
        EXPECT_FALSE(byServerId("Ablage 2026"));
    }
}

// A folder the user renames while its visit runs keeps the new name: the visit writes
// only what it learnt (the folder's sync state), not the record it read at the run's start,
// and the queued rename reaches the server in the next run.
TEST_P(ImapSynchronizerDovecotTest, AFolderRenamedWhileItIsVisitedKeepsItsNewName)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    const Core::TEntityId accountId = store.AccountId;
    store.AddStandardFolders();
    auto accounts = AccountsFor(accountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
    Doveadm({"mailbox", "create", "Ablage 2026"});
    sync.SynchronizeAccount(accountId);
    ASSERT_EQ(sync.LastError(), "");
    const std::optional<Domain::TMailFolder> ablage = store.FolderByServerId("Ablage 2026");
    ASSERT_TRUE(ablage);
    const std::string tokenBefore = ablage->SyncToken;

    Save("Ablage 2026", SyncMessage("neu-in-der-ablage"));
    bool renamed = false;
    sync.SetProgress([&](const std::string& AText, int32_t, int32_t) {
        if (!renamed && Core::AsciiStartsWithIgnoreCase(AText, "Ablage 2026: Nachricht 1 von")) {
            renamed = true;
            Domain::TMailFolder changed = *ablage;
            changed.DisplayName = "Ablage 2027";
            store.Repository->UpdateFolder(changed);
        }
    });
    sync.SynchronizeAccount(accountId);
    sync.SetProgress({});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(sync.LastError(), "");
    auto stored = [&]() -> std::optional<Domain::TMailFolder> {
        for (const auto& folder : store.Repository->GetFolders(accountId))
            if (folder.Id == ablage->Id)
                return folder;
        return std::nullopt;
    };
    std::optional<Domain::TMailFolder> visited = stored();
    ASSERT_TRUE(visited);
    EXPECT_EQ(visited->DisplayName, "Ablage 2027");
    EXPECT_NE(visited->SyncToken, tokenBefore) << "the visit's new state is kept";
    const auto pending = store.Repository->GetPendingOperations(accountId);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Kind, Domain::mokRenameFolder);

    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_TRUE(store.Repository->GetPendingOperations(accountId).empty());
    const std::string mailboxes = Mailboxes();
    EXPECT_NE(mailboxes.find("Ablage 2027"), std::string::npos) << mailboxes;
    EXPECT_EQ(mailboxes.find("Ablage 2026"), std::string::npos) << mailboxes;
    visited = stored();
    ASSERT_TRUE(visited);
    EXPECT_EQ(visited->DisplayName, "Ablage 2027");
    EXPECT_EQ(visited->ServerId, "Ablage 2027");
    Doveadm({"mailbox", "delete", "Ablage 2027"});
}

// A folder made here is created on the server by the next run. The user may rename or
// delete it while the server makes its mailbox: the run writes back only the mailbox's name,
// the server's mailbox follows the new name, and the mailbox of a folder deleted meanwhile
// goes too (its deletion found no mailbox to name). A mailbox the server had before stays.
TEST_P(ImapSynchronizerDovecotTest, AFolderRenamedOrDeletedWhileTheServerMakesItIsFollowedThere)
{
    struct TCase {
        const char* Name;
        bool ServerHadIt;
        bool Delete;  // else renamed to "Vorhaben 2027"
    };
    for (const TCase item : {TCase {"renamed", false, false}, TCase {"deleted", false, true},
             TCase {"deleted, the server's mailbox of that name stays", true, true}}) {
        SCOPED_TRACE(item.Name);
        TTempFolder storeFolder;
        TSqliteStore store(storeFolder.File("mailbox.db"));
        auto repository = std::make_shared<Testing::TUserActsBeforeServerId>(&store.Connection());
        store.Repository = repository;
        const Core::TEntityId accountId = store.AccountId;
        store.AddStandardFolders();
        auto accounts = AccountsFor(accountId);
        TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
        sync.SynchronizeAccount(accountId);
        ASSERT_EQ(sync.LastError(), "");

        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = accountId;
        folder.DisplayName = "Vorhaben";
        folder.Kind = Domain::mfkCustom;
        store.Repository->CreateFolder(folder);
        // Another client made a mailbox of that name meanwhile: the run adopts it.
        if (item.ServerHadIt)
            Doveadm({"mailbox", "create", "Vorhaben"});
        repository->Before(folder.Id, [&] {
            if (item.Delete) {
                store.Repository->DeleteFolder(folder.Id);
            } else {
                Domain::TMailFolder renamed = folder;
                renamed.DisplayName = "Vorhaben 2027";
                store.Repository->UpdateFolder(renamed);
            }
        });
        sync.SynchronizeAccount(accountId);
        ASSERT_TRUE(repository->Acted());
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_TRUE(store.Repository->GetPendingOperations(accountId).empty());
        const std::string mailboxes = Mailboxes();
        std::optional<Domain::TMailFolder> stored;
        for (const auto& candidate : store.Repository->GetFolders(accountId))
            if (candidate.Id == folder.Id)
                stored = candidate;
        if (!item.Delete) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->DisplayName, "Vorhaben 2027");
            EXPECT_EQ(stored->ServerId, "Vorhaben 2027");
            EXPECT_NE(mailboxes.find("Vorhaben 2027"), std::string::npos) << mailboxes;
            EXPECT_EQ(mailboxes.find("Vorhaben\n"), std::string::npos) << mailboxes;
            Doveadm({"mailbox", "delete", "Vorhaben 2027"});
            continue;
        }
        EXPECT_FALSE(stored);
        if (!item.ServerHadIt) {
            EXPECT_EQ(mailboxes.find("Vorhaben"), std::string::npos) << mailboxes;
            // Nor does the next run bring the folder back.
            sync.SynchronizeAccount(accountId);
            EXPECT_EQ(sync.LastError(), "");
            EXPECT_FALSE(store.FolderByServerId("Vorhaben"));
            continue;
        }
        EXPECT_NE(mailboxes.find("Vorhaben"), std::string::npos) << mailboxes;
        EXPECT_TRUE(store.FolderByServerId("Vorhaben")) << "the server's mailbox is mirrored as any other";
        Doveadm({"mailbox", "delete", "Vorhaben"});
    }
}

// The user's changes to a folder come from another connection of the store than the run's,
// as in the program (the window's and the run's contexts): a record of the folder read
// before the run made its mailbox, renamed and saved afterwards (a folder dialog opened
// before the run), and a rename that lands while the run mirrors the server's list. Each
// rename reaches the server once; the folder keeps its mailbox and its new name, no second
// folder appears for the mailbox, and once deleted its mailbox goes as well.
TEST_P(ImapSynchronizerDovecotTest, FolderChangesFromAnotherConnectionReachTheServerOnce)
{
    struct TCase {
        const char* Name;
        bool WhileTheListIsMirrored; // else: saved from a record read before the mailbox was made
    };
    for (const TCase item : {TCase {"renamed from a record read before the run", false},
             TCase {"renamed while the list is mirrored", true}}) {
        SCOPED_TRACE(item.Name);
        TTempFolder storeFolder;
        TSqliteStore store(storeFolder.File("mailbox.db"));
        auto repository = std::make_shared<Testing::TUserActsBeforeServerId>(&store.Connection());
        store.Repository = repository;
        const Core::TEntityId accountId = store.AccountId;
        store.AddStandardFolders();
        TVelmoraDatabase window;
        window.Open(storeFolder.File("mailbox.db"), false, vwpBackground, "");
        auto user = TSqliteMailRepository::Create(&window.Connection());
        auto accounts = AccountsFor(accountId);
        TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());

        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = accountId;
        folder.DisplayName = "Vorhaben";
        folder.Kind = Domain::mfkCustom;
        user->CreateFolder(folder);
        const Domain::TMailFolder readBefore = folder;
        sync.SynchronizeAccount(accountId);
        ASSERT_EQ(sync.LastError(), "");
        ASSERT_NE(Mailboxes().find("Vorhaben\n"), std::string::npos) << Mailboxes();

        Domain::TMailFolder renamed = readBefore;
        renamed.DisplayName = "Vorhaben 2027";
        if (item.WhileTheListIsMirrored) {
            for (const auto& candidate : user->GetFolders(accountId))
                if (candidate.Id == folder.Id)
                    renamed = candidate;
            renamed.DisplayName = "Vorhaben 2027";
            repository->Before(folder.Id, [&] { user->UpdateFolder(renamed); });
            sync.SynchronizeAccount(accountId);
            ASSERT_TRUE(repository->Acted());
            EXPECT_EQ(sync.LastError(), "");
        } else
            user->UpdateFolder(renamed);
        std::vector<Domain::TMailFolder> custom;
        for (const auto& candidate : user->GetFolders(accountId))
            if (candidate.Kind == Domain::mfkCustom)
                custom.push_back(candidate);
        ASSERT_EQ(custom.size(), 1u);
        EXPECT_EQ(custom[0].DisplayName, "Vorhaben 2027");
        EXPECT_EQ(custom[0].ServerId, "Vorhaben");

        for (int run = 0; run < 2; ++run) {
            sync.SynchronizeAccount(accountId);
            EXPECT_EQ(sync.LastError(), "");
        }
        EXPECT_TRUE(user->GetPendingOperations(accountId).empty());
        const std::string mailboxes = Mailboxes();
        EXPECT_NE(mailboxes.find("Vorhaben 2027"), std::string::npos) << mailboxes;
        EXPECT_EQ(mailboxes.find("Vorhaben\n"), std::string::npos) << mailboxes;
        custom.clear();
        for (const auto& candidate : user->GetFolders(accountId))
            if (candidate.Kind == Domain::mfkCustom)
                custom.push_back(candidate);
        ASSERT_EQ(custom.size(), 1u);
        EXPECT_EQ(custom[0].Id, folder.Id);
        EXPECT_EQ(custom[0].DisplayName, "Vorhaben 2027");
        EXPECT_EQ(custom[0].ServerId, "Vorhaben 2027");
        // Saved once more from the first record, then deleted: its mailbox goes too.
        Domain::TMailFolder stale = readBefore;
        stale.DisplayName = "Vorhaben 2027";
        user->UpdateFolder(stale);
        user->DeleteFolder(folder.Id);
        sync.SynchronizeAccount(accountId);
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_EQ(Mailboxes().find("Vorhaben"), std::string::npos) << Mailboxes();
        for (const char* name : {"Vorhaben", "Vorhaben 2027"}) {
            std::string ignored;
            FPeer->Doveadm({"mailbox", "delete", "-u", TDovecotPeer::User, "-s", name}, &ignored);
        }
    }
}

// A message the outbox sent, in the account's local Sent folder, whose copy has not gone up.
Domain::TMailMessage SentWithoutItsCopy(
    const Core::TEntityId& AAccountId, const Core::TEntityId& ASentFolderId, const std::string& AMessageId)
{
    Domain::TMailMessage sent;
    sent.Id = Core::NewEntityId();
    sent.AccountId = AAccountId;
    sent.FolderId = ASentFolderId;
    sent.ConversationId = Core::NewEntityId();
    sent.InternetMessageId = AMessageId;
    sent.FromAddress = "testuser@example.test";
    sent.ToAddresses = "empfaenger@example.test";
    sent.Subject = "Gesendet";
    sent.BodyText = "Hallo";
    sent.SendState = Domain::mssSent;
    sent.SentUtc = Core::TDateTime::Encode(2026, 12, 1, 9, 0, 0);
    sent.ReceivedUtc = sent.SentUtc;
    return sent;
}

TEST_P(ImapSynchronizerDovecotTest, SentMessageIsAppendedOnce)
{
    const Domain::TMailMessage sent
        = SentWithoutItsCopy(AccountId(), Store().FolderOfKind(Domain::mfkSent)->Id, "<gesendet-1@velmora.local>");
    Store().Messages.push_back(sent);

    Full();
    EXPECT_EQ(Count("Sent"), 1);
    EXPECT_NE(Fetch("flags", "Sent").find("\\Seen"), std::string::npos);
    std::vector<Domain::TMailMessage> local = Store().InFolder(sent.FolderId);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].Id, sent.Id);
    EXPECT_FALSE(local[0].ServerId.empty());
    EXPECT_EQ(FSync->LastImportedCount(), 0);

    Full();
    EXPECT_EQ(Count("Sent"), 1);
    EXPECT_EQ(Store().InFolder(sent.FolderId).size(), 1u);
}

TEST_P(ImapSynchronizerDovecotTest, RunWithoutChangesFetchesNoMessageData)
{
    std::vector<std::string> messages;
    for (int i = 0; i < 30; ++i)
        messages.push_back(SyncMessage("m" + std::to_string(i)));
    SaveAll("INBOX", messages);
    std::vector<std::string> log;
    FSync->SetClientFactory([&](const TImapConnectOptions& AOptions) {
        auto socket = std::make_unique<TImapSocketTransport>();
        socket->Connect(AOptions.Host, AOptions.Port, AOptions.Security, AOptions.ConnectTimeoutMs, AOptions.ReadTimeoutMs);
        auto client = std::make_unique<TVelImapClient>(std::make_unique<TRecordingTransport>(std::move(socket), log));
        client->Open(AOptions.Security, AOptions.Host);
        return client;
    });
    Full();
    EXPECT_EQ(FSync->LastImportedCount(), 30);
    Incremental();
    log.clear();
    Incremental();
    EXPECT_EQ(FSync->LastImportedCount(), 0);
    std::string commands;
    for (const auto& line : log)
        commands += line + "\n";
    EXPECT_EQ(commands.find("BODY.PEEK"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("INTERNALDATE"), std::string::npos) << commands;
    int flagFetches = 0;
    for (const auto& line : log)
        if (line.find("UID FETCH") != std::string::npos && line.find("CHANGEDSINCE") == std::string::npos)
            ++flagFetches;
    if (std::string(GetParam().Name) == "Neither") {
        // Without CONDSTORE the newest 20 known messages have their flags read again.
        EXPECT_EQ(flagFetches, 20) << commands;
    } else {
        EXPECT_NE(commands.find("CHANGEDSINCE"), std::string::npos) << commands;
        EXPECT_EQ(flagFetches, 0) << commands;
    }
}

TEST_P(ImapSynchronizerDovecotTest, StoreRoundTripWithTheSqliteRepository)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    const Core::TEntityId accountId = store.AccountId;
    for (auto [name, kind] : {std::pair {"Entwürfe", Domain::mfkDrafts}, {"Gesendet", Domain::mfkSent},
             {"Junk-E-Mail", Domain::mfkJunk}, {"Archiv", Domain::mfkArchive}})
        store.AddFolder(name, kind);
    const Core::TEntityId trashId = store.AddFolder("Gelöscht", Domain::mfkDeleted);
    auto accounts = AccountsFor(accountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());

    for (const char* subject : {"lesen", "markieren", "verschieben", "loeschen", "fremd"})
        Save("INBOX", SyncMessage(subject));
    Save("INBOX", MessageWithAttachment("anlage", "bericht.pdf", "JVBERi0xLjQK"));
    // An answer keeps its thread headers, a folded References as one line.
    Save("INBOX", "From: sender@example.test\r\nTo: testuser@example.test\r\nSubject: antwort\r\n"
                  "Message-ID: <c@example.test>\r\nIn-Reply-To: <b@example.test>\r\n"
                  "References: <a@example.test>\r\n <b@example.test>\r\n\r\nText\r\n");
    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastImportedCount(), 7);
    std::map<std::string, Domain::TMailMessage> bySubject;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        bySubject[message.Subject] = message;
    ASSERT_EQ(bySubject.size(), 7u);
    EXPECT_EQ(bySubject["antwort"].InReplyTo, "<b@example.test>");
    const std::string references = bySubject["antwort"].References;
    EXPECT_EQ(references.find("<a@example.test>"), 0u) << references;
    EXPECT_NE(references.find("<b@example.test>"), std::string::npos) << references;
    EXPECT_EQ(bySubject["lesen"].References, "");
    std::vector<Domain::TMailAttachment> attachments = store.Repository->GetAttachments(bySubject["anlage"].Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(ReadAttachmentBytes(attachments[0].LocalPath).size(), 9u);

    // Local changes through the repository, which queues them; foreign \Deleted mail.
    Doveadm({"flags", "add", "\\Deleted", "mailbox", "INBOX", "uid", bySubject["fremd"].ServerId});
    store.Repository->SetReadState(bySubject["lesen"].Id, true);
    store.Repository->SetFlagState(bySubject["markieren"].Id, true);
    store.Repository->MoveMessage(bySubject["verschieben"].Id, trashId);
    store.Repository->DeleteMessage(bySubject["loeschen"].Id);
    ASSERT_EQ(store.Repository->GetPendingOperations(accountId).size(), 4u);
    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastError(), "");
    for (const auto& operation : store.Repository->GetPendingOperations(accountId))
        ADD_FAILURE() << "still queued: " << operation.Kind << " " << operation.LastError;
    const std::string inbox = Fetch("flags hdr.subject", "INBOX");
    EXPECT_EQ(inbox.find("verschieben"), std::string::npos) << inbox;
    EXPECT_EQ(inbox.find("loeschen"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("\\Deleted\nhdr.subject: fremd"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("\\Seen\nhdr.subject: lesen"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("\\Flagged\nhdr.subject: markieren"), std::string::npos) << inbox;
    EXPECT_EQ(Count("Trash"), 1);
    std::vector<Domain::TMailMessage> trash = store.Repository->GetMessages(trashId, "");
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].Subject, "verschieben");
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), 5u);

    // A further run changes nothing.
    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastImportedCount(), 0);
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), 5u);
    EXPECT_EQ(store.Repository->GetMessages(trashId, "").size(), 1u);
}

TEST_P(ImapSynchronizerDovecotTest, ReadMarksAndFlagsFollowTheServerOnceTheUsersChangeReachedIt)
{
    CheckReadMarksAndFlagsFollowTheServer(FAccount->Settings, FAccount->Vault, [&](TVelImapClient& AClient) {
        AClient.Connect({"localhost", FPeer->ImapsPort(), isecTls, 15'000, 30'000});
        AClient.Login(TDovecotPeer::User, TDovecotPeer::Password);
    });
}

// Dovecot's default namespace has no Archive and no Junk mailbox. A message filed into
// the local Archiv gets there on the server: the replay creates the mailbox first and moves the message, and a later run keeps
// it there. Before a move the window can have the mailbox made at once; a name the server
// refuses raises EImapFolderRefused and leaves the folder without a mailbox.
TEST_P(ImapSynchronizerDovecotTest, FilingIntoAStandardFolderTheServerLacksCreatesItsMailboxFirst)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    const Core::TEntityId accountId = store.AccountId;
    for (auto [name, kind] : {std::pair {"Entwürfe", Domain::mfkDrafts}, {"Gesendet", Domain::mfkSent},
             {"Gelöscht", Domain::mfkDeleted}})
        store.AddFolder(name, kind);
    const Core::TEntityId archiveId = store.AddFolder("Archiv", Domain::mfkArchive);
    const Core::TEntityId junkId = store.AddFolder("~Junk", Domain::mfkJunk);
    auto accounts = AccountsFor(accountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
    Save("INBOX", SyncMessage("ablegen"));
    Save("INBOX", SyncMessage("bleibt"));
    sync.SynchronizeAccount(accountId);
    ASSERT_EQ(sync.LastError(), "");
    auto folder = [&](const Core::TEntityId& AId) {
        for (const Domain::TMailFolder& candidate : store.Repository->GetFolders(accountId))
            if (candidate.Id == AId)
                return candidate;
        return Domain::TMailFolder {};
    };
    ASSERT_EQ(folder(archiveId).ServerId, "");
    ASSERT_EQ(Mailboxes().find("Archiv"), std::string::npos) << Mailboxes();
    std::map<std::string, Domain::TMailMessage> bySubject;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        bySubject[message.Subject] = message;
    ASSERT_EQ(bySubject.size(), 2u);

    store.Repository->MoveMessage(bySubject["ablegen"].Id, archiveId);
    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastError(), "");
    for (const auto& operation : store.Repository->GetPendingOperations(accountId))
        ADD_FAILURE() << "still queued: " << operation.Kind << " " << operation.LastError;
    EXPECT_EQ(folder(archiveId).ServerId, "Archiv");
    EXPECT_EQ(Count("Archiv"), 1);
    EXPECT_NE(Fetch("hdr.subject", "Archiv").find("ablegen"), std::string::npos);
    EXPECT_EQ(Fetch("hdr.subject", "INBOX").find("ablegen"), std::string::npos);
    // The next run leaves it there, locally and on the server.
    sync.SynchronizeAccount(accountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(store.Repository->GetMessages(archiveId, "").size(), 1u);
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), 1u);
    EXPECT_EQ(Count("Archiv"), 1);
    EXPECT_EQ(Count("INBOX"), 1);

    // Asked before a move: a folder that already has its mailbox is left alone, one the
    // server refuses ("~" cannot begin a mailbox name of Dovecot's file system layout) raises.
    sync.EnsureRemoteFolder(folder(archiveId));
    EXPECT_THROW(sync.EnsureRemoteFolder(folder(junkId)), EImapFolderRefused);
    EXPECT_EQ(folder(junkId).ServerId, "");
    EXPECT_EQ(store.Repository->GetPendingOperations(accountId).size(), 0u);
}

// A message moved into a user folder is listed there once, whatever UID it had before: its
// inbox UID may name another message of the target (here "i2" has UID 2 in the inbox, and
// UID 2 of "Projekte" is "p2"), or none (the empty "Leer"). The local row takes the UID the
// server gave it there (COPYUID, or a search by Message-ID where the server has no
// UIDPLUS), so neither the run of the folder that follows the move nor any later run
// lists it twice or takes it for another message.
TEST_P(ImapSynchronizerDovecotTest, AMessageMovedIntoAUserFolderIsListedThereOnce)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    Doveadm({"mailbox", "create", "Projekte", "Leer"});
    SaveAll("Projekte", {SyncMessage("p1"), SyncMessage("p2"), SyncMessage("p3")});
    SaveAll("INBOX", {SyncMessage("i1"), SyncMessage("i2"), SyncMessage("i3")});
    auto accounts = AccountsFor(store.AccountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const std::optional<Domain::TMailFolder> projects = store.FolderByServerId("Projekte");
    const std::optional<Domain::TMailFolder> empty = store.FolderByServerId("Leer");
    ASSERT_TRUE(projects && empty);
    // "subject:uid" of every local row of a folder, sorted.
    auto rows = [&](const Core::TEntityId& AFolderId) {
        std::vector<std::string> listed;
        for (const Domain::TMailMessage& message : store.Repository->GetMessages(AFolderId, ""))
            listed.push_back(message.Subject + ":" + message.ServerId);
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    // The same of the server's mailbox.
    auto serverRows = [&](const std::string& AMailbox) {
        std::vector<std::string> listed;
        const std::string output = Fetch("uid hdr.subject", AMailbox);
        for (size_t at = output.find("uid: "); at != std::string::npos; at = output.find("uid: ", at + 5)) {
            const std::string uid = output.substr(at + 5, output.find('\n', at) - at - 5);
            const size_t subject = output.find("hdr.subject: ", at);
            listed.push_back(output.substr(subject + 13, output.find('\n', subject) - subject - 13) + ":" + uid);
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    ASSERT_EQ(rows(projects->Id), (std::vector<std::string> {"p1:1", "p2:2", "p3:3"}));
    std::map<std::string, Domain::TMailMessage> inbox;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        inbox[message.Subject] = message;
    ASSERT_EQ(inbox["i2"].ServerId, "2");

    store.Repository->MoveMessage(inbox["i2"].Id, projects->Id);
    store.Repository->MoveMessage(inbox["i3"].Id, empty->Id);
    // The run of the target that the window asks for after a move, then full runs.
    sync.SynchronizeAccount(store.AccountId, projects->Id, false, Core::vmspNormal);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(rows(projects->Id), serverRows("Projekte"));
    EXPECT_EQ(rows(projects->Id).size(), 4u);
    EXPECT_EQ(rows(empty->Id), serverRows("Leer"));
    EXPECT_EQ(rows(empty->Id).size(), 1u);
    for (int run = 0; run < 2; ++run) {
        sync.SynchronizeAccount(store.AccountId);
        EXPECT_EQ(sync.LastError(), "");
        EXPECT_EQ(rows(projects->Id), serverRows("Projekte")) << "run " << run;
        EXPECT_EQ(rows(empty->Id), serverRows("Leer")) << "run " << run;
        EXPECT_EQ(rows(store.InboxId), serverRows("INBOX")) << "run " << run;
    }
    // On to the other folder and back again: once in each place.
    store.Repository->MoveMessage(inbox["i2"].Id, empty->Id);
    sync.SynchronizeAccount(store.AccountId, empty->Id, false, Core::vmspNormal);
    store.Repository->MoveMessage(inbox["i2"].Id, store.InboxId);
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(rows(projects->Id), serverRows("Projekte"));
    EXPECT_EQ(rows(empty->Id), serverRows("Leer"));
    EXPECT_EQ(rows(store.InboxId), serverRows("INBOX"));
    EXPECT_EQ(rows(store.InboxId).size(), 2u);
}

// A change of a message queued while its move is still queued names it by the UID it had
// where it came from; once the move is carried out that UID is nobody's or another
// message's in the target. Flags set and a deletion made after the move reach the moved
// message, and the target's own messages of those UIDs keep their flags and stay.
TEST_P(ImapSynchronizerDovecotTest, ChangesQueuedAfterAQueuedMoveReachTheMovedMessage)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    Doveadm({"mailbox", "create", "Projekte"});
    SaveAll("Projekte", {SyncMessage("p1"), SyncMessage("p2"), SyncMessage("p3")});
    SaveAll("INBOX", {SyncMessage("i1"), SyncMessage("i2"), SyncMessage("i3")});
    auto accounts = AccountsFor(store.AccountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const std::optional<Domain::TMailFolder> projects = store.FolderByServerId("Projekte");
    ASSERT_TRUE(projects);
    std::map<std::string, Domain::TMailMessage> inbox;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        inbox[message.Subject] = message;
    ASSERT_EQ(inbox["i2"].ServerId, "2");
    ASSERT_EQ(inbox["i3"].ServerId, "3");

    store.Repository->MoveMessage(inbox["i2"].Id, projects->Id);
    store.Repository->SetReadState(inbox["i2"].Id, true);
    store.Repository->SetFlagState(inbox["i2"].Id, true);
    store.Repository->MoveMessage(inbox["i3"].Id, projects->Id);
    store.Repository->DeleteMessage(inbox["i3"].Id);
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    // "subject flags" of the server's mailbox, one line per message, sorted.
    std::vector<std::string> listed;
    const std::string output = Fetch("hdr.subject flags", "Projekte");
    for (size_t at = output.find("hdr.subject: "); at != std::string::npos; at = output.find("hdr.subject: ", at + 1)) {
        const std::string subject = output.substr(at + 13, output.find('\n', at) - at - 13);
        const size_t flags = output.find("flags:", at);
        std::string line = output.substr(flags + 6, output.find('\n', flags) - flags - 6);
        listed.push_back(subject + " [" + std::string(Core::Trim(line)) + "]");
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> {"i2 [\\Flagged \\Seen]", "p1 []", "p2 []", "p3 []"})) << output;
    EXPECT_TRUE(store.Repository->GetPendingOperations(store.AccountId).empty());
}

// A server that marks mailboxes of its own as archive and junk (RFC 6154 §2) has them
// used: the standard folders take "Ablage" and "Spamverdacht" instead of the names of their
// kinds, a message filed there goes into them, no mailbox "Archiv" or "Junk-E-Mail" is made,
// and no second, mirrored folder lists them. Asked before a move, a standard folder without a
// mailbox takes the marked one instead of a new one.
TEST_P(ImapSynchronizerDovecotTest, TheMailboxesTheServerMarksAsArchiveAndJunkAreUsed)
{
    TDovecotPeer peer(GetParam().Capabilities,
        "  mailbox Ablage {\n    special_use = \\Archive\n    auto = create\n  }\n"
        "  mailbox Spamverdacht {\n    special_use = \\Junk\n    auto = create\n  }\n");
    ASSERT_EQ(peer.Problem(), "");
    Domain::TMailAccountSettings settings = FAccount->Settings;
    settings.IncomingPort = peer.ImapsPort();
    for (const char* subject : {"ablegen", "verdacht"}) {
        std::string output;
        ASSERT_EQ(peer.Doveadm({"save", "-u", TDovecotPeer::User, "-m", "INBOX"}, &output, SyncMessage(subject)), 0) << output;
    }
    auto mailboxes = [&] {
        std::string output;
        peer.Doveadm({"mailbox", "list", "-u", TDovecotPeer::User}, &output);
        return output;
    };
    auto count = [&](const std::string& AMailbox) {
        std::string output;
        peer.Doveadm({"fetch", "-u", TDovecotPeer::User, "hdr.subject", "mailbox", AMailbox}, &output);
        return output;
    };

    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    TIndyImapSynchronizer sync(AccountsWith(store.AccountId, settings), FAccount->Vault, store.Repository, FRoot.Path());
    // Before any run: the window asks for the archive's mailbox.
    sync.EnsureRemoteFolder(FolderById(store, FolderIdOfKind(store, Domain::mfkArchive)));
    EXPECT_EQ(FolderById(store, FolderIdOfKind(store, Domain::mfkArchive)).ServerId, "Ablage");
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const Domain::TMailFolder archive = FolderById(store, FolderIdOfKind(store, Domain::mfkArchive));
    const Domain::TMailFolder junk = FolderById(store, FolderIdOfKind(store, Domain::mfkJunk));
    EXPECT_EQ(archive.ServerId, "Ablage");
    EXPECT_EQ(junk.ServerId, "Spamverdacht");
    for (const Domain::TMailFolder& folder : store.Repository->GetFolders(store.AccountId))
        EXPECT_FALSE(folder.Kind == Domain::mfkCustom && (folder.ServerId == "Ablage" || folder.ServerId == "Spamverdacht"))
            << folder.DisplayName;

    std::map<std::string, Domain::TMailMessage> bySubject;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        bySubject[message.Subject] = message;
    store.Repository->MoveMessage(bySubject["ablegen"].Id, archive.Id);
    store.Repository->MoveMessage(bySubject["verdacht"].Id, junk.Id);
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_NE(count("Ablage").find("ablegen"), std::string::npos);
    EXPECT_NE(count("Spamverdacht").find("verdacht"), std::string::npos);
    const std::string listed = mailboxes();
    EXPECT_EQ(listed.find("Archiv\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Junk-E-Mail"), std::string::npos) << listed;
    EXPECT_EQ(store.Repository->GetMessages(archive.Id, "").size(), 1u);
    EXPECT_EQ(store.Repository->GetMessages(junk.Id, "").size(), 1u);
}

// Every column of every stored message, by message id.
std::map<std::string, std::map<std::string, std::string>> MessageRows(TSqliteConnection& AConnection)
{
    std::map<std::string, std::map<std::string, std::string>> rows;
    auto q = AConnection.Prepare("SELECT * FROM messages");
    while (q.Step()) {
        std::map<std::string, std::string>& row = rows[q.ColumnText("id")];
        for (int column = 0; column < q.ColumnCount(); ++column) {
            std::string value = "null";
            if (q.ColumnType(column) == sctBlob) {
                const std::vector<uint8_t> bytes = q.ColumnBlob(column);
                value = "blob:" + std::string(bytes.begin(), bytes.end());
            } else if (q.ColumnType(column) != sctNull)
                value = "value:" + q.ColumnText(column);
            row[q.ColumnName(column)] = std::move(value);
        }
    }
    return rows;
}

// A run over a folder whose messages changed flags on the server, lost one and gained
// one writes exactly this to the store: the rows of unchanged messages stay as they are
// in every column (a misdecoded subject too), a message whose flags changed gets its
// new flags, a new updated_utc and its subject and preview repaired, the expunged one
// is gone and the new one is there.
TEST_P(ImapSynchronizerDovecotTest, ResyncWritesOnlyTheChangedRows)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    for (auto [name, kind] : {std::pair {"Entwürfe", Domain::mfkDrafts}, {"Gesendet", Domain::mfkSent},
             {"Junk-E-Mail", Domain::mfkJunk}, {"Archiv", Domain::mfkArchive}, {"Gelöscht", Domain::mfkDeleted}})
        store.AddFolder(name, kind);
    auto accounts = AccountsFor(store.AccountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());

    const std::vector<std::string> subjects {"bleibt", "gelesen", "markiert", "weg", "auch"};
    std::vector<std::string> messages;
    for (const std::string& subject : subjects)
        messages.push_back(SyncMessage(subject));
    SaveAll("INBOX", messages);
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastImportedCount(), 5);
    std::map<std::string, Domain::TMailMessage> bySubject;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        bySubject[message.Subject] = message;
    ASSERT_EQ(bySubject.size(), 5u);

    // Texts stored misdecoded (UTF-8 read as Windows-1252), as older versions wrote them.
    TSqliteConnection& connection = store.Connection();
    const TStoredTextForm form = connection.StoredTextForm();
    for (const char* subject : {"bleibt", "gelesen"}) {
        auto q = connection.Prepare("UPDATE messages SET subject = :subject, preview = :preview WHERE id = :id");
        q.BindText(":subject", EncodeStoredText(std::string("Gr\xc3\x83\xc2\xbcn ") + subject, form));
        q.BindText(":preview", EncodeStoredText("Vorschau f\xc3\x83\xc2\xbcr " + std::string(subject), form));
        q.BindText(":id", bySubject[subject].Id);
        ASSERT_EQ(q.Execute(), 1);
    }
    auto before = MessageRows(connection);
    ASSERT_EQ(before.size(), 5u);

    Doveadm({"flags", "add", "\\Seen", "mailbox", "INBOX", "uid", bySubject["gelesen"].ServerId});
    Doveadm({"flags", "add", "\\Flagged", "mailbox", "INBOX", "uid", bySubject["markiert"].ServerId});
    Doveadm({"expunge", "mailbox", "INBOX", "uid", bySubject["weg"].ServerId});
    Save("INBOX", SyncMessage("neu"));
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(sync.LastImportedCount(), 1);
    auto after = MessageRows(connection);

    auto expected = before;
    expected.erase(bySubject["weg"].Id);
    auto& read = expected[bySubject["gelesen"].Id];
    read["is_read"] = "value:1";
    read["subject"] = "value:" + EncodeStoredText("Gr\xc3\xbcn gelesen", form);
    read["preview"] = "value:" + EncodeStoredText("Vorschau f\xc3\xbcr gelesen", form);
    auto& flagged = expected[bySubject["markiert"].Id];
    flagged["is_flagged"] = "value:1";
    for (const char* subject : {"gelesen", "markiert"}) {
        const std::string& id = bySubject[subject].Id;
        ASSERT_TRUE(after.count(id)) << subject;
        EXPECT_NE(after[id]["updated_utc"], before[id]["updated_utc"]) << subject;
        expected[id]["updated_utc"] = after[id]["updated_utc"];
    }
    std::string newId;
    for (const auto& [id, row] : after)
        if (!before.count(id))
            newId = id;
    ASSERT_FALSE(newId.empty());
    EXPECT_EQ(after[newId]["subject"], "value:" + EncodeStoredText("neu", form));
    expected[newId] = after[newId];
    for (const auto& [id, row] : expected) {
        ASSERT_TRUE(after.count(id)) << id;
        for (const auto& [column, value] : row)
            EXPECT_EQ(after[id][column], value) << id << " " << column;
    }
    EXPECT_EQ(after.size(), expected.size());
}

// The imports of one fetch batch commit together: a message the store refuses rolls back
// its own batch only, earlier batches stay, and the next run brings the rest.
TEST_P(ImapSynchronizerDovecotTest, FailedSaveRollsBackItsFetchBatchOnly)
{
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    auto accounts = AccountsFor(store.AccountId);
    TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
    std::vector<std::string> announced;
    sync.SetMessageImported([&](const Domain::TMailMessage& AMessage) { announced.push_back(AMessage.Subject); });

    const int count = static_cast<int>(ImapFetchBatchMessages) + 10;
    const int refused = static_cast<int>(ImapFetchBatchMessages) + 5;
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(SyncMessage(i == refused ? "kaputt" : "nachricht " + std::to_string(i)));
    SaveAll("INBOX", messages);
    TSqliteConnection& connection = store.Connection();
    connection.Execute("CREATE TRIGGER refuse_kaputt BEFORE INSERT ON messages WHEN new.subject = 'kaputt' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");

    try {
        sync.SynchronizeAccount(store.AccountId);
        ADD_FAILURE() << "the refused message did not end the run";
    } catch (const std::exception& AError) {
        EXPECT_NE(std::string(AError.what()).find("refused by the test"), std::string::npos) << AError.what();
    }
    // The first batch is in the store and was announced; none of the second.
    const auto saved = store.Repository->GetMessages(store.InboxId, "");
    EXPECT_EQ(saved.size(), ImapFetchBatchMessages);
    EXPECT_EQ(announced.size(), ImapFetchBatchMessages);
    EXPECT_EQ(sync.LastImportedCount(), static_cast<int>(ImapFetchBatchMessages));
    for (const auto& message : saved)
        EXPECT_NE(message.Subject, "nachricht " + std::to_string(count - 1));
    EXPECT_EQ(connection.QueryText("PRAGMA integrity_check"), "ok");

    connection.Execute("DROP TRIGGER refuse_kaputt");
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), static_cast<size_t>(count));
    EXPECT_EQ(announced.size(), static_cast<size_t>(count));
    // The index followed the committed rows only.
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "kaputt").size(), 1u);
    StoreTesting::CheckMessageSearchIndex(connection);
}

// What TInterruptingTransport saw; kept by the test, as the transport goes with its client.
struct TInterruptState {
    std::atomic<int> BodyFetches {0};
    std::atomic<bool> Interrupted {false};
    std::atomic<bool> Dropped {false};
};

// The socket transport that counts the message fetches the client writes (UID FETCH of
// BODY.PEEK[]) and, on the first read after the second of them -- the fetch that goes
// out ahead while the first batch is stored, read by the reader thread -- does
// AInterrupt once: the connection dropped (Dropped set: the next reads raise as the
// socket does for a connection that ended, bytes the server sent already are lost with
// it) or the run cancelled in the middle of it.
class TInterruptingTransport : public IImapTransport {
public:
    TInterruptingTransport(std::unique_ptr<IImapTransport> AInner, TInterruptState& AState, std::function<void()> AInterrupt)
        : FInner(std::move(AInner))
        , FState(AState)
        , FInterrupt(std::move(AInterrupt))
    {
    }
    void Write(std::string_view AData) override
    {
        if (AData.find("UID FETCH") != std::string_view::npos && AData.find("BODY.PEEK[]") != std::string_view::npos)
            ++FState.BodyFetches;
        FInner->Write(AData);
    }
    std::string Receive() override
    {
        if (FState.BodyFetches >= 2 && !FState.Interrupted.exchange(true)) {
            FInterrupt();
            if (FState.Dropped)
                FInner->Shutdown();
        }
        if (FState.Dropped)
            throw Core::EInvalidOperation("Die Verbindung zu localhost wurde beendet.");
        return FInner->Receive();
    }
    bool WaitReadable(int ATimeoutMs) override { return FInner->WaitReadable(ATimeoutMs); }
    void StartTls(const std::string& AHost) override { FInner->StartTls(AHost); }
    bool IsTls() const override { return FInner->IsTls(); }
    void Shutdown() override { FInner->Shutdown(); }

private:
    std::unique_ptr<IImapTransport> FInner;
    TInterruptState& FState;
    std::function<void()> FInterrupt;
};

size_t ThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The next batch's fetch is read by a thread of its own while the first batch is stored.
// A connection that drops under it fails the run with the connection's error once the
// first batch is committed; a cancel under it ends the run with what was stored before. Either way the folder's state stays where it was, no thread is left behind,
// and the next run brings the rest, each message once.
TEST_P(ImapSynchronizerDovecotTest, AFetchAheadThatBreaksOffKeepsTheStoreConsistent)
{
    struct TCase {
        const char* Name;
        bool Cancel;
    } cases[] = {{"connection dropped", false}, {"run cancelled", true}};
    const int count = static_cast<int>(ImapFetchBatchMessages) + 10;
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(SyncMessage("vorab " + std::to_string(i)));
    SaveAll("INBOX", messages);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder storeFolder;
        TSqliteStore store(storeFolder.File("mailbox.db"));
        store.AddStandardFolders();
        auto accounts = AccountsFor(store.AccountId);
        TIndyImapSynchronizer sync(accounts, FAccount->Vault, store.Repository, FRoot.Path());
        TInterruptState state;
        sync.SetClientFactory([&](const TImapConnectOptions& AOptions) {
            auto socket = std::make_unique<TImapSocketTransport>();
            socket->Connect(AOptions.Host, AOptions.Port, AOptions.Security, AOptions.ConnectTimeoutMs, AOptions.ReadTimeoutMs);
            auto client = std::make_unique<TVelImapClient>(std::make_unique<TInterruptingTransport>(std::move(socket), state, [&] {
                if (c.Cancel)
                    sync.Cancel();
                else
                    state.Dropped = true;
            }));
            client->Open(AOptions.Security, AOptions.Host);
            return client;
        });
        const size_t threadsBefore = ThreadCount();
        std::string error;
        try {
            sync.SynchronizeAccount(store.AccountId);
        } catch (const Core::Exception& AError) {
            error = AError.what();
        }
        EXPECT_TRUE(state.Interrupted);
        EXPECT_EQ(ThreadCount(), threadsBefore);
        const auto saved = store.Repository->GetMessages(store.InboxId, "");
        if (c.Cancel) {
            // Seen between two messages the run ends quietly; seen when the batch is
            // taken, the reader's abort is raised.
            EXPECT_TRUE(error.empty() || error == "Die IMAP-Verbindung wurde abgebrochen.") << error;
            EXPECT_LE(saved.size(), ImapFetchBatchMessages);
        } else {
            EXPECT_EQ(error, "Die Verbindung zu localhost wurde beendet.");
            EXPECT_EQ(sync.LastError(), error);
            EXPECT_EQ(saved.size(), ImapFetchBatchMessages);
        }
        EXPECT_EQ(sync.LastImportedCount(), static_cast<int>(saved.size()));
        // Only messages of the first batch, each whole.
        for (const auto& message : saved) {
            const int number = std::stoi(message.Subject.substr(6));
            EXPECT_LT(number, static_cast<int>(ImapFetchBatchMessages)) << message.Subject;
            EXPECT_THAT(message.BodyText, ::testing::HasSubstr("Hallo " + message.Subject));
        }
        Domain::TMailFolder inbox;
        ASSERT_TRUE(store.Repository->TryGetFolderByKind(store.AccountId, Domain::mfkInbox, inbox));
        EXPECT_EQ(inbox.SyncToken, "");
        TSqliteConnection& connection = store.Connection();
        EXPECT_EQ(connection.QueryText("PRAGMA integrity_check"), "ok");
        StoreTesting::CheckMessageSearchIndex(connection);

        TIndyImapSynchronizer again(accounts, FAccount->Vault, store.Repository, FRoot.Path());
        again.SynchronizeAccount(store.AccountId);
        EXPECT_EQ(again.LastError(), "");
        EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), static_cast<size_t>(count));
        EXPECT_EQ(again.LastImportedCount(), count - static_cast<int>(saved.size()));
        StoreTesting::CheckMessageSearchIndex(connection);
    }
}

// A message signed by a certificate that names its From address arrives with msmSign
// (its sender counts as verified); the same From unsigned, or signed by another address,
// with msmNone.
TEST_P(ImapSynchronizerDovecotTest, AValidSignatureOfTheFromAddressIsRecorded)
{
    if (!Testing::ProgramExists("openssl"))
        GTEST_SKIP() << "openssl is not installed (package openssl)";
    TTempFolder pkiFolder;
    Testing::TTestPki pki(pkiFolder.Path());
    const auto issue = [&](const std::string& AName, const std::string& AEmail) {
        Testing::TCertificateRequest request;
        request.CommonName = AEmail;
        request.Email = AEmail;
        request.IsServer = false;
        return pki.Issue(AName, request);
    };
    const std::string certificates = pkiFolder.File("certificates");
    std::filesystem::create_directories(certificates + "/authorities");
    std::filesystem::copy_file(pki.CaFile(), certificates + "/authorities/ca.pem");
    FSync->SetCertificateStore(std::make_shared<TSmimeCertificateStore>(certificates, nullptr));
    const auto signedBy = [&](const Testing::TTestIdentity& ASigner, const std::string& ASubject) {
        Testing::WriteFile(pkiFolder.File("entity.txt"), "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo " + ASubject + "\r\n");
        std::string log;
        EXPECT_EQ(Testing::RunProgram({"openssl", "cms", "-sign", "-signer", ASigner.CertFile, "-inkey", ASigner.KeyFile, "-crlfeol",
                      "-in", pkiFolder.File("entity.txt"), "-out", pkiFolder.File("signed.txt")},
                      &log),
            0)
            << log;
        return "From: Absender <sender@example.test>\r\nTo: testuser@example.test\r\nSubject: " + ASubject
            + "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + ASubject + "@example.test>\r\n"
            + Testing::ReadFile(pkiFolder.File("signed.txt"));
    };
    Save("INBOX", signedBy(issue("sender", "sender@example.test"), "signiert"));
    Save("INBOX", signedBy(issue("other", "other@example.test"), "fremd"));
    Save("INBOX", SyncMessage("unsigniert"));

    Full();
    ASSERT_EQ(FSync->LastError(), "");
    for (const auto& [subject, mode] : {std::pair("signiert", Domain::msmSign), std::pair("fremd", Domain::msmNone),
             std::pair("unsigniert", Domain::msmNone)}) {
        SCOPED_TRACE(subject);
        const Domain::TMailMessage* message = Store().BySubject(subject);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->SecurityMode, mode);
    }
    EXPECT_THAT(Store().BySubject("signiert")->BodyText, ::testing::HasSubstr("Hallo signiert"));
}

INSTANTIATE_TEST_SUITE_P(Capabilities, ImapSynchronizerDovecotTest, ::testing::ValuesIn(Variants),
    [](const ::testing::TestParamInfo<TVariant>& AInfo) { return std::string(AInfo.param.Name); });

// Cyrus announces CREATE-SPECIAL-USE (RFC 6154 §3), which Dovecot does not. A standard
// folder the server lacks is made there under the folder's own name and with its kind's
// attribute, so that other clients of the account know it: the archive asked for before a
// move from the window (a session of its own, which reads the signed-in capabilities), the
// junk folder by the replay of a queued move.
TEST(ImapSynchronizerCyrusTest, AStandardFolderTheServerLacksIsMadeWithItsSpecialUse)
{
    Testing::TCyrusPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TImapTestAccount account("127.0.0.1", peer.ImapPort(), "none", Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    // The server's mailboxes with their attributes, as "name:attribute attribute".
    auto listed = [&] {
        TVelImapClient client;
        client.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        client.Login(Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
        std::vector<TImapListResponse> mailboxes;
        EXPECT_TRUE(client.ListMailboxes(mailboxes));
        std::map<std::string, std::string> result;
        for (const TImapListResponse& mailbox : mailboxes) {
            std::string& attributes = result[mailbox.Name];
            for (const std::string& attribute : mailbox.Attributes)
                if (attribute != "\\HasNoChildren" && attribute != "\\HasChildren")
                    attributes += (attributes.empty() ? "" : " ") + attribute;
        }
        client.Logout();
        return result;
    };
    {
        TVelImapClient client;
        client.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        client.Login(Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
        ASSERT_TRUE(client.RefreshCapabilities());
        ASSERT_TRUE(client.Supports("CREATE-SPECIAL-USE"));
        for (const char* subject : {"ablegen", "verdacht"})
            ASSERT_TRUE(client.AppendMessage("INBOX", 0, {}, SyncMessage(subject)));
        client.Logout();
    }

    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    TTempFolder root;
    TIndyImapSynchronizer sync(AccountsWith(store.AccountId, account.Settings), account.Vault, store.Repository, root.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const Core::TEntityId archiveId = FolderIdOfKind(store, Domain::mfkArchive);
    const Core::TEntityId junkId = FolderIdOfKind(store, Domain::mfkJunk);
    ASSERT_EQ(FolderById(store, archiveId).ServerId, "");
    ASSERT_EQ(listed().count("Archiv"), 0u);

    sync.EnsureRemoteFolder(FolderById(store, archiveId));
    EXPECT_EQ(FolderById(store, archiveId).ServerId, "Archiv");
    std::map<std::string, std::string> mailboxes = listed();
    EXPECT_EQ(mailboxes["Archiv"], "\\Archive");

    std::map<std::string, Domain::TMailMessage> bySubject;
    for (auto& message : store.Repository->GetMessages(store.InboxId, ""))
        bySubject[message.Subject] = message;
    store.Repository->MoveMessage(bySubject["ablegen"].Id, archiveId);
    store.Repository->MoveMessage(bySubject["verdacht"].Id, junkId);
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    mailboxes = listed();
    EXPECT_EQ(mailboxes["Junk-E-Mail"], "\\Junk");
    EXPECT_EQ(mailboxes["Archiv"], "\\Archive");
    EXPECT_EQ(FolderById(store, junkId).ServerId, "Junk-E-Mail");
    // The next run finds each message once, where it was filed.
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    ASSERT_EQ(store.Repository->GetMessages(archiveId, "").size(), 1u);
    EXPECT_EQ(store.Repository->GetMessages(archiveId, "")[0].Subject, "ablegen");
    ASSERT_EQ(store.Repository->GetMessages(junkId, "").size(), 1u);
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), 0u);
}


// The same against Cyrus, whose CONDSTORE and QRESYNC are its own.
TEST(ImapSynchronizerCyrusTest, ReadMarksAndFlagsFollowTheServerOnceTheUsersChangeReachedIt)
{
    Testing::TCyrusPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TImapTestAccount account("127.0.0.1", peer.ImapPort(), "none", Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    CheckReadMarksAndFlagsFollowTheServer(account.Settings, account.Vault, [&](TVelImapClient& AClient) {
        AClient.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        AClient.Login(Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    });
}

// Cyrus answers a UID MOVE with COPYUID in an untagged OK (RFC 6851 §4.3): a message moved
// into a folder that holds mail is listed there once, under the UID Cyrus gave it, by the
// run that follows and by every later one.
TEST(ImapSynchronizerCyrusTest, AMessageMovedIntoAUserFolderIsListedThereOnce)
{
    Testing::TCyrusPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TImapTestAccount account("127.0.0.1", peer.ImapPort(), "none", Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    auto connect = [&](TVelImapClient& AClient) {
        AClient.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        AClient.Login(Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    };
    // "uid subject" of the mailbox's messages, sorted.
    auto serverRows = [&](const std::string& AMailbox) {
        TVelImapClient client;
        connect(client);
        std::vector<std::string> rows;
        std::vector<TImapFetchResponse> fetched;
        if (client.SelectMailbox(AMailbox) && client.MailboxInfo().Exists > 0) {
            EXPECT_TRUE(client.UidFetch("1:*", "(UID BODY.PEEK[HEADER.FIELDS (SUBJECT)])", fetched));
        }
        for (const TImapFetchResponse& item : fetched) {
            std::string subject;
            for (const auto& section : item.Sections)
                subject = section.Data;
            const size_t at = subject.find("Subject: ");
            subject = at == std::string::npos ? subject : subject.substr(at + 9, subject.find('\r', at) - at - 9);
            rows.push_back(std::to_string(item.Uid.value_or(0)) + " " + subject);
        }
        std::sort(rows.begin(), rows.end());
        client.Logout();
        return rows;
    };
    {
        TVelImapClient client;
        connect(client);
        ASSERT_TRUE(client.CreateMailbox("Projekte"));
        for (const char* subject : {"p1", "p2", "p3"})
            ASSERT_TRUE(client.AppendMessage("Projekte", 0, {}, SyncMessage(subject)));
        for (const char* subject : {"i1", "i2", "i3"})
            ASSERT_TRUE(client.AppendMessage("INBOX", 0, {}, SyncMessage(subject)));
        client.Logout();
    }
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    TTempFolder root;
    TIndyImapSynchronizer sync(AccountsWith(store.AccountId, account.Settings), account.Vault, store.Repository, root.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const std::optional<Domain::TMailFolder> projects = store.FolderByServerId("Projekte");
    ASSERT_TRUE(projects);
    auto rows = [&](const Core::TEntityId& AFolderId) {
        std::vector<std::string> listed;
        for (const Domain::TMailMessage& message : store.Repository->GetMessages(AFolderId, ""))
            listed.push_back(message.ServerId + " " + message.Subject);
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    ASSERT_EQ(rows(projects->Id), serverRows("Projekte"));
    for (const Domain::TMailMessage& message : store.Repository->GetMessages(store.InboxId, ""))
        if (message.Subject == "i2")
            store.Repository->MoveMessage(message.Id, projects->Id);
    sync.SynchronizeAccount(store.AccountId, projects->Id, false, Core::vmspNormal);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(rows(projects->Id), serverRows("Projekte"));
    EXPECT_EQ(rows(projects->Id).size(), 4u);
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(rows(projects->Id), serverRows("Projekte"));
    EXPECT_EQ(rows(store.InboxId), serverRows("INBOX"));
}
}

// A sent message's copy reaches the server's Sent mailbox in the run after its send, also
// on a server that has no such mailbox yet (Cyrus starts with INBOX alone): the mailbox is
// made with its special use, as other standard folders are, instead of waiting for a run
// that finds it.
TEST(ImapSynchronizerCyrusTest, ASentCopyReachesTheServerInTheFirstRun)
{
    Testing::TCyrusPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TImapTestAccount account("127.0.0.1", peer.ImapPort(), "none", Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
    TTempFolder storeFolder;
    TSqliteStore store(storeFolder.File("mailbox.db"));
    store.AddStandardFolders();
    const Core::TEntityId sentId = FolderIdOfKind(store, Domain::mfkSent);
    const Domain::TMailMessage sent = SentWithoutItsCopy(store.AccountId, sentId, "<gesendet-cyrus@velmora.local>");
    store.Repository->SaveMessage(sent);

    TTempFolder root;
    TIndyImapSynchronizer sync(AccountsWith(store.AccountId, account.Settings), account.Vault, store.Repository, root.Path());
    sync.SynchronizeAccount(store.AccountId);
    ASSERT_EQ(sync.LastError(), "");
    const std::string remote = FolderById(store, sentId).ServerId;
    ASSERT_FALSE(remote.empty());
    {
        TVelImapClient client;
        client.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        client.Login(Testing::TCyrusPeer::User, Testing::TCyrusPeer::Password);
        ASSERT_TRUE(client.SelectMailbox(remote));
        std::vector<uint32_t> uids;
        ASSERT_TRUE(client.UidSearchAll(uids));
        EXPECT_EQ(uids.size(), 1u);
        client.Logout();
    }
    std::vector<Domain::TMailMessage> local = store.Repository->GetMessages(sentId, "");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].Id, sent.Id);
    EXPECT_FALSE(local[0].ServerId.empty());

    // The next run adds no second copy.
    sync.SynchronizeAccount(store.AccountId);
    EXPECT_EQ(sync.LastError(), "");
    EXPECT_EQ(store.Repository->GetMessages(sentId, "").size(), 1u);
}
}
