/*
 * Pins the timing and selection rules of mail sync by calling free functions with fixed values, so
 * no test reads a clock or waits. Most checks sit just on either side of a limit, which shows
 * whether the limit itself counts. The larger tests walk a table of cases and print the inputs of
 * a failing row. The tests share no state and can run in any order.
 */
#include "Core/SyncSchedule.h"

#include <gtest/gtest.h>

using namespace Velmora::Core;

TEST(SyncSchedule, IntervalElapsed)
{
    struct Case {
        int64_t Now, Last, Interval;
        bool Expected;
    };
    // The limit is inclusive: 11'000 - 1'000 is exactly 10'000 and counts as elapsed. A Last of 0
    // wins over the interval, since 5 ms is far short of 1'000'000. A Now before Last must also be
    // due, or a clock set back would hold up sync until it caught up.
    const std::vector<Case> cases {
        { 5, 0, 1'000'000, true },        // never ran
        { 10'999, 1'000, 10'000, false }, // one millisecond short
        { 11'000, 1'000, 10'000, true },
        { 500, 1'000, 10'000, true },     // the clock was reset
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIntervalElapsed(c.Now, c.Last, c.Interval), c.Expected) << c.Now << " " << c.Last;
}

TEST(SyncSchedule, DueScope)
{
    const int64_t last = 1'000'000;
    // With the first argument false, both parts are due after just one second. With true, each
    // part waits for its own interval: 300'000 ms for mail and 900'000 ms for PIM.
    const TSyncDueScope user = DueSyncScope(false, last + 1'000, last, last);
    EXPECT_TRUE(user.FullMailSyncDue && user.PimSyncDue);

    const TSyncDueScope early = DueSyncScope(true, last + 299'999, last, last);
    EXPECT_FALSE(early.FullMailSyncDue || early.PimSyncDue);
    const TSyncDueScope mail = DueSyncScope(true, last + 300'000, last, last);
    EXPECT_TRUE(mail.FullMailSyncDue);
    EXPECT_FALSE(mail.PimSyncDue);
    const TSyncDueScope both = DueSyncScope(true, last + 900'000, last, last);
    EXPECT_TRUE(both.FullMailSyncDue && both.PimSyncDue);

    // The gap of 30'000 ms is inclusive, and the phase counts as well: the same gap is not due in
    // vmspNormal.
    EXPECT_TRUE(IsBackgroundPassDue(vmspBackground, last + 30'000, last));
    EXPECT_FALSE(IsBackgroundPassDue(vmspBackground, last + 29'999, last));
    EXPECT_FALSE(IsBackgroundPassDue(vmspNormal, last + 30'000, last));

    // A false first argument gives 0 even when the second is true; the second only chooses between
    // 1 and 2.
    EXPECT_EQ(RunningSyncKind(false, true), 0);
    EXPECT_EQ(RunningSyncKind(true, true), 1);
    EXPECT_EQ(RunningSyncKind(true, false), 2);
}

TEST(SyncSchedule, FolderPasses)
{
    // Columns: full, inbox, preferred, phase, pass, shared-mailbox pass.
    struct Case {
        bool Full, Inbox, Preferred;
        TVelmoraSyncPhase Phase;
        int Pass, SharedPass;
    };
    // In the normal phase the inbox gets pass 0, a preferred folder 1 and the others 2, but only a
    // full sync takes the others in. In vmspSelectedPriority the preferred flag decides, so an
    // inbox that is not preferred gets -1, meaning no pass. In vmspBackground the full flag
    // decides, even against an inbox that is also preferred.
    const std::vector<Case> cases {
        { true, true, false, vmspNormal, 0, 0 },
        { true, true, true, vmspNormal, 0, 0 },    // the inbox test comes first
        { true, false, true, vmspNormal, 1, 1 },
        { true, false, false, vmspNormal, 2, 2 },
        { false, true, false, vmspNormal, 0, -1 }, // a shared inbox waits for a full sync
        { false, false, true, vmspNormal, 1, 1 },
        { false, false, false, vmspNormal, -1, -1 },
        { true, true, false, vmspInboxPriority, 0, 0 },
        { true, true, true, vmspInboxPriority, 0, 0 },
        { true, false, true, vmspInboxPriority, -1, -1 },
        { true, false, true, vmspSelectedPriority, 0, 0 },
        { true, true, false, vmspSelectedPriority, -1, -1 },
        { true, true, true, vmspSelectedPriority, 0, 0 },
        { true, false, false, vmspBackground, 0, 0 },
        { false, true, true, vmspBackground, -1, -1 },
        { false, true, false, static_cast<TVelmoraSyncPhase>(9), 0, 0 }, // any other value acts as normal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderSyncPass(c.Full, c.Inbox, c.Preferred, c.Phase), c.Pass)
            << c.Full << c.Inbox << c.Preferred << " phase " << int(c.Phase);
        // Keeps the row with phase 9 out, so its SharedPass is never compared. A new phase
        // numbered above vmspBackground would skip this check too.
        if (c.Phase <= vmspBackground) {
            EXPECT_EQ(SharedMailboxFolderSyncPass(c.Full, c.Inbox, c.Preferred, c.Phase), c.SharedPass)
                << c.Full << c.Inbox << c.Preferred << " phase " << int(c.Phase);
        }
    }
}

TEST(SyncSchedule, SharedFolderContent)
{
    // The content mark settles a folder even when other text stands before it, and a first
    // argument of 0 is never pending here.
    EXPECT_TRUE(SharedFolderContentPending(3, "ews-folder:abc"));
    EXPECT_FALSE(SharedFolderContentPending(3, "x|EWS-Content:abc"));
    EXPECT_FALSE(SharedFolderContentPending(0, ""));
}

TEST(SyncSchedule, PageSizes)
{
    // The floor is 1; the flag picks the ceiling, 250 or 100.
    EXPECT_EQ(ClampSyncPageSize(0, false), 1);
    EXPECT_EQ(ClampSyncPageSize(5000, true), 250);
    EXPECT_EQ(ClampSyncPageSize(5000, false), 100);
    EXPECT_EQ(ClampSyncPageSize(60, true), 60);
    EXPECT_EQ(ClampQuickSyncLimit(250), 20);
    EXPECT_EQ(ClampQuickSyncLimit(-5), 1);
    // With true, the fetched count is taken off the limit and the rest is capped at 10: 25 - 20
    // leaves 5, and 30 fetched of 25 leaves 0. With false, 30 fetched of 25 still gives a page of
    // 10.
    EXPECT_EQ(NextSyncPageSize(25, 30, true), 0);
    EXPECT_EQ(NextSyncPageSize(0, 0, false), 1);
    EXPECT_EQ(NextSyncPageSize(25, 30, false), 10);
    EXPECT_EQ(NextSyncPageSize(25, 20, true), 5);
    EXPECT_EQ(NextSyncPageSize(25, -7, true), 10); // a negative fetched count counts as 0
    const TDateTime now = TDateTime::Encode(2024, 3, 10, 8, 0);
    EXPECT_EQ(QuickSyncWindowStart(now), TDateTime::Encode(2024, 3, 9, 8, 0));
}

TEST(SyncSchedule, SyncWindow)
{
    // Index to days and back must return the same index, so the two mappings have to be changed
    // together.
    for (int index = 0; index <= 5; ++index)
        EXPECT_EQ(SyncWindowChoice(SyncWindowDays(index)), index) << index;
    EXPECT_EQ(SyncWindowDays(2), 90);
    EXPECT_EQ(SyncWindowDays(17), 90);
    EXPECT_EQ(SyncWindowDays(-1), 90);
    // A day count between two choices goes to the longer one: 8 gives 1 and 31 gives 2. Zero
    // shares choice 5 with the longest windows, and a negative count falls back to 2, the 90 days.
    const std::vector<std::pair<int, int>> choices { { -4, 2 }, { 0, 5 }, { 1, 0 }, { 8, 1 }, { 31, 2 }, { 91, 3 }, { 181, 4 },
        { 365, 4 }, { 366, 5 } };
    for (const auto& [days, choice] : choices)
        EXPECT_EQ(SyncWindowChoice(days), choice) << days;
    EXPECT_EQ(NormalizeSyncDays(-1), 90);
    EXPECT_EQ(NormalizeSyncDays(36499), 36499);
    EXPECT_EQ(NormalizeSyncDays(36500), 36500);
    EXPECT_EQ(NormalizeSyncDays(99999), 36500);

    const TDateTime date = TDateTime::Encode(2024, 6, 1, 12, 0);
    // Zero days means no real lower limit, so a fixed early date stands in; a negative count goes
    // back 90 days. Otherwise the time of day is kept.
    EXPECT_EQ(SyncWindowStart(date, 0), TDateTime::Encode(1900, 1, 1));
    EXPECT_EQ(SyncWindowStart(date, -3), date.AddDays(-90));
    EXPECT_EQ(SyncWindowStart(date, 7), TDateTime::Encode(2024, 5, 25, 12, 0));
}

TEST(SyncSchedule, MissingFolderAndItemErrors)
{
    // The error code is found inside a longer text and in any letter case. The German message
    // carries no code and is recognised by its wording.
    EXPECT_TRUE(IsMissingFolderError("SOAP fault: errorfoldernotfound"));
    EXPECT_TRUE(IsMissingFolderError("ErrorInvalidFolderId: the id is malformed"));
    EXPECT_TRUE(IsMissingFolderError("Der Exchange-Zielordner ist nicht zugeordnet."));
    EXPECT_FALSE(IsMissingFolderError("ErrorServerBusy"));
    // The second argument is the attempt number. An item code counts at once, a missing folder
    // only from the second attempt.
    EXPECT_TRUE(IsMissingItemError("ERRORITEMNOTFOUND", 1));
    EXPECT_FALSE(IsMissingItemError("ErrorFolderNotFound", 1)); // first attempt
    EXPECT_TRUE(IsMissingItemError("ErrorFolderNotFound", 2));
    EXPECT_FALSE(IsMissingItemError("timeout", 5));
}

TEST(SyncSchedule, SubtractStringLists)
{
    const std::vector<std::string> list { "a", " a", "b", "   ", "", "c", "a", "d" };
    // Entries are compared exactly: " a" survives the removal of "a", and "B" does not remove "b".
    // Order is kept, and blank entries go.
    EXPECT_EQ(SubtractStringLists(list, { "a" }, { "d", "B" }), (std::vector<std::string> { " a", "b", "c" }));
    // With nothing to subtract, blank entries still go but duplicates stay, so "a" appears twice.
    EXPECT_EQ(SubtractStringLists(list, {}, {}), (std::vector<std::string> { "a", " a", "b", "c", "a", "d" }));
}
