#pragma once

// The pages of one message delta query (Graph's paging: "@odata.nextLink" until a page
// with "@odata.deltaLink"), each fetched and parsed one page ahead: while the
// synchronizer completes and stores a page, a thread of the reader's own GETs and parses
// the next one through a sibling client (TMicrosoftGraphClient::CreateSibling), so that
// the service's time and the parse overlap the store's.
//
// Threads: Next is called by one thread. The sibling shares the client's cancellation, so
// a cancel of the run ends the request in flight; the destructor waits for the thread.
// Errors of a fetch or parse (an HTTP error, a page that is no JSON object) are raised by
// the Next that would have read that page.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace Velmora::Infrastructure {

class TGraphDeltaPages {
public:
    // Starts the fetch of AFirstUrl (a delta path or a stored link).
    TGraphDeltaPages(TMicrosoftGraphClient& AClient, Core::TEntityId AAccountId, Core::TEntityId AFolderId,
        std::string AWellKnownFolder, const std::string& AFirstUrl);
    ~TGraphDeltaPages();
    TGraphDeltaPages(const TGraphDeltaPages&) = delete;
    TGraphDeltaPages& operator=(const TGraphDeltaPages&) = delete;

    // The next page, parsed (ParseMessageDeltaPageJson), with its delta link (empty on
    // all pages but the last); false after the last page. Starts the fetch of the page
    // after it.
    bool Next(TGraphMessageDelta& APage, std::string& ADeltaLink);
    // Whether a page follows the one Next gave last (its fetch is under way).
    bool HasMore() const { return FPending; }

private:
    void Start(const std::string& AUrl);
    void Join();

    std::unique_ptr<TMicrosoftGraphClient> FSibling;
    Core::TEntityId FAccountId;
    Core::TEntityId FFolderId;
    std::string FWellKnownFolder;
    std::thread FThread;
    bool FPending = false;
    TGraphMessageDelta FPage;
    std::string FNextLink;
    std::string FDeltaLink;
    std::exception_ptr FError;
};

}
