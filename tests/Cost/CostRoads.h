#pragma once

#include <string_view>

namespace CostCheck {

// Empties the caches the program keeps between documents (prepared documents, layouts,
// cell flows, scenes): each measured run starts from none, and no run pays for evicting
// what an earlier one left.
void ClearProgramCaches();

// A received mail's HTML through the reading pane's worker: preparation, layout and the
// warmed scene.
void ReadingPaneRoad(std::string_view AHtml);
// The quoted original of a reply (forward and draft alike) and the editor's model of it.
void ReplyRoad(std::string_view AHtml);
// A scripted server's streamed answer to a UID FETCH through the IMAP session.
void ImapSessionRoad(std::string_view AAnswer);
// A scripted server's streamed answer to a change query (CONDSTORE's CHANGEDSINCE)
// through the IMAP session.
void ImapChangesRoad(std::string_view AAnswer);
// A fetched message through the import's preparation (MIME parse, bodies, names).
void ImapStreamRoad(std::string_view AAnswer);
void MimeImportRoad(std::string_view AMessage);
// A CalDAV or CardDAV server's answer to a collection's report, as the synchronizer reads
// it: the multistatus, then each member's iCalendar or vCard text.
void DavCalendarRoad(std::string_view AAnswer);
void DavContactsRoad(std::string_view AAnswer);
// The same answer through an account's whole run: HTTPS to a server on loopback, the
// discovery of the collection, the report, and its members stored.
void DavCalendarSyncRoad(std::string_view AAnswer);
void DavContactsSyncRoad(std::string_view AAnswer);
// An Exchange server's SOAP answers through the client's requests: to the change list of
// a folder; to the reads of mail items of a page of a folder's listing (the listing of
// one item); to the listing of a page (each read of items answered with one item).
void ExchangeChangesRoad(std::string_view AAnswer);
void ExchangeItemsRoad(std::string_view AAnswer);
void ExchangeListingRoad(std::string_view AListing);
// A page of a Graph message delta query through the client, as the delta pages read it
// (the service answers every page alike: a shape's page ends the query with its delta link).
void GraphDeltaRoad(std::string_view APage);
// The Graph client's non-mail readers (calendars, calendar view, contacts, tasks, notes),
// every request answered with the same page.
void GraphPimRoad(std::string_view APage);
// The Exchange client's non-mail readers (calendar view, contacts, tasks), every request
// answered with the shape's listing.
void ExchangePimRoad(std::string_view AListing);
// An Outlook message file (.msg) opened by the importer's reader, its attachments read.
void OutlookMsgRoad(std::string_view AFile);
// The bytes of the .msg file a description names, a line each: "R text" a recipient,
// "A name" an attachment, "P text" a named property, "H text" a line of the transport
// headers, "B text" a line of the HTML body, "E" an embedded message holding what
// follows; any other line is a line of the plain body.
std::string DescribedMsgFile(std::string_view ADescription);

// An outside SVG through the roads that take it to Qt's renderer besides the mail images
// (Fuzz.ImageDecode): a report's picture painted on its page, a contact's photo read.
void OutsideSvgRoad(std::string_view ASvg);

}
