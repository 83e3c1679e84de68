#include "Infrastructure/Graph/GraphOutlookSession.h"

#include "Core/Exceptions.h"
#include "Domain/TextCase.h"
#include "Infrastructure/Graph/GraphOutlookReading.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Providers/OutlookCapabilityTable.h"

#include <openssl/crypto.h>

#include <unordered_set>

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace GraphOutlookReading;
using Core::TDateTime;
using Core::TEntityId;

namespace {

constexpr const char* NoStableOperation = "No stable Microsoft Graph v1.0 operation is advertised.";
constexpr const char* NoEndUserOperation = "No stable Microsoft Graph v1.0 end-user operation is implemented.";
constexpr const char* ServerMetadata = "Server metadata is shown when the tenant and OAuth scopes expose it.";
constexpr const char* RulesPath = "me/mailFolders/inbox/messageRules";
constexpr const char* InvalidRuleData = "Microsoft Graph returned invalid rule data.";

// What Graph v1.0 does not offer an end user.
const TOutlookProviderRefusals Refusals {
    .Delegates = "Dieser Kontotyp unterst\xC3\xBCtzt die Verwaltung von Stellvertretungen nicht.",
    .FolderPermissions = "Dieser Kontotyp unterst\xC3\xBCtzt die Verwaltung von Ordnerberechtigungen nicht.",
    .VotingInformation = "Microsoft Graph mail v1.0 does not expose Outlook voting information.",
    .RoamingSettings = "Microsoft Graph v1.0 does not expose a stable mailbox roaming-settings store.",
};

// One row per feature, in the declaration order of TOutlookFeature. The list is fixed:
// Graph v1.0 offers the same to every tenant and token.
constexpr TOutlookCapabilityRow CapabilityRows[] = {
    { ofDelegates, fvaUnavailable, NoStableOperation },
    { ofFolderPermissions, fvaUnavailable, NoStableOperation },
    { ofSharedResources, fvaReadOnly, "Shared resources require delegated *.Shared scopes and are discovered on demand." },
    { ofOnlineArchive, fvaUnavailable, NoStableOperation },
    { ofPublicFolders, fvaUnavailable, NoStableOperation },
    { ofRecoverableItems, fvaUnavailable, NoStableOperation },
    { ofSchedulingAssistant, fvaAvailable, "" },
    { ofMeetingTracking, fvaAvailable, "" },
    { ofServerRules, fvaAvailable, "" },
    { ofQuickSteps, fvaAvailable, "Client-side multi-action QuickSteps" },
    { ofFocusedInbox, fvaAvailable, "" },
    { ofMailTips, fvaAvailable, "" },
    { ofSnooze, fvaAvailable, "Client-side snooze with persistent local scheduling" },
    { ofMentions, fvaUnavailable, NoStableOperation },
    { ofReactions, fvaUnavailable, "Microsoft Graph mail v1.0 exposes no Outlook mail-reaction read/write action." },
    { ofRecall, fvaUnavailable, "Microsoft Graph mail v1.0 exposes no message-recall action." },
    { ofRetentionLabels, fvaReadOnly, ServerMetadata },
    { ofSensitivityLabels, fvaReadOnly, ServerMetadata },
    { ofOfflineConflicts, fvaAvailable, "" },
    { ofMicrosoft365Groups, fvaAvailable,
        "Group conversations and replies require delegated Group-Conversation.ReadWrite.All; group calendar events and "
        "drive items require Group.ReadWrite.All and Files.ReadWrite.All." },
    { ofAddIns, fvaUnavailable, NoStableOperation },
    { ofInformationRightsManagement, fvaUnavailable, NoEndUserOperation },
    { ofDataLossPrevention, fvaUnavailable, NoEndUserOperation },
    { ofVoting, fvaUnavailable, "Microsoft Graph mail v1.0 exposes no Outlook voting-button create or response action." },
    { ofPimAttachments, fvaAvailable,
        "Calendar, task and note attachments are synchronized; Graph note attachments are limited to supported images "
        "up to 3 MB." },
    { ofContactPhotos, fvaAvailable, "Graph contact photos are synchronized and can be updated for writable contacts." },
    { ofContactCertificates, fvaUnavailable, NoStableOperation },
    { ofNativeTaskAssignment, fvaUnavailable,
        "Microsoft To Do synchronizes personal tasks but does not expose classic Outlook task-request assignment "
        "semantics." },
    { ofRoomFinder, fvaAvailable, "" },
    { ofWorkingHours, fvaAvailable, "" },
    { ofServerSearchFolders, fvaUnavailable, NoStableOperation },
    { ofGroupContent, fvaAvailable,
        "Microsoft 365 conversations and posts are readable and writable; group events, folders and files can be "
        "created or deleted according to server rights." },
    { ofGraphNotes, fvaAvailable,
        "Own and explicitly shared Outlook short notes plus supported image attachments are synchronized through "
        "Microsoft Graph v1.0 according to server rights." },
    { ofComplianceAdministration, fvaReadOnly,
        "Tenant label catalogs are readable; policy and label administration remains in Microsoft Purview." },
    { ofExtensions, fvaUnavailable, NoStableOperation },
    { ofCrossPlatformSmime, fvaUnavailable, NoStableOperation },
    { ofRoamingPreferences, fvaUnavailable,
        "Microsoft Graph v1.0 exposes no mailbox roaming-settings store; Velmora does not request broad user-write "
        "permissions for an extension workaround." },
    { ofOneNoteExport, fvaAvailable,
        "Selected mail can be exported to the user's default OneNote section through Microsoft Graph v1.0." },
};
static_assert(std::size(CapabilityRows) == ofOneNoteExport + 1, "one capability row per feature");

// The compact JSON of an object member, "{}" when it is missing or no object.
std::string ObjectJson(const TGraphJson& AObject, std::string_view AName)
{
    const TGraphJson* value = Child(&AObject, AName);
    return value ? WriteGraphJson(*value) : std::string("{}");
}

// The object a stored rule text holds; an empty object for anything else.
TGraphJson ParsedObject(const std::string& AText)
{
    TGraphJson value = ParseGraphJson(AText);
    return value.is_object() ? value : TGraphJson::object();
}

std::string RuleBody(const TOutlookServerRule& ARule)
{
    TGraphJson body = TGraphJson::object();
    body["displayName"] = ARule.Name;
    body["sequence"] = ARule.Priority;
    body["isEnabled"] = ARule.IsEnabled;
    body["isStopProcessingRules"] = ARule.StopProcessing;
    body["conditions"] = ParsedObject(ARule.ConditionsJson);
    body["actions"] = ParsedObject(ARule.ActionsJson);
    body["exceptions"] = ParsedObject(ARule.ExceptionsJson);
    return WriteGraphJson(body);
}

TMeetingAttendeeRole AttendeeRole(const std::string& AType)
{
    if (Core::AsciiEqualsIgnoreCase(AType, "optional"))
        return marOptional;
    if (Core::AsciiEqualsIgnoreCase(AType, "resource"))
        return marResource;
    return marRequired;
}

TMeetingTrackingStatus AttendeeStatus(const std::string& AResponse)
{
    auto is = [&](std::string_view AWord) { return Core::AsciiEqualsIgnoreCase(AResponse, AWord); };
    if (is("organizer"))
        return mtsOrganizer;
    if (is("tentativelyAccepted") || is("tentative"))
        return mtsTentative;
    if (is("accepted"))
        return mtsAccepted;
    if (is("declined"))
        return mtsDeclined;
    if (is("notResponded") || is("none"))
        return mtsNotResponded;
    return mtsNone;
}

TComplianceLabel ReadComplianceLabel(const TGraphJson& AItem, const TEntityId& AAccountId, TComplianceLabelKind AKind)
{
    TComplianceLabel label;
    label.ServerId = Text(AItem, "id");
    label.Id = Core::StableEntityId(
        "graph-compliance-label:" + AAccountId + ":" + std::to_string(static_cast<int32_t>(AKind)), label.ServerId);
    label.AccountId = AAccountId;
    label.Kind = AKind;
    label.Priority = Integer(AItem, "priority");
    label.IsDefault = IsTrueOr(&AItem, "isDefault", false);
    label.Tooltip = Text(AItem, "tooltip");
    if (AKind == clkSensitivity) {
        label.Name = Text(AItem, "displayName");
        if (Core::Trim(label.Name).empty())
            label.Name = Text(AItem, "name");
        label.Description = Text(AItem, "description");
        label.Color = Text(AItem, "color");
        label.IsActive = IsTrueOr(&AItem, "isEnabled", IsTrueOr(&AItem, "isActive", true));
        label.ParentServerId = Text(Child(&AItem, "parent"), "id");
        if (label.ParentServerId.empty())
            label.ParentServerId = Text(AItem, "parentLabelId");
        label.Scope = Joined(AItem, "applicableTo");
        label.Behavior = TextOrJson(AItem, "applicationMode");
        if (label.Behavior.empty())
            label.Behavior = Joined(AItem, "contentFormats");
    } else {
        label.Name = Text(AItem, "displayName");
        label.Description = Text(AItem, "descriptionForUsers");
        if (Core::Trim(label.Description).empty())
            label.Description = Text(AItem, "descriptionForAdmins");
        label.IsActive = true;
        label.Scope = Joined(AItem, "retentionTrigger");
        label.Behavior = TextOrJson(AItem, "behaviorDuringRetentionPeriod");
        label.RetentionAction = TextOrJson(AItem, "actionAfterRetentionPeriod");
        label.RetentionDuration = TextOrJson(AItem, "retentionDuration");
    }
    return label;
}

}

// ---- Construction

TGraphOutlookProviderSession::TGraphOutlookProviderSession(const TEntityId& AAccountId, std::string_view AAccessToken)
    : TOutlookProviderSessionBase(Refusals)
    , FAccountId(AAccountId)
    , FClient(new TMicrosoftGraphClient(AAccessToken, ""))
    , FOwnsClient(true)
{
}

TGraphOutlookProviderSession::TGraphOutlookProviderSession(
    const TEntityId& AAccountId, TMicrosoftGraphClient* AClient, bool AOwnsClient)
    : TOutlookProviderSessionBase(Refusals)
    , FAccountId(AAccountId)
    , FClient(AClient)
    , FOwnsClient(AOwnsClient)
{
}

std::shared_ptr<TGraphOutlookProviderSession> TGraphOutlookProviderSession::CreateWithClient(
    const TEntityId& AAccountId, TMicrosoftGraphClient* AClient, bool AOwnsClient)
{
    if (!AClient)
        throw Core::EArgumentNilException("AClient");
    return std::shared_ptr<TGraphOutlookProviderSession>(
        new TGraphOutlookProviderSession(AAccountId, AClient, AOwnsClient));
}

TGraphOutlookProviderSession::~TGraphOutlookProviderSession()
{
    if (FOwnsClient)
        delete FClient;
}

// ---- Fixed answers

std::vector<TOutlookCapability> TGraphOutlookProviderSession::Capabilities()
{
    return OutlookCapabilities(FAccountId, "microsoft-graph", CapabilityRows);
}

// ---- Inbox rules

std::vector<TOutlookServerRule> TGraphOutlookProviderSession::GetServerRules()
{
    const TGraphJson page = ParseGraphJson(FClient->ExecuteJson("GET", std::string(RulesPath) + "?$top=100", {}));
    if (!page.is_object())
        throw Core::EConvertError(InvalidRuleData);
    std::vector<TOutlookServerRule> result;
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value"));
    if (!values)
        return result;
    for (size_t i = 0; i < values->size(); ++i) {
        const TGraphJson& item = (*values)[i];
        if (!item.is_object())
            continue;
        TOutlookServerRule rule;
        rule.ServerId = Text(item, "id");
        if (rule.ServerId.empty())
            continue;
        rule.Id = Core::StableEntityId("graph-inbox-rule:" + FAccountId, rule.ServerId);
        rule.AccountId = FAccountId;
        rule.Name = Text(item, "displayName");
        rule.IsEnabled = IsTrue(item, "isEnabled");
        rule.Priority = Integer(item, "sequence", static_cast<int32_t>(i + 1));
        rule.ConditionsJson = ObjectJson(item, "conditions");
        rule.ActionsJson = ObjectJson(item, "actions");
        rule.ExceptionsJson = ObjectJson(item, "exceptions");
        rule.StopProcessing = IsTrue(item, "isStopProcessingRules");
        rule.IsReadOnly = false;
        result.push_back(std::move(rule));
    }
    return result;
}

void TGraphOutlookProviderSession::SetServerRules(const std::vector<TOutlookServerRule>& ARules)
{
    const std::vector<TOutlookServerRule> current = GetServerRules();
    std::unordered_set<std::string> kept;
    for (const TOutlookServerRule& rule : ARules)
        if (!rule.ServerId.empty())
            kept.insert(Core::AsciiLowerCase(rule.ServerId));
    for (const TOutlookServerRule& rule : current)
        if (!kept.contains(Core::AsciiLowerCase(rule.ServerId)))
            FClient->ExecuteJson("DELETE", std::string(RulesPath) + "/" + EncodeGraphPathSegment(rule.ServerId), {});
    for (const TOutlookServerRule& rule : ARules) {
        const std::string serverId = Core::TrimCopy(rule.ServerId);
        if (!serverId.empty())
            FClient->ExecuteJson("PATCH", std::string(RulesPath) + "/" + EncodeGraphPathSegment(serverId), RuleBody(rule));
        else
            FClient->ExecuteJson("POST", RulesPath, RuleBody(rule));
    }
}

// ---- Meetings, mail tips, OneNote

std::vector<TMeetingTrackingEntry> TGraphOutlookProviderSession::GetMeetingTracking(
    const std::string& AAppointmentServerId, const TEntityId& AAppointmentId)
{
    std::vector<TMeetingTrackingEntry> result;
    if (Core::Trim(AAppointmentServerId).empty())
        return result;
    const TGraphJson event = ParseGraphJson(FClient->ExecuteJson(
        "GET", "me/events/" + EncodeGraphPathSegment(AAppointmentServerId) + "?$select=attendees,organizer", {}));
    const TGraphJson* attendees = GraphJsonArray(GraphJsonMember(GraphJsonObject(&event), "attendees"));
    if (!attendees)
        return result;
    for (size_t i = 0; i < attendees->size(); ++i) {
        const TGraphJson& attendee = (*attendees)[i];
        if (!attendee.is_object())
            continue;
        const TGraphJson* address = Child(&attendee, "emailAddress");
        const TGraphJson* status = Child(&attendee, "status");
        TMeetingTrackingEntry entry;
        entry.DisplayName = Text(address, "name");
        entry.Address = Text(address, "address");
        entry.Id = Core::StableEntityId(
            "graph-meeting-attendee:" + AAppointmentId, LinguisticLowerCase(entry.Address) + ":" + std::to_string(i));
        entry.AppointmentId = AAppointmentId;
        entry.Role = AttendeeRole(Text(attendee, "type"));
        entry.Status = AttendeeStatus(Text(status, "response"));
        entry.ResponseUtc = DateTime(status, "time");
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<TMailTip> TGraphOutlookProviderSession::GetMailTips(const std::string& AAddresses)
{
    std::vector<TMailTip> result;
    TGraphJson addresses = GraphInternal::SplitTextsJson(AAddresses, ",;");
    if (addresses.empty())
        return result;
    TGraphJson body = TGraphJson::object();
    body["EmailAddresses"] = std::move(addresses);
    body["MailTipsOptions"]
        = "automaticReplies,customMailTip,deliveryRestriction,externalMemberCount,mailboxFullStatus,totalMemberCount";
    const TGraphJson answer = ParseGraphJson(FClient->ExecuteJson("POST", "me/getMailTips", WriteGraphJson(body)));
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(GraphJsonObject(&answer), "value"));
    if (!values)
        return result;
    for (const TGraphJson& item : *values) {
        if (!item.is_object())
            continue;
        TMailTip tip;
        tip.Address = Text(Child(&item, "emailAddress"), "address");
        tip.IsExternal = Integer(item, "externalMemberCount") > 0;
        tip.IsMailboxFull = IsTrue(item, "mailboxFull");
        const std::string restricted = Text(item, "deliveryRestricted");
        tip.IsRestricted = !restricted.empty() && !Core::AsciiEqualsIgnoreCase(restricted, "false");
        tip.AutomaticReply = Text(Child(&item, "automaticReplies"), "message");
        tip.CustomTip = Text(item, "customMailTip");
        tip.TotalMemberCount = Integer(item, "totalMemberCount");
        result.push_back(std::move(tip));
    }
    return result;
}

TOneNotePageResult TGraphOutlookProviderSession::CreateOneNotePage(const std::string& ATitle, const std::string& AHtml)
{
    if (Core::Trim(ATitle).empty())
        throw Core::EArgumentException("The OneNote page title is empty.");
    if (Core::Trim(AHtml).empty())
        throw Core::EArgumentException("The OneNote page content is empty.");
    const TGraphJson answer
        = ParseGraphJson(FClient->ExecuteBinary("POST", "me/onenote/pages", "text/html; charset=utf-8", AHtml));
    if (!answer.is_object())
        throw Core::EConvertError("Microsoft Graph returned invalid OneNote page data.");
    TOneNotePageResult result;
    result.ServerId = Text(answer, "id");
    result.Title = Text(answer, "title");
    if (result.Title.empty())
        result.Title = Core::TrimCopy(ATitle);
    const TGraphJson* links = Child(&answer, "links");
    result.WebUrl = Text(Child(links, "oneNoteWebUrl"), "href");
    result.ClientUrl = Text(Child(links, "oneNoteClientUrl"), "href");
    if (result.ServerId.empty())
        throw Core::EConvertError("Microsoft Graph returned no OneNote page identifier.");
    return result;
}

// ---- Labels, calendars, Focused Inbox

std::vector<TComplianceLabel> TGraphOutlookProviderSession::GetComplianceLabels(TComplianceLabelKind AKind)
{
    const char* path = AKind == clkSensitivity ? "security/dataSecurityAndGovernance/sensitivityLabels?$top=100"
                                               : "security/labels/retentionLabels?$top=100";
    std::vector<TComplianceLabel> result;
    GraphInternal::WalkPages(*FClient, path, "Microsoft Graph lieferte keinen Compliance-Katalog.", [&](const TGraphJson& AItem) {
        if (!Text(AItem, "id").empty())
            result.push_back(ReadComplianceLabel(AItem, FAccountId, AKind));
        return true;
    });
    return result;
}

void TGraphOutlookProviderSession::RenameCalendar(
    const std::string& AServerId, const std::string& AOwnerAddress, const std::string& ADisplayName, bool AIsShared)
{
    const std::string owner = Core::TrimCopy(AOwnerAddress);
    if (AIsShared && !owner.empty()) {
        std::unique_ptr<TMicrosoftGraphClient> ownerClient = FClient->CreateForMailbox(owner);
        ownerClient->RenameCalendar(AServerId, ADisplayName);
        return;
    }
    FClient->RenameCalendar(AServerId, ADisplayName);
}

void TGraphOutlookProviderSession::SetFocusedClassification(
    const std::string& AMessageServerId, TMessageClassification AClassification)
{
    if (Core::Trim(AMessageServerId).empty())
        throw Core::EArgumentException("The message has no Microsoft Graph ID.");
    if (AClassification != mcFocused && AClassification != mcOther)
        throw Core::EArgumentException("Microsoft Graph requires focused or other classification.");
    TGraphJson body = TGraphJson::object();
    body["inferenceClassification"] = AClassification == mcFocused ? "focused" : "other";
    FClient->ExecuteJson("PATCH", "me/messages/" + EncodeGraphPathSegment(AMessageServerId), WriteGraphJson(body));
}

// ---- The feature service's session factory

Application::TOutlookSessionFactory MakeOutlookSessionFactory(
    std::shared_ptr<Application::ICredentialVault> ACredentials, Application::TOutlookSessionFactory AExchangeSessions)
{
    if (!ACredentials)
        throw Core::EArgumentNilException("ACredentials");
    return [credentials = std::move(ACredentials), exchange = std::move(AExchangeSessions)](
               const TMailAccount& AAccount,
               const TMailAccountSettings& ASettings) -> std::shared_ptr<Application::IOutlookProviderSession> {
        const std::string_view provider = Core::Trim(AAccount.Provider);
        if (Core::AsciiEqualsIgnoreCase(provider, "office365")) {
            std::string token = TOAuth2TokenService(credentials).GetAccessToken(ASettings);
            std::shared_ptr<Application::IOutlookProviderSession> session;
            try {
                session = std::make_shared<TGraphOutlookProviderSession>(AAccount.Id, token);
            } catch (...) {
                OPENSSL_cleanse(token.data(), token.size());
                throw;
            }
            OPENSSL_cleanse(token.data(), token.size());
            return session;
        }
        if (Core::AsciiEqualsIgnoreCase(provider, "exchange") && exchange)
            return exchange(AAccount, ASettings);
        if (Core::AsciiEqualsIgnoreCase(provider, "exchange"))
            throw Core::ENotSupportedException("The Exchange provider session is not available in this build.");
        throw Core::ENotSupportedException("Advanced Outlook features require Exchange or Microsoft 365.");
    };
}

}
