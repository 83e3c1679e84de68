#pragma once

// The work limit of one prepare-time script pass. Mail and pages are hostile input, so
// one pass draws every script character, task and unit of work from a single budget,
// and stops when the budget runs out or its deadline passes. The clock is injected so
// that a test decides when the deadline has passed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace HtmlViewer {

// The number of UTF-16 code units the UTF-8 text AText encodes (invalid bytes count as
// one unit each).
size_t Utf16UnitCount(std::string_view AText);

class TScriptWorkBudget {
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<int64_t()>;

    static constexpr size_t MaxScriptUnits = 256 * 1024; // UTF-16 units of script per message
    static constexpr int32_t MaxTasks = 4096;
    static constexpr int64_t MaxSteps = 1000000;
    static constexpr int64_t DeadlineMs = 200;
    // The longest string, in UTF-16 units, one script operation may build.
    static constexpr size_t MaxStringUnits = 65536;

    // Without a clock the steady clock of the process is read.
    explicit TScriptWorkBudget(TClock AClock = {}, int64_t ADeadlineMs = DeadlineMs);

    // Each answers false once the budget is spent; after that every call answers false.
    bool DrawScriptText(std::string_view AText);
    bool DrawTasks(size_t ACount);
    bool DrawSteps(int64_t ACount);

    bool Exhausted() const { return FExhausted; }
    // False once the budget is spent or its deadline has passed; draws nothing.
    bool Check() { return !FExhausted && CheckDeadline(); }
    int64_t StepsDrawn() const { return FSteps; }

private:
    bool CheckDeadline();

    TClock FClock;
    int64_t FDeadlineMs = DeadlineMs;
    int64_t FStartMs = 0;
    size_t FScriptUnits = 0;
    size_t FTasks = 0;
    int64_t FSteps = 0;
    bool FExhausted = false;
};

}
