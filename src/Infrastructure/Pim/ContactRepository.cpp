/*
 * Keeps contacts and distribution lists in the profile file: ReadContact turns a row into a
 * record, and WriteContactRow turns a record into an upserted row. Local and synchronized saves
 * end in that same writer, and both kinds of delete end in DeleteContactRow. The difference lies
 * before and after: the local calls look at the stored row first and hand the change to
 * FOperations, while the synchronized calls leave the queue alone, so data fetched from the server
 * is not sent back to it. Reconciliation reads the pending operations to learn which rows it has
 * to leave.
 */
#include "Infrastructure/Pim/ContactRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Pim/PimChangeBase.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/PimSyncRules.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <array>
#include <string_view>

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

namespace {

// The column list of the upsert built in WriteContactRow, where each name needs a binding of the
// same name; SQLite takes a parameter without one as NULL. The array size has to follow the list:
// one name too many does not compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, 51> ContactColumns = { "id", "account_id", "server_id", "owner_address",
    "owner_display_name", "is_shared", "is_read_only", "contact_kind", "display_name", "given_name", "surname",
    "company", "job_title", "middle_name", "nick_name", "file_as", "department", "office_location", "email1", "email2",
    "email3", "phone_business", "phone_business2", "phone_mobile", "phone_home", "phone_home2", "phone_other",
    "fax_business", "fax_home", "pager", "postal_address", "home_address", "other_address", "birthday", "anniversary",
    "spouse_name", "manager_name", "assistant_name", "web_page", "im_address", "photo_path", "photo_server_id",
    "photo_etag", "certificates_json", "business_card_json", "notes", "categories", "follow_up_utc", "is_private",
    "created_utc", "updated_utc" };

// Columns are found by name, so their order in the table does not matter, but the statement must
// select each one named here. The row's created_utc and updated_utc are written on save and not
// read back into the record.
TContact ReadContact(const TSqliteStatement& S)
{
    TContact c;
    c.Id = S.ColumnText("id");
    c.AccountId = S.ColumnText("account_id");
    c.ServerId = S.ColumnText("server_id");
    c.OwnerAddress = S.ColumnText("owner_address");
    c.OwnerDisplayName = S.ColumnText("owner_display_name");
    c.IsShared = S.ColumnBoolean("is_shared");
    c.IsReadOnly = S.ColumnBoolean("is_read_only");
    // Only the low byte of the stored number becomes the kind: 1 stays 1, and 257 would also read
    // as 1. The value is not compared with the list of known kinds.
    c.Kind = static_cast<TContactKind>(S.ColumnInteger("contact_kind") & 0xFF);
    c.DisplayName = S.ColumnText("display_name");
    c.GivenName = S.ColumnText("given_name");
    c.Surname = S.ColumnText("surname");
    c.MiddleName = S.ColumnText("middle_name");
    c.NickName = S.ColumnText("nick_name");
    c.FileAs = S.ColumnText("file_as");
    c.Company = S.ColumnText("company");
    c.Department = S.ColumnText("department");
    c.JobTitle = S.ColumnText("job_title");
    c.OfficeLocation = S.ColumnText("office_location");
    c.Email1 = S.ColumnText("email1");
    c.Email2 = S.ColumnText("email2");
    c.Email3 = S.ColumnText("email3");
    c.PhoneBusiness = S.ColumnText("phone_business");
    c.PhoneBusiness2 = S.ColumnText("phone_business2");
    c.PhoneMobile = S.ColumnText("phone_mobile");
    c.PhoneHome = S.ColumnText("phone_home");
    c.PhoneHome2 = S.ColumnText("phone_home2");
    c.PhoneOther = S.ColumnText("phone_other");
    c.FaxBusiness = S.ColumnText("fax_business");
    c.FaxHome = S.ColumnText("fax_home");
    c.Pager = S.ColumnText("pager");
    c.PostalAddress = S.ColumnText("postal_address");
    c.HomeAddress = S.ColumnText("home_address");
    c.OtherAddress = S.ColumnText("other_address");
    c.Birthday = StoredTextToDate(S.ColumnText("birthday"));
    c.Anniversary = StoredTextToDate(S.ColumnText("anniversary"));
    c.SpouseName = S.ColumnText("spouse_name");
    c.ManagerName = S.ColumnText("manager_name");
    c.AssistantName = S.ColumnText("assistant_name");
    c.WebPage = S.ColumnText("web_page");
    c.InstantMessagingAddress = S.ColumnText("im_address");
    c.PhotoPath = S.ColumnText("photo_path");
    c.PhotoServerId = S.ColumnText("photo_server_id");
    c.PhotoETag = S.ColumnText("photo_etag");
    c.CertificatesJson = S.ColumnText("certificates_json");
    c.BusinessCardLayoutJson = S.ColumnText("business_card_json");
    c.Notes = S.ColumnText("notes");
    c.Categories = S.ColumnText("categories");
    c.FollowUpUtc = StoredTextToDate(S.ColumnText("follow_up_utc"));
    c.IsPrivate = S.ColumnBoolean("is_private");
    // Repair comes last, when the texts are filled in. It works on the record, so a contact that
    // is read and then saved takes its repaired texts into the table.
    RepairContactText(c);
    return c;
}

}

TSqliteContactRepository::TSqliteContactRepository(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
    : TMirroredItemStore(AConnection, std::move(AOperations))
{
}

std::shared_ptr<TSqliteContactRepository> TSqliteContactRepository::Create(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
{
    return std::make_shared<TSqliteContactRepository>(AConnection, std::move(AOperations));
}

std::vector<TContact> TSqliteContactRepository::GetContacts(const std::string& ASearchText)
{
    // The text is trimmed before the test for empty, so a search of blanks lists the whole address
    // book. Otherwise "ann" becomes the pattern "%ann%" and finds "Joanna"; SQLite's LIKE ignores
    // ASCII case by default.
    const std::string search(Core::Trim(ASearchText));
    std::string sql = "SELECT * FROM contacts";
    if (!search.empty())
        sql += " WHERE display_name LIKE :pattern OR company LIKE :pattern OR email1 LIKE :pattern";
    sql += " ORDER BY display_name COLLATE NOCASE";
    auto query = FConnection->Prepare(sql);
    // The parameter exists only when the WHERE clause was added, so this condition must stay the
    // same as the one above. The three uses of :pattern are one parameter and need one binding.
    if (!search.empty())
        query.BindText(":pattern", "%" + search + "%");
    std::vector<TContact> result;
    while (query.Step())
        result.push_back(ReadContact(query));
    return result;
}

std::vector<TContactAvatar> TSqliteContactRepository::GetContactAvatars()
{
    std::vector<TContactAvatar> result;
    // A column name cannot be a bound parameter, so it is joined into the SQL from this fixed
    // list. The alias lets the loop read the three queries alike. A contact with a photo and
    // addresses in email1 and email3 gives two entries with the same photo, one from the first
    // pass and one from the third.
    for (const char* column : { "email1", "email2", "email3" }) {
        auto query = FConnection->Prepare(std::string("SELECT ") + column + " AS address,photo_path,photo_etag FROM contacts");
        while (query.Step()) {
            std::string address = query.ColumnText("address");
            std::string path = query.ColumnText("photo_path");
            // Trimming serves only the test for blank; the entry carries address and path as
            // stored.
            if (Core::Trim(address).empty() || Core::Trim(path).empty())
                continue;
            result.push_back({ std::move(address), std::move(path), query.ColumnText("photo_etag") });
        }
    }
    return result;
}

bool TSqliteContactRepository::TryGetContact(const Core::TEntityId& AContactId, TContact& AContact)
{
    // Clearing first means that a failed look-up leaves an empty record and not the caller's old
    // values. For the same reason AContactId must not refer to AContact.Id, which would be emptied
    // before it is bound.
    AContact = {};
    auto query = FConnection->Prepare("SELECT * FROM contacts WHERE id=:id");
    query.BindText(":id", AContactId);
    if (!query.Step())
        return false;
    AContact = ReadContact(query);
    return true;
}

void TSqliteContactRepository::WriteContactRow(const TContact& C)
{
    // The id is checked before the lease is taken, so a bad id raises with the table untouched.
    // SaveContact relies on this too: the exception leaves it before anything is queued.
    RequireEntityId(C.Id, "Contact ID must be a GUID.");
    // One reading of the clock serves both created_utc and updated_utc, so a newly inserted row
    // starts with equal stamps.
    const std::string now = DateToStoredText(TDateTime::Now());
    // Built on the first call and reused, which is possible because the text depends only on the
    // constant column list and not on the contact.
    static const std::string upsertSql = UpsertByIdSql("contacts", ContactColumns);

    const auto lease = AcquireWriteLease(FConnection);
    auto s = FConnection->Prepare(upsertSql);
    s.BindText(":id", C.Id);
    if (C.AccountId.empty())
        s.BindNull(":account_id");
    else
        s.BindText(":account_id", C.AccountId);
    s.BindText(":server_id", C.ServerId)
        .BindText(":owner_address", C.OwnerAddress)
        .BindText(":owner_display_name", C.OwnerDisplayName)
        .BindInteger(":is_shared", BoolToSqlInteger(C.IsShared))
        .BindInteger(":is_read_only", BoolToSqlInteger(C.IsReadOnly))
        .BindInteger(":contact_kind", C.Kind)
        .BindText(":display_name", C.DisplayName)
        .BindText(":given_name", C.GivenName)
        .BindText(":surname", C.Surname)
        .BindText(":company", C.Company)
        .BindText(":job_title", C.JobTitle)
        .BindText(":middle_name", C.MiddleName)
        .BindText(":nick_name", C.NickName)
        .BindText(":file_as", C.FileAs)
        .BindText(":department", C.Department)
        .BindText(":office_location", C.OfficeLocation)
        .BindText(":email1", C.Email1)
        .BindText(":email2", C.Email2)
        .BindText(":email3", C.Email3)
        .BindText(":phone_business", C.PhoneBusiness)
        .BindText(":phone_business2", C.PhoneBusiness2)
        .BindText(":phone_mobile", C.PhoneMobile)
        .BindText(":phone_home", C.PhoneHome)
        .BindText(":phone_home2", C.PhoneHome2)
        .BindText(":phone_other", C.PhoneOther)
        .BindText(":fax_business", C.FaxBusiness)
        .BindText(":fax_home", C.FaxHome)
        .BindText(":pager", C.Pager)
        .BindText(":postal_address", C.PostalAddress)
        .BindText(":home_address", C.HomeAddress)
        .BindText(":other_address", C.OtherAddress)
        .BindText(":birthday", DateToStoredText(C.Birthday))
        .BindText(":anniversary", DateToStoredText(C.Anniversary))
        .BindText(":spouse_name", C.SpouseName)
        .BindText(":manager_name", C.ManagerName)
        .BindText(":assistant_name", C.AssistantName)
        .BindText(":web_page", C.WebPage)
        .BindText(":im_address", C.InstantMessagingAddress)
        .BindText(":photo_path", C.PhotoPath)
        .BindText(":photo_server_id", C.PhotoServerId)
        .BindText(":photo_etag", C.PhotoETag)
        .BindText(":certificates_json", C.CertificatesJson)
        .BindText(":business_card_json", C.BusinessCardLayoutJson)
        .BindText(":notes", C.Notes)
        .BindText(":categories", C.Categories)
        .BindText(":follow_up_utc", DateToStoredText(C.FollowUpUtc))
        .BindInteger(":is_private", BoolToSqlInteger(C.IsPrivate))
        .BindText(":created_utc", now)
        .BindText(":updated_utc", now)
        .Execute();
}

void TSqliteContactRepository::SaveContact(const TContact& AContact)
{
    // A change is queued only for a writable contact whose account id is a GUID. A contact of the
    // local address book has no such id and is just stored.
    const bool queued = FOperations && Core::IsEntityId(AContact.AccountId) && !AContact.IsReadOnly;
    // The first change of an item on the server keeps what it changes: the stored copy,
    // which is the server's as last synchronized.
    TContact before;
    // This must run before the row is written, or the copy read would already be the new record.
    // If a first edit is still pending, the contact's id is among the protected ids, so a second
    // edit takes no copy and the base of the first one stands. A contact without server id has no
    // server state to keep.
    const bool based = queued && !Core::Trim(AContact.ServerId).empty()
        && !ProtectedItemIds(FOperations.get(), AContact.AccountId, pekContact).contains(AContact.Id)
        && TryGetContact(AContact.Id, before);
    WriteContactRow(AContact);
    if (!queued)
        return;
    FOperations->QueueSave(AContact.Id, AContact.AccountId, pekContact, AContact.ServerId, AContact.OwnerAddress, "", false);
    // The base is set after the save has been queued, and it describes the row as it was before
    // the write, not the record just saved.
    if (based)
        FOperations->SetPendingBase(AContact.Id, pekContact, ContactBaseText(before));
}

void TSqliteContactRepository::SaveSynchronizedContact(const TContact& AContact)
{
    // Works on a copy because the id may change. If the record arrives with id B and its server id
    // is already stored under id A, it is written to row A, and list memberships that refer to A
    // stay valid. Without a match it keeps its own id. A blank server id skips the look-up, since
    // it identifies nothing.
    TContact copy = AContact;
    if (!Core::Trim(copy.ServerId).empty()) {
        // The first contact in listing order of the same account (with case) whose
        // server id and owner address equal the record's ignoring ASCII case.
        const auto matches = MatchingServerItems(*FConnection, "contacts", copy.AccountId, copy.ServerId,
            copy.OwnerAddress, omCompareOwner, "display_name COLLATE NOCASE");
        if (!matches.empty())
            copy.Id = matches.front();
    }
    WriteContactRow(copy);
}

void TSqliteContactRepository::ReconcileSynchronizedContacts(
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::vector<std::string>& AServerIds)
{
    // AServerIds must be the complete listing for this account and owner, because a missing id
    // counts as deleted on the server. With s1, s2 and s3 stored, s1 listed and a change pending
    // for s2, only the row of s3 is deleted.
    const auto protectedIds = ProtectedItemIds(FOperations.get(), AAccountId, pekContact);
    const auto candidates = ContainerServerItems(*FConnection, "contacts", AAccountId, AOwnerAddress);
    DeleteRowsById(*FConnection, "contacts", CollectUnlistedItems(candidates, AServerIds, protectedIds));
}

void TSqliteContactRepository::PurgeSharedContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    PurgeSharedOwnerRows(*FConnection, AAccountId, AOwnerAddress,
        { "DELETE FROM contacts WHERE account_id=:account_id AND is_shared<>0 AND owner_address=:owner COLLATE NOCASE" });
}

void TSqliteContactRepository::DeleteContact(const Core::TEntityId& AContactId)
{
    // The stored row is read first because the queue needs its account, server id and owner, which
    // are gone after the delete. A read-only contact is removed here without a queued operation,
    // and an unknown id deletes nothing.
    TContact contact;
    if (TryGetContact(AContactId, contact) && FOperations && Core::IsEntityId(contact.AccountId) && !contact.IsReadOnly)
        FOperations->QueueDelete(
            contact.Id, contact.AccountId, pekContact, contact.ServerId, contact.OwnerAddress, "", false);
    DeleteContactRow(AContactId);
}

void TSqliteContactRepository::DeleteSynchronizedContact(const Core::TEntityId& AContactId)
{
    DeleteContactRow(AContactId);
}

void TSqliteContactRepository::DeleteContactRow(const Core::TEntityId& AContactId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM contacts WHERE id=:id").BindText(":id", AContactId).Execute();
}

std::vector<TContact> TSqliteContactRepository::GetDistributionMembers(const Core::TEntityId& AListId)
{
    std::vector<TContact> result;
    // Selecting c.* keeps the columns of contact_members out of the result, so ReadContact sees
    // the same names as in a plain query on contacts.
    auto query = FConnection->Prepare("SELECT c.* FROM contacts c JOIN contact_members m ON m.member_id=c.id WHERE "
                                      "m.list_id=:list_id ORDER BY c.display_name COLLATE NOCASE");
    query.BindText(":list_id", AListId);
    while (query.Step())
        result.push_back(ReadContact(query));
    return result;
}

void TSqliteContactRepository::SaveDistributionMembers(
    const Core::TEntityId& AListId, const std::vector<Core::TEntityId>& AMemberIds)
{
    RequireEntityId(AListId, "Distribution list ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    // The old members are deleted and the new ones inserted in one transaction, so a failure
    // halfway does not leave a shortened list. An empty AMemberIds clears the list.
    InTransaction(*FConnection, [&] {
        FConnection->Prepare("DELETE FROM contact_members WHERE list_id=:list_id").BindText(":list_id", AListId).Execute();
        // OR IGNORE passes over a pair that is already there, but in SQLite it does not suppress a
        // foreign key violation, which still raises and ends the transaction.
        auto insert
            = FConnection->Prepare("INSERT OR IGNORE INTO contact_members(list_id,member_id) VALUES (:list_id,:member_id)");
        for (const Core::TEntityId& member : AMemberIds) {
            if (!Core::IsEntityId(member) || member == AListId)
                continue;
            insert.BindText(":list_id", AListId).BindText(":member_id", member);
            insert.Execute();
            // The statement is prepared once and run for each member; SQLite accepts new bindings
            // only after a reset.
            insert.Reset();
        }
    });
}

}
