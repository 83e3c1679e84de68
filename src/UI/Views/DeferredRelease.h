#pragma once

// Frees large containers on a background thread. A snapshot of 100,000 messages holds
// about half a million heap blocks; freeing them where the snapshot is replaced would keep
// the user-interface thread busy for longer than the replacement itself. Small containers
// are freed at once, where the thread switch would cost more than the work.

#include <functional>
#include <memory>
#include <utility>

namespace Velmora::UI {

// Runs AWork (which destroys what it owns) on the release thread; waits for nothing.
void RunReleaseInBackground(std::function<void()> AWork);
// Blocks until everything handed over so far is freed (for tests and benchmarks).
void WaitForBackgroundReleases();

template <typename TContainer>
void ReleaseInBackground(TContainer&& AContainer, size_t AInlineBelow = 2048)
{
    if (AContainer.size() < AInlineBelow) {
        TContainer discarded = std::move(AContainer);
        return;
    }
    auto holder = std::make_shared<TContainer>(std::move(AContainer));
    RunReleaseInBackground([holder = std::move(holder)]() mutable { holder.reset(); });
}

}
