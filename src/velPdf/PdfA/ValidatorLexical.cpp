// The validator's lexical checks: what the object model no longer shows is read from the
// file's bytes. The cross-reference subsection headers, hexadecimal strings, the bytes of
// names (the parser turns names that are no UTF-8 into text) and the keywords and lengths
// of streams, for every object the cross-reference table points to
// (an object it does not point to is not part of the document).

#include <string>
#include <string_view>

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

// Walks the tokens from AFrom to ALimit, setting ABadHex at a hexadecimal string with an odd
// number of digits or a character that is none; returns where a stream or endobj keyword
// stands (npos when none does). In content (AContent) the data of inline images is passed
// over and no keyword ends the walk.
size_t LexicalScan(std::string_view AData, size_t AFrom, size_t ALimit, bool AContent, bool& ABadHex, bool* ABadName = nullptr)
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
            size_t digits = 0;
            bool foreign = false;
            for (++at; at < ALimit && AData[at] != '>'; ++at) {
                if (LexicalWhite(AData[at]))
                    continue;
                ++digits;
                foreign = foreign || !LexicalHex(AData[at]);
            }
            ABadHex = ABadHex || foreign || digits % 2 != 0;
            ++at;
        } else if (c == '/' && ABadName) {
            // A name's bytes, with its #xx escapes decoded, are to be UTF-8.
            std::string name;
            for (++at; at < ALimit && !LexicalDelimiter(AData[at]); ++at) {
                if (AData[at] == '#' && at + 2 < ALimit && LexicalHex(AData[at + 1]) && LexicalHex(AData[at + 2])) {
                    name += static_cast<char>(std::stoi(std::string(AData.substr(at + 1, 2)), nullptr, 16));
                    at += 2;
                } else {
                    name += AData[at];
                }
            }
            *ABadName = *ABadName || !PdfIsValidUtf8(name);
        } else if (!AContent && ((c == 's' && LexicalKeywordAt(AData, at, "stream")) || (c == 'e' && LexicalKeywordAt(AData, at, "endobj")))) {
            return at;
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

// The declared length of the stream whose dictionary is AHead, read as written (the model
// keeps the length it found where the declared one did not fit): -1 when none is written,
// -2 when an indirect one is no integer.
int64_t LexicalDeclaredLength(TpdfDocument* ADoc, std::string_view AHead)
{
    int64_t declared = -1;
    for (size_t k = AHead.find("/Length"); k != std::string_view::npos && declared < 0; k = AHead.find("/Length", k + 7)) {
        size_t p = k + 7;
        if (p >= AHead.size() || !LexicalWhite(AHead[p]))
            continue;
        while (p < AHead.size() && LexicalWhite(AHead[p]))
            ++p;
        int64_t value = 0, generation = 0;
        if (!LexicalNumber(AHead, p, value))
            break;
        size_t q = p;
        while (q < AHead.size() && LexicalWhite(AHead[q]))
            ++q;
        if (LexicalNumber(AHead, q, generation)) {
            while (q < AHead.size() && LexicalWhite(AHead[q]))
                ++q;
            if (q < AHead.size() && AHead[q] == 'R') {
                auto* n = PdfAs<TpdfNumber>(ADoc->GetObject(static_cast<int32_t>(value)));
                return n && n->IsInt() ? n->IntValue() : -2;
            }
        }
        declared = value;
    }
    return declared;
}

// Where the endstream keyword of a stream whose data starts at AStart stands. The data may
// hold the keyword itself (an embedded PDF, say): where the declared length ends at an EOL
// marker and the keyword, or at the keyword, that one; else the first after the start.
size_t LexicalEndstream(std::string_view AData, size_t AStart, int64_t ADeclared)
{
    if (ADeclared >= 0 && static_cast<uint64_t>(ADeclared) <= AData.size() - AStart) {
        size_t p = AStart + static_cast<size_t>(ADeclared);
        LexicalEol(AData, p);
        if (AData.compare(p, 9, "endstream") == 0)
            return p;
    }
    return AData.find("endstream", AStart);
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

    for (int32_t num = 1; num <= FDoc->MaxObjectNumber(); ++num) {
        const TpdfSlot& slot = FDoc->Slot(num);
        if (slot.Kind != xkInUse || slot.Offset <= 0 || static_cast<size_t>(slot.Offset) >= data.size())
            continue;
        // The object's own bytes: from its offset to its endobj or stream keyword.
        const size_t offset = static_cast<size_t>(slot.Offset);
        bool badHex = false, badName = false;
        const size_t keyword = LexicalScan(data, offset, data.size(), false, badHex, &badName);
        const bool isStream = keyword != std::string_view::npos && data[keyword] == 's';
        size_t endobj = isStream ? std::string_view::npos : keyword;
        const size_t streamAt = isStream ? keyword : std::string_view::npos;
        // The data starts after stream and its EOL; it may hold the keywords, so its end is
        // judged by the declared length first, and the endobj follows the endstream.
        int64_t declared = -1;
        size_t start = streamAt, end = std::string_view::npos;
        if (isStream) {
            declared = LexicalDeclaredLength(FDoc, data.substr(offset, streamAt - offset));
            start = streamAt + 6;
            start += start < data.size() && data[start] == '\r' ? 1 : 0;
            start += start < data.size() && data[start] == '\n' ? 1 : 0;
            end = LexicalEndstream(data, start, declared);
            if (end != std::string_view::npos)
                endobj = data.find("endobj", end);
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
