/*
 * Delivers messages to the subscribers of their class and runs work on threads with adjustable
 * nice values. Subscribing stores a shared record in the list of its message class; sending walks
 * a copy of that list and skips records marked as removed since. The synchronized manager runs
 * these same operations under one recursive lock and is registered as the default during static
 * initialisation. A thread publishes its kernel id before its work begins, under the lock that
 * priority changes also take, so a priority set before or during the run reaches it.
 */
#include "Core/Threading.h"

#include "Core/Exceptions.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Velmora::Core {

namespace {

// Constant-initialised, so registration below works whatever the order of static
// initialisation in other files.
TMessageManager::TFactory DefaultManagerFactory = nullptr;

std::unique_ptr<TMessageManager> CreateSynchronizedMessageManager()
{
    return std::make_unique<TVelmoraSynchronizedMessageManager>();
}

// Installed when the program starts, before anything asks for the default manager.
const bool SynchronizedManagerRegistered = (TMessageManager::SetDefaultManagerClass(&CreateSynchronizedMessageManager), true);

// These are offsets from the process's nice value, where a larger number yields more processor
// time to others.
int NiceOffset(TThreadPriority priority)
{
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 2;
    case tpLower:
        return 1;
    case tpNormal:
        return 0;
    case tpHigher:
        return -1;
    case tpHighest:
        return -2;
    case tpTimeCritical:
        return -3;
    }
    return 0;
}

// On Linux a nice value belongs to one thread, addressed by its kernel thread id.
void ApplyPriority(int threadId, TThreadPriority priority)
{
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure from a
    // real -1.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())); // the main thread's nice value
    if (base == -1 && errno != 0)
        return;
    // With a base of 5, tpLower gives 6; with a base of 10, tpIdle gives 29, which is cut to 19.
    const int nice = std::clamp(base + NiceOffset(priority), -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice); // refusal leaves the thread as it is
}

}

// One counter serves all message classes and starts at 1, so an id is not tied to a position in a
// list.
int TMessageManager::Add(TMessageClass messageClass, std::shared_ptr<TSubscription> subscription)
{
    subscription->Id = ++FLastId;
    FListeners[messageClass].push_back(subscription);
    return subscription->Id;
}

template <typename TPredicate>
void TMessageManager::Remove(TMessageClass messageClass, const TPredicate& matches)
{
    const auto list = FListeners.find(messageClass);
    if (list == FListeners.end())
        return;
    // Marking comes before erasing because a delivery under way holds its own copy of the list
    // with the same shared records; erasing alone would not stop it from calling the listener.
    auto& subscriptions = list->second;
    for (auto& subscription : subscriptions)
        if (matches(*subscription))
            subscription->Removed = true;
    std::erase_if(subscriptions, [](const auto& subscription) { return subscription->Removed; });
}

int TMessageManager::SubscribeToMessage(TMessageClass messageClass, TMessageListener listener)
{
    if (!listener)
        throw EArgumentNilException("AListener");
    auto subscription = std::make_shared<TSubscription>();
    subscription->Closure = std::move(listener);
    return Add(messageClass, std::move(subscription));
}

int TMessageManager::SubscribeToMessage(TMessageClass messageClass, TMessageListenerMethod listener)
{
    if (listener.Invoke == nullptr)
        throw EArgumentNilException("AListenerMethod");
    auto subscription = std::make_shared<TSubscription>();
    subscription->Method = listener;
    return Add(messageClass, std::move(subscription));
}

void TMessageManager::Unsubscribe(TMessageClass messageClass, const TMessageListener& listener, bool)
{
    // Closures match by pointer, not by content. Testing s.Closure first keeps a null listener
    // from matching method subscriptions, whose closure is null too.
    Remove(messageClass, [&](const TSubscription& s) { return s.Closure && s.Closure == listener; });
}

void TMessageManager::Unsubscribe(TMessageClass messageClass, TMessageListenerMethod listener, bool)
{
    // Closure subscriptions carry a default Method, which an empty listener would equal without
    // the first test. A listener subscribed twice loses both subscriptions here; removing by id
    // takes just one.
    Remove(messageClass, [&](const TSubscription& s) { return !s.Closure && s.Method == listener; });
}

void TMessageManager::Unsubscribe(TMessageClass messageClass, int subscriptionId, bool)
{
    Remove(messageClass, [&](const TSubscription& s) { return s.Id == subscriptionId; });
}

void TMessageManager::SendMessage(const void* sender, TMessage* message, bool dispose)
{
    // Ownership is taken before any return or throw, so a message to dispose is also freed when
    // nobody listens.
    std::unique_ptr<TMessage> owned(dispose ? message : nullptr);
    if (message == nullptr)
        throw EArgumentNilException("AMessage");
    // typeid of the object gives its run-time class, so listeners of a base class are not found.
    const auto list = FListeners.find(TMessageClass(typeid(*message)));
    if (list == FListeners.end())
        return;
    // A copy: listeners may subscribe and unsubscribe while the message is delivered.
    const TSubscriptionList subscriptions = list->second;
    for (const auto& subscription : subscriptions) {
        // The record is shared with the live list, so a removal by an earlier listener shows here.
        // A subscription added during delivery is not in the copy and waits for the next message.
        if (subscription->Removed)
            continue;
        if (subscription->Closure)
            (*subscription->Closure)(sender, *message);
        else
            subscription->Method.Invoke(subscription->Method.Instance, sender, *message);
    }
}

TMessageManager& TMessageManager::DefaultManager()
{
    // The factory is read once, when this static is initialised; later registrations leave the
    // existing manager in place.
    static const std::unique_ptr<TMessageManager> manager
        = DefaultManagerFactory != nullptr ? DefaultManagerFactory() : std::make_unique<TMessageManager>();
    return *manager;
}

void TMessageManager::SetDefaultManagerClass(TFactory factory)
{
    DefaultManagerFactory = factory;
}

int TVelmoraSynchronizedMessageManager::SubscribeToMessage(TMessageClass messageClass, TMessageListener listener)
{
    // The qualified call below runs the base version; an unqualified one would dispatch back to
    // this override.
    std::lock_guard lock(FMonitor);
    return TMessageManager::SubscribeToMessage(messageClass, std::move(listener));
}

int TVelmoraSynchronizedMessageManager::SubscribeToMessage(TMessageClass messageClass, TMessageListenerMethod listener)
{
    std::lock_guard lock(FMonitor);
    return TMessageManager::SubscribeToMessage(messageClass, listener);
}

void TVelmoraSynchronizedMessageManager::Unsubscribe(TMessageClass messageClass, const TMessageListener& listener, bool immediate)
{
    std::lock_guard lock(FMonitor);
    TMessageManager::Unsubscribe(messageClass, listener, immediate);
}

void TVelmoraSynchronizedMessageManager::Unsubscribe(TMessageClass messageClass, TMessageListenerMethod listener, bool immediate)
{
    std::lock_guard lock(FMonitor);
    TMessageManager::Unsubscribe(messageClass, listener, immediate);
}

void TVelmoraSynchronizedMessageManager::Unsubscribe(TMessageClass messageClass, int subscriptionId, bool immediate)
{
    std::lock_guard lock(FMonitor);
    TMessageManager::Unsubscribe(messageClass, subscriptionId, immediate);
}

void TVelmoraSynchronizedMessageManager::SendMessage(const void* sender, TMessage* message, bool dispose)
{
    std::lock_guard lock(FMonitor);
    TMessageManager::SendMessage(sender, message, dispose);
}

bool IsSynchronizedMessageManagerInstalled()
{
    (void)SynchronizedManagerRegistered;
    return dynamic_cast<TVelmoraSynchronizedMessageManager*>(&TMessageManager::DefaultManager()) != nullptr;
}

TVelmoraThread::TVelmoraThread(std::function<void()> work)
    : FWork(std::move(work))
{
}

TVelmoraThread::~TVelmoraThread()
{
    // Destroying a std::thread that is still joinable terminates the program, so the join has to
    // happen here.
    WaitFor();
}

void TVelmoraThread::SetPriority(TThreadPriority priority)
{
    // The lock pairs with the block at the start of the thread: either the thread reads the new
    // value when it starts, or its id is already published and the value is applied here. With id
    // 0 the value is just remembered.
    std::lock_guard lock(FPriorityLock);
    FPriority = priority;
    if (const int threadId = FThreadId.load(); threadId != 0)
        ApplyPriority(threadId, priority);
}

void TVelmoraThread::Start()
{
    // FStarted is never reset, so an object runs its work at most once, even after WaitFor.
    if (FStarted)
        throw EInvalidOperation("Thread already started");
    FStarted = true;
    FThread = std::thread([this] {
        {
            // This scope closes before the work begins; otherwise SetPriority would block for the
            // whole run.
            std::lock_guard lock(FPriorityLock);
            FThreadId = static_cast<int>(gettid());
            ApplyPriority(FThreadId, FPriority);
        }
        try {
            if (FWork)
                FWork();
        } catch (...) {
            // An exception leaving a std::thread function would terminate the program. It is kept
            // for the owner, who should read it after WaitFor.
            FFatalException = std::current_exception();
        }
        // The kernel can reuse a thread id once the thread has ended, so later priority changes
        // must no longer see it.
        FThreadId = 0;
    });
}

void TVelmoraThread::WaitFor()
{
    // Not joinable means never started or already joined, so repeated calls do nothing.
    if (FThread.joinable())
        FThread.join();
}

void LowerWorkerThreadPriority(TVelmoraThread* thread)
{
    if (thread != nullptr)
        thread->SetPriority(tpLower);
}

}
