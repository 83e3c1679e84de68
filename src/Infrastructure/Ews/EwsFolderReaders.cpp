/*
 * Turns Exchange folder answers into folder summaries and decides which of these stay in the mail
 * folder tree. The page reader, the access probe and the reader of distinguished folders each
 * locate their folder elements and pass them to one shared element reader. Page and distinguished
 * reads throw on an answer without the expected folders, while the access probe reports response
 * codes as a state. The hierarchy filter looks parents up by id within its input, so it needs the
 * joined list of all pages, not a single page.
 */
#include "Infrastructure/Ews/EwsReaders.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsFolderElement.h"

#include <unordered_map>

namespace Velmora::Infrastructure {

// Rights the server did not report count as not writable. Creating and modifying are both
// required; the right to delete plays no part.
bool CanWriteFolder(const TEwsFolderSummary& ASummary)
{
    return ASummary.EffectiveRightsKnown && ASummary.CanCreateContents && ASummary.CanModify;
}

namespace {

// A missing or unreadable count becomes 0, so one bad number does not cost the whole folder.
int32_t IntegerOrZero(std::string_view AText)
{
    int32_t value = 0;
    return ParseEwsInt32(AText, value) ? value : 0;
}

}

// A child that is absent gives a null node, which reads as an empty text, so missing fields end up
// empty, zero or false instead of failing. FolderClass and DistinguishedId are left to the
// callers.
TEwsFolderSummary ReadEwsFolderElement(pugi::xml_node AFolder, bool AHierarchyFields)
{
    TEwsFolderSummary summary;
    summary.ServerId = EwsAttributeText(XmlChildElement(AFolder, "FolderId"), "Id");
    summary.ParentServerId = EwsAttributeText(XmlChildElement(AFolder, "ParentFolderId"), "Id");
    summary.DisplayName = EwsOwnChildText(AFolder, "DisplayName");
    summary.TotalCount = IntegerOrZero(EwsOwnChildText(AFolder, "TotalCount"));
    summary.UnreadCount = IntegerOrZero(EwsOwnChildText(AFolder, "UnreadCount"));
    // EffectiveRightsKnown separates "no rights reported" from "all rights denied"; without it
    // both would look the same in the flags.
    if (pugi::xml_node rights = XmlChildElement(AFolder, "EffectiveRights")) {
        summary.EffectiveRightsKnown = true;
        summary.CanCreateContents = ParseEwsBool(EwsOwnChildText(rights, "CreateContents"));
        summary.CanCreateHierarchy = ParseEwsBool(EwsOwnChildText(rights, "CreateHierarchy"));
        summary.CanDelete = ParseEwsBool(EwsOwnChildText(rights, "Delete"));
        summary.CanModify = ParseEwsBool(EwsOwnChildText(rights, "Modify"));
        summary.CanRead = ParseEwsBool(EwsOwnChildText(rights, "Read"));
        summary.CanViewPrivateItems = ParseEwsBool(EwsOwnChildText(rights, "ViewPrivateItems"));
    }
    if (AHierarchyFields)
        summary.IsHidden = ParseEwsBool(EwsOwnExtendedPropertyByTag(AFolder, "0x10F4"));
    return summary;
}

// Reads one page and works out where the next request has to start. NextOffset is set only when
// the page does not claim to hold the last item; a missing IncludesLastItemInRange counts as "more
// to come".
TEwsFolderHierarchyPage ReadEwsFolderPage(std::string_view AResponseText, int32_t ARequestOffset, bool ACalendars)
{
    CheckEwsResponse(AResponseText, ACalendars ? "Exchange-Kalenderhierarchie" : "Exchange-Ordnerhierarchie");
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    pugi::xml_node root = FindXmlElement(*doc, "RootFolder");
    if (!root)
        throw Core::EInvalidOperation(
            ACalendars ? "Exchange lieferte keine lesbare Kalenderhierarchie." : "Exchange lieferte keine lesbare Ordnerhierarchie.");
    TEwsFolderHierarchyPage page;
    pugi::xml_node folders = FindXmlElement(root, "Folders");
    // The folders of the page are the direct children of Folders; elements nested in a
    // folder element belong to that folder.
    for (pugi::xml_node folder : XmlChildElements(folders, ACalendars ? "CalendarFolder" : "Folder")) {
        TEwsFolderSummary summary = ReadEwsFolderElement(folder, true);
        // A folder without an id could not be addressed or linked to a parent, so it is dropped
        // from the page.
        if (summary.ServerId.empty())
            continue;
        if (!ACalendars)
            summary.FolderClass = EwsOwnChildText(folder, "FolderClass");
        page.Folders.push_back(std::move(summary));
    }
    page.IncludesLastItemInRange = Core::AsciiEqualsIgnoreCase(EwsAttributeText(root, "IncludesLastItemInRange"), "true");
    if (!page.IncludesLastItemInRange) {
        int32_t next = 0;
        // The offset named by the server takes precedence; the branches below estimate it from the
        // request offset when it is absent or no number.
        if (ParseEwsInt32(EwsAttributeText(root, "IndexedPagingOffset"), next)) {
            page.NextOffset = next;
        } else if (ACalendars) {
            // Counts every child of Folders, not just the calendars kept, because other folder
            // kinds take up positions in the listing too. With request offset 100 and 50 children,
            // 3 of them calendars, the next page starts at 150.
            int32_t children = 0;
            for (pugi::xml_node child = folders.first_child(); child; child = child.next_sibling())
                ++children;
            page.NextOffset = ARequestOffset + children;
        } else {
            page.NextOffset = ARequestOffset + static_cast<int32_t>(page.Folders.size());
        }
    }
    return page;
}

// Works in three passes: mark folders excluded for themselves, find out which have an excluded
// ancestor, then copy the rest in input order. Parents may come after their children in the list,
// since they are looked up through the index.
std::vector<TEwsFolderSummary> FilterFolderHierarchy(
    const std::vector<TEwsFolderSummary>& AFolders, std::string_view ARootId, std::string_view AMessageRootId)
{
    std::string rootId = Core::TrimCopy(ARootId), messageRootId = Core::TrimCopy(AMessageRootId);
    // Two empty ids never match. Otherwise a blank root id would equal the blank parent of every
    // folder that names none.
    auto same = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a == b; };
    std::vector<std::string> ids, parents;
    ids.reserve(AFolders.size());
    parents.reserve(AFolders.size());
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < AFolders.size(); ++i) {
        ids.push_back(Core::TrimCopy(AFolders[i].ServerId));
        parents.push_back(Core::TrimCopy(AFolders[i].ParentServerId));
        if (!ids.back().empty())
            index[ids.back()] = i;  // the last entry wins for duplicate ids
    }
    // True for a direct child of the root other than the message root. With root "R" and message
    // root "M", a folder whose parent is "R" goes, together with its subtree, while "M" and what
    // lies under it can stay.
    auto belowRootOnly = [&](size_t i) { return same(parents[i], rootId) && !same(ids[i], messageRootId); };
    std::vector<char> excludedItself(AFolders.size(), 0);
    for (size_t i = 0; i < AFolders.size(); ++i) {
        const TEwsFolderSummary& f = AFolders[i];
        // The two roots must not be marked here: the ancestor pass would then drop every folder
        // beneath them. The last loop leaves them out on their own.
        if (same(ids[i], rootId) || same(ids[i], messageRootId))
            continue;
        std::string_view folderClass = Core::Trim(f.FolderClass);
        std::string_view name = Core::Trim(f.DisplayName);
        // A folder without a class counts as a mail folder. The prefix test keeps "IPF.Note" and
        // its subclasses but excludes "IPF.Appointment".
        excludedItself[i] = belowRootOnly(i) || f.IsHidden || (!folderClass.empty() && !Core::AsciiStartsWithIgnoreCase(folderClass, "IPF.Note"))
            || Core::AsciiEqualsIgnoreCase(name, "NON_IPM_SUBTREE") || Core::AsciiEqualsIgnoreCase(name, "Top of Information Store")
            || Core::AsciiEqualsIgnoreCase(name, "Oberste Ebene des Informationsspeichers");
    }
    // Whether some ancestor is excluded for itself, memoised per position; the walk
    // follows at most as many parents as the list is long, so cycles end.
    enum : char { unknown, no, yes };
    std::vector<char> ancestorExcluded(AFolders.size(), unknown);
    std::vector<size_t> chain;
    for (size_t i = 0; i < AFolders.size(); ++i) {
        if (ancestorExcluded[i] != unknown)
            continue;
        // The chain collects the start and the ancestors passed on the way up. If A lies in B, and
        // B in an excluded C, the walk from A gathers A and B and stores "yes" for both, so the
        // later turn of B ends at once.
        chain.assign(1, i);
        size_t current = i;
        char verdict = no;
        for (size_t steps = 0; steps < AFolders.size(); ++steps) {
            // A folder with no parent id, or with a parent outside the list, is a top of the tree;
            // the verdict stays "no".
            auto parent = parents[current].empty() ? index.end() : index.find(parents[current]);
            if (parent == index.end())
                break;
            size_t p = parent->second;
            // This test has to precede the memo: ancestorExcluded[p] speaks about the folders
            // above p, not about p itself.
            if (excludedItself[p]) {
                verdict = yes;
                break;
            }
            if (ancestorExcluded[p] != unknown) {
                verdict = ancestorExcluded[p];
                break;
            }
            chain.push_back(p);
            current = p;
        }
        // Every folder on the chain above its start is not excluded for itself, so all of
        // them share what lies above the chain.
        for (size_t position : chain) {
            if (ancestorExcluded[position] == unknown)
                ancestorExcluded[position] = verdict;
        }
    }
    std::vector<TEwsFolderSummary> kept;
    for (size_t i = 0; i < AFolders.size(); ++i) {
        // IsMailboxRootName is asked only here and not in the marking pass, so a folder matched by
        // it alone disappears while its children remain. The names tested in the marking pass take
        // their subtree with them.
        if (same(ids[i], rootId) || same(ids[i], messageRootId) || belowRootOnly(i) || IsMailboxRootName(AFolders[i].DisplayName)
            || excludedItself[i] || ancestorExcluded[i] == yes)
            continue;
        kept.push_back(AFolders[i]);
    }
    return kept;
}

namespace {

// The order of the kinds decides, not the order in the answer: a Folder wins over a CalendarFolder
// listed before it. SearchFolder has to stay last, because the break ends the loop there when
// search folders are not wanted.
pugi::xml_node FirstFolderElement(pugi::xml_node AMessage, bool AWithSearchFolders)
{
    pugi::xml_node folders = FindXmlElement(AMessage, "Folders");
    if (!folders)
        return {};
    for (const char* kind : {"Folder", "CalendarFolder", "ContactsFolder", "TasksFolder", "SearchFolder"}) {
        if (!AWithSearchFolders && std::string_view(kind) == "SearchFolder")
            break;
        if (pugi::xml_node found = XmlChildElement(folders, kind))
            return found;
    }
    return {};
}

}

// Reports a refused or missing folder as a state instead of an exception; text that is no XML
// still throws from LoadEwsXml. ASummary is cleared first, so it holds data only with
// efasAccessible. Codes not listed, and a NoError without a folder element, give
// efasIndeterminate, so a passing server problem is not taken for a missing folder.
TEwsFolderAccessState ReadEwsFolderAccessState(std::string_view AResponseText, std::string_view AFolderArgument, TEwsFolderSummary& ASummary)
{
    ASummary = {};
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    std::string code = EwsChildText(*doc, "ResponseCode");
    for (const char* denied : {"ErrorAccessDenied", "ErrorImpersonateUserDenied"}) {
        if (Core::AsciiEqualsIgnoreCase(code, denied))
            return efasAccessDenied;
    }
    for (const char* missing : {"ErrorFolderNotFound", "ErrorItemNotFound", "ErrorNonExistentMailbox", "ErrorInvalidSmtpAddress"}) {
        if (Core::AsciiEqualsIgnoreCase(code, missing))
            return efasMissing;
    }
    if (!Core::AsciiEqualsIgnoreCase(code, "NoError"))
        return efasIndeterminate;
    pugi::xml_node folder = FirstFolderElement(*doc, true);
    if (!folder)
        return efasIndeterminate;
    ASummary = ReadEwsFolderElement(folder, false);
    ASummary.DistinguishedId = std::string(AFolderArgument);
    return efasAccessible;
}

// Answers are matched to names by position, as Exchange returns the response messages in request
// order: for "inbox" and "drafts" the second message becomes "drafts". The counts must therefore
// agree before the loop, and one failed folder fails the whole call.
std::vector<TEwsFolderSummary> ReadDistinguishedFolderSummaries(std::string_view AResponseText, const std::vector<std::string>& ANames)
{
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    std::vector<pugi::xml_node> messages = FindXmlElements(*doc, "GetFolderResponseMessage");
    if (messages.size() != ANames.size())
        throw Core::EInvalidOperation("Exchange lieferte unvollständige Ordnerdaten.");
    std::vector<TEwsFolderSummary> summaries;
    for (size_t i = 0; i < ANames.size(); ++i) {
        if (!Core::AsciiEqualsIgnoreCase(EwsChildText(messages[i], "ResponseCode"), "NoError"))
            throw Core::EInvalidOperation(Core::FormatMessage("Exchange-Ordner %s konnte nicht gelesen werden.", {ANames[i]}));
        pugi::xml_node folder = FirstFolderElement(messages[i], false);
        if (!folder)
            throw Core::EInvalidOperation(Core::FormatMessage("Exchange-Ordner %s fehlt in der Antwort.", {ANames[i]}));
        TEwsFolderSummary summary = ReadEwsFolderElement(folder, false);
        summary.DistinguishedId = ANames[i];
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

}
