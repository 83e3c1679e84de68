/*
 * Cuts fragment text into tokens for the line layout, and cuts those tokens again where the
 * direction changes or the width runs out. TakeNextLayoutTokenView takes one token off the front
 * of a view and moves the view on, so the caller repeats it until nothing is left.
 * DirectionRunHeadBytes and SplitOverlongToken then find a shorter head, whose tail the caller
 * puts back in front of the rest. Cuts fall between grapheme clusters, and the ASCII shortcuts
 * must give the same result as the cluster-by-cluster paths beside them. What outlives a call is
 * two constant tables and two scratch lists per thread.
 */
#include "HtmlViewer/Text/LayoutTokens.h"

#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/UnicodeTables.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include "Core/Utf8.h"

#include <array>

namespace HtmlViewer {

namespace {

// Runs until f returns false or TryReadCodePoint finds nothing more to read. Empty text therefore
// gives true, and a caller for whom that is wrong tests for it first, as IsWhitespaceGrapheme
// does.
template <typename F>
bool AllCodePoints(std::string_view text, F&& f)
{
    size_t index = 0;
    char32_t codePoint = 0;
    size_t length = 0;
    while (TryReadCodePoint(text, index, codePoint, length)) {
        if (!f(codePoint))
            return false;
        index += length;
    }
    return true;
}

char32_t FirstCodePoint(std::string_view text)
{
    char32_t codePoint = 0;
    size_t length = 0;
    TryReadCodePoint(text, 0, codePoint, length);
    return codePoint;
}

char32_t LastCodePoint(std::string_view text)
{
    size_t index = text.size();
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the last code
    // point: for C3 A9 it passes A9 and stops at C3, index 0.
    while (index > 0) {
        --index;
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80)
            break;
    }
    char32_t codePoint = 0;
    size_t length = 0;
    TryReadCodePoint(text, index, codePoint, length);
    return codePoint;
}

bool IsLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Beyond ASCII the table covers code points up to U+FFFF; a higher one counts as no letter, so
    // a hyphen beside it does not end a word.
    return c <= 0xFFFF && UnicodeTables::InRanges(UnicodeTables::BmpLetters, UnicodeTables::BmpLettersCount, c);
}

bool IsOnlyBidiFormatting(std::string_view cluster)
{
    return ContainsOnlyBidiControls(cluster);
}

// Direction classes of SplitTokenAtDirectionChange: 0 neutral, 1 ltr, 2 rtl, 3 EN,
// 4 AN, 5 separator.
int DirectionClassOfCluster(std::string_view cluster)
{
    int result = 0;
    // The first code point with a class of its own decides for the whole cluster, and returning
    // false only stops the walk. Other code points are passed over, so a cluster made of nothing
    // else stays neutral (0).
    AllCodePoints(cluster, [&](char32_t cp) {
        switch (BidiClassOfCodePoint(cp)) {
        case hbtcStrongLtr:
            result = 1;
            return false;
        case hbtcStrongRtl:
        case hbtcArabicLetter:
            result = 2;
            return false;
        case hbtcEuropeanNumber:
            result = 3;
            return false;
        case hbtcArabicNumber:
            result = 4;
            return false;
        case hbtcEuropeanSeparator:
        case hbtcEuropeanTerminator:
        case hbtcCommonSeparator:
            result = 5;
            return false;
        default:
            return true;
        }
    });
    return result;
}

}

// These are kept out of the white-space tests below, so two words joined by U+00A0 are taken as
// one token and the line cannot break between them.
bool IsNoBreakSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x202F || c == 0x2060;
}

bool IsWhitespaceGrapheme(std::string_view ACluster)
{
    // One ASCII character: looked up in a table made from the same test.
    static const auto Ascii = [] {
        std::array<bool, 128> table {};
        for (char32_t c = 0; c < 128; ++c)
            table[c] = IsUnicodeWhiteSpace(c) && !IsNoBreakSpace(c);
        return table;
    }();
    if (ACluster.size() == 1 && static_cast<unsigned char>(ACluster[0]) < 0x80)
        return Ascii[static_cast<unsigned char>(ACluster[0])];
    // Every code point of the cluster has to pass, so a space that carries a combining mark is not
    // white space.
    return !ACluster.empty()
        && AllCodePoints(ACluster, [](char32_t cp) { return IsUnicodeWhiteSpace(cp) && !IsNoBreakSpace(cp); });
}

bool IsWhitespaceOnly(std::string_view AText)
{
    if (AText.empty())
        return false;
    // ReadGraphemeCluster moves index past the cluster it returns and gives an empty view at the
    // end of the text, which is what ends this loop with true.
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            return true;
        if (!IsWhitespaceGrapheme(cluster))
            return false;
    }
}

bool ContainsWhitespace(std::string_view AText)
{
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            return false;
        if (IsWhitespaceGrapheme(cluster))
            return true;
    }
}

bool StartsWithCjk(std::string_view ACluster)
{
    const char32_t c = FirstCodePoint(ACluster);
    if (c > 0xFFFF)
        return false; // the first UTF-16 unit is a surrogate
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x3040 && c <= 0x30FF);
}

// True where each cluster becomes a token of its own, so that a line may end after any of them.
bool BreaksAnywhere(const THtmlParagraphFragment& AFragment)
{
    return AFragment.Kind == mlrText && !AFragment.NoWrapText
        && (AFragment.WordBreakKind == mwbBreakAll || AFragment.OverflowWrapKind == mowAnywhere);
}

// Also true for mowBreakWord, where TakeNextLayoutTokenView still keeps words whole: the line
// layout cuts such a word only when it is wider than the box of the line it was moved to.
bool BreaksOverlongWords(const THtmlParagraphFragment& AFragment)
{
    return AFragment.Kind == mlrText && !AFragment.NoWrapText
        && (AFragment.WordBreakKind == mwbBreakAll || AFragment.OverflowWrapKind == mowBreakWord
            || AFragment.OverflowWrapKind == mowAnywhere);
}

// The copy stays valid after the text behind ARest is gone, which the view does not.
std::string TakeNextLayoutToken(std::string_view& ARest, const THtmlParagraphFragment& AFragment)
{
    return std::string(TakeNextLayoutTokenView(ARest, AFragment));
}

// The order of the tests is their priority: bidi formatting, white space, no-wrap text, single
// clusters, then words. The view points into the caller's text, except for a collapsed space,
// which is a literal; the line layout recognises a collapsed space by that pointer.
std::string_view TakeNextLayoutTokenView(std::string_view& ARest, const THtmlParagraphFragment& AFragment)
{
    // A printable ASCII character followed by ASCII (or the end) is a cluster of its own
    // that is not bidi formatting; of such characters only the space is white space.
    const auto asciiAlone = [&](size_t at) {
        const auto c = static_cast<unsigned char>(ARest[at]);
        return c >= 0x20 && c < 0x7F && (at + 1 == ARest.size() || static_cast<unsigned char>(ARest[at + 1]) < 0x80);
    };
    const bool asciiFirst = !ARest.empty() && asciiAlone(0);
    size_t index = 0;
    // Both branches leave index just behind the first cluster, the ASCII one through the increment
    // inside the call.
    const std::string_view first = asciiFirst ? ARest.substr(0, ++index) : ReadGraphemeCluster(ARest, index);
    if (first.empty())
        return {};
    const auto take = [&](size_t end) {
        // The view has to be made before remove_prefix moves the start of ARest.
        const std::string_view token = ARest.substr(0, end);
        ARest.remove_prefix(end);
        return token;
    };
    // A cluster of formatting characters is handed out alone, so that the line layout can apply it
    // to its bidi context before it places the text that follows.
    if (!asciiFirst && IsOnlyBidiFormatting(first))
        return take(index);
    if (asciiFirst ? first[0] == ' ' : IsWhitespaceGrapheme(first)) {
        if (!AFragment.PreserveWhitespace) {
            // The token's size does not tell how much was consumed: U+2003 takes three bytes off
            // ARest but returns one space. Callers compare the size of ARest before and after
            // instead.
            ARest.remove_prefix(index);
            return std::string_view(" ");
        }
        // Preserved white space is taken as one run, so two spaces and a tab before a word make
        // one token of three bytes. Bidi formatting ends the run so that it still arrives as its
        // own token.
        size_t end = index;
        for (;;) {
            size_t next = end;
            const std::string_view cluster = ReadGraphemeCluster(ARest, next);
            if (cluster.empty() || !IsWhitespaceGrapheme(cluster) || IsOnlyBidiFormatting(cluster))
                break;
            end = next;
        }
        return take(end);
    }
    // The rest goes out whole, later spaces included: "a b c" is one token, while a space in front
    // of it was already taken above.
    if (AFragment.NoWrapText)
        return take(ARest.size());
    if (BreaksAnywhere(AFragment) || (!asciiFirst && StartsWithCjk(first)))
        return take(index);
    // Stays mtdAuto while the word holds only digits, punctuation and the like; the first strong
    // character then fixes it. From there a character of the other strong direction ends the word.
    const THtmlTextDirectionKind wordDirection = FirstStrongTextDirection(first);
    THtmlTextDirectionKind direction = wordDirection;
    size_t end = index;
    std::string_view last = first;
    std::string_view beforeLast;
    for (;;) {
        // A hyphen between letters ends the word after it ("e-mail" gives "e-" and "mail").
        if (last[0] == '-' || last[0] == '\xE2') {
            const char32_t lastCp = FirstCodePoint(last);
            if ((lastCp == U'-' || lastCp == 0x2010) && !beforeLast.empty() && IsLetter(LastCodePoint(beforeLast))
                && end < ARest.size() && IsLetter(FirstCodePoint(ARest.substr(end))))
                break;
        }
        // A run of printable ASCII characters other than the space and the hyphen, each
        // followed by ASCII (or the end), at once: each is a cluster of its own that is
        // neither white space, nor bidi formatting, nor CJK, nor a hyphen that could end
        // the word; only the letters have a strong direction (ltr), and within a word
        // that started with ASCII the direction is ltr or not yet decided, so no letter
        // ends it. The steps below would take them one by one with the same result.
        if (direction == mtdAuto || direction == mtdLtr) {
            const size_t from = end;
            const size_t size = ARest.size();
            bool letter = false;
            while (end < size) {
                const auto c = static_cast<unsigned char>(ARest[end]);
                // A character before a non-ASCII byte is left to the cluster reader, because a
                // combining mark there would belong to it.
                if (c <= 0x20 || c >= 0x7F || c == '-'
                    || (end + 1 < size && static_cast<unsigned char>(ARest[end + 1]) >= 0x80))
                    break;
                letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                ++end;
            }
            if (end > from) {
                if (letter)
                    direction = mtdLtr;
                // Both views must end up as a step-by-step walk would leave them, since the hyphen
                // test reads them on the next round. After the run "xy" they are "x" and "y";
                // after a run of one character, the former last moves to beforeLast.
                beforeLast = end - from >= 2 ? std::string_view(ARest.data() + end - 2, 1) : last;
                last = std::string_view(ARest.data() + end - 1, 1);
                continue;
            }
        }
        // A printable ASCII character followed by ASCII (or the end) is a cluster of its
        // own that is neither white space, nor bidi formatting, nor CJK; only a letter
        // has a strong direction (ltr).
        if (end < ARest.size()) {
            const auto c = static_cast<unsigned char>(ARest[end]);
            const bool alone = end + 1 == ARest.size() || static_cast<unsigned char>(ARest[end + 1]) < 0x80;
            // Likewise a space ends the word.
            if (c == 0x20 && alone)
                break;
            if (c > 0x20 && c < 0x7F && alone) {
                const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                // In a right-to-left word an ASCII letter starts a new token, while digits and
                // punctuation join the word.
                if (letter && direction != mtdAuto && direction != mtdLtr)
                    break;
                if (letter)
                    direction = mtdLtr;
                beforeLast = last;
                // In range (end < size), so without substr's check and its call.
                last = std::string_view(ARest.data() + end, 1);
                ++end;
                continue;
            }
        }
        // Read through a copy of the position, so a cluster that ends the word stays in ARest for
        // the next call.
        size_t next = end;
        const std::string_view cluster = ReadGraphemeCluster(ARest, next);
        if (cluster.empty() || IsOnlyBidiFormatting(cluster) || IsWhitespaceGrapheme(cluster) || StartsWithCjk(cluster))
            break;
        const THtmlTextDirectionKind clusterDirection = FirstStrongTextDirection(cluster);
        if (direction != mtdAuto && clusterDirection != mtdAuto && clusterDirection != direction)
            break;
        if (direction == mtdAuto)
            direction = clusterDirection;
        beforeLast = last;
        last = cluster;
        end = next;
    }
    // end is at least the length of the first cluster, so each call that returns text also
    // shortens ARest and the caller's loop comes to an end.
    return take(end);
}

bool SplitTokenAtDirectionChange(std::string_view ARawToken, std::string& AToken, std::string& ATail,
    int32_t& ASourceLength)
{
    ATail.clear();
    // A token that differs from its raw text is left whole, with AToken and ASourceLength
    // unchanged and ATail empty, because offsets in it would not match the source.
    if (AToken != ARawToken)
        return false;
    const size_t headBytes = DirectionRunHeadBytes(AToken);
    if (headBytes == 0)
        return false;
    // The tail is copied before resize drops it: "abc123" becomes "abc" and "123", with a source
    // length of 3.
    ATail = AToken.substr(headBytes);
    AToken.resize(headBytes);
    ASourceLength = Utf16Size(AToken);
    return true;
}

namespace {

// DirectionRunHeadBytes of printable ASCII: every character is a cluster of its own, so
// the walk below runs over bytes, with each character's class, white-space test and
// opening-bracket test taken from tables made from the same functions.
size_t AsciiDirectionRunHeadBytes(std::string_view AToken)
{
    struct TTables {
        std::array<int8_t, 128> Classes {};
        std::array<bool, 128> Whitespace {};
        std::array<bool, 128> OpeningBracket {};
    };
    // Only the entries from 0x20 to 0x7E are filled; the IsPrintableAsciiText test in
    // DirectionRunHeadBytes keeps other bytes away from these tables.
    static const TTables Tables = [] {
        TTables tables;
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            const char text[1] = { static_cast<char>(c) };
            const std::string_view cluster(text, 1);
            tables.Classes[c] = static_cast<int8_t>(DirectionClassOfCluster(cluster));
            tables.Whitespace[c] = IsWhitespaceGrapheme(cluster);
            int32_t pair = 0;
            bool opening = false;
            tables.OpeningBracket[c] = LookupBidiBracket(c, pair, opening) && opening;
        }
        return tables;
    }();
    const auto at = [&](size_t i) { return static_cast<unsigned char>(AToken[i]); };
    bool whitespaceOnly = true;
    // An empty token leaves the flag true and so returns 0 as well.
    for (size_t i = 0; i < AToken.size() && whitespaceOnly; ++i)
        whitespaceOnly = Tables.Whitespace[at(i)];
    if (whitespaceOnly)
        return 0;
    const size_t n = AToken.size();
    int running = 0;
    // n stands for "no cut yet"; setting anything lower ends the loop.
    size_t cut = n;
    for (size_t i = 0; i < n && cut == n; ++i) {
        // Nothing behind the first white space is examined, so a no-wrap token such as "ab 12"
        // stays whole.
        if (Tables.Whitespace[at(i)])
            break;
        const int cls = Tables.Classes[at(i)];
        if (cls == 0) {
            // An opening bracket goes with the text it encloses. In "abc(1)" the next class is a
            // number, unlike the running ltr, so the cut falls at 3, before the bracket; "abc(d)"
            // is not cut.
            if ((running == 1 || running == 2) && Tables.OpeningBracket[at(i)]) {
                for (size_t j = i + 1; j < n && !Tables.Whitespace[at(j)]; ++j) {
                    const int next = Tables.Classes[at(j)];
                    if (next >= 1 && next <= 4) {
                        if (next != running)
                            cut = i;
                        break;
                    }
                }
            }
            continue;
        }
        if (cls == 5) {
            if (running == 1 || running == 2) {
                // After letters, a separator directly before a number belongs to the number: "a-1"
                // is cut into "a" and "-1". The scan stops at the next separator too, so "a--1" is
                // cut at the second hyphen. Within a number, as in "12.5", nothing is cut.
                for (size_t j = i + 1; j < n; ++j) {
                    const int next = Tables.Classes[at(j)];
                    if (next != 0) {
                        if (next == 3 || next == 4)
                            cut = i;
                        break;
                    }
                }
            }
            continue;
        }
        // Numbers are runs of their own beside the two strong directions, so "12ab" is cut at 2.
        if (running == 0)
            running = cls;
        else if (cls != running)
            cut = i;
    }
    return cut == 0 || cut >= n ? 0 : cut;
}

}

// The ASCII walk above and the cluster walk here follow the same rules, so a change to one has to
// be made in the other.
size_t DirectionRunHeadBytes(std::string_view AToken)
{
    if (IsPrintableAsciiText(AToken))
        return AsciiDirectionRunHeadBytes(AToken);
    if (AToken.empty() || IsWhitespaceOnly(AToken))
        return 0;
    // Called for every token: the cluster and class lists of the thread are reused.
    thread_local std::vector<std::string_view> clusters;
    thread_local std::vector<int> classes;
    // The views left by the previous call may point to text that no longer exists; they are
    // dropped before anything reads them, and the lists keep their capacity.
    clusters.clear();
    classes.clear();
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AToken, index);
        if (cluster.empty())
            break;
        clusters.push_back(cluster);
        classes.push_back(DirectionClassOfCluster(cluster));
    }
    int running = 0;
    // Here the cut is an index into clusters, not a byte offset.
    size_t cut = clusters.size();
    for (size_t i = 0; i < clusters.size() && cut == clusters.size(); ++i) {
        const std::string_view c = clusters[i];
        if (IsWhitespaceGrapheme(c))
            break;
        const int cls = classes[i];
        if (cls == 0) {
            int32_t pair = 0;
            bool opening = false;
            // The bracket has to be the cluster's only code point; with a combining mark on it, it
            // is treated like any other neutral.
            if ((running == 1 || running == 2) && CountGraphemeClusters(c) == 1 && LookupBidiBracket(FirstCodePoint(c), pair, opening)
                && opening && Velmora::Core::CodePointCount(c) == 1) {
                for (size_t j = i + 1; j < clusters.size() && !IsWhitespaceGrapheme(clusters[j]); ++j) {
                    if (classes[j] >= 1 && classes[j] <= 4) {
                        if (classes[j] != running)
                            cut = i;
                        break;
                    }
                }
            }
            continue;
        }
        if (cls == 5) {
            if (running == 1 || running == 2) {
                for (size_t j = i + 1; j < clusters.size(); ++j) {
                    if (classes[j] != 0) {
                        if (classes[j] == 3 || classes[j] == 4)
                            cut = i;
                        break;
                    }
                }
            }
            continue;
        }
        if (running == 0)
            running = cls;
        else if (cls != running)
            cut = i;
    }
    if (cut == 0 || cut >= clusters.size())
        return 0;
    // The clusters are views into AToken, so the pointer difference is the byte offset. With two
    // Hebrew letters of two bytes each before the cut, cluster 2 gives 4.
    return static_cast<size_t>(clusters[cut].data() - AToken.data());
}

bool SplitOverlongToken(IHtmlTextLayoutMetrics*, std::string_view AText, float AWidth, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection,
    std::string& AHead, std::string& ATail)
{
    // The outputs are cleared before AText is read, so AText must not be a view of either. An
    // empty text or a width of 2 or less leaves both empty and returns false.
    AHead.clear();
    ATail.clear();
    if (AText.empty() || AWidth <= 2)
        return false;
    const std::vector<std::string_view> clusters = SplitGraphemeClusters(AText);
    // Prefix widths from one measurement of the whole token (linear in its length).
    const std::vector<float> advances
        = MeasureGraphemeAdvances(nullptr, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
    size_t cut = clusters.size();
    // The first advance over the width names the first cluster of the tail: if that is
    // advances[3], clusters 0 to 2 form the head. Starting at 1 keeps at least one cluster in the
    // head, so cutting a long token piece by piece always moves on.
    for (size_t k = 1; k < clusters.size() && k < advances.size(); ++k) {
        if (advances[k] > AWidth) {
            cut = k;
            break;
        }
    }
    // The loop found no cut, which includes a token of one cluster, so the whole width decides. If
    // the text fits, the result is true with an empty tail, and callers have to check the tail to
    // know whether anything was cut.
    if (cut == clusters.size()) {
        const float whole = MeasureShapedTextWidth(nullptr, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
        if (whole <= AWidth) {
            AHead.assign(AText);
            return true;
        }
        // Too wide, yet no cut was found: the first cluster alone becomes the head. For a token of
        // one cluster that is all of it, and the tail stays empty.
        cut = 1;
    }
    const size_t headBytes = cut < clusters.size() ? static_cast<size_t>(clusters[cut].data() - AText.data()) : AText.size();
    AHead.assign(AText.substr(0, headBytes));
    ATail.assign(AText.substr(headBytes));
    return true;
}

void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken)
{
    ATokens.push_back(AToken);
}

// FinishLine divides the spare width of a justified line by this count and adds one share after
// each token that passes the same test. The two tests have to agree, or the line would not end at
// its right edge.
int32_t CountCollapsibleWhitespaceTokens(std::span<const THtmlTextLayoutToken> ATokens)
{
    int32_t count = 0;
    for (const THtmlTextLayoutToken& token : ATokens)
        if (token.Kind == mlrText && token.IsCollapsibleWhitespace)
            ++count;
    return count;
}

}
