#include "Infrastructure/Graph/GraphMeetingResponses.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {

void RespondToMeetingRequest(TMicrosoftGraphClient& AClient, const std::string& AMessageServerId,
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc,
    const std::string& AComment)
{
    const std::string messageId = Core::TrimCopy(AMessageServerId);
    if (messageId.empty())
        throw Core::EArgumentException("Die Microsoft-365-Besprechungskennung fehlt.");

    // The event behind an eventMessage comes through the derived type's navigation.
    const TGraphJson message = ParseGraphJson(AClient.ExecuteJsonRequest("GET",
        "me/messages/" + EncodeGraphPathSegment(messageId)
            + "?$select=id,meetingMessageType&$expand=microsoft.graph.eventMessage/event($select=id,allowNewTimeProposals)",
        {}));
    if (!message.is_object())
        throw Core::EConvertError("Microsoft Graph lieferte keine Besprechungsdaten.");
    const TGraphJson* event = GraphJsonObject(GraphJsonMember(&message, "event"));
    const std::string eventId = GraphJsonText(event, "id");
    const bool allowsProposals = event ? GraphJsonBool(*event, "allowNewTimeProposals", true) : true;
    if (Core::Trim(eventId).empty())
        throw Core::EInvalidOperation("Die Besprechungsanfrage enthält keinen zugeordneten Kalendertermin.");

    const bool proposes = AProposedStartUtc.MillisecondsSinceEpoch() > 0;
    if (proposes) {
        if (!(AProposedStartUtc < AProposedEndUtc))
            throw Core::EArgumentException("Der vorgeschlagene Zeitraum ist ungültig.");
        if (!allowsProposals)
            throw Core::EInvalidOperation("Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
    }

    const char* action = nullptr;
    switch (AResponse) {
    case Domain::mrkAccept:
        action = "accept";
        break;
    case Domain::mrkTentative:
        action = "tentativelyAccept";
        break;
    case Domain::mrkDecline:
        action = "decline";
        break;
    default:
        throw Core::EArgumentOutOfRangeException("AResponse");
    }

    TGraphJson body = TGraphJson::object();
    body["comment"] = Core::TrimCopy(AComment);
    body["sendResponse"] = true;
    if (proposes) {
        TGraphJson proposal = TGraphJson::object();
        proposal["start"] = BuildGraphDateTimeJson(AProposedStartUtc, "UTC");
        proposal["end"] = BuildGraphDateTimeJson(AProposedEndUtc, "UTC");
        body["proposedNewTime"] = std::move(proposal);
    }
    AClient.ExecuteJsonRequest("POST", "me/events/" + EncodeGraphPathSegment(eventId) + "/" + action, WriteGraphJson(body));
}

}
