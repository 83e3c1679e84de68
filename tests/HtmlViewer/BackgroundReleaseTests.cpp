#include "HtmlViewer/Viewport/BackgroundRelease.h"

#include "TestDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using HtmlViewer::ReleaseStorageInBackground;
using HtmlViewer::TBackgroundReleaser;
using Velmora::TestWait::WaitUntil;

// A record that tells which thread destroyed it, and can hold its destructor until let go.
struct TWatch {
    std::atomic<int>* Destroyed = nullptr;
    std::atomic<bool>* Started = nullptr;
    std::atomic<bool>* Gate = nullptr;
    std::thread::id* By = nullptr;
    TWatch() = default;
    TWatch(std::atomic<int>* ADestroyed, std::atomic<bool>* AStarted, std::atomic<bool>* AGate, std::thread::id* ABy)
        : Destroyed(ADestroyed), Started(AStarted), Gate(AGate), By(ABy)
    {
    }
    TWatch(TWatch&& AOther) noexcept { *this = std::move(AOther); }
    TWatch& operator=(TWatch&& AOther) noexcept
    {
        std::swap(Destroyed, AOther.Destroyed);
        std::swap(Started, AOther.Started);
        std::swap(Gate, AOther.Gate);
        std::swap(By, AOther.By);
        return *this;
    }
    ~TWatch()
    {
        if (Destroyed == nullptr)
            return;
        if (Started != nullptr)
            Started->store(true);
        if (Gate != nullptr)
            while (!Gate->load())
                std::this_thread::yield();
        if (By != nullptr)
            *By = std::this_thread::get_id();
        Destroyed->fetch_add(1);
    }
};

TEST(BackgroundReleaseTest, AnArrayIsDestroyedOnTheReleasingThreadAndTheCallerIsLeftEmpty)
{
    TBackgroundReleaser releaser;
    std::atomic<int> destroyed { 0 };
    std::thread::id by;
    std::vector<TWatch> items;
    items.emplace_back(&destroyed, nullptr, nullptr, &by);
    items.reserve(1000);
    ReleaseStorageInBackground(items, releaser);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(items.capacity(), 0u);
    releaser.WaitIdle();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(by, std::this_thread::get_id());
}

// While the thread still destroys one array, the next is destroyed where it is given back:
// never more than one dropped array waits beside the live ones.
TEST(BackgroundReleaseTest, ASecondArrayWhileTheFirstIsStillBeingDestroyedGoesAtOnceOnTheCallersThread)
{
    TBackgroundReleaser releaser;
    std::atomic<int> firstDestroyed { 0 }, secondDestroyed { 0 };
    std::atomic<bool> started { false }, gate { false };
    std::thread::id firstBy, secondBy;
    std::vector<TWatch> first, second;
    first.emplace_back(&firstDestroyed, &started, &gate, &firstBy);
    second.emplace_back(&secondDestroyed, nullptr, nullptr, &secondBy);
    ReleaseStorageInBackground(first, releaser);
    ASSERT_TRUE(WaitUntil("the first array's destruction started", [&] { return started.load(); }));
    EXPECT_FALSE(releaser.Idle());
    ReleaseStorageInBackground(second, releaser);
    EXPECT_EQ(secondDestroyed.load(), 1);
    EXPECT_EQ(secondBy, std::this_thread::get_id());
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(firstDestroyed.load(), 0);
    gate.store(true);
    releaser.WaitIdle();
    EXPECT_EQ(firstDestroyed.load(), 1);
    EXPECT_NE(firstBy, std::this_thread::get_id());
    // Idle again, it takes the next one.
    std::atomic<int> thirdDestroyed { 0 };
    std::thread::id thirdBy;
    std::vector<TWatch> third;
    third.emplace_back(&thirdDestroyed, nullptr, nullptr, &thirdBy);
    ReleaseStorageInBackground(third, releaser);
    releaser.WaitIdle();
    EXPECT_EQ(thirdDestroyed.load(), 1);
    EXPECT_NE(thirdBy, std::this_thread::get_id());
}

// A releaser that goes while an array waits destroys it before its thread ends.
TEST(BackgroundReleaseTest, AReleaserThatGoesDestroysWhatItWasGiven)
{
    std::atomic<int> destroyed { 0 };
    {
        TBackgroundReleaser releaser;
        std::vector<TWatch> items;
        items.emplace_back(&destroyed, nullptr, nullptr, nullptr);
        ReleaseStorageInBackground(items, releaser);
    }
    EXPECT_EQ(destroyed.load(), 1);
}


// The arrays of one rebuild go as one: given one by one, all but the first would find the
// thread busy and be destroyed on the caller's thread.
TEST(BackgroundReleaseTest, ABatchOfArraysIsDestroyedWholeOnTheReleasingThread)
{
    TBackgroundReleaser releaser;
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> started { false }, gate { false };
    std::thread::id firstBy, secondBy;
    std::vector<TWatch> first, second, empty;
    first.emplace_back(&destroyed, &started, &gate, &firstBy);
    second.emplace_back(&destroyed, nullptr, nullptr, &secondBy);
    std::vector<int> plain(1000, 7);
    HtmlViewer::TBackgroundReleaseBatch batch;
    batch.Add(first);
    batch.Add(second);
    batch.Add(empty);
    batch.Add(plain);
    EXPECT_TRUE(first.empty() && second.empty() && plain.empty());
    EXPECT_EQ(plain.capacity(), 0u);
    batch.Release(releaser);
    // The first part holds the thread; the second is still waiting with it, not destroyed here.
    ASSERT_TRUE(WaitUntil("the batch's destruction started", [&] { return started.load(); }));
    EXPECT_EQ(destroyed.load(), 0);
    gate.store(true);
    releaser.WaitIdle();
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_NE(firstBy, std::this_thread::get_id());
    EXPECT_NE(secondBy, std::this_thread::get_id());
}

// What a batch gathered and never released goes with the batch.
TEST(BackgroundReleaseTest, ABatchThatIsNotReleasedDestroysItsArraysWhereItGoes)
{
    std::atomic<int> destroyed { 0 };
    std::thread::id by;
    {
        HtmlViewer::TBackgroundReleaseBatch batch;
        std::vector<TWatch> items;
        items.emplace_back(&destroyed, nullptr, nullptr, &by);
        batch.Add(items);
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(by, std::this_thread::get_id());
}

}
