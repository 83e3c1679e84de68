/*
 * Checks the message manager, which delivers to listeners under one lock, and the worker thread
 * with its lowered priority and kept exception. A sender hands a message to SendMessage, which
 * calls the listeners of that message class and then, unless told otherwise, destroys the message.
 * The delivery tests each build their own manager, so no subscription leaks into the default one.
 * Worker tests set the priority before Start and read results only after WaitFor.
 */
#include "Core/Threading.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Velmora::Core;

namespace {

struct TPing : TMessage {
    int Value = 0;
    explicit TPing(int value)
        : Value(value)
    {
    }
};
struct TPong : TMessage { };

struct TCounter {
    int Received = 0;
    // The cast is unchecked; it holds because this method is subscribed for the class of TPing
    // alone.
    void OnPing(const void*, const TMessage& message) { Received += static_cast<const TPing&>(message).Value; }
};

// Counts its destructions in the caller's variable, so disposal can be checked after the message
// is gone. That variable must outlive the message.
struct TTracked : TMessage {
    explicit TTracked(int& destroyed)
        : Destroyed(destroyed)
    {
    }
    ~TTracked() override { ++Destroyed; }
    int& Destroyed;
};

}

TEST(MessageManager, TheSerialisedManagerIsInstalled)
{
    EXPECT_TRUE(IsSynchronizedMessageManagerInstalled());
    EXPECT_EQ(&TMessageManager::DefaultManager(), &TMessageManager::DefaultManager());
}

TEST(MessageManager, DeliversToTheListenersOfTheMessageClass)
{
    TVelmoraSynchronizedMessageManager manager;
    std::vector<std::string> calls;
    // Any address serves as the sender, since it is only compared and never read through.
    const void* sender = &calls;
    auto first = MakeMessageListener([&](const void* s, const TMessage& m) {
        EXPECT_EQ(s, sender);
        calls.push_back("first " + std::to_string(static_cast<const TPing&>(m).Value));
    });
    TCounter counter;
    manager.SubscribeToMessage(MessageClassOf<TPing>(), first);
    // A subscription can be ended by its listener or by the id returned here; the test uses both
    // ways.
    const int method = manager.SubscribeToMessage(MessageClassOf<TPing>(), ListenerMethod<&TCounter::OnPing>(&counter));
    const int pong = manager.SubscribeToMessage(MessageClassOf<TPong>(), MakeMessageListener([&](const void*, const TMessage&) {
        calls.push_back("pong");
    }));
    EXPECT_NE(method, pong);

    // The manager takes over the message, so there is no delete here.
    manager.SendMessage(sender, new TPing(2));
    EXPECT_EQ(calls, (std::vector<std::string> { "first 2" }));
    EXPECT_EQ(counter.Received, 2);

    // Only this listener goes; the counter stays subscribed and reaches 2 + 3 = 5.
    manager.Unsubscribe(MessageClassOf<TPing>(), first);
    manager.SendMessage(sender, new TPing(3));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(counter.Received, 5);

    // A listener built anew from the same method and object counts as equal to the subscribed one,
    // so the first need not be kept.
    manager.Unsubscribe(MessageClassOf<TPing>(), ListenerMethod<&TCounter::OnPing>(&counter), true);
    manager.SendMessage(sender, new TPing(4));
    EXPECT_EQ(counter.Received, 5);

    manager.Unsubscribe(MessageClassOf<TPong>(), pong);
    manager.SendMessage(sender, new TPong());
    EXPECT_EQ(calls.size(), 1u);
}

TEST(MessageManager, DisposesTheMessageAlsoWhenAListenerThrows)
{
    TVelmoraSynchronizedMessageManager manager;
    int destroyed = 0;
    manager.SubscribeToMessage(MessageClassOf<TTracked>(),
        MakeMessageListener([](const void*, const TMessage&) { throw EInvalidOperation("listener failed"); }));
    // The listener's exception reaches the sender, but the message is destroyed first.
    EXPECT_THROW(manager.SendMessage(nullptr, new TTracked(destroyed)), EInvalidOperation);
    EXPECT_EQ(destroyed, 1);

    // With false the caller keeps ownership. This message lives on the stack, so the manager must
    // not delete it, and the count stays at 1.
    TTracked kept(destroyed);
    EXPECT_THROW(manager.SendMessage(nullptr, &kept, false), EInvalidOperation);
    EXPECT_EQ(destroyed, 1);
    // The lock was released: another thread can use the manager.
    std::thread([&] { manager.Unsubscribe(MessageClassOf<TTracked>(), 1); }).join();
    // Id 1 was the throwing listener, the first subscription of this manager, so nothing throws
    // now. A message without listeners is still destroyed.
    manager.SendMessage(nullptr, new TTracked(destroyed));
    EXPECT_EQ(destroyed, 2);
}

TEST(MessageManager, AListenerMaySendAndUnsubscribeOnTheSameThread)
{
    TVelmoraSynchronizedMessageManager manager;
    int pongs = 0;
    int pings = 0;
    // Declared ahead of the lambda, which captures it by reference: the id is known only once
    // SubscribeToMessage has returned, and is read later, during delivery.
    int self = 0;
    manager.SubscribeToMessage(MessageClassOf<TPong>(), MakeMessageListener([&](const void*, const TMessage&) { ++pongs; }));
    self = manager.SubscribeToMessage(MessageClassOf<TPing>(), MakeMessageListener([&](const void*, const TMessage&) {
        ++pings;
        manager.SendMessage(nullptr, new TPong()); // re-entrant: does not block
        manager.Unsubscribe(MessageClassOf<TPing>(), self);
    }));
    // Subscribed last, so the listener before it removes it ahead of its turn. Delivery must
    // therefore notice removals made while it is under way; a fixed copy of the list would still
    // call it.
    auto later = MakeMessageListener([&](const void*, const TMessage&) { ADD_FAILURE() << "removed during delivery"; });
    manager.SubscribeToMessage(MessageClassOf<TPing>(), MakeMessageListener([&](const void*, const TMessage&) {
        manager.Unsubscribe(MessageClassOf<TPing>(), later);
    }));
    manager.SubscribeToMessage(MessageClassOf<TPing>(), later);

    manager.SendMessage(nullptr, new TPing(1));
    // The first listener removed itself, so both counts stay at 1. The other one unsubscribes a
    // listener that is already gone, which must do no harm.
    manager.SendMessage(nullptr, new TPing(1));
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(pongs, 1);
}

TEST(MessageManager, ConcurrentSubscribersAndSendersEachGetEveryMessageOnce)
{
    TVelmoraSynchronizedMessageManager manager;
    constexpr int Threads = 4;
    constexpr int Messages = 200;
    // Holds back all sends until every listener is in place; a message sent earlier would be
    // missed by a late subscriber, and its count would fall short.
    std::atomic<int> ready { 0 };
    // Sized before the threads start and never resized, so references to the elements stay valid.
    // Any sending thread may write any slot.
    std::vector<int> received(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread subscribes, waits until all have, then sends; its listener counts.
            manager.SubscribeToMessage(MessageClassOf<TPing>(), MakeMessageListener([&, t](const void*, const TMessage&) {
                ++received[static_cast<size_t>(t)]; // serialised by the manager's lock
            }));
            ++ready;
            while (ready < Threads)
                std::this_thread::yield();
            for (int i = 0; i < Messages; ++i) {
                manager.SendMessage(nullptr, new TPing(1));
                // Churn: a temporary subscription added and removed between sends.
                const int id = manager.SubscribeToMessage(MessageClassOf<TPong>(), MakeMessageListener([](const void*, const TMessage&) { }));
                manager.Unsubscribe(MessageClassOf<TPong>(), id);
            }
        });
    }
    // Joining comes before reading the counts, and also keeps the captured locals alive while the
    // threads use them.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(received[static_cast<size_t>(t)], Threads * Messages) << t;
}

TEST(WorkerThreads, LowerPriorityIsSetBeforeTheThreadRuns)
{
    // getpriority may return -1 as a real priority, so only errno, cleared beforehand, tells a
    // failure apart.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    // Lies outside the range of nice values, -20 to 19, so a worker that never ran cannot pass.
    int seen = -100;
    // Linux keeps a nice value per thread: gettid asks for the worker's own, getpid for the main
    // thread's.
    TVelmoraThread worker([&] { seen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    LowerWorkerThreadPriority(&worker);
    EXPECT_EQ(worker.Priority(), tpLower);
    worker.Start();
    worker.WaitFor();
    // One step lower in priority is one higher in nice value, with 19 as the ceiling: 0 becomes 1,
    // and 19 stays 19.
    EXPECT_EQ(seen, std::min(base + 1, 19));
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), base); // the process keeps its priority
}

TEST(WorkerThreads, WithoutAThreadNothingHappens)
{
    // Null is accepted; the test passes if the call returns.
    LowerWorkerThreadPriority(nullptr);
    SUCCEED();
}

TEST(WorkerThreads, AThrowingWorkIsKeptNotFatal)
{
    TVelmoraThread worker([] { throw EInvalidOperation("boom"); });
    worker.Start();
    worker.WaitFor();
    // Stops the test here on a null pointer, since rethrowing one is undefined.
    ASSERT_TRUE(worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), EInvalidOperation);
    // A thread object runs once; a second Start throws.
    EXPECT_THROW(worker.Start(), EInvalidOperation);
}
