// The Exchange services around the mailbox, through TExchangeEwsClient: the address-book
// search (ResolveNames), the automatic replies (Get/SetUserOofSettings), free/busy times
// of attendees and the user's own working hours (GetUserAvailability, asked in UTC), and
// the room directory (GetRoomLists, GetRooms).

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/EwsTimeZones.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Velmora::Infrastructure {

using Domain::RepairMisdecodedText;

namespace {

// GetUserAvailabilityRequest in UTC for the addresses.
std::string AvailabilityBody(const std::vector<std::string>& AAddresses, const char* AAttendeeType, Core::TDateTime AFrom, Core::TDateTime ATo)
{
    // Both halves carry a bias of 0, so the zone is UTC whichever of them applies, and the
    // identical transition dates have no effect. The callers can therefore take the times and
    // minutes in the answer as UTC.
    std::string body = "<m:GetUserAvailabilityRequest><t:TimeZone><t:Bias>0</t:Bias>"
                       "<t:StandardTime><t:Bias>0</t:Bias><t:Time>00:00:00</t:Time><t:DayOrder>1</t:DayOrder><t:Month>1</t:Month>"
                       "<t:DayOfWeek>Sunday</t:DayOfWeek></t:StandardTime>"
                       "<t:DaylightTime><t:Bias>0</t:Bias><t:Time>00:00:00</t:Time><t:DayOrder>1</t:DayOrder><t:Month>1</t:Month>"
                       "<t:DayOfWeek>Sunday</t:DayOfWeek></t:DaylightTime></t:TimeZone><m:MailboxDataArray>";
    // Writes one MailboxData per address and keeps the order of the list. GetAvailability matches
    // the responses to its addresses by position, so leaving out or sorting an entry here would
    // assign busy times to the wrong person. The addresses are escaped, while AAttendeeType goes
    // in as it is and has to be a plain literal.
    for (const std::string& address : AAddresses)
        body += "<t:MailboxData><t:Email><t:Address>" + XmlEscape(address) + "</t:Address><t:RoutingType>SMTP</t:RoutingType></t:Email>"
            + "<t:AttendeeType>" + AAttendeeType + "</t:AttendeeType><t:ExcludeConflicts>false</t:ExcludeConflicts>"
            + "<t:ExcludeNonWorkingHours>false</t:ExcludeNonWorkingHours></t:MailboxData>";
    // Both callers depend on this view: GetAvailability reads the CalendarEvent elements and their
    // details, GetWorkingHours reads WorkingPeriod.
    return body + "</m:MailboxDataArray><t:FreeBusyViewOptions><t:TimeWindow><t:StartTime>" + FormatEwsDateTime(AFrom)
        + "</t:StartTime><t:EndTime>" + FormatEwsDateTime(ATo) + "</t:EndTime></t:TimeWindow>"
        + "<t:MergedFreeBusyIntervalInMinutes>30</t:MergedFreeBusyIntervalInMinutes><t:RequestedView>Detailed</t:RequestedView>"
        + "</t:FreeBusyViewOptions></m:GetUserAvailabilityRequest>";
}

// Compares the name without regard to case against a small fixed table. An empty or unlisted busy
// type becomes avsUnknown instead of Free, so missing information does not look like open time.
Domain::TAvailabilityState AvailabilityState(std::string_view ABusyType)
{
    static const std::pair<const char*, Domain::TAvailabilityState> states[] = {{"Free", Domain::avsFree},
        {"Tentative", Domain::avsTentative}, {"Busy", Domain::avsBusy}, {"OOF", Domain::avsOutOfOffice},
        {"WorkingElsewhere", Domain::avsWorkingElsewhere}};
    for (const auto& [name, state] : states)
        if (Core::AsciiEqualsIgnoreCase(ABusyType, name))
            return state;
    return Domain::avsUnknown;
}

constexpr int64_t MsPerDay = 86'400'000;

// Cuts the value back to midnight by subtracting the remainder of the day: 90,000,000 ms leaves a
// remainder of 3,600,000 and gives 86,400,000. It knows no time zone, so a UTC value gives UTC
// midnight and a value already shifted to local time gives local midnight.
Core::TDateTime StartOfDay(Core::TDateTime AValue)
{
    return AValue.AddMilliseconds(-(AValue.MillisecondsSinceEpoch() % MsPerDay));
}

// Falls back to the default when the text does not parse as a number. The value is not limited to
// a range here, so GetWorkingHours clamps it afterwards.
int32_t IntegerOr(std::string_view AText, int32_t ADefault)
{
    int32_t value = 0;
    return ParseEwsInt32(AText, value) ? value : ADefault;
}

// The answer's first ResponseCode; "ErrorNameResolutionMultipleResults" is a warning
// that comes with every match, "ErrorNameResolutionNoResults" means none.
bool CheckResolveNamesAnswer(const std::string& AAnswer)
{
    TEwsXmlDocument document = LoadEwsXml(AAnswer);
    std::string code = EwsElementText(FindXmlElement(*document, "ResponseCode"));
    // This code has to be caught before CheckEwsResponse is called: a search without a match is an
    // ordinary result and ends in an empty list.
    if (Core::AsciiEqualsIgnoreCase(code, "ErrorNameResolutionNoResults"))
        return false;
    // Every other code, also a missing one, goes to CheckEwsResponse, and true is returned only
    // when that call comes back normally.
    if (!Core::AsciiEqualsIgnoreCase(code, "ErrorNameResolutionMultipleResults"))
        CheckEwsResponse(AAnswer, "Exchange-Adressbuch durchsuchen");
    return true;
}

}

// Turns a recipient line into bare addresses, dropping display names, quotes and empty entries.
// For example, "A, B" <x>, y yields x and y: the quoted part stays in one piece, and the angle
// brackets then reduce the first entry to x. The order and any duplicates are kept, since
// GetAvailability sends the list as it is and matches by position.
std::vector<std::string> SplitAvailabilityAddresses(std::string_view AAddresses)
{
    std::string text(AAddresses);
    // Leaves a single delimiter for the loop below. A comma inside quotes is changed as well, but
    // in a quoted display name it disappears with the name once the angle brackets are evaluated.
    std::replace(text.begin(), text.end(), ',', ';');
    std::vector<std::string> entries;
    size_t i = 0;
    // With <= the loop also runs at i == size, which happens for an empty text or after a trailing
    // delimiter. That pass yields an empty entry, which is dropped, and the increment after each
    // entry ends the loop.
    while (i <= text.size()) {
        std::string entry;
        // A quoted stretch is read up to its closing quote ("" stands for one quote)
        // and loses its quotes; delimiters inside it do not separate.
        while (i < text.size() && text[i] != ';') {
            if (text[i] == '"') {
                ++i;
                // A quote that is not closed runs to the end of the text, so everything after it
                // belongs to the same entry.
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            entry += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    entry += text[i++];
                }
            } else
                entry += text[i++];
        }
        // Steps over the delimiter or, after the last entry, past the end of the text, which ends
        // the outer loop.
        ++i;
        std::string value = Core::TrimCopy(entry);
        // Searching from the right picks the last bracket pair, so a bracket within the display
        // name does not disturb the address after it.
        size_t open = value.rfind('<');
        size_t close = value.rfind('>');
        // With both brackets present, only the text between them counts. An empty pair or a
        // closing bracket before the opening one gives an empty value, and the entry is dropped.
        // With one bracket or none, the whole trimmed entry is kept.
        if (open != std::string::npos && close != std::string::npos)
            value = close > open ? Core::TrimCopy(std::string_view(value).substr(open + 1, close - open - 1)) : std::string();
        if (!value.empty())
            entries.push_back(std::move(value));
    }
    return entries;
}

// Places the UTC minutes on the current UTC day and converts both points, so the offset in force
// today applies, daylight saving included. In a zone two hours ahead, 420 and 960 (07:00 and
// 16:00) become 540 and 1080 (09:00 and 18:00). The profile leaves here with StartMinutes <
// EndMinutes <= 1440.
void ConvertWorkingMinutesToLocal(int32_t AStartUtcMinutes, int32_t AEndUtcMinutes, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone,
    Domain::TWorkingHoursProfile& AProfile)
{
    const Core::TDateTime day = StartOfDay(ANowUtc);
    const Core::TDateTime start = AZone.UtcToLocal(day.AddMinutes(AStartUtcMinutes));
    const Core::TDateTime end = AZone.UtcToLocal(day.AddMinutes(AEndUtcMinutes));
    // Both ends are measured from the local midnight before the start, not each from its own day.
    // An end after the next midnight thus exceeds 1440 instead of wrapping to a small number, and
    // the clamp below cuts it to 1440.
    const Core::TDateTime startDate = StartOfDay(start);
    const int64_t startMs = start.MillisecondsSince(startDate);
    AProfile.StartMinutes = static_cast<int32_t>(startMs / 60'000);
    AProfile.EndMinutes = static_cast<int32_t>(std::llround(static_cast<double>(end.MillisecondsSince(startDate)) / 60'000.0));
    // If the end does not lie after the start, the period becomes one hour long, or shorter where
    // the day ends first: a start of 1410 gives 1440.
    if (AProfile.StartMinutes >= AProfile.EndMinutes)
        AProfile.EndMinutes = std::min(AProfile.StartMinutes + 60, 1440);
    // StartMinutes is an offset within one day and so at most 1439. The lower bound therefore
    // stays within 1440, as std::clamp requires.
    AProfile.EndMinutes = std::clamp(AProfile.EndMinutes, AProfile.StartMinutes + 1, 1440);
}

// Searches the directory for the trimmed text and builds one contact per resolution that has an
// address. A blank search text returns an empty list without a request, as does an answer without
// matches; other errors leave as exceptions from the checks.
std::vector<Domain::TContact> TExchangeEwsClient::SearchDirectory(
    const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const std::string& ASearchText)
{
    std::vector<Domain::TContact> result;
    std::string_view text = Core::Trim(ASearchText);
    if (text.empty())
        return result;
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:ResolveNames ReturnFullContactData=\"true\" SearchScope=\"ActiveDirectory\"><m:UnresolvedEntry>" + XmlEscape(text)
            + "</m:UnresolvedEntry></m:ResolveNames>"));
    if (!CheckResolveNamesAnswer(answer))
        return result;
    TEwsXmlDocument document = LoadEwsXml(answer);
    const std::string owner = Core::TrimCopy(EmailAddress());
    for (pugi::xml_node resolution : FindXmlElements(*document, "Resolution")) {
        pugi::xml_node mailbox = FindXmlElement(resolution, "Mailbox");
        // The address is the key of the contact, used for Id, ServerId and Email1, so a resolution
        // without one cannot be represented and is skipped.
        std::string address = mailbox ? EwsChildText(mailbox, "EmailAddress") : std::string();
        if (address.empty())
            continue;
        Domain::TContact& contact = result.emplace_back();
        const std::string lower = Core::AsciiLowerCase(address);
        // The id is formed from the account and the lower-case address, so a different spelling of
        // the same address leads to the same input, and two accounts do not share an entry. Email1
        // keeps the spelling that Exchange sent.
        contact.Id = Core::StableEntityId("exchange-directory:" + AAccountId, lower);
        contact.AccountId = AAccountId;
        contact.ServerId = lower;
        contact.OwnerAddress = Core::AsciiLowerCase(owner);
        contact.OwnerDisplayName = owner;
        std::string type = EwsChildText(mailbox, "MailboxType");
        // Both kinds of distribution list count as a list; any other type, also a missing one, is
        // treated as a person.
        contact.Kind = Core::AsciiEqualsIgnoreCase(type, "PublicDL") || Core::AsciiEqualsIgnoreCase(type, "PrivateDL") ? Domain::ckDistributionList
                                                                                                                          : Domain::ckPerson;
        contact.DisplayName = RepairMisdecodedText(EwsChildText(mailbox, "Name"));
        if (Core::Trim(contact.DisplayName).empty())
            contact.DisplayName = address;
        contact.Email1 = address;
        // In the answer these fields belong to the Contact element beside Mailbox, so they are
        // looked up from the resolution and not from the mailbox node.
        contact.Company = RepairMisdecodedText(EwsChildText(resolution, "CompanyName"));
        contact.JobTitle = RepairMisdecodedText(EwsChildText(resolution, "JobTitle"));
        contact.PhoneBusiness = RepairMisdecodedText(EwsDictionaryEntryText(resolution, "PhoneNumbers", "BusinessPhone"));
        contact.PhoneMobile = RepairMisdecodedText(EwsDictionaryEntryText(resolution, "PhoneNumbers", "MobilePhone"));
    }
    return result;
}

Domain::TAutomaticReplySettings TExchangeEwsClient::GetAutomaticReplySettings(const std::string& AEwsUrl)
{
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:GetUserOofSettingsRequest><t:Mailbox><t:Address>" + XmlEscape(EmailAddress())
            + "</t:Address></t:Mailbox></m:GetUserOofSettingsRequest>"));
    CheckEwsResponse(answer, "Automatische Antworten laden");
    TEwsXmlDocument document = LoadEwsXml(answer);
    pugi::xml_node oof = FindXmlElement(*document, "OofSettings");
    // Without this element there is nothing to report, and default settings would be
    // indistinguishable from real ones, so the method throws.
    if (!oof)
        throw Core::EConvertError("Exchange lieferte keine Einstellungen für automatische Antworten.");
    Domain::TAutomaticReplySettings settings;
    std::string state = EwsChildText(oof, "OofState");
    // Disabled gives false/false, Enabled true/false and Scheduled true/true for Enabled and
    // Scheduled. SetAutomaticReplySettings reverses this mapping, so both have to change together.
    settings.Enabled = !Core::AsciiEqualsIgnoreCase(state, "Disabled");
    settings.Scheduled = Core::AsciiEqualsIgnoreCase(state, "Scheduled");
    if (pugi::xml_node duration = FindXmlElement(oof, "Duration")) {
        settings.StartUtc = ParseEwsDateTime(EwsChildText(duration, "StartTime"));
        settings.EndUtc = ParseEwsDateTime(EwsChildText(duration, "EndTime"));
    }
    if (pugi::xml_node reply = FindXmlElement(oof, "InternalReply"))
        settings.InternalMessage = EwsChildText(reply, "Message");
    if (pugi::xml_node reply = FindXmlElement(oof, "ExternalReply"))
        settings.ExternalMessage = EwsChildText(reply, "Message");
    std::string audience = EwsChildText(oof, "ExternalAudience");
    // The audience is translated into the program's own words: All becomes all, Known becomes
    // contactsOnly, and everything else, an empty value included, becomes none.
    settings.ExternalAudience = Core::AsciiEqualsIgnoreCase(audience, "All") ? "all" : Core::AsciiEqualsIgnoreCase(audience, "Known") ? "contactsOnly" : "none";
    return settings;
}

void TExchangeEwsClient::SetAutomaticReplySettings(const std::string& AEwsUrl, const Domain::TAutomaticReplySettings& ASettings)
{
    // Enabled takes precedence: with replies switched off the state is Disabled, even if Scheduled
    // is still set.
    std::string state = !ASettings.Enabled ? "Disabled" : ASettings.Scheduled ? "Scheduled" : "Enabled";
    std::string audience = Core::AsciiEqualsIgnoreCase(ASettings.ExternalAudience, "all")                ? "All"
        : Core::AsciiEqualsIgnoreCase(ASettings.ExternalAudience, "contactsOnly") ? "Known"
                                                                                 : "None";
    std::string body = "<m:SetUserOofSettingsRequest><t:Mailbox><t:Address>" + XmlEscape(EmailAddress()) + "</t:Address></t:Mailbox>"
        + "<t:UserOofSettings><t:OofState>" + state + "</t:OofState><t:ExternalAudience>" + audience + "</t:ExternalAudience>";
    // A schedule only matters when the replies are on at all.
    if (ASettings.Enabled && ASettings.Scheduled)
        body += "<t:Duration><t:StartTime>" + ASettings.StartUtc.ToIso8601() + "</t:StartTime><t:EndTime>" + ASettings.EndUtc.ToIso8601()
            + "</t:EndTime></t:Duration>";
    // Both texts are sent in every state, so switching the replies off still carries the messages
    // along.
    body += "<t:InternalReply><t:Message>" + XmlEscape(ASettings.InternalMessage) + "</t:Message></t:InternalReply><t:ExternalReply><t:Message>"
        + XmlEscape(ASettings.ExternalMessage) + "</t:Message></t:ExternalReply></t:UserOofSettings></m:SetUserOofSettingsRequest>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Automatische Antworten speichern");
}

// Returns one flat list of slots for all attendees, each slot carrying its address. Without a
// usable address no request is sent. An attendee without calendar events adds no slot, so a
// missing address in the result does not by itself mean free.
std::vector<Domain::TAvailabilitySlot> TExchangeEwsClient::GetAvailability(
    const std::string& AEwsUrl, const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
{
    std::vector<Domain::TAvailabilitySlot> slots;
    std::vector<std::string> addresses = SplitAvailabilityAddresses(AAddresses);
    if (addresses.empty())
        return slots;
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope(AvailabilityBody(addresses, "Required", AFromUtc, AToUtc)));
    CheckEwsResponse(answer, "Exchange-Verfügbarkeit abrufen");
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::vector<pugi::xml_node> responses = FindXmlElements(*document, "FreeBusyResponse");
    for (size_t i = 0; i < responses.size(); ++i) {
        // The responses are matched to the requested addresses by position. A surplus response
        // gets an empty address instead of an index past the end.
        const std::string address = i < addresses.size() ? addresses[i] : std::string();
        for (pugi::xml_node event : FindXmlElements(responses[i], "CalendarEvent")) {
            Domain::TAvailabilitySlot& slot = slots.emplace_back();
            slot.Address = address;
            // The request fixed the zone to UTC, so the times are stored without a conversion.
            slot.StartUtc = ParseEwsDateTime(EwsChildText(event, "StartTime"));
            slot.EndUtc = ParseEwsDateTime(EwsChildText(event, "EndTime"));
            slot.State = AvailabilityState(EwsChildText(event, "BusyType"));
            // Exchange sends details only where the caller may see them; otherwise subject and
            // location stay unset while time and state are still filled.
            if (pugi::xml_node details = FindXmlElement(event, "CalendarEventDetails")) {
                slot.Subject = RepairMisdecodedText(EwsChildText(details, "Subject"));
                slot.Location = RepairMisdecodedText(EwsChildText(details, "Location"));
            }
        }
    }
    return slots;
}

Domain::TWorkingHoursProfile TExchangeEwsClient::GetWorkingHours(const std::string& AEwsUrl, const Core::TEntityId& AAccountId)
{
    Domain::TWorkingHoursProfile profile;
    profile.AccountId = AAccountId;
    profile.Source = "exchange";
    // 480 and 1020 minutes are 08:00 and 17:00. They stay in place when the answer has no
    // WorkingPeriod; DaysOfWeek and TimeZone are then empty.
    profile.StartMinutes = 480;
    profile.EndMinutes = 1020;
    profile.TimeZone.clear();
    profile.DaysOfWeek.clear();
    const Core::TDateTime now = Core::TDateTime::Now();
    const Core::TDateTime local = Domain::UtcToLocalTime(now);
    const Core::TDateTime today = StartOfDay(local);
    // Asks for a week (168 hours) of the user's own mailbox. Only WorkingPeriod is read from the
    // answer, not the events in that window.
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope(AvailabilityBody({EmailAddress()}, "Organizer", today, today.AddHours(168))));
    CheckEwsResponse(answer, "Exchange-Arbeitszeiten abrufen");
    TEwsXmlDocument document = LoadEwsXml(answer);
    // Only the first working period is used, because the profile holds a single start and end for
    // all its days.
    if (pugi::xml_node period = FindXmlElement(*document, "WorkingPeriod")) {
        std::string days = Core::AsciiLowerCase(EwsChildText(period, "DayOfWeek"));
        // Exchange separates the days by spaces, the profile by commas: "Monday Tuesday" becomes
        // "monday,tuesday".
        std::replace(days.begin(), days.end(), ' ', ',');
        profile.DaysOfWeek = days;
        // The start is limited to 1439 first, so that start + 1 is at most 1440 and forms a valid
        // lower bound for the end. A start of 1439 leaves 1440 as the only possible end.
        int32_t start = std::clamp(IntegerOr(EwsChildText(period, "StartTimeInMinutes"), 480), 0, 1439);
        int32_t end = std::clamp(IntegerOr(EwsChildText(period, "EndTimeInMinutes"), 1020), start + 1, 1440);
        ConvertWorkingMinutesToLocal(start, end, now, Domain::TTimeZone::Host(), profile);
        profile.TimeZone = Domain::LocalTimeZoneId();
    }
    profile.LastSynchronizedUtc = Core::TDateTime::Now();
    return profile;
}

// Asks for the room lists first and then sends one request per list, collecting the rooms in the
// order received. A list that fails ends the whole call with an exception, so no partial directory
// is returned.
std::vector<Domain::TDirectoryRoom> TExchangeEwsClient::GetRooms(const std::string& AEwsUrl)
{
    std::string lists = PostSoapRequest(AEwsUrl, WrapSoapEnvelope("<m:GetRoomLists />"));
    CheckEwsResponse(lists, "Exchange-Raumlisten abrufen");
    TEwsXmlDocument listDocument = LoadEwsXml(lists);
    std::vector<Domain::TDirectoryRoom> rooms;
    std::set<std::string> seen;
    for (pugi::xml_node list : FindXmlElements(*listDocument, "Address")) {
        std::string listAddress = EwsChildText(list, "EmailAddress");
        if (listAddress.empty())
            continue;
        std::string answer = PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:GetRooms><m:RoomList><t:EmailAddress>" + XmlEscape(listAddress) + "</t:EmailAddress></m:RoomList></m:GetRooms>"));
        CheckEwsResponse(answer, "Exchange-Räume abrufen");
        TEwsXmlDocument document = LoadEwsXml(answer);
        for (pugi::xml_node element : FindXmlElements(*document, "Room")) {
            std::string address = EwsChildText(element, "EmailAddress");
            // A room may belong to several lists; the first occurrence wins, compared by
            // lower-case address. The empty test comes first, so an empty address does not enter
            // the set.
            if (address.empty() || !seen.insert(Core::AsciiLowerCase(address)).second)
                continue;
            Domain::TDirectoryRoom& room = rooms.emplace_back();
            room.DisplayName = RepairMisdecodedText(EwsChildText(element, "Name"));
            room.EmailAddress = address;
            // The id equals the key used in seen, so ids are unique within the result, while
            // EmailAddress keeps its original case.
            room.Id = Core::AsciiLowerCase(address);
        }
    }
    return rooms;
}

}
