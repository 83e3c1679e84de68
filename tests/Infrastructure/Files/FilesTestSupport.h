#pragma once

// Helpers of the message-file tests: a split profile of the test's own (encrypted
// profile and mailbox files, protected attachment folder), a stored message with
// attachments, and the independent readers of tests/Infrastructure/Files/peers that
// report what they found in a written file as JSON.

#include "../Context/ContextTestSupport.h"
#include "../Net/TestPeers.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Velmora::Infrastructure::FilesTesting {

inline std::string FilePeerScript() { return std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/file_peer.py"; }

inline bool FilePeerHas(const std::string& AModule)
{
    return Testing::RunProgram({"/usr/bin/python3", "-c", "import " + AModule}) == 0;
}

// What the reader of that kind ("eml", "csv", "ics", "msg") found in the file.
inline nlohmann::json ReadWithFilePeer(const std::string& AKind, const std::string& AFile)
{
    std::string output;
    const int status = Testing::RunProgram({"/usr/bin/python3", FilePeerScript(), AKind, AFile}, &output);
    EXPECT_EQ(status, 0) << output;
    const size_t start = output.find('{');
    return start == std::string::npos ? nlohmann::json::object() : nlohmann::json::parse(output.substr(start), nullptr, false);
}

// A profile with one IMAP account whose folders exist; attachments of the account go
// below its protected attachment root.
struct TFilesProfile : ContextTesting::TSplitProfile {
    TFilesProfile()
    {
        Open();
        Account = ContextTesting::AddAccount(*Context, "imap");
        Context->FAccountRepository->EnsureDefaultCalendar(Account.Id);
        Inbox = ContextTesting::FolderOfKind(*Context, Account.Id, Domain::mfkInbox);
        Archive = ContextTesting::FolderOfKind(*Context, Account.Id, Domain::mfkArchive);
        // Opening the mailbox store registers the attachment key.
        Context->FMailRepository->GetFolders(Account.Id);
        Root = Context->AttachmentRootForAccount(Account.Id);
    }
    Application::IMailRepository& Mails() { return *Context->FMailRepository; }

    // A stored attachment whose file is written through the attachment protection.
    Domain::TMailAttachment AddAttachment(const Domain::TMailMessage& AMessage, const std::string& AName,
        const std::string& AType, const std::string& AContent, const std::string& AContentId = {})
    {
        Domain::TMailAttachment a;
        a.Id = Core::NewEntityId();
        a.MessageId = AMessage.Id;
        a.FileName = AName;
        a.ContentType = AType;
        a.ContentId = AContentId;
        a.IsInline = !AContentId.empty();
        a.LocalPath = WriteMessageAttachmentFile(Root, AMessage.Id, AName, AContent);
        a.SizeBytes = static_cast<int64_t>(AContent.size());
        Mails().SaveAttachment(a);
        return a;
    }

    Domain::TMailFolder Inbox;
    Domain::TMailFolder Archive;
    std::string Root;
};

// A received message of the inbox with both bodies, Cc and Bcc.
inline Domain::TMailMessage NewStoredMessage(TFilesProfile& AProfile, const std::string& ASubject)
{
    Domain::TMailMessage m;
    m.Id = Core::NewEntityId();
    m.AccountId = AProfile.Account.Id;
    m.FolderId = AProfile.Inbox.Id;
    m.ConversationId = Core::NewEntityId();
    m.InternetMessageId = "<" + Core::NewEntityId() + "@example.test>";
    m.FromName = "Kim Berger";
    m.FromAddress = "kim@example.test";
    m.ToAddresses = "Lou Ahrens <lou@example.test>";
    m.CcAddresses = "cc@example.test";
    m.BccAddresses = "bcc@example.test";
    m.Subject = ASubject;
    m.BodyText = "Hallo Lou,\r\nanbei das Bild.";
    m.BodyHtml = "<p>Hallo Lou,</p><p><img src=\"cid:bild1@example.test\"></p>";
    m.BodyKind = Domain::mbkHtml;
    m.Preview = "Hallo Lou, anbei das Bild.";
    m.ReceivedUtc = Core::TDateTime::Encode(2026, 3, 14, 9, 26, 53);
    m.SentUtc = m.ReceivedUtc;
    m.IsRead = true;
    AProfile.Mails().SaveMessage(m);
    return m;
}

}
