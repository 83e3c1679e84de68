#pragma once

// The upload step of an IMAP account run, before anything is fetched: copies of mail
// sent by SMTP are appended to the server's Sent mailbox (once: a copy whose
// Message-ID the server already has only takes over its UID), and the account's queue
// of pending mail operations is replayed as IMAP commands. Removing messages uses UID
// MOVE or UID EXPUNGE when the server offers them (RFC 6851, RFC 4315), so that mail
// another client marked \Deleted stays where it is.
//
// Each operation ends completed or failed (kept with its error and a raised attempt
// count); one failure does not stop the replay.

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"

#include <string>
#include <vector>

namespace Velmora::Application {
class IMailRepository;
}

namespace Velmora::Infrastructure {

class TVelImapClient;
struct TImapRunContext;

// The run's account's folder AId as the store holds it now; false when it is gone.
bool TryFolder(TImapRunContext& ARun, const Core::TEntityId& AId, Domain::TMailFolder& AFolder);

// The first local folder of the kind; raises EInvalidOperation "Der lokale
// Standardordner %d fehlt." with the kind's number.
Domain::TMailFolder ImapLocalFolderOfKind(
    Application::IMailRepository& AMails, const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind);

// UID SEARCH HEADER Message-ID; AUid the last UID found as text, else empty. The
// result tells whether the search itself succeeded.
bool UidSearchByMessageId(TVelImapClient& AClient, const std::string& AMessageId, std::string& AUid);

void UploadLocalSentCopies(TImapRunContext& ARun);
void UploadPendingImapOperations(TImapRunContext& ARun);

// The remote name a local folder should have (its trimmed display name below its
// parent's ServerId).
std::string RemoteNameForFolder(TImapRunContext& ARun, const Domain::TMailFolder& AFolder);
bool EnsureRemoteFolder(TImapRunContext& ARun, const std::string& ARemoteName);
// LIST of the run: the names, the mailboxes marked with a special use and the separator
// into the run context; false when the server refused it.
bool ListRemoteFolders(TImapRunContext& ARun);
// Gives a local folder without a remote one its mailbox on the server: a standard folder
// takes a listed mailbox the server marks with its special use (RFC 6154 §2); otherwise
// the remote name (RemoteNameForFolder) is created when the server does not list it, with
// its kind's special-use attribute where the server can take one (CREATE-SPECIAL-USE,
// RFC 6154 §3). The folder then keeps that name as its ServerId. Returns the name; raises
// EImapFolderRefused when the server refuses.
std::string EnsureRemoteFolderOf(TImapRunContext& ARun, Domain::TMailFolder& AFolder);

// The server refused to create a mailbox.
class EImapFolderRefused : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};
// ARetried: a run that ended on its way tried the copy before (see the definition).
// ALeftOut: mailboxes below ASource that are no part of the copy, with those below them.
bool CopyRemoteFolderTree(TImapRunContext& ARun, const std::string& ASource, const std::string& ATarget, bool ARetried,
    const std::vector<std::string>& ALeftOut = {});
bool DeleteRemoteFolderTree(TImapRunContext& ARun, const std::string& AName, bool AKeepFolder);
bool PurgeSelectedFolder(TImapRunContext& ARun);
void RenameLocalFolderPaths(TImapRunContext& ARun, const std::string& AOldName, const std::string& ANewName);
void RenameListedFolders(TImapRunContext& ARun, const std::string& AOldName, const std::string& ANewName);

}
