#pragma once

// The synchronisation policy that the synchronizers and the main window share: when a
// full mail or a PIM synchronisation is due, in which pass a folder is synchronised in
// each phase of a run, page sizes, the synchronisation window of an account, which
// server errors mean that a folder or item is gone, and subtracting identifier lists.
// All functions are pure; time comes in as tick counts (milliseconds of a monotonic
// 64-bit clock) or as dates.

#include "Core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Core {

enum TVelmoraSyncPhase : uint8_t {
    vmspNormal,           // inbox, then the preferred folder, then the other folders
    vmspInboxPriority,    // a quick run for the inbox only
    vmspSelectedPriority, // a quick run for the preferred (selected) folder only
    vmspBackground,       // the remaining folders, when a full mail sync was asked for
};

struct TSyncDueScope {
    bool FullMailSyncDue = false;
    bool PimSyncDue = false;
};

inline constexpr int64_t FullMailSyncIntervalMs = 300'000;
inline constexpr int64_t PimSyncIntervalMs = 900'000;
inline constexpr int64_t BackgroundPassIntervalMs = 30'000;
inline constexpr int MaxSyncMessageLimit = 10'000;
inline constexpr int PreferredFolderPageSize = 250;
inline constexpr int FolderPageSize = 100;
inline constexpr int QuickSyncMessageLimit = 20;
inline constexpr int ExchangeMessageListPageSize = 10;
inline constexpr int QuickSyncLookBackMinutes = 1440;

// True when last is 0 (never ran), now lies before last (the clock was reset), or the
// interval has passed.
bool IsIntervalElapsed(int64_t now, int64_t last, int64_t interval);
// A run the user started is due for both; a timer run by the two intervals.
TSyncDueScope DueSyncScope(bool startedByTimer, int64_t now, int64_t lastFullMailSync, int64_t lastPimSync);
bool IsBackgroundPassDue(TVelmoraSyncPhase phase, int64_t now, int64_t last);
// 0 when nothing runs, 1 when the running sync covers only the preferred folder, else 2.
int RunningSyncKind(bool syncRunning, bool preferredFolderOnly);
// The pass (0, 1, 2) of a folder in a run, or -1 to skip it.
int FolderSyncPass(bool fullMailSync, bool isInbox, bool isPreferred, TVelmoraSyncPhase phase);
int SharedMailboxFolderSyncPass(bool fullMailSync, bool isInbox, bool isPreferred, TVelmoraSyncPhase phase);
// A shared folder with items whose content the Exchange synchronizer never fetched.
bool SharedFolderContentPending(int itemCount, std::string_view folderSyncToken);
int ClampSyncPageSize(int messageLimit, bool isPreferred);
int ClampQuickSyncLimit(int messageLimit);
TDateTime QuickSyncWindowStart(TDateTime now);
int NextSyncPageSize(int wanted, int fetched, bool unbounded);
// 90 for a negative count, 36500 above 36499, otherwise the count (0: no limit).
int NormalizeSyncDays(int days);
// The account dialog's choices: 7, 30, 90, 180, 365 days and 0 (everything).
int SyncWindowDays(int choiceIndex);
int SyncWindowChoice(int days);
// The date minus the normalised days, or 1 January 1900 when there is no limit.
TDateTime SyncWindowStart(TDateTime date, int days);
bool IsMissingFolderError(std::string_view errorText);
bool IsMissingItemError(std::string_view errorText, int attempts);
// The items of `list` that are not blank and equal no item of `a` or `b` exactly;
// duplicates kept, order kept, items untrimmed.
std::vector<std::string> SubtractStringLists(const std::vector<std::string>& list, const std::vector<std::string>& a,
    const std::vector<std::string>& b);

}
