// Contacts (with photos), Microsoft To Do tasks and notes of TMicrosoftGraphClient.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/PostalAddresses.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"
#include "Infrastructure/Graph/GraphRecurrence.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace Velmora::Infrastructure {

using Domain::TContact;
using Domain::TMailTask;
using Domain::TNote;
using GraphInternal::JoinedTexts;
using GraphInternal::Repaired;
using GraphInternal::WalkPages;

namespace {

// Reads and writes contacts, To Do tasks and notes, mapping between Graph JSON and the local
// records. Reads walk all pages with WalkPages and derive local ids from account, owner and server
// id. Saves treat a record with a blank ServerId as new: it is created through CreateItemOnce or
// CreateTaskOnce, which guard against duplicates after a lost answer, and the new id is written
// back into the record. Other records are sent as a PATCH. A contact update first fetches the
// server's addresses, because they are compared part by part before anything is written.
const char* const ContactSelect = "$top=250&$select=id,displayName,givenName,surname,"
                                  "companyName,jobTitle,middleName,nickName,fileAs,department,officeLocation,"
                                  "emailAddresses,businessPhones,mobilePhone,homePhones,otherAddress,"
                                  "businessAddress,homeAddress,birthday,personalNotes,categories,"
                                  "spouseName,manager,assistantName,businessHomePage,imAddresses"
                                  "&$expand=photo($select=id,height,width)";

bool IsPimValue(std::string_view AText, std::string_view AWord) { return Core::AsciiEqualsIgnoreCase(AText, AWord); }

// The key is part of the stable ids of contacts, tasks and notes. Trimming and lower-casing it
// makes owner texts that differ only in ASCII case or outer blanks lead to the same ids.
std::string OwnerKey(const std::string& AOwnerAddress) { return Core::AsciiLowerCase(Core::Trim(AOwnerAddress)); }

// The text of element AIndex of an array member; empty when there is none.
std::string ArrayText(const TGraphJson& AObject, std::string_view AName, size_t AIndex)
{
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(&AObject, AName));
    // A list that is too short and an element that is not text both give empty text, so callers
    // can ask for a fixed position such as the second phone number.
    if (!values || AIndex >= values->size() || !(*values)[AIndex].is_string())
        return {};
    return (*values)[AIndex].get<std::string>();
}

std::string EmailAt(const TGraphJson& AContact, size_t AIndex)
{
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(&AContact, "emailAddresses"));
    // The local record has three address fields, filled from positions 0 to 2. A contact with
    // fewer entries leaves the later fields empty.
    if (!values || AIndex >= values->size())
        return {};
    return Repaired(GraphJsonText(&(*values)[AIndex], "address"));
}

// The members of a Graph physical address, in the order the stored text lists them.
constexpr const char* AddressMembers[] = {"street", "postalCode", "city", "state", "countryOrRegion"};
// The member that takes address text not assigned to another part, such as the whole address of a
// new contact.
constexpr const char* AddressStreet = "street";

// The non-empty members of an address object (none when it is missing), repaired.
std::vector<Domain::TPostalAddressPart> AddressParts(const TGraphJson* AAddress)
{
    std::vector<Domain::TPostalAddressPart> parts;
    // The order of the parts follows AddressMembers. Blank members are left out, so the stored
    // text has no empty lines.
    for (const char* member : AddressMembers) {
        std::string value = Repaired(Core::Trim(GraphJsonText(AAddress, member)));
        if (!value.empty())
            parts.push_back({member, std::move(value)});
    }
    return parts;
}

// The form in which earlier versions stored an address: every member joined by ", " (empty
// ones too), commas and blanks trimmed from both ends.
std::string JoinedPostalText(const TGraphJson* AAddress)
{
    // WriteAddresses compares this result with the stored text for equality, so the separator, the
    // order and the trimming must stay exactly as they are.
    if (!AAddress)
        return {};
    std::string text;
    bool first = true;
    for (const char* member : AddressMembers) {
        if (!first)
            text += ", ";
        first = false;
        text += GraphJsonText(AAddress, member);
    }
    // Street "Main St 1" and city "Bonn" alone first give "Main St 1, , Bonn, , " and, after
    // trimming, "Main St 1, , Bonn". An address with no text at all consists of separators only
    // and becomes empty.
    const size_t begin = text.find_first_not_of(", ");
    if (begin == std::string::npos)
        return {};
    return Repaired(text.substr(begin, text.find_last_not_of(", ") - begin + 1));
}

// The address kept as its parts, one line each (Domain/PostalAddresses.h), so that a
// save can put each line back into its own member.
std::string PostalText(const TGraphJson& AContact, std::string_view AName)
{
    return Domain::PostalAddressText(AddressParts(GraphJsonObject(GraphJsonMember(&AContact, AName))));
}

// Blank values are dropped and the rest move up. If only the second business phone is filled, it
// is sent as the first entry and is read back into the first field.
TGraphJson TrimmedArray(std::initializer_list<const std::string*> AValues)
{
    TGraphJson array = TGraphJson::array();
    for (const std::string* value : AValues) {
        std::string_view text = Core::Trim(*value);
        if (!text.empty())
            array.push_back(std::string(text));
    }
    return array;
}

// Counterpart of the importance mapping in ReadTask: any priority other than low or high is sent
// as "normal".
const char* PimPriorityText(Domain::TMailPriority APriority)
{
    return APriority == Domain::mpLow ? "low" : APriority == Domain::mpHigh ? "high" : "normal";
}

// Graph expects a time together with its zone. The local values are in UTC, so the zone is fixed.
TGraphJson TaskDateTime(Core::TDateTime AValue) { return {{"dateTime", AValue.ToIso8601()}, {"timeZone", "UTC"}}; }

Core::TDateTime PimMemberDateTime(const TGraphJson& AObject, std::string_view AName)
{
    // A missing member gives empty text to ParseGraphDateTime, just as a member without dateTime
    // does.
    return ParseGraphDateTime(GraphJsonText(GraphJsonMember(&AObject, AName), "dateTime"));
}

// Maps one contact; the caller has already made sure that it has an id. AOwner must be the key
// from OwnerKey, since it goes into the local id.
TContact ReadContact(const TGraphJson& C, const Core::TEntityId& AAccountId, const std::string& AOwner, const std::string& AOwnerName)
{
    TContact c;
    c.CertificatesJson.clear();
    c.ServerId = GraphJsonText(C, "id");
    // The owner is part of the scope, so the contacts of two mailboxes read through one account
    // keep separate local ids.
    c.Id = Core::StableEntityId("microsoft-graph-contact:" + AAccountId + ":" + AOwner, c.ServerId);
    c.AccountId = AAccountId;
    c.OwnerAddress = AOwner;
    c.OwnerDisplayName = AOwnerName;
    c.Kind = Domain::ckPerson;
    auto text = [&](const char* AName) { return Repaired(GraphJsonText(C, AName)); };
    c.DisplayName = text("displayName");
    c.GivenName = text("givenName");
    c.Surname = text("surname");
    c.Company = text("companyName");
    c.JobTitle = text("jobTitle");
    c.MiddleName = text("middleName");
    c.NickName = text("nickName");
    c.FileAs = text("fileAs");
    c.Department = text("department");
    c.OfficeLocation = text("officeLocation");
    c.Email1 = EmailAt(C, 0);
    c.Email2 = EmailAt(C, 1);
    c.Email3 = EmailAt(C, 2);
    c.PhoneBusiness = Repaired(ArrayText(C, "businessPhones", 0));
    c.PhoneBusiness2 = Repaired(ArrayText(C, "businessPhones", 1));
    c.PhoneMobile = text("mobilePhone");
    c.PhoneHome = Repaired(ArrayText(C, "homePhones", 0));
    c.PhoneHome2 = Repaired(ArrayText(C, "homePhones", 1));
    c.PostalAddress = PostalText(C, "businessAddress");
    c.HomeAddress = PostalText(C, "homeAddress");
    c.OtherAddress = PostalText(C, "otherAddress");
    c.Birthday = ParseGraphDateTime(GraphJsonText(C, "birthday"));
    c.SpouseName = text("spouseName");
    c.ManagerName = text("manager");
    c.AssistantName = text("assistantName");
    c.WebPage = GraphJsonText(C, "businessHomePage");
    c.InstantMessagingAddress = ArrayText(C, "imAddresses", 0);
    // The expanded photo holds only its description, not the picture. The ETag can be compared to
    // notice a changed photo. PhotoServerId is a local marker; GetContactPhoto takes the contact's
    // own ServerId.
    if (const TGraphJson* photo = GraphJsonObject(GraphJsonMember(&C, "photo"))) {
        c.PhotoServerId = "graph-contact-photo:" + c.ServerId;
        c.PhotoETag = GraphJsonText(photo, "@odata.mediaEtag");
    }
    c.Notes = text("personalNotes");
    // Joined with ";", the same separator at which ContactJson splits the categories again when
    // saving.
    c.Categories = JoinedTexts(C, "categories", ";", true);
    // Runs last, so that it sees the fields filled above.
    Domain::RepairContactText(c);
    return c;
}

TMailTask ReadTask(const TGraphJson& T, const Core::TEntityId& AAccountId, const std::string& AOwner, const std::string& AOwnerName,
    const std::string& AListId)
{
    TMailTask t;
    // Zero stands for "no recurrence pattern". With a pattern the interval is at least 1.
    t.RecurrenceInterval = 0;
    t.ServerId = GraphJsonText(T, "id");
    // A To Do task can be addressed only through its list, so the list id is kept for a later
    // SaveTask or DeleteTask.
    t.TaskListServerId = AListId;
    t.Id = Core::StableEntityId("microsoft-graph-task:" + AAccountId + ":" + AOwner, t.ServerId);
    t.AccountId = AAccountId;
    t.OwnerAddress = AOwner;
    t.OwnerDisplayName = AOwnerName;
    t.Subject = Repaired(GraphJsonText(T, "title"));
    const std::string status = GraphJsonText(T, "status");
    // Graph has no percentage for tasks, so only a completed one is set to 100. A missing or
    // unknown status falls through to "not started".
    if (IsPimValue(status, "completed")) {
        t.State = Domain::tsCompleted;
        t.PercentComplete = 100;
    } else if (IsPimValue(status, "inProgress"))
        t.State = Domain::tsInProgress;
    else if (IsPimValue(status, "waitingOnOthers"))
        t.State = Domain::tsWaiting;
    else if (IsPimValue(status, "deferred"))
        t.State = Domain::tsDeferred;
    else
        t.State = Domain::tsNotStarted;
    const std::string importance = GraphJsonText(T, "importance");
    t.Priority = IsPimValue(importance, "high") ? Domain::mpHigh : IsPimValue(importance, "low") ? Domain::mpLow : Domain::mpNormal;
    t.StartUtc = PimMemberDateTime(T, "startDateTime");
    t.DueUtc = PimMemberDateTime(T, "dueDateTime");
    t.CompletedUtc = PimMemberDateTime(T, "completedDateTime");
    t.Body = Repaired(GraphJsonText(GraphJsonMember(&T, "body"), "content"));
    // The reminder time is taken over only when the reminder is on. BuildTaskJson derives
    // isReminderOn from ReminderUtc, so keeping the time of a disabled reminder would switch it on
    // again with the next save.
    if (GraphJsonBool(T, "isReminderOn", false))
        t.ReminderUtc = PimMemberDateTime(T, "reminderDateTime");
    t.HasAttachments = GraphJsonBool(T, "hasAttachments", false);
    t.Categories = JoinedTexts(T, "categories", ";", true);
    const TGraphJson* recurrence = GraphJsonObject(GraphJsonMember(&T, "recurrence"));
    const TGraphJson* pattern = GraphJsonObject(GraphJsonMember(recurrence, "pattern"));
    const TGraphJson* range = GraphJsonObject(GraphJsonMember(recurrence, "range"));
    // For a task without recurrence the pattern is null and the kind is parsed from empty text.
    // The helpers pass null on, so no test is needed for each step.
    t.Recurrence = ParseGraphRecurrenceKind(GraphJsonText(pattern, "type"));
    if (pattern) {
        // Raises an interval of 0 or a negative one to 1, and uses 1 when the member is missing.
        t.RecurrenceInterval = std::max(1, GraphJsonInt(*pattern, "interval", 1));
        t.RecurrenceDayOfMonth = GraphJsonInt(*pattern, "dayOfMonth", 0);
        t.RecurrenceMonth = GraphJsonInt(*pattern, "month", 0);
        t.RecurrenceDaysOfWeek = JoinedTexts(*pattern, "daysOfWeek", ",", false);
    }
    const std::string rangeType = GraphJsonText(range, "type");
    if (IsPimValue(rangeType, "endDate")) {
        t.RecurrenceRange = Domain::rrkEndDate;
        t.RecurrenceEndUtc = ParseGraphDateTime(GraphJsonText(range, "endDate"));
    } else if (IsPimValue(rangeType, "numbered")) {
        t.RecurrenceRange = Domain::rrkNumbered;
        // Dereferencing range is valid here: rangeType can only be "numbered" if the range object
        // exists, because a null range gives empty text.
        t.RecurrenceCount = GraphJsonInt(*range, "numberOfOccurrences", 0);
    } else
        t.RecurrenceRange = Domain::rrkNoEnd;
    Domain::RepairTaskText(t);
    return t;
}

// The "id" of a creation answer, else AServerId; raises EConvertError AError when the
// result is blank.
std::string RequireServerId(const std::string& AServerId, bool AIsNew, const TGraphJson& AAnswer, const char* AError)
{
    std::string id = AServerId;
    // Only a creation takes the id from the answer. An update keeps the known id, whatever the
    // answer contains, so an empty answer to a PATCH is no error.
    if (AIsNew && AAnswer.is_object())
        id = GraphJsonText(AAnswer, "id");
    if (Core::Trim(id).empty())
        throw Core::EConvertError(AError);
    return id;
}

}

// ---- Contacts ----------------------------------------------------------------------------

std::vector<TContact> TMicrosoftGraphClient::GetContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
    const std::string& AOwnerDisplayName, const std::string& AContactFolderServerId)
{
    const std::string folder = Core::TrimCopy(AContactFolderServerId);
    // Both forms end in "?", as ContactSelect begins directly with its first parameter. A blank
    // folder id reads the default contacts.
    const std::string path = (folder.empty() ? std::string("me/contacts?") : "me/contactFolders/" + EncodeGraphPathSegment(folder) + "/contacts?")
        + ContactSelect;
    const std::string owner = OwnerKey(AOwnerAddress);
    const std::string ownerName = Core::TrimCopy(AOwnerDisplayName);
    std::vector<TContact> result;
    WalkPages(*this, path, "Microsoft Graph lieferte keine Kontakte.", [&](const TGraphJson& AItem) {
        // An entry without an id is passed over, since its local id could not be told apart from
        // others. Returning true keeps WalkPages going.
        if (!GraphJsonText(AItem, "id").empty())
            result.push_back(ReadContact(AItem, AAccountId, owner, ownerName));
        return true;
    });
    return result;
}

namespace {

const std::string& AddressOf(const TContact& C, size_t AIndex) { return AIndex == 0 ? C.PostalAddress : AIndex == 1 ? C.HomeAddress : C.OtherAddress; }

// The order must match the indexes in AddressOf: 0 is PostalAddress and businessAddress, 1 the
// home address, 2 the other one. A mismatch would write one address into another's member.
constexpr const char* AddressObjects[] = {"businessAddress", "homeAddress", "otherAddress"};

// A new contact's address is its whole text as the street. An update writes only an
// address the user changed, as a complete object (every member, a removed one empty), so
// the result does not depend on how the server merges objects; AServer is the server's
// current contact (null when its answer was not an object).
void WriteAddresses(TGraphJson& ABody, const TContact& C, bool AIsUpdate, const TGraphJson* AServer)
{
    for (size_t i = 0; i < 3; ++i) {
        if (!AIsUpdate) {
            // A new contact has no server parts to compare with, so all three objects are written,
            // an empty address as an empty street.
            ABody[AddressObjects[i]] = {{AddressStreet, AddressOf(C, i)}};
            continue;
        }
        // Null when the server has no such address or when AServer is null. AddressParts then
        // gives no parts, and the members copied below are empty.
        const TGraphJson* current = GraphJsonObject(GraphJsonMember(AServer, AddressObjects[i]));
        // Compares the edited text with the server's present parts and gives the members to be
        // written, with the street taking what fits no other part. An empty result means the
        // address is left out of the PATCH.
        std::vector<Domain::TPostalAddressPart> changes = Domain::PostalAddressChanges(AddressOf(C, i), AddressParts(current), AddressStreet);
        // A contact stored by an earlier version still holds the joined form; unless the
        // user changed it, it names the server's address as it is.
        if (changes.empty() || (current && AddressOf(C, i) == JoinedPostalText(current)))
            continue;
        // Starts from the server's values and then lays the changes over them; the reverse order
        // would undo the edit. If the server has street "A 1" and city "Bonn" and the only change
        // is street "A 2", the object holds "A 2", "Bonn" and three empty members.
        TGraphJson address = TGraphJson::object();
        for (const char* member : AddressMembers)
            address[member] = GraphJsonText(current, member);
        for (const Domain::TPostalAddressPart& change : changes)
            address[change.Name] = change.Value;
        ABody[AddressObjects[i]] = std::move(address);
    }
}

// Builds the body for both a creation and an update; the two differ only in the addresses. Text
// fields are sent even when empty, so that a field the user cleared is cleared on the server as
// well. A member read by ReadContact must therefore also be listed in ContactSelect, or the next
// save would overwrite it with empty text.
std::string ContactJson(const TContact& C, bool AIsUpdate, const TGraphJson* AServer)
{
    TGraphJson body = TGraphJson::object();
    body["displayName"] = C.DisplayName;
    body["givenName"] = C.GivenName;
    body["surname"] = C.Surname;
    body["companyName"] = C.Company;
    body["jobTitle"] = C.JobTitle;
    body["middleName"] = C.MiddleName;
    body["nickName"] = C.NickName;
    body["fileAs"] = C.FileAs;
    body["department"] = C.Department;
    body["officeLocation"] = C.OfficeLocation;
    body["spouseName"] = C.SpouseName;
    body["manager"] = C.ManagerName;
    body["assistantName"] = C.AssistantName;
    body["businessHomePage"] = C.WebPage;
    if (C.Birthday)
        body["birthday"] = C.Birthday.ToIso8601();
    body["personalNotes"] = C.Notes;
    // The three fields become one list without gaps, each entry named after the contact. The whole
    // list is replaced, so an empty list removes the addresses on the server.
    TGraphJson emails = TGraphJson::array();
    for (const std::string* email : {&C.Email1, &C.Email2, &C.Email3})
        if (!Core::Trim(*email).empty())
            emails.push_back({{"address", Core::TrimCopy(*email)}, {"name", C.DisplayName}});
    body["emailAddresses"] = emails;
    body["businessPhones"] = TrimmedArray({&C.PhoneBusiness, &C.PhoneBusiness2});
    body["mobilePhone"] = C.PhoneMobile;
    body["homePhones"] = TrimmedArray({&C.PhoneHome, &C.PhoneHome2});
    WriteAddresses(body, C, AIsUpdate, AServer);
    body["imAddresses"] = TrimmedArray({&C.InstantMessagingAddress});
    body["categories"] = GraphInternal::SplitTextsJson(C.Categories, ";");
    return WriteGraphJson(body);
}

}

std::string TMicrosoftGraphClient::BuildContactJson(const TContact& AContact) { return ContactJson(AContact, false, nullptr); }

std::string TMicrosoftGraphClient::BuildContactUpdateJson(const TContact& AContact, std::string_view AServerVersion)
{
    // The parsed version is a local that outlives the call, so passing a pointer to it is sound.
    // Null tells ContactJson that there is no server contact to compare with.
    const TGraphJson server = ParseGraphJson(AServerVersion);
    return ContactJson(AContact, true, server.is_object() ? &server : nullptr);
}

// Creates or updates depending on ServerId. The photo is not part of it: SaveContactPhoto needs
// the server id, so a new contact has to be saved first.
void TMicrosoftGraphClient::SaveContact(TContact& AContact)
{
    const bool isNew = Core::Trim(AContact.ServerId).empty();
    if (isNew) {
        TGraphJson answer = ParseGraphJson(CreateItemOnce("me/contacts", BuildContactJson(AContact)));
        AContact.ServerId = RequireServerId(AContact.ServerId, isNew, answer, "Microsoft Graph lieferte keine Kontaktkennung.");
        return;
    }
    // The server's addresses first, so that an address the user left alone is not written
    // and a changed one keeps its parts.
    const std::string path = "me/contacts/" + EncodeGraphPathSegment(AContact.ServerId);
    // Only the addresses are requested, as the other fields are written without comparison. If
    // this request fails, the exception leaves before the PATCH and the server's contact stays
    // unchanged.
    const std::string version = ExecuteJson("GET", path + "?$select=businessAddress,homeAddress,otherAddress", {});
    TGraphJson answer = ParseGraphJson(ExecuteJson("PATCH", path, BuildContactUpdateJson(AContact, version)));
    AContact.ServerId = RequireServerId(AContact.ServerId, isNew, answer, "Microsoft Graph lieferte keine Kontaktkennung.");
}

// A blank id means the contact never reached the server, so there is nothing to delete and no
// error is raised. DeleteTask and DeleteNote behave the same way.
void TMicrosoftGraphClient::DeleteContact(const std::string& AServerId)
{
    if (!Core::Trim(AServerId).empty())
        ExecuteJson("DELETE", "me/contacts/" + EncodeGraphPathSegment(AServerId), {});
}

// Returns the raw picture bytes in a string. A blank id gives an empty result without a request.
std::string TMicrosoftGraphClient::GetContactPhoto(const std::string& AServerId)
{
    if (Core::Trim(AServerId).empty())
        return {};
    return ExecuteBinaryRequest("GET", "me/contacts/" + EncodeGraphPathSegment(AServerId) + "/photo/$value", {}, {}, true);
}

void TMicrosoftGraphClient::SaveContactPhoto(const std::string& AServerId, const std::string& ALocalPath)
{
    if (Core::Trim(AServerId).empty())
        throw Core::EArgumentException("Die Microsoft-365-Kontaktkennung fehlt.");
    // The overload with an error code does not throw. A path that cannot be examined counts as
    // "not a regular file" and ends in the same EFileNotFoundException as a missing one.
    std::error_code error;
    if (Core::Trim(ALocalPath).empty() || !std::filesystem::is_regular_file(ALocalPath, error))
        throw Core::EFileNotFoundException("Das ausgewählte Kontaktfoto ist lokal nicht verfügbar.");
    // Lower-cased first, so ".PNG" is also sent as image/png. Extensions other than .png and .gif
    // are sent as image/jpeg.
    const std::string extension = Core::AsciiLowerCase(std::filesystem::path(ALocalPath).extension().string());
    const char* contentType = extension == ".png" ? "image/png" : extension == ".gif" ? "image/gif" : "image/jpeg";
    const std::vector<uint8_t> bytes = ReadAttachmentBytes(ALocalPath);
    ExecuteBinary("PUT", "me/contacts/" + EncodeGraphPathSegment(AServerId) + "/photo/$value", contentType,
        std::string(bytes.begin(), bytes.end()));
}

// ---- Tasks -------------------------------------------------------------------------------

std::vector<TMailTask> TMicrosoftGraphClient::GetTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
    const std::string& AOwnerDisplayName, const std::string& ATaskListServerId)
{
    const std::string owner = OwnerKey(AOwnerAddress);
    const std::string ownerName = Core::TrimCopy(AOwnerDisplayName);
    std::vector<std::string> lists;
    // A given list is read alone. Otherwise all lists are read, and the default list is asked for
    // only when the enumeration gives none.
    if (!Core::Trim(ATaskListServerId).empty())
        lists.push_back(Core::TrimCopy(ATaskListServerId));
    else {
        lists = GetTaskListIds();
        if (lists.empty())
            lists.push_back(GetDefaultTaskListId());
    }
    std::vector<TMailTask> result;
    for (const std::string& list : lists) {
        const std::string listId = Core::TrimCopy(list);
        // The trimmed list id is used for the path and stored in each task, so both name the same
        // list.
        WalkPages(*this, "me/todo/lists/" + EncodeGraphPathSegment(listId) + "/tasks?$top=250", "Microsoft Graph lieferte keine Aufgaben.",
            [&](const TGraphJson& AItem) {
                if (!GraphJsonText(AItem, "id").empty())
                    result.push_back(ReadTask(AItem, AAccountId, owner, ownerName, listId));
                return true;
            });
    }
    return result;
}

// The inverse of ReadTask. ServerId also matters here: it decides below how a missing recurrence
// is expressed.
std::string TMicrosoftGraphClient::BuildTaskJson(const TMailTask& T)
{
    TGraphJson body = TGraphJson::object();
    body["title"] = T.Subject;
    body["body"] = {{"contentType", "text"}, {"content", T.Body}};
    const char* status = T.State == Domain::tsInProgress ? "inProgress"
        : T.State == Domain::tsCompleted                 ? "completed"
        : T.State == Domain::tsWaiting                   ? "waitingOnOthers"
        : T.State == Domain::tsDeferred                  ? "deferred"
                                                         : "notStarted";
    body["status"] = status;
    body["importance"] = PimPriorityText(T.Priority);
    if (T.StartUtc)
        body["startDateTime"] = TaskDateTime(T.StartUtc);
    if (T.DueUtc)
        body["dueDateTime"] = TaskDateTime(T.DueUtc);
    // The completion time is sent only together with the completed state, so a task that was
    // reopened does not carry its old time along.
    if (T.State == Domain::tsCompleted && T.CompletedUtc)
        body["completedDateTime"] = TaskDateTime(T.CompletedUtc);
    // The switch follows from the time: a set ReminderUtc means on, an unset one means off, and
    // then no reminder time is sent.
    body["isReminderOn"] = static_cast<bool>(T.ReminderUtc);
    if (T.ReminderUtc)
        body["reminderDateTime"] = TaskDateTime(T.ReminderUtc);
    // An existing task without recurrence gets an explicit null, because a PATCH leaves omitted
    // members as they are and the old series would go on. A new task has none to remove, so the
    // member is left out.
    if (T.Recurrence != Domain::rkNone)
        body["recurrence"] = BuildTaskRecurrenceJson(T);
    else if (!Core::Trim(T.ServerId).empty())
        body["recurrence"] = nullptr;
    body["categories"] = GraphInternal::SplitTextsJson(T.Categories, ";");
    return WriteGraphJson(body);
}

namespace {

// A To Do task has no extended properties: its creation mark is a linked resource of the
// program's own, made with the task, which the look-up after a lost answer finds among the
// list's tasks.
std::string CreateTaskOnce(TMicrosoftGraphClient& AClient, const std::string& ACollection, const std::string& ABody)
{
    // The finished body is parsed again to add the mark. It comes from BuildTaskJson and is
    // therefore an object.
    TGraphJson body = ParseGraphJson(ABody);
    // A fresh id for each call. Both attempts of CreateOnce send the same body, so the look-up
    // searches for exactly this creation.
    const std::string mark = Core::NewEntityId();
    body["linkedResources"] = TGraphJson::array({ { { "applicationName", "Velmora" }, { "displayName", "Velmora" }, { "externalId", mark } } });
    return AClient.CreateOnce(ACollection, WriteGraphJson(body), [&] {
        std::string found;
        // The request does not filter by the mark, so the tasks are compared one by one. The
        // linked resources must be expanded, or the comparison would find nothing.
        WalkPages(AClient, ACollection + "?$expand=linkedResources&$top=100", "Microsoft Graph lieferte keine Aufgaben.",
            [&](const TGraphJson& ATask) {
                if (const TGraphJson* links = GraphJsonArray(GraphJsonMember(&ATask, "linkedResources")))
                    for (const TGraphJson& link : *links)
                        if (link.is_object() && GraphJsonText(link, "externalId") == mark) {
                            found = WriteGraphJson(ATask);
                            // Returning false ends the walk, so no further pages are fetched after
                            // the match.
                            return false;
                        }
                return true;
            });
        // Empty text tells CreateOnce that the task was not made, and it sends the request one
        // more time. A found task is returned as JSON and read like a normal answer.
        return found;
    });
}

}

void TMicrosoftGraphClient::SaveTask(TMailTask& ATask)
{
    std::string list = Core::TrimCopy(ATask.TaskListServerId);
    if (list.empty())
        list = GetDefaultTaskListId();
    // Stored before the request, so that the record names the list the task is really in even when
    // the default list was chosen here.
    ATask.TaskListServerId = list;
    const bool isNew = Core::Trim(ATask.ServerId).empty();
    const std::string body = BuildTaskJson(ATask);
    const std::string collection = "me/todo/lists/" + EncodeGraphPathSegment(list) + "/tasks";
    // Only a creation goes through the marked path. An update addresses the task by its id and
    // therefore needs no mark.
    TGraphJson answer = ParseGraphJson(isNew ? CreateTaskOnce(*this, collection, body)
                                             : ExecuteJson("PATCH", collection + "/" + EncodeGraphPathSegment(ATask.ServerId), body));
    ATask.ServerId = RequireServerId(ATask.ServerId, isNew, answer, "Microsoft Graph lieferte keine Aufgabenkennung.");
}

void TMicrosoftGraphClient::DeleteTask(const std::string& AServerId, const std::string& ATaskListServerId)
{
    if (Core::Trim(AServerId).empty())
        return;
    // Uses the same fallback as SaveTask, so a task without a stored list id is looked for in the
    // default list.
    std::string list = Core::TrimCopy(ATaskListServerId);
    if (list.empty())
        list = GetDefaultTaskListId();
    ExecuteJson("DELETE", "me/todo/lists/" + EncodeGraphPathSegment(list) + "/tasks/" + EncodeGraphPathSegment(AServerId), {});
}

// ---- Notes -------------------------------------------------------------------------------

std::vector<TNote> TMicrosoftGraphClient::GetNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
    const std::string& AOwnerDisplayName)
{
    const std::string owner = OwnerKey(AOwnerAddress);
    const std::string ownerName = Core::TrimCopy(AOwnerDisplayName);
    std::vector<TNote> result;
    WalkPages(*this, "me/notes?$top=100&$select=id,subject,body,createdDateTime,lastModifiedDateTime,isDeleted,hasAttachments",
        "Microsoft Graph lieferte keine Notizen.", [&](const TGraphJson& AItem) {
            TNote n;
            n.Color = 0;
            n.ServerId = GraphJsonText(AItem, "id");
            // Notes marked as deleted are skipped like those without an id. Returning true only
            // goes on to the next note and does not end the walk.
            if (n.ServerId.empty() || GraphJsonBool(AItem, "isDeleted", false))
                return true;
            n.Id = Core::StableEntityId("microsoft-graph-note:" + AAccountId + ":" + owner, n.ServerId);
            n.AccountId = AAccountId;
            n.OwnerAddress = owner;
            n.OwnerDisplayName = ownerName;
            n.Subject = Repaired(GraphJsonText(AItem, "subject"));
            const TGraphJson* body = GraphJsonMember(&AItem, "body");
            n.Body = Repaired(GraphJsonText(body, "content"));
            // The local note holds plain text, so HTML is converted after the repair. SaveNote
            // sends the body back as text.
            if (IsPimValue(GraphJsonText(body, "contentType"), "html"))
                n.Body = Domain::HtmlToPlainText(n.Body);
            n.CreatedUtc = ParseGraphDateTime(GraphJsonText(AItem, "createdDateTime"));
            n.UpdatedUtc = ParseGraphDateTime(GraphJsonText(AItem, "lastModifiedDateTime"));
            n.HasAttachments = GraphJsonBool(AItem, "hasAttachments", false);
            result.push_back(std::move(n));
            return true;
        });
    return result;
}

// Sends subject and body and then takes over what the server assigned: the two times and, for a
// new note, the id.
void TMicrosoftGraphClient::SaveNote(TNote& ANote)
{
    TGraphJson body = TGraphJson::object();
    body["subject"] = ANote.Subject;
    body["body"] = {{"contentType", "text"}, {"content", ANote.Body}};
    const bool isNew = Core::Trim(ANote.ServerId).empty();
    TGraphJson answer = ParseGraphJson(isNew ? CreateItemOnce("me/notes", WriteGraphJson(body))
                                             : ExecuteJson("PATCH", "me/notes/" + EncodeGraphPathSegment(ANote.ServerId), WriteGraphJson(body)));
    // Only an object can supply the times; with any other answer the note keeps those it had. The
    // text may also come from the look-up in CreateItemOnce, which returns the note in the same
    // form.
    if (answer.is_object()) {
        ANote.CreatedUtc = ParseGraphDateTime(GraphJsonText(answer, "createdDateTime"));
        ANote.UpdatedUtc = ParseGraphDateTime(GraphJsonText(answer, "lastModifiedDateTime"));
    }
    // Comes last because it raises an error when a new note got no id.
    ANote.ServerId = RequireServerId(ANote.ServerId, isNew, answer, "Microsoft Graph lieferte keine Notizkennung.");
}

void TMicrosoftGraphClient::DeleteNote(const std::string& AServerId)
{
    if (!Core::Trim(AServerId).empty())
        ExecuteJson("DELETE", "me/notes/" + EncodeGraphPathSegment(AServerId), {});
}

}
