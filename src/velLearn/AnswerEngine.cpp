/*
 * Ranks stored documents against a free-text question by combining weighted word matching, title
 * bonuses and a trained classifier. Documents and questions pass through the same steps
 * (normalise, drop stop words, stem), because terms are compared as plain equal strings. Documents
 * and sample questions are collected first; Build then derives frequencies, postings, vocabulary
 * and classifier, and Read or BaseScores runs it on demand while FBuilt is false. Read turns a
 * question into a TvlAnswerQuery, Score fills in its scores, and Ask adds the learner's votes,
 * sorts and cuts the list. Stop words and compounds must be set before documents are added, since
 * AddDocument stores finished terms, and synonyms before Build, which copies them into the
 * vocabulary.
 */
#include "velLearn/AnswerEngine.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

// Has to stand before the include: it makes the plain pcre2_ names and types map to the 16-bit
// library, which is what the char16_t casts below rely on.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace velLearn {

using Velmora::Core::Utf16ToUtf8;
using Velmora::Core::Utf8ToUtf16;

// One compiled regular expression (16-bit, UTF, no UCP), with match and depth limits so
// that a pathological pack pattern cannot run away.
class TvlAnswerPattern {
public:
    explicit TvlAnswerPattern(const std::string& APattern)
    {
        const std::u16string pattern = Utf8ToUtf16(APattern);
        int code = 0;
        PCRE2_SIZE offset = 0;
        FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &code,
            &offset, nullptr);
        // FCode is null here and FContext is not created yet, so the throw leaves nothing to free;
        // the destructor does not run for an object whose constructor throws.
        if (!FCode) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(code, buffer, 256);
            std::u16string message;
            for (const PCRE2_UCHAR* p = buffer; *p; ++p)
                message.push_back(static_cast<char16_t>(*p));
            throw EvlError("velLearn: Ungültiger regulärer Ausdruck „" + APattern + "“: " + Utf16ToUtf8(message));
        }
        FContext = pcre2_match_context_create(nullptr);
        // Exceeding either limit makes PCRE2 return an error code, which Matches and ReplaceAll
        // turn into an EvlError through Fail instead of treating it as "no match".
        pcre2_set_match_limit(FContext, 1000000);
        pcre2_set_depth_limit(FContext, 10000);
    }
    ~TvlAnswerPattern()
    {
        pcre2_match_context_free(FContext);
        pcre2_code_free(FCode);
    }
    // The object owns two raw PCRE2 handles, and a copy would free them a second time. Sharing
    // goes through std::shared_ptr instead.
    TvlAnswerPattern(const TvlAnswerPattern&) = delete;
    TvlAnswerPattern& operator=(const TvlAnswerPattern&) = delete;

    // Searches anywhere in the text, as no anchoring option is passed. "No match" is an ordinary
    // false; other negative codes throw.
    bool Matches(const std::u16string& AText) const
    {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(FCode, nullptr);
        const int rc = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), 0, 0, data,
            FContext);
        // Freed before the code is checked, so that the throw in Fail does not leak it.
        pcre2_match_data_free(data);
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
            Fail(rc);
        return rc >= 0;
    }

    // Every match replaced by the replacement, taken literally.
    std::u16string ReplaceAll(const std::u16string& AText, const std::u16string& AReplacement) const
    {
        // A first guess that suffices when the result grows little: 10 units of text and a
        // replacement of 3 give room for 29, including the terminating zero PCRE2 writes.
        PCRE2_SIZE size = AText.size() + AReplacement.size() + 16;
        std::u16string out;
        for (int attempt = 0; attempt < 2; ++attempt) {
            out.assign(size, u'\0');
            PCRE2_SIZE length = size;
            const int rc = pcre2_substitute(FCode, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), 0,
                PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr,
                FContext, reinterpret_cast<PCRE2_SPTR>(AReplacement.data()), AReplacement.size(),
                reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
            // With PCRE2_SUBSTITUTE_OVERFLOW_LENGTH a too small buffer does not end the work
            // early: PCRE2 counts on and puts the needed size into length. The second attempt
            // therefore fits, and two rounds are enough.
            if (rc == PCRE2_ERROR_NOMEMORY) {
                size = length + 1;
                continue;
            }
            if (rc < 0)
                Fail(rc);
            // On success length excludes the terminating zero, so this cuts off both the zero and
            // the unused rest of the buffer.
            out.resize(length);
            return out;
        }
        Fail(PCRE2_ERROR_NOMEMORY);
        return {};
    }

private:
    [[noreturn]] static void Fail(int ACode)
    {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(ACode, buffer, 256);
        std::u16string message;
        for (const PCRE2_UCHAR* p = buffer; *p; ++p)
            message.push_back(static_cast<char16_t>(*p));
        throw EvlError("velLearn: Regulärer Ausdruck fehlgeschlagen: " + Utf16ToUtf8(message));
    }

    pcre2_code* FCode = nullptr;
    pcre2_match_context* FContext = nullptr;
};

namespace {

// Matched in Read against normalised text padded with spaces, hence "heisst" and "erklaer" in
// folded spelling. The outer spaces make the phrases match as whole words, so "wozu" inside a
// longer word does not count.
const char* const kAnswerDefinePattern =
    " (was ist|was sind|was bedeutet|was bedeuten|was heisst|was versteht man|erklaer|erklaere|wofuer|wozu|warum|"
    "unterschied|what is|what are|what does|explain) ";

// Compared with normalised but unstemmed words, so entries need the folded spelling ("fuer",
// "ueber") and each inflected form has to be listed separately.
const char* const kAnswerStopwords =
    "der die das den dem des ein eine einen einem einer und oder ich wie was wo wann warum kann man mit in im auf "
    "zu zum zur von vom fuer mein meine meinen ist sind wird werden bitte mir mich es sich auch noch nicht kein "
    "keine geht gehts machen mache moechte will soll muss aus an am bei nach ueber unter dass damit so dann hier "
    "the a an and or how what where do does can i to of in on for my is it with from";

// Order matters, as AnswerStem takes the first ending that fits: "ungen" has to come before "en",
// and "en" before "n", or the shorter ending would win.
const char16_t* const kAnswerSuffixes[] = {u"ungen", u"ung", u"ern", u"en", u"er", u"es", u"em", u"e", u"n", u"s"};

// Splits at U+0020 alone, which is enough for normalised text. Runs of spaces and spaces at the
// ends give no empty pieces, and empty text gives an empty list.
std::vector<std::u16string> AnswerSplitSpaces(const std::u16string& AText)
{
    std::vector<std::u16string> pieces;
    size_t start = 0;
    // The <= lets the last piece through; after it end is the text size, so start becomes size + 1
    // and the loop ends.
    while (start <= AText.size()) {
        size_t end = AText.find(u' ', start);
        if (end == std::u16string::npos)
            end = AText.size();
        if (end > start)
            pieces.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Cuts at most one ending and leaves at least four units. "rechnungen" loses "ungen" and
// "rechnung" loses "ung", so both become "rechn". "waren" is too short to lose "en" (5 > 2 + 3
// fails) but does lose "n" and becomes "ware".
std::u16string AnswerStem(const std::u16string& AWord)
{
    if (AWord.size() <= 4)
        return AWord;
    for (const char16_t* suffix : kAnswerSuffixes) {
        const std::u16string_view s(suffix);
        if (AWord.size() > s.size() + 3 && std::u16string_view(AWord).ends_with(s))
            return AWord.substr(0, AWord.size() - s.size());
    }
    return AWord;
}

std::u16string AnswerTrimWide(const std::u16string& AText)
{
    size_t begin = 0;
    size_t end = AText.size();
    while (begin < end && AText[begin] <= u' ')
        ++begin;
    while (end > begin && AText[end - 1] <= u' ')
        --end;
    return AText.substr(begin, end - begin);
}

std::string AnswerTrim(const std::string& AText)
{
    size_t begin = 0;
    size_t end = AText.size();
    while (begin < end && static_cast<unsigned char>(AText[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(AText[end - 1]) <= ' ')
        --end;
    return AText.substr(begin, end - begin);
}

bool AnswerHasAsciiDigit(const std::u16string& AText)
{
    return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Lower-cases with ICU under the default locale. If ICU reports a failure, the text comes back
// unchanged.
std::u16string AnswerLowerCase(const std::u16string& AText)
{
    if (AText.empty())
        return {};
    std::u16string out(AText.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
        reinterpret_cast<const UChar*>(AText.data()), static_cast<int32_t>(AText.size()), uloc_getDefault(),
        &status);
    // ICU has returned the full length needed. The status must be reset, because ICU functions do
    // nothing when they are handed a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            reinterpret_cast<const UChar*>(AText.data()), static_cast<int32_t>(AText.size()), uloc_getDefault(),
            &status);
    }
    // The exactly sized second buffer leaves no room for a terminator; ICU reports that as a
    // warning, which U_FAILURE does not treat as a failure.
    if (U_FAILURE(status))
        return AText;
    out.resize(static_cast<size_t>(length));
    return out;
}

// Letters and decimal digits stay; everything else, such as punctuation, combining marks or a
// superscript two, becomes a word break in NormalizeWide.
bool AnswerKeepsChar(UChar32 ACode)
{
    switch (u_charType(ACode)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
        return true;
    default:
        return false;
    }
}

// Returns 0 when no row holds the letter. The rows list lower case alone, so the text must be
// lower-cased first. The umlauts ä, ö and ü are absent on purpose of their two-letter spelling,
// which NormalizeWide writes before it folds.
char AnswerFoldLetter(char16_t AChar)
{
    struct Row {
        const char16_t* Letters;
        char To;
    };
    static const Row rows[] = {
        {u"àáâãåāăąæ", 'a'}, {u"çćĉċč", 'c'}, {u"ďđð", 'd'}, {u"èéêëēĕėęě", 'e'}, {u"ĝğġģ", 'g'},
        {u"ĥħ", 'h'}, {u"ìíîïĩīĭįı", 'i'}, {u"ĵ", 'j'}, {u"ķ", 'k'}, {u"ĺļľŀł", 'l'}, {u"ñńņňŉ", 'n'},
        {u"òóôõøōŏőœ", 'o'}, {u"ŕŗř", 'r'}, {u"śŝşšș", 's'}, {u"ţťŧțþ", 't'}, {u"ùúûũůūŭűų", 'u'},
        {u"ŵ", 'w'}, {u"ýÿŷ", 'y'}, {u"źżž", 'z'},
    };
    for (const Row& row : rows)
        if (std::u16string_view(row.Letters).find(AChar) != std::u16string_view::npos)
            return row.To;
    return 0;
}

// Continues behind the inserted text, so a replacement is not scanned again. AFrom must not be
// empty: an empty string is found at every position and the loop would not end.
void AnswerReplaceAll(std::string& AText, std::string_view AFrom, std::string_view ATo)
{
    size_t at = 0;
    while ((at = AText.find(AFrom, at)) != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
        at += ATo.size();
    }
}

const char16_t kAnswerOpenQuote = u'\u201E';
const char16_t kAnswerCloseQuote = u'\u201C';

}

// Swaps one unit for one unit, so the length stays the same; even æ and œ become a single letter.
// Characters without a row, surrogates included, pass through.
std::u16string FoldAccents(const std::u16string& AText)
{
    std::u16string out = AText;
    for (char16_t& c : out) {
        // The table has no letter below U+00C0, so ASCII text skips the search through the rows.
        if (c < 192)
            continue;
        if (const char to = AnswerFoldLetter(c))
            c = static_cast<char16_t>(to);
    }
    return out;
}

// Counts insertions, deletions, substitutions and swaps of two neighbouring units, each as 1.
// "dokuemnt" against "dokument" is therefore 1, not 2. A distance above ALimit comes back as
// ALimit + 1, whatever its real size.
int32_t BoundedEditDistance(const std::u16string& A, const std::u16string& B, int32_t ALimit)
{
    const int32_t la = static_cast<int32_t>(A.size());
    const int32_t lb = static_cast<int32_t>(B.size());
    // The distance is at least the difference in length, so such pairs need no table.
    if (std::abs(la - lb) > ALimit)
        return ALimit + 1;
    // Three rows of lb + 1 cells; words fit the stack (the spelling correction measures
    // one question word against every word of the vocabulary).
    const size_t width = static_cast<size_t>(lb) + 1;
    int32_t stackCells[3 * 64];
    std::vector<int32_t> heapCells;
    int32_t* cells = stackCells;
    // The stack array holds three rows of 64 cells, which covers a B of up to 63 units; longer
    // words go to the heap.
    if (width > 64) {
        heapCells.resize(3 * width);
        cells = heapCells.data();
    }
    int32_t* twoUp = cells;
    int32_t* up = cells + width;
    int32_t* row = cells + 2 * width;
    // Row 0 of the table: turning an empty prefix of A into j units of B costs j insertions. The
    // other two rows are overwritten or not read before they hold real values.
    for (int32_t j = 0; j <= lb; ++j) {
        twoUp[static_cast<size_t>(j)] = 0;
        up[static_cast<size_t>(j)] = j;
        row[static_cast<size_t>(j)] = 0;
    }
    for (int32_t i = 1; i <= la; ++i) {
        row[0] = i;
        int32_t smallest = i;
        for (int32_t j = 1; j <= lb; ++j) {
            const size_t uj = static_cast<size_t>(j);
            const bool same = A[static_cast<size_t>(i - 1)] == B[uj - 1];
            int32_t cell = std::min({up[uj] + 1, row[uj - 1] + 1, up[uj - 1] + (same ? 0 : 1)});
            // A swap of neighbours reaches back two rows and two columns, which is why a third row
            // is kept.
            if (i > 1 && j > 1 && A[static_cast<size_t>(i - 1)] == B[uj - 2] && A[static_cast<size_t>(i - 2)] == B[uj - 1])
                cell = std::min(cell, twoUp[uj - 2] + 1);
            row[uj] = cell;
            smallest = std::min(smallest, cell);
        }
        // No later row can fall back under the limit. Ordinary steps start from this row, and a
        // swap from the row before it costs 1 more, which also ends above ALimit because
        // neighbouring cells differ by at most 1.
        if (smallest > ALimit)
            return ALimit + 1;
        // Rotates the rows: the finished row becomes up, the former up becomes twoUp, and the
        // oldest one is reused. The result is hence read from up after the loop, also when A is
        // empty.
        std::swap(twoUp, up);
        std::swap(up, row);
    }
    return std::min(up[static_cast<size_t>(lb)], ALimit + 1);
}

// Turns HTML into one line of plain text. "<p>A&amp;B</p>" becomes " A&amp;B " without its tags
// and "A&B" after decoding and trimming.
std::string HtmlToIndexText(const std::string& AHtml)
{
    std::string text;
    text.reserve(AHtml.size());
    for (size_t i = 0; i < AHtml.size(); ++i) {
        if (AHtml[i] == '<') {
            // A '<' without a later '>' is kept as text. A tag leaves a space behind, so that
            // "one<br>two" stays two words.
            const size_t close = AHtml.find('>', i + 1);
            if (close != std::string::npos) {
                text.push_back(' ');
                i = close;
                continue;
            }
        }
        text.push_back(AHtml[i]);
    }
    // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" survives as visible
    // text. "&amp;" comes last; decoded earlier, "&amp;lt;" would turn into "<" instead of "&lt;".
    AnswerReplaceAll(text, "&lt;", "<");
    AnswerReplaceAll(text, "&gt;", ">");
    AnswerReplaceAll(text, "&quot;", "\"");
    AnswerReplaceAll(text, "&#39;", "'");
    AnswerReplaceAll(text, "&nbsp;", " ");
    AnswerReplaceAll(text, "&amp;", "&");
    std::string out;
    out.reserve(text.size());
    bool inSpace = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space) {
            if (!inSpace)
                out.push_back(' ');
            inSpace = true;
        } else {
            out.push_back(c);
            inSpace = false;
        }
    }
    return AnswerTrim(out);
}

// The counter is shared by all engines of the process, so two engines do not carry the same
// number. Read copies the number into its query, which ties the query to one state of one engine.
void TvlAnswerEngine::Changed()
{
    static std::atomic<uint64_t> generations {0};
    FGeneration = ++generations;
}

TvlAnswerEngine::TvlAnswerEngine()
{
    Changed();
    SetDefinePattern(kAnswerDefinePattern);
    AddStopwords(kAnswerStopwords);
}

TvlAnswerEngine::~TvlAnswerEngine() = default;

void TvlAnswerEngine::ClearStopwords()
{
    FStop.clear();
    Changed();
}

// Words go in exactly as written, without normalising or stemming. Terms already stored in
// documents are not filtered again.
void TvlAnswerEngine::AddStopwords(const std::string& AWords)
{
    for (std::u16string& word : AnswerSplitSpaces(Utf8ToUtf16(AWords)))
        FStop.insert(std::move(word));
    Changed();
}

// Stored as stems, because ExpandedOf compares them with the stemmed terms of a question. A group
// with fewer than two words has no partner to offer and is dropped.
void TvlAnswerEngine::AddSynonyms(const std::string& AGroup)
{
    std::vector<std::u16string> group;
    for (const std::u16string& word : AnswerSplitSpaces(NormalizeWide(Utf8ToUtf16(AGroup))))
        group.push_back(AnswerStem(word));
    if (group.size() >= 2)
        FSynonyms.push_back(std::move(group));
    Changed();
}

// Known words are left alone by Correct and count as known in Ask, but they add nothing to a
// document's score.
void TvlAnswerEngine::AddKnownWords(const std::string& AWords)
{
    for (const std::u16string& word : AnswerSplitSpaces(NormalizeWide(Utf8ToUtf16(AWords))))
        if (word.size() > 1)
            FKnown.insert(AnswerStem(word));
    Changed();
}

// The pattern runs on text that is lower-cased and folded, so it has to be written that way ("ue"
// instead of ü). Compounds apply in the order they were added, each on the result of the one
// before.
void TvlAnswerEngine::AddCompound(const std::string& APattern, const std::string& AReplacement)
{
    auto pattern = std::make_shared<TvlAnswerPattern>(APattern);
    FCompounds.push_back({std::move(pattern), Utf8ToUtf16(AReplacement)});
    Changed();
}

// An empty pattern switches the detection of definition questions off. The new pattern is compiled
// before any field changes, so an invalid one throws and leaves the old one in place.
void TvlAnswerEngine::SetDefinePattern(const std::string& APattern)
{
    std::shared_ptr<TvlAnswerPattern> pattern;
    if (!APattern.empty())
        pattern = std::make_shared<TvlAnswerPattern>(APattern);
    FDefinePattern = std::move(pattern);
    FDefinePatternText = APattern;
    Changed();
}

// Lower-cases, spells out umlauts, folds accents, applies the compounds and reduces each run of
// other characters to one space. "Größe (m²)" becomes "groesse m " with a space at the end: the
// ends are not trimmed, so callers split or trim the result.
std::u16string TvlAnswerEngine::NormalizeWide(const std::u16string& AText) const
{
    const std::u16string lower = AnswerLowerCase(AText);
    std::u16string text;
    text.reserve(lower.size() + 8);
    for (char16_t c : lower) {
        switch (c) {
        case u'ä': text += u"ae"; break;
        case u'ö': text += u"oe"; break;
        case u'ü': text += u"ue"; break;
        case u'ß': text += u"ss"; break;
        default: text.push_back(c);
        }
    }
    // Has to follow the umlaut step and precede the compounds, whose patterns expect folded text.
    text = FoldAccents(text);
    for (const TCompound& compound : FCompounds)
        text = compound.Pattern->ReplaceAll(text, compound.Replacement);
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        UChar32 code = 0;
        // Reads a whole code point and moves i by one or two units, so a surrogate pair is tested
        // and copied as one character. An unpaired surrogate is no letter and becomes a space.
        U16_NEXT(text.data(), i, text.size(), code);
        char16_t put = AnswerKeepsChar(code) ? 0 : u' ';
        if (put == u' ') {
            if (out.empty() || out.back() != u' ')
                out.push_back(u' ');
        } else {
            out.append(text, start, i - start);
        }
    }
    return out;
}

std::string TvlAnswerEngine::Normalize(const std::string& AText) const
{
    return Utf16ToUtf8(NormalizeWide(Utf8ToUtf16(AText)));
}

// "Wie kann ich eine Rechnung drucken?" gives "rechn" and "druck". Order and repetitions are kept,
// since the counts in AddTermsTo and the word pairs in FeaturesOf depend on them.
std::vector<std::u16string> TvlAnswerEngine::TermsWide(const std::string& AText) const
{
    std::vector<std::u16string> terms;
    for (const std::u16string& piece : AnswerSplitSpaces(NormalizeWide(Utf8ToUtf16(AText)))) {
        // Tested before stemming, because the stop words are stored unstemmed.
        if (piece.size() == 1 || FStop.contains(piece))
            continue;
        terms.push_back(AnswerStem(piece));
    }
    return terms;
}

std::vector<std::string> TvlAnswerEngine::Terms(const std::string& AText) const
{
    std::vector<std::string> out;
    for (const std::u16string& term : TermsWide(AText))
        out.push_back(Utf16ToUtf8(term));
    return out;
}

// Replaces a misspelt stem by the nearest one in the vocabulary: "Kalander" is stemmed to "kaland"
// and becomes "kalend" if a document contains "Kalender". Before the first Build there is no
// vocabulary, and short terms or terms with digits stay as they are, since one changed character
// there easily makes another word.
std::u16string TvlAnswerEngine::Correct(const std::u16string& ATerm) const
{
    if (!FHasVocab || FVocab.contains(ATerm) || FKnown.contains(ATerm) || ATerm.size() < 5
        || AnswerHasAsciiDigit(ATerm))
        return ATerm;
    // The length is that of the stem: one error for 5 to 7 units, two from 8 on.
    const int32_t allowed = ATerm.size() <= 7 ? 1 : 2;
    int32_t bestDistance = allowed + 1;
    int32_t bestCount = -1;
    const std::u16string* best = nullptr;
    const int32_t length = static_cast<int32_t>(ATerm.size());
    for (const auto& [word, count] : FVocab) {
        if (std::abs(static_cast<int32_t>(word.size()) - length) > allowed)
            continue;
        const int32_t distance = BoundedEditDistance(ATerm, word, allowed);
        // At equal distance the word found in more documents wins; if that is equal too, the first
        // one met stays.
        if (distance < bestDistance || (distance == bestDistance && count > bestCount)) {
            bestDistance = distance;
            bestCount = count;
            best = &word;
        }
    }
    // The distance check is needed: a word at allowed + 1 can become best in the loop, because
    // bestCount starts at -1.
    if (best && bestDistance <= allowed)
        return *best;
    return ATerm;
}

std::vector<std::string> TvlAnswerEngine::CorrectedTerms(const std::string& AQuestion) const
{
    std::vector<std::string> out;
    for (const std::u16string& term : TermsWide(AQuestion))
        out.push_back(Utf16ToUtf8(Correct(term)));
    return out;
}

std::vector<std::pair<std::u16string, double>> TvlAnswerEngine::ExpandedWide(const std::string& AQuestion) const
{
    std::vector<std::u16string> corrected;
    for (const std::u16string& term : TermsWide(AQuestion))
        corrected.push_back(Correct(term));
    return ExpandedOf(corrected);
}

// Gives each distinct question term the weight 1 and the other members of its synonym groups 0.6.
// With a group "rechn faktura", the question term "rechn" yields rechn 1 and faktura 0.6.
std::vector<std::pair<std::u16string, double>> TvlAnswerEngine::ExpandedOf(const std::vector<std::u16string>& ACorrected) const
{
    std::vector<std::pair<std::u16string, double>> out;
    auto find = [&out](const std::u16string& ATerm) {
        return std::find_if(out.begin(), out.end(), [&ATerm](const auto& AEntry) { return AEntry.first == ATerm; });
    };
    for (const std::u16string& term : ACorrected) {
        // A term first added as a synonym is raised to 1 when the question also contains it; it
        // keeps its place and is not entered twice.
        if (auto it = find(term); it != out.end())
            it->second = 1;
        else
            out.emplace_back(term, 1.0);
        for (const std::vector<std::u16string>& group : FSynonyms) {
            if (std::find(group.begin(), group.end(), term) == group.end())
                continue;
            for (const std::u16string& word : group)
                if (find(word) == out.end())
                    out.emplace_back(word, 0.6);
        }
    }
    return out;
}

std::vector<TvlWeightedTerm> TvlAnswerEngine::ExpandedTerms(const std::string& AQuestion) const
{
    std::vector<TvlWeightedTerm> out;
    for (const auto& [term, weight] : ExpandedWide(AQuestion))
        out.push_back({Utf16ToUtf8(term), weight});
    return out;
}

// Len grows by the weight too, so it stays equal to the sum of the counts in Terms, which
// BaseScoresOf uses as the document's length.
void TvlAnswerEngine::AddTermsTo(TDoc& ADoc, const std::string& AText, int32_t AWeight) const
{
    for (const std::u16string& term : TermsWide(AText)) {
        ADoc.Terms[term] += AWeight;
        ADoc.Len += AWeight;
    }
}

// Title, group and text count 3, 2 and 1 times per word: a word once in the title and once in the
// text has the count 4. The returned index stays valid until Clear, because documents are appended
// and not removed singly. If a key is repeated, FKeys points to the newest document.
int32_t TvlAnswerEngine::AddDocument(const std::string& AKey, const std::string& AGroup, const std::string& ATitle,
    const std::string& AText, TvlAnswerKind AKind)
{
    TDoc doc;
    doc.Key = AKey;
    doc.Group = AGroup;
    doc.Title = ATitle;
    doc.Kind = AKind;
    AddTermsTo(doc, ATitle, 3);
    AddTermsTo(doc, AGroup, 2);
    AddTermsTo(doc, AText, 1);
    // Kept separately for the title bonuses in Score. For knowledge entries the group is left out,
    // so it does not count as part of the title there.
    doc.TitleTerms = TermsWide(AKind == TvlAnswerKind::akKnowledge ? ATitle : ATitle + " " + AGroup);
    FDocs.push_back(std::move(doc));
    const int32_t index = static_cast<int32_t>(FDocs.size()) - 1;
    FKeys[AKey] = index;
    FBuilt = false;
    Changed();
    return index;
}

// Takes sample questions separated by semicolons; blank ones are skipped, and an unknown key is
// ignored. Each question adds its words to the document with weight 2 and also serves Build as a
// training example.
void TvlAnswerEngine::AddQuestions(const std::string& AKey, const std::string& AQuestions)
{
    const int32_t index = IndexOfKey(AKey);
    if (index < 0)
        return;
    size_t start = 0;
    while (start <= AQuestions.size()) {
        size_t end = AQuestions.find(';', start);
        if (end == std::string::npos)
            end = AQuestions.size();
        const std::string piece = AnswerTrim(AQuestions.substr(start, end - start));
        if (!piece.empty()) {
            FQuestions.emplace_back(index, piece);
            AddTermsTo(FDocs[static_cast<size_t>(index)], piece, 2);
        }
        start = end + 1;
    }
    FBuilt = false;
    Changed();
}

// Score lowers a document when none of these words is in the expanded question. Each entry should
// be a single word, as it is compared with single terms. FBuilt stays untouched because Build does
// not read the list; an empty list removes the condition.
void TvlAnswerEngine::SetRequire(const std::string& AKey, const std::vector<std::string>& AWords)
{
    const int32_t index = IndexOfKey(AKey);
    if (index < 0)
        return;
    std::vector<std::u16string> require;
    // Normalising can leave a space at either end, which would keep AnswerStem from seeing the
    // ending, so the trim comes between the two.
    for (const std::string& word : AWords)
        require.push_back(AnswerStem(AnswerTrimWide(NormalizeWide(Utf8ToUtf16(AnswerTrim(word))))));
    FDocs[static_cast<size_t>(index)].Require = std::move(require);
    Changed();
}

int32_t TvlAnswerEngine::IndexOfKey(const std::string& AKey) const
{
    auto it = FKeys.find(AKey);
    return it == FKeys.end() ? -1 : it->second;
}

std::string TvlAnswerEngine::GetKey(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw Velmora::Core::EArgumentOutOfRangeException("velLearn: Dokumentindex außerhalb des Bereichs");
    return FDocs[static_cast<size_t>(AIndex)].Key;
}

// Removes the documents and what was derived from them. Stop words, synonyms, known words,
// compounds and the definition pattern stay.
void TvlAnswerEngine::Clear()
{
    FDocs.clear();
    FKeys.clear();
    FQuestions.clear();
    FDf.clear();
    FPostings.clear();
    FVocab.clear();
    FHasVocab = false;
    FBase.reset();
    FAvgLen = 1;
    FExamples = 0;
    FBuilt = false;
    Changed();
}

// Derives the index from the documents and then trains FBase. The order is fixed: Features
// corrects words through FVocab, so vocabulary and FHasVocab must be ready before the first
// training example is made.
void TvlAnswerEngine::Build()
{
    Changed();
    FDf.clear();
    FPostings.clear();
    FVocab.clear();
    FHasVocab = false;
    FBase.reset();
    double total = 0;
    for (size_t d = 0; d < FDocs.size(); ++d) {
        const TDoc& doc = FDocs[d];
        for (const auto& entry : doc.Terms) {
            // Counts documents, not occurrences, since each term appears once in doc.Terms. The
            // postings carry the weighted count.
            ++FDf[entry.first];
            FPostings[entry.first].emplace_back(static_cast<int32_t>(d), entry.second);
        }
        total += doc.Len;
    }
    FAvgLen = FDocs.empty() ? 1 : total / static_cast<double>(FDocs.size());
    FVocab = FDf;
    for (const std::vector<std::u16string>& group : FSynonyms)
        for (const std::u16string& word : group)
            FVocab.try_emplace(word, 1);
    FHasVocab = true;
    FBuilt = true;
    FBase = std::make_unique<TvlAnswerModel>(Count());

    std::vector<std::vector<TvlFeature>> examples;
    std::vector<int32_t> targets;
    std::vector<double> weights;
    // A document's index is its class number in the model, which Score relies on when it adds p[d]
    // to scores[d].
    for (const auto& [index, question] : FQuestions) {
        examples.push_back(Features(question));
        targets.push_back(index);
        weights.push_back(1.0);
    }
    // Titles serve as weaker examples, so documents without sample questions are trained too.
    for (size_t d = 0; d < FDocs.size(); ++d) {
        const TDoc& doc = FDocs[d];
        examples.push_back(Features(doc.Kind == TvlAnswerKind::akHowTo ? doc.Title + " " + doc.Group : doc.Title + " "));
        targets.push_back(static_cast<int32_t>(d));
        weights.push_back(0.6);
    }
    FExamples = static_cast<int32_t>(examples.size());
    if (FExamples > 0)
        FBase->Train(examples, targets, weights, 12, 0.2, 7);
}

std::vector<TvlFeature> TvlAnswerEngine::Features(const std::string& AQuestion) const
{
    std::vector<std::u16string> corrected;
    for (const std::u16string& term : TermsWide(AQuestion))
        corrected.push_back(Correct(term));
    return FeaturesOf(corrected, ExpandedOf(corrected));
}

// Prefixes keep words, word pairs and synonyms apart. "Rechnung drucken" gives w:rechn, w:druck
// and ww:rechn_druck, and a synonym adds s:faktura with 0.5. FBase and the learner passed to Ask
// get the same features, so changing a prefix affects both.
std::vector<TvlFeature> TvlAnswerEngine::FeaturesOf(const std::vector<std::u16string>& ACorrected,
    const std::vector<std::pair<std::u16string, double>>& AExpanded) const
{
    std::vector<TvlFeature> features;
    std::vector<std::string> terms;
    terms.reserve(ACorrected.size());
    for (const std::u16string& term : ACorrected)
        terms.push_back(Utf16ToUtf8(term));
    for (size_t i = 0; i < terms.size(); ++i) {
        features.push_back({"w:" + terms[i], 1});
        if (i >= 1)
            features.push_back({"ww:" + terms[i - 1] + "_" + terms[i], 1});
    }
    // A weight below 1 marks a synonym that the question does not contain itself.
    for (const auto& [term, weight] : AExpanded)
        if (weight < 1)
            features.push_back({"s:" + Utf16ToUtf8(term), 0.5});
    return features;
}

// BM25 with k1 = 1.2 and b = 0.75, times the weight of the term. With 10 documents, a term in one
// of them has idf log(9.5 / 1.5 + 1) = 1.99; a count of 3 in a document of average length gives
// 1.99 * 6.6 / 4.2 = 3.13. Terms without postings add nothing.
std::vector<double> TvlAnswerEngine::BaseScoresOf(const std::vector<std::pair<std::u16string, double>>& AQuery) const
{
    // Term by term over the documents that hold it: each document sums its terms in the
    // order of the question, as a walk over every document and term would.
    const double n = static_cast<double>(FDocs.size());
    std::vector<double> scores(FDocs.size(), 0.0);
    for (const auto& [term, weight] : AQuery) {
        const auto postings = FPostings.find(term);
        const auto df = FDf.find(term);
        if (postings == FPostings.end() || df == FDf.end())
            continue;
        const double dfv = df->second;
        // The + 1 inside the logarithm keeps the value positive even for a term found in every
        // document.
        const double idf = std::log((n - dfv + 0.5) / (dfv + 0.5) + 1);
        for (const auto& [d, tf] : postings->second) {
            const double tfv = tf;
            scores[static_cast<size_t>(d)] += weight * idf * tfv * 2.2
                / (tfv + 1.2 * (0.25 + 0.75 * FDocs[static_cast<size_t>(d)].Len / FAvgLen));
        }
    }
    return scores;
}

std::vector<double> TvlAnswerEngine::BaseScores(const std::string& AQuestion)
{
    if (!FBuilt)
        Build();
    return BaseScoresOf(ExpandedWide(AQuestion));
}

std::vector<TvlWeightedTerm> TvlAnswerQuery::ExpandedTerms() const
{
    std::vector<TvlWeightedTerm> out;
    for (const auto& [term, weight] : FExpanded)
        out.push_back({Utf16ToUtf8(term), weight});
    return out;
}

// Prepares what Ask needs, so that one query can be asked several times without reading the text
// again. FWritten, FTerms and FCorrected run in parallel: the same position means the same word.
TvlAnswerQuery TvlAnswerEngine::Read(const std::string& AQuestion)
{
    TvlAnswerQuery query;
    query.FQuestion = AQuestion;
    if (AnswerTrim(AQuestion).empty()) {
        // As Normalize, Terms and Features give it; no hits, and no build.
        query.FNothing = true;
        query.FNormal = Normalize(AQuestion);
        query.FFeatures = Features(AQuestion);
        query.FGeneration = FGeneration;
        return query;
    }
    if (!FBuilt)
        Build();
    // Taken after Build, which calls Changed itself; a number copied earlier would already be out
    // of date.
    query.FGeneration = FGeneration;
    query.FNothing = FDocs.empty();
    const std::u16string normal = NormalizeWide(Utf8ToUtf16(AQuestion));
    query.FNormal = Utf16ToUtf8(normal);
    // Same filter as in TermsWide, applied to text that is already normalised. The two have to
    // stay in step, or questions and documents would yield different terms.
    for (const std::u16string& piece : AnswerSplitSpaces(normal)) {
        if (piece.size() == 1 || FStop.contains(piece))
            continue;
        query.FWritten.push_back(AnswerStem(piece));
    }
    for (const std::u16string& term : query.FWritten) {
        query.FTerms.push_back(Utf16ToUtf8(term));
        query.FCorrected.push_back(Correct(term));
    }
    query.FExpanded = ExpandedOf(query.FCorrected);
    query.FFeatures = FeaturesOf(query.FCorrected, query.FExpanded);
    // The added spaces let a phrase match at the very start or end of the question, because the
    // default pattern expects a space on both sides.
    query.FDefinition = FDefinePattern && FDefinePattern->Matches(u" " + normal + u" ");
    return query;
}

// Computes the part of the score that does not depend on a learner and stores it in the query. The
// best word match is scaled to 1 first, so that the fixed bonuses below weigh the same for any
// question.
void TvlAnswerEngine::Score(TvlAnswerQuery& AQuery) const
{
    const size_t n = FDocs.size();
    const double nd = static_cast<double>(n);
    const auto& query = AQuery.FExpanded;
    auto weightOf = [&query](const std::u16string& ATerm) -> const double* {
        for (const auto& entry : query)
            if (entry.first == ATerm)
                return &entry.second;
        return nullptr;
    };

    std::vector<double> scores = BaseScoresOf(query);
    double m = 0;
    for (double s : scores)
        m = std::max(m, s);
    if (m > 0)
        for (double& s : scores)
            s /= m;

    for (size_t d = 0; d < n; ++d) {
        // Documents without a question word get no bonus; the classifier further down can still
        // lift them.
        if (!(scores[d] > 0))
            continue;
        const TDoc& doc = FDocs[d];
        double score = scores[d];
        for (size_t t = 0; t < doc.TitleTerms.size(); ++t) {
            const std::u16string& term = doc.TitleTerms[t];
            // Skips a term that already occurred earlier in the list, for instance in both title
            // and group, so it earns its bonus once.
            if (std::find(doc.TitleTerms.begin(), doc.TitleTerms.begin() + static_cast<ptrdiff_t>(t), term)
                != doc.TitleTerms.begin() + static_cast<ptrdiff_t>(t))
                continue;
            const double* w = weightOf(term);
            auto df = FDf.find(term);
            if (!w || df == FDf.end())
                continue;
            // At most 0.5 per term, scaled by rarity. Among 100 documents a title word found in 2
            // earns the full 0.5, while one found in 50 earns 0.5 * log(3) / log(51), about 0.14.
            score += *w * 0.5 * std::min(1.0, std::log(nd / df->second + 1) / std::log(nd / 2 + 1));
        }
        // Synonyms satisfy the requirement too, because weightOf looks through the whole expanded
        // question.
        if (!doc.Require.empty()
            && std::none_of(doc.Require.begin(), doc.Require.end(), [&](const std::u16string& AWord) { return weightOf(AWord); }))
            score *= 0.4;
        // A knowledge entry at 1.0 rises to 1.9 for a definition question and falls to 0.6
        // otherwise, which lets how-to entries pass it.
        if (doc.Kind == TvlAnswerKind::akKnowledge)
            score = AQuery.FDefinition ? score * 1.6 + 0.3 : score * 0.6;
        // Extra credit when the question names a short title completely. Synonyms at 0.6 do not
        // count here.
        if (!doc.TitleTerms.empty() && doc.TitleTerms.size() <= 3
            && std::all_of(doc.TitleTerms.begin(), doc.TitleTerms.end(), [&](const std::u16string& ATerm) {
                   const double* w = weightOf(ATerm);
                   return w && *w >= 1;
               }))
            score += 0.4;
        scores[d] = score;
    }

    // The model votes only if its classes match the documents and at least one word matched. A
    // probability of 0.6 adds 1.2, more than the best pure word match; values below 0.1 are
    // ignored as noise.
    if (FBase && FBase->Classes() == static_cast<int32_t>(n) && m > 0) {
        const std::vector<double> p = FBase->Predict(AQuery.FFeatures);
        for (size_t d = 0; d < n; ++d)
            if (p[d] >= 0.1)
                scores[d] += 2 * p[d];
    }
    AQuery.FScores = std::move(scores);
    AQuery.FScored = true;
}

std::vector<TvlAnswerHit> TvlAnswerEngine::Ask(const std::string& AQuestion, int32_t AMax, IvlLearner* ALearner)
{
    TvlAnswerQuery query = Read(AQuestion);
    return Ask(query, AMax, ALearner);
}

// Scores are kept in AQuery and reused by later calls. A query from another state of the engine is
// read again in place, so the caller's object may change.
std::vector<TvlAnswerHit> TvlAnswerEngine::Ask(TvlAnswerQuery& AQuery, int32_t AMax, IvlLearner* ALearner)
{
    if (!Owns(AQuery) || (!AQuery.FNothing && !FBuilt))
        AQuery = Read(AQuery.FQuestion);
    if (AQuery.FNothing)
        return {};
    if (!AQuery.FScored)
        Score(AQuery);
    const size_t n = FDocs.size();
    const double nd = static_cast<double>(n);

    // Words the engine does not know.
    const std::vector<std::u16string>& asWritten = AQuery.FWritten;
    int32_t known = 0;
    std::u16string unknown;
    for (size_t t = 0; t < asWritten.size(); ++t) {
        const std::u16string& term = asWritten[t];
        // A misspelt word that was corrected into the vocabulary counts as known. Terms under
        // three units are left out of the list but still count as not known.
        if (FVocab.contains(AQuery.FCorrected[t]) || FKnown.contains(term)) {
            ++known;
            continue;
        }
        if (term.size() >= 3) {
            if (!unknown.empty())
                unknown += u", ";
            unknown += kAnswerOpenQuote + term + kAnswerCloseQuote;
        }
    }

    // A copy, so the learner's votes do not enter the stored scores and the next call can use a
    // different learner or a changed one.
    std::vector<double> scores = AQuery.FScores;
    if (ALearner && ALearner->Ready()) {
        const TvlPrediction prediction = ALearner->Predict(AQuery.FFeatures);
        for (const TvlClassScore& entry : prediction.Scores) {
            if (entry.Probability < 0.2)
                continue;
            // The learner's class names are document keys; a class without a matching document is
            // skipped.
            const int32_t index = IndexOfKey(entry.ClassName);
            if (index >= 0)
                scores[static_cast<size_t>(index)] += 1.5 * entry.Probability;
        }
    }
    double largest = 0;
    for (double s : scores)
        largest = std::max(largest, s);
    // Scales down only. A weak best score such as 0.4 stays 0.4 instead of being raised to 1.
    if (largest > 1)
        for (double& s : scores)
            s /= largest;

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so documents with equal scores keep the order in which they were added.
    std::stable_sort(order.begin(), order.end(), [&scores](size_t A, size_t B) { return scores[A] > scores[B]; });

    // Coverage over the distinct corrected terms.
    std::vector<std::u16string> distinct;
    for (const std::u16string& corrected : AQuery.FCorrected)
        if (std::find(distinct.begin(), distinct.end(), corrected) == distinct.end())
            distinct.push_back(corrected);
    std::vector<double> idf;
    double idfTotal = 0;
    for (const std::u16string& term : distinct) {
        auto df = FDf.find(term);
        // A term found in no document weighs as if it were in half a document, more than any
        // indexed term. With 10 documents that is log(21) = 3.04 against log(11) = 2.40 for a term
        // in one document; a hit holding only the latter covers 2.40 / 5.44 = 0.44.
        idf.push_back(df != FDf.end() ? std::log(nd / df->second + 1) : std::log(2 * nd + 1));
        idfTotal += idf.back();
    }

    std::vector<TvlAnswerHit> hits;
    // A negative AMax counts as 0 and gives no hits.
    const size_t limit = std::min(static_cast<size_t>(std::max(AMax, 0)), n);
    for (size_t k = 0; k < limit; ++k) {
        const size_t d = order[k];
        // The order is descending, so no later document can pass either.
        if (scores[d] <= 0.05)
            break;
        TvlAnswerHit hit;
        hit.Index = static_cast<int32_t>(d);
        hit.Key = FDocs[d].Key;
        hit.Score = scores[d];
        double covered = 0;
        for (size_t t = 0; t < distinct.size(); ++t)
            if (FDocs[d].Terms.contains(distinct[t]))
                covered += idf[t];
        hit.Coverage = distinct.empty() || idfTotal <= 0 ? 0 : covered / idfTotal;
        hits.push_back(std::move(hit));
    }
    if (!hits.empty()) {
        hits[0].UnknownWords = Utf16ToUtf8(unknown);
        const double best = scores[order[0]];
        const bool close = n > 1 && best - scores[order[1]] < 0.06;
        const int32_t total = static_cast<int32_t>(asWritten.size());
        // Unsure when the two best scores are closer than 0.06 or fewer than half of the written
        // terms are known: 1 of 3 is unsure (2 < 3), 2 of 4 is not. The runner-up is compared even
        // if AMax cut it from the hits.
        hits[0].Unsure = close || (total > 0 && 2 * known < total);
    }
    return hits;
}

}
