/*
 * Turns the query text of a search folder into terms and evaluates them in two ways.
 * ParseSearchFolderQuery makes one term of each blank-separated part; SearchFolderQueryHolds tests
 * the terms against a message in memory, and SearchFolderStoreFilter translates the same terms
 * into a filter for the mail store. Category and attachment names are not part of that filter and
 * are decided only in memory, so a change to one evaluation has to be checked against the other.
 * Search values are folded once while parsing, message texts by the same function when they are
 * compared. SearchFolderPrefilterText works on the raw query instead and collects its plain words.
 */
#include "Application/SearchFolders/SearchFolderQuery.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <unicode/unistr.h>

#include <array>

namespace Velmora::Application {

namespace {

// Only AText is lowered, so APrefix must be given in lower case; a capital letter in it could
// never match.
bool StartsWithIgnoringCase(std::string_view AText, std::string_view APrefix)
{
    if (AText.size() < APrefix.size())
        return false;
    for (size_t i = 0; i < APrefix.size(); ++i)
        if (Core::AsciiToLower(AText[i]) != APrefix[i])
            return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view AText, std::string_view AWord)
{
    return AText.size() == AWord.size() && StartsWithIgnoringCase(AText, AWord);
}

// The parts are views into AText, which must outlive them. Only the blank separates: a tab stays
// inside its part, and quotation marks do not hold words together.
std::vector<std::string_view> SplitAtBlanks(std::string_view AText)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= AText.size()) {
        size_t end = AText.find(' ', start);
        if (end == std::string_view::npos)
            end = AText.size();
        // Skips the empty piece between neighbouring blanks: "a  b" gives "a" and "b". At the end
        // of the text, start moves to size + 1 and ends the loop.
        if (end > start)
            parts.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Reads exactly ACount decimal digits at AOffset.
bool ReadDigits(std::string_view AText, size_t& AOffset, size_t ACount, int& AValue)
{
    // On failure neither AOffset nor AValue is changed.
    if (AOffset + ACount > AText.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < ACount; ++i) {
        char c = AText[AOffset + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    AOffset += ACount;
    AValue = value;
    return true;
}

// Moves on only after a match, so callers can try several characters in turn at the same offset.
bool TakeChar(std::string_view AText, size_t& AOffset, char AChar)
{
    if (AOffset < AText.size() && AText[AOffset] == AChar) {
        ++AOffset;
        return true;
    }
    return false;
}

// Prefix includes its colon or comparison sign, so its length is also where the value begins.
struct TKeyword {
    std::string_view Prefix;
    TSearchFolderTermKind Kind;
};

// Prefix keywords, in the order in which they are tried.
constexpr std::array<TKeyword, 11> PrefixKeywords {{
    {"from:", sftFrom},
    {"to:", sftTo},
    {"subject:", sftSubject},
    {"body:", sftBody},
    {"category:", sftCategory},
    {"isread:", sftIsRead},
    {"isflagged:", sftIsFlagged},
    {"hasattachments:", sftHasAttachments},
    {"importance:", sftImportance},
    {"received>=", sftReceivedFrom},
    {"received<=", sftReceivedTo},
}};

// The order of the tests decides the meaning: fixed words first, then the prefixes, then any other
// part with a colon, and plain words last. The received prefixes contain no colon and would end as
// plain words if they were not tested before that.
TSearchFolderTerm ParseTerm(std::string_view APart)
{
    TSearchFolderTerm term;
    if (EqualsIgnoringCase(APart, "is:unread"))
        term.Kind = sftUnread;
    else if (EqualsIgnoringCase(APart, "is:read"))
        term.Kind = sftRead;
    else if (EqualsIgnoringCase(APart, "is:flagged"))
        term.Kind = sftFlagged;
    else if (EqualsIgnoringCase(APart, "has:attachment") || EqualsIgnoringCase(APart, "has:attachments"))
        term.Kind = sftHasAttachment;
    else if (EqualsIgnoringCase(APart, "has:reminder"))
        term.Kind = sftHasReminder;
    else {
        for (const auto& keyword : PrefixKeywords) {
            if (!StartsWithIgnoringCase(APart, keyword.Prefix))
                continue;
            term.Kind = keyword.Kind;
            std::string_view value = APart.substr(keyword.Prefix.size());
            switch (keyword.Kind) {
            case sftIsRead:
            case sftIsFlagged:
            case sftHasAttachments:
                // Any value but "true", also an empty one, asks for the state to be false.
                term.Flag = EqualsIgnoringCase(value, "true");
                break;
            case sftImportance:
                term.Priority = EqualsIgnoringCase(value, "high") ? Domain::mpHigh
                    : EqualsIgnoringCase(value, "low")            ? Domain::mpLow
                                                                  : Domain::mpNormal;
                break;
            case sftReceivedFrom:
            case sftReceivedTo:
                // An unreadable date becomes none, and a term with that date holds for no message.
                term.Date = ParseSearchFolderDate(value);
                break;
            default:
                term.Value = FoldSearchText(value);
                break;
            }
            return term;
        }
        if (StartsWithIgnoringCase(APart, "attachment:")) {
            term.Kind = sftAttachment;
            // 11 is the length of "attachment:".
            term.Value = FoldSearchText(APart.substr(11));
        } else if (APart.find(':') != std::string_view::npos) {
            // An unknown keyword such as "size:5", but also a word like "10:30", does not narrow
            // the result, as sftIgnored holds for every message.
            term.Kind = sftIgnored;
        } else {
            term.Kind = sftWord;
            term.Value = FoldSearchText(APart);
        }
    }
    return term;
}

bool JoinedContains(std::initializer_list<std::string_view> ATexts, std::string_view AFoldedValue)
{
    // A keyword without a value, such as "from:", matches no message rather than all of them.
    if (AFoldedValue.empty())
        return false;
    std::string joined;
    bool first = true;
    for (auto text : ATexts) {
        // Parsed values contain no blank, so the one put between two fields keeps a match from
        // running from one field into the next.
        if (!first)
            joined += ' ';
        joined += text;
        first = false;
    }
    return FoldedTextContains(FoldSearchText(joined), AFoldedValue);
}

bool TermHolds(const TSearchFolderTerm& ATerm, const Domain::TMailMessage& AMessage, const TSearchFolderFacts& AFacts)
{
    const auto& m = AMessage;
    switch (ATerm.Kind) {
    case sftFrom:
        return JoinedContains({m.FromName, m.FromAddress}, ATerm.Value);
    case sftTo:
        return JoinedContains({m.ToAddresses, m.CcAddresses}, ATerm.Value);
    case sftSubject:
        return JoinedContains({m.Subject}, ATerm.Value);
    case sftBody:
        return JoinedContains({m.BodyText, m.BodyHtml}, ATerm.Value);
    case sftCategory:
        // The cheap tests come first, so the names are fetched only when a usable category term
        // asks for them.
        if (!AFacts.IncludeProperties || ATerm.Value.empty() || !AFacts.CategoryNames)
            return false;
        for (const auto& name : AFacts.CategoryNames())
            if (FoldedTextContains(FoldSearchText(name), ATerm.Value))
                return true;
        return false;
    case sftUnread:
        return !m.IsRead;
    case sftRead:
        return m.IsRead;
    case sftFlagged:
        return m.IsFlagged;
    case sftHasAttachment:
        // Unlike sftHasAttachments below, this term also depends on the facts including
        // attachments.
        return AFacts.IncludeAttachments && m.HasAttachments;
    case sftIsRead:
        return ATerm.Flag == m.IsRead;
    case sftIsFlagged:
        return ATerm.Flag == m.IsFlagged;
    case sftHasAttachments:
        return ATerm.Flag == m.HasAttachments;
    case sftImportance:
        return m.Priority == ATerm.Priority;
    case sftHasReminder:
        return m.HasReminder;
    case sftReceivedFrom:
        // Without the test for none, an unreadable date would act as the zero of the timeline and
        // let nearly every message pass.
        return !ATerm.Date.IsNone() && m.ReceivedUtc >= ATerm.Date;
    case sftReceivedTo:
        // The day named is included: received<=2024-03-05 admits everything before 2024-03-06
        // 00:00 UTC.
        return !ATerm.Date.IsNone() && m.ReceivedUtc < ATerm.Date.AddHours(24);
    case sftAttachment:
        if (!AFacts.IncludeAttachments || ATerm.Value.empty() || !AFacts.Attachments)
            return false;
        for (const auto& attachment : AFacts.Attachments())
            if (FoldedTextContains(FoldSearchText(attachment.FileName), ATerm.Value)
                || FoldedTextContains(FoldSearchText(attachment.ContentType), ATerm.Value))
                return true;
        return false;
    case sftIgnored:
        return true;
    case sftWord:
        // These fields correspond to the sftWord columns in SearchFolderStoreFilter; a field added
        // in only one place would make the two evaluations differ.
        return JoinedContains({m.Subject, m.FromName, m.FromAddress, m.ToAddresses, m.Preview, m.BodyText}, ATerm.Value);
    }
    return false;
}

}

std::string FoldSearchText(std::string_view AText)
{
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(AText.data(), static_cast<int32_t>(AText.size())));
    // Case folding goes further than lower-casing: "Straße" and "STRASSE" both become "strasse"
    // and so find each other. Both sides of a comparison must pass through here.
    text.foldCase();
    std::string folded;
    text.toUTF8String(folded);
    return folded;
}

// Both arguments must already be folded. Comparing bytes is enough for UTF-8, because a lead byte
// never equals a continuation byte and a match therefore starts at a character.
bool FoldedTextContains(std::string_view AFoldedText, std::string_view AFoldedNeedle)
{
    if (AFoldedNeedle.empty() || AFoldedNeedle.size() > AFoldedText.size())
        return false;
    // Knuth-Morris-Pratt over the bytes: linear in both sizes whatever the input.
    std::vector<size_t> border(AFoldedNeedle.size(), 0);
    // border[i] is the length of the longest proper prefix of the needle that also ends at i; for
    // "abac" the values are 0, 0, 1, 0.
    for (size_t i = 1, k = 0; i < AFoldedNeedle.size(); ++i) {
        while (k > 0 && AFoldedNeedle[i] != AFoldedNeedle[k])
            k = border[k - 1];
        if (AFoldedNeedle[i] == AFoldedNeedle[k])
            ++k;
        border[i] = k;
    }
    for (size_t i = 0, k = 0; i < AFoldedText.size(); ++i) {
        // Falls back within the needle while i never moves backwards. Searching "abac" in
        // "ababac", the second "b" fails at k = 3, k drops to border[2] = 1, the "b" fits there,
        // and the match completes at the last byte.
        while (k > 0 && AFoldedText[i] != AFoldedNeedle[k])
            k = border[k - 1];
        if (AFoldedText[i] == AFoldedNeedle[k])
            ++k;
        if (k == AFoldedNeedle.size())
            return true;
    }
    return false;
}

// Reads yyyy-mm-dd, optionally followed by T, hh:mm, seconds, a fraction and a zone; all else
// gives none. A time without a zone is taken as UTC. Every step advances the shared offset, so the
// order of the calls is the grammar.
Core::TDateTime ParseSearchFolderDate(std::string_view AText)
{
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadDigits(AText, at, 4, year) || !TakeChar(AText, at, '-') || !ReadDigits(AText, at, 2, month)
        || !TakeChar(AText, at, '-') || !ReadDigits(AText, at, 2, day))
        return {};
    int64_t offsetMinutes = 0;
    if (TakeChar(AText, at, 'T') || TakeChar(AText, at, 't')) {
        if (!ReadDigits(AText, at, 2, hour) || !TakeChar(AText, at, ':') || !ReadDigits(AText, at, 2, minute))
            return {};
        if (TakeChar(AText, at, ':')) {
            if (!ReadDigits(AText, at, 2, second))
                return {};
            if (TakeChar(AText, at, '.') || TakeChar(AText, at, ',')) {
                // Milliseconds from the first three fraction digits; further digits are read
                // and dropped.
                size_t first = at;
                int scale = 100;
                while (at < AText.size() && AText[at] >= '0' && AText[at] <= '9') {
                    if (scale > 0) {
                        // Each digit weighs a tenth of the one before: ".5" gives 500, and ".1234"
                        // gives 100 + 20 + 3 = 123, after which scale is 0.
                        millisecond += (AText[at] - '0') * scale;
                        scale /= 10;
                    }
                    ++at;
                }
                // A separator without any digit behind it is rejected.
                if (at == first)
                    return {};
            }
        }
        if (TakeChar(AText, at, 'Z') || TakeChar(AText, at, 'z')) {
            // UTC.
        } else if (at < AText.size() && (AText[at] == '+' || AText[at] == '-')) {
            int sign = AText[at] == '-' ? -1 : 1;
            ++at;
            int zoneHours = 0, zoneMinutes = 0;
            if (!ReadDigits(AText, at, 2, zoneHours))
                return {};
            // The minutes may come with a colon, without one or not at all: +01:30, +0130 and +01
            // are all read.
            if (TakeChar(AText, at, ':')) {
                if (!ReadDigits(AText, at, 2, zoneMinutes))
                    return {};
            } else if (at < AText.size() && !ReadDigits(AText, at, 2, zoneMinutes)) {
                return {};
            }
            if (zoneHours > 23 || zoneMinutes > 59)
                return {};
            // For 14:00+02:00 this is 120, and subtracting it below gives 12:00 UTC.
            offsetMinutes = sign * (zoneHours * 60 + zoneMinutes);
        }
    }
    // Text left over makes the whole date invalid. Ranges not tested here are left to Encode,
    // whose range exception becomes none as well.
    if (at != AText.size() || hour > 23)
        return {};
    try {
        // Local time minus its offset from UTC is the UTC time.
        return Core::TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
    } catch (const Core::EArgumentOutOfRangeException&) {
        return {};
    }
}

std::vector<TSearchFolderTerm> ParseSearchFolderQuery(std::string_view AQueryText)
{
    std::vector<TSearchFolderTerm> terms;
    for (auto part : SplitAtBlanks(AQueryText))
        terms.push_back(ParseTerm(part));
    return terms;
}

// All terms must hold, and an empty list holds for every message. The loop stops at the first
// failure, so category names or attachments asked for by later terms are then not fetched.
bool SearchFolderQueryHolds(
    const std::vector<TSearchFolderTerm>& ATerms, const Domain::TMailMessage& AMessage, const TSearchFolderFacts& AFacts)
{
    for (const auto& term : ATerms)
        if (!TermHolds(term, AMessage, AFacts))
            return false;
    return true;
}

namespace {

// Sets a Boolean condition; a second, different value of the same state can never hold.
void RequireState(std::optional<bool>& AState, bool AValue, TMailSummaryFilter& AFilter)
{
    if (AState && *AState != AValue)
        AFilter.MatchesNothing = true;
    // Overwriting after a conflict does no harm, because MatchesNothing is never reset: "is:read
    // is:unread" leaves false here, but the filter already matches nothing.
    AState = AValue;
}

void RequireText(TMailSummaryFilter& AFilter, uint32_t AColumns, const std::string& AFoldedValue)
{
    // Mirrors JoinedContains, where an empty value never matches.
    if (AFoldedValue.empty())
        AFilter.MatchesNothing = true;
    else
        AFilter.Texts.push_back({AColumns, AFoldedValue});
}

}

// The filter may admit more messages than SearchFolderQueryHolds accepts but must not exclude one
// that it would accept. A condition that cannot be expressed is therefore left out, and
// MatchesNothing is set only where the in-memory test would fail too.
TMailSummaryFilter SearchFolderStoreFilter(const std::vector<TSearchFolderTerm>& ATerms, bool AIncludeAttachments,
    bool AIncludeProperties, bool AReadsBodies)
{
    TMailSummaryFilter filter;
    for (const auto& term : ATerms) {
        switch (term.Kind) {
        case sftFrom:
            RequireText(filter, mstFromName | mstFromAddress, term.Value);
            break;
        case sftTo:
            RequireText(filter, mstToAddresses | mstCcAddresses, term.Value);
            break;
        case sftSubject:
            RequireText(filter, mstSubject, term.Value);
            break;
        case sftBody:
            // A body term always comes with the full messages; without them the record
            // holds empty bodies.
            if (AReadsBodies)
                RequireText(filter, mstBodyText | mstBodyHtml, term.Value);
            else
                filter.MatchesNothing = true;
            break;
        case sftWord:
            // Without bodies a word is still searched in the other columns, whereas a body term
            // then matches nothing.
            RequireText(filter,
                mstSubject | mstFromName | mstFromAddress | mstToAddresses | mstPreview | (AReadsBodies ? static_cast<uint32_t>(mstBodyText) : 0u),
                term.Value);
            break;
        case sftCategory:
            // Only the cases that can never hold are settled here; a usable name adds no condition
            // and is compared in memory.
            if (!AIncludeProperties || term.Value.empty())
                filter.MatchesNothing = true;
            break;
        case sftAttachment:
            if (!AIncludeAttachments || term.Value.empty())
                filter.MatchesNothing = true;
            break;
        case sftUnread:
            RequireState(filter.IsRead, false, filter);
            break;
        case sftRead:
            RequireState(filter.IsRead, true, filter);
            break;
        case sftIsRead:
            RequireState(filter.IsRead, term.Flag, filter);
            break;
        case sftFlagged:
            RequireState(filter.IsFlagged, true, filter);
            break;
        case sftIsFlagged:
            RequireState(filter.IsFlagged, term.Flag, filter);
            break;
        case sftHasAttachment:
            if (AIncludeAttachments)
                RequireState(filter.HasAttachments, true, filter);
            else
                filter.MatchesNothing = true;
            break;
        case sftHasAttachments:
            RequireState(filter.HasAttachments, term.Flag, filter);
            break;
        case sftHasReminder:
            RequireState(filter.HasReminder, true, filter);
            break;
        case sftImportance:
            // A message has one priority, so two different ones exclude each other.
            if (filter.Priority && *filter.Priority != term.Priority)
                filter.MatchesNothing = true;
            filter.Priority = term.Priority;
            break;
        case sftReceivedFrom:
            // A bound at or before the zero of the timeline would also admit messages
            // without a receive time (they compare as that zero); such a bound is left to
            // the in-memory test.
            if (term.Date.IsNone())
                filter.MatchesNothing = true;
            else if (term.Date > Core::TDateTime::None() && term.Date > filter.ReceivedFrom)
                filter.ReceivedFrom = term.Date;
            break;
        case sftReceivedTo:
            if (term.Date.IsNone()) {
                filter.MatchesNothing = true;
            } else {
                const Core::TDateTime before = term.Date.AddHours(24);
                // The earliest of several upper bounds wins. ReceivedBefore is none until the
                // first bound is set, and as none compares as zero, it has to be tested before the
                // comparison.
                if (before > Core::TDateTime::None() && (filter.ReceivedBefore.IsNone() || before < filter.ReceivedBefore))
                    filter.ReceivedBefore = before;
            }
            break;
        case sftIgnored:
            // Adds no condition, in line with TermHolds, which accepts every message for this
            // kind.
            break;
        }
    }
    return filter;
}

// Drops keyword parts and parts with a quotation mark and joins the rest with single blanks:
// from:anna report 2024 gives "report 2024". The words are not folded, and a query of keywords
// alone gives an empty text.
std::string SearchFolderPrefilterText(std::string_view AQueryText)
{
    std::string text;
    for (auto part : SplitAtBlanks(AQueryText)) {
        // The received prefixes are tested on their own because a date without a time contains no
        // colon.
        if (part.find(':') != std::string_view::npos || StartsWithIgnoringCase(part, "received>=")
            || StartsWithIgnoringCase(part, "received<=") || part.find('"') != std::string_view::npos)
            continue;
        // Trimmed as the store's search would see it: tabs and line breaks around a word.
        size_t first = part.find_first_not_of("\t\r\n");
        // A part made up of tabs and line breaks alone adds nothing, not even a blank.
        if (first == std::string_view::npos)
            continue;
        size_t last = part.find_last_not_of("\t\r\n");
        if (!text.empty())
            text += ' ';
        text += part.substr(first, last - first + 1);
    }
    return text;
}

}
