#pragma once

// TMailRuleEngine applies the user's client-side rules to one message: every enabled rule
// whose condition holds acts on the message record in the repository's order, later rules
// seeing the effects of earlier ones, until a matching rule stops the processing. Category
// assignments are stored at once; the read state, the flag and the folder are written
// once at the end, and only where they changed.
//
// A move rule whose target is no number is left without effect (the rules dialog always
// stores the target kind's number; any other text is damaged data, and moving the mail
// into some arbitrary folder would hide it).
//
// Belongs to one context and thread; no state between calls.

#include "Application/Contracts.h"

#include <memory>

namespace Velmora::Application {

class TMailRuleEngine {
public:
    // Raises EArgumentNilException "Rule engine dependencies must not be nil." for a
    // missing repository.
    TMailRuleEngine(std::shared_ptr<IRuleRepository> ARules, std::shared_ptr<ICategoryRepository> ACategories,
        std::shared_ptr<IMailRepository> AMails);

    // Applies the rules to AMessage (changed in place) and stores the outcome. A missing
    // target folder raises EInvalidOperation "Der Zielordner %d wurde nicht gefunden.";
    // then nothing but the category assignments made before is written.
    void ProcessMessage(Domain::TMailMessage& AMessage);

    // Whether the rule's condition holds for the message.
    static bool Matches(const Domain::TMailRule& ARule, const Domain::TMailMessage& AMessage);

private:
    std::shared_ptr<IRuleRepository> FRules;
    std::shared_ptr<ICategoryRepository> FCategories;
    std::shared_ptr<IMailRepository> FMails;

    Core::TEntityId FolderOfKind(const Core::TEntityId& AAccountId, int32_t AKind);
    void AssignCategory(const Domain::TMailMessage& AMessage, const Core::TEntityId& ACategoryId);
};

}
