#include "HtmlViewer/Parser/HtmlTokenizer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;

// White space between a tag's parts (HTML §13.2.5.33: tab, line feed, form feed, space;
// a carriage return is a line feed by then).
constexpr bool IsTagSpace(char c)
{
    return IsHtmlWhitespaceChar(c) || c == '\f';
}

constexpr bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void ReplaceNulCharacters(std::string& AText)
{
    for (size_t at = AText.find('\0'); at != std::string::npos; at = AText.find('\0', at + 3))
        AText.replace(at, 1, "\xEF\xBF\xBD");
}

std::string NormaliseLineBreaks(std::string_view ARun)
{
    std::string lines;
    lines.reserve(ARun.size());
    for (size_t i = 0; i < ARun.size(); ++i) {
        if (ARun[i] != '\r') {
            lines += ARun[i];
            continue;
        }
        lines += '\n';
        if (i + 1 < ARun.size() && ARun[i + 1] == '\n')
            ++i;
    }
    return lines;
}

// The first ">", '"' or "'" at or after `from`.
size_t FindTagStop(const char* data, size_t from, size_t length)
{
    size_t k = from;
#if defined(__SSE2__)
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    for (; k + 16 <= length; k += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, gt),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, apostrophe)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; k < length; ++k) {
        const char c = data[k];
        if (c == '>' || c == '"' || c == '\'')
            return k;
    }
    return length;
}

THtmlToken Token(THtmlTokenKind AKind, size_t ABegin, size_t AEnd, std::string_view AData = {})
{
    THtmlToken token;
    token.Kind = AKind;
    token.Begin = ABegin;
    token.End = AEnd;
    token.Data = AData;
    return token;
}

THtmlToken DeclarationToken(size_t ABegin, size_t AEnd, std::string_view ATagText)
{
    THtmlToken token = Token(htkDeclaration, ABegin, AEnd);
    token.TagText = ATagText;
    return token;
}

// Whether the "/" that ends a tag's text after its name is the self-closing flag and not
// the end of an unquoted attribute value ("<a href=x/>": HTML §13.2.5.38 keeps it in the
// value).
bool EndsSelfClosing(std::string_view ARest)
{
    if (ARest.empty() || ARest.back() != '/')
        return false;
    size_t wordStart = ARest.size() - 1;
    while (wordStart > 0 && !IsTagSpace(ARest[wordStart - 1]))
        --wordStart;
    const std::string_view word = ARest.substr(wordStart);
    const size_t equals = word.find('=');
    if (equals != std::string_view::npos)
        return equals + 1 < word.size() - 1 && (word[equals + 1] == '"' || word[equals + 1] == '\'');
    // "b= c/": the word is the value of the attribute before it.
    size_t before = wordStart;
    while (before > 0 && IsTagSpace(ARest[before - 1]))
        --before;
    return before == 0 || ARest[before - 1] != '=';
}

}

void THtmlTokenizer::SwitchTo(THtmlTokenizerState AState, std::string_view ALastStartTag)
{
    FState = AState;
    FLastStartTag.assign(ALastStartTag);
    for (char& c : FLastStartTag)
        c = Velmora::Core::AsciiToLower(c);
}

THtmlToken THtmlTokenizer::Next()
{
    if (FPosition >= Length()) {
        FPosition = Length();
        return Token(htkEndOfFile, Length(), Length());
    }
    return FState == htsData ? NextInData() : NextInText();
}

// The data state (HTML §13.2.5.1) and the states a "<" leads to: tag open, end tag open,
// markup declaration open, comments, bogus comments (HTML §13.2.5.6 to §13.2.5.8,
// §13.2.5.41 to §13.2.5.52).
THtmlToken THtmlTokenizer::NextInData()
{
    const size_t length = Length();
    size_t start = FPosition;
    size_t j = start;
    const auto characters = [&](size_t AEnd) {
        FPosition = AEnd;
        return Token(htkCharacters, start, AEnd);
    };
    while (true) {
        if (start >= length) {
            FPosition = length;
            return Token(htkEndOfFile, length, length);
        }
        const char* lt = j < length ? static_cast<const char*>(std::memchr(FSource.data() + j, '<', length - j)) : nullptr;
        if (lt == nullptr)
            return characters(length);
        j = static_cast<size_t>(lt - FSource.data());
        // A "<" that opens no tag is text: it stays in the run.
        const char opener = j + 1 < length ? FSource[j + 1] : '\0';
        if (!IsAsciiLetter(opener) && opener != '/' && opener != '!' && opener != '?') {
            ++j;
            continue;
        }
        if (opener == '/' && j + 2 >= length) {
            ++j; // "</" at the end is text
            continue;
        }
        if (start < j)
            return characters(j);
        if (opener == '/' && !IsAsciiLetter(FSource[j + 2])) {
            // "</>" is dropped; "</" before anything but a letter opens a comment that
            // ends at the next ">" (HTML §13.2.5.7).
            const size_t close = FSource.find('>', j + 2);
            const size_t end = close == std::string_view::npos ? length : close;
            FPosition = std::min(length, end + 1);
            if (end == j + 2) {
                start = j = FPosition;
                continue;
            }
            return Token(htkComment, j, FPosition, FSource.substr(j + 2, end - j - 2));
        }
        // A comment: "-->" or "--!>" ends it, "<!-->" and "<!--->" are empty ones, and
        // the end of the text ends one that is not closed.
        if (FSource.compare(j, 4, "<!--") == 0) {
            size_t textEnd = length, end = length;
            if (FSource.compare(j + 4, 1, ">") == 0) {
                textEnd = j + 4;
                end = j + 5;
            } else if (FSource.compare(j + 4, 2, "->") == 0) {
                textEnd = j + 4;
                end = j + 6;
            } else {
                for (size_t dash = FSource.find("--", j + 4); dash != std::string_view::npos; dash = FSource.find("--", dash + 1)) {
                    if (FSource.compare(dash + 2, 1, ">") == 0) {
                        textEnd = dash;
                        end = dash + 3;
                        break;
                    }
                    if (FSource.compare(dash + 2, 2, "!>") == 0) {
                        textEnd = dash;
                        end = dash + 4;
                        break;
                    }
                }
            }
            if (end == length && textEnd == length) {
                // The end of the text ends the comment, and the dashes of an end it had
                // begun ("--", "--!") are no part of it (HTML §13.2.5.50 to §13.2.5.52).
                const std::string_view data = FSource.substr(j + 4);
                textEnd -= data.ends_with("--!") ? 3 : data.ends_with("--") ? 2 : data.ends_with('-') ? 1 : 0;
            }
            FPosition = end;
            return Token(htkComment, j, end, FSource.substr(j + 4, textEnd - j - 4));
        }
        // A CDATA section, where the current node is foreign (HTML §13.2.5.42, §13.2.5.69).
        if (FSource.compare(j, 9, "<![CDATA[") == 0 && CdataAllowed && CdataAllowed()) {
            const size_t close = FSource.find("]]>", j + 9);
            const size_t end = close == std::string_view::npos ? length : close;
            FPosition = std::min(length, end + 3);
            return Token(htkCdataSection, j, FPosition, FSource.substr(j + 9, end - j - 9));
        }
        // A declaration or processing instruction ends at its first ">", or with the
        // text (HTML §13.2.5.41, §13.2.5.53 to §13.2.5.68).
        if (opener == '!' || opener == '?') {
            const size_t close = FSource.find('>', j + 2);
            const size_t t = close == std::string_view::npos ? length : close;
            FPosition = std::min(length, t + 1);
            return DeclarationToken(j, FPosition, FSource.substr(j + 1, t - j - 1));
        }
        // A tag; one the text ends inside is text.
        const size_t t = FindTagEnd(j);
        if (t == std::string_view::npos)
            return characters(length);
        THtmlToken token = TagToken(j, t);
        if (token.Kind == htkEndOfFile) {
            start = j = FPosition; // nothing between "<" and ">"
            continue;
        }
        return token;
    }
}

THtmlToken THtmlTokenizer::TagToken(size_t AAt, size_t AClose)
{
    const std::string_view tagText = FSource.substr(AAt + 1, AClose - AAt - 1);
    const TTagText tag = ReadTag(tagText);
    FPosition = AClose + 1;
    if (tag.Kind != TTagText::tkStart && tag.Kind != TTagText::tkEnd)
        return Token(htkEndOfFile, AAt, AClose + 1);
    THtmlToken token = Token(tag.Kind == TTagText::tkStart ? htkStartTag : htkEndTag, AAt, AClose + 1);
    token.Name = tag.Name;
    token.TagText = tagText;
    token.Rest = tag.Rest;
    token.SelfClosing = EndsSelfClosing(tag.Rest);
    return token;
}

// The text states: RCDATA, RAWTEXT, script data, PLAINTEXT and a CDATA section (HTML
// §13.2.5.2 to §13.2.5.5, §13.2.5.9 to §13.2.5.33, §13.2.5.69 to §13.2.5.71).
THtmlToken THtmlTokenizer::NextInText()
{
    const size_t length = Length();
    const size_t start = FPosition;
    if (FState == htsPlainText) {
        FPosition = length;
        return Token(htkCharacters, start, length);
    }
    if (FState == htsCdataSection) {
        const size_t close = FSource.find("]]>", start);
        const size_t end = close == std::string_view::npos ? length : close;
        FPosition = std::min(length, end + 3);
        FState = htsData;
        return Token(htkCdataSection, start, FPosition, FSource.substr(start, end - start));
    }
    // Without a last start tag no end tag is the appropriate one (HTML §13.2.5.11).
    const size_t end = FLastStartTag.empty() ? std::string_view::npos
        : FState == htsScriptData         ? FindScriptEnd(FLastStartTag, start)
                                          : FindEndTagOf(FLastStartTag, start);
    if (end == std::string_view::npos) {
        FPosition = length;
        return Token(htkCharacters, start, length);
    }
    if (end > start) {
        FPosition = end;
        return Token(htkCharacters, start, end);
    }
    FState = htsData;
    const size_t close = FindTagEnd(end);
    if (close == std::string_view::npos) {
        // The text ends inside the end tag, which is dropped with its attributes.
        FPosition = length;
        return Token(htkEndOfFile, length, length);
    }
    // The appropriate end tag: its name is the last start tag's (the name buffer keeps
    // the start tag's name, which the tree builder may still hold).
    FPosition = close + 1;
    THtmlToken token = Token(htkEndTag, end, close + 1);
    token.Name = FLastStartTag;
    token.TagText = FSource.substr(end + 1, close - end - 1);
    token.Rest = token.TagText.substr(1 + FLastStartTag.size());
    token.SelfClosing = EndsSelfClosing(token.Rest);
    return token;
}

size_t THtmlTokenizer::FindTagEnd(size_t at) const
{
    // The scan jumps from one ">" or quote to the next; at a quote it looks back over
    // white space for the "=" (the character before the quote, or the quote that closed
    // the last run when nothing else stands between them).
    const char* data = FSource.data();
    const size_t length = Length();
    size_t runStart = at + 1; // just after the last quoted run
    char runPrevious = 0; // what stands before runStart
    size_t k = at + 1;
    while (true) {
        k = FindTagStop(data, k, length);
        if (k >= length)
            return std::string_view::npos;
        const char c = data[k];
        if (c == '>')
            return k;
        size_t before = k;
        while (before > runStart && IsHtmlWhitespaceChar(data[before - 1]))
            --before;
        const char previous = before > runStart ? data[before - 1] : runPrevious;
        if (previous == '=') {
            const size_t close = FSource.find(c, k + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            k = runStart = close + 1;
            runPrevious = c;
            continue;
        }
        ++k;
    }
}

bool THtmlTokenizer::IsEndTagAt(std::string_view name, size_t at) const
{
    if (FSource.compare(at, 2, "</") != 0 || at + 2 + name.size() > Length()
        || !FastSameText(FSource.substr(at + 2, name.size()), name))
        return false;
    const size_t after = at + 2 + name.size();
    return after < Length() && (IsTagSpace(FSource[after]) || FSource[after] == '/' || FSource[after] == '>');
}

// The end of a script's text (HTML §13.2.5.4 and §13.2.5.15 to §13.2.5.33): after "<!--"
// the text is escaped, and there a "<script" start makes it doubly escaped until
// "</script"; a "</script" ends the element except when doubly escaped, and "-->" ends
// either escape. One pass over the text. The end tag is that of `name`, the last start
// tag; the doubly escaped text is that of a nested "script" alone.
size_t THtmlTokenizer::FindScriptEnd(std::string_view name, size_t from) const
{
    enum { Plain, Escaped, Double } state = Plain;
    const size_t length = Length();
    size_t k = from;
    while (k < length) {
        const char c = FSource[k];
        if (c == '-' && state != Plain && FSource.compare(k, 3, "-->") == 0) {
            state = Plain;
            k += 3;
            continue;
        }
        if (c != '<') {
            ++k;
            continue;
        }
        if (state == Plain && FSource.compare(k, 4, "<!--") == 0) {
            state = Escaped;
            // "<!--" and "<!-->" share their dashes with the "-->" that follows.
            k += 2;
            continue;
        }
        if (state != Double && IsEndTagAt(name, k))
            return k;
        if (state == Double && IsEndTagAt("script", k)) {
            state = Escaped;
            k += 8;
            continue;
        }
        if (state == Escaped && k + 7 < length && FastSameText(FSource.substr(k + 1, 6), "script")) {
            const char after = FSource[k + 7];
            if (IsTagSpace(after) || after == '/' || after == '>')
                state = Double;
            k += 7;
            continue;
        }
        ++k;
    }
    return std::string_view::npos;
}

size_t THtmlTokenizer::FindEndTagOf(std::string_view name, size_t from)
{
    FNeedle.assign("</");
    FNeedle.append(name);
    const std::string_view needle = FNeedle;
    while (true) {
        const size_t found = AsciiFindIgnoreCase(FSource, needle, from);
        if (found == std::string_view::npos)
            return found;
        const size_t after = found + needle.size();
        // An end tag cut off by the end of the text ends nothing: the rest is text.
        if (after >= Length())
            return std::string_view::npos;
        if (IsTagSpace(FSource[after]) || FSource[after] == '/' || FSource[after] == '>')
            return found; // one cut off inside its attributes is dropped with them
        from = found + 1;
    }
}

THtmlTokenizer::TTagText THtmlTokenizer::ReadTag(std::string_view ATagText)
{
    TTagText info;
    size_t k = 0;
    while (k < ATagText.size() && IsHtmlWhitespaceChar(ATagText[k]))
        ++k;
    if (k == ATagText.size())
        return info;
    if (ATagText[k] == '!' || ATagText[k] == '?') {
        info.Kind = TTagText::tkDeclaration;
        return info;
    }
    info.Kind = TTagText::tkStart;
    if (ATagText[k] == '/') {
        info.Kind = TTagText::tkEnd;
        ++k;
    }
    while (k < ATagText.size() && IsHtmlWhitespaceChar(ATagText[k]))
        ++k;
    const size_t nameStart = k;
    bool copy = false; // a capital or a NUL
    while (k < ATagText.size() && !IsTagSpace(ATagText[k]) && ATagText[k] != '/' && ATagText[k] != '>') {
        copy |= (ATagText[k] >= 'A' && ATagText[k] <= 'Z') || ATagText[k] == '\0';
        ++k;
    }
    info.Name = ATagText.substr(nameStart, k - nameStart);
    if (copy) {
        // Mails are mostly written in lower case: only a name with capitals (or a NUL,
        // which is a U+FFFD) is copied.
        FNameBuffer.assign(info.Name);
        for (char& c : FNameBuffer)
            c = Velmora::Core::AsciiToLower(c);
        ReplaceNulCharacters(FNameBuffer);
        info.Name = FNameBuffer;
    }
    if (info.Name.empty())
        info.Kind = TTagText::tkEmpty;
    info.Rest = ATagText.substr(k);
    return info;
}

std::vector<THtmlAttribute>& THtmlTokenizer::ReadAttributes(std::string_view text, THtmlAttributeValues AValues)
{
    std::vector<THtmlAttribute>& items = FAttributes;
    items.clear();
    // Names already seen, with their index, once the tag has more than a few: a tag with
    // thousands of attributes is looked up by hash, not by a walk of the list per
    // attribute.
    constexpr size_t DirectLookups = 8;
    std::unordered_map<std::string, int> seen;
    auto indexOf = [&](const std::string& AName) {
        if (items.size() <= DirectLookups) {
            for (size_t k = 0; k < items.size(); ++k) {
                if (items[k].Name == AName) {
                    Velmora::Core::CountScanWork(k + 1);
                    return static_cast<int>(k);
                }
            }
            Velmora::Core::CountScanWork(items.size() + 1);
            return -1;
        }
        if (seen.empty())
            for (size_t k = items.size(); k-- > 0;)
                seen[items[k].Name] = static_cast<int>(k); // the first entry of a name wins
        const auto found = seen.find(AName);
        return found == seen.end() ? -1 : found->second;
    };
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && (IsTagSpace(text[i]) || text[i] == '/'))
            ++i;
        if (i >= n)
            break;
        // A name runs to white space, "/", ">" or "="; an "=" that starts it is part of
        // it (HTML §13.2.5.32).
        const size_t nameStart = i;
        if (text[i] == '=')
            ++i;
        while (i < n && !IsTagSpace(text[i]) && text[i] != '=' && text[i] != '/')
            ++i;
        std::string name(text.substr(nameStart, i - nameStart));
        bool nameNul = false;
        for (char& c : name) {
            c = Velmora::Core::AsciiToLower(c);
            nameNul |= c == '\0';
        }
        if (nameNul)
            ReplaceNulCharacters(name);
        while (i < n && IsTagSpace(text[i]))
            ++i;
        std::string_view value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && IsTagSpace(text[i]))
                ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const size_t close = text.find(quote, i);
                if (close == std::string_view::npos) {
                    value = text.substr(i);
                    i = n;
                } else {
                    value = text.substr(i, close - i);
                    i = close + 1;
                }
            } else {
                const size_t valueStart = i;
                while (i < n && !IsTagSpace(text[i]) && text[i] != '>')
                    ++i;
                value = text.substr(valueStart, i - valueStart);
            }
        }
        // A NUL is a U+FFFD as it is read, before the value is trimmed (the reference
        // decoder makes none: "&#0;" is a U+FFFD too).
        std::string withoutNul;
        if (value.find('\0') != std::string_view::npos) {
            withoutNul.assign(value);
            ReplaceNulCharacters(withoutNul);
            value = withoutNul;
        }
        std::string decoded = DecodeHtmlAttributeValue(AValues == hatTrimmed ? Velmora::Core::Trim(value) : value);
        // A repeated name is dropped: the first of a tag's attributes of a name wins (HTML
        // §13.2.5.33), as every reader of the source takes it.
        if (indexOf(name) >= 0)
            continue;
        if (!seen.empty())
            seen.emplace(name, static_cast<int>(items.size()));
        items.push_back({ std::move(name), std::move(decoded) });
    }
    return items;
}

std::string THtmlTokenizer::CharacterText(std::string_view ARun)
{
    if (ARun.find('\r') == std::string_view::npos)
        return DecodeHtmlText(ARun);
    return DecodeHtmlText(NormaliseLineBreaks(ARun));
}

std::string THtmlTokenizer::TextOfRun(std::string_view ARun, THtmlTokenizerState AState)
{
    if (AState == htsData)
        return CharacterText(ARun);
    if (AState != htsRcData)
        return RawCharacterText(ARun);
    std::string text = CharacterText(ARun);
    ReplaceNulCharacters(text);
    return text;
}

std::string THtmlTokenizer::RawCharacterText(std::string_view ARun)
{
    std::string text = ARun.find('\r') == std::string_view::npos ? std::string(ARun) : NormaliseLineBreaks(ARun);
    ReplaceNulCharacters(text);
    return text;
}

bool THtmlTokenizer::IsDoctype(std::string_view ATagText)
{
    return FastStartsText("!doctype", ATagText);
}

std::string_view THtmlTokenizer::BogusCommentText(std::string_view ATagText)
{
    return !ATagText.empty() && ATagText[0] == '!' ? ATagText.substr(1) : ATagText;
}

// The doctype states (HTML §13.2.5.53 to §13.2.5.68) over the text after "!doctype"; the
// ">" that ends the doctype is the end of the text when AClosed.
THtmlDoctype THtmlTokenizer::ReadDoctype(std::string_view ATagText, bool AClosed)
{
    THtmlDoctype doctype;
    const std::string_view text = ATagText.substr(std::min<size_t>(8, ATagText.size()));
    const size_t n = text.size();
    size_t i = 0;
    const auto skipSpace = [&] {
        while (i < n && IsTagSpace(text[i]))
            ++i;
    };
    const auto append = [](std::string& AOut, char c) {
        if (c == '\0')
            AOut += "\xEF\xBF\xBD";
        else
            AOut += c;
    };
    // The end of the text: a ">" or the end of the input.
    const auto ended = [&](bool AQuirksAtGreater) {
        doctype.ForceQuirks = !AClosed || AQuirksAtGreater;
        return doctype;
    };
    // A quoted identifier from its opening quote at i.
    const auto quoted = [&](std::optional<std::string>& AOut) {
        const char quote = text[i++];
        AOut.emplace();
        while (i < n && text[i] != quote)
            append(*AOut, text[i++]);
        if (i >= n)
            return false; // ">" or the end inside the identifier
        ++i;
        return true;
    };
    skipSpace();
    if (i >= n)
        return ended(true); // no name
    doctype.Name.emplace();
    while (i < n && !IsTagSpace(text[i]))
        append(*doctype.Name, Velmora::Core::AsciiToLower(text[i++]));
    skipSpace();
    if (i >= n)
        return ended(false);
    const std::string_view keyword = text.substr(i, 6);
    const bool isPublic = FastSameText(keyword, "public");
    if (!isPublic && !FastSameText(keyword, "system")) {
        doctype.ForceQuirks = true; // a bogus doctype
        return doctype;
    }
    i += 6;
    std::optional<std::string>& first = isPublic ? doctype.PublicId : doctype.SystemId;
    skipSpace();
    if (i >= n)
        return ended(true);
    if (text[i] != '"' && text[i] != '\'') {
        doctype.ForceQuirks = true;
        return doctype;
    }
    if (!quoted(first))
        return ended(true);
    if (!isPublic) {
        skipSpace();
        if (i >= n)
            return ended(false);
        return doctype; // a bogus rest, not quirks
    }
    skipSpace();
    if (i >= n)
        return ended(false);
    if (text[i] != '"' && text[i] != '\'') {
        doctype.ForceQuirks = true;
        return doctype;
    }
    if (!quoted(doctype.SystemId))
        return ended(true);
    skipSpace();
    if (i >= n)
        return ended(false);
    return doctype; // a bogus rest, not quirks
}

}
