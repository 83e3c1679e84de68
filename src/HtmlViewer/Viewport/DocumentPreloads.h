#pragma once

// The background fetches of documents' preload hints. Each runs on a thread of its own
// that this unit keeps track of until it has been joined: a viewport stops and waits for
// its own fetches before it goes, and StopDocumentPreloads stops and waits for every one
// still running, so no fetch outlives the loader and the stores it fills. The list of
// fetches is made after the shared resource loader and the image store, and therefore
// goes (and waits) before them at the end of the process.

#include "HtmlViewer/Resources/RedirectTracker.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace HtmlViewer {

class TDocumentPreloadWork;

// Starts ABody on a new thread; ABody gets the query that tells it to stop and the work
// it runs for (to tell its own completion from that of a later fetch).
using TDocumentPreloadBody = std::function<void(const THtmlBrowserCancelQuery&, const TDocumentPreloadWork*)>;
std::shared_ptr<TDocumentPreloadWork> StartDocumentPreload(TDocumentPreloadBody ABody);
// Asks the fetch to stop; it finishes at its next check and is joined later.
void CancelDocumentPreload(const std::shared_ptr<TDocumentPreloadWork>& AWork);
// Asks the fetch to stop and waits until its thread has ended; AWork is empty afterwards.
void StopDocumentPreload(std::shared_ptr<TDocumentPreloadWork>& AWork);
// The same for every fetch still known (the program's shutdown).
void StopDocumentPreloads();
// Threads of preload fetches that have not been joined yet.
int32_t GetRunningDocumentPreloadCount();

}
