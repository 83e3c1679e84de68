// Creating one item with a POST, once: the request goes at most once, and an answer lost
// after the request went whole is settled by looking the item up, and only a request that
// made nothing goes once more. An Outlook item (a contact, an event, a note, a mail folder)
// carries a creation mark for that, a single-value extended property of the program's own
// property set (Graph's singleValueLegacyExtendedProperty, filtered with any()); the other
// kinds are looked up by what marks them (see their creation).

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Http/HttpClient.h"

#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* CreationMarkProperty = "String {f5708e49-4acb-4297-8249-9f6504e6d301} Name VelmoraCreationId";

}

std::string TMicrosoftGraphClient::CreateItemOnce(const std::string& ACollectionPath, const std::string& AJsonBody)
{
    TGraphJson body = ParseGraphJson(AJsonBody);
    if (!body.is_object())
        throw Core::EArgumentException("Der Inhalt des neuen Microsoft-365-Elements ist kein JSON-Objekt.");
    const std::string mark = Core::NewEntityId();
    TGraphJson& properties = body["singleValueExtendedProperties"];
    if (!properties.is_array())
        properties = TGraphJson::array();
    properties.push_back({ { "id", CreationMarkProperty }, { "value", mark } });
    const std::string marked = WriteGraphJson(body);
    const std::string filter
        = std::string("singleValueExtendedProperties/any(ep:ep/id eq '") + CreationMarkProperty + "' and ep/value eq '" + mark + "')";
    const std::string expand = std::string("singleValueExtendedProperties($filter=id eq '") + CreationMarkProperty + "')";
    return CreateOnce(ACollectionPath, marked, [&] {
        const TGraphJson found = ParseGraphJson(ExecuteJson("GET",
            ACollectionPath + "?$filter=" + EncodeGraphPathSegment(filter) + "&$expand=" + EncodeGraphPathSegment(expand) + "&$top=2", {}));
        // The item that carries the mark, whatever else a server lists (one that passes
        // over the filter lists other items first).
        if (const TGraphJson* items = GraphJsonArray(GraphJsonMember(&found, "value")))
            for (const TGraphJson& item : *items)
                if (const TGraphJson* properties = GraphJsonArray(GraphJsonMember(&item, "singleValueExtendedProperties")))
                    for (const TGraphJson& property : *properties)
                        if (property.is_object() && Core::AsciiEqualsIgnoreCase(GraphJsonText(property, "id"), CreationMarkProperty)
                            && GraphJsonText(property, "value") == mark)
                            return WriteGraphJson(item);
        return std::string();
    });
}

std::string TMicrosoftGraphClient::CreateOnce(const std::string& APath, const std::string& AJsonBody, const std::function<std::string()>& AFind)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return ExecuteJson("POST", APath, AJsonBody);
        } catch (const EHttpError& error) {
            if (!error.RequestDelivered || attempt > 0)
                throw;
        }
        // The request went and its answer was lost: the item was made or it was not.
        std::string found = AFind();
        if (!found.empty())
            return found;
    }
}

}
