/*
 * Counts text, tasks and steps against fixed limits and watches a deadline measured from
 * construction. Each draw adds first and then tests, and one shared flag, once set, refuses all
 * later draws of every kind.
 */
#include "HtmlViewer/Script/ScriptBudget.h"

#include <chrono>

namespace HtmlViewer {

size_t Utf16UnitCount(std::string_view AText)
{
    size_t units = 0;
    for (const char c : AText) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so a two-byte letter counts one and a
        // four-byte sequence two.
        if ((byte & 0xC0) != 0x80)
            ++units;
        if (byte >= 0xF0 && byte <= 0xF4)
            ++units; // a four-byte sequence is a surrogate pair
    }
    return units;
}

namespace {

int64_t ScriptBudgetSteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

TScriptWorkBudget::TScriptWorkBudget(TClock AClock, int64_t ADeadlineMs)
    : FClock(AClock ? std::move(AClock) : TClock(ScriptBudgetSteadyMilliseconds))
    , FDeadlineMs(ADeadlineMs)
{
    FStartMs = FClock();
}

bool TScriptWorkBudget::CheckDeadline()
{
    // A flag already set skips the clock. With the default of 200 ms, 200 still passes and 201
    // does not.
    if (!FExhausted && FClock() - FStartMs > FDeadlineMs)
        FExhausted = true;
    return !FExhausted;
}

bool TScriptWorkBudget::DrawScriptText(std::string_view AText)
{
    if (FExhausted)
        return false;
    FScriptUnits += Utf16UnitCount(AText);
    if (FScriptUnits > MaxScriptUnits)
        FExhausted = true;
    return CheckDeadline();
}

bool TScriptWorkBudget::DrawTasks(size_t ACount)
{
    if (FExhausted)
        return false;
    FTasks += ACount;
    if (FTasks > static_cast<size_t>(MaxTasks))
        FExhausted = true;
    return CheckDeadline();
}

bool TScriptWorkBudget::DrawSteps(int64_t ACount)
{
    if (FExhausted)
        return false;
    // The refused draw is counted too, so StepsDrawn can end above MaxSteps.
    FSteps += ACount;
    if (FSteps > MaxSteps)
        FExhausted = true;
    return CheckDeadline();
}

}
