#pragma once

// What the steps of one IMAP account run share: the connected client, the account's
// store, the remote folder list of the run (kept current by the upload when it creates,
// copies or renames mailboxes), the account's attachment root, the sent-message
// candidates read once per run, the cancellation test and the import callback.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Imap/ImapSyncPolicy.h"
#include "Infrastructure/Mail/MovedMessages.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::Infrastructure {

class TSmimeCertificateStore;

class TVelImapClient;
class TSentMessageCandidates;

struct TImapRunContext {
    TVelImapClient& Client;
    Application::IMailRepository& Mails;
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    // LIST names of the run, in the server's order.
    std::vector<std::string> RemoteFolders;
    // The hierarchy separator of the server, 0 when it has none.
    char Separator = 0;
    // Full path of the account's attachment root.
    std::string AttachmentRoot;
    TSentMessageCandidates* SentCandidates = nullptr;
    std::function<bool()> IsCancelled;
    Application::TMailImportedCallback MessageImported;
    // Messages newly stored in this run.
    int ImportedCount = 0;
    // Where the signatures of received messages are checked; none: not checked.
    const TSmimeCertificateStore* Certificates = nullptr;
    // The listed mailboxes marked with the special use of a standard folder.
    TImapSpecialUseFolders SpecialUseFolders;
    // The messages the upload had the server move, with the id each had before and has now
    // in its target (empty: not learnt), for the changes of the same pass queued after them.
    TMovedMessages MovedMessages;

    bool Cancelled() const { return IsCancelled && IsCancelled(); }
};

}
