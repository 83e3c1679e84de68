#pragma once

// The publish/subscribe message manager through which components broadcast
// notifications (style and theme changes, the program's own broadcasts), its serialised
// form that the program installs as the default manager, and worker threads whose
// priority is set before they start.
//
// TMessageManager on its own is not safe when several threads subscribe, unsubscribe
// or send at once. TVelmoraSynchronizedMessageManager serialises every operation on
// one re-entrant lock, so a listener may itself subscribe, unsubscribe or send on the
// thread that delivers to it. A listener runs while that lock is held: it must not wait
// for another thread that uses the manager.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Velmora::Core {

// Base of every message. A message is delivered to the listeners of its exact class.
class TMessage {
public:
    virtual ~TMessage() = default;
};

using TMessageClass = std::type_index;

template <typename TMessageType>
TMessageClass MessageClassOf()
{
    return TMessageClass(typeid(TMessageType));
}

using TMessageListenerFunction = std::function<void(const void* sender, const TMessage& message)>;
// A listener closure; its identity is the shared object, so the same closure can be
// unsubscribed again.
using TMessageListener = std::shared_ptr<const TMessageListenerFunction>;

inline TMessageListener MakeMessageListener(TMessageListenerFunction function)
{
    return std::make_shared<const TMessageListenerFunction>(std::move(function));
}

// A listener method: an object and one of its member functions, comparable by both.
struct TMessageListenerMethod {
    void* Instance = nullptr;
    void (*Invoke)(void* instance, const void* sender, const TMessage& message) = nullptr;

    bool operator==(const TMessageListenerMethod&) const = default;
};

// ListenerMethod<&TView::OnThemeChanged>(view) for a method
// void TView::OnThemeChanged(const void* sender, const TMessage& message).
template <auto Method, typename TObject>
TMessageListenerMethod ListenerMethod(TObject* instance)
{
    return { instance, [](void* object, const void* sender, const TMessage& message) {
                (static_cast<TObject*>(object)->*Method)(sender, message);
            } };
}

class TMessageManager {
public:
    TMessageManager() = default;
    virtual ~TMessageManager() = default;
    TMessageManager(const TMessageManager&) = delete;
    TMessageManager& operator=(const TMessageManager&) = delete;

    // Each returns the subscription identifier.
    virtual int SubscribeToMessage(TMessageClass messageClass, TMessageListener listener);
    virtual int SubscribeToMessage(TMessageClass messageClass, TMessageListenerMethod listener);
    // A removed listener receives nothing more, also not the rest of a delivery that is
    // under way; `immediate` makes no further difference here, since deliveries walk a
    // copy of the listener list.
    virtual void Unsubscribe(TMessageClass messageClass, const TMessageListener& listener, bool immediate = false);
    virtual void Unsubscribe(TMessageClass messageClass, TMessageListenerMethod listener, bool immediate = false);
    virtual void Unsubscribe(TMessageClass messageClass, int subscriptionId, bool immediate = false);
    // Delivers the message to every listener of its class, in subscription order; with
    // `dispose` the manager deletes the message afterwards, also when a listener throws
    // (the error then passes on to the caller).
    virtual void SendMessage(const void* sender, TMessage* message, bool dispose = true);

    // The process's default manager, created on first use from the registered class.
    static TMessageManager& DefaultManager();
    using TFactory = std::unique_ptr<TMessageManager> (*)();
    // Registers the class of the default manager; has effect only before first use.
    static void SetDefaultManagerClass(TFactory factory);

private:
    struct TSubscription {
        int Id = 0;
        TMessageListener Closure;
        TMessageListenerMethod Method;
        bool Removed = false;
    };
    using TSubscriptionList = std::vector<std::shared_ptr<TSubscription>>;

    int Add(TMessageClass messageClass, std::shared_ptr<TSubscription> subscription);
    template <typename TPredicate>
    void Remove(TMessageClass messageClass, const TPredicate& matches);

    std::unordered_map<TMessageClass, TSubscriptionList> FListeners;
    int FLastId = 0;
};

class TVelmoraSynchronizedMessageManager : public TMessageManager {
public:
    int SubscribeToMessage(TMessageClass messageClass, TMessageListener listener) override;
    int SubscribeToMessage(TMessageClass messageClass, TMessageListenerMethod listener) override;
    void Unsubscribe(TMessageClass messageClass, const TMessageListener& listener, bool immediate = false) override;
    void Unsubscribe(TMessageClass messageClass, TMessageListenerMethod listener, bool immediate = false) override;
    void Unsubscribe(TMessageClass messageClass, int subscriptionId, bool immediate = false) override;
    void SendMessage(const void* sender, TMessage* message, bool dispose = true) override;

private:
    std::recursive_mutex FMonitor;
};

// Whether the default manager (created now if need be) is the serialised one. Start-up
// stops when it is not.
bool IsSynchronizedMessageManagerInstalled();

enum TThreadPriority : uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};

// A thread that is created first and started later, so that its priority can be set
// before it runs. Priorities are nice values relative to the process: one step is one
// nice level. Raising a priority above the process's needs CAP_SYS_NICE; without it the
// thread runs at normal priority.
class TVelmoraThread {
public:
    explicit TVelmoraThread(std::function<void()> work);
    // Waits for a started thread to end.
    ~TVelmoraThread();
    TVelmoraThread(const TVelmoraThread&) = delete;
    TVelmoraThread& operator=(const TVelmoraThread&) = delete;

    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const { return FPriority.load(); }
    void Start();
    void WaitFor();
    bool Started() const { return FStarted; }
    // What the work threw, if it threw.
    std::exception_ptr FatalException() const { return FFatalException; }

private:
    std::function<void()> FWork;
    std::thread FThread;
    std::atomic<TThreadPriority> FPriority { tpNormal };
    std::atomic<int> FThreadId { 0 };
    std::mutex FPriorityLock;
    bool FStarted = false;
    std::exception_ptr FFatalException;
};

// Lowers a worker thread one step below normal before it starts; no thread, nothing.
void LowerWorkerThreadPriority(TVelmoraThread* thread);

}
