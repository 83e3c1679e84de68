#pragma once

// The single-instance guard: one running program per user session and start mode.
//
// A name stands for an exclusive lock that lives as long as the process holds it. On
// Linux that is flock(2) on a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR/velmora-<name>.lock, the name's separators and other characters
// outside [A-Za-z0-9._{}-] written as "_"); without a usable runtime folder a private
// 0700 folder "velmora-<uid>" in the temporary folder serves, used only when this user
// owns it. The kernel drops the lock with the process, so a crash (even kill -9) never
// blocks the next start. The lock file itself stays; only the lock counts.

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TBrimvaleSingleInstanceGuard {
public:
    // Keeps the trimmed name; a blank one raises EArgumentException
    // "Der Instanzname darf nicht leer sein.". Opens nothing yet.
    explicit TBrimvaleSingleInstanceGuard(std::string_view AMutexName);
    // Releases the lock when it is held.
    ~TBrimvaleSingleInstanceGuard();
    TBrimvaleSingleInstanceGuard(const TBrimvaleSingleInstanceGuard&) = delete;
    TBrimvaleSingleInstanceGuard& operator=(const TBrimvaleSingleInstanceGuard&) = delete;

    // True when this guard holds the name (also on a second call); false when another
    // process holds it (nothing stays open then). A lock file that cannot be created or
    // locked for another reason raises EInOutError with the operating system's message.
    bool TryAcquire();

    bool Acquired() const { return FAcquired; }
    const std::string& MutexName() const { return FMutexName; }
    // The lock file that stands for the name.
    std::string LockFileName() const;

private:
    int FHandle = -1;
    bool FAcquired = false;
    std::string FMutexName;
};

// The lock file name's part for a mutex name: "Local\Tervane.X" gives "Local_Tervane.X".
std::string SingleInstanceFileStem(std::string_view AMutexName);

}
