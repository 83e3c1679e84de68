#pragma once

// Counts the remote-image loads started by one "load remote images" request of the
// viewer and says, once the last of them has arrived or failed, whether any of them
// succeeded. The mail views store the user's consent only after a success. Used on
// the viewer's thread only.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace HtmlViewer {

enum THtmlRemoteImageLoadOutcome : uint8_t {
    hriloNone,      // not finished, or the result did not belong to the request
    hriloSucceeded, // finished, at least one image loaded
    hriloFailed,    // finished, none loaded
};

class THtmlRemoteImageLoadTracker {
public:
    // Starts a request expecting the given cache keys (blank keys and repeats are
    // skipped; keys are kept as given and compared exactly).
    void BeginLoad(const std::vector<std::string>& ACacheKeys);
    // Announces one more expected key while a request is active.
    void AddExpected(const std::string& ACacheKey);
    void Cancel();
    // Records the result of one load. Finishing the last expected key ends the request.
    THtmlRemoteImageLoadOutcome ApplyResult(const std::string& ACacheKey, bool ASucceeded);

    bool Active() const { return FActive; }
    int32_t PendingCount() const { return static_cast<int32_t>(FPending.size()); }

private:
    bool FActive = false;
    std::unordered_set<std::string> FPending;
    int32_t FSucceededCount = 0;

    void AddKey(const std::string& ACacheKey);
};

}
