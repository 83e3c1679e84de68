#pragma once

// A depth probe for readers of nested outside input: runs the work on a thread whose
// stack is small (by default 512 KB), so a reader that recurses once per nesting level
// overflows it on an input of a few thousand levels instead of needing inputs of many
// megabytes. Exceptions of the work come back to the caller.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace Velmora::Infrastructure::Testing {

inline void RunOnSmallStack(const std::function<void()>& AWork, size_t AStackBytes = 512 * 1024)
{
    struct TCall {
        const std::function<void()>* Work;
        std::exception_ptr Error;
    } call {&AWork, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, AStackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* AArgument) -> void* {
            auto* c = static_cast<TCall*>(AArgument);
            try {
                (*c->Work)();
            } catch (...) {
                c->Error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        throw std::runtime_error("no thread for the depth probe");
    pthread_join(thread, nullptr);
    if (call.Error)
        std::rethrow_exception(call.Error);
}

}
