/*
 * Maps categories, mail rules and quick steps between domain records and the rows of one SQLite
 * connection. A read steps a prepared query and fills records by column name through the small
 * helpers below. A save checks the id, takes the write lease and hands a binder to UpdateOrInsert,
 * which applies it to the UPDATE and, when no row matched, to the INSERT; both SQL texts of a save
 * therefore have to name the same parameters. Deletes and category assignments are single
 * statements under the same kind of lease. Nothing is cached between calls, so a read sees what
 * the connection sees at that moment.
 */
#include "Infrastructure/Automation/AutomationRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// The caller supplies the message, so the exception tells which kind of record had the malformed
// id.
void RequireEntityId(const Core::TEntityId& AId, const char* AMessage)
{
    if (!Core::IsEntityId(AId))
        throw Core::EArgumentException(AMessage);
}

// Colours are stored as the non-negative integer of the unsigned ARGB value.
uint32_t ColumnColor(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    // The detour through uint64_t makes the mask work on unsigned bits: a stored 4294901760 reads
    // as 0xFFFF0000, and a stored -1 would read as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(AStatement.ColumnInteger(AColumn)) & 0xFFFFFFFFu);
}

// Enumerations are read back as the low byte of the stored ordinal.
template <typename TKind>
TKind ColumnKind(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    // The mask bounds the ordinal to 0..255 before the cast: a stored 2 stays 2, and a stored 258
    // also gives 2.
    return static_cast<TKind>(AStatement.ColumnInteger(AColumn) & 0xFF);
}

// Writes a row in place when it exists, otherwise inserts it: rows are never deleted
// and inserted again, so rows that refer to them through cascading keys survive.
template <typename TBind>
void UpdateOrInsert(TSqliteConnection& AConnection, std::string_view AUpdateSql, std::string_view AInsertSql, TBind ABind)
{
    auto update = AConnection.Prepare(AUpdateSql);
    // The binder may run twice, once per statement, so it has to bind the complete parameter set
    // each time and must not use up its source record.
    ABind(update);
    // A positive count is taken as proof that the row exists. SQLite counts a matched row even
    // when the new values equal the old ones, so saving an unchanged record ends here and does not
    // run into its own id with the INSERT.
    if (update.Execute() > 0)
        return;
    // Reached when no row has the id. The lease taken by the caller spans both statements, so
    // another writer that takes the lease cannot add the row in between.
    auto insert = AConnection.Prepare(AInsertSql);
    ABind(insert);
    insert.Execute();
}

// Shared by both category queries. Columns are found by name, so their order in the SELECT is
// free, but a query passed here has to return id, name, color and shortcut.
TCategory ReadCategory(const TSqliteStatement& AStatement)
{
    TCategory category;
    category.Id = AStatement.ColumnText("id");
    category.Name = AStatement.ColumnText("name");
    category.Color = ColumnColor(AStatement, "color");
    category.Shortcut = AStatement.ColumnText("shortcut");
    return category;
}

}

TSqliteAutomationRepository::TSqliteAutomationRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    // Refusing a null pointer here is what lets the methods dereference FConnection without
    // testing it.
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

// Ownership is shared because the context hands out the same object under several of its
// interfaces.
std::shared_ptr<TSqliteAutomationRepository> TSqliteAutomationRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteAutomationRepository>(AConnection);
}

// ---- Categories ----------------------------------------------------------------------

std::vector<TCategory> TSqliteAutomationRepository::GetCategories()
{
    std::vector<TCategory> result;
    auto query = FConnection->Prepare("SELECT id,name,color,shortcut FROM categories ORDER BY name COLLATE NOCASE");
    while (query.Step())
        result.push_back(ReadCategory(query));
    return result;
}

// The inner join starts from the assignments of the message, so an unknown message id or a message
// without categories gives an empty list.
std::vector<TCategory> TSqliteAutomationRepository::GetMessageCategories(const Core::TEntityId& AMessageId)
{
    std::vector<TCategory> result;
    auto query = FConnection->Prepare(
        "SELECT c.id,c.name,c.color,c.shortcut FROM categories c JOIN message_categories mc ON mc.category_id=c.id "
        "WHERE mc.message_id=:message_id ORDER BY c.name COLLATE NOCASE");
    query.BindText(":message_id", AMessageId);
    while (query.Step())
        result.push_back(ReadCategory(query));
    return result;
}

// Works in three passes: number the distinct ids, collect one text per number batch by batch, then
// spread the texts over the positions. For the ids A, B, A the distinct list is A, B,
// slotOfPosition is 0, 1, 0, and the result is text A, text B, text A.
std::vector<std::string> TSqliteAutomationRepository::GetMessageCategoryTexts(const std::vector<Core::TEntityId>& AMessageIds)
{
    std::vector<std::string> result(AMessageIds.size());
    // Leaves before any SQL is built; an empty input asks nothing of the store.
    if (AMessageIds.empty())
        return result;

    // Each distinct id is asked for once, in the order of its first occurrence, and its
    // text goes to every position it holds. (Asking for a repeated id in two batches
    // would return its rows twice and list every name twice.)
    std::vector<Core::TEntityId> distinct;
    std::unordered_map<Core::TEntityId, size_t> slotOfId;
    std::vector<size_t> slotOfPosition(AMessageIds.size());
    for (size_t i = 0; i < AMessageIds.size(); ++i) {
        // try_emplace keeps an existing entry, so a repeated id gets the slot of its first
        // occurrence. For a new id, distinct.size() is read before the push_back below and is
        // exactly the index the id will have there.
        auto [entry, inserted] = slotOfId.try_emplace(AMessageIds[i], distinct.size());
        if (inserted)
            distinct.push_back(AMessageIds[i]);
        slotOfPosition[i] = entry->second;
    }

    std::vector<std::string> texts(distinct.size());
    // With 900 distinct ids the batches start at 0, 400 and 800 and hold 400, 400 and 100 ids;
    // std::min shortens the last one.
    for (size_t start = 0; start < distinct.size(); start += CategoryTextBatchSize) {
        const size_t count = std::min(CategoryTextBatchSize, distinct.size() - start);
        std::string sql = "SELECT mc.message_id,c.name FROM message_categories mc JOIN categories c ON "
                          "c.id=mc.category_id WHERE mc.message_id IN (";
        // Only placeholder names go into the SQL; the ids are bound as values further down. Two
        // ids give ":message_0" and ":message_1", and the numbering starts at 0 again for the next
        // batch because that prepares its own statement.
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                sql += "\n,";
            sql += "\n:message_" + std::to_string(i);
        }
        // The name order inside a message is the order in which the loop below appends. Since an
        // id sits in one batch only, its text is complete and sorted after that batch.
        sql += "\n) ORDER BY mc.message_id,c.name COLLATE NOCASE";

        auto query = FConnection->Prepare(sql);
        for (size_t i = 0; i < count; ++i)
            query.BindText(":message_" + std::to_string(i), distinct[start + i]);
        while (query.Step()) {
            // Rows come back in id order, not in the order of the request, so each one is led to
            // its slot by its id.
            const auto slot = slotOfId.find(query.ColumnText("message_id"));
            if (slot == slotOfId.end())
                continue;
            std::string& text = texts[slot->second];
            // The separator goes in front of a name once the text has content, so "Red" and "Work"
            // become "Red, Work" with nothing trailing.
            if (!text.empty())
                text += ", ";
            text += query.ColumnText("name");
        }
    }

    // Copied and not moved, because several positions may share one slot.
    for (size_t i = 0; i < AMessageIds.size(); ++i)
        result[i] = texts[slotOfPosition[i]];
    return result;
}

void TSqliteAutomationRepository::SaveCategory(const TCategory& ACategory)
{
    RequireEntityId(ACategory.Id, "Category ID must be a GUID.");

    // The lease has to be a named local: a temporary would be destroyed at the end of this line,
    // before the statements run.
    const auto lease = AcquireWriteLease(FConnection);
    UpdateOrInsert(*FConnection, "UPDATE categories SET name=:name,color=:color,shortcut=:shortcut WHERE id=:id",
        "INSERT INTO categories(id,name,color,shortcut) VALUES (:id,:name,:color,:shortcut)",
        [&](TSqliteStatement& statement) {
            // Widening the unsigned colour to 64 bits keeps it non-negative even with the top bit
            // set: 0xFF000000 is stored as 4278190080.
            statement.BindText(":id", ACategory.Id)
                .BindText(":name", ACategory.Name)
                .BindInteger(":color", static_cast<int64_t>(ACategory.Color))
                .BindText(":shortcut", ACategory.Shortcut);
        });
}

// Touches the categories table alone; what becomes of assignments and quick steps that refer to
// the category is left to the foreign keys.
void TSqliteAutomationRepository::DeleteCategory(const Core::TEntityId& ACategoryId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM categories WHERE id=:id").BindText(":id", ACategoryId).Execute();
}

void TSqliteAutomationRepository::AssignToMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId)
{
    const auto lease = AcquireWriteLease(FConnection);
    // OR IGNORE turns a pair that violates a uniqueness constraint into a no-op. In SQLite it does
    // not cover foreign key violations, so those still raise an error.
    FConnection
        ->Prepare("INSERT OR IGNORE INTO message_categories(message_id,category_id) VALUES (:message_id,:category_id)")
        .BindText(":message_id", AMessageId)
        .BindText(":category_id", ACategoryId)
        .Execute();
}

void TSqliteAutomationRepository::RemoveFromMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM message_categories WHERE message_id=:message_id AND category_id=:category_id")
        .BindText(":message_id", AMessageId)
        .BindText(":category_id", ACategoryId)
        .Execute();
}

// ---- Rules ---------------------------------------------------------------------------

std::vector<TMailRule> TSqliteAutomationRepository::GetRules()
{
    std::vector<TMailRule> result;
    auto query = FConnection->Prepare(
        "SELECT id,name,is_enabled,sort_order,condition_kind,condition_value,action_kind,action_value,stop_processing "
        "FROM mail_rules ORDER BY sort_order,name COLLATE NOCASE");
    while (query.Step()) {
        // emplace_back returns the new element, which is then filled in place.
        TMailRule& rule = result.emplace_back();
        rule.Id = query.ColumnText("id");
        rule.Name = query.ColumnText("name");
        rule.IsEnabled = query.ColumnBoolean("is_enabled");
        rule.SortOrder = static_cast<int32_t>(query.ColumnInteger("sort_order"));
        rule.ConditionKind = ColumnKind<TRuleConditionKind>(query, "condition_kind");
        rule.ConditionValue = query.ColumnText("condition_value");
        rule.ActionKind = ColumnKind<TRuleActionKind>(query, "action_kind");
        rule.ActionValue = query.ColumnText("action_value");
        rule.StopProcessing = query.ColumnBoolean("stop_processing");
    }
    return result;
}

namespace {

// Binds the nine parameters that both statements of SaveRule name; ":id" is the search key in the
// UPDATE and a value in the INSERT. A new column has to be added here, in both SQL texts and in
// GetRules.
void BindRule(TSqliteStatement& AStatement, const TMailRule& ARule)
{
    AStatement.BindText(":id", ARule.Id)
        .BindText(":name", ARule.Name)
        .BindInteger(":is_enabled", BoolToSqlInteger(ARule.IsEnabled))
        .BindInteger(":sort_order", ARule.SortOrder)
        .BindInteger(":condition_kind", static_cast<int64_t>(ARule.ConditionKind))
        .BindText(":condition_value", ARule.ConditionValue)
        .BindInteger(":action_kind", static_cast<int64_t>(ARule.ActionKind))
        .BindText(":action_value", ARule.ActionValue)
        .BindInteger(":stop_processing", BoolToSqlInteger(ARule.StopProcessing));
}

}

void TSqliteAutomationRepository::SaveRule(const TMailRule& ARule)
{
    RequireEntityId(ARule.Id, "Rule ID must be a GUID.");

    const auto lease = AcquireWriteLease(FConnection);
    UpdateOrInsert(*FConnection,
        "UPDATE mail_rules SET name=:name,is_enabled=:is_enabled,sort_order=:sort_order,condition_kind=:condition_kind,"
        "condition_value=:condition_value,action_kind=:action_kind,action_value=:action_value,"
        "stop_processing=:stop_processing WHERE id=:id",
        "INSERT INTO mail_rules(id,name,is_enabled,sort_order,condition_kind,condition_value,action_kind,action_value,"
        "stop_processing) VALUES (:id,:name,:is_enabled,:sort_order,:condition_kind,:condition_value,:action_kind,"
        ":action_value,:stop_processing)",
        [&](TSqliteStatement& statement) { BindRule(statement, ARule); });
}

void TSqliteAutomationRepository::DeleteRule(const Core::TEntityId& ARuleId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM mail_rules WHERE id=:id").BindText(":id", ARuleId).Execute();
}

// ---- Quick steps ---------------------------------------------------------------------

std::vector<TQuickStep> TSqliteAutomationRepository::GetQuickSteps()
{
    std::vector<TQuickStep> result;
    auto query = FConnection->Prepare(
        "SELECT id,name,sort_order,action_kind,target_folder_kind,category_id,forward_to FROM quick_steps "
        "ORDER BY sort_order,name COLLATE NOCASE");
    while (query.Step()) {
        TQuickStep& step = result.emplace_back();
        step.Id = query.ColumnText("id");
        step.Name = query.ColumnText("name");
        step.SortOrder = static_cast<int32_t>(query.ColumnInteger("sort_order"));
        step.ActionKind = ColumnKind<TQuickStepActionKind>(query, "action_kind");
        // Read whatever the action is, just as it is stored, so a save after a load keeps the
        // folder kind even for a step that does not use it.
        step.TargetFolderKind = ColumnKind<TMailFolderKind>(query, "target_folder_kind");
        step.CategoryId = query.ColumnText("category_id"); // NULL reads as ""
        step.ForwardTo = query.ColumnText("forward_to");
    }
    return result;
}

namespace {

// ":category_id" is bound on both paths below. An empty string is not NULL to SQLite, so the
// foreign key would look for a category with an empty id.
void BindQuickStep(TSqliteStatement& AStatement, const TQuickStep& AQuickStep)
{
    AStatement.BindText(":id", AQuickStep.Id)
        .BindText(":name", AQuickStep.Name)
        .BindInteger(":sort_order", AQuickStep.SortOrder)
        .BindInteger(":action_kind", static_cast<int64_t>(AQuickStep.ActionKind))
        .BindInteger(":target_folder_kind", static_cast<int64_t>(AQuickStep.TargetFolderKind))
        .BindText(":forward_to", AQuickStep.ForwardTo);
    // No category is NULL: the foreign key accepts it, and deleting a category leaves
    // the same value behind.
    if (AQuickStep.CategoryId.empty())
        AStatement.BindNull(":category_id");
    else
        AStatement.BindText(":category_id", AQuickStep.CategoryId);
}

}

void TSqliteAutomationRepository::SaveQuickStep(const TQuickStep& AQuickStep)
{
    RequireEntityId(AQuickStep.Id, "QuickStep ID must be a GUID.");

    const auto lease = AcquireWriteLease(FConnection);
    UpdateOrInsert(*FConnection,
        "UPDATE quick_steps SET name=:name,sort_order=:sort_order,action_kind=:action_kind,"
        "target_folder_kind=:target_folder_kind,category_id=:category_id,forward_to=:forward_to WHERE id=:id",
        "INSERT INTO quick_steps(id,name,sort_order,action_kind,target_folder_kind,category_id,forward_to) VALUES "
        "(:id,:name,:sort_order,:action_kind,:target_folder_kind,:category_id,:forward_to)",
        [&](TSqliteStatement& statement) { BindQuickStep(statement, AQuickStep); });
}

void TSqliteAutomationRepository::DeleteQuickStep(const Core::TEntityId& AQuickStepId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM quick_steps WHERE id=:id").BindText(":id", AQuickStepId).Execute();
}

}
