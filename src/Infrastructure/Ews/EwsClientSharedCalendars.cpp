// Calendars other people shared with the user, as Outlook remembers them: navigation
// shortcuts, hidden associated items of the "Common Views" folder below the mailbox root
// (item class "IPM.Microsoft.WunderBar.Link"). A shortcut in the section of other
// people's calendars names its owner by the legacy distinguished name inside an
// address-book entry id; the directory (ResolveNames) turns that into the owner's SMTP
// address and name.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsXml.h"

#include <cstdint>

namespace Velmora::Infrastructure {

namespace {

// The path runs from a folder id through paged hidden items to directory lookups.
// GetCalendarNavigationShortcuts finds the folder, reads its pages and returns the shortcuts
// unfiltered by section; GetSharedCalendarMailboxes picks those of other people, resolves each
// owner with TryResolveMailbox and drops the user's own mailbox and repeated addresses. Exceptions
// while reading the navigation reach the caller, whereas an owner that can't be resolved only
// loses its own entry. TryResolveMailboxDisplayName is a separate lookup from a known address to a
// name.
constexpr const char* ShortcutItemClass = "IPM.Microsoft.WunderBar.Link";
// The section of the calendar navigation that holds other people's calendars, and the
// link type of a shortcut that is no calendar of another mailbox.
constexpr int32_t OtherPeopleSection = 3;
constexpr int32_t NonCalendarLinkType = 4;
// The address-book entry id: flags (4), provider id (16), version (4) and type (4), then
// the legacy DN as ASCII ending in a zero byte.
constexpr size_t EntryIdHeaderSize = 28;

// The search is shallow below the root, so only direct children are considered. The display name
// is requested as well because the caller compares it again before taking the id.
std::string FindCommonViewsBody()
{
    return "<m:FindFolder Traversal=\"Shallow\"><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
           "<t:FieldURI FieldURI=\"folder:DisplayName\" /></t:AdditionalProperties></m:FolderShape>"
           "<m:IndexedPageFolderView MaxEntriesReturned=\"10\" Offset=\"0\" BasePoint=\"Beginning\" />"
           "<m:Restriction><t:IsEqualTo><t:FieldURI FieldURI=\"folder:DisplayName\" /><t:FieldURIOrConstant>"
           "<t:Constant Value=\"Common Views\" /></t:FieldURIOrConstant></t:IsEqualTo></m:Restriction>"
           "<m:ParentFolderIds><t:DistinguishedFolderId Id=\"root\" /></m:ParentFolderIds></m:FindFolder>";
}

// Associated traversal is what returns hidden items. With the IdOnly shape, a property arrives
// only if it is listed here, so any further tag read in ReadShortcut must be added to this list
// too. AOffset counts items from the beginning, and one page holds at most 1000.
std::string FindShortcutsBody(const std::string& AFolderId, int32_t AOffset)
{
    return "<m:FindItem Traversal=\"Associated\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
           "<t:FieldURI FieldURI=\"item:ItemClass\" /><t:FieldURI FieldURI=\"item:Subject\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x0E1D\" PropertyType=\"String\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x6849\" PropertyType=\"Integer\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x684A\" PropertyType=\"Integer\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x6851\" PropertyType=\"String\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x6852\" PropertyType=\"Integer\" />"
           "<t:ExtendedFieldURI PropertyTag=\"0x6854\" PropertyType=\"Binary\" />"
           "</t:AdditionalProperties></m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"1000\" Offset=\""
        + std::to_string(AOffset) + "\" BasePoint=\"Beginning\" /><m:ParentFolderIds><t:FolderId Id=\"" + XmlEscape(AFolderId)
        + "\" /></m:ParentFolderIds></m:FindItem>";
}

// AText may be a legacy DN, a display name or an SMTP address. The scope limits the search to the
// directory, so the user's own contacts don't supply matches.
std::string ResolveNamesBody(std::string_view AText)
{
    return "<m:ResolveNames ReturnFullContactData=\"false\" SearchScope=\"ActiveDirectory\"><m:UnresolvedEntry>" + XmlEscape(AText)
        + "</m:UnresolvedEntry></m:ResolveNames>";
}

// A property value as an integer: "0x" (any case) introduces hexadecimal digits, else a
// decimal number with an optional sign; anything else, or a value beyond 32 bits, is 0.
int32_t ShortcutInteger(std::string_view AText)
{
    int32_t value = 0;
    // An empty property thus becomes 0, which equals neither OtherPeopleSection nor
    // NonCalendarLinkType: a shortcut without a section is later dropped, one without a link type
    // can stay.
    return Core::TryParseInt32(AText, value) ? value : 0;
}

// The legacy DN inside a base64 address-book entry id; empty when there is none.
std::string LegacyDnOfEntryId(std::string_view ABase64)
{
    std::string compact;
    for (char c : ABase64)
        if (c != '\r' && c != '\n' && c != ' ')
            compact += c;
    const std::string bytes = Core::Base64Decode(compact);
    // Exactly 28 bytes would be a header with no name behind it. With "/o=Org" and its zero byte
    // the id has 35 bytes: the zero is found at 34, and the 6 bytes from 28 on are the DN.
    if (bytes.size() <= EntryIdHeaderSize)
        return {};
    size_t end = bytes.find('\0', EntryIdHeaderSize);
    // A name without the closing zero byte is accepted and runs to the end of the data.
    if (end == std::string::npos)
        end = bytes.size();
    if (end == EntryIdHeaderSize)
        return {};
    std::string dn = Core::TrimCopy(std::string_view(bytes).substr(EntryIdHeaderSize, end - EntryIdHeaderSize));
    // A legacy DN starts with a slash; other data at this position is rejected, so that it isn't
    // taken for an owner. Searching backwards from position 0 tests just the first character.
    return dn.rfind('/', 0) == 0 ? dn : std::string();
}

// Nothing is rejected here: absent values stay empty or 0, and the callers decide whether the
// shortcut is usable.
TEwsSharedCalendarShortcut ReadShortcut(pugi::xml_node AItem)
{
    TEwsSharedCalendarShortcut shortcut;
    shortcut.DisplayName = EwsChildText(AItem, "Subject");
    // Tags are compared as written; Exchange writes this one without its leading zero.
    if (shortcut.DisplayName.empty())
        shortcut.DisplayName = Core::TrimCopy(EwsExtendedPropertyByTag(AItem, "0x0E1D"));
    if (shortcut.DisplayName.empty())
        shortcut.DisplayName = Core::TrimCopy(EwsExtendedPropertyByTag(AItem, "0xe1d"));
    shortcut.GroupName = Core::TrimCopy(EwsExtendedPropertyByTag(AItem, "0x6851"));
    shortcut.OwnerLegacyDn = LegacyDnOfEntryId(EwsExtendedPropertyByTag(AItem, "0x6854"));
    shortcut.WlinkType = ShortcutInteger(EwsExtendedPropertyByTag(AItem, "0x6849"));
    shortcut.Section = ShortcutInteger(EwsExtendedPropertyByTag(AItem, "0x6852"));
    shortcut.Flags = ShortcutInteger(EwsExtendedPropertyByTag(AItem, "0x684A"));
    return shortcut;
}

}

std::vector<TEwsSharedCalendarShortcut> TExchangeEwsClient::GetCalendarNavigationShortcuts(const std::string& AEwsUrl)
{
    std::vector<TEwsSharedCalendarShortcut> result;
    std::string folderId;
    {
        const std::string answer = PostSoapRequest(AEwsUrl, WrapSoapEnvelope(FindCommonViewsBody()));
        CheckEwsResponse(answer, "Exchange-Systemordner ermitteln");
        TEwsXmlDocument document = LoadEwsXml(answer);
        // The name is compared again on the client, ignoring case, and the first match with that
        // name ends the search. The id is copied out because the document ends with this block.
        for (pugi::xml_node folder : FindXmlElements(*document, "Folder"))
            if (Core::AsciiEqualsIgnoreCase(EwsChildText(folder, "DisplayName"), "Common Views")) {
                folderId = EwsAttributeText(FindXmlElement(folder, "FolderId"), "Id");
                break;
            }
    }
    // A mailbox without this folder has no shortcuts to offer, which is an empty list and not an
    // error.
    if (folderId.empty())
        return result;
    int32_t offset = 0;
    for (;;) {
        const std::string answer = PostSoapRequest(AEwsUrl, WrapSoapEnvelope(FindShortcutsBody(folderId, offset)));
        CheckEwsResponse(answer, "Freigegebene Kalender ermitteln");
        TEwsXmlDocument document = LoadEwsXml(answer);
        // Shortcuts are accepted as Message or as Item elements, so both kinds are collected. The
        // nodes point into document and must not be used after this pass of the loop.
        std::vector<pugi::xml_node> candidates = FindXmlElements(*document, "Message");
        for (pugi::xml_node item : FindXmlElements(*document, "Item"))
            candidates.push_back(item);
        for (pugi::xml_node item : candidates) {
            // The folder can hold other kinds of associated items, so the class decides what is a
            // shortcut.
            if (!Core::AsciiEqualsIgnoreCase(EwsChildText(item, "ItemClass"), ShortcutItemClass))
                continue;
            TEwsSharedCalendarShortcut shortcut = ReadShortcut(item);
            // One of the two is enough to keep the entry; with neither there would be nothing to
            // show or to look up.
            if (!shortcut.OwnerLegacyDn.empty() || !shortcut.DisplayName.empty())
                result.push_back(std::move(shortcut));
        }
        pugi::xml_node root = FindXmlElement(*document, "RootFolder");
        if (Core::AsciiEqualsIgnoreCase(EwsAttributeText(root, "IncludesLastItemInRange"), "true"))
            break;
        int32_t next = offset;
        // A missing or unreadable offset is set back to the current one, so it runs into the check
        // below instead of continuing with a stray value.
        if (!ParseEwsInt32(EwsAttributeText(root, "IndexedPagingOffset"), next))
            next = offset;
        // The offset must grow with every page. If the answer to offset 1000 named 1000 again, the
        // loop would never end; throwing also keeps a partial list from passing as complete.
        if (next <= offset)
            throw Core::EInvalidOperation("Exchange konnte die Kalendernavigation nicht vollständig paginieren.");
        offset = next;
        WorkerYieldPoint();
    }
    return result;
}

std::vector<TEwsSharedMailbox> TExchangeEwsClient::GetSharedCalendarMailboxes(const std::string& AEwsUrl)
{
    std::vector<TEwsSharedMailbox> result;
    const std::string_view own = Core::Trim(EmailAddress());
    for (const TEwsSharedCalendarShortcut& shortcut : GetCalendarNavigationShortcuts(AEwsUrl)) {
        // Section 3 with link type 0 and an owner DN passes, for example; section 1, link type 4
        // or an empty DN is skipped without a directory request.
        if (shortcut.Section != OtherPeopleSection || shortcut.WlinkType == NonCalendarLinkType || shortcut.OwnerLegacyDn.empty())
            continue;
        std::string address, name;
        // The DN identifies the owner more precisely, so it is tried first and the display name is
        // only the fallback. Each try can cost a request, and the second clears whatever the first
        // left in address and name.
        if (!TryResolveMailbox(AEwsUrl, shortcut.OwnerLegacyDn, address, name) && !TryResolveMailbox(AEwsUrl, shortcut.DisplayName, address, name))
            continue;
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(address), own))
            continue;
        // The shortcut's own name comes first, then the directory's name, then the address. The
        // address can't be empty here because TryResolveMailbox returned true.
        std::string displayName = Core::TrimCopy(shortcut.DisplayName);
        if (displayName.empty())
            displayName = name;
        if (displayName.empty())
            displayName = address;
        // Several shortcuts can lead to one mailbox. The first one wins: if "Team A" and "Team B"
        // resolve to the same address, only "Team A" is returned.
        bool known = false;
        for (const TEwsSharedMailbox& entry : result)
            known = known || Core::AsciiEqualsIgnoreCase(entry.SmtpAddress, address);
        if (!known)
            result.push_back({displayName, address});
    }
    return result;
}

// With several matches the first mailbox in the answer is taken. AName can be filled even when the
// result is false for lack of an address, so both outputs count only on true. The address is
// returned in lower case.
bool TExchangeEwsClient::TryResolveMailbox(const std::string& AEwsUrl, const std::string& AText, std::string& AAddress, std::string& AName)
{
    AAddress.clear();
    AName.clear();
    const std::string_view text = Core::Trim(AText);
    if (text.empty())
        return false;
    try {
        // No response check: an ambiguous name answers with a warning and its matches.
        TEwsXmlDocument document = LoadEwsXml(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(ResolveNamesBody(text))));
        pugi::xml_node mailbox = FindXmlElement(*document, "Mailbox");
        if (mailbox) {
            AAddress = Core::AsciiLowerCase(EwsChildText(mailbox, "EmailAddress"));
            AName = EwsChildText(mailbox, "Name");
        }
    } catch (const std::exception&) {
        // A failed request or unreadable XML counts as not resolved, so one bad lookup doesn't end
        // the caller's loop. Clearing again removes an address that was set before the exception.
        AAddress.clear();
        AName.clear();
        return false;
    }
    return !AAddress.empty();
}

// Unlike TryResolveMailbox, this goes through the matches to find the one with the requested
// address. If the second of two matches has it, the second name is used, not the first.
bool TExchangeEwsClient::TryResolveMailboxDisplayName(const std::string& AEwsUrl, const std::string& AMailboxAddress, std::string& ADisplayName)
{
    ADisplayName.clear();
    const std::string_view address = Core::Trim(AMailboxAddress);
    if (address.empty())
        return false;
    try {
        TEwsXmlDocument document = LoadEwsXml(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(ResolveNamesBody(address))));
        std::string first, exact;
        for (pugi::xml_node mailbox : FindXmlElements(*document, "Mailbox")) {
            std::string name = EwsChildText(mailbox, "Name");
            if (name.empty())
                continue;
            // The first named match is kept as a fallback for when none carries exactly the
            // requested address.
            if (first.empty())
                first = name;
            if (Core::AsciiEqualsIgnoreCase(EwsChildText(mailbox, "EmailAddress"), address)) {
                exact = name;
                break;
            }
        }
        ADisplayName = Core::TrimCopy(exact.empty() ? first : exact);
    } catch (const std::exception&) {
        ADisplayName.clear();
        return false;
    }
    // A name made up only of blanks is empty after trimming and is reported as not found.
    return !ADisplayName.empty();
}

}
