/*
 * Turns clicks and typed text into new option values and keeps no state between calls. The
 * security toggles split the mode into two flags, flip one and join them again. A delay is shown
 * and typed as local time but stored as UTC: the proposal converts one way, the applied answer is
 * parsed, compared with the local present and converted back.
 */
#include "UI/Compose/ComposeOptions.h"

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"

#include <cctype>
#include <cstdio>

namespace Velmora::UI {

namespace {

bool ComposeSignFlag(Domain::TMailSecurityMode AMode) { return AMode == Domain::msmSign || AMode == Domain::msmSignAndEncrypt; }
bool ComposeEncryptFlag(Domain::TMailSecurityMode AMode) { return AMode == Domain::msmEncrypt || AMode == Domain::msmSignAndEncrypt; }

Domain::TMailSecurityMode ComposeModeOf(bool ASign, bool AEncrypt)
{
    // The combined case comes first, since a test for signing alone would match too and drop the
    // encryption.
    if (ASign && AEncrypt)
        return Domain::msmSignAndEncrypt;
    if (ASign)
        return Domain::msmSign;
    if (AEncrypt)
        return Domain::msmEncrypt;
    return Domain::msmNone;
}

// Digits at AAt, at least AMin and at most AMax of them.
bool ComposeReadNumber(const std::string& AText, size_t& AAt, size_t AMin, size_t AMax, int& AValue)
{
    size_t count = 0;
    AValue = 0;
    // Reading stops at AMax digits, which bounds the value and leaves a surplus digit for the next
    // separator check to reject: "123.01.2025" yields 12, then fails on the 3. The cast keeps
    // isdigit defined for bytes above 127.
    while (AAt < AText.size() && count < AMax && std::isdigit(static_cast<unsigned char>(AText[AAt]))) {
        AValue = AValue * 10 + (AText[AAt] - '0');
        ++AAt;
        ++count;
    }
    return count >= AMin;
}

bool ComposeReadChar(const std::string& AText, size_t& AAt, char AChar)
{
    if (AAt >= AText.size() || AText[AAt] != AChar)
        return false;
    ++AAt;
    return true;
}

}

Domain::TMailSecurityMode ComposeToggleSign(Domain::TMailSecurityMode AMode)
{
    // Signing off from msmSignAndEncrypt leaves msmEncrypt; signing on from msmNone gives msmSign.
    return ComposeModeOf(!ComposeSignFlag(AMode), ComposeEncryptFlag(AMode));
}

Domain::TMailSecurityMode ComposeToggleEncrypt(Domain::TMailSecurityMode AMode)
{
    return ComposeModeOf(ComposeSignFlag(AMode), !ComposeEncryptFlag(AMode));
}

bool ComposeSignChecked(Domain::TMailSecurityMode AMode) { return ComposeSignFlag(AMode); }
bool ComposeEncryptChecked(Domain::TMailSecurityMode AMode) { return ComposeEncryptFlag(AMode); }

Domain::TMailPriority ComposeToggleHighPriority(Domain::TMailPriority APriority)
{
    return APriority == Domain::mpHigh ? Domain::mpNormal : Domain::mpHigh;
}

Domain::TMailPriority ComposeToggleLowPriority(Domain::TMailPriority APriority)
{
    // A high priority goes straight to low, as one value holds both choices.
    return APriority == Domain::mpLow ? Domain::mpNormal : Domain::mpLow;
}

std::string ComposeFormatDelay(Core::TDateTime ALocal)
{
    const Core::TDateTimeParts parts = ALocal.Decode();
    char buffer[32];
    // Seconds are left out, so 14:30:45 is shown as 14:30.
    std::snprintf(buffer, sizeof(buffer), "%02d.%02d.%04d %02d:%02d", parts.Day, parts.Month, parts.Year, parts.Hour, parts.Minute);
    return buffer;
}

bool ComposeTryParseDelay(const std::string& AText, Core::TDateTime& ALocal)
{
    const std::string text = Core::TrimCopy(AText);
    size_t at = 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!ComposeReadNumber(text, at, 1, 2, day) || !ComposeReadChar(text, at, '.') || !ComposeReadNumber(text, at, 1, 2, month)
        || !ComposeReadChar(text, at, '.') || !ComposeReadNumber(text, at, 4, 4, year))
        return false;
    if (at >= text.size() || text[at] != ' ')
        return false;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (!ComposeReadNumber(text, at, 1, 2, hour) || !ComposeReadChar(text, at, ':') || !ComposeReadNumber(text, at, 2, 2, minute))
        return false;
    if (at < text.size() && (!ComposeReadChar(text, at, ':') || !ComposeReadNumber(text, at, 2, 2, second)))
        return false;
    // Text after the time is refused here. The day has no upper limit yet, because that depends on
    // month and year.
    if (at != text.size() || year < 1900 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    try {
        const Core::TDateTime value = Core::TDateTime::Encode(year, month, day, hour, minute, second);
        // A day the month lacks, such as 31.02., fails whether Encode raises or carries it into
        // March. ALocal is written only after this check.
        if (value.Decode().Day != day)
            return false;
        ALocal = value;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string ComposeProposedDelay(Core::TDateTime ADeferredUntilUtc, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone)
{
    // A time at or before the epoch counts as no delay, like None.
    if (!ADeferredUntilUtc.IsNone() && ADeferredUntilUtc.MillisecondsSinceEpoch() > 0)
        return ComposeFormatDelay(AZone.UtcToLocal(ADeferredUntilUtc));
    return ComposeFormatDelay(AZone.UtcToLocal(ANowUtc).AddHours(1));
}

TComposeDelayResult ComposeApplyDelay(const std::string& AAnswer, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone,
    Core::TDateTime& ADeferredUntilUtc)
{
    if (Core::Trim(AAnswer).empty()) {
        ADeferredUntilUtc = Core::TDateTime::None();
        return cdrCleared;
    }
    Core::TDateTime local;
    if (!ComposeTryParseDelay(AAnswer, local))
        return cdrInvalid;
    // The current minute is already past: at 14:30:20 the answer "14:30" means 14:30:00 and gives
    // cdrPast.
    if (local <= AZone.UtcToLocal(ANowUtc))
        return cdrPast;
    ADeferredUntilUtc = AZone.LocalToUtc(local, Domain::ltrRejectSkipped);
    return cdrSet;
}

}
