// Appointments of TExchangeEwsClient: the calendar view of a window, the identity lookup
// of a local appointment, creation and field-wise update, rescheduling, deletion and
// meeting responses.

#include "Infrastructure/Ews/EwsClient.h"

#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsPimDom.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/EwsTimeZones.h"

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

constexpr int32_t CalendarViewLimit = 1000;
constexpr int64_t SliceHours = 8760;
// A slice is not halved below one hour; one that is still full there stays incomplete.
constexpr int64_t SmallestSliceMs = 3'600'000;
constexpr int MaximumFieldRetries = 5;
constexpr const char* MissingAppointmentId = "Die Exchange-Terminkennung fehlt.";
constexpr const char* EndBeforeStart = "Das Terminende muss nach dem Beginn liegen.";

bool Blank(std::string_view AText) { return Core::Trim(AText).empty(); }

const char* FreeBusy(TCalendarShowAs AShowAs)
{
    switch (AShowAs) {
    case csaFree:
        return "Free";
    case csaWorkingElsewhere:
        return "WorkingElsewhere";
    case csaTentative:
        return "Tentative";
    case csaOutOfOffice:
        return "OOF";
    default:
        return "Busy";
    }
}

std::string InvitationMode(const TAppointment& A)
{
    bool attendees = !Blank(A.RequiredAttendees) || !Blank(A.OptionalAttendees) || !Blank(A.ResourceAttendees);
    return A.IsMeeting && attendees ? "SendToAllAndSaveCopy" : "SendToNone";
}

std::string ZoneXml(std::string_view AElement, std::string_view AZone)
{
    std::string id = NormalizeEwsTimeZoneId(AZone);
    return id.empty() ? std::string() : "<t:" + std::string(AElement) + " Id=\"" + XmlEscape(id) + "\" />";
}

std::string CalendarSet(std::string_view AUri, const std::string& AProperty) { return EwsSetItemFieldXml(AUri, "CalendarItem", AProperty); }

std::string ItemChangeXml(const std::string& AServerId, const std::string& AChangeKey, const std::string& AUpdates)
{
    return "<m:ItemChanges><t:ItemChange><t:ItemId Id=\"" + XmlEscape(AServerId) + "\" ChangeKey=\"" + XmlEscape(AChangeKey)
        + "\" /><t:Updates>" + AUpdates + "</t:Updates></t:ItemChange></m:ItemChanges>";
}

void RequireTimes(const TAppointment& A)
{
    if (!(A.StartUtc < A.EndUtc))
        throw Core::EArgumentOutOfRangeException(EndBeforeStart);
}

std::string NewCalendarItemXml(const TAppointment& A)
{
    std::string xml = "<t:CalendarItem>" + EwsElementXml("Subject", A.Subject) + EwsElementXml("Sensitivity", EwsSensitivityText(A.IsPrivate))
        + EwsTextBodyXml(A.Body) + EwsCategoriesXml(A.Categories) + EwsElementXml("Importance", EwsImportanceText(A.Priority))
        + EwsElementXml("ReminderIsSet", EwsBoolText(A.ReminderMinutes > 0))
        + EwsElementXml("ReminderMinutesBeforeStart", std::to_string(std::max(A.ReminderMinutes, 0)))
        + EwsElementXml("Start", A.StartUtc.ToIso8601()) + EwsElementXml("End", A.EndUtc.ToIso8601())
        + EwsElementXml("IsAllDayEvent", EwsBoolText(A.IsAllDay)) + EwsElementXml("LegacyFreeBusyStatus", FreeBusy(A.ShowAs))
        + EwsElementXml("Location", A.Location) + EwsAttendeeListXml("RequiredAttendees", A.RequiredAttendees)
        + EwsAttendeeListXml("OptionalAttendees", A.OptionalAttendees) + EwsAttendeeListXml("Resources", A.ResourceAttendees)
        + BuildEwsRecurrenceXml(A) + ZoneXml("StartTimeZone", A.StartTimeZone) + ZoneXml("EndTimeZone", A.EndTimeZone)
        + EwsElementXml("AllowNewTimeProposal", EwsBoolText(A.AllowNewTimeProposal)) + "</t:CalendarItem>";
    return xml;
}

bool HasChild(pugi::xml_node AItem, std::string_view AList, std::string_view AChild)
{
    pugi::xml_node list = FindXmlElement(AItem, AList);
    return list && FindXmlElement(list, AChild);
}

}

std::vector<TAppointment> TExchangeEwsClient::GetAppointments(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& ACalendarId, Core::TDateTime AWindowStartUtc, Core::TDateTime AWindowEndUtc, const std::string& AOwnerAddress,
    const std::string& AFolderId, bool* AComplete)
{
    if (!(AWindowStartUtc < AWindowEndUtc))
        throw Core::EArgumentOutOfRangeException("Das Ende des Kalenderzeitraums muss nach dem Anfang liegen.");
    std::string folder = Core::TrimCopy(AFolderId);
    if (folder.empty())
        folder = SharedFolderSpecifier(AOwnerAddress, "calendar");
    std::vector<TAppointment> result;
    bool complete = true;
    Core::TDateTime start = AWindowStartUtc;
    while (start < AWindowEndUtc) {
        Core::TDateTime end = std::min(start.AddHours(SliceHours), AWindowEndUtc);
        ReadCalendarSlice(AEwsUrl, folder, AAccountId, ACalendarId, AOwnerAddress, start, end, result, complete);
        start = end;
    }
    if (AComplete)
        *AComplete = complete;
    return result;
}

void TExchangeEwsClient::ReadCalendarSlice(const std::string& AEwsUrl, const std::string& AFolder, const Core::TEntityId& AAccountId,
    const Core::TEntityId& ACalendarId, const std::string& AOwnerAddress, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc,
    std::vector<TAppointment>& AResult, bool& AComplete)
{
    std::string view = "<m:CalendarView MaxEntriesReturned=\"" + std::to_string(CalendarViewLimit) + "\" StartDate=\"" + AStartUtc.ToIso8601()
        + "\" EndDate=\"" + AEndUtc.ToIso8601() + "\" />";
    // The bodies come as text: that is the type the save writes back.
    TEwsXmlDocument document = LoadEwsXml(FindItems(AEwsUrl, AFolder, view, "AllProperties", "<t:BodyType>Text</t:BodyType>"));
    std::vector<pugi::xml_node> items = FindXmlElements(*document, "CalendarItem");
    pugi::xml_node root = FindXmlElement(*document, "RootFolder");
    std::string last = EwsAttributeText(root, "IncludesLastItemInRange");
    bool full = items.size() >= CalendarViewLimit || (!last.empty() && !ParseEwsBool(last));
    if (full) {
        int64_t length = AEndUtc.MillisecondsSince(AStartUtc);
        if (length > SmallestSliceMs) {
            Core::TDateTime middle = AStartUtc.AddMilliseconds(length / 2);
            document.reset();
            ReadCalendarSlice(AEwsUrl, AFolder, AAccountId, ACalendarId, AOwnerAddress, AStartUtc, middle, AResult, AComplete);
            ReadCalendarSlice(AEwsUrl, AFolder, AAccountId, ACalendarId, AOwnerAddress, middle, AEndUtc, AResult, AComplete);
            return;
        }
        AComplete = false;
    }
    size_t counter = 0;
    for (pugi::xml_node item : items) {
        if (++counter % 16 == 0)
            WorkerYieldPoint();
        TAppointment appointment;
        if (ReadEwsAppointment(item, AAccountId, ACalendarId, AOwnerAddress, appointment))
            AResult.push_back(std::move(appointment));
    }
}

bool TExchangeEwsClient::TryResolveAppointmentIdentity(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& ACalendarId, TAppointment& AAppointment, const std::string& AFolderId)
{
    if (!Blank(AAppointment.ServerId))
        return true;
    Core::TDateTime today = LocalTimeToUtc(UtcToLocalTime(Core::TDateTime::Now()).DateOnly());
    for (const TAppointment& found :
        GetAppointments(AEwsUrl, AAccountId, ACalendarId, today.AddHours(-2160), today.AddHours(8760), std::string(), AFolderId)) {
        if (found.Id == AAppointment.Id) {
            AAppointment.ServerId = found.ServerId;
            AAppointment.ChangeKey = found.ChangeKey;
            return true;
        }
    }
    return false;
}

std::string TExchangeEwsClient::UpdateItemDroppingRejectedFields(const std::string& AEwsUrl, const std::string& AServerId,
    std::string AChangeKey, const std::string& AAttributes, std::vector<std::pair<std::string, std::string>>& AUpdates)
{
    std::string answer;
    for (int attempt = 0;; ++attempt) {
        std::string updates;
        for (const auto& update : AUpdates)
            updates += update.second;
        answer = ExecuteXml(AEwsUrl,
            WrapSoapEnvelope("<m:UpdateItem ConflictResolution=\"AutoResolve\"" + AAttributes + ">" + ItemChangeXml(AServerId, AChangeKey, updates)
                + "</m:UpdateItem>"));
        if (attempt >= MaximumFieldRetries)
            break;
        TEwsXmlDocument document = LoadEwsXml(answer);
        std::string code = EwsChildText(*document, "ResponseCode");
        if (code != "ErrorInvalidPropertyDelete" && code != "ErrorInvalidPropertySet")
            break;
        std::string field = EwsAttributeText(FindXmlElement(*document, "FieldURI"), "FieldURI");
        if (field.empty())
            break;
        auto isDeletion = [](const std::string& AXml) { return AXml.starts_with("<t:DeleteItemField"); };
        auto match = std::find_if(AUpdates.begin(), AUpdates.end(), [&](const auto& U) { return U.first == field && !isDeletion(U.second); });
        if (match == AUpdates.end())
            match = std::find_if(AUpdates.begin(), AUpdates.end(), [&](const auto& U) { return U.first == field; });
        if (match == AUpdates.end())
            break;
        AUpdates.erase(match);
        AChangeKey = GetCurrentChangeKey(AEwsUrl, AServerId);
    }
    return answer;
}

void TExchangeEwsClient::SaveAppointment(const std::string& AEwsUrl, TAppointment& AAppointment, const std::string& AFolderId)
{
    TAppointment& a = AAppointment;
    RequireTimes(a);
    std::string mode = InvitationMode(a);
    if (Blank(a.ServerId)) {
        std::string answer = CreateItemOnce(AEwsUrl, "<m:CreateItem SendMeetingInvitations=\"" + mode + "\">",
            EwsFolderIdXml(Core::Trim(AFolderId)), NewCalendarItemXml(a));
        CheckEwsResponse(answer, "Termin erstellen");
        TEwsXmlDocument document = LoadEwsXml(answer);
        pugi::xml_node itemId = FindXmlElement(*document, "ItemId");
        if (!itemId)
            throw Core::EInvalidOperation("Exchange hat für den neuen Termin keine Kennung zurückgegeben.");
        a.ServerId = EwsAttributeText(itemId, "Id");
        a.ChangeKey = EwsAttributeText(itemId, "ChangeKey");
        if (a.ServerId.empty())
            throw Core::EInvalidOperation("Exchange hat für den neuen Termin eine leere Kennung zurückgegeben.");
        return;
    }

    std::string version = ExecuteXml(AEwsUrl,
        WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                         "<t:FieldURI FieldURI=\"item:Categories\" /><t:FieldURI FieldURI=\"calendar:Recurrence\" />"
                         "<t:FieldURI FieldURI=\"calendar:RequiredAttendees\" /><t:FieldURI FieldURI=\"calendar:OptionalAttendees\" />"
                         "<t:FieldURI FieldURI=\"calendar:Resources\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds><t:ItemId Id=\""
            + XmlEscape(a.ServerId) + "\" /></m:ItemIds></m:GetItem>"));
    CheckEwsResponse(version, "Terminversion lesen");
    TEwsXmlDocument document = LoadEwsXml(version);
    pugi::xml_node item = FindXmlElement(*document, "CalendarItem");
    if (!item)
        throw Core::EInvalidOperation("Exchange lieferte keinen lesbaren Termin zurück.");
    std::string changeKey = EwsAttributeText(FindXmlElement(item, "ItemId"), "ChangeKey");
    if (changeKey.empty())
        throw Core::EInvalidOperation("Exchange lieferte keinen ChangeKey für den Termin.");
    pugi::xml_node recurrence = FindXmlElement(item, "Recurrence");
    bool hasCategories = HasChild(item, "Categories", "String");
    bool hasRecurrence = recurrence && recurrence.find_child([](pugi::xml_node N) { return N.type() == pugi::node_element; });
    bool hasRequired = HasChild(item, "RequiredAttendees", "Attendee");
    bool hasOptional = HasChild(item, "OptionalAttendees", "Attendee");
    bool hasResources = HasChild(item, "Resources", "Attendee");

    std::vector<std::pair<std::string, std::string>> updates;
    auto set = [&](const char* AUri, const std::string& AProperty) { updates.emplace_back(AUri, CalendarSet(AUri, AProperty)); };
    auto setOrDelete = [&](const char* AUri, const std::string& AProperty, bool AServerHas) {
        if (!AProperty.empty())
            set(AUri, AProperty);
        else if (AServerHas)
            updates.emplace_back(AUri, EwsDeleteItemFieldXml(AUri));
    };
    set("item:Subject", EwsElementXml("Subject", a.Subject));
    set("item:Body", EwsTextBodyXml(a.Body));
    set("item:Sensitivity", EwsElementXml("Sensitivity", EwsSensitivityText(a.IsPrivate)));
    set("item:Importance", EwsElementXml("Importance", EwsImportanceText(a.Priority)));
    set("item:ReminderIsSet", EwsElementXml("ReminderIsSet", EwsBoolText(a.ReminderMinutes > 0)));
    set("item:ReminderMinutesBeforeStart", EwsElementXml("ReminderMinutesBeforeStart", std::to_string(std::max(a.ReminderMinutes, 0))));
    set("calendar:Start", EwsElementXml("Start", a.StartUtc.ToIso8601()));
    set("calendar:End", EwsElementXml("End", a.EndUtc.ToIso8601()));
    set("calendar:IsAllDayEvent", EwsElementXml("IsAllDayEvent", EwsBoolText(a.IsAllDay)));
    set("calendar:LegacyFreeBusyStatus", EwsElementXml("LegacyFreeBusyStatus", FreeBusy(a.ShowAs)));
    set("calendar:Location", EwsElementXml("Location", a.Location));
    if (std::string zone = ZoneXml("StartTimeZone", a.StartTimeZone); !zone.empty())
        set("calendar:StartTimeZone", zone);
    if (std::string zone = ZoneXml("EndTimeZone", a.EndTimeZone); !zone.empty())
        set("calendar:EndTimeZone", zone);
    setOrDelete("item:Categories", EwsCategoriesXml(a.Categories), hasCategories);
    setOrDelete("calendar:Recurrence", BuildEwsRecurrenceXml(a), hasRecurrence);
    setOrDelete("calendar:RequiredAttendees", EwsAttendeeListXml("RequiredAttendees", a.RequiredAttendees), hasRequired);
    setOrDelete("calendar:OptionalAttendees", EwsAttendeeListXml("OptionalAttendees", a.OptionalAttendees), hasOptional);
    setOrDelete("calendar:Resources", EwsAttendeeListXml("Resources", a.ResourceAttendees), hasResources);
    if (a.IsMeeting)
        set("calendar:AllowNewTimeProposal", EwsElementXml("AllowNewTimeProposal", EwsBoolText(a.AllowNewTimeProposal)));

    std::string answer =
        UpdateItemDroppingRejectedFields(AEwsUrl, a.ServerId, changeKey, " SendMeetingInvitationsOrCancellations=\"" + mode + "\"", updates);
    CheckEwsResponse(answer, "Termin aktualisieren");
    a.ChangeKey = GetCurrentChangeKey(AEwsUrl, a.ServerId);
}

void TExchangeEwsClient::RescheduleAppointment(const std::string& AEwsUrl, TAppointment& AAppointment)
{
    if (Blank(AAppointment.ServerId))
        throw Core::EArgumentException(MissingAppointmentId);
    RequireTimes(AAppointment);
    std::string changeKey = Core::TrimCopy(AAppointment.ChangeKey);
    if (changeKey.empty())
        changeKey = GetCurrentChangeKey(AEwsUrl, AAppointment.ServerId);
    std::string updates = CalendarSet("calendar:Start", EwsElementXml("Start", AAppointment.StartUtc.ToIso8601()))
        + CalendarSet("calendar:End", EwsElementXml("End", AAppointment.EndUtc.ToIso8601()));
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope(std::string("<m:UpdateItem ConflictResolution=\"AutoResolve\" SendMeetingInvitationsOrCancellations=\"")
            + (AAppointment.IsMeeting ? "SendToAllAndSaveCopy" : "SendToNone") + "\">" + ItemChangeXml(AAppointment.ServerId, changeKey, updates)
            + "</m:UpdateItem>"));
    CheckEwsResponse(answer, "Terminzeit ändern");
    AAppointment.ChangeKey = GetCurrentChangeKey(AEwsUrl, AAppointment.ServerId);
}

void TExchangeEwsClient::DeleteAppointment(const std::string& AEwsUrl, const std::string& AServerId, bool AIsMeeting)
{
    if (Blank(AServerId))
        throw Core::EArgumentException(MissingAppointmentId);
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope(std::string("<m:DeleteItem DeleteType=\"MoveToDeletedItems\" SendMeetingCancellations=\"")
            + (AIsMeeting ? "SendToAllAndSaveCopy" : "SendToNone") + "\"><m:ItemIds><t:ItemId Id=\"" + XmlEscape(Core::Trim(AServerId))
            + "\" /></m:ItemIds></m:DeleteItem>"));
    CheckEwsResponse(answer, "Termin löschen");
}

void TExchangeEwsClient::RespondToMeeting(const std::string& AEwsUrl, const std::string& ARequestItemId, TMeetingResponseKind AResponse,
    Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment)
{
    if (Blank(ARequestItemId))
        throw Core::EArgumentException("Die Exchange-Besprechungskennung fehlt.");
    const char* element = nullptr;
    switch (AResponse) {
    case mrkAccept:
        element = "AcceptItem";
        break;
    case mrkTentative:
        element = "TentativelyAcceptItem";
        break;
    case mrkDecline:
        element = "DeclineItem";
        break;
    default:
        throw Core::EArgumentOutOfRangeException("AResponse");
    }
    std::string id = Core::TrimCopy(ARequestItemId);
    std::string proposal;
    if (AProposedStartUtc.MillisecondsSinceEpoch() > 0) {
        if (!(AProposedStartUtc < AProposedEndUtc))
            throw Core::EArgumentException("Der vorgeschlagene Zeitraum ist ungültig.");
        std::string answer = PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                             "<t:FieldURI FieldURI=\"item:ResponseObjects\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds><t:ItemId Id=\""
                + XmlEscape(id) + "\" /></m:ItemIds></m:GetItem>"));
        CheckEwsResponse(answer, "Zeitvorschlag prüfen");
        if (!FindXmlElement(*LoadEwsXml(answer), "ProposeNewTime"))
            throw Core::EInvalidOperation("Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
        proposal = EwsElementXml("ProposedStart", AProposedStartUtc.ToIso8601()) + EwsElementXml("ProposedEnd", AProposedEndUtc.ToIso8601());
    }
    std::string comment = Core::TrimCopy(AComment);
    std::string body = comment.empty() ? std::string() : EwsTextBodyXml(comment);
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope(std::string("<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items><t:") + element + ">" + body
            + "<t:ReferenceItemId Id=\"" + XmlEscape(id) + "\" />" + proposal + "</t:" + element + "></m:Items></m:CreateItem>"));
    CheckEwsResponse(answer, "Auf Besprechung antworten");
}

}
