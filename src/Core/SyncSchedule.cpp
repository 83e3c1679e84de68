/*
 * Works out when a sync is due, which pass a folder belongs to and how many messages or days to
 * ask for, from the arguments alone. No state is kept here: the caller passes the clock, the times
 * of the last runs and the phase. Limits out of range are clamped or replaced by a default instead
 * of being reported.
 */
#include "Core/SyncSchedule.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <unordered_set>

namespace Velmora::Core {

// A last run of 0 means none yet, and a clock set back counts as elapsed rather than holding the
// work up until it catches up: with last 5000 and interval 1000, both 6000 and 4000 are due.
bool IsIntervalElapsed(int64_t now, int64_t last, int64_t interval)
{
    return last == 0 || now < last || now - last >= interval;
}

TSyncDueScope DueSyncScope(bool startedByTimer, int64_t now, int64_t lastFullMailSync, int64_t lastPimSync)
{
    if (!startedByTimer)
        return { true, true };
    return { IsIntervalElapsed(now, lastFullMailSync, FullMailSyncIntervalMs), IsIntervalElapsed(now, lastPimSync, PimSyncIntervalMs) };
}

bool IsBackgroundPassDue(TVelmoraSyncPhase phase, int64_t now, int64_t last)
{
    return phase == vmspBackground && IsIntervalElapsed(now, last, BackgroundPassIntervalMs);
}

int RunningSyncKind(bool syncRunning, bool preferredFolderOnly)
{
    if (!syncRunning)
        return 0;
    return preferredFolderOnly ? 1 : 2;
}

int FolderSyncPass(bool fullMailSync, bool isInbox, bool isPreferred, TVelmoraSyncPhase phase)
{
    switch (phase) {
    case vmspInboxPriority:
        return isInbox ? 0 : -1;
    case vmspSelectedPriority:
        return isPreferred ? 0 : -1;
    case vmspBackground:
        return fullMailSync ? 0 : -1;
    case vmspNormal:
    default:
        // The inbox is tested first, so an inbox that is also preferred gets pass 0, not 1.
        if (isInbox)
            return 0;
        if (isPreferred)
            return 1;
        return fullMailSync ? 2 : -1;
    }
}

int SharedMailboxFolderSyncPass(bool fullMailSync, bool isInbox, bool isPreferred, TVelmoraSyncPhase phase)
{
    if (phase != vmspNormal)
        return FolderSyncPass(fullMailSync, isInbox, isPreferred, phase);
    // Unlike in FolderSyncPass, an inbox that is not preferred gets -1 here without a full mail
    // sync.
    if (fullMailSync) {
        if (isInbox)
            return 0;
        return isPreferred ? 1 : 2;
    }
    return isPreferred ? 1 : -1;
}

bool SharedFolderContentPending(int itemCount, std::string_view folderSyncToken)
{
    return itemCount > 0 && AsciiLowerCase(folderSyncToken).find("ews-content:") == std::string::npos;
}

int ClampSyncPageSize(int messageLimit, bool isPreferred)
{
    const int n = std::clamp(messageLimit, 1, MaxSyncMessageLimit);
    return std::min(n, isPreferred ? PreferredFolderPageSize : FolderPageSize);
}

int ClampQuickSyncLimit(int messageLimit)
{
    return std::min(QuickSyncMessageLimit, std::clamp(messageLimit, 1, MaxSyncMessageLimit));
}

TDateTime QuickSyncWindowStart(TDateTime now)
{
    return now.AddMinutes(-QuickSyncLookBackMinutes);
}

int NextSyncPageSize(int wanted, int fetched, bool unbounded)
{
    // Without unbounded, fetched has no effect. With it the page covers what is left: wanted 100
    // and fetched 70 give at most 30, and 0 once all is fetched.
    int64_t n = wanted <= 0 ? 1 : wanted;
    if (unbounded) {
        n -= std::max(fetched, 0);
        if (n < 0)
            return 0;
    }
    return static_cast<int>(std::min<int64_t>(n, ExchangeMessageListPageSize));
}

int NormalizeSyncDays(int days)
{
    if (days < 0)
        return 90;
    if (days > 36499)
        return 36500;
    return days;
}

int SyncWindowDays(int choiceIndex)
{
    switch (choiceIndex) {
    case 0:
        return 7;
    case 1:
        return 30;
    case 2:
        return 90;
    case 3:
        return 180;
    case 4:
        return 365;
    case 5:
        return 0;
    default:
        return 90;
    }
}

int SyncWindowChoice(int days)
{
    if (days < 0)
        return 2;
    // Zero, for which SyncWindowStart goes back to 1900, must be tested before the upper bounds or
    // it would become the 7-day choice. Other values go up to the next choice: 45 days give 2, 400
    // give 5.
    if (days == 0)
        return 5;
    if (days <= 7)
        return 0;
    if (days <= 30)
        return 1;
    if (days <= 90)
        return 2;
    if (days <= 180)
        return 3;
    if (days <= 365)
        return 4;
    return 5;
}

TDateTime SyncWindowStart(TDateTime date, int days)
{
    const int d = NormalizeSyncDays(days);
    if (d == 0)
        return TDateTime::Encode(1900, 1, 1);
    return date.AddDays(-d);
}

bool IsMissingFolderError(std::string_view errorText)
{
    for (std::string_view marker : { "ErrorFolderNotFound", "ErrorInvalidFolderId", "Exchange-Zielordner ist nicht zugeordnet" })
        if (AsciiFindIgnoreCase(errorText, marker) != std::string_view::npos)
            return true;
    return false;
}

bool IsMissingItemError(std::string_view errorText, int attempts)
{
    // A missing folder counts only from the second attempt on; a missing item counts at once.
    return AsciiFindIgnoreCase(errorText, "ErrorItemNotFound") != std::string_view::npos
        || (IsMissingFolderError(errorText) && attempts > 1);
}

std::vector<std::string> SubtractStringLists(const std::vector<std::string>& list, const std::vector<std::string>& a,
    const std::vector<std::string>& b)
{
    std::unordered_set<std::string> excluded(a.begin(), a.end());
    excluded.insert(b.begin(), b.end());
    std::vector<std::string> result;
    // Order and duplicates of list are kept. Entries are compared untrimmed, so "a " is not
    // excluded by "a".
    for (const std::string& item : list)
        if (!Trim(item).empty() && !excluded.count(item))
            result.push_back(item);
    return result;
}

}
