// Delegates, folder permissions, inbox rules, meeting tracking and mail tips of the
// Exchange Outlook provider session.

#include "Core/Exceptions.h"
#include "Core/JsonText.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeOutlookSession.h"
#include "Infrastructure/Ews/ExchangeOutlookXml.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <unordered_set>

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace ExchangeOutlookXml;
using Core::TEntityId;

namespace {

constexpr const char* LevelNames[] = { "None", "Reviewer", "Contributor", "Author", "NoneditingAuthor", "PublishingAuthor",
    "Editor", "PublishingEditor", "Owner", "Custom" };
static_assert(std::size(LevelNames) == oplCustom + 1, "one EWS name per permission level");

constexpr const char* DeliveryNames[] = { "DelegatesOnly", "DelegatesAndMe", "DelegatesAndSendInformationToMe" };

const char* BoolText(bool AValue) { return AValue ? "true" : "false"; }

std::string Element(std::string_view AName, std::string_view AEscapedContent)
{
    return "<" + std::string(AName) + ">" + std::string(AEscapedContent) + "</" + std::string(AName) + ">";
}

std::string MailboxXml(const std::string& AAddress)
{
    return "<m:Mailbox><t:EmailAddress>" + XmlEscape(AAddress) + "</t:EmailAddress></m:Mailbox>";
}

TDelegateMeetingDelivery DeliveryFromEws(std::string_view AText)
{
    for (size_t i = 0; i < std::size(DeliveryNames); ++i)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(AText), DeliveryNames[i]))
            return static_cast<TDelegateMeetingDelivery>(i);
    return dmdDelegatesOnly;
}

const char* DeliveryToEws(TDelegateMeetingDelivery ADelivery)
{
    return ADelivery >= 0 && static_cast<size_t>(ADelivery) < std::size(DeliveryNames) ? DeliveryNames[ADelivery]
                                                                                       : DeliveryNames[0];
}

std::string DelegateUserXml(const TOutlookDelegate& ADelegate)
{
    using S = TExchangeOutlookProviderSession;
    return "<t:DelegateUser><t:UserId><t:PrimarySmtpAddress>" + XmlEscape(ADelegate.UserAddress)
        + "</t:PrimarySmtpAddress></t:UserId><t:DelegatePermissions>"
        + Element("t:CalendarFolderPermissionLevel", S::PermissionLevelToEws(ADelegate.CalendarLevel))
        + Element("t:TasksFolderPermissionLevel", S::PermissionLevelToEws(ADelegate.TasksLevel))
        + Element("t:InboxFolderPermissionLevel", S::PermissionLevelToEws(ADelegate.InboxLevel))
        + Element("t:ContactsFolderPermissionLevel", S::PermissionLevelToEws(ADelegate.ContactsLevel))
        + Element("t:NotesFolderPermissionLevel", S::PermissionLevelToEws(ADelegate.NotesLevel))
        + "</t:DelegatePermissions>" + Element("t:ReceiveCopiesOfMeetingMessages", BoolText(ADelegate.ReceivesMeetingCopies))
        + Element("t:ViewPrivateItems", BoolText(ADelegate.CanViewPrivateItems)) + "</t:DelegateUser>";
}

// The folder element of a resource: "distinguished:<name>" (with the owner's mailbox when
// it has one) or a server folder id as stored.
std::string ResourceFolderXml(const TOutlookResource& AResource)
{
    const std::string_view serverId = AResource.ServerId;
    constexpr std::string_view Marker = "distinguished:";
    if (Core::AsciiStartsWithIgnoreCase(serverId, Marker)) {
        const std::string name = Core::TrimCopy(serverId.substr(Marker.size()));
        if (name.empty())
            throw Core::EArgumentException("The Exchange resource has no distinguished folder ID.");
        const std::string owner = Core::TrimCopy(AResource.OwnerAddress);
        if (owner.empty())
            return "<t:DistinguishedFolderId Id=\"" + XmlEscape(name) + "\" />";
        return "<t:DistinguishedFolderId Id=\"" + XmlEscape(name) + "\"><t:Mailbox><t:EmailAddress>" + XmlEscape(owner)
            + "</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId>";
    }
    if (Core::Trim(serverId).empty())
        throw Core::EArgumentException("The Exchange resource has no folder ID.");
    return "<t:FolderId Id=\"" + XmlEscape(AResource.ServerId) + "\" />";
}

std::string RightsText(bool AAll, bool AOwn) { return AAll ? "All" : AOwn ? "Owned" : "None"; }

std::string PermissionXml(const TOutlookFolderPermission& APermission)
{
    std::string xml = "<t:Permission><t:UserId>";
    if (Core::AsciiEqualsIgnoreCase(APermission.UserAddress, "Default")
        || Core::AsciiEqualsIgnoreCase(APermission.UserAddress, "Anonymous"))
        xml += Element("t:DistinguishedUser", XmlEscape(APermission.UserAddress));
    else
        xml += Element("t:PrimarySmtpAddress", XmlEscape(APermission.UserAddress));
    xml += "</t:UserId>";
    if (APermission.Level == oplCustom) {
        xml += Element("t:CanCreateItems", BoolText(APermission.CanCreateItems))
            + Element("t:CanCreateSubFolders", BoolText(APermission.CanCreateSubfolders))
            + Element("t:IsFolderOwner", BoolText(APermission.IsFolderOwner))
            + Element("t:IsFolderVisible", BoolText(APermission.IsFolderVisible)) + Element("t:IsFolderContact", "false")
            + Element("t:EditItems", RightsText(APermission.CanEditAllItems, APermission.CanEditOwnItems))
            + Element("t:DeleteItems", RightsText(APermission.CanDeleteAllItems, APermission.CanDeleteOwnItems))
            + Element("t:ReadItems", APermission.CanReadItems ? "FullDetails" : "None");
    }
    xml += Element("t:PermissionLevel", TExchangeOutlookProviderSession::PermissionLevelToEws(APermission.Level));
    return xml + "</t:Permission>";
}

// ---- Rule parts: {"ewsXml": "<t:Conditions>...</t:Conditions>"} or {"ewsXml": null}

std::string RulePayload(pugi::xml_node ARule, std::string_view AName)
{
    pugi::xml_node part = FindXmlElement(ARule, AName);
    std::string json = "{\"ewsXml\":";
    if (part)
        Core::AppendAsciiJsonString(json, SelfContainedXml(part));
    else
        json += "null";
    return json + "}";
}

// The XML of a stored payload ready for a request, or the empty element of that name.
std::string RulePartXml(const std::string& APayload, std::string_view AName)
{
    const nlohmann::json payload = nlohmann::json::parse(APayload, nullptr, false);
    if (payload.is_object()) {
        auto found = payload.find("ewsXml");
        if (found != payload.end() && found->is_string()) {
            const std::string xml = found->get<std::string>();
            if (!Core::Trim(xml).empty())
                return DeclareRuleNamespaces(xml);
        }
    }
    return "<t:" + std::string(AName) + " />";
}

std::string RuleXml(const TOutlookServerRule& ARule)
{
    const std::string serverId = Core::TrimCopy(ARule.ServerId);
    std::string xml = "<t:Rule>";
    if (!serverId.empty())
        xml += Element("t:RuleId", XmlEscape(serverId));
    xml += Element("t:DisplayName", XmlEscape(ARule.Name)) + Element("t:Priority", std::to_string(ARule.Priority))
        + Element("t:IsEnabled", BoolText(ARule.IsEnabled));
    xml += RulePartXml(ARule.ConditionsJson, "Conditions") + RulePartXml(ARule.ExceptionsJson, "Exceptions")
        + RulePartXml(ARule.ActionsJson, "Actions");
    return xml + "</t:Rule>";
}

TMeetingTrackingStatus TrackingStatusFromEws(std::string_view AText)
{
    const std::string_view text = Core::Trim(AText);
    auto is = [&](std::string_view AName) { return Core::AsciiEqualsIgnoreCase(text, AName); };
    if (is("Organizer"))
        return mtsOrganizer;
    if (is("Tentative"))
        return mtsTentative;
    if (is("Accept") || is("Accepted"))
        return mtsAccepted;
    if (is("Decline") || is("Declined"))
        return mtsDeclined;
    if (is("NoResponseReceived"))
        return mtsNotResponded;
    return mtsNone;
}

}

TOutlookPermissionLevel TExchangeOutlookProviderSession::PermissionLevelFromEws(std::string_view AText)
{
    const std::string_view text = Core::Trim(AText);
    for (size_t i = 0; i < std::size(LevelNames); ++i)
        if (Core::AsciiEqualsIgnoreCase(text, LevelNames[i]))
            return static_cast<TOutlookPermissionLevel>(i);
    return oplNone;
}

const char* TExchangeOutlookProviderSession::PermissionLevelToEws(TOutlookPermissionLevel ALevel)
{
    return ALevel >= 0 && static_cast<size_t>(ALevel) < std::size(LevelNames) ? LevelNames[ALevel] : LevelNames[0];
}

// ---- Delegates

std::vector<TOutlookDelegate> TExchangeOutlookProviderSession::GetDelegates()
{
    const std::string answer
        = ExecuteChecked("<m:GetDelegate IncludePermissions=\"true\">" + MailboxXml(FEmailAddress) + "</m:GetDelegate>", "Delegates read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    const TDelegateMeetingDelivery delivery = DeliveryFromEws(ElementText(*document, "DeliverMeetingRequests"));
    std::vector<TOutlookDelegate> result;
    for (pugi::xml_node user : FindXmlElements(*document, "DelegateUser")) {
        TOutlookDelegate delegate;
        delegate.UserAddress = TrimmedText(user, "PrimarySmtpAddress");
        if (delegate.UserAddress.empty())
            continue;
        delegate.UserDisplayName = TrimmedText(user, "DisplayName");
        delegate.Id = Core::StableEntityId("exchange-delegate:" + FAccountId, Core::AsciiLowerCase(delegate.UserAddress));
        delegate.AccountId = FAccountId;
        delegate.CalendarLevel = PermissionLevelFromEws(ElementText(user, "CalendarFolderPermissionLevel"));
        delegate.TasksLevel = PermissionLevelFromEws(ElementText(user, "TasksFolderPermissionLevel"));
        delegate.InboxLevel = PermissionLevelFromEws(ElementText(user, "InboxFolderPermissionLevel"));
        delegate.ContactsLevel = PermissionLevelFromEws(ElementText(user, "ContactsFolderPermissionLevel"));
        delegate.NotesLevel = PermissionLevelFromEws(ElementText(user, "NotesFolderPermissionLevel"));
        delegate.ReceivesMeetingCopies = ElementBool(user, "ReceiveCopiesOfMeetingMessages");
        delegate.CanViewPrivateItems = ElementBool(user, "ViewPrivateItems");
        delegate.MeetingDelivery = delivery;
        result.push_back(std::move(delegate));
    }
    return result;
}

void TExchangeOutlookProviderSession::SetDelegates(const std::vector<TOutlookDelegate>& ADelegates)
{
    const std::vector<TOutlookDelegate> current = GetDelegates();
    auto lowered = [](const std::vector<TOutlookDelegate>& AList) {
        std::unordered_set<std::string> set;
        for (const TOutlookDelegate& delegate : AList)
            set.insert(Core::AsciiLowerCase(delegate.UserAddress));
        return set;
    };
    const std::unordered_set<std::string> wanted = lowered(ADelegates);
    const std::unordered_set<std::string> existing = lowered(current);
    std::string removals;
    for (const TOutlookDelegate& delegate : current)
        if (!wanted.count(Core::AsciiLowerCase(delegate.UserAddress)))
            removals += "<t:UserId><t:PrimarySmtpAddress>" + XmlEscape(delegate.UserAddress) + "</t:PrimarySmtpAddress></t:UserId>";
    if (!removals.empty())
        ExecuteChecked("<m:RemoveDelegate>" + MailboxXml(FEmailAddress) + "<m:UserIds>" + removals + "</m:UserIds></m:RemoveDelegate>",
            "Delegates remove");
    const std::string delivery = ADelegates.empty()
        ? std::string()
        : Element("m:DeliverMeetingRequests", DeliveryToEws(ADelegates.front().MeetingDelivery));
    for (const TOutlookDelegate& delegate : ADelegates) {
        const char* operation = existing.count(Core::AsciiLowerCase(delegate.UserAddress)) ? "m:UpdateDelegate" : "m:AddDelegate";
        ExecuteChecked(std::string("<") + operation + ">" + MailboxXml(FEmailAddress) + "<m:DelegateUsers>" + DelegateUserXml(delegate)
                + "</m:DelegateUsers>" + delivery + "</" + operation + ">",
            "Delegate save");
    }
}

// ---- Folder permissions

std::vector<TOutlookFolderPermission> TExchangeOutlookProviderSession::GetFolderPermissions(const TOutlookResource& AResource)
{
    const std::string folder = ResourceFolderXml(AResource);
    const std::string answer = ExecuteChecked("<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                                              "<t:FieldURI FieldURI=\"folder:PermissionSet\" /></t:AdditionalProperties></m:FolderShape>"
                                              "<m:FolderIds>"
            + folder + "</m:FolderIds></m:GetFolder>",
        "Folder permissions read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::vector<TOutlookFolderPermission> result;
    pugi::xml_node permissions = FindXmlElement(*document, "Permissions");
    if (!permissions)
        return result;
    for (pugi::xml_node entry : FindXmlElements(permissions, "Permission")) {
        TOutlookFolderPermission permission;
        permission.ResourceId = AResource.Id;
        permission.UserAddress = TrimmedText(entry, "PrimarySmtpAddress");
        if (permission.UserAddress.empty())
            permission.UserAddress = TrimmedText(entry, "DistinguishedUser");
        if (permission.UserAddress.empty())
            continue;
        permission.UserDisplayName = TrimmedText(entry, "DisplayName");
        permission.Id = Core::StableEntityId(
            "exchange-folder-permission:" + AResource.Id, Core::AsciiLowerCase(permission.UserAddress));
        permission.Level = PermissionLevelFromEws(ElementText(entry, "PermissionLevel"));
        const std::string read = TrimmedText(entry, "ReadItems");
        permission.CanReadItems = !Core::AsciiEqualsIgnoreCase(read, "None");
        permission.CanCreateItems = ElementBool(entry, "CanCreateItems");
        permission.CanCreateSubfolders = ElementBool(entry, "CanCreateSubFolders");
        const std::string edit = Core::AsciiLowerCase(TrimmedText(entry, "EditItems"));
        const std::string remove = Core::AsciiLowerCase(TrimmedText(entry, "DeleteItems"));
        permission.CanEditAllItems = edit == "all";
        permission.CanEditOwnItems = permission.CanEditAllItems || edit.find("owned") != std::string::npos;
        permission.CanDeleteAllItems = remove == "all";
        permission.CanDeleteOwnItems = permission.CanDeleteAllItems || remove.find("owned") != std::string::npos;
        permission.IsFolderOwner = ElementBool(entry, "IsFolderOwner");
        permission.IsFolderVisible = ElementBool(entry, "IsFolderVisible");
        permission.IsInherited = false;
        result.push_back(std::move(permission));
    }
    return result;
}

void TExchangeOutlookProviderSession::SetFolderPermissions(
    const TOutlookResource& AResource, const std::vector<TOutlookFolderPermission>& APermissions)
{
    const std::string folder = ResourceFolderXml(AResource);
    std::string list;
    for (const TOutlookFolderPermission& permission : APermissions)
        list += PermissionXml(permission);
    ExecuteChecked("<m:UpdateFolder><m:FolderChanges><t:FolderChange>" + folder
            + "<t:Updates><t:SetFolderField><t:FieldURI FieldURI=\"folder:PermissionSet\" /><t:Folder><t:PermissionSet>"
              "<t:Permissions>"
            + list + "</t:Permissions></t:PermissionSet></t:Folder></t:SetFolderField></t:Updates></t:FolderChange>"
                     "</m:FolderChanges></m:UpdateFolder>",
        "Folder permissions save");
}

// ---- Inbox rules

std::vector<TOutlookServerRule> TExchangeOutlookProviderSession::GetServerRules()
{
    const std::string answer = ExecuteChecked("<m:GetInboxRules>" + Element("m:MailboxSmtpAddress", XmlEscape(FEmailAddress))
            + "</m:GetInboxRules>",
        "Inbox rules read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::vector<TOutlookServerRule> result;
    pugi::xml_node rules = FindXmlElement(*document, "InboxRules");
    if (!rules)
        return result;
    for (pugi::xml_node node : FindXmlElements(rules, "Rule")) {
        if (node == rules)
            continue;
        TOutlookServerRule rule;
        rule.ServerId = ElementText(node, "RuleId");
        if (rule.ServerId.empty())
            continue;
        rule.Id = Core::StableEntityId("exchange-inbox-rule:" + FAccountId, rule.ServerId);
        rule.AccountId = FAccountId;
        rule.Name = ElementText(node, "DisplayName");
        rule.Priority = ElementInt(node, "Priority");
        rule.IsEnabled = ElementBool(node, "IsEnabled");
        rule.IsReadOnly = ElementBool(node, "IsNotSupported");
        rule.ConditionsJson = RulePayload(node, "Conditions");
        rule.ActionsJson = RulePayload(node, "Actions");
        rule.ExceptionsJson = RulePayload(node, "Exceptions");
        result.push_back(std::move(rule));
    }
    return result;
}

void TExchangeOutlookProviderSession::SetServerRules(const std::vector<TOutlookServerRule>& ARules)
{
    const std::vector<TOutlookServerRule> current = GetServerRules();
    std::unordered_set<std::string> kept;
    for (const TOutlookServerRule& rule : ARules)
        if (!rule.ServerId.empty())
            kept.insert(Core::AsciiLowerCase(rule.ServerId));
    std::string operations;
    for (const TOutlookServerRule& rule : current)
        if (!rule.IsReadOnly && !kept.count(Core::AsciiLowerCase(rule.ServerId)))
            operations += "<t:DeleteRuleOperation>" + Element("t:RuleId", XmlEscape(rule.ServerId)) + "</t:DeleteRuleOperation>";
    for (const TOutlookServerRule& rule : ARules) {
        if (rule.IsReadOnly)
            continue;
        operations += Core::Trim(rule.ServerId).empty()
            ? "<t:CreateRuleOperation>" + RuleXml(rule) + "</t:CreateRuleOperation>"
            : "<t:SetRuleOperation>" + RuleXml(rule) + "</t:SetRuleOperation>";
    }
    if (operations.empty())
        return;
    ExecuteChecked("<m:UpdateInboxRules>" + Element("m:MailboxSmtpAddress", XmlEscape(FEmailAddress))
            + "<m:RemoveOutlookRuleBlob>true</m:RemoveOutlookRuleBlob><m:Operations>" + operations
            + "</m:Operations></m:UpdateInboxRules>",
        "Inbox rules save");
}

// ---- Meeting tracking

std::vector<TMeetingTrackingEntry> TExchangeOutlookProviderSession::GetMeetingTracking(
    const std::string& AAppointmentServerId, const TEntityId& AAppointmentId)
{
    const std::string id = Core::TrimCopy(AAppointmentServerId);
    if (id.empty())
        return {};
    const std::string answer = ExecuteChecked("<m:GetItem><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape></m:ItemShape>"
                                              "<m:ItemIds><t:ItemId Id=\""
            + XmlEscape(id) + "\" /></m:ItemIds></m:GetItem>",
        "Meeting tracking read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    struct TList {
        const char* Name;
        TMeetingAttendeeRole Role;
    };
    constexpr TList Lists[] = { { "RequiredAttendees", marRequired }, { "OptionalAttendees", marOptional }, { "Resources", marResource } };
    std::vector<TMeetingTrackingEntry> result;
    for (size_t index = 0; index < std::size(Lists); ++index) {
        pugi::xml_node list = FindXmlElement(*document, Lists[index].Name);
        if (!list)
            continue;
        for (pugi::xml_node attendee : FindXmlElements(list, "Attendee")) {
            TMeetingTrackingEntry entry;
            entry.AppointmentId = AAppointmentId;
            entry.Address = ElementText(attendee, "EmailAddress");
            entry.DisplayName = ElementText(attendee, "Name");
            entry.Role = Lists[index].Role;
            entry.Status = TrackingStatusFromEws(ElementText(attendee, "ResponseType"));
            entry.ResponseUtc = ParseEwsDateTime(ElementText(attendee, "LastResponseTime"));
            entry.Id = Core::StableEntityId(
                "exchange-meeting-attendee:" + AAppointmentId, Core::AsciiLowerCase(entry.Address) + ":" + std::to_string(index));
            result.push_back(std::move(entry));
        }
    }
    return result;
}

// ---- Mail tips

std::vector<TMailTip> TExchangeOutlookProviderSession::GetMailTips(const std::string& AAddresses)
{
    std::string recipients;
    size_t start = 0;
    while (start <= AAddresses.size()) {
        size_t end = AAddresses.find_first_of(",;", start);
        if (end == std::string::npos)
            end = AAddresses.size();
        const std::string address = Core::TrimCopy(std::string_view(AAddresses).substr(start, end - start));
        if (!address.empty())
            recipients += "<t:Mailbox><t:EmailAddress>" + XmlEscape(address) + "</t:EmailAddress></t:Mailbox>";
        start = end + 1;
    }
    if (recipients.empty())
        return {};
    const std::string answer = ExecuteChecked("<m:GetMailTips><m:SendingAs><t:EmailAddress>" + XmlEscape(FEmailAddress)
            + "</t:EmailAddress></m:SendingAs><m:Recipients>" + recipients
            + "</m:Recipients><m:MailTipsRequested>All</m:MailTipsRequested></m:GetMailTips>",
        "MailTips read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::vector<TMailTip> result;
    for (pugi::xml_node tips : FindXmlElements(*document, "MailTips")) {
        pugi::xml_node recipient = FindXmlElement(tips, "RecipientAddress");
        TMailTip tip;
        tip.Address = recipient ? ElementText(recipient, "EmailAddress") : std::string();
        if (tip.Address.empty())
            continue;
        tip.DisplayName = ElementText(recipient, "Name");
        tip.CustomTip = ElementText(tips, "CustomMailTip");
        tip.IsMailboxFull = ElementBool(tips, "MailboxFull");
        tip.IsExternal = ElementInt(tips, "ExternalMemberCount") > 0;
        tip.TotalMemberCount = ElementInt(tips, "TotalMemberCount");
        // The automatic reply is the message of the recipient's OutOfOffice tip; a
        // restriction is the tip's DeliveryRestricted flag.
        pugi::xml_node outOfOffice = FindXmlElement(tips, "OutOfOffice");
        if (outOfOffice)
            tip.AutomaticReply = TrimmedText(outOfOffice, "Message");
        tip.IsRestricted = ElementBool(tips, "DeliveryRestricted");
        result.push_back(std::move(tip));
    }
    return result;
}

}
