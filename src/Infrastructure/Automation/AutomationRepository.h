#pragma once

// TSqliteAutomationRepository: what the user sets up to sort mail, over one open store
// file (module Velmora.Infrastructure.AutomationRepository): colour categories and
// their assignment to messages (categories, message_categories), client-side mail
// rules (mail_rules) and quick steps (quick_steps). One object implements
// IQuickStepRepository, IRuleRepository and ICategoryRepository.
//
// On the profile database one instance serves all three; inside a mailbox store an
// instance serves as category repository for that file's copy of the categories and
// the assignments of its messages.
//
// Conventions:
// - Texts are stored as given. Colours are the unsigned 32-bit ARGB value as a
//   non-negative integer and read back as its low 32 bits; enumerations are stored by
//   ordinal and read back as the low byte of the stored integer.
// - Reads take no lock. Every write holds the file's write lease, at the connection's
//   registered priority, for its whole run. No method opens an explicit transaction: a
//   save is an UPDATE of the row in place followed, when it changed nothing, by an
//   INSERT. Every value is a bound named parameter; columns are read by name.
// - Identifier checks of the saves happen before the lease is taken; deletes and
//   assignments do not check ids, and an id without a row is no error.
// - A quick step without a category stores NULL in category_id (the column's foreign
//   key accepts NULL or an existing category); NULL reads back as an empty CategoryId.
// - Engine errors (a duplicate category name, an assignment to a message or category
//   the file does not hold) pass to the caller unchanged.
//
// An instance belongs to the thread whose context owns the connection. The connection
// is not owned and must outlive the repository.

#include "Application/Contracts.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqliteAutomationRepository
    : public Application::IQuickStepRepository
    , public Application::IRuleRepository
    , public Application::ICategoryRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteAutomationRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteAutomationRepository> Create(TSqliteConnection* AConnection);

    // ---- ICategoryRepository
    // Ordered by name without regard to case.
    std::vector<Domain::TCategory> GetCategories() override;
    std::vector<Domain::TCategory> GetMessageCategories(const Core::TEntityId& AMessageId) override;
    // One entry per given id, in the given order: the names of the message's categories
    // in case-insensitive name order joined by ", " (empty without categories). Asks
    // the store once per 400 distinct ids.
    std::vector<std::string> GetMessageCategoryTexts(const std::vector<Core::TEntityId>& AMessageIds) override;
    // Raises EArgumentException "Category ID must be a GUID.".
    void SaveCategory(const Domain::TCategory& ACategory) override;
    void DeleteCategory(const Core::TEntityId& ACategoryId) override;
    void AssignToMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) override;
    void RemoveFromMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) override;

    // ---- IRuleRepository
    // Ordered by sort order, then name without regard to case.
    std::vector<Domain::TMailRule> GetRules() override;
    // Raises EArgumentException "Rule ID must be a GUID.".
    void SaveRule(const Domain::TMailRule& ARule) override;
    void DeleteRule(const Core::TEntityId& ARuleId) override;

    // ---- IQuickStepRepository
    // Ordered by sort order, then name without regard to case.
    std::vector<Domain::TQuickStep> GetQuickSteps() override;
    // Raises EArgumentException "QuickStep ID must be a GUID.".
    void SaveQuickStep(const Domain::TQuickStep& AQuickStep) override;
    void DeleteQuickStep(const Core::TEntityId& AQuickStepId) override;

    // Ids per category-text query.
    static constexpr size_t CategoryTextBatchSize = 400;

private:
    TSqliteConnection* FConnection;
};

}
