// Folder summaries, hierarchies and access state of TExchangeEwsClient.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/EwsXml.h"

#include <deque>
#include <unordered_set>

namespace Velmora::Infrastructure {

namespace {

// Appended to both property sets of FindFolderBody, so mail and calendar listings both request it;
// GetFolderBody does not.
constexpr const char* HiddenProperty = "<t:ExtendedFieldURI PropertyTag=\"0x10F4\" PropertyType=\"Boolean\" />";

// Builds the request for one page of at most 500 folders, starting at AOffset counted from the
// beginning. The caller advances the offset until the last page. AParentXml is inserted as
// finished XML and has to come from EwsFolderIdXml, which the callers use for it. Calendar
// listings leave out the folder class and the unread count.
std::string FindFolderBody(const std::string& ATraversal, bool ACalendars, int32_t AOffset, const std::string& AParentXml)
{
    std::string properties = ACalendars
        ? "<t:FieldURI FieldURI=\"folder:DisplayName\" /><t:FieldURI FieldURI=\"folder:ParentFolderId\" />"
          "<t:FieldURI FieldURI=\"folder:TotalCount\" />"
        : "<t:FieldURI FieldURI=\"folder:DisplayName\" /><t:FieldURI FieldURI=\"folder:FolderClass\" />"
          "<t:FieldURI FieldURI=\"folder:ParentFolderId\" /><t:FieldURI FieldURI=\"folder:TotalCount\" />"
          "<t:FieldURI FieldURI=\"folder:UnreadCount\" />";
    return "<m:FindFolder Traversal=\"" + ATraversal + "\"><m:FolderShape><t:BaseShape>Default</t:BaseShape><t:AdditionalProperties>"
        + properties + HiddenProperty + "</t:AdditionalProperties></m:FolderShape><m:IndexedPageFolderView MaxEntriesReturned=\"500\" Offset=\""
        + std::to_string(AOffset) + "\" BasePoint=\"Beginning\" /><m:ParentFolderIds>" + AParentXml + "</m:ParentFolderIds></m:FindFolder>";
}

// AFolderIdsXml is finished XML and may hold several ids, so one request can cover several
// folders. The summaries use the shape Default, the access check AllProperties.
std::string GetFolderBody(const std::string& ABaseShape, const std::string& AFolderIdsXml)
{
    return "<m:GetFolder><m:FolderShape><t:BaseShape>" + ABaseShape
        + "</t:BaseShape><t:AdditionalProperties><t:FieldURI FieldURI=\"folder:DisplayName\" /><t:FieldURI FieldURI=\"folder:TotalCount\" />"
          "<t:FieldURI FieldURI=\"folder:UnreadCount\" /></t:AdditionalProperties></m:FolderShape><m:FolderIds>"
        + AFolderIdsXml + "</m:FolderIds></m:GetFolder>";
}

}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetDistinguishedFolderSummaries(
    const std::string& AEwsUrl, const std::vector<std::string>& ANames)
{
    std::string ids;
    for (const std::string& name : ANames)
        ids += "<t:DistinguishedFolderId Id=\"" + XmlEscape(name) + "\" />";
    // The reader receives the same names in the same order as the ids in the request, so the two
    // lists have to stay in step.
    return ReadDistinguishedFolderSummaries(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(GetFolderBody("Default", ids))), ANames);
}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetDefaultFolderSummaries(const std::string& AEwsUrl)
{
    return GetDistinguishedFolderSummaries(AEwsUrl, {"inbox", "calendar", "contacts", "tasks"});
}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetDefaultMailFolderSummaries(const std::string& AEwsUrl)
{
    return GetDistinguishedFolderSummaries(AEwsUrl, {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"});
}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetMailFolderHierarchy(const std::string& AEwsUrl, const std::string& AMailboxAddress)
{
    return GetFolderHierarchy(AEwsUrl, "msgfolderroot", AMailboxAddress);
}

// Reads all pages below the root with a Deep search, which returns the descendants of every level
// as one flat list, and then filters that list by the ids of the two mailbox roots. Serves both
// mail and calendar folders; ACalendars selects the requested properties, the page reading and the
// rule for empty pages.
std::vector<TEwsFolderSummary> TExchangeEwsClient::ReadHierarchy(
    const std::string& AEwsUrl, const std::string& ARootFolderSpecifier, const std::string& AMailboxAddress, bool ACalendars)
{
    std::string rootSpecifier = SharedFolderSpecifier(AMailboxAddress, ARootFolderSpecifier);
    // A server id identifies its folder by itself, so it replaces the specifier built from the
    // mailbox address. The address is still used for the two root lookups further down.
    if (IsEwsServerFolderId(Core::Trim(ARootFolderSpecifier)))
        rootSpecifier = Core::TrimCopy(ARootFolderSpecifier);
    std::string parentXml = EwsFolderIdXml(rootSpecifier);
    std::vector<TEwsFolderSummary> collected;
    int32_t offset = 0;
    for (;;) {
        TEwsFolderHierarchyPage page
            = ReadEwsFolderPage(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(FindFolderBody("Deep", ACalendars, offset, parentXml))), offset, ACalendars);
        bool emptyPage = page.Folders.empty();
        for (TEwsFolderSummary& folder : page.Folders)
            collected.push_back(std::move(folder));
        if (page.IncludesLastItemInRange)
            break;
        // The offset has to grow with each page, or the same page would be requested forever: a
        // NextOffset of 500 after offset 500 stops here. An empty mail page is an error as well,
        // while an empty calendar page is accepted as long as the offset advances. Throwing keeps
        // an incomplete hierarchy from passing as a complete one.
        if ((!ACalendars && emptyPage) || page.NextOffset <= offset)
            throw Core::EInvalidOperation(ACalendars ? "Exchange konnte die Kalenderhierarchie nicht vollständig paginieren."
                                                     : "Exchange konnte die Ordnerhierarchie nicht vollständig paginieren.");
        offset = page.NextOffset;
        WorkerYieldPoint();
    }
    // Only the ids of these two folders are needed, for the filter. A mailbox may refuse access to
    // them although the listing worked, so each lookup fails on its own, leaves an empty id and
    // does not discard the folders already read.
    TEwsFolderSummary root, messageRoot;
    try {
        TryGetFolderSummary(AEwsUrl, "root", AMailboxAddress, root);
    } catch (const std::exception&) {
        // Resetting drops whatever the interrupted call may have written into the summary.
        root = {};
    }
    try {
        TryGetFolderSummary(AEwsUrl, "msgfolderroot", AMailboxAddress, messageRoot);
    } catch (const std::exception&) {
        messageRoot = {};
    }
    return FilterFolderHierarchy(collected, root.ServerId, messageRoot.ServerId);
}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetFolderHierarchy(
    const std::string& AEwsUrl, const std::string& ARootFolderSpecifier, const std::string& AMailboxAddress)
{
    return ReadHierarchy(AEwsUrl, ARootFolderSpecifier, AMailboxAddress, false);
}

std::vector<TEwsFolderSummary> TExchangeEwsClient::GetCalendarFolderHierarchy(const std::string& AEwsUrl, const std::string& AMailboxAddress)
{
    return ReadHierarchy(AEwsUrl, "msgfolderroot", AMailboxAddress, true);
}

// Walks the tree breadth first with one Shallow listing per folder, where ReadHierarchy uses a
// single Deep search. Parents therefore come before their children in the collected list. A blank
// root gives an empty list without a request.
std::vector<TEwsFolderSummary> TExchangeEwsClient::GetPublicFolderHierarchy(const std::string& AEwsUrl, const std::string& ARootFolderSpecifier)
{
    constexpr size_t MaximumPublicFolders = 10000;
    std::string root = Core::TrimCopy(ARootFolderSpecifier);
    std::vector<TEwsFolderSummary> result;
    if (root.empty())
        return result;
    std::deque<std::string> queue {root};
    // Holds the ids already queued, with the root among them. A folder that is reported again is
    // neither returned nor searched twice, so the walk also ends if folders refer to each other.
    std::unordered_set<std::string> seen {root};
    while (!queue.empty()) {
        std::string specifier = std::move(queue.front());
        queue.pop_front();
        std::string parentXml = EwsFolderIdXml(specifier);
        int32_t offset = 0;
        for (;;) {
            TEwsFolderHierarchyPage page
                = ReadEwsFolderPage(ExecuteXml(AEwsUrl, WrapSoapEnvelope(FindFolderBody("Shallow", false, offset, parentXml))), offset, false);
            bool emptyPage = page.Folders.empty();
            for (TEwsFolderSummary& folder : page.Folders) {
                // The id is copied before the folder is moved into the result, because the queue
                // still needs it afterwards.
                std::string id = Core::TrimCopy(folder.ServerId);
                if (id.empty() || !seen.insert(id).second)
                    continue;
                result.push_back(std::move(folder));
                queue.push_back(id);
                // Checked after adding, so exactly 10000 folders pass and the next one throws. The
                // limit bounds the number of requests too, as each folder costs at least one.
                if (result.size() > MaximumPublicFolders)
                    throw Core::EInvalidOperation(Core::FormatMessage(
                        "Exchange lieferte mehr als %s öffentliche Ordner.", {std::to_string(MaximumPublicFolders)}));
            }
            if (page.IncludesLastItemInRange)
                break;
            // The same progress rule as in ReadHierarchy, but without an exception for empty
            // pages.
            if (emptyPage || page.NextOffset <= offset)
                throw Core::EInvalidOperation("Exchange konnte die öffentliche Ordnerhierarchie nicht vollständig paginieren.");
            offset = page.NextOffset;
            WorkerYieldPoint();
        }
    }
    // No mailbox roots exist for this tree, so the filter runs with empty root ids.
    return FilterFolderHierarchy(result, {}, {});
}

// Requests one folder and leaves the verdict to the reader, so a refused or missing folder can be
// reported as a state. The summary is cleared first and holds no data of an earlier call.
// AMailboxAddress matters only when the folder is not given as a server id.
TEwsFolderAccessState TExchangeEwsClient::GetFolderAccessState(const std::string& AEwsUrl, const std::string& ADistinguishedFolderId,
    const std::string& AMailboxAddress, TEwsFolderSummary& ASummary)
{
    ASummary = {};
    std::string folder = Core::TrimCopy(ADistinguishedFolderId);
    std::string specifier = IsEwsServerFolderId(folder) ? folder : SharedFolderSpecifier(AMailboxAddress, folder);
    std::string answer = PostSoapRequest(AEwsUrl, WrapSoapEnvelope(GetFolderBody("AllProperties", EwsFolderIdXml(specifier))));
    return ReadEwsFolderAccessState(answer, ADistinguishedFolderId, ASummary);
}

// Reduces the access state to yes or no. Exceptions from the request or the reader still pass
// through, which is why ReadHierarchy wraps its calls.
bool TExchangeEwsClient::TryGetFolderSummary(const std::string& AEwsUrl, const std::string& ADistinguishedFolderId,
    const std::string& AMailboxAddress, TEwsFolderSummary& ASummary)
{
    return GetFolderAccessState(AEwsUrl, ADistinguishedFolderId, AMailboxAddress, ASummary) == efasAccessible;
}

}
