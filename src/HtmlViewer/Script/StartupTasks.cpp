/*
 * Finds three written forms of registration in a script's text, copies their handler bodies out as
 * tasks and returns the text without them. ExtractSimpleStartupTasks runs StartupFindAll once per
 * form: it finds the name, lets a callback check what stands between name and handler, and asks
 * its own TStartupScanner for both ends of the body. Each search reads the whole, unchanged text,
 * so a registration inside another one's body is found too and the collected ranges may nest. They
 * are therefore sorted and merged before the remaining text is put together.
 */
#include "HtmlViewer/Script/StartupTasks.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace HtmlViewer {

namespace {

constexpr size_t StartupNoMatch = std::string_view::npos;

bool StartupIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char StartupLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t StartupSkipBlanks(std::string_view AText, size_t AAt)
{
    while (AAt < AText.size() && StartupIsBlank(AText[AAt]))
        ++AAt;
    return AAt;
}

// True when the lower-case word AWord stands at AAt, in any letter case.
bool StartupWordAt(std::string_view AText, size_t AAt, std::string_view AWord)
{
    // AAt may lie past the end, so that is tested first; the unsigned subtraction would otherwise
    // wrap to a huge length and the loop would read out of range.
    if (AAt > AText.size() || AText.size() - AAt < AWord.size())
        return false;
    for (size_t i = 0; i < AWord.size(); ++i)
        if (StartupLowerAscii(AText[AAt + i]) != AWord[i])
            return false;
    return true;
}

size_t StartupFindWord(std::string_view AText, size_t AFrom, std::string_view AWord)
{
    // Adding on the left instead of subtracting on the right means that a text shorter than AWord
    // gives no round at all, where a difference would wrap.
    for (size_t at = AFrom; at + AWord.size() <= AText.size(); ++at)
        if (StartupWordAt(AText, at, AWord))
            return at;
    return StartupNoMatch;
}

enum class TStartupTail { Call, TimerCall };

// One search over a block. The searches ask for positions that only grow, so each
// remembers its last answer: every character is looked at a bounded number of times.
class TStartupScanner {
public:
    TStartupScanner(std::string_view AText, TStartupTail ATail) : FText(AText), FTail(ATail) {}

    // The first ')' at or after AFrom.
    size_t NextParen(size_t AFrom)
    {
        // The remembered ')' also answers for starts between the old start and itself, as no other
        // lies there: after a search from 10 that found 25, a question from 18 gives 25 and one
        // from 26 searches again. A remembered failure holds for later starts as well.
        if (FParenKnown && AFrom >= FParenFrom && (FParen == StartupNoMatch || FParen >= AFrom))
            return FParen;
        FParenFrom = AFrom;
        FParen = FText.find(')', AFrom);
        FParenKnown = true;
        return FParen;
    }

    // The first '}' at or after AFrom that the tail of the form follows; ATailEnd is
    // where the match ends, ADelay the timer's digits.
    size_t NextCloser(size_t AFrom, size_t& ATailEnd, std::string_view& ADelay)
    {
        // Same rule as in NextParen, but the end and the delay belong to the remembered brace and
        // have to be handed out with it.
        if (FCloserKnown && AFrom >= FCloserFrom && (FCloser == StartupNoMatch || FCloser >= AFrom)) {
            ATailEnd = FCloserEnd;
            ADelay = FCloserDelay;
            return FCloser;
        }
        FCloserFrom = AFrom;
        FCloserKnown = true;
        FCloser = StartupNoMatch;
        for (size_t at = FText.find('}', AFrom); at != StartupNoMatch; at = FText.find('}', at + 1)) {
            // A '}' without a fitting tail counts as part of the body. In "{ if (a) { b(); } c();
            // })" the first one is followed by c, so the second one closes the body.
            if (TailAfter(at + 1, FCloserEnd, FCloserDelay)) {
                FCloser = at;
                break;
            }
        }
        ATailEnd = FCloserEnd;
        ADelay = FCloserDelay;
        return FCloser;
    }

    // The handler from AAt: "function (...)" or "(...) =>", blanks, "{". The position
    // after the brace, or StartupNoMatch; AStop is set when no later start can match.
    size_t HandlerBody(size_t AAt, bool& AStop)
    {
        size_t at = AAt;
        if (StartupWordAt(FText, at, "function")) {
            // Past the eight letters of the word only blanks may come before '(', so a function
            // with a name of its own is no match.
            at = StartupSkipBlanks(FText, at + 8);
            if (at >= FText.size() || FText[at] != '(')
                return StartupNoMatch;
            const size_t close = NextParen(at + 1);
            if (close == StartupNoMatch) {
                // Later names lie further right, so without a ')' from here on none of them can
                // have a parameter list either.
                AStop = true;
                return StartupNoMatch;
            }
            at = close + 1;
        } else if (at < FText.size() && FText[at] == '(') {
            const size_t close = NextParen(at + 1);
            if (close == StartupNoMatch) {
                AStop = true;
                return StartupNoMatch;
            }
            // The first ')' ends the parameters, whatever they hold: "(a = f()) => {" is no match,
            // because a second ')' stands where "=>" is expected.
            at = StartupSkipBlanks(FText, close + 1);
            if (!StartupWordAt(FText, at, "=>"))
                return StartupNoMatch;
            at += 2;
        } else
            return StartupNoMatch;
        at = StartupSkipBlanks(FText, at);
        if (at >= FText.size() || FText[at] != '{')
            return StartupNoMatch;
        return at + 1;
    }

private:
    // Checks what follows a '}' and sets AEnd only on success; ADelay is cleared at each try. For
    // the timer tail "}, 250);" the delay becomes "250" and AEnd points just past the semicolon.
    bool TailAfter(size_t AAt, size_t& AEnd, std::string_view& ADelay)
    {
        size_t at = StartupSkipBlanks(FText, AAt);
        ADelay = {};
        if (FTail == TStartupTail::TimerCall) {
            if (at >= FText.size() || FText[at] != ',')
                return false;
            at = StartupSkipBlanks(FText, at + 1);
            const size_t digits = at;
            while (at < FText.size() && FText[at] >= '0' && FText[at] <= '9')
                ++at;
            // A timer needs its delay written in digits; with a name or an expression there, the
            // form does not match and the text stays.
            if (at == digits)
                return false;
            ADelay = FText.substr(digits, at - digits);
            at = StartupSkipBlanks(FText, at);
        }
        if (at >= FText.size() || FText[at] != ')')
            return false;
        at = StartupSkipBlanks(FText, at + 1);
        if (at < FText.size() && FText[at] == ';')
            ++at;
        AEnd = at;
        return true;
    }

    std::string_view FText;
    TStartupTail FTail;
    bool FParenKnown = false;
    size_t FParenFrom = 0;
    size_t FParen = StartupNoMatch;
    bool FCloserKnown = false;
    size_t FCloserFrom = 0;
    size_t FCloser = StartupNoMatch;
    size_t FCloserEnd = 0;
    std::string_view FCloserDelay;
};

// Start and End bound the text to cut, End exclusive. Body and Delay are views into the searched
// text and live no longer than it does.
struct TStartupMatch {
    size_t Start = 0;
    size_t End = 0;
    std::string_view Body;
    std::string_view Delay;
};

// Where a receiver prefix "window." or "document." (blanks allowed around the dot)
// that ends at ANameAt begins, no earlier than AFloor; ANameAt without one.
size_t StartupPrefixStart(std::string_view AText, size_t ANameAt, size_t AFloor, bool AAllowDocument)
{
    size_t at = ANameAt;
    while (at > AFloor && StartupIsBlank(AText[at - 1]))
        --at;
    if (at <= AFloor || AText[at - 1] != '.')
        return ANameAt;
    --at;
    while (at > AFloor && StartupIsBlank(AText[at - 1]))
        --at;
    // Comparing with AFloor + 6 keeps at - 6 from wrapping and from reaching into the match
    // before. In "window.setTimeout" the name is at 7 and the dot at 6, so the result is 0.
    if (at >= AFloor + 6 && StartupWordAt(AText, at - 6, "window"))
        return at - 6;
    if (AAllowDocument && at >= AFloor + 8 && StartupWordAt(AText, at - 8, "document"))
        return at - 8;
    return ANameAt;
}

// All matches of one registration form, left to right, none overlapping the one before.
template <typename TOpening>
std::vector<TStartupMatch> StartupFindAll(std::string_view AText, std::string_view AName, TStartupTail ATail,
    bool AAllowDocument, TOpening AOpening)
{
    std::vector<TStartupMatch> matches;
    // One scanner for each form, because a remembered '}' is right for one kind of tail only.
    TStartupScanner scanner(AText, ATail);
    size_t floor = 0;
    size_t from = 0;
    while (true) {
        const size_t name = StartupFindWord(AText, from, AName);
        if (name == StartupNoMatch)
            break;
        // After a failed try the search goes on one character further; after a match it jumps to
        // the match's end, which also becomes the floor for the next prefix.
        from = name + 1;
        bool stop = false;
        const size_t handler = AOpening(name + AName.size(), stop);
        size_t body = handler == StartupNoMatch ? StartupNoMatch : scanner.HandlerBody(handler, stop);
        if (stop)
            break;
        if (body == StartupNoMatch)
            continue;
        size_t end = 0;
        std::string_view delay;
        const size_t closer = scanner.NextCloser(body, end, delay);
        if (closer == StartupNoMatch)
            break; // no later start can find its closing text either
        TStartupMatch match;
        match.Start = StartupPrefixStart(AText, name, floor, AAllowDocument);
        match.End = end;
        match.Body = AText.substr(body, closer - body);
        match.Delay = delay;
        matches.push_back(match);
        floor = end;
        from = end;
    }
    return matches;
}

// "(" then blanks; the position after them.
size_t StartupOpenCall(std::string_view AText, size_t AAt)
{
    AAt = StartupSkipBlanks(AText, AAt);
    if (AAt >= AText.size() || AText[AAt] != '(')
        return StartupNoMatch;
    return StartupSkipBlanks(AText, AAt + 1);
}

// The delay digits as a 32-bit signed value; false when they do not fit.
bool StartupReadDelay(std::string_view ADigits, int32_t& AValue)
{
    int64_t value = 0;
    for (const char c : ADigits) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however many digits there
        // are. "2147483647" is accepted and "2147483648" is refused.
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    AValue = static_cast<int32_t>(value);
    return true;
}

}

void ExtractSimpleStartupTasks(std::string_view AScriptText, std::vector<TSimpleScriptTask>& ATasks,
    int32_t& ANextSequence, std::string& ARemainingText)
{
    const std::string_view text = AScriptText;
    std::vector<std::pair<size_t, size_t>> ranges;

    const auto loaded = StartupFindAll(text, "addeventlistener", TStartupTail::Call, true, [&](size_t AAt, bool&) {
        size_t at = StartupOpenCall(text, AAt);
        if (at == StartupNoMatch || at >= text.size() || (text[at] != '\'' && text[at] != '"'))
            return StartupNoMatch;
        const char quote = text[at];
        // The event name has 16 letters, so with the opening quote at position at, the closing one
        // must stand at at + 17 and be of the same kind.
        if (!StartupWordAt(text, at + 1, "domcontentloaded") || at + 17 >= text.size() || text[at + 17] != quote)
            return StartupNoMatch;
        at = StartupSkipBlanks(text, at + 18);
        if (at >= text.size() || text[at] != ',')
            return StartupNoMatch;
        return StartupSkipBlanks(text, at + 1);
    });
    const auto opening = [&](size_t AAt, bool&) { return StartupOpenCall(text, AAt); };
    const auto micro = StartupFindAll(text, "queuemicrotask", TStartupTail::Call, false, opening);
    const auto timers = StartupFindAll(text, "settimeout", TStartupTail::TimerCall, false, opening);

    const auto take = [&](const std::vector<TStartupMatch>& AMatches, TSimpleScriptTaskKind AKind) {
        for (const auto& match : AMatches) {
            // Noted before the delay is judged, as the range must be cut in either case. A timer
            // that is passed over uses up no sequence number.
            ranges.emplace_back(match.Start, match.End);
            int32_t due = 0;
            if (AKind == sstTimer && !StartupReadDelay(match.Delay, due))
                continue; // never due: cut out, but no task
            TSimpleScriptTask task;
            task.BodyText = std::string(match.Body);
            task.DueTimeMs = due;
            task.Kind = AKind;
            task.Sequence = ANextSequence++;
            ATasks.push_back(std::move(task));
        }
    };
    take(loaded, sstDomContentLoaded);
    take(micro, sstMicrotask);
    take(timers, sstTimer);

    if (ranges.empty()) {
        ARemainingText.assign(text);
        return;
    }
    std::sort(ranges.begin(), ranges.end());
    std::string remaining;
    remaining.reserve(text.size());
    size_t at = 0;
    for (const auto& [start, end] : ranges) {
        if (start > at)
            remaining.append(text.substr(at, start - at));
        // With the nested ranges 0-50 and 10-30, the second must not pull the position back to 30,
        // or the text from 30 to 50 would come out after all.
        at = std::max(at, end);
    }
    if (at < text.size())
        remaining.append(text.substr(at));
    // The result is built in a local and moved in last, so the text stays readable up to here even
    // if AScriptText is a view of ARemainingText.
    ARemainingText = std::move(remaining);
}

}
