// Profile name, automatic replies, directory search and snapshot, and the To Do task lists
// of TMicrosoftGraphClient.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"

#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {

namespace {

using GraphInternal::Repaired;
using GraphInternal::WalkPages;

// The trimmed "mail", else the trimmed "userPrincipalName".
std::string DirectoryAddress(const TGraphJson& AUser)
{
    // Trimming comes before the empty test, so a mail value of blanks counts as missing. When both
    // properties are blank the result is empty, and the callers skip that user.
    std::string address = Core::TrimCopy(GraphJsonText(AUser, "mail"));
    return address.empty() ? Core::TrimCopy(GraphJsonText(AUser, "userPrincipalName")) : address;
}

// Falls back to the address when the repaired name is blank, so an entry still has something to
// show. Both callers make sure beforehand that the address is not empty.
std::string DirectoryDisplayName(const TGraphJson& AUser, const std::string& AAddress)
{
    std::string name = Repaired(GraphJsonText(AUser, "displayName"));
    return Core::Trim(name).empty() ? AAddress : name;
}

}

// An answer that is not a JSON object gives an empty string here instead of an exception.
// TestConnection relies on this and treats a blank name as a failed check.
std::string TMicrosoftGraphClient::GetProfileDisplayName()
{
    TGraphJson value = ParseGraphJson(ExecuteJson("GET", "me?$select=displayName,mail,userPrincipalName", {}));
    return value.is_object() ? Repaired(GraphJsonText(value, "displayName")) : std::string();
}

Domain::TAutomaticReplySettings TMicrosoftGraphClient::GetAutomaticReplySettings()
{
    TGraphJson value = ParseGraphJson(ExecuteJson("GET", "me/mailboxSettings/automaticRepliesSetting", {}));
    // Throwing here keeps an unusable answer from passing for a setting with default values.
    if (!value.is_object())
        throw Core::EConvertError("Microsoft Graph lieferte keine automatischen Antworten.");
    Domain::TAutomaticReplySettings settings;
    std::string status = GraphJsonText(value, "status");
    // Any status other than "disabled" counts as enabled. So "scheduled" sets both flags and
    // "alwaysEnabled" sets Enabled alone, the same pairing that SetAutomaticReplySettings turns
    // back into a status.
    settings.Enabled = !Core::AsciiEqualsIgnoreCase(status, "disabled");
    settings.Scheduled = Core::AsciiEqualsIgnoreCase(status, "scheduled");
    settings.InternalMessage = GraphJsonText(value, "internalReplyMessage");
    settings.ExternalMessage = GraphJsonText(value, "externalReplyMessage");
    settings.ExternalAudience = GraphJsonText(value, "externalAudience");
    // The audience is sent back unchanged by SetAutomaticReplySettings, so a missing one is filled
    // in here and does not return to the server as an empty string.
    if (settings.ExternalAudience.empty())
        settings.ExternalAudience = "none";
    // Start and end are nested objects; the time text sits in their dateTime member.
    settings.StartUtc = ParseGraphDateTime(GraphJsonText(GraphJsonMember(&value, "scheduledStartDateTime"), "dateTime"));
    settings.EndUtc = ParseGraphDateTime(GraphJsonText(GraphJsonMember(&value, "scheduledEndDateTime"), "dateTime"));
    return settings;
}

void TMicrosoftGraphClient::SetAutomaticReplySettings(const Domain::TAutomaticReplySettings& ASettings)
{
    TGraphJson reply = TGraphJson::object();
    // Enabled is tested first and wins: Enabled false with Scheduled true still gives "disabled".
    // With Enabled true, Scheduled chooses between "scheduled" and "alwaysEnabled".
    reply["status"] = !ASettings.Enabled ? "disabled" : ASettings.Scheduled ? "scheduled" : "alwaysEnabled";
    reply["externalAudience"] = ASettings.ExternalAudience;
    reply["internalReplyMessage"] = ASettings.InternalMessage;
    reply["externalReplyMessage"] = ASettings.ExternalMessage;
    // Without a schedule the two times are left out, so unset StartUtc and EndUtc values do not
    // reach the server.
    if (ASettings.Scheduled) {
        reply["scheduledStartDateTime"] = BuildGraphDateTimeJson(ASettings.StartUtc, "UTC");
        reply["scheduledEndDateTime"] = BuildGraphDateTimeJson(ASettings.EndUtc, "UTC");
    }
    TGraphJson body = TGraphJson::object();
    // The PATCH goes to the parent resource and names this one member, which leaves the other
    // mailbox settings as they are.
    body["automaticRepliesSetting"] = std::move(reply);
    ExecuteJson("PATCH", "me/mailboxSettings", WriteGraphJson(body));
}

// Finds users whose name, mail or principal name starts with the text. Blank text returns an empty
// list without a request, because an empty prefix would match the whole directory.
std::vector<Domain::TContact> TMicrosoftGraphClient::SearchDirectory(const Core::TEntityId& AAccountId, const std::string& ASearchText)
{
    std::vector<Domain::TContact> result;
    std::string_view text = Core::Trim(ASearchText);
    if (text.empty())
        return result;
    // OData string literals double their quotes (OData 4.01 URL conventions §5.1.1.6.1).
    std::string quoted;
    // For example, O'Brien becomes O''Brien; a single quote would end the literal early and break
    // the filter.
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    // Encoding follows the doubling, so both quotes are encoded as part of the text. The %27 pairs
    // written into the path below are the delimiters of the literal itself.
    std::string t = EncodeGraphPathSegment(quoted);
    std::string path = "users?$filter=startswith(displayName,%27" + t + "%27)%20or%20startswith(mail,%27" + t + "%27)%20or%20startswith(userPrincipalName,%27" + t
        + "%27)&$select=id,displayName,mail,userPrincipalName&$top=100";
    // The account is part of the scope, so equal server ids under two accounts do not feed the
    // same input into the local id. Name and address are not part of it and may change.
    const std::string scope = "microsoft-graph-directory:" + AAccountId;
    WalkPages(*this, path, "Microsoft Graph lieferte kein gültiges Adressbuch.", [&](const TGraphJson& AUser) {
        std::string address = DirectoryAddress(AUser);
        if (address.empty())
            return true;
        Domain::TContact contact;
        contact.ServerId = GraphJsonText(AUser, "id");
        contact.Id = Core::StableEntityId(scope, contact.ServerId);
        contact.AccountId = AAccountId;
        contact.DisplayName = DirectoryDisplayName(AUser, address);
        contact.Email1 = address;
        contact.Kind = Domain::ckPerson;
        result.push_back(std::move(contact));
        return true;
    });
    return result;
}

// Walks the unfiltered user list and holds the result in memory as a whole. Address and name
// follow the same rules as in SearchDirectory, so a user appears alike in both.
std::vector<Domain::TOfflineDirectoryEntry> TMicrosoftGraphClient::GetDirectorySnapshot(const Core::TEntityId& AAccountId)
{
    std::vector<Domain::TOfflineDirectoryEntry> result;
    WalkPages(*this,
        "users?$select=id,displayName,mail,userPrincipalName,companyName,jobTitle,department,officeLocation,businessPhones,mobilePhone&$top=999",
        "Microsoft Graph lieferte keinen gueltigen Verzeichnissnapshot.", [&](const TGraphJson& AUser) {
            std::string address = DirectoryAddress(AUser);
            if (address.empty())
                return true;
            Domain::TOfflineDirectoryEntry entry;
            entry.AccountId = AAccountId;
            entry.ServerId = GraphJsonText(AUser, "id");
            entry.Address = address;
            entry.DisplayName = DirectoryDisplayName(AUser, address);
            entry.Company = Repaired(GraphJsonText(AUser, "companyName"));
            entry.JobTitle = Repaired(GraphJsonText(AUser, "jobTitle"));
            entry.Department = Repaired(GraphJsonText(AUser, "department"));
            entry.OfficeLocation = Repaired(GraphJsonText(AUser, "officeLocation"));
            const TGraphJson* phones = GraphJsonArray(GraphJsonMember(&AUser, "businessPhones"));
            // Just the first business number is kept. The tests run in this order because the
            // pointer may be null, the array may be empty and the element may not be a string.
            if (phones && !phones->empty() && (*phones)[0].is_string())
                entry.PhoneBusiness = Repaired((*phones)[0].get<std::string>());
            entry.PhoneMobile = Repaired(GraphJsonText(AUser, "mobilePhone"));
            entry.Source = "graph";
            entry.CachedUtc = Core::TDateTime::Now();
            result.push_back(std::move(entry));
            return true;
        });
    return result;
}

// Picks the list in three steps: a list recognised as the default, else the first one with an id,
// else a newly created "Tasks" list.
std::string TMicrosoftGraphClient::GetDefaultTaskListId()
{
    std::string first;
    std::string match;
    WalkPages(*this, "me/todo/lists?$top=100", "Microsoft Graph lieferte keine Aufgabenlisten.", [&](const TGraphJson& AList) {
        std::string id = GraphJsonText(AList, "id");
        if (first.empty())
            first = id;
        std::string name = GraphJsonText(AList, "displayName");
        // A recognised list ends the walk at once, so later pages are not fetched. With lists
        // named "Einkauf" and "Aufgaben", first holds the id of "Einkauf", but the id of
        // "Aufgaben" is returned.
        if (Core::AsciiEqualsIgnoreCase(GraphJsonText(AList, "wellknownListName"), "defaultList") || Core::AsciiEqualsIgnoreCase(name, "Tasks")
            || Core::AsciiEqualsIgnoreCase(name, "Aufgaben")) {
            match = id;
            return false;
        }
        return true;
    });
    if (!match.empty())
        return match;
    if (!first.empty())
        return first;
    // A task list has no place for a creation mark: after a lost answer the list named so
    // is the one made.
    TGraphJson answer = ParseGraphJson(CreateOnce("me/todo/lists", "{\"displayName\":\"Tasks\"}", [&] {
        // Gives the found list back as JSON text, in the shape of a creation answer, so the
        // parsing below handles both alike. An empty string means that no such list was found.
        std::string found;
        WalkPages(*this, "me/todo/lists?$top=100", "Microsoft Graph lieferte keine Aufgabenlisten.", [&](const TGraphJson& AList) {
            if (GraphJsonText(AList, "displayName") != "Tasks" || GraphJsonText(AList, "id").empty())
                return true;
            found = WriteGraphJson(AList);
            return false;
        });
        return found;
    }));
    std::string id = GraphJsonText(&answer, "id");
    if (id.empty())
        throw Core::EConvertError("Microsoft Graph lieferte keine Standard-Aufgabenliste.");
    return id;
}

std::vector<std::string> TMicrosoftGraphClient::GetTaskListIds()
{
    std::vector<std::string> ids;
    WalkPages(*this, "me/todo/lists?$top=100&$select=id", "Microsoft Graph lieferte keine Aufgabenlisten.", [&](const TGraphJson& AList) {
        std::string id = GraphJsonText(AList, "id");
        // Lists without an id are dropped, since the id is what a caller needs to address a list.
        if (!id.empty())
            ids.push_back(std::move(id));
        return true;
    });
    return ids;
}

}
