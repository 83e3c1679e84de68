#pragma once

// TConversationService carries out the conversation commands of the mail module: ignore a
// conversation (its messages go to Deleted Items, and so does every later message of it),
// stop ignoring it, and clean it up (move every message whose own text is repeated in a
// later message of the conversation to Deleted Items). ApplyIgnoreToIncoming is the check
// that the synchronizers' import path runs for every new message.
//
// A conversation is identified by the messages' ConversationId (a valid entity id) within
// one account: conversation ids are not always scoped to an account, so ignoring and
// cleaning up touch only messages of the selected message's account.
//
// Belongs to one context and thread.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Application {

struct TConversationCleanupResult {
    int32_t ExaminedCount = 0;
    int32_t RemovedCount = 0;
    int32_t PreservedCount = 0;
};

class TConversationService {
public:
    // Raises EArgumentNilException "Conversation-service dependencies must not be nil.".
    TConversationService(std::shared_ptr<IMailRepository> AMails, std::shared_ptr<IOutlookFeatureRepository> AOutlook);

    // Marks the conversation ignored for the message's account and moves its messages of
    // that account to Deleted Items. Raises EArgumentException without a valid account or
    // conversation id, EInvalidOperation when the account has no Deleted Items folder.
    void IgnoreConversation(const Domain::TMailMessage& AMessage);
    // Messages already moved stay in Deleted Items.
    void StopIgnoringConversation(const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId);
    // True when the message belongs to an ignored conversation of its account and the
    // account has a Deleted Items folder; the message is then moved there (unless it lies
    // there already) and its FolderId set. Raises nothing of its own.
    bool ApplyIgnoreToIncoming(Domain::TMailMessage& AMessage);
    // Moves the redundant older messages of the conversation (of the message's account) to
    // Deleted Items. A failure part-way leaves the messages moved so far there.
    TConversationCleanupResult CleanupConversation(const Domain::TMailMessage& AMessage);

    // The text of a message that a later message would repeat when quoting it: the plain
    // body (or the HTML without markup), blanks collapsed, lower case. With AOwnBodyOnly
    // quoted parts, quoted header blocks and quoted lines are cut away as well.
    static std::string ComparableBody(const Domain::TMailMessage& AMessage, bool AOwnBodyOnly);

private:
    std::shared_ptr<IMailRepository> FMails;
    std::shared_ptr<IOutlookFeatureRepository> FOutlook;

    Domain::TMailFolder DeletedItemsFolder(const Core::TEntityId& AAccountId);
    bool MayBeRemoved(const Domain::TMailMessage& AMessage);
};

}
