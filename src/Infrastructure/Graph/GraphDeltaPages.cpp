/*
 * Hands pages from a worker thread to the caller through shared members, with the join as the only
 * synchronisation. Start marks a page as pending and launches the worker; Next joins it, moves the
 * page and its link out, and only then starts the next fetch. The worker never touches FPending,
 * so HasMore may read it while a fetch runs.
 */
#include "Infrastructure/Graph/GraphDeltaPages.h"

#include "Core/Utf8.h"

#include <system_error>

namespace Velmora::Infrastructure {

TGraphDeltaPages::TGraphDeltaPages(TMicrosoftGraphClient& AClient, Core::TEntityId AAccountId, Core::TEntityId AFolderId,
    std::string AWellKnownFolder, const std::string& AFirstUrl)
    : FSibling(AClient.CreateSibling())
    , FAccountId(std::move(AAccountId))
    , FFolderId(std::move(AFolderId))
    , FWellKnownFolder(std::move(AWellKnownFolder))
{
    Start(AFirstUrl);
}

TGraphDeltaPages::~TGraphDeltaPages() { Join(); }

void TGraphDeltaPages::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TGraphDeltaPages::Start(const std::string& AUrl)
{
    FPending = true;
    FError = nullptr;
    auto fetch = [this, url = AUrl] {
        try {
            FNextLink.clear();
            FDeltaLink.clear();
            FPage = TMicrosoftGraphClient::ParseMessageDeltaPageJson(
                FSibling->ExecuteJson("GET", url, {}), FAccountId, FFolderId, FWellKnownFolder, FNextLink, FDeltaLink);
        } catch (...) {
            // An exception that left the thread function would end the process; Next rethrows it
            // on the caller's thread instead.
            FError = std::current_exception();
        }
    };
    try {
        FThread = std::thread(fetch);
    } catch (const std::system_error&) {
        // No thread to be had: the page is read here, without the overlap.
        fetch();
    }
}

bool TGraphDeltaPages::Next(TGraphMessageDelta& APage, std::string& ADeltaLink)
{
    Join();
    if (!FPending)
        return false;
    FPending = false;
    if (FError) {
        std::exception_ptr error = std::move(FError);
        FError = nullptr;
        std::rethrow_exception(error);
    }
    APage = std::move(FPage);
    FPage = {};
    ADeltaLink = FDeltaLink;
    // A copy, because the worker that Start launches clears FNextLink.
    const std::string next = Core::TrimCopy(FNextLink);
    if (!next.empty())
        Start(next);
    return true;
}

}
