/*
 * Keeps the set of cache keys still awaited: BeginLoad and AddExpected fill it, ApplyResult
 * empties it, and the erase of the last key yields the outcome.
 */
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"

#include "Core/Utf8.h"

namespace HtmlViewer {

void THtmlRemoteImageLoadTracker::AddKey(const std::string& ACacheKey)
{
    if (!Velmora::Core::Trim(ACacheKey).empty())
        FPending.insert(ACacheKey);
}

void THtmlRemoteImageLoadTracker::BeginLoad(const std::vector<std::string>& ACacheKeys)
{
    FPending.clear();
    FSucceededCount = 0;
    for (const auto& key : ACacheKeys)
        AddKey(key);
    // Active even with no keys, so AddExpected can still add some.
    FActive = true;
}

void THtmlRemoteImageLoadTracker::AddExpected(const std::string& ACacheKey)
{
    if (FActive)
        AddKey(ACacheKey);
}

void THtmlRemoteImageLoadTracker::Cancel()
{
    FActive = false;
    FPending.clear();
    FSucceededCount = 0;
}

THtmlRemoteImageLoadOutcome THtmlRemoteImageLoadTracker::ApplyResult(const std::string& ACacheKey, bool ASucceeded)
{
    if (!FActive)
        return hriloNone;
    auto found = FPending.find(ACacheKey);
    // A repeated or unknown key ends here and leaves the count alone.
    if (found == FPending.end())
        return hriloNone;
    if (ASucceeded)
        ++FSucceededCount;
    FPending.erase(found);
    if (!FPending.empty())
        return hriloNone;
    // Read before Cancel, which sets the count to 0.
    const int32_t succeeded = FSucceededCount;
    Cancel();
    return succeeded > 0 ? hriloSucceeded : hriloFailed;
}

}
