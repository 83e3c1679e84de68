/*
 * Tests how a message fetched from the server's Sent folder is matched to the copy stored locally.
 * LocalCopy and ServerCopy build such a pair with the same content in different spelling, and the
 * tests change the fields they are about before calling the comparison helpers or
 * ReconcileSentMessage. A match can come from the message id or from a heuristic over recipients,
 * subject and time. The last test runs the same data with and without a cache and compares the
 * results.
 */
#include "Infrastructure/Imap/SentMessageReconciliation.h"

#include "InMemoryMailRepository.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailMessage;
using Testing::TInMemoryMailRepository;

const Core::TEntityId SentAccount = "6f1c9a52-0000-4000-8000-000000000001";
const Core::TEntityId SentFolder = "00000000-0000-4000-8000-00000000000c";
const Core::TEntityId InboxFolder = "00000000-0000-4000-8000-00000000000a";

struct TFixture {
    TInMemoryMailRepository Repository;
    TFixture()
    {
        Domain::TMailFolder sent;
        sent.Id = SentFolder;
        sent.AccountId = SentAccount;
        sent.Kind = Domain::mfkSent;
        Repository.Folders.push_back(sent);
        Domain::TMailFolder inbox = sent;
        inbox.Id = InboxFolder;
        inbox.Kind = Domain::mfkInbox;
        Repository.Folders.push_back(inbox);
    }
};

// The empty ServerId marks a copy not yet tied to a server message. Without AMessageId, just the
// heuristic can match it.
TMailMessage LocalCopy(const std::string& AId, const std::string& AMessageId = {})
{
    TMailMessage m;
    m.Id = AId;
    m.AccountId = SentAccount;
    m.FolderId = SentFolder;
    m.InternetMessageId = AMessageId;
    m.SendState = Domain::mssSent;
    m.Subject = "Angebot";
    m.ToAddresses = "Max Muster <MAX@EXAMPLE.COM>; b@example.com";
    m.SentUtc = Core::TDateTime::Encode(2024, 5, 1, 10, 0, 0);
    return m;
}

TMailMessage ServerCopy(const std::string& AMessageId = {}, const std::string& AUid = "42")
{
    TMailMessage m;
    // Derived from account and UID, so the same UID gives the same Id again.
    m.Id = Core::StableEntityId("imap-message:" + SentAccount, AUid);
    m.AccountId = SentAccount;
    m.FolderId = SentFolder;
    m.ServerId = AUid;
    m.InternetMessageId = AMessageId;
    m.Subject = " ANGEBOT ";
    m.ToAddresses = "b@example.com, mailto:max@example.com";
    m.SentUtc = Core::TDateTime::Encode(2024, 5, 1, 10, 10, 0);
    return m;
}

TEST(SentMessageReconciliationTest, RecipientLists)
{
    EXPECT_EQ(NormalizeRecipientList("Max Muster <MAX@EXAMPLE.COM>; b@example.com"),
        NormalizeRecipientList("b@example.com, mailto:max@example.com"));
    EXPECT_EQ(NormalizeRecipientList("Max Muster <MAX@EXAMPLE.COM>; b@example.com"), "b@example.com;max@example.com");
    // The empty entry disappears, and the prefix, brackets and space are stripped, but duplicates
    // stay: two spellings of one address give two entries.
    EXPECT_EQ(NormalizeRecipientList("<mailto: A@x>;;a@x"), "a@x;a@x");
    EXPECT_EQ(NormalizeRecipientList("\"Doe, \"\"J\"\"\" <j@x>"), "\"doe; \"\"j\"\"\";j@x");
    EXPECT_EQ(NormalizeRecipientList(""), "");
    // Two lists without recipients are equal, whereas two blank message ids do not match, since a
    // missing id identifies nothing.
    EXPECT_TRUE(SameRecipientList("", " ; "));
    EXPECT_TRUE(SameInternetMessageId(" <A@B> ", "<a@b>"));
    EXPECT_FALSE(SameInternetMessageId(" ", " "));
}

TEST(SentMessageReconciliationTest, HeuristicMatch)
{
    TMailMessage local = LocalCopy("00000000-0000-4000-8000-000000000201");
    TMailMessage server = ServerCopy();
    EXPECT_TRUE(LooksLikeSameSentMessage(local, server)); // exactly 600 s apart
    server.SentUtc = server.SentUtc.AddSeconds(1);
    EXPECT_FALSE(LooksLikeSameSentMessage(local, server));
    // Equal times rule out the time limit, so ServerId alone decides here. The fields are reset in
    // turn below so that one cause is tested at a time.
    server.SentUtc = local.SentUtc;
    local.ServerId = "7";
    EXPECT_FALSE(LooksLikeSameSentMessage(local, server));
    local.ServerId = "";
    local.CcAddresses = "c@x";
    EXPECT_FALSE(LooksLikeSameSentMessage(local, server));
    local.CcAddresses = "";
    local.SentUtc = Core::TDateTime();
    EXPECT_FALSE(LooksLikeSameSentMessage(local, server));
}

TEST(SentMessageReconciliationTest, NothingToDo)
{
    TFixture f;
    f.Repository.Messages.push_back(LocalCopy("00000000-0000-4000-8000-000000000201", "<m@x>"));
    // Message id and folder would match; a server id of one space counts as none.
    TMailMessage blank = ServerCopy("<m@x>", " ");
    EXPECT_FALSE(ReconcileSentMessage(&f.Repository, blank));
    TMailMessage inbox = ServerCopy("<m@x>");
    inbox.FolderId = InboxFolder;
    TMailMessage before = inbox;
    EXPECT_FALSE(ReconcileSentMessage(&f.Repository, inbox));
    EXPECT_EQ(inbox, before);
    EXPECT_FALSE(ReconcileSentMessage(nullptr, inbox));
    // The three refusals come before the folder's messages are read.
    EXPECT_EQ(f.Repository.SyncStateReads, 0);
}

TEST(SentMessageReconciliationTest, MessageIdTakesOverTheLocalCopy)
{
    TFixture f;
    TMailMessage local = LocalCopy("00000000-0000-4000-8000-000000000201", "<m@x>");
    local.HasAttachments = true;
    f.Repository.Messages.push_back(local);
    TMailMessage server = ServerCopy("<M@X>");
    ASSERT_TRUE(ReconcileSentMessage(&f.Repository, server));
    // The server copy takes over the local Id, so saving it replaces the stored local message
    // instead of adding a second one. That is why nothing has to be deleted.
    EXPECT_EQ(server.Id, local.Id);
    EXPECT_EQ(server.SendState, Domain::mssSent);
    EXPECT_TRUE(server.HasAttachments);
    EXPECT_TRUE(f.Repository.DeletedMessageIds.empty());
}

TEST(SentMessageReconciliationTest, MessageIdOnACopyWithAnotherServerIdDoesNotMatch)
{
    TFixture f;
    TMailMessage local = LocalCopy("00000000-0000-4000-8000-000000000201", "<m@x>");
    // Already tied to UID 17, while the server copy has UID 42: same message id, but another
    // server message.
    local.ServerId = "17";
    f.Repository.Messages.push_back(local);
    TMailMessage server = ServerCopy("<m@x>");
    EXPECT_FALSE(ReconcileSentMessage(&f.Repository, server));
    // ... unless the heuristic finds exactly one other copy.
    f.Repository.Messages.push_back(LocalCopy("00000000-0000-4000-8000-000000000202"));
    server = ServerCopy("<m@x>");
    ASSERT_TRUE(ReconcileSentMessage(&f.Repository, server));
    EXPECT_EQ(server.Id, "00000000-0000-4000-8000-000000000202");
    // Two copies that fit the heuristic match neither.
    f.Repository.Messages.push_back(LocalCopy("00000000-0000-4000-8000-000000000203"));
    // The match above overwrote server.Id, so a fresh copy is needed. Nothing was saved, so copy
    // 202 is still free and fits as well as 203.
    server = ServerCopy("<m@x>");
    EXPECT_FALSE(ReconcileSentMessage(&f.Repository, server));
}

TEST(SentMessageReconciliationTest, StoredServerCopyRemovesItsLocalDuplicate)
{
    TFixture f;
    TMailMessage server = ServerCopy("<m@x>");
    server.SendState = Domain::mssSent;
    // The server copy is already stored under its own Id, so it keeps that Id and the local copy
    // is the one to be removed.
    f.Repository.Messages.push_back(server);
    TMailMessage duplicate = LocalCopy("00000000-0000-4000-8000-000000000201", "<m@x>");
    f.Repository.Messages.push_back(duplicate);
    Domain::TMailAttachment attachment;
    attachment.Id = "00000000-0000-4000-8000-000000000301";
    attachment.MessageId = duplicate.Id;
    attachment.FileName = "a.pdf";
    f.Repository.Attachments.push_back(attachment);
    ASSERT_TRUE(ReconcileSentMessage(&f.Repository, server));
    EXPECT_EQ(f.Repository.DeletedMessageIds, (std::vector<std::string> {duplicate.Id}));
    // The attachment has to move to the surviving message, or it would point to a deleted one.
    EXPECT_EQ(f.Repository.Attachments.at(0).MessageId, server.Id);
    EXPECT_TRUE(server.HasAttachments);
    EXPECT_EQ(server.Id, ServerCopy().Id);
}

// Many server copies of one run: the cache reads the Sent folder once and gives the
// same answers as reading it per message.
TEST(SentMessageReconciliationTest, CandidatesAreReadOncePerRun)
{
    auto seed = [](TFixture& AFixture) {
        for (int i = 0; i < 50; ++i) {
            char id[40];
            // Twelve padded digits make a 36-character Id, which fits the buffer with its
            // terminator: i = 7 ends in 000000001007.
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", 1000 + i);
            TMailMessage local = LocalCopy(id, i % 2 ? "<m" + std::to_string(i) + "@x>" : "");
            // Subjects repeat after 25, an odd number, so two copies sharing one differ in kind:
            // copy 1 has <m1@x> and copy 26 has no message id, both with S1.
            local.Subject = "S" + std::to_string(i % 25); // even ones: heuristic, in pairs after the first pass
            AFixture.Repository.Messages.push_back(local);
        }
    };
    auto serverCopies = [] {
        std::vector<TMailMessage> copies;
        for (int i = 0; i < 60; ++i) {
            // Message ids repeat after 50: copy 51 brings <m1@x> again under UID 151, after copy 1
            // has used it under UID 101.
            TMailMessage server = ServerCopy(i % 2 ? "<m" + std::to_string(i % 50) + "@x>" : "", std::to_string(100 + i));
            server.Subject = "S" + std::to_string(i % 25);
            server.ToAddresses = "b@example.com; max@example.com";
            copies.push_back(server);
        }
        return copies;
    };
    TFixture plain;
    TFixture cached;
    seed(plain);
    seed(cached);
    TSentMessageCandidates candidates(cached.Repository);
    for (TMailMessage server : serverCopies()) {
        TMailMessage other = server;
        bool a = ReconcileSentMessage(&plain.Repository, server);
        // Saved at once so that the next read sees this match. The cache reads just once and has
        // to keep track of such changes itself.
        plain.Repository.SaveMessage(server);
        bool b = ReconcileSentMessage(candidates, other);
        cached.Repository.SaveMessage(other);
        EXPECT_EQ(a, b) << server.ServerId;
        EXPECT_EQ(server, other);
    }
    EXPECT_EQ(plain.Repository.Messages, cached.Repository.Messages);
    EXPECT_EQ(plain.Repository.DeletedMessageIds, cached.Repository.DeletedMessageIds);
    EXPECT_EQ(plain.Repository.SyncStateReads, 60);
    EXPECT_EQ(cached.Repository.SyncStateReads, 1);
}

}
}
