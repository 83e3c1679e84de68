// Contacts, tasks and notes of TExchangeEwsClient: paged reading of a folder, creation
// and field-wise update of one item, and deletion.

#include "Infrastructure/Ews/EwsClient.h"

#include "Domain/PimEntities.h"
#include "Domain/PostalAddresses.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsPimDom.h"
#include "Infrastructure/Ews/EwsReaders.h"

#include <functional>
#include <limits>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// Upper bound for a single FindItem page; PageFolder asks for less when fewer records remain up to
// the caller's maximum.
constexpr int32_t PageLimit = 250;
// Number of ids GetNotes puts into one GetItem request. 120 ids give three requests with 50, 50
// and 20 ids.
constexpr size_t NoteBatch = 50;

// Whitespace counts as empty here. The save methods use this test on ServerId to choose between
// create and update, and the field writers use it to choose between writing and deleting a value.
bool Blank(std::string_view AText) { return Core::Trim(AText).empty(); }

// Normalises the values that later code compares or tests for emptiness: the address is trimmed
// and lower-cased and the folder id is trimmed, so a folder id of spaces acts like none. The
// display name and the own mailbox pass through as given.
TEwsPimOwner OwnerOf(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AOwnerDisplayName,
    const std::string& AFolderId, const std::string& AOwnMailbox)
{
    TEwsPimOwner owner;
    owner.AccountId = AAccountId;
    owner.OwnerAddress = Core::AsciiLowerCase(Core::Trim(AOwnerAddress));
    owner.OwnerDisplayName = AOwnerDisplayName;
    owner.FolderId = Core::TrimCopy(AFolderId);
    owner.OwnMailbox = AOwnMailbox;
    return owner;
}

// An explicit folder id wins. Only without one is the folder named by the owner's address and the
// default name, such as "contacts" or "tasks".
std::string FolderOf(const TEwsPimOwner& AOwner, const char* ADefault)
{
    return AOwner.FolderId.empty() ? SharedFolderSpecifier(AOwner.OwnerAddress, ADefault) : AOwner.FolderId;
}

// The indexed paging of one folder: AReadPage reads the item elements of a page (at most
// the count it is given) and returns how many item elements the page held.
void PageFolder(TExchangeEwsClient& AClient, const std::string& AEwsUrl, const std::string& AFolder, int32_t AMaximum,
    const std::string& ABaseShape, const std::string& AShapeXml, const std::string& ASortXml, const char* APagingError,
    const std::function<size_t(pugi::xml_node, int32_t)>& AReadPage, const std::function<int32_t()>& ACount)
{
    // Zero or a negative maximum means no limit. Using the largest int32_t for that keeps the
    // subtraction below in range, because the count never goes below zero.
    const int32_t limit = AMaximum > 0 ? AMaximum : std::numeric_limits<int32_t>::max();
    int32_t offset = 0;
    while (ACount() < limit) {
        // Asks for no more than is still missing. With a limit of 300 and every item counted, the
        // first page asks for min(300, 250) = 250 and the second for min(50, 250) = 50.
        int32_t pageSize = std::min(limit - ACount(), PageLimit);
        // The sort order is appended behind the page view because the EWS schema fixes the order
        // of these elements in a FindItem request. An empty ASortXml leaves the order to the
        // server.
        std::string view = "<m:IndexedPageItemView MaxEntriesReturned=\"" + std::to_string(pageSize) + "\" Offset=\"" + std::to_string(offset)
            + "\" BasePoint=\"Beginning\" />" + ASortXml;
        TEwsXmlDocument document = LoadEwsXml(AClient.FindItems(AEwsUrl, AFolder, view, ABaseShape, AShapeXml));
        // This is the number of elements on the page, not of records accepted: items without an id
        // are included. The offset counts positions in the folder, so it has to move past skipped
        // items too.
        size_t elements = AReadPage(*document, limit);
        pugi::xml_node root = FindXmlElement(*document, "RootFolder");
        // Three ways to finish: no RootFolder in the answer, the server marks the last item as
        // included, or the page held no elements. The last one also ends the loop when the server
        // never sets its end marker.
        if (!root || ParseEwsBool(EwsAttributeText(root, "IncludesLastItemInRange")) || elements == 0)
            return;
        int32_t next = 0;
        // The server's own next offset is preferred. Without a readable one it is computed from
        // the page: offset 250 with 250 elements continues at 500.
        if (!ParseEwsInt32(EwsAttributeText(root, "IndexedPagingOffset"), next))
            next = offset + static_cast<int32_t>(elements);
        // The offset has to grow on each round. If the server answered 250 to a request that
        // already started at 250, the same page would be read again and its records added twice,
        // without end, so the read fails instead of returning a partial list.
        if (next <= offset)
            throw Core::EInvalidOperation(APagingError);
        offset = next;
        // Reached only between two pages, since the last page returns from the loop above or ends
        // it through the limit.
        WorkerYieldPoint();
    }
}

// A page reader for the item elements of one kind: each with an id becomes a record
// while fewer than the limit were read.
template <typename TRecord, typename TRead>
std::function<size_t(pugi::xml_node, int32_t)> RecordPageReader(
    const char* AElement, std::vector<TRecord>& AResult, int32_t& ACount, const TEwsPimOwner& AOwner, TRead ARead)
{
    // The result, the counter and the owner are captured by reference and have to outlive the
    // returned function. GetContacts and GetTasks meet this by keeping them as locals for the
    // whole PageFolder call. The read function is held by copy.
    return [AElement, &AResult, &ACount, &AOwner, ARead](pugi::xml_node ADocument, int32_t ALimit) {
        std::vector<pugi::xml_node> items = FindXmlElements(ADocument, AElement);
        for (pugi::xml_node item : items) {
            // Guards the limit even if the server sends more items than were asked for.
            if (ACount >= ALimit)
                break;
            // A record without a server id could be neither updated nor deleted later, so it is
            // skipped and does not use up the limit.
            if (EwsAttributeText(FindXmlElement(item, "ItemId"), "Id").empty())
                continue;
            AResult.push_back(ARead(item, AOwner));
            ++ACount;
        }
        // Returns the full page size even when items were skipped or the limit cut the loop short,
        // because PageFolder computes its fallback offset from it.
        return items.size();
    };
}

// ---- Contact addresses: kept as the server's parts

constexpr const char* AddressKeys[] = {"Business", "Home", "Other"};

// Addresses one part of one address: APart, such as City, goes into the URI and AKey, such as
// Home, into the index. Neither is escaped, so both have to be plain schema names.
std::string AddressFieldUri(std::string_view APart, std::string_view AKey)
{
    return "<t:IndexedFieldURI FieldURI=\"contacts:PhysicalAddress:" + std::string(APart) + "\" FieldIndex=\"" + std::string(AKey) + "\" />";
}

// The key appears twice, in the field URI and in the entry, and both have to name the same
// address. Only the given part is inside the entry, so the update concerns that part alone.
std::string SetAddressPart(std::string_view AKey, std::string_view APart, std::string_view AValue)
{
    return "<t:SetItemField>" + AddressFieldUri(APart, AKey) + "<t:Contact><t:PhysicalAddresses><t:Entry Key=\"" + std::string(AKey) + "\">"
        + EwsElementXml(APart, AValue) + "</t:Entry></t:PhysicalAddresses></t:Contact></t:SetItemField>";
}

// Removes a single part, for example the City of the Home address, and names no other part of that
// address.
std::string DeleteAddressPart(std::string_view AKey, std::string_view APart)
{
    return "<t:DeleteItemField>" + AddressFieldUri(APart, AKey) + "</t:DeleteItemField>";
}

// The updates of one address: none when the local text names the server's parts as they
// are, else the changed parts (PostalAddressChanges).
std::string AddressUpdates(std::string_view AKey, std::string_view ALocal, const std::vector<TPostalAddressPart>& AServer)
{
    std::string updates;
    for (const TPostalAddressPart& part : PostalAddressChanges(ALocal, AServer, "Street"))
        updates += part.Value.empty() ? DeleteAddressPart(AKey, part.Name) : SetAddressPart(AKey, part.Name, part.Value);
    return updates;
}

// ---- Contact updates

std::string ContactSet(std::string_view AUri, const std::string& AProperty) { return EwsSetItemFieldXml(AUri, "Contact", AProperty); }

// Updates one entry of an indexed list and names no other entry. AUri is the singular field name
// and AList the plural element around the entry, such as contacts:EmailAddress and EmailAddresses.
// A blank value deletes the entry: an empty Email2 gives a DeleteItemField with the index
// EmailAddress2.
std::string IndexedUpdate(std::string_view AUri, std::string_view AList, std::string_view AKey, std::string_view AValue)
{
    std::string uri = "<t:IndexedFieldURI FieldURI=\"" + std::string(AUri) + "\" FieldIndex=\"" + std::string(AKey) + "\" />";
    if (Blank(AValue))
        return "<t:DeleteItemField>" + uri + "</t:DeleteItemField>";
    std::string list(AList);
    return "<t:SetItemField>" + uri + "<t:Contact><t:" + list + "><t:Entry Key=\"" + std::string(AKey) + "\">" + XmlEscape(AValue)
        + "</t:Entry></t:" + list + "></t:Contact></t:SetItemField>";
}

// Pairs the server's entry key with the contact member that holds the number, so that one loop can
// handle every number.
struct TPhoneField {
    const char* Key;
    std::string TContact::*Field;
};
// NewContactXml and ContactUpdates both run through this table, so a row added here takes effect
// for creation and update alike. The keys have to be the names EWS defines for phone entries, as
// they are sent without escaping.
constexpr TPhoneField PhoneFields[] = {{"BusinessPhone", &TContact::PhoneBusiness}, {"BusinessPhone2", &TContact::PhoneBusiness2},
    {"MobilePhone", &TContact::PhoneMobile}, {"HomePhone", &TContact::PhoneHome}, {"HomePhone2", &TContact::PhoneHome2},
    {"OtherTelephone", &TContact::PhoneOther}, {"BusinessFax", &TContact::FaxBusiness}, {"HomeFax", &TContact::FaxHome},
    {"Pager", &TContact::Pager}};

// The index follows AddressKeys: 0 is Business, 1 is Home and anything else is Other. The table,
// this function and the loops up to 3 have to change together, otherwise an address is stored
// under the wrong key.
const std::string& AddressOf(const TContact& C, size_t AIndex) { return AIndex == 0 ? C.PostalAddress : AIndex == 1 ? C.HomeAddress : C.OtherAddress; }

// The list element with an entry per non-empty value; empty when none.
std::string Entries(std::initializer_list<std::pair<const char*, const std::string*>> AEntries, const char* AList)
{
    std::string entries;
    for (const auto& [key, value] : AEntries)
        if (!Blank(*value))
            entries += "<t:Entry Key=\"" + std::string(key) + "\">" + XmlEscape(*value) + "</t:Entry>";
    return entries.empty() ? std::string() : "<t:" + std::string(AList) + ">" + entries + "</t:" + std::string(AList) + ">";
}

// The elements stand in the order the EWS schema prescribes, the general item fields first and the
// contact fields after them. That is why Surname comes near the end, far from GivenName. A new
// field has to be inserted at its schema position, or the server rejects the request.
std::string NewContactXml(const TContact& C)
{
    std::string addresses;
    // A new contact has no server parts to compare with, so the whole address text goes into
    // Street. Later changes go through AddressUpdates, which works part by part.
    for (size_t i = 0; i < 3; ++i)
        if (!Blank(AddressOf(C, i)))
            addresses += "<t:Entry Key=\"" + std::string(AddressKeys[i]) + "\">" + EwsElementXml("Street", AddressOf(C, i)) + "</t:Entry>";
    std::string phones;
    for (const TPhoneField& phone : PhoneFields)
        if (!Blank(C.*phone.Field))
            phones += "<t:Entry Key=\"" + std::string(phone.Key) + "\">" + XmlEscape(C.*phone.Field) + "</t:Entry>";
    std::string xml = "<t:Contact>" + EwsElementXml("Sensitivity", EwsSensitivityText(C.IsPrivate)) + EwsTextBodyXml(C.Notes)
        + EwsCategoriesXml(C.Categories) + EwsElementXml("FileAs", C.FileAs) + EwsElementXml("DisplayName", C.DisplayName)
        + EwsElementXml("GivenName", C.GivenName) + EwsElementXml("MiddleName", C.MiddleName) + EwsElementXml("Nickname", C.NickName)
        + EwsElementXml("CompanyName", C.Company)
        + Entries({{"EmailAddress1", &C.Email1}, {"EmailAddress2", &C.Email2}, {"EmailAddress3", &C.Email3}}, "EmailAddresses")
        + (addresses.empty() ? std::string() : "<t:PhysicalAddresses>" + addresses + "</t:PhysicalAddresses>")
        + (phones.empty() ? std::string() : "<t:PhoneNumbers>" + phones + "</t:PhoneNumbers>") + EwsElementXml("AssistantName", C.AssistantName)
        + (C.Birthday.MillisecondsSinceEpoch() > 0 ? EwsElementXml("Birthday", C.Birthday.ToIso8601()) : std::string())
        + EwsElementXml("BusinessHomePage", C.WebPage) + EwsElementXml("Department", C.Department)
        + Entries({{"ImAddress1", &C.InstantMessagingAddress}}, "ImAddresses") + EwsElementXml("JobTitle", C.JobTitle)
        + EwsElementXml("Manager", C.ManagerName) + EwsElementXml("OfficeLocation", C.OfficeLocation) + EwsElementXml("SpouseName", C.SpouseName)
        + EwsElementXml("Surname", C.Surname)
        + (C.Anniversary.MillisecondsSinceEpoch() > 0 ? EwsElementXml("WeddingAnniversary", C.Anniversary.ToIso8601()) : std::string())
        + "</t:Contact>";
    return xml;
}

// Builds the content of the Updates element. Apart from the addresses, each field is sent on every
// save, whether it changed or not. Unlike in NewContactXml the order is free, because each change
// is an element of its own that names its field.
std::string ContactUpdates(const TContact& C, pugi::xml_node AServerItem)
{
    std::string categories = EwsCategoriesXml(C.Categories);
    std::string u;
    // Each call appends one SetItemField to the result. The URI names the field and the element
    // carries its value, so both have to mean the same property.
    auto text = [&](const char* AUri, const char* AElement, const std::string& AValue) { u += ContactSet(AUri, EwsElementXml(AElement, AValue)); };
    text("contacts:DisplayName", "DisplayName", C.DisplayName);
    text("contacts:GivenName", "GivenName", C.GivenName);
    text("contacts:Surname", "Surname", C.Surname);
    text("contacts:CompanyName", "CompanyName", C.Company);
    text("contacts:JobTitle", "JobTitle", C.JobTitle);
    text("contacts:MiddleName", "MiddleName", C.MiddleName);
    text("contacts:Nickname", "Nickname", C.NickName);
    text("contacts:FileAs", "FileAs", C.FileAs);
    text("contacts:Department", "Department", C.Department);
    text("contacts:OfficeLocation", "OfficeLocation", C.OfficeLocation);
    text("contacts:SpouseName", "SpouseName", C.SpouseName);
    text("contacts:Manager", "Manager", C.ManagerName);
    text("contacts:AssistantName", "AssistantName", C.AssistantName);
    text("contacts:BusinessHomePage", "BusinessHomePage", C.WebPage);
    u += ContactSet("item:Body", EwsTextBodyXml(C.Notes));
    u += ContactSet("item:Sensitivity", EwsElementXml("Sensitivity", EwsSensitivityText(C.IsPrivate)));
    u += IndexedUpdate("contacts:EmailAddress", "EmailAddresses", "EmailAddress1", C.Email1);
    u += IndexedUpdate("contacts:EmailAddress", "EmailAddresses", "EmailAddress2", C.Email2);
    u += IndexedUpdate("contacts:EmailAddress", "EmailAddresses", "EmailAddress3", C.Email3);
    for (const TPhoneField& phone : PhoneFields)
        u += IndexedUpdate("contacts:PhoneNumber", "PhoneNumbers", phone.Key, C.*phone.Field);
    u += IndexedUpdate("contacts:ImAddress", "ImAddresses", "ImAddress1", C.InstantMessagingAddress);
    // AServerItem has to come from an answer that requested the physical addresses. Without those
    // parts the comparison would take every filled address for changed.
    for (size_t i = 0; i < 3; ++i)
        u += AddressUpdates(AddressKeys[i], AddressOf(C, i), EwsPhysicalAddressParts(AServerItem, AddressKeys[i]));
    u += C.Birthday.MillisecondsSinceEpoch() > 0 ? ContactSet("contacts:Birthday", EwsElementXml("Birthday", C.Birthday.ToIso8601()))
                                                  : EwsDeleteItemFieldXml("contacts:Birthday");
    u += C.Anniversary.MillisecondsSinceEpoch() > 0
        ? ContactSet("contacts:WeddingAnniversary", EwsElementXml("WeddingAnniversary", C.Anniversary.ToIso8601()))
        : EwsDeleteItemFieldXml("contacts:WeddingAnniversary");
    // Removing the last category needs an explicit deletion, since the empty list yields no
    // element that could be set.
    u += categories.empty() ? EwsDeleteItemFieldXml("item:Categories") : ContactSet("item:Categories", categories);
    return u;
}

// ---- Tasks

const char* TaskStatus(TTaskState AState)
{
    switch (AState) {
    case tsInProgress:
        return "InProgress";
    case tsCompleted:
        return "Completed";
    case tsWaiting:
        return "WaitingOnOthers";
    case tsDeferred:
        return "Deferred";
    default:
        return "NotStarted";
    }
}

// Cuts the wrapper off the categories XML and puts a new one around the entries. The opening tag
// <t:Categories> has 14 characters and the closing tag 15. For one entry A the text has 51
// characters, so the 22 from position 14 remain: <t:String>A</t:String>. This holds only while
// EwsCategoriesXml writes exactly these tags, without attributes or whitespace.
std::string CompaniesXml(std::string_view ACompanies)
{
    std::string categories = EwsCategoriesXml(ACompanies);
    if (categories.empty())
        return {};
    // The same list of t:String elements under the other name.
    return "<t:Companies>" + categories.substr(14, categories.size() - 14 - 15) + "</t:Companies>";
}

// Copies the recurrence fields into a temporary appointment so that tasks share the recurrence
// builder with appointments. A recurrence field added to the task has to be copied here as well,
// or it is missing from the request.
std::string TaskRecurrenceXml(const TMailTask& T)
{
    TAppointment scratch;
    // A recurrence needs a start date to count from, while a task may have none. In that case
    // today's local date is used. The substitute stays in the temporary object and is not written
    // to the task's StartDate.
    scratch.StartUtc = T.StartUtc.MillisecondsSinceEpoch() > 0 ? T.StartUtc : UtcToLocalTime(Core::TDateTime::Now()).DateOnly();
    scratch.Recurrence = T.Recurrence;
    scratch.RecurrenceInterval = T.RecurrenceInterval;
    scratch.RecurrenceDaysOfWeek = T.RecurrenceDaysOfWeek;
    scratch.RecurrenceDayOfMonth = T.RecurrenceDayOfMonth;
    scratch.RecurrenceMonth = T.RecurrenceMonth;
    scratch.RecurrenceWeekIndex = T.RecurrenceWeekIndex;
    scratch.RecurrenceRange = T.RecurrenceRange;
    scratch.RecurrenceEndUtc = T.RecurrenceEndUtc;
    scratch.RecurrenceCount = T.RecurrenceCount;
    return BuildEwsRecurrenceXml(scratch);
}

// Decides for the task dates whether a value is set. A missing date is left out when creating and
// deleted when updating.
bool HasDate(Core::TDateTime AValue) { return !AValue.IsNone(); }

// As with contacts, the order of the elements is the one of the EWS schema: item fields up to the
// reminder first, then the task fields from ActualWork to TotalWork. This is why the dates are
// appended at separate places instead of together.
std::string NewTaskXml(const TMailTask& T)
{
    std::string xml = "<t:Task>" + EwsElementXml("Subject", T.Subject) + EwsElementXml("Sensitivity", EwsSensitivityText(T.IsPrivate))
        + EwsTextBodyXml(T.Body) + EwsCategoriesXml(T.Categories) + EwsElementXml("Importance", EwsImportanceText(T.Priority));
    if (HasDate(T.ReminderUtc))
        xml += EwsElementXml("ReminderDueBy", T.ReminderUtc.ToIso8601()) + EwsElementXml("ReminderIsSet", "true");
    // Negative work times are raised to 0. The percentage further down is limited to 0 to 100, so
    // 130 is sent as 100 and -5 as 0. TaskUpdates applies the same limits.
    xml += EwsElementXml("ActualWork", std::to_string(std::max(T.ActualWorkMinutes, 0))) + EwsElementXml("BillingInformation", T.BillingInformation)
        + CompaniesXml(T.Companies);
    if (HasDate(T.CompletedUtc))
        xml += EwsElementXml("CompleteDate", T.CompletedUtc.ToIso8601());
    if (HasDate(T.DueUtc))
        xml += EwsElementXml("DueDate", T.DueUtc.ToIso8601());
    xml += EwsElementXml("Mileage", T.Mileage) + EwsElementXml("PercentComplete", std::to_string(std::clamp(T.PercentComplete, 0, 100)))
        + TaskRecurrenceXml(T);
    if (HasDate(T.StartUtc))
        xml += EwsElementXml("StartDate", T.StartUtc.ToIso8601());
    xml += EwsElementXml("Status", TaskStatus(T.State)) + EwsElementXml("TotalWork", std::to_string(std::max(T.TotalWorkMinutes, 0))) + "</t:Task>";
    return xml;
}

std::string TaskUpdates(const TMailTask& T)
{
    std::string u;
    auto set = [&](const char* AUri, const std::string& AProperty) { u += EwsSetItemFieldXml(AUri, "Task", AProperty); };
    // An empty property text stands for a value that was cleared. It has to become a
    // DeleteItemField, because a SetItemField without a property inside is not a valid change. The
    // cast to void gives both branches of the conditional the same type.
    auto setOrDelete = [&](const char* AUri, const std::string& AProperty) { AProperty.empty() ? (void)(u += EwsDeleteItemFieldXml(AUri)) : set(AUri, AProperty); };
    // Turns a missing date into the empty text that setOrDelete answers with a deletion, so a due
    // date the user removed disappears on the server too.
    auto date = [&](const char* AUri, const char* AElement, Core::TDateTime AValue) {
        setOrDelete(AUri, HasDate(AValue) ? EwsElementXml(AElement, AValue.ToIso8601()) : std::string());
    };
    set("item:Subject", EwsElementXml("Subject", T.Subject));
    set("item:Body", EwsTextBodyXml(T.Body));
    set("item:Sensitivity", EwsElementXml("Sensitivity", EwsSensitivityText(T.IsPrivate)));
    set("item:Importance", EwsElementXml("Importance", EwsImportanceText(T.Priority)));
    set("task:Status", EwsElementXml("Status", TaskStatus(T.State)));
    set("task:PercentComplete", EwsElementXml("PercentComplete", std::to_string(std::clamp(T.PercentComplete, 0, 100))));
    set("task:TotalWork", EwsElementXml("TotalWork", std::to_string(std::max(T.TotalWorkMinutes, 0))));
    set("task:ActualWork", EwsElementXml("ActualWork", std::to_string(std::max(T.ActualWorkMinutes, 0))));
    set("task:BillingInformation", EwsElementXml("BillingInformation", T.BillingInformation));
    set("task:Mileage", EwsElementXml("Mileage", T.Mileage));
    date("task:StartDate", "StartDate", T.StartUtc);
    date("task:DueDate", "DueDate", T.DueUtc);
    date("task:CompleteDate", "CompleteDate", T.CompletedUtc);
    // When the recurrence builder returns no XML, the recurrence stored on the server is deleted.
    setOrDelete("task:Recurrence", TaskRecurrenceXml(T));
    // Both reminder fields are written in either case. Sending nothing for a task without a
    // reminder would leave an earlier one active on the server.
    if (HasDate(T.ReminderUtc)) {
        set("item:ReminderIsSet", EwsElementXml("ReminderIsSet", "true"));
        set("item:ReminderDueBy", EwsElementXml("ReminderDueBy", T.ReminderUtc.ToIso8601()));
    } else {
        set("item:ReminderIsSet", EwsElementXml("ReminderIsSet", "false"));
        u += EwsDeleteItemFieldXml("item:ReminderDueBy");
    }
    setOrDelete("item:Categories", EwsCategoriesXml(T.Categories));
    setOrDelete("task:Companies", CompaniesXml(T.Companies));
    return u;
}

// ---- Notes

std::string NoteColourUri()
{
    return std::string("<t:ExtendedFieldURI PropertySetId=\"") + EwsNoteColourPropertySet + "\" PropertyId=\"35584\" PropertyType=\"Integer\" />";
}

// The property repeats its URI next to the value, since an extended property has no element name
// of its own to identify it.
std::string NoteColourProperty(const TNote& N)
{
    return "<t:ExtendedProperty>" + NoteColourUri() + "<t:Value>" + std::to_string(EwsNoteColourIndex(N.Color)) + "</t:Value></t:ExtendedProperty>";
}

// EWS has no element type for notes, so a note is sent as a message whose item class makes it a
// sticky note.
std::string NewNoteXml(const TNote& N)
{
    return "<t:Message>" + EwsElementXml("ItemClass", "IPM.StickyNote") + EwsElementXml("Subject", N.Subject) + EwsTextBodyXml(N.Body)
        + NoteColourProperty(N) + "</t:Message>";
}

// The class stays as it was set on creation, so only subject, body and colour are sent. The colour
// change is assembled by hand because it is addressed by an extended URI and not by a plain field
// name.
std::string NoteUpdates(const TNote& N)
{
    return EwsSetItemFieldXml("item:Subject", "Message", EwsElementXml("Subject", N.Subject))
        + EwsSetItemFieldXml("item:Body", "Message", EwsTextBodyXml(N.Body)) + "<t:SetItemField>" + NoteColourUri() + "<t:Message>"
        + NoteColourProperty(N) + "</t:Message></t:SetItemField>";
}

// The change key is left out when empty, which suits reading and deleting. The updates pass one to
// name the version they are based on. Both values are escaped because they stand in attributes.
std::string ItemIdXml(const std::string& AId, const std::string& AChangeKey = {})
{
    return "<t:ItemId Id=\"" + XmlEscape(AId) + "\"" + (AChangeKey.empty() ? std::string() : " ChangeKey=\"" + XmlEscape(AChangeKey) + "\"") + " />";
}

}

std::vector<TContact> TExchangeEwsClient::GetContacts(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
    const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId)
{
    TEwsPimOwner owner = OwnerOf(AAccountId, AOwnerAddress, AOwnerDisplayName, AFolderId, EmailAddress());
    std::vector<TContact> result;
    // Shared between the page reader, which raises it, and PageFolder, which compares it with the
    // limit through the lambda at the end of the call.
    int32_t count = 0;
    // These fields are requested explicitly in addition to the AllProperties base shape.
    const std::string shape = "<t:BodyType>Text</t:BodyType><t:AdditionalProperties><t:FieldURI FieldURI=\"contacts:HasPicture\" />"
                              "<t:FieldURI FieldURI=\"contacts:UserSMIMECertificate\" /><t:FieldURI FieldURI=\"contacts:MSExchangeCertificate\" />"
                              "</t:AdditionalProperties>";
    PageFolder(*this, AEwsUrl, FolderOf(owner, "contacts"), AMaximum, "AllProperties", shape, {},
        "Exchange konnte Kontakte nicht vollständig paginieren.", RecordPageReader("Contact", result, count, owner, ReadEwsContact),
        [&] { return count; });
    return result;
}

std::vector<TMailTask> TExchangeEwsClient::GetTasks(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
    const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId)
{
    TEwsPimOwner owner = OwnerOf(AAccountId, AOwnerAddress, AOwnerDisplayName, AFolderId, EmailAddress());
    std::vector<TMailTask> result;
    int32_t count = 0;
    PageFolder(*this, AEwsUrl, FolderOf(owner, "tasks"), AMaximum, "AllProperties", "<t:BodyType>Text</t:BodyType>", {},
        "Exchange konnte Aufgaben nicht vollständig paginieren.", RecordPageReader("Task", result, count, owner, ReadEwsTask),
        [&] { return count; });
    return result;
}

// Works in two passes: the paging collects only the ids, then GetItem loads the full notes in
// batches. The maximum applies to the ids, so the result can be shorter if some items turn out not
// to be readable as notes.
std::vector<TNote> TExchangeEwsClient::GetNotes(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
    const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId)
{
    TEwsPimOwner owner = OwnerOf(AAccountId, AOwnerAddress, AOwnerDisplayName, AFolderId, EmailAddress());
    std::vector<std::string> ids;
    int32_t count = 0;
    // Sorting by modification time, newest first, decides which notes survive a limit: with a
    // maximum of 100 the 100 most recently changed ids are kept.
    PageFolder(*this, AEwsUrl, FolderOf(owner, "notes"), AMaximum, "IdOnly", {},
        "<m:SortOrder><t:FieldOrder Order=\"Descending\"><t:FieldURI FieldURI=\"item:LastModifiedTime\" /></t:FieldOrder></m:SortOrder>",
        "Exchange konnte Notizen nicht vollständig paginieren.",
        [&](pugi::xml_node ADocument, int32_t ALimit) {
            // Notes may arrive as Message or as Item elements, so both kinds are gathered. Their
            // joint number is returned below, because the fallback offset has to cover the whole
            // page.
            std::vector<pugi::xml_node> items = FindXmlElements(ADocument, "Message");
            std::vector<pugi::xml_node> plain = FindXmlElements(ADocument, "Item");
            items.insert(items.end(), plain.begin(), plain.end());
            for (pugi::xml_node item : items) {
                if (count >= ALimit)
                    break;
                std::string id = EwsAttributeText(FindXmlElement(item, "ItemId"), "Id");
                if (id.empty())
                    continue;
                ids.push_back(id);
                ++count;
            }
            return items.size();
        },
        [&] { return count; });

    std::vector<TNote> result;
    std::string scope = EwsNoteScope(owner);
    // With no ids the loop does not run and no GetItem request is sent. The inner loop stops at
    // the smaller of the batch end and the list end, which handles a last batch that is not full.
    for (size_t start = 0; start < ids.size(); start += NoteBatch) {
        std::string itemIds;
        for (size_t i = start; i < std::min(ids.size(), start + NoteBatch); ++i)
            itemIds += ItemIdXml(ids[i]);
        std::string answer = PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Text</t:BodyType>"
                             "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:ItemClass\" /><t:FieldURI FieldURI=\"item:DateTimeCreated\" />"
                             "<t:FieldURI FieldURI=\"item:LastModifiedTime\" />"
                + NoteColourUri() + "</t:AdditionalProperties></m:ItemShape><m:ItemIds>" + itemIds + "</m:ItemIds></m:GetItem>"));
        // The answer is checked before its items are read, so that a failed batch is not mistaken
        // for one without notes.
        CheckEwsResponse(answer, "Notizen lesen");
        TEwsXmlDocument document = LoadEwsXml(answer);
        std::vector<pugi::xml_node> items = FindXmlElements(*document, "Message");
        std::vector<pugi::xml_node> plain = FindXmlElements(*document, "Item");
        items.insert(items.end(), plain.begin(), plain.end());
        for (pugi::xml_node item : items) {
            TNote note;
            // Items the reader does not accept are passed over without an error.
            if (!ReadEwsNote(item, AAccountId, note))
                continue;
            // Notes from another owner or an explicitly chosen folder get an id derived from the
            // owner's scope together with the server id. Notes of the own default folder keep the
            // id set by the reader.
            if (!owner.OwnerAddress.empty() || !owner.FolderId.empty())
                note.Id = Core::StableEntityId(scope, note.ServerId);
            ApplyEwsPimOwner(note, owner);
            RepairNoteText(note);
            result.push_back(std::move(note));
        }
        WorkerYieldPoint();
    }
    return result;
}

// Creates the contact when it has no server id, otherwise reads the current version and updates
// it. After a creation the new id is stored in AContact, so the next save of the same object
// becomes an update.
void TExchangeEwsClient::SaveContact(const std::string& AEwsUrl, TContact& AContact)
{
    // Checked before the first request, so nothing is sent for a read-only contact.
    if (AContact.IsReadOnly)
        throw Core::EInvalidOperation("Der Exchange-Kontakt ist schreibgeschützt.");
    if (Blank(AContact.ServerId)) {
        std::string answer = CreateItemOnce(AEwsUrl, "<m:CreateItem>",
            EwsFolderIdXml(AContact.IsShared ? SharedFolderSpecifier(AContact.OwnerAddress, "contacts") : "contacts"), NewContactXml(AContact));
        CheckEwsResponse(answer, "Kontakt erstellen");
        // The temporary document lives until the end of this statement, long enough for the node
        // inside it to be read.
        AContact.ServerId = EwsAttributeText(FindXmlElement(*LoadEwsXml(answer), "ItemId"), "Id");
        // Later updates and deletions depend on this id, so an answer without one counts as a
        // failure.
        if (AContact.ServerId.empty())
            throw Core::EInvalidOperation("Exchange hat für den neuen Kontakt keine Kennung zurückgegeben.");
        return;
    }
    // The version read also brings the server's address parts, so that an address the
    // user did not change is not written back.
    std::string version = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                         "<t:FieldURI FieldURI=\"contacts:PhysicalAddresses\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds>"
            + ItemIdXml(AContact.ServerId) + "</m:ItemIds></m:GetItem>"));
    CheckEwsResponse(version, "Nachrichtenversion lesen");
    // Has to stay alive until the update XML is built: pugixml nodes only point into their
    // document, and ContactUpdates reads the address parts from it.
    TEwsXmlDocument document = LoadEwsXml(version);
    // One item was requested, so the first ItemId is the contact's own. Key and address parts come
    // from the same answer and describe the same version.
    std::string changeKey = EwsAttributeText(FindXmlElement(*document, "ItemId"), "ChangeKey");
    if (changeKey.empty())
        throw Core::EInvalidOperation("Exchange lieferte keinen ChangeKey für die Nachricht.");
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:UpdateItem ConflictResolution=\"AutoResolve\"><m:ItemChanges><t:ItemChange>" + ItemIdXml(AContact.ServerId, changeKey)
            + "<t:Updates>" + ContactUpdates(AContact, *document) + "</t:Updates></t:ItemChange></m:ItemChanges></m:UpdateItem>"));
    CheckEwsResponse(answer, "Kontakt aktualisieren");
}

namespace {

// Common save path for tasks and notes. The caller passes both the creation and the update XML,
// and the server id decides which is used. The record type has to offer IsReadOnly, ServerId,
// IsShared and OwnerAddress. Contacts do not go through here because their update also needs
// address parts from the server.
template <typename TRecord>
void SaveSimpleItem(TExchangeEwsClient& AClient, const std::string& AEwsUrl, TRecord& ARecord, const char* AReadOnly, const char* AFolder,
    const std::string& ANewXml, const std::string& AUpdates, const char* ACreateLabel, const char* ANoId, const char* AUpdateLabel)
{
    if (ARecord.IsReadOnly)
        throw Core::EInvalidOperation(AReadOnly);
    if (Blank(ARecord.ServerId)) {
        // A shared record is created in the owner's folder, any other in the own default folder of
        // that kind.
        std::string answer = AClient.CreateItemOnce(AEwsUrl, "<m:CreateItem>",
            EwsFolderIdXml(ARecord.IsShared ? SharedFolderSpecifier(ARecord.OwnerAddress, AFolder) : std::string(AFolder)), ANewXml);
        CheckEwsResponse(answer, ACreateLabel);
        // Stored in the caller's record, so saving it again takes the update path below.
        ARecord.ServerId = EwsAttributeText(FindXmlElement(*LoadEwsXml(answer), "ItemId"), "Id");
        if (ARecord.ServerId.empty())
            throw Core::EInvalidOperation(ANoId);
        return;
    }
    // Fetched right before the update, so that the change refers to the version the server holds
    // now.
    std::string changeKey = AClient.GetCurrentChangeKey(AEwsUrl, ARecord.ServerId);
    std::string answer = AClient.PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:UpdateItem ConflictResolution=\"AutoResolve\"><m:ItemChanges><t:ItemChange>" + ItemIdXml(ARecord.ServerId, changeKey)
            + "<t:Updates>" + AUpdates + "</t:Updates></t:ItemChange></m:ItemChanges></m:UpdateItem>"));
    CheckEwsResponse(answer, AUpdateLabel);
}

}

void TExchangeEwsClient::SaveTask(const std::string& AEwsUrl, TMailTask& ATask)
{
    // Has to be the same test as in SaveSimpleItem. Only the XML for the chosen path is built and
    // the other stays empty, so differing tests would send an empty item or an empty list of
    // updates.
    bool create = Blank(ATask.ServerId);
    SaveSimpleItem(*this, AEwsUrl, ATask, "Die Exchange-Aufgabe ist schreibgeschützt.", "tasks", create ? NewTaskXml(ATask) : std::string(),
        create ? std::string() : TaskUpdates(ATask), "Aufgabe erstellen", "Exchange hat für die neue Aufgabe keine Kennung zurückgegeben.",
        "Aufgabe aktualisieren");
}

void TExchangeEwsClient::SaveNote(const std::string& AEwsUrl, TNote& ANote)
{
    // Same rule as in SaveTask: the test has to agree with the one in SaveSimpleItem, because only
    // one of the two texts is filled.
    bool create = Blank(ANote.ServerId);
    SaveSimpleItem(*this, AEwsUrl, ANote, "Die Exchange-Notiz ist schreibgeschützt.", "notes", create ? NewNoteXml(ANote) : std::string(),
        create ? std::string() : NoteUpdates(ANote), "Notiz erstellen", "Exchange hat für die neue Notiz keine Kennung zurückgegeben.",
        "Notiz aktualisieren");
}

// Serves contacts, tasks and notes alike, since the server id is enough to identify the item.
void TExchangeEwsClient::DeletePimItem(const std::string& AEwsUrl, const std::string& AServerId)
{
    // A record that was never stored on the server has no id, so there is nothing to delete and
    // the call ends without a request or an error.
    if (Blank(AServerId))
        return;
    // The item is moved to the Deleted Items folder rather than erased. No change key is sent, so
    // the deletion is not tied to a version read earlier.
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:DeleteItem DeleteType=\"MoveToDeletedItems\"><m:ItemIds>" + ItemIdXml(Core::TrimCopy(AServerId))
            + "</m:ItemIds></m:DeleteItem>"));
    CheckEwsResponse(answer, "PIM-Element löschen");
}

}
