#pragma once

// Sent-message matching: a message the user sent exists as the local copy the outbox
// moved into the Sent folder and as the server's copy a synchronizer brings in. Before
// a server copy from a Sent folder is stored, ReconcileSentMessage finds the local
// copy it stands for (same Message-ID, or one unique copy with the same subject,
// recipients and a sent time at most ten minutes apart), so that the store keeps one.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// The candidates of a run, read once per account instead of once per stored message.
// Reconciling through the cache keeps it as re-reading the store would find it: the
// duplicates it deletes leave it, and the server copy, which the caller saves next, is
// entered under its (possibly taken-over) id. A caller that deletes or moves messages
// of a Sent folder by other means reports them with Forget, or calls Invalidate.
class TSentMessageCandidates {
public:
    explicit TSentMessageCandidates(Application::IMailRepository& ARepository);

    std::vector<Domain::TMailMessage>& Candidates(const Core::TEntityId& AAccountId);
    bool IsSentFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId);
    void Forget(const Core::TEntityId& AMessageId);
    // Enters or replaces a message saved into a Sent folder.
    void Remember(const Domain::TMailMessage& AMessage);
    void Invalidate();
    Application::IMailRepository& Repository() { return FRepository; }

private:
    Application::IMailRepository& FRepository;
    std::map<Core::TEntityId, std::vector<Domain::TMailMessage>> FCandidates;
    std::map<Core::TEntityId, std::vector<Core::TEntityId>> FSentFolders;
};

// True when a local sent message was matched; may change AServerCopy's Id, SendState
// and HasAttachments and delete local duplicates. The caller then saves the server copy.
bool ReconcileSentMessage(Application::IMailRepository* ARepository, Domain::TMailMessage& AServerCopy);
// The same with the candidates of a run.
bool ReconcileSentMessage(TSentMessageCandidates& ACandidates, Domain::TMailMessage& AServerCopy);

bool IsSentFolder(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId);
std::vector<Domain::TMailMessage> SentFolderMessages(Application::IMailRepository& ARepository,
    const Core::TEntityId& AAccountId);
bool SameInternetMessageId(std::string_view A, std::string_view B);
std::string NormalizeRecipientList(std::string_view AText);
bool SameRecipientList(std::string_view A, std::string_view B);
bool LooksLikeSameSentMessage(const Domain::TMailMessage& ALocalCopy, const Domain::TMailMessage& AServerCopy);
void AdoptSentAttachments(Application::IMailRepository& ARepository, const Domain::TMailMessage& ALocalCopy,
    Domain::TMailMessage& AServerCopy);

}
