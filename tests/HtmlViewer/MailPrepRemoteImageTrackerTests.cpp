/*
 * Checks the set of image keys a load waits for: BeginLoad fills it, AddExpected adds to a running
 * load, ApplyResult takes keys out and names the outcome once the last is gone, and Cancel ends
 * the load early.
 */
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;

TEST(MailPrepRemoteImageTracker, BeginLoadSkipsBlankAndRepeatedKeys)
{
    THtmlRemoteImageLoadTracker tracker;
    EXPECT_FALSE(tracker.Active());
    // Keys are compared as written, without trimming: the second "k" is a duplicate and the blank
    // key is dropped, which leaves "k" and " k".
    tracker.BeginLoad({ "k", " k", "k", "  " });
    EXPECT_TRUE(tracker.Active());
    EXPECT_EQ(tracker.PendingCount(), 2);
    tracker.BeginLoad({});
    EXPECT_TRUE(tracker.Active());
    EXPECT_EQ(tracker.PendingCount(), 0);
}

TEST(MailPrepRemoteImageTracker, OutcomeAfterTheLastResult)
{
    THtmlRemoteImageLoadTracker tracker;
    tracker.BeginLoad({ "a", "b", "c" });
    EXPECT_EQ(tracker.ApplyResult("a", false), hriloNone);
    EXPECT_EQ(tracker.ApplyResult("b", true), hriloNone);
    // One success is enough: "b" arrived, so the failure of "c" at the end still yields
    // hriloSucceeded.
    EXPECT_EQ(tracker.ApplyResult("c", false), hriloSucceeded);
    EXPECT_FALSE(tracker.Active());
    EXPECT_EQ(tracker.PendingCount(), 0);

    tracker.BeginLoad({ "a" });
    tracker.AddExpected("b");
    EXPECT_EQ(tracker.ApplyResult("a", false), hriloNone);
    EXPECT_EQ(tracker.ApplyResult("b", false), hriloFailed);
}

TEST(MailPrepRemoteImageTracker, ForeignLateAndRepeatedResultsAreIgnored)
{
    THtmlRemoteImageLoadTracker tracker;
    tracker.AddExpected("early");
    EXPECT_EQ(tracker.PendingCount(), 0);
    tracker.BeginLoad({ "a", "b" });
    EXPECT_EQ(tracker.ApplyResult("never", true), hriloNone);
    EXPECT_EQ(tracker.ApplyResult("A", true), hriloNone);
    EXPECT_EQ(tracker.ApplyResult("a", true), hriloNone);
    EXPECT_EQ(tracker.ApplyResult("a", true), hriloNone);
    EXPECT_EQ(tracker.PendingCount(), 1);
    tracker.Cancel();
    EXPECT_EQ(tracker.ApplyResult("b", true), hriloNone);
    tracker.AddExpected("late");
    EXPECT_EQ(tracker.PendingCount(), 0);
}
