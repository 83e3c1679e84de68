// Creating one item with CreateItem, once: the request goes at most once (libcurl repeats
// a request on its own when a reused connection closes without an answer, which would
// make a second appointment or contact), and an answer lost after the request went whole
// is settled by looking the item up by a creation mark it carries, an extended property
// of the program's own property set (MS-OXPROPS named properties, EWS ExtendedFieldURI).

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Http/HttpClient.h"

#include <pugixml.hpp>

#include <array>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* CreationMarkSet = "f5708e49-4acb-4297-8249-9f6504e6d301";
constexpr const char* CreationMarkName = "VelmoraCreationId";

std::string CreationMarkUri()
{
    return std::string("<t:ExtendedFieldURI PropertySetId=\"") + CreationMarkSet + "\" PropertyName=\"" + CreationMarkName
        + "\" PropertyType=\"String\" />";
}

// The elements of the EWS ItemType sequence that stand before ExtendedProperty; the mark
// goes before the first element of the item that is not one of them.
bool BeforeExtendedProperty(std::string_view ALocalName)
{
    static constexpr std::array<std::string_view, 30> names = { "MimeContent", "ItemId", "ParentFolderId", "ItemClass", "Subject",
        "Sensitivity", "Body", "Attachments", "DateTimeReceived", "Size", "Categories", "Importance", "InReplyTo", "IsSubmitted",
        "IsDraft", "IsFromMe", "IsResend", "IsUnmodified", "InternetMessageHeaders", "DateTimeSent", "DateTimeCreated",
        "ResponseObjects", "ReminderDueBy", "ReminderIsSet", "ReminderNextTime", "ReminderMinutesBeforeStart", "DisplayCc", "DisplayTo",
        "HasAttachments", "ExtendedProperty" };
    for (std::string_view name : names)
        if (name == ALocalName)
            return true;
    return false;
}

std::string_view LocalName(const char* AName)
{
    std::string_view name(AName);
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// AItemXml with the mark in its place of the item's sequence.
std::string MarkedItemXml(const std::string& AItemXml, const std::string& AMark)
{
    pugi::xml_document document;
    if (!document.load_buffer(AItemXml.data(), AItemXml.size(), pugi::parse_default))
        throw Core::EInvalidOperation("Das neue Exchange-Element ist kein gültiges XML.");
    const pugi::xml_node item = document.first_child();
    const std::string mark = "<t:ExtendedProperty>" + CreationMarkUri() + "<t:Value>" + AMark + "</t:Value></t:ExtendedProperty>";
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || BeforeExtendedProperty(LocalName(child.name())))
            continue;
        // offset_debug is where the child's name begins, right after its "<".
        const ptrdiff_t at = child.offset_debug() - 1;
        if (at > 0 && static_cast<size_t>(at) < AItemXml.size() && AItemXml[static_cast<size_t>(at)] == '<')
            return AItemXml.substr(0, static_cast<size_t>(at)) + mark + AItemXml.substr(static_cast<size_t>(at));
        break;
    }
    const size_t close = AItemXml.rfind("</");
    if (close == std::string::npos)
        throw Core::EInvalidOperation("Das neue Exchange-Element ist kein gültiges XML.");
    return AItemXml.substr(0, close) + mark + AItemXml.substr(close);
}

// Whether an item of a FindItem answer carries the creation mark AMark.
bool CarriesMark(const pugi::xml_node& AItem, const std::string& AMark)
{
    for (pugi::xml_node property : AItem.children()) {
        if (LocalName(property.name()) != "ExtendedProperty")
            continue;
        pugi::xml_node field;
        pugi::xml_node value;
        for (pugi::xml_node child : property.children()) {
            if (LocalName(child.name()) == "ExtendedFieldURI")
                field = child;
            else if (LocalName(child.name()) == "Value")
                value = child;
        }
        if (field && value && Core::AsciiEqualsIgnoreCase(field.attribute("PropertySetId").value(), CreationMarkSet)
            && std::string_view(field.attribute("PropertyName").value()) == CreationMarkName && value.child_value() == AMark)
            return true;
    }
    return false;
}

// The FindItem answer AAnswer with only its first item that carries AMark, for the caller
// to read as the creation's answer; empty when no item carries it.
std::string OnlyTheMarkedItem(const std::string& AAnswer, const std::string& AMark)
{
    TEwsXmlDocument document = LoadEwsXml(AAnswer);
    pugi::xml_node items = FindXmlElement(*document, "Items");
    if (!items)
        return {};
    bool kept = false;
    for (pugi::xml_node item = items.first_child(); item;) {
        pugi::xml_node next = item.next_sibling();
        if (!kept && item.type() == pugi::node_element && CarriesMark(item, AMark))
            kept = true;
        else
            items.remove_child(item);
        item = next;
    }
    if (!kept)
        return {};
    std::ostringstream text;
    document->save(text, "", pugi::format_raw);
    return text.str();
}

}

std::string TExchangeEwsClient::CreateItemOnce(
    const std::string& AEwsUrl, const std::string& ACreateItemOpen, const std::string& AFolderIdXml, const std::string& AItemXml)
{
    const std::string mark = Core::NewEntityId();
    const std::string request = WrapSoapEnvelope(ACreateItemOpen + "<m:SavedItemFolderId>" + AFolderIdXml + "</m:SavedItemFolderId><m:Items>"
        + MarkedItemXml(AItemXml, mark) + "</m:Items></m:CreateItem>");
    const auto sendOnce = [&] {
        FSendOnce = true;
        try {
            std::string answer = PostSoapRequest(AEwsUrl, request);
            FSendOnce = false;
            return answer;
        } catch (const EHttpAborted&) {
            FSendOnce = false;
            throw Core::EAbort("Die Exchange-Anfrage wurde abgebrochen.");
        } catch (...) {
            FSendOnce = false;
            throw;
        }
    };
    for (int attempt = 0;; ++attempt) {
        try {
            return sendOnce();
        } catch (const EHttpError& error) {
            if (!error.RequestDelivered || attempt > 0)
                throw;
        }
        // The request went and its answer was lost: the item was made or it was not. The
        // look-up asks for the mark with each item and takes only the item that carries it
        // (a server that passes over the restriction lists other items too).
        std::string found = PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                + CreationMarkUri()
                + "</t:AdditionalProperties></m:ItemShape>"
                  "<m:IndexedPageItemView MaxEntriesReturned=\"2\" Offset=\"0\" BasePoint=\"Beginning\" /><m:Restriction><t:IsEqualTo>"
                + CreationMarkUri() + "<t:FieldURIOrConstant><t:Constant Value=\"" + mark
                + "\" /></t:FieldURIOrConstant></t:IsEqualTo></m:Restriction><m:ParentFolderIds>" + AFolderIdXml
                + "</m:ParentFolderIds></m:FindItem>"));
        CheckEwsResponse(found, "Neues Element suchen");
        if (std::string marked = OnlyTheMarkedItem(found, mark); !marked.empty())
            return marked;
    }
}

}
