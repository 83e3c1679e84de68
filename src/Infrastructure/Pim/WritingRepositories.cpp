/*
 * Loads and stores signatures and writing templates as rows of two tables, over one borrowed
 * connection. Reads turn each row into a record in the order the query sets. Saves check the
 * record, take the write lease and then run their statements inside a transaction, clearing a
 * default flag across its group before the row itself is written. Signatures are saved with an
 * upsert; templates are updated and, if no row was hit, inserted by the helper that the
 * replacement of a whole set also uses.
 */
#include "Infrastructure/Pim/WritingRepositories.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Runs inside the caller's transaction. The insert has no conflict clause, so it is called only
// once the update found no row with the id, or after the account's old rows were deleted. The
// account comes from AAccountId, not from the template; both callers pass the same value as the
// template holds.
void InsertTemplate(TSqliteConnection& AConnection, const TWritingTemplate& ATemplate, const Core::TEntityId& AAccountId)
{
    AConnection
        .Prepare("INSERT INTO writing_templates(id,account_id,template_kind,name,body_html,body_text,is_default,"
                 "sort_order) VALUES (:id,:account_id,:kind,:name,:body_html,:body_text,:is_default,:sort_order)")
        .BindText(":id", ATemplate.Id)
        .BindText(":account_id", AAccountId)
        .BindInteger(":kind", ATemplate.Kind)
        .BindText(":name", Core::Trim(ATemplate.Name))
        .BindText(":body_html", ATemplate.BodyHtml)
        .BindText(":body_text", ATemplate.BodyText)
        .BindInteger(":is_default", BoolToSqlInteger(ATemplate.IsDefault))
        .BindInteger(":sort_order", ATemplate.SortOrder)
        .Execute();
}

}

// ---- Signatures -------------------------------------------------------------------------

TSqliteSignatureRepository::TSqliteSignatureRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    // Checked here because the other methods use FConnection without testing it.
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

std::shared_ptr<TSqliteSignatureRepository> TSqliteSignatureRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteSignatureRepository>(AConnection);
}

std::vector<TMailSignature> TSqliteSignatureRepository::GetSignatures(const Core::TEntityId& AAccountId)
{
    std::vector<TMailSignature> result;
    // Only the default for new messages affects the order. If "Alpha" is the reply default and
    // "Zeta" the default for new messages, Zeta comes first and Alpha follows by name.
    auto query = FConnection->Prepare(
        "SELECT * FROM signatures WHERE account_id=:account_id ORDER BY is_default_new DESC,name COLLATE NOCASE");
    query.BindText(":account_id", AAccountId);
    // An account without rows skips the loop and gets an empty list. Each record is filled in
    // place, and its reference is not used after the next one is added.
    while (query.Step()) {
        TMailSignature& signature = result.emplace_back();
        signature.Id = query.ColumnText("id");
        signature.AccountId = query.ColumnText("account_id");
        signature.Name = query.ColumnText("name");
        signature.BodyHtml = query.ColumnText("body_html");
        signature.BodyText = query.ColumnText("body_text");
        signature.IsDefaultNew = query.ColumnBoolean("is_default_new");
        signature.IsDefaultReply = query.ColumnBoolean("is_default_reply");
    }
    return result;
}

void TSqliteSignatureRepository::SaveSignature(const TMailSignature& ASignature)
{
    // Thrown before the lease is taken, so a rejected record touches neither the lease nor the
    // table.
    if (!Core::IsEntityId(ASignature.Id) || !Core::IsEntityId(ASignature.AccountId))
        throw Core::EArgumentException("Signature IDs must be GUIDs.");
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        // The update hits the whole account, including the signature being saved, so it must come
        // before the upsert that sets the flag again; in reverse order it would wipe the new
        // default. With A as default, saving B as default gives A 0 and B 1. Saving A with the
        // flag off clears only A, which leaves the account without a default.
        if (ASignature.IsDefaultNew)
            FConnection->Prepare("UPDATE signatures SET is_default_new=0 WHERE account_id=:account_id")
                .BindText(":account_id", ASignature.AccountId)
                .Execute();
        // Independent of the step above: a signature with both flags runs both updates, and one
        // with only this flag leaves the default for new messages where it was.
        if (ASignature.IsDefaultReply)
            FConnection->Prepare("UPDATE signatures SET is_default_reply=0 WHERE account_id=:account_id")
                .BindText(":account_id", ASignature.AccountId)
                .Execute();
        // The upsert also overwrites account_id, so saving a known id under another account moves
        // the signature there. The flags cleared above are those of the account in the record,
        // which is the one the row ends up in.
        FConnection
            ->Prepare("INSERT INTO signatures(id,account_id,name,body_html,body_text,is_default_new,is_default_reply) "
                      "VALUES (:id,:account_id,:name,:body_html,:body_text,:is_default_new,:is_default_reply) "
                      "ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,name=excluded.name,"
                      "body_html=excluded.body_html,body_text=excluded.body_text,"
                      "is_default_new=excluded.is_default_new,is_default_reply=excluded.is_default_reply")
            .BindText(":id", ASignature.Id)
            .BindText(":account_id", ASignature.AccountId)
            .BindText(":name", ASignature.Name)
            .BindText(":body_html", ASignature.BodyHtml)
            .BindText(":body_text", ASignature.BodyText)
            .BindInteger(":is_default_new", BoolToSqlInteger(ASignature.IsDefaultNew))
            .BindInteger(":is_default_reply", BoolToSqlInteger(ASignature.IsDefaultReply))
            .Execute();
    });
}

void TSqliteSignatureRepository::DeleteSignature(const Core::TEntityId& ASignatureId)
{
    const auto lease = AcquireWriteLease(FConnection);
    // One statement, so no explicit transaction is opened. An unknown id deletes nothing and is no
    // error here. If the default is deleted, no other signature takes its place.
    FConnection->Prepare("DELETE FROM signatures WHERE id=:id").BindText(":id", ASignatureId).Execute();
}

// ---- Writing templates ------------------------------------------------------------------

TSqliteWritingTemplateRepository::TSqliteWritingTemplateRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    // Same guard as for signatures: later calls use the pointer unchecked.
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

std::shared_ptr<TSqliteWritingTemplateRepository> TSqliteWritingTemplateRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteWritingTemplateRepository>(AConnection);
}

std::vector<TWritingTemplate> TSqliteWritingTemplateRepository::GetTemplates(
    const Core::TEntityId& AAccountId, TWritingTemplateKind AKind)
{
    std::vector<TWritingTemplate> result;
    // Sort order decides before the name, so with no default an item "Zeta" with sort order 1
    // precedes "Alpha" with sort order 2.
    auto query = FConnection->Prepare("SELECT * FROM writing_templates WHERE account_id=:account_id AND "
                                      "template_kind=:kind ORDER BY is_default DESC,sort_order,name COLLATE NOCASE");
    query.BindText(":account_id", AAccountId).BindInteger(":kind", AKind);
    while (query.Step()) {
        TWritingTemplate& item = result.emplace_back();
        item.Id = query.ColumnText("id");
        item.AccountId = query.ColumnText("account_id");
        // Only the low eight bits are kept, so a stored 258 would be read as 2. The query has
        // already limited the rows to the kind asked for.
        item.Kind = static_cast<TWritingTemplateKind>(query.ColumnInteger("template_kind") & 0xFF);
        item.Name = query.ColumnText("name");
        item.BodyHtml = query.ColumnText("body_html");
        item.BodyText = query.ColumnText("body_text");
        item.IsDefault = query.ColumnBoolean("is_default");
        item.SortOrder = static_cast<int32_t>(query.ColumnInteger("sort_order"));
    }
    return result;
}

void TSqliteWritingTemplateRepository::SaveTemplate(const TWritingTemplate& ATemplate)
{
    if (!Core::IsEntityId(ATemplate.Id) || !Core::IsEntityId(ATemplate.AccountId))
        throw Core::EArgumentException("Writing template IDs must be GUIDs.");
    // The test uses the trimmed name because that is what gets stored: a name of blanks alone
    // would otherwise end up as an empty one.
    if (Core::Trim(ATemplate.Name).empty())
        throw Core::EArgumentException("Writing template name is required.");
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        // The group is account and kind together, so a new default of one kind leaves the default
        // of another kind alone. As with signatures, clearing must come before the row is written.
        if (ATemplate.IsDefault)
            FConnection
                ->Prepare("UPDATE writing_templates SET is_default=0 WHERE account_id=:account_id AND template_kind=:kind")
                .BindText(":account_id", ATemplate.AccountId)
                .BindInteger(":kind", ATemplate.Kind)
                .Execute();
        auto update = FConnection->Prepare(
            "UPDATE writing_templates SET account_id=:account_id,template_kind=:kind,name=:name,body_html=:body_html,"
            "body_text=:body_text,is_default=:is_default,sort_order=:sort_order WHERE id=:id");
        update.BindText(":id", ATemplate.Id)
            .BindText(":account_id", ATemplate.AccountId)
            .BindInteger(":kind", ATemplate.Kind)
            .BindText(":name", Core::Trim(ATemplate.Name))
            .BindText(":body_html", ATemplate.BodyHtml)
            .BindText(":body_text", ATemplate.BodyText)
            .BindInteger(":is_default", BoolToSqlInteger(ATemplate.IsDefault))
            .BindInteger(":sort_order", ATemplate.SortOrder);
        // Zero means that no row has this id yet. SQLite counts matched rows even if their values
        // stay the same, so saving an unchanged template does not lead to an insert.
        if (update.Execute() == 0)
            InsertTemplate(*FConnection, ATemplate, ATemplate.AccountId);
    });
}

void TSqliteWritingTemplateRepository::DeleteTemplate(const Core::TEntityId& ATemplateId)
{
    const auto lease = AcquireWriteLease(FConnection);
    // Deleting an unknown id changes nothing, and the remaining templates keep their flags and
    // sort order.
    FConnection->Prepare("DELETE FROM writing_templates WHERE id=:id").BindText(":id", ATemplateId).Execute();
}

void TSqliteWritingTemplateRepository::ReplaceTemplates(
    const Core::TEntityId& AAccountId, const std::vector<TWritingTemplate>& ATemplates)
{
    if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Writing template account ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        // Deletes templates of every kind, not just the kinds in the new list, and must run first
        // so that ids which return in the new set can be inserted again. An empty list therefore
        // leaves the account with no templates.
        FConnection->Prepare("DELETE FROM writing_templates WHERE account_id=:account_id")
            .BindText(":account_id", AAccountId)
            .Execute();
        for (const TWritingTemplate& item : ATemplates) {
            // Items are checked one by one after the delete, so the transaction is what protects
            // the old set. If the third item is bad, the exception leaves the lambda and the
            // delete and the first two inserts are undone together.
            if (!Core::IsEntityId(item.Id) || item.AccountId != AAccountId || Core::Trim(item.Name).empty())
                throw Core::EArgumentException("Roaming writing template is incomplete.");
            InsertTemplate(*FConnection, item, AAccountId);
        }
    });
}

}
