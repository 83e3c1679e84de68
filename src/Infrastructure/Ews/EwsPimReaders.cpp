// Readers of Exchange calendar items, contacts, tasks and notes: the values of one item
// element become a local record. Unreadable values never fail; they read as empty text,
// 0 or false.

#include "Infrastructure/Ews/EwsPimDom.h"

#include "Core/JsonText.h"
#include "Domain/PostalAddresses.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsReaders.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;
using Core::AsciiEqualsIgnoreCase;

namespace {

// The position gives the month number: "March" is at index 2 and becomes 3. The names are the ones
// EWS sends, so they must stay in English and in calendar order.
constexpr std::array<const char*, 12> MonthNames {
    "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};

std::string Text(pugi::xml_node AItem, std::string_view AName) { return EwsChildText(AItem, AName); }

Core::TDateTime Date(pugi::xml_node AItem, std::string_view AName) { return ParseEwsDateTime(Text(AItem, AName)); }

bool Bool(pugi::xml_node AItem, std::string_view AName) { return ParseEwsBool(Text(AItem, AName)); }

// ADefault stands in when ParseEwsInt32 reports failure. A readable number passes unchanged, even
// a negative one, so callers that need a lower bound apply it themselves.
int32_t Int(pugi::xml_node AItem, std::string_view AName, int32_t ADefault)
{
    int32_t value = 0;
    return ParseEwsInt32(Text(AItem, AName), value) ? value : ADefault;
}

// The String children of the first element of that name, joined. Category lists keep
// the program's separator ";" so that a list read from the server is written back as the
// same categories.
std::string StringList(pugi::xml_node AItem, std::string_view AName, std::string_view ASeparator)
{
    pugi::xml_node list = FindXmlElement(AItem, AName);
    std::string text;
    if (!list)
        return text;
    for (pugi::xml_node entry : FindXmlElements(list, "String")) {
        std::string value = EwsElementText(entry);
        // Skipped before the separator is added, so the entries "A", "" and "B" give "A; B" with
        // the separator "; ". A missing list and a list of empty entries both end as empty text.
        if (value.empty())
            continue;
        if (!text.empty())
            text += ASeparator;
        text += value;
    }
    return text;
}

// An empty result means the item has no usable id: ReadEwsNote rejects such an item, while
// ReadEwsTask still builds a record and leaves the skipping to its caller.
std::string ItemId(pugi::xml_node AItem) { return EwsAttributeText(FindXmlElement(AItem, "ItemId"), "Id"); }

// Of the EWS sensitivity values just Private sets the flag; Personal and Confidential read as not
// private.
bool IsPrivate(pugi::xml_node AItem) { return AsciiEqualsIgnoreCase(Text(AItem, "Sensitivity"), "Private"); }

// Busy is the fallback, so "Busy" itself, a missing element and unknown words all show the time as
// taken.
TCalendarShowAs ShowAs(std::string_view AText)
{
    if (AsciiEqualsIgnoreCase(AText, "Free"))
        return csaFree;
    if (AsciiEqualsIgnoreCase(AText, "WorkingElsewhere"))
        return csaWorkingElsewhere;
    if (AsciiEqualsIgnoreCase(AText, "Tentative"))
        return csaTentative;
    if (AsciiEqualsIgnoreCase(AText, "OOF"))
        return csaOutOfOffice;
    return csaBusy;
}

// A missing or unknown status reads as not started, the same as the literal "NotStarted".
TTaskState TaskState(std::string_view AText)
{
    if (AsciiEqualsIgnoreCase(AText, "InProgress"))
        return tsInProgress;
    if (AsciiEqualsIgnoreCase(AText, "Completed"))
        return tsCompleted;
    if (AsciiEqualsIgnoreCase(AText, "WaitingOnOthers"))
        return tsWaiting;
    if (AsciiEqualsIgnoreCase(AText, "Deferred"))
        return tsDeferred;
    return tsNotStarted;
}

// "Owned" maps to waiting for acceptance; an empty or unlisted delegation state counts as not
// assigned.
TTaskAssignmentState AssignmentState(std::string_view AText)
{
    if (AsciiEqualsIgnoreCase(AText, "Accepted"))
        return tasAccepted;
    if (AsciiEqualsIgnoreCase(AText, "Declined"))
        return tasDeclined;
    if (AsciiEqualsIgnoreCase(AText, "Owned"))
        return tasWaitingForAcceptance;
    return tasNotAssigned;
}

// Exchange gives the share done as 0 to 100; the value is taken as it stands, rounded
// half to even and clamped.
int32_t PercentComplete(std::string_view AText)
{
    // Trimming has to come first, because the check below demands that the number reach the last
    // character; a trailing blank would otherwise turn "50 " into 0.
    std::string text = Core::TrimCopy(AText);
    if (text.empty())
        return 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Text left over after the number makes the whole value 0, so "50%" does not read as 50. A
    // number too large for a double becomes infinite and also gives 0, whereas "250" is finite and
    // is clamped to 100 below.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return 0;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The limits are applied before
    // the cast, since converting a double outside the int32_t range is undefined.
    value = std::nearbyint(value);
    if (value < 0)
        return 0;
    if (value > 100)
        return 100;
    return static_cast<int32_t>(value);
}

// Minutes of work; negative and unreadable values both become 0.
int32_t Work(pugi::xml_node AItem, std::string_view AName) { return std::max(Int(AItem, AName, 0), 0); }

// The suffix that keeps ids of different mailboxes and folders apart. The own default folder adds
// nothing, a shared default folder gives "|owner", and a shared folder F gives "|owner|folder:F".
// The address goes in as it stands, so it must already be trimmed and lower case or the same item
// would get a second id.
std::string OwnerPart(const TEwsPimOwner& AOwner)
{
    std::string scope;
    if (!AOwner.OwnerAddress.empty())
        scope += "|" + AOwner.OwnerAddress;
    if (!AOwner.FolderId.empty())
        scope += "|folder:" + AOwner.FolderId;
    return scope;
}

}

// Resets just the kind, the interval and the range. Days, day of month, month, week index, end
// date and count keep their previous values when nothing is read for them, so pass a fresh record,
// as both callers here do.
void ReadEwsRecurrence(pugi::xml_node AItem, TAppointment& AAppointment)
{
    AAppointment.Recurrence = rkNone;
    AAppointment.RecurrenceInterval = 1;
    AAppointment.RecurrenceRange = rrkNoEnd;
    pugi::xml_node recurrence = FindXmlElement(AItem, "Recurrence");
    if (!recurrence)
        return;
    static constexpr std::pair<const char*, TRecurrenceKind> Patterns[] = {{"DailyRecurrence", rkDaily}, {"WeeklyRecurrence", rkWeekly},
        {"AbsoluteMonthlyRecurrence", rkMonthly}, {"RelativeMonthlyRecurrence", rkRelativeMonthly}, {"AbsoluteYearlyRecurrence", rkYearly},
        {"RelativeYearlyRecurrence", rkRelativeYearly}};
    pugi::xml_node pattern;
    // The table order decides, not the order in the XML: the first name with a match sets both the
    // kind and the node that the fields below are read from.
    for (const auto& [name, kind] : Patterns) {
        std::vector<pugi::xml_node> found = XmlChildElements(recurrence, name);
        if (!found.empty()) {
            pattern = found.front();
            AAppointment.Recurrence = kind;
            break;
        }
    }
    // Leaves before the range is looked at, so an unknown pattern yields rkNone together with
    // rrkNoEnd, even if an end date is present.
    if (!pattern)
        return;
    // A missing, unreadable, zero or negative interval becomes 1. The yearly patterns of EWS carry
    // no interval and get their 1 here.
    AAppointment.RecurrenceInterval = std::max(Int(pattern, "Interval", 1), 1);
    std::string days = Text(pattern, "DaysOfWeek");
    // EWS separates the days by blanks while the record uses commas: "Monday Wednesday" is stored
    // as "Monday,Wednesday".
    for (char& c : days)
        if (c == ' ')
            c = ',';
    AAppointment.RecurrenceDaysOfWeek = days;
    // 0 means that the pattern names no day of the month, as with weekly and relative patterns.
    AAppointment.RecurrenceDayOfMonth = Int(pattern, "DayOfMonth", 0);
    std::string month = Text(pattern, "Month");
    // "June" matches at index 5 and is stored as 6. With no match the month field is left as it
    // was.
    for (size_t i = 0; i < MonthNames.size(); ++i)
        if (AsciiEqualsIgnoreCase(month, MonthNames[i])) {
            AAppointment.RecurrenceMonth = static_cast<int32_t>(i + 1);
            break;
        }
    std::string index = Text(pattern, "DayOfWeekIndex");
    // rwiFirst stands for "First" but also for a missing or unknown index, so the value says
    // something only for the relative monthly and yearly kinds.
    AAppointment.RecurrenceWeekIndex = AsciiEqualsIgnoreCase(index, "Second") ? rwiSecond
        : AsciiEqualsIgnoreCase(index, "Third")                               ? rwiThird
        : AsciiEqualsIgnoreCase(index, "Fourth")                              ? rwiFourth
        : AsciiEqualsIgnoreCase(index, "Last")                                ? rwiLast
                                                                              : rwiFirst;
    // An end date takes precedence over a count. With neither element the rrkNoEnd set at the
    // start remains.
    if (pugi::xml_node range = FindXmlElement(recurrence, "EndDateRecurrence")) {
        AAppointment.RecurrenceRange = rrkEndDate;
        AAppointment.RecurrenceEndUtc = Date(range, "EndDate");
    } else if (pugi::xml_node numbered = FindXmlElement(recurrence, "NumberedRecurrence")) {
        AAppointment.RecurrenceRange = rrkNumbered;
        // At least one occurrence is kept, so a count of 0 or an unreadable one is stored as 1.
        AAppointment.RecurrenceCount = std::max(Int(numbered, "NumberOfOccurrences", 1), 1);
    }
}

std::string EwsAttendeeListText(pugi::xml_node AList)
{
    std::string text;
    if (!AList)
        return text;
    for (pugi::xml_node attendee : FindXmlElements(AList, "Attendee")) {
        pugi::xml_node mailbox = FindXmlElement(attendee, "Mailbox");
        std::string name = EwsChildText(mailbox, "Name");
        std::string address = EwsChildText(mailbox, "EmailAddress");
        // An attendee without an address is dropped even when a name is given, because the address
        // is the part that identifies the entry in the joined text.
        if (address.empty())
            continue;
        if (!text.empty())
            text += "; ";
        // A name that merely repeats the address, ignoring ASCII case, is left out, so such an
        // entry is the bare address. Otherwise the result has the form "name <address>".
        text += name.empty() || AsciiEqualsIgnoreCase(name, address) ? address : name + " <" + address + ">";
    }
    return text;
}

bool ReadEwsAppointment(pugi::xml_node AItem, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
    const std::string& AOwnerAddress, TAppointment& AAppointment)
{
    // Everything is collected in a local record and moved out at the end, so AAppointment is
    // untouched whenever the result is false.
    TAppointment a;
    pugi::xml_node itemId = FindXmlElement(AItem, "ItemId");
    a.ServerId = EwsAttributeText(itemId, "Id");
    if (a.ServerId.empty())
        return false;
    // Trimmed and lower-cased so that different spellings of one owner lead to the same scope, and
    // with it to the same ids. An empty owner adds no suffix.
    std::string owner = Core::AsciiLowerCase(Core::Trim(AOwnerAddress));
    std::string scope = "exchange-calendar:" + AAccountId + (owner.empty() ? std::string() : ":" + owner);
    a.Id = Core::StableEntityId(scope, a.ServerId);
    // An item is its own series master until a master id is found further down.
    a.SeriesMasterId = a.Id;
    a.ChangeKey = EwsAttributeText(itemId, "ChangeKey");
    a.CalendarId = ACalendarId;
    a.Subject = Text(AItem, "Subject");
    a.Location = Text(AItem, "Location");
    a.StartUtc = Date(AItem, "Start");
    a.EndUtc = Date(AItem, "End");
    // This also catches missing dates: two unreadable values both read as 0 and are therefore
    // equal, and a valid start with an unreadable end fails too.
    if (a.EndUtc <= a.StartUtc)
        return false;
    a.IsAllDay = Bool(AItem, "IsAllDayEvent");
    a.ShowAs = ShowAs(Text(AItem, "LegacyFreeBusyStatus"));
    ReadEwsRecurrence(AItem, a);
    a.OriginalStartUtc = Date(AItem, "OriginalStart");
    a.ICalUid = Text(AItem, "UID");
    // "UID" is preferred; the second name is consulted only when the first gives no text.
    if (a.ICalUid.empty())
        a.ICalUid = Text(AItem, "ICalUid");
    a.IsCancelled = Bool(AItem, "IsCancelled");
    a.StartTimeZone = EwsAttributeText(FindXmlElement(AItem, "StartTimeZone"), "Id");
    a.EndTimeZone = EwsAttributeText(FindXmlElement(AItem, "EndTimeZone"), "Id");
    a.Body = Text(AItem, "Body");
    a.ReminderMinutes = Int(AItem, "ReminderMinutesBeforeStart", 0);
    a.Categories = StringList(AItem, "Categories", "; ");
    a.IsPrivate = IsPrivate(AItem);
    a.Priority = ParseEwsImportance(Text(AItem, "Importance"));
    a.IsMeeting = Bool(AItem, "IsMeeting");
    pugi::xml_node organizer = FindXmlElement(FindXmlElement(AItem, "Organizer"), "Mailbox");
    a.OrganizerName = EwsChildText(organizer, "Name");
    a.OrganizerAddress = EwsChildText(organizer, "EmailAddress");
    a.RequiredAttendees = EwsAttendeeListText(FindXmlElement(AItem, "RequiredAttendees"));
    a.OptionalAttendees = EwsAttendeeListText(FindXmlElement(AItem, "OptionalAttendees"));
    a.ResourceAttendees = EwsAttendeeListText(FindXmlElement(AItem, "Resources"));
    a.AllowNewTimeProposal = Bool(AItem, "AllowNewTimeProposal");
    a.OnlineMeetingUrl = Text(AItem, "JoinUrl");
    if (a.OnlineMeetingUrl.empty())
        a.OnlineMeetingUrl = Text(AItem, "NetShowUrl");
    a.HasAttachments = Bool(AItem, "HasAttachments");
    std::string type = Text(AItem, "CalendarItemType");
    // An exception is a changed occurrence of a series, so both types count. A single item and the
    // recurring master itself do not.
    a.IsOccurrence = AsciiEqualsIgnoreCase(type, "Occurrence") || AsciiEqualsIgnoreCase(type, "Exception");
    pugi::xml_node master = FindXmlElement(AItem, "RecurringMasterId");
    if (!master)
        master = FindXmlElement(AItem, "RecurringMasterItemId");
    if (master) {
        std::string masterId = EwsAttributeText(master, "Id");
        // Hashed with the same scope as the item's own id. The result therefore equals the Id that
        // the master gets when it is read for the same account and owner, which is what links
        // occurrences to their series.
        if (!masterId.empty())
            a.SeriesMasterId = Core::StableEntityId(scope, masterId);
        // An occurrence without a readable original start is taken as not moved, so its current
        // start is used. Items without a master element keep the value they had.
        if (a.OriginalStartUtc.MillisecondsSinceEpoch() <= 0)
            a.OriginalStartUtc = a.StartUtc;
    }
    // Runs after the last text field is filled, so that fields read above are covered; a new text
    // field has to be set before this call.
    RepairAppointmentText(a);
    AAppointment = std::move(a);
    return true;
}

std::vector<Domain::TPostalAddressPart> EwsPhysicalAddressParts(pugi::xml_node AItem, std::string_view AKey)
{
    std::vector<Domain::TPostalAddressPart> parts;
    pugi::xml_node addresses = FindXmlElement(AItem, "PhysicalAddresses");
    if (!addresses)
        return parts;
    for (pugi::xml_node entry : FindXmlElements(addresses, "Entry")) {
        // Only the first entry with a matching key is used: the loop ends after it, even when all
        // its parts are empty.
        if (!AsciiEqualsIgnoreCase(EwsAttributeText(entry, "Key"), AKey))
            continue;
        for (pugi::xml_node part = entry.first_child(); part; part = part.next_sibling()) {
            // Whitespace and comments between the parts are nodes of their own; they yield empty
            // text here and are skipped like empty parts.
            std::string value = part.type() == pugi::node_element ? EwsElementText(part) : std::string();
            if (!value.empty())
                parts.push_back({std::string(XmlLocalName(part)), std::move(value)});
        }
        break;
    }
    return parts;
}

std::string EwsPhysicalAddressText(pugi::xml_node AItem, std::string_view AKey)
{
    return Domain::PostalAddressText(EwsPhysicalAddressParts(AItem, AKey));
}

// This text goes into StableEntityId for the contact's Id. Changing its form gives contacts that
// are already stored different ids on the next read.
std::string EwsContactScope(const TEwsPimOwner& AOwner) { return "exchange-contact:" + AOwner.AccountId + OwnerPart(AOwner); }

std::string EwsTaskScope(const TEwsPimOwner& AOwner) { return "exchange-task:" + AOwner.AccountId + OwnerPart(AOwner); }

// Does not use OwnerPart, because with a folder the owner's place is written even when empty:
// account A and folder F give "exchange-note:A||folder:F", where a contact scope has a single bar.
// Ids depend on this exact text, so the two forms must not be merged.
std::string EwsNoteScope(const TEwsPimOwner& AOwner)
{
    std::string scope = "exchange-note:" + AOwner.AccountId;
    if (!AOwner.FolderId.empty())
        return scope + "|" + AOwner.OwnerAddress + "|folder:" + AOwner.FolderId;
    if (!AOwner.OwnerAddress.empty())
        scope += "|" + AOwner.OwnerAddress;
    return scope;
}

TContact ReadEwsContact(pugi::xml_node AItem, const TEwsPimOwner& AOwner)
{
    TContact c;
    pugi::xml_node itemId = FindXmlElement(AItem, "ItemId");
    // May be empty; the Id below is then derived from the scope and an empty text, and would be
    // the same for every such item of that scope. Callers must check ServerId before storing the
    // record.
    c.ServerId = EwsAttributeText(itemId, "Id");
    c.Id = Core::StableEntityId(EwsContactScope(AOwner), c.ServerId);
    ApplyEwsPimOwner(c, AOwner);
    c.Kind = ckPerson;
    c.DisplayName = Text(AItem, "DisplayName");
    c.GivenName = Text(AItem, "GivenName");
    c.Surname = Text(AItem, "Surname");
    c.Company = Text(AItem, "CompanyName");
    c.JobTitle = Text(AItem, "JobTitle");
    c.MiddleName = Text(AItem, "MiddleName");
    c.NickName = Text(AItem, "Nickname");
    c.FileAs = Text(AItem, "FileAs");
    c.Department = Text(AItem, "Department");
    c.OfficeLocation = Text(AItem, "OfficeLocation");
    c.Email1 = EwsDictionaryEntryText(AItem, "EmailAddresses", "EmailAddress1");
    c.Email2 = EwsDictionaryEntryText(AItem, "EmailAddresses", "EmailAddress2");
    c.Email3 = EwsDictionaryEntryText(AItem, "EmailAddresses", "EmailAddress3");
    // Phone and fax numbers sit in one keyed dictionary, so they differ only in the key asked for.
    auto phone = [&](std::string_view AKey) { return EwsDictionaryEntryText(AItem, "PhoneNumbers", AKey); };
    c.PhoneBusiness = phone("BusinessPhone");
    c.PhoneBusiness2 = phone("BusinessPhone2");
    c.PhoneMobile = phone("MobilePhone");
    c.PhoneHome = phone("HomePhone");
    c.PhoneHome2 = phone("HomePhone2");
    c.PhoneOther = phone("OtherTelephone");
    c.FaxBusiness = phone("BusinessFax");
    c.FaxHome = phone("HomeFax");
    c.Pager = phone("Pager");
    c.PostalAddress = EwsPhysicalAddressText(AItem, "Business");
    c.HomeAddress = EwsPhysicalAddressText(AItem, "Home");
    c.OtherAddress = EwsPhysicalAddressText(AItem, "Other");
    c.Birthday = Date(AItem, "Birthday");
    c.Anniversary = Date(AItem, "WeddingAnniversary");
    c.SpouseName = Text(AItem, "SpouseName");
    c.ManagerName = Text(AItem, "Manager");
    c.AssistantName = Text(AItem, "AssistantName");
    c.WebPage = Text(AItem, "BusinessHomePage");
    c.InstantMessagingAddress = EwsDictionaryEntryText(AItem, "ImAddresses", "ImAddress1");
    // The item tells only that a picture exists. The fixed text marks it as still to be fetched
    // and is the same for each contact, so it must not be used as a server id. The change key
    // serves as the tag and belongs to the whole item, not to the picture alone.
    if (Bool(AItem, "HasPicture")) {
        c.PhotoServerId = "ews-contact-photo-pending";
        c.PhotoETag = EwsAttributeText(itemId, "ChangeKey");
    }
    std::string certificates;
    for (pugi::xml_node binary : FindXmlElements(AItem, "Base64Binary")) {
        std::string value = EwsElementText(binary);
        if (value.empty())
            continue;
        // The first value opens the array and later ones add a comma, so x and y become [x,y] once
        // the bracket is closed below. With no value the string stays empty and CertificatesJson
        // is not set, instead of holding "[]".
        certificates += certificates.empty() ? "[" : ",";
        Core::AppendAsciiJsonString(certificates, value);
    }
    if (!certificates.empty())
        c.CertificatesJson = certificates + "]";
    c.Notes = Text(AItem, "Body");
    c.Categories = StringList(AItem, "Categories", "; ");
    c.IsPrivate = IsPrivate(AItem);
    RepairContactText(c);
    return c;
}

// Like ReadEwsContact, this returns a record even without a server id, and it leaves the check to
// the caller.
TMailTask ReadEwsTask(pugi::xml_node AItem, const TEwsPimOwner& AOwner)
{
    TMailTask t;
    t.ServerId = ItemId(AItem);
    t.Id = Core::StableEntityId(EwsTaskScope(AOwner), t.ServerId);
    ApplyEwsPimOwner(t, AOwner);
    t.Subject = Text(AItem, "Subject");
    t.State = TaskState(Text(AItem, "Status"));
    t.Priority = ParseEwsImportance(Text(AItem, "Importance"));
    t.StartUtc = Date(AItem, "StartDate");
    t.DueUtc = Date(AItem, "DueDate");
    t.CompletedUtc = Date(AItem, "CompleteDate");
    t.PercentComplete = PercentComplete(Text(AItem, "PercentComplete"));
    t.Body = Text(AItem, "Body");
    t.ReminderUtc = Date(AItem, "ReminderDueBy");
    t.Categories = StringList(AItem, "Categories", "; ");
    t.IsPrivate = IsPrivate(AItem);
    t.Delegator = Text(AItem, "Delegator");
    // The EWS element "Owner" names the person who has the task, which the record keeps as the
    // assignee; it is unrelated to the mailbox owner set by ApplyEwsPimOwner.
    t.Assignee = Text(AItem, "Owner");
    t.IsTeamTask = Bool(AItem, "IsTeamTask");
    t.TotalWorkMinutes = Work(AItem, "TotalWork");
    t.ActualWorkMinutes = Work(AItem, "ActualWork");
    t.BillingInformation = Text(AItem, "BillingInformation");
    t.Mileage = Text(AItem, "Mileage");
    // Joined with ";" and no blank, unlike the categories, so code that splits this text must
    // expect that form.
    t.Companies = StringList(AItem, "Companies", ";");
    t.HasAttachments = Bool(AItem, "HasAttachments");
    t.AssignmentState = AssignmentState(Text(AItem, "DelegationState"));
    // ReadEwsRecurrence writes to an appointment, so a temporary one takes the values and they are
    // copied over singly. A recurrence field added to the reader must be copied here as well, or
    // tasks will lack it.
    TAppointment scratch;
    scratch.StartUtc = t.StartUtc;
    ReadEwsRecurrence(AItem, scratch);
    t.Recurrence = scratch.Recurrence;
    t.RecurrenceInterval = scratch.RecurrenceInterval;
    t.RecurrenceDaysOfWeek = scratch.RecurrenceDaysOfWeek;
    t.RecurrenceDayOfMonth = scratch.RecurrenceDayOfMonth;
    t.RecurrenceMonth = scratch.RecurrenceMonth;
    t.RecurrenceWeekIndex = scratch.RecurrenceWeekIndex;
    t.RecurrenceRange = scratch.RecurrenceRange;
    t.RecurrenceEndUtc = scratch.RecurrenceEndUtc;
    t.RecurrenceCount = scratch.RecurrenceCount;
    RepairTaskText(t);
    return t;
}

bool ReadEwsNote(pugi::xml_node AItem, const Core::TEntityId& AAccountId, TNote& ANote)
{
    // Filled locally as in ReadEwsAppointment, so ANote keeps its content when the item is
    // rejected.
    TNote n;
    n.ServerId = ItemId(AItem);
    if (n.ServerId.empty())
        return false;
    std::string itemClass = Text(AItem, "ItemClass");
    // An item without a class is accepted. The prefix test also lets derived classes through, such
    // as "IPM.StickyNote.Custom".
    if (!itemClass.empty() && !Core::AsciiStartsWithIgnoreCase(itemClass, "IPM.StickyNote"))
        return false;
    // The same text EwsNoteScope gives for an owner with neither address nor folder, so ids agree
    // with that scope and differ from those of shared or explicitly chosen folders.
    n.Id = Core::StableEntityId("exchange-note:" + AAccountId, n.ServerId);
    n.Subject = RepairMisdecodedText(Text(AItem, "Subject"));
    n.Body = RepairMisdecodedText(Text(AItem, "Body"));
    n.CreatedUtc = Date(AItem, "DateTimeCreated");
    n.UpdatedUtc = Date(AItem, "LastModifiedTime");
    n.HasAttachments = Bool(AItem, "HasAttachments");
    // Stays in force when no extended property matches.
    int32_t colour = 3;
    for (pugi::xml_node property : FindXmlElements(AItem, "ExtendedProperty")) {
        pugi::xml_node uri = FindXmlElement(property, "ExtendedFieldURI");
        std::string id = EwsAttributeText(uri, "PropertyId");
        if (AsciiEqualsIgnoreCase(EwsAttributeText(uri, "PropertySetId"), EwsNoteColourPropertySet)
            && (id == "35584" || AsciiEqualsIgnoreCase(id, "0x8B00"))) {
            // Set back to 3 so that the outcome of a failed parse does not depend on what was
            // written to the variable. The first matching property ends the search, readable or
            // not.
            if (!ParseEwsInt32(EwsChildText(property, "Value"), colour))
                colour = 3;
            break;
        }
    }
    n.Color = EwsNoteColour(colour);
    // Each time fills in for the other: with only a modification time, both get that value, and
    // the same holds the other way round. If neither can be read, both remain 0.
    if (n.CreatedUtc.MillisecondsSinceEpoch() == 0)
        n.CreatedUtc = n.UpdatedUtc;
    if (n.UpdatedUtc.MillisecondsSinceEpoch() == 0)
        n.UpdatedUtc = n.CreatedUtc;
    ANote = std::move(n);
    return true;
}

}
