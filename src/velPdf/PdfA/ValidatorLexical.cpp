// The validator's lexical checks: what the object model no longer shows is read from the
// file's bytes. The cross-reference subsection headers, hexadecimal strings, the bytes of
// names (the parser turns names that are no UTF-8 into text) and the keywords and lengths
// of streams, for every object the cross-reference table points to
// (an object it does not point to is not part of the document).

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

bool LexicalWhite(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n' || AChar == '\f' || AChar == '\0';
}

bool LexicalDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

bool LexicalHex(char AChar)
{
    return LexicalDigit(AChar) || (AChar >= 'A' && AChar <= 'F') || (AChar >= 'a' && AChar <= 'f');
}

bool LexicalDelimiter(char AChar)
{
    return LexicalWhite(AChar) || AChar == '(' || AChar == ')' || AChar == '<' || AChar == '>' || AChar == '[' || AChar == ']' ||
           AChar == '{' || AChar == '}' || AChar == '/' || AChar == '%';
}

// Whether a keyword stands at AAt as a token of its own.
bool LexicalKeywordAt(std::string_view AData, size_t AAt, std::string_view AKeyword)
{
    return AData.compare(AAt, AKeyword.size(), AKeyword) == 0 && (AAt == 0 || LexicalDelimiter(AData[AAt - 1])) &&
           (AAt + AKeyword.size() >= AData.size() || LexicalDelimiter(AData[AAt + AKeyword.size()]));
}

// The digits at AAt, advancing past them; false when there are none.
bool LexicalNumber(std::string_view AData, size_t& AAt, int64_t& AValue)
{
    const size_t from = AAt;
    AValue = 0;
    while (AAt < AData.size() && LexicalDigit(AData[AAt]) && AAt - from < 18)
        AValue = AValue * 10 + (AData[AAt++] - '0');
    return AAt > from;
}

// An EOL marker (CR, LF or CR LF) at AAt, advancing past it.
bool LexicalEol(std::string_view AData, size_t& AAt)
{
    if (AAt < AData.size() && AData[AAt] == '\r') {
        ++AAt;
        if (AAt < AData.size() && AData[AAt] == '\n')
            ++AAt;
        return true;
    }
    if (AAt < AData.size() && AData[AAt] == '\n') {
        ++AAt;
        return true;
    }
    return false;
}

// Whether the cross-reference section whose keyword ends at AAt is written as the format
// wants: the keyword, one EOL marker, then subsection headers of two numbers separated by
// one space. A section whose entries cannot be followed is not judged further.
bool LexicalXrefSectionWritten(std::string_view AData, size_t AAt)
{
    if (!LexicalEol(AData, AAt) || AAt >= AData.size() || !LexicalDigit(AData[AAt]))
        return false;
    while (AAt < AData.size() && LexicalDigit(AData[AAt])) {
        int64_t first = 0, count = 0;
        LexicalNumber(AData, AAt, first);
        if (AAt >= AData.size() || AData[AAt] != ' ')
            return false;
        ++AAt;
        if (!LexicalNumber(AData, AAt, count))
            return false;
        // Some writers end the header line with a space.
        if (AAt < AData.size() && AData[AAt] == ' ')
            ++AAt;
        if (!LexicalEol(AData, AAt))
            return false;
        // Each entry is 20 bytes: ten digits, a space, five digits, a space, f or n, two bytes of EOL.
        for (int64_t i = 0; i < count; ++i) {
            if (AAt + 20 > AData.size() || AData[AAt + 10] != ' ' || AData[AAt + 16] != ' ' ||
                (AData[AAt + 17] != 'n' && AData[AAt + 17] != 'f'))
                return true;
            AAt += 20;
        }
    }
    return true;
}

// Where a walk over all of a file's tokens found the keywords that end an object's own
// bytes (stream and endobj) and the tokens that break a rule (a bad hexadecimal string, a
// name whose bytes are no UTF-8), each by the offset it begins at, in file order.
struct TLexicalTokens {
    std::vector<size_t> Keywords;
    std::vector<size_t> BadHex;
    std::vector<size_t> BadNames;
};

// Walks the tokens from AFrom to ALimit, setting ABadHex at a hexadecimal string with an odd
// number of digits or a character that is none; returns where a stream or endobj keyword
// stands (npos when none does). In content (AContent) the data of inline images is passed
// over and no keyword ends the walk. With AAll the walk goes on past the keywords to
// ALimit, passing over the data of each stream up to the next endstream, and notes in
// AAll where each keyword and each bad token stands.
size_t LexicalScan(std::string_view AData, size_t AFrom, size_t ALimit, bool AContent, bool& ABadHex, bool* ABadName = nullptr,
    TLexicalTokens* AAll = nullptr)
{
    size_t at = AFrom;
    while (at < ALimit) {
        const char c = AData[at];
        if (c == '%') {
            while (at < ALimit && AData[at] != '\r' && AData[at] != '\n')
                ++at;
        } else if (c == '(') {
            int depth = 0;
            for (; at < ALimit; ++at) {
                if (AData[at] == '\\') {
                    ++at;
                } else if (AData[at] == '(') {
                    ++depth;
                } else if (AData[at] == ')' && --depth == 0) {
                    ++at;
                    break;
                }
            }
        } else if (c == '<' && at + 1 < ALimit && AData[at + 1] == '<') {
            at += 2;
        } else if (c == '<') {
            const size_t start = at;
            size_t digits = 0;
            bool foreign = false;
            for (++at; at < ALimit && AData[at] != '>'; ++at) {
                if (LexicalWhite(AData[at]))
                    continue;
                ++digits;
                foreign = foreign || !LexicalHex(AData[at]);
            }
            const bool bad = foreign || digits % 2 != 0;
            ABadHex = ABadHex || bad;
            if (bad && AAll)
                AAll->BadHex.push_back(start);
            ++at;
        } else if (c == '/' && ABadName) {
            // A name's bytes, with its #xx escapes decoded, are to be UTF-8.
            const size_t start = at;
            std::string name;
            for (++at; at < ALimit && !LexicalDelimiter(AData[at]); ++at) {
                if (AData[at] == '#' && at + 2 < ALimit && LexicalHex(AData[at + 1]) && LexicalHex(AData[at + 2])) {
                    name += static_cast<char>(std::stoi(std::string(AData.substr(at + 1, 2)), nullptr, 16));
                    at += 2;
                } else {
                    name += AData[at];
                }
            }
            const bool bad = !PdfIsValidUtf8(name);
            *ABadName = *ABadName || bad;
            if (bad && AAll)
                AAll->BadNames.push_back(start);
        } else if (!AContent && ((c == 's' && LexicalKeywordAt(AData, at, "stream")) || (c == 'e' && LexicalKeywordAt(AData, at, "endobj")))) {
            if (!AAll)
                return at;
            AAll->Keywords.push_back(at);
            at = c == 's' ? std::min(AData.find("endstream", at + 6), ALimit) : at + 6;
        } else if (AContent && c == 'I' && LexicalKeywordAt(AData, at, "ID")) {
            // The image data ends at an EI token after white space.
            at += 2;
            while (at < ALimit && !(LexicalWhite(AData[at - 1]) && LexicalKeywordAt(AData, at, "EI")))
                ++at;
            at += 2;
        } else {
            ++at;
        }
    }
    return std::string_view::npos;
}

// The first of the offsets at or after AAt (npos when none is).
size_t LexicalNextAt(const std::vector<size_t>& AOffsets, size_t AAt)
{
    const auto it = std::lower_bound(AOffsets.begin(), AOffsets.end(), AAt);
    return it == AOffsets.end() ? std::string_view::npos : *it;
}

// Every place of a word in the bytes, in file order.
std::vector<size_t> LexicalOccurrences(std::string_view AData, std::string_view AWord)
{
    std::vector<size_t> out;
    for (size_t at = AData.find(AWord); at != std::string_view::npos; at = AData.find(AWord, at + AWord.size()))
        out.push_back(at);
    return out;
}

// The file's bytes read once, for the questions the check asks of every object. An
// object's own bytes run from its offset to the first stream or endobj keyword after it;
// the tokens before that keyword are those of the one walk over the whole file, which
// objects sharing bytes or lacking their endobj would otherwise walk again each (an
// offset into the middle of a token is taken up at the walk's next token).
class TLexicalIndex {
public:
    explicit TLexicalIndex(std::string_view AData)
        : FEndstreams(LexicalOccurrences(AData, "endstream"))
        , FEndobjs(LexicalOccurrences(AData, "endobj"))
        , FLengths(LexicalOccurrences(AData, "/Length"))
    {
        bool badHex = false, badName = false;
        LexicalScan(AData, 0, AData.size(), false, badHex, &badName, &FTokens);
    }
    // The stream or endobj keyword that ends the object at AOffset (npos when none does).
    size_t KeywordAfter(size_t AOffset) const { return LexicalNextAt(FTokens.Keywords, AOffset); }
    bool BadHexBetween(size_t AFrom, size_t ATo) const { return LexicalNextAt(FTokens.BadHex, AFrom) < ATo; }
    bool BadNameBetween(size_t AFrom, size_t ATo) const { return LexicalNextAt(FTokens.BadNames, AFrom) < ATo; }
    // What find("endstream", AAt) and find("endobj", AAt) give.
    size_t EndstreamAt(size_t AAt) const { return LexicalNextAt(FEndstreams, AAt); }
    size_t EndobjAt(size_t AAt) const { return LexicalNextAt(FEndobjs, AAt); }
    const std::vector<size_t>& Lengths() const { return FLengths; }

private:
    TLexicalTokens FTokens;
    std::vector<size_t> FEndstreams;
    std::vector<size_t> FEndobjs;
    std::vector<size_t> FLengths;
};

// Where the endstream keyword of a stream whose data starts at AStart stands. The data may
// hold the keyword itself (an embedded PDF, say): where the declared length ends at an EOL
// marker and the keyword, or at the keyword, that one; else the first after the start.
size_t LexicalEndstream(std::string_view AData, const TLexicalIndex& AIndex, size_t AStart, int64_t ADeclared)
{
    if (ADeclared >= 0 && static_cast<uint64_t>(ADeclared) <= AData.size() - AStart) {
        size_t p = AStart + static_cast<size_t>(ADeclared);
        LexicalEol(AData, p);
        if (AData.compare(p, 9, "endstream") == 0)
            return p;
    }
    return AIndex.EndstreamAt(AStart);
}

}

bool PdfAContentHasBadHex(const TBytes& AContent)
{
    bool bad = false;
    LexicalScan(std::string_view(reinterpret_cast<const char*>(AContent.data()), AContent.size()), 0, AContent.size(), true, bad);
    return bad;
}

void TValidator::CheckLexical()
{
    const TBytes& bytes = FDoc->OriginalData();
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (size_t at = data.find("xref"); at != std::string_view::npos; at = data.find("xref", at + 4)) {
        const bool lineStart = at == 0 || data[at - 1] == '\n' || data[at - 1] == '\r';
        if (lineStart && !LexicalXrefSectionWritten(data, at + 4)) {
            AddIssue(148, PdfARuleRow(148).Message);
            break;
        }
    }

    // One walk over the bytes; every object's questions are then look-ups.
    const TLexicalIndex index(data);
    // The first /Length written as a key (white space after it) at or after each offset,
    // and what it declares, read once however many objects share it.
    std::vector<size_t> lengthKeys;
    for (size_t k : index.Lengths())
        if (k + 7 < data.size() && LexicalWhite(data[k + 7]))
            lengthKeys.push_back(k);
    std::unordered_map<size_t, int64_t> declaredAt;
    const auto declaredLength = [&](size_t AHeadFrom, size_t AStreamAt) {
        const size_t k = LexicalNextAt(lengthKeys, AHeadFrom);
        if (k >= AStreamAt)
            return int64_t(-1);
        if (auto known = declaredAt.find(k); known != declaredAt.end())
            return known->second;
        // The dictionary as written (the model keeps the length it found where the declared
        // one did not fit): the number, or the number object a reference names.
        int64_t declared = -1;
        size_t p = k + 7;
        while (p < AStreamAt && LexicalWhite(data[p]))
            ++p;
        int64_t value = 0, generation = 0;
        if (LexicalNumber(data, p, value)) {
            declared = value;
            size_t q = p;
            while (q < AStreamAt && LexicalWhite(data[q]))
                ++q;
            if (LexicalNumber(data, q, generation)) {
                while (q < AStreamAt && LexicalWhite(data[q]))
                    ++q;
                if (q < AStreamAt && data[q] == 'R') {
                    auto* n = PdfAs<TpdfNumber>(FDoc->GetObject(static_cast<int32_t>(value)));
                    declared = n && n->IsInt() ? n->IntValue() : -2;
                }
            }
        }
        declaredAt.emplace(k, declared);
        return declared;
    };

    for (int32_t num = 1; num <= FDoc->MaxObjectNumber(); ++num) {
        const TpdfSlot& slot = FDoc->Slot(num);
        if (slot.Kind != xkInUse || slot.Offset <= 0 || static_cast<size_t>(slot.Offset) >= data.size())
            continue;
        // The object's own bytes: from its offset to its endobj or stream keyword.
        const size_t offset = static_cast<size_t>(slot.Offset);
        const size_t keyword = index.KeywordAfter(offset);
        const size_t ownEnd = keyword == std::string_view::npos ? data.size() : keyword;
        const bool badHex = index.BadHexBetween(offset, ownEnd);
        const bool badName = index.BadNameBetween(offset, ownEnd);
        const bool isStream = keyword != std::string_view::npos && data[keyword] == 's';
        size_t endobj = isStream ? std::string_view::npos : keyword;
        const size_t streamAt = isStream ? keyword : std::string_view::npos;
        // The data starts after stream and its EOL; it may hold the keywords, so its end is
        // judged by the declared length first, and the endobj follows the endstream.
        int64_t declared = -1;
        size_t start = streamAt, end = std::string_view::npos;
        if (isStream) {
            declared = declaredLength(offset, streamAt);
            start = streamAt + 6;
            start += start < data.size() && data[start] == '\r' ? 1 : 0;
            start += start < data.size() && data[start] == '\n' ? 1 : 0;
            end = LexicalEndstream(data, index, start, declared);
            if (end != std::string_view::npos)
                endobj = index.EndobjAt(end);
        }
        // The header: an EOL before the object number, one white-space character after it and
        // after the generation number, an EOL after obj; endobj between EOL markers.
        {
            const auto eolAt = [&](size_t AAt) { return AAt < data.size() && (data[AAt] == '\r' || data[AAt] == '\n'); };
            // An offset a byte or two early (at the EOL before the number) still finds the object.
            size_t p = offset;
            while (p < data.size() && p < offset + 2 && LexicalWhite(data[p]))
                ++p;
            int64_t number = 0;
            bool framed = (p == 0 || eolAt(p - 1)) && LexicalNumber(data, p, number);
            framed = framed && p < data.size() && LexicalWhite(data[p]) && !LexicalWhite(data[p + 1 < data.size() ? p + 1 : p]);
            ++p;
            framed = framed && LexicalNumber(data, p, number) && p < data.size() && LexicalWhite(data[p]);
            ++p;
            framed = framed && data.compare(p, 3, "obj") == 0 && eolAt(p + 3);
            if (endobj != std::string_view::npos)
                framed = framed && endobj > 0 && eolAt(endobj - 1) && (endobj + 6 >= data.size() || eolAt(endobj + 6));
            if (!framed)
                AddIssue(154, PdfARuleRow(154).Message);
        }
        if (badHex)
            AddIssue(149, PdfARuleRow(149).Message);
        if (badName)
            AddIssue(156, PdfARuleRow(156).Message);
        if (streamAt == std::string_view::npos)
            continue;
        auto* stream = PdfAs<TpdfStream>(FDoc->GetObject(num));
        if (!stream)
            continue;
        // After stream one CR LF or LF; before endstream an EOL marker.
        const size_t after = streamAt + 6;
        bool written = after < data.size() && (data[after] == '\n' || (data[after] == '\r' && after + 1 < data.size() && data[after + 1] == '\n'));
        if (end == std::string_view::npos)
            continue;
        written = written && end > start && (data[end - 1] == '\n' || data[end - 1] == '\r');
        if (!written)
            AddIssue(150, PdfARuleRow(150).Message);
        if (declared < 0)
            continue;
        const int64_t gap = static_cast<int64_t>(end) - static_cast<int64_t>(start) - declared;
        bool fits = gap >= 0 && gap <= 2;
        for (int64_t k = 0; fits && k < gap; ++k)
            fits = data[start + static_cast<size_t>(declared + k)] == '\r' || data[start + static_cast<size_t>(declared + k)] == '\n';
        if (!fits)
            AddIssue(151, "Strom-/Length " + std::to_string(declared) + " stimmt nicht mit den Datenbytes überein.");
    }
}

}
