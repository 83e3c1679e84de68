/*
 * Answers a meeting request in one synchronous pass: arguments are checked, a proposed new time is
 * cleared with the server, and then the response object is posted. Without a proposal there is a
 * single round trip; with one, a GetItem comes before the CreateItem. A failed argument or
 * proposal check throws before the CreateItem is posted, so the request then stays unanswered.
 */
#include "Infrastructure/Ews/EwsMeetingResponses.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsXml.h"

namespace Velmora::Infrastructure {

void RespondToExchangeMeeting(TExchangeEwsClient& AClient, const std::string& AEwsUrl, const std::string& ARequestItemId,
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc,
    const std::string& AComment)
{
    const std::string requestId = Core::TrimCopy(ARequestItemId);
    if (requestId.empty())
        throw Core::EArgumentException("Die Exchange-Besprechungskennung fehlt.");
    // Holds one of three fixed literals once the switch is passed, which is why it goes into the
    // XML unescaped, unlike the id and the comment.
    const char* element = nullptr;
    switch (AResponse) {
    case Domain::mrkAccept:
        element = "AcceptItem";
        break;
    case Domain::mrkTentative:
        element = "TentativelyAcceptItem";
        break;
    case Domain::mrkDecline:
        element = "DeclineItem";
        break;
    default:
        throw Core::EArgumentOutOfRangeException("AResponse");
    }

    std::string proposal;
    // A start of exactly 0 counts as no proposal, and the end is then ignored. Equal start and end
    // are refused as well, because the comparison is strict.
    if (AProposedStartUtc.MillisecondsSinceEpoch() > 0) {
        if (!(AProposedStartUtc < AProposedEndUtc))
            throw Core::EArgumentException("Der vorgeschlagene Zeitraum ist ungültig.");
        // The item lists the response objects its organizer allows.
        const std::string answer = AClient.PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                             "<t:FieldURI FieldURI=\"item:ResponseObjects\" /></t:AdditionalProperties></m:ItemShape>"
                             "<m:ItemIds><t:ItemId Id=\""
                + XmlEscape(requestId) + "\" /></m:ItemIds></m:GetItem>"));
        CheckEwsResponse(answer, "Zeitvorschlag prüfen");
        TEwsXmlDocument document = LoadEwsXml(answer);
        if (!FindXmlElement(*document, "ProposeNewTime"))
            throw Core::EInvalidOperation("Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
        proposal = "<t:ProposedStart>" + AProposedStartUtc.ToIso8601() + "</t:ProposedStart><t:ProposedEnd>"
            + AProposedEndUtc.ToIso8601() + "</t:ProposedEnd>";
    }

    // Children in the order of the EWS schema: body, reference, proposal.
    std::string item = std::string("<t:") + element + ">";
    const std::string comment = Core::TrimCopy(AComment);
    if (!comment.empty())
        item += "<t:Body BodyType=\"Text\">" + XmlEscape(comment) + "</t:Body>";
    // The proposal is empty or a complete pair of elements, so it can be appended without a
    // further check.
    item += "<t:ReferenceItemId Id=\"" + XmlEscape(requestId) + "\" />" + proposal + "</t:" + element + ">";
    const std::string answer = AClient.PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items>" + item + "</m:Items></m:CreateItem>"));
    // The answer is checked for the CreateItem too, since a completed post does not by itself mean
    // that the item was accepted.
    CheckEwsResponse(answer, "Auf Besprechung antworten");
}

}
