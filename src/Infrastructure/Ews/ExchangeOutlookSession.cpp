/*
 * Builds SOAP bodies for an Exchange mailbox, posts them through an owned EWS client and turns the
 * XML answers into domain records. The constructor settles the endpoint URL that later requests
 * reuse. Most XML operations here go through a checked path that throws on a bad response code;
 * the roaming settings read takes the unchecked one, because a missing configuration is a normal
 * result there. Writing roaming settings first runs that read to choose between create and update.
 * Capabilities come from a fixed table without any request, and a factory at the end builds a
 * session per account.
 */
#include "Infrastructure/Ews/ExchangeOutlookSession.h"

#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Ews/ExchangeOutlookXml.h"
#include "Infrastructure/Ews/ExchangeSpecialFolders.h"
#include "Infrastructure/Providers/OutlookCapabilityTable.h"

#include <iterator>

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace ExchangeOutlookXml;
using Core::TDateTime;
using Core::TEntityId;

namespace {

// Shared reason texts: NoOperation goes with unavailable rows of the table below, PolicyOnly with
// read-only ones.
constexpr const char* NoOperation = "No reliable EWS operation is advertised.";
constexpr const char* PolicyOnly = "Policy is enforced by Exchange; administration is not exposed by EWS.";
// Used both for the refusal and for the ofOneNoteExport row, so the capability list and the
// refused call give the same explanation.
constexpr const char* OneNoteRefusal = "OneNote page creation requires Microsoft Graph and is not exposed by EWS.";

// What only Microsoft Graph serves.
const TOutlookProviderRefusals Refusals {
    .OneNotePages = OneNoteRefusal,
    .GroupConversations = "Microsoft-365-Gruppenunterhaltungen sind nur über Microsoft Graph verfügbar.",
    .GroupReplies = "Microsoft-365-Gruppenantworten sind nur über Microsoft Graph verfügbar.",
    .GroupEvents = "Microsoft-365-Gruppentermine sind nur über Microsoft Graph verfügbar.",
    .GroupFiles = "Microsoft-365-Gruppendateien sind nur über Microsoft Graph verfügbar.",
    .FocusedClassification = "Focused Inbox classification is not exposed by the EWS provider.",
};

// One row per feature, in the declaration order of TOutlookFeature; the same for every
// Exchange server.
constexpr TOutlookCapabilityRow CapabilityRows[] = {
    { ofDelegates, fvaAvailable, "" },
    { ofFolderPermissions, fvaAvailable, "" },
    { ofSharedResources, fvaAvailable, "" },
    { ofOnlineArchive, fvaAvailable, "" },
    { ofPublicFolders, fvaAvailable, "" },
    { ofRecoverableItems, fvaAvailable, "" },
    { ofSchedulingAssistant, fvaAvailable, "" },
    { ofMeetingTracking, fvaAvailable, "" },
    { ofServerRules, fvaAvailable, "" },
    { ofQuickSteps, fvaAvailable, "Client-side multi-action QuickSteps" },
    { ofFocusedInbox, fvaUnavailable, NoOperation },
    { ofMailTips, fvaAvailable, "" },
    { ofSnooze, fvaAvailable, "Client-side snooze with persistent local scheduling" },
    { ofMentions, fvaUnavailable, NoOperation },
    { ofReactions, fvaUnavailable,
        "Outlook mail reactions are an Exchange Online service feature and have no stable EWS read/write operation." },
    { ofRecall, fvaUnavailable,
        "Classic Outlook exposes recall through client-specific message handling; EWS has no documented recall "
        "operation." },
    { ofRetentionLabels, fvaReadOnly, PolicyOnly },
    { ofSensitivityLabels, fvaUnavailable, NoOperation },
    { ofOfflineConflicts, fvaAvailable, "" },
    { ofMicrosoft365Groups, fvaUnavailable, NoOperation },
    { ofAddIns, fvaUnavailable, NoOperation },
    { ofInformationRightsManagement, fvaReadOnly, PolicyOnly },
    { ofDataLossPrevention, fvaReadOnly, PolicyOnly },
    { ofVoting, fvaReadOnly,
        "Exchange 2013 SP1 and newer expose read-only VotingInformation; no documented EWS operation creates or submits "
        "Outlook voting buttons reliably." },
    { ofPimAttachments, fvaAvailable, "" },
    { ofContactPhotos, fvaAvailable, "" },
    { ofContactCertificates, fvaReadOnly,
        "Exchange contact certificates are synchronized; certificate editing is not advertised." },
    { ofNativeTaskAssignment, fvaReadOnly,
        "Native Exchange assignment state is read; Velmora assignment requests remain tracked mail workflows." },
    { ofRoomFinder, fvaAvailable, "" },
    { ofWorkingHours, fvaAvailable, "" },
    { ofServerSearchFolders, fvaAvailable, "" },
    { ofGroupContent, fvaUnavailable, NoOperation },
    { ofGraphNotes, fvaUnavailable, NoOperation },
    { ofComplianceAdministration, fvaUnavailable, NoOperation },
    { ofExtensions, fvaUnavailable, NoOperation },
    { ofCrossPlatformSmime, fvaUnavailable, NoOperation },
    { ofRoamingPreferences, fvaAvailable,
        "Velmora settings roam in a namespaced EWS user configuration; Outlook internal QuickStep data is never "
        "modified." },
    { ofOneNoteExport, fvaUnavailable, OneNoteRefusal },
};
// Compares the count only: ofOneNoteExport has to stay the last feature, and with its value 37 the
// table needs 38 rows. Two swapped rows would still compile, so check the order by hand when
// inserting a feature.
static_assert(std::size(CapabilityRows) == ofOneNoteExport + 1, "one capability row per feature");

// APrefix is the namespace prefix of the outer element alone: "m" when the name stands directly in
// the GetUserConfiguration request, "t" when it sits inside a UserConfiguration being written. The
// folder id inside is a "t" element in both cases.
std::string UserConfigurationName(const char* APrefix)
{
    return std::string("<") + APrefix + ":UserConfigurationName Name=\""
        + TExchangeOutlookProviderSession::RoamingConfigurationName
        + "\"><t:DistinguishedFolderId Id=\"root\" /></" + APrefix + ":UserConfigurationName>";
}

// Base64 text may hold the alphabet, "=" padding and line breaks; anything else is damage
// that the lenient decoder would silently cut off.
void CheckBase64Text(std::string_view AText)
{
    // Looks at single characters, not at the length or at where the padding stands. An empty text
    // passes.
    for (char c : AText) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
            || c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
        if (!ok)
            throw Core::EConvertError("the text holds characters outside the base64 alphabet");
    }
}

}

// Can send a request: without an https URL, Autodiscover runs here, and an exception from it means
// that no session is created.
TExchangeOutlookProviderSession::TExchangeOutlookProviderSession(const TEntityId& AAccountId, std::string_view AEmailAddress,
    std::string_view AEwsUrl, std::unique_ptr<TExchangeEwsClient> AClient)
    : TOutlookProviderSessionBase(Refusals)
{
    // Has to precede the URL handling, which may call the client.
    if (!AClient)
        throw Core::EArgumentNilException("AClient");
    FAccountId = AAccountId;
    FEmailAddress = Core::TrimCopy(AEmailAddress);
    FClient = std::move(AClient);
    FEwsUrl = Core::TrimCopy(AEwsUrl);
    if (!Core::AsciiStartsWithIgnoreCase(FEwsUrl, "https://"))
        FEwsUrl = FClient->Autodiscover();
}

// Defined here because the header only forward-declares TExchangeEwsClient, and unique_ptr needs
// the complete type to delete it.
TExchangeOutlookProviderSession::~TExchangeOutlookProviderSession() = default;

// ABody is markup, so values put into it must be escaped by the caller. Response codes are not
// examined; a caller that uses this directly has to check them itself.
std::string TExchangeOutlookProviderSession::Execute(const std::string& ABody)
{
    return FClient->ExecuteXml(FEwsUrl, WrapSoapEnvelope(ABody));
}

// Returns the answer as text; the document parsed for the check ends with this call, so a caller
// that needs fields loads the text again.
std::string TExchangeOutlookProviderSession::ExecuteChecked(const std::string& ABody, std::string_view ALabel)
{
    std::string answer = Execute(ABody);
    TEwsXmlDocument document = LoadEwsXml(answer);
    CheckAllResponseCodes(*document, ALabel);
    return answer;
}

std::vector<TOutlookCapability> TExchangeOutlookProviderSession::Capabilities()
{
    return OutlookCapabilities(FAccountId, "exchange-ews", CapabilityRows);
}

// Probes each folder of the table separately, with three outcomes: an accessible folder is listed
// with its server data, one reported as not accessible is left out, and one whose probe throws is
// listed as disabled with the error text. One failure therefore doesn't hide the remaining
// folders.
std::vector<TOutlookResource> TExchangeOutlookProviderSession::DiscoverSpecialResources()
{
    std::vector<TOutlookResource> result;
    for (const TExchangeSpecialFolder& folder : ExchangeSpecialFolders) {
        TOutlookResource resource;
        // Built from the account and the distinguished folder id rather than from the server's
        // answer, so a folder whose probe failed gets the same id as when it succeeds.
        resource.Id = Core::StableEntityId("outlook-special-resource:" + FAccountId, folder.DistinguishedId);
        resource.AccountId = FAccountId;
        resource.Kind = folder.Kind;
        resource.OwnerAddress = FEmailAddress;
        resource.DisplayName = folder.DisplayName;
        resource.IsEnabled = true;
        // Declared inside the loop so that no values of the previous folder carry over.
        TEwsFolderSummary summary;
        TEwsFolderAccessState access;
        try {
            access = FClient->GetFolderAccessState(FEwsUrl, folder.DistinguishedId, {}, summary);
        } catch (const std::exception& e) {
            // ServerId and ParentServerId stay unset on such an entry; check IsEnabled before
            // using them.
            resource.IsEnabled = false;
            resource.IsReadOnly = true;
            resource.LastError = e.what();
            result.push_back(std::move(resource));
            continue;
        }
        if (access != efasAccessible)
            continue;
        resource.ServerId = summary.ServerId;
        resource.ParentServerId = summary.ParentServerId;
        // A blank name from the server keeps the table's name set above.
        if (!Core::Trim(summary.DisplayName).empty())
            resource.DisplayName = summary.DisplayName;
        resource.IsReadOnly = !summary.CanModify;
        resource.LastSynchronizedUtc = TDateTime::Now();
        result.push_back(std::move(resource));
    }
    return result;
}

TOutlookVotingInformation TExchangeOutlookProviderSession::GetVotingInformation(const std::string& AMessageServerId)
{
    const std::string id = Core::TrimCopy(AMessageServerId);
    if (id.empty())
        throw Core::EArgumentException("The Exchange message identifier is empty.");
    const std::string answer = ExecuteChecked("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                                              "<t:FieldURI FieldURI=\"message:VotingInformation\" /></t:AdditionalProperties>"
                                              "</m:ItemShape><m:ItemIds><t:ItemId Id=\""
            + XmlEscape(id) + "\" /></m:ItemIds></m:GetItem>",
        "Voting information read");
    TEwsXmlDocument document = LoadEwsXml(answer);
    TOutlookVotingInformation result;
    pugi::xml_node voting = FindXmlElement(*document, "VotingInformation");
    // A message without voting data is no error: the caller gets a default result.
    if (!voting)
        return result;
    result.Response = TrimmedText(voting, "VotingResponse");
    for (pugi::xml_node option : FindXmlElements(voting, "VotingOptionData")) {
        TOutlookVotingOption entry;
        entry.DisplayName = TrimmedText(option, "DisplayName");
        entry.SendPrompt = TrimmedText(option, "SendPrompt");
        // An option without a display name is dropped, even if it has a send prompt.
        if (!entry.DisplayName.empty())
            result.Options.push_back(std::move(entry));
    }
    // Either part is enough: a recorded response "Approve" without any listed option still counts
    // as available.
    result.IsAvailable = !result.Options.empty() || !result.Response.empty();
    return result;
}

// The owner address and the shared flag are ignored. Both checks run before the client is called,
// and the name is sent trimmed: "  Team " becomes "Team".
void TExchangeOutlookProviderSession::RenameCalendar(
    const std::string& AServerId, const std::string&, const std::string& ADisplayName, bool)
{
    if (Core::Trim(AServerId).empty())
        throw Core::EArgumentException("The Exchange calendar ID is missing.");
    const std::string name = Core::TrimCopy(ADisplayName);
    if (name.empty())
        throw Core::EArgumentException("The calendar name is missing.");
    FClient->RenameFolder(FEwsUrl, AServerId, name);
}

// False means there are no usable settings: no configuration, no data or only blank text. Other
// server errors and damaged data throw, so a caller can tell "nothing stored" from "could not be
// read".
bool TExchangeOutlookProviderSession::TryGetRoamingSettings(std::string& APayload)
{
    APayload.clear();
    // Execute instead of ExecuteChecked, which would throw on the not-found codes before they
    // could be told apart below.
    const std::string answer = Execute("<m:GetUserConfiguration>" + UserConfigurationName("m")
        + "<m:UserConfigurationProperties>BinaryData</m:UserConfigurationProperties></m:GetUserConfiguration>");
    TEwsXmlDocument document = LoadEwsXml(answer);
    const std::string code = TrimmedText(*document, "ResponseCode");
    if (Core::AsciiEqualsIgnoreCase(code, "ErrorItemNotFound") || Core::AsciiEqualsIgnoreCase(code, "ErrorUserConfigurationNotFound"))
        return false;
    // Must follow the not-found test; from here on, any code but NoError is a failure.
    CheckAllResponseCodes(*document, "Roaming settings read");
    const std::string data = TrimmedText(*document, "BinaryData");
    if (data.empty())
        return false;
    try {
        // Runs before decoding, since a text cut short by the decoder could still be valid UTF-8
        // and pass the next check.
        CheckBase64Text(data);
        std::string decoded = Core::Base64Decode(data);
        if (!Core::IsValidUtf8(decoded))
            throw Core::EConvertError("the decoded bytes are no UTF-8 text");
        // Assigned only after both checks, so damaged content never reaches the caller.
        APayload = std::move(decoded);
    } catch (const std::exception& e) {
        APayload.clear();
        throw Core::EConvertError(std::string("Exchange roaming settings contain invalid UTF-8/base64 data: ") + e.what());
    }
    // For a payload of spaces this returns false although APayload holds them; rely on the result,
    // not on the string.
    return !Core::Trim(APayload).empty();
}

void TExchangeOutlookProviderSession::SetRoamingSettings(const std::string& APayload)
{
    if (Core::Trim(APayload).empty())
        throw Core::EArgumentException("Roaming settings must not be empty.");
    // The text is UTF-8 already; its byte count is what the mailbox stores.
    if (APayload.size() > RoamingSettingsLimit)
        throw Core::EArgumentOutOfRangeException(
            "Roaming settings exceed the " + std::to_string(RoamingSettingsLimit) + "-byte safety limit.");
    // The limit above applies to the unencoded text: 1048576 bytes grow to 1398104 base64
    // characters, line breaks not counted. The base64 alphabet has no XML markup characters, so
    // the text goes into the body unescaped.
    const std::string encoded = Core::Base64Encode(APayload, 76);
    std::string existing;
    // The old payload serves only to pick the operation and is then dropped; the new one replaces
    // it without merging. If this read throws, nothing has been written.
    const char* operation = TryGetRoamingSettings(existing) ? "UpdateUserConfiguration" : "CreateUserConfiguration";
    ExecuteChecked(std::string("<m:") + operation + "><m:UserConfiguration>" + UserConfigurationName("t") + "<t:BinaryData>"
            + encoded + "</t:BinaryData></m:UserConfiguration></m:" + operation + ">",
        "Roaming settings write");
}

Application::TOutlookSessionFactory MakeExchangeOutlookSessionFactory(std::shared_ptr<Application::ICredentialVault> ACredentials)
{
    if (!ACredentials)
        throw Core::EArgumentNilException("ACredentials");
    // The lambda shares ownership of the vault, which lives at least as long as any copy of the
    // factory. Each call creates a new client and hands it to the new session, so sessions share
    // no client.
    return [credentials = std::move(ACredentials)](const TMailAccount& AAccount,
               const TMailAccountSettings& ASettings) -> std::shared_ptr<Application::IOutlookProviderSession> {
        return std::make_shared<TExchangeOutlookProviderSession>(AAccount.Id, AAccount.EmailAddress, ASettings.IncomingHost,
            CreateEwsClientForAccount(AAccount, ASettings, credentials, false));
    };
}

}
