#pragma once

// HTTPS client of CalDAV (RFC 4791) and CardDAV (RFC 6352) servers: discovery of the
// calendar or address-book home and its collections, reading a collection with a
// sync-collection report (RFC 6578) or a full query, and writing and deleting single
// resources with entity-tag preconditions (RFC 4918 §10.4, RFC 9110 §13.1). Resource
// bodies pass through as text.
//
// Safety: only https URLs are used, for redirect targets (at most five, followed by the
// client itself) and every href a server returns as well. Credentials go only to the
// origin (scheme, host and port) of the first URL the client is given: a redirect or an
// href leading to another host is requested without Authorization. Answers are limited
// to 16 MiB; XML with a document type or entity declaration is refused before parsing.

#include "Core/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Velmora::Infrastructure {

class THttpCancelToken;

enum TDavKind : uint8_t { dkCalendar, dkAddressBook };

struct TDavCollection {
    std::string Url;
    std::string DisplayName;
    // The collection's own name: its display name as the server gives it, else the last
    // segment of its URL (percent escapes decoded) when it has none or only its path;
    // never a name of the program's own.
    std::string OwnName;
    std::string SyncToken;
    // The component names of a calendar's supported-calendar-component-set ("VEVENT",
    // "VTODO"); empty when the server names none, which allows every kind (RFC 4791
    // §5.2.3).
    std::vector<std::string> Components;

    // The collection takes objects of this component ("VEVENT").
    bool Takes(std::string_view AComponent) const;
};

struct TDavResource {
    std::string Url;
    // As the server sent it, quotes included.
    std::string ETag;
    std::string Data;
    bool Deleted = false;
};

struct TDavSyncResponse {
    std::vector<TDavResource> Resources;
    std::string SyncToken;
};

// A DAV answer outside 2xx: "DAV-Anfrage %s fehlgeschlagen (%d %s)."
class EDavHttpError : public Core::EInvalidOperation {
public:
    EDavHttpError(std::string_view AMethod, int32_t AStatusCode, std::string_view AStatusText, std::string ABody);
    int32_t StatusCode;
    std::string ResponseBody;
};

// A request cancelled through CancelRequests ("Die DAV-Anfrage wurde abgebrochen."):
// RequestDelivered when the server had it whole before its answer came, so that it may
// still carry it out.
class EDavAborted : public Core::EAbort {
public:
    explicit EDavAborted(bool ARequestDelivered)
        : Core::EAbort("Die DAV-Anfrage wurde abgebrochen.")
        , RequestDelivered(ARequestDelivered)
    {
    }
    bool RequestDelivered;
};

// A 412 that is a changed entity tag, not a refusal of the data (the preconditions of
// RFC 4791 §5.3.2.1 and RFC 6352 §6.3.2.1 name the data).
bool IsEntityTagConflict(const EDavHttpError& AError);

// "auto" (any case) gives WellKnownDavUrl of the address, anything else the trimmed text.
std::string ResolveDavEndpoint(std::string_view AConfiguredUrl, std::string_view AEmailAddress, TDavKind AKind);
// "https://<domain>/.well-known/caldav" (or carddav); empty without a domain.
std::string WellKnownDavUrl(std::string_view AEmailAddress, TDavKind AKind);
// An href resolved against the base (RFC 3986 §5.2); EInvalidOperation for an empty
// href or a result that is not https.
std::string ResolveDavHref(std::string_view ABaseUrl, std::string_view AHref);
// "&" "<" ">" '"' "'" as entity references.
std::string EscapeDavXmlText(std::string_view AText);

// The members of a collection as a sync-collection report or a query answers them
// (ACollectionUrl's multistatus, RFC 6578 §3.2, RFC 4791 §7.8): href, entity tag, text and
// whether it was deleted. A member listed with an entity tag but without its text is in
// the result with its text empty, and its href and place in AMissing.
TDavSyncResponse ReadDavCollectionReport(std::string_view ACollectionUrl, std::string_view AAnswer, TDavKind AKind,
    std::vector<std::pair<size_t, std::string>>& AMissing);

class TDavClient {
public:
    TDavClient(std::string AUserName, std::string APassword, std::string AAccessToken);
    ~TDavClient();
    TDavClient(const TDavClient&) = delete;
    TDavClient& operator=(const TDavClient&) = delete;

    // From any thread; the running request ends and every later one fails with EAbort
    // "Die DAV-Anfrage wurde abgebrochen.".
    void CancelRequests();

    std::vector<TDavCollection> DiscoverCollections(std::string_view AEndpointUrl, TDavKind AKind);
    // With a token a sync-collection report, else a full query. Members listed with an
    // entity tag but without their text are fetched with a multiget report.
    TDavSyncResponse SynchronizeCollection(std::string_view ACollectionUrl, std::string_view ASyncToken, TDavKind AKind);
    // The resource as the server holds it now, with the entity tag of its answer (empty
    // when it sent none).
    TDavResource GetResource(std::string_view AResourceUrl);
    // With an entity tag "If-Match" with it, else "If-None-Match: *" (create only).
    // Returns the new entity tag when the server sent one, else empty. A refusal that the
    // server wraps in a 207 multistatus raises EDavHttpError with the inner status.
    std::string PutResource(std::string_view AResourceUrl, std::string_view AData, std::string_view AETag, TDavKind AKind);
    // With an entity tag "If-Match" with it, else no precondition.
    void DeleteResource(std::string_view AResourceUrl, std::string_view AETag);

    // Connection and stall limits of every request (tests shorten them).
    int32_t ConnectTimeoutMs = 15000;
    int32_t ResponseTimeoutMs = 45000;

private:
    struct THeader {
        std::string Name;
        std::string Value;
    };
    std::string ExecuteRequest(std::string_view AMethod, std::string_view AUrl, std::string_view ABody,
        std::string_view ADepth, std::string_view AContentType, const std::vector<THeader>& AExtraHeaders);
    std::string AuthorizationHeader() const;
    std::string FindHomeSet(std::string_view AEndpoint, TDavKind AKind);
    void FetchResources(std::string_view ACollectionUrl, TDavKind AKind, std::vector<TDavResource>& AResources,
        const std::vector<std::pair<size_t, std::string>>& AMissing);

    std::string FUserName;
    std::string FPassword;
    std::string FAccessToken;
    // Origin that may receive the credentials; set by the first request.
    std::string FCredentialOrigin;
    // ETag header of the last successful answer.
    std::string FLastETag;
    std::shared_ptr<THttpCancelToken> FCancel;
};

}
