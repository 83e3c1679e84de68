/*
 * Builds the requests that ask Exchange what has changed and reads the answers, either by
 * synchronizing against a saved state or by polling a pull subscription. Both ways hand a position
 * from one answer to the next request: the sync state, or the subscription's watermark. Nothing is
 * kept here between calls, so the caller must store that position and pass it back. Each reader
 * checks the response before it parses the text and takes values from it.
 */
#include "Infrastructure/Ews/EwsReaders.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"

#include <algorithm>

namespace Velmora::Infrastructure {

namespace {

// The element is left out for a blank state, which makes the server start from the beginning and
// report the whole content as changes.
std::string SyncStateElement(std::string_view ASyncState)
{
    std::string_view state = Core::Trim(ASyncState);
    return state.empty() ? std::string() : "<m:SyncState>" + XmlEscape(state) + "</m:SyncState>";
}

}

std::string BuildSyncFolderItemsBody(std::string_view AFolderSpecifier, std::string_view ASyncState, int32_t AMaximumChanges)
{
    // Exchange accepts 1 to 512 changes per answer, so 0 becomes 1 and 1000 becomes 512.
    int32_t maximum = std::clamp<int32_t>(AMaximumChanges, 1, 512);
    // Asks for ids plus a few named properties, which keeps the answer small; the read flag asked
    // for here is what ReadEwsSyncResult looks up. The elements stand in schema order, and
    // NormalItems leaves out hidden associated items.
    return "<m:SyncFolderItems><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
           "<t:FieldURI FieldURI=\"message:IsRead\" /><t:FieldURI FieldURI=\"item:Categories\" />"
           "<t:ExtendedFieldURI PropertySetId=\"00062004-0000-0000-C000-000000000046\" PropertyId=\"34096\" PropertyType=\"Integer\" />"
           "</t:AdditionalProperties></m:ItemShape><m:SyncFolderId>"
        + EwsFolderIdXml(AFolderSpecifier) + "</m:SyncFolderId>" + SyncStateElement(ASyncState) + "<m:MaxChangesReturned>"
        + std::to_string(maximum) + "</m:MaxChangesReturned><m:SyncScope>NormalItems</m:SyncScope></m:SyncFolderItems>";
}

std::string BuildSyncFolderHierarchyBody(std::string_view ASyncState)
{
    // Covers the tree below the mailbox's message root. Unlike the item request, it sets no limit
    // on the number of changes.
    return "<m:SyncFolderHierarchy><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape></m:FolderShape><m:SyncFolderId>"
           "<t:DistinguishedFolderId Id=\"msgfolderroot\" /></m:SyncFolderId>"
        + SyncStateElement(ASyncState) + "</m:SyncFolderHierarchy>";
}

TEwsSyncResult ReadEwsSyncResult(std::string_view AResponseText)
{
    CheckEwsResponse(AResponseText, "Änderungen synchronisieren");
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    TEwsSyncResult result;
    result.SyncState = EwsChildText(*doc, "SyncState");
    // Item answers and folder answers name this flag differently. If both are missing the result
    // is false, so the list is not taken for complete.
    std::string last = EwsChildText(*doc, "IncludesLastItemInRange");
    if (last.empty())
        last = EwsChildText(*doc, "IncludesLastFolderInRange");
    result.IncludesLastItemInRange = Core::AsciiEqualsIgnoreCase(last, "true");
    // If the answer has no Changes element, the empty pugi node has no children and the list stays
    // empty.
    pugi::xml_node changes = FindXmlElement(*doc, "Changes");
    for (pugi::xml_node change = changes.first_child(); change; change = change.next_sibling()) {
        if (change.type() != pugi::node_element)
            continue;
        std::string_view name = XmlLocalName(change);
        TEwsSyncChange entry;
        if (Core::AsciiEqualsIgnoreCase(name, "Create"))
            entry.Kind = esckCreate;
        else if (Core::AsciiEqualsIgnoreCase(name, "Update"))
            entry.Kind = esckUpdate;
        else if (Core::AsciiEqualsIgnoreCase(name, "Delete"))
            entry.Kind = esckDelete;
        else if (Core::AsciiEqualsIgnoreCase(name, "ReadFlagChange"))
            entry.Kind = esckReadFlagChange;
        else
            continue;
        // Trying ItemId first and FolderId second lets one loop serve both item and hierarchy
        // answers.
        pugi::xml_node id = FindXmlElement(change, "ItemId");
        if (!id)
            id = FindXmlElement(change, "FolderId");
        entry.ServerId = EwsAttributeText(id, "Id");
        // A change without an id cannot be matched to anything stored, so it is skipped.
        if (entry.ServerId.empty())
            continue;
        // HasReadState tells "unread" from "not reported": IsRead "false" sets it to true with
        // IsRead false, while a change without the element leaves both false.
        if (pugi::xml_node isRead = FindXmlElement(change, "IsRead")) {
            entry.HasReadState = true;
            entry.IsRead = Core::AsciiEqualsIgnoreCase(EwsElementText(isRead), "true");
        }
        result.Changes.push_back(std::move(entry));
    }
    return result;
}

std::string BuildSubscribePullBody(const std::vector<std::string>& AFolderSpecifiers)
{
    // A subscription needs at least one folder, so an empty list throws before a request is built.
    if (AFolderSpecifiers.empty())
        throw Core::EArgumentException("Mindestens ein EWS-Ordner ist erforderlich.");
    std::string folders;
    for (const std::string& specifier : AFolderSpecifiers)
        folders += EwsFolderIdXml(specifier);
    // The timeout is in minutes: the subscription lapses on the server when it is not polled
    // within that time.
    return "<m:Subscribe><m:PullSubscriptionRequest><t:FolderIds>" + folders
        + "</t:FolderIds><t:EventTypes><t:EventType>NewMailEvent</t:EventType><t:EventType>CreatedEvent</t:EventType>"
          "<t:EventType>DeletedEvent</t:EventType><t:EventType>ModifiedEvent</t:EventType><t:EventType>MovedEvent</t:EventType>"
          "</t:EventTypes><t:Timeout>5</t:Timeout></m:PullSubscriptionRequest></m:Subscribe>";
}

TEwsPullSubscription ReadEwsPullSubscription(std::string_view AResponseText)
{
    CheckEwsResponse(AResponseText, "Änderungsbenachrichtigungen abonnieren");
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    // The initializers follow the member order of the record, Id and then Watermark.
    TEwsPullSubscription subscription {EwsChildText(*doc, "SubscriptionId"), EwsChildText(*doc, "Watermark")};
    // Polling needs both values, so a half-filled answer counts as a failure.
    if (subscription.Id.empty() || subscription.Watermark.empty())
        throw Core::EInvalidOperation("Der Server lieferte kein gültiges Benachrichtigungsabonnement.");
    return subscription;
}

bool ReadEwsPullEvents(std::string_view AResponseText, std::string& AWatermark)
{
    CheckEwsResponse(AResponseText, "Änderungsbenachrichtigungen abrufen");
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    // The last watermark marks the newest position. Without one in the answer, AWatermark keeps
    // its old value and the next poll repeats from there.
    std::vector<pugi::xml_node> watermarks = FindXmlElements(*doc, "Watermark");
    if (!watermarks.empty())
        AWatermark = EwsElementText(watermarks.back());
    // A quiet poll returns only a status event, which is not in this list: the result is then
    // false although the watermark may have moved.
    for (const char* kind : {"NewMailEvent", "CreatedEvent", "DeletedEvent", "ModifiedEvent", "MovedEvent", "CopiedEvent"}) {
        if (FindXmlElement(*doc, kind))
            return true;
    }
    return false;
}

}
