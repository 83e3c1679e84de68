/*
 * Carries document metadata between an object's fields and the two places a PDF keeps it, the Info
 * dictionary and the XMP packet. Reading takes Info first and lets XMP fill what is still blank,
 * while the PDF/A and PDF/UA marks come from XMP alone. Writing settles the dates first, then
 * updates Info and builds a new packet from the same fields, so both tell the same story. The free
 * functions below convert dates, escapes and packet encodings for both directions. Dates are
 * TDateTime values in UTC, with 0 standing for "not set".
 */
#include "velPdf/Metadata.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "velPdf/Document.h"

namespace velPdf {

namespace {

// XML namespaces are compared character by character, so the closing "#" or "/" belongs to the
// name; changing one makes readers see unknown properties.
const char* const kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char* const kDcNs = "http://purl.org/dc/elements/1.1/";
const char* const kXmpNs = "http://ns.adobe.com/xap/1.0/";
const char* const kPdfNs = "http://ns.adobe.com/pdf/1.3/";
const char* const kPdfaIdNs = "http://www.aiim.org/pdfa/ns/id/";
// Besides being written to the packet, this is the text PdfAddUAExtensionSchema searches for, so
// both uses must keep sharing one constant.
const char* const kPdfuaIdNs = "http://www.aiim.org/pdfua/ns/id/";

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the very end of a year. January and
    // February therefore belong to the year before: 1970-01-01 is handled as month 10 of 1969.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down; year -1
    // gives era -1 and keeps yoe in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Five months from March on have 153 days together, which (153 * m + 2) / 5 spreads correctly:
    // March starts at day 0, April at 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same 400-year eras of 146097 days and years starting in
// March.
void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365; without these corrections the last days of a
    // leap year would fall into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Uses the m assigned just above to move January and February back into the following civil
    // year, so m has to be set before y.
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kUnixEpochDays = 25569; // 1970-01-01 as TDateTime

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Expects m in 1..12, since it indexes the table unchecked; PdfTryEncodeDateTime tests the month
// before it calls this.
int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Searching resumes behind each match in the source, so inserted text is never searched again. The
// pattern must not be empty, or the position would stop advancing and the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out += to;
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// A field of digits at 1-based positions; ADefault when beyond the text or not digits.
int Field(const std::string& s, size_t from, size_t len, int ADefault)
{
    if (from - 1 + len > s.size())
        return ADefault;
    int v = 0;
    for (size_t i = from - 1; i < from - 1 + len; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return ADefault;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}


}

// Refuses out-of-range parts, such as February 30 or second 60, and leaves ADate untouched then.
// The date parsers below rely on this for their range checks.
bool PdfTryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, TDateTime& ADate)
{
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth) || AHour < 0
        || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59)
        return false;
    double days = static_cast<double>(DaysFromCivil(AYear, AMonth, ADay) + kUnixEpochDays);
    double frac = (AHour * 3600.0 + AMinute * 60.0 + ASecond) / 86400.0;
    // In a TDateTime the fraction is a time of day that counts forward even when the day number is
    // negative. 1899-12-29 06:00 is day -1 and becomes -1.25, not -0.75; 1970-01-01 12:00 becomes
    // 25569.5.
    ADate = days >= 0 ? days + frac : days - frac;
    return true;
}

void PdfDecodeDateTime(TDateTime ADate, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond)
{
    double whole = std::trunc(ADate);
    // The absolute value undoes the sign convention of PdfTryEncodeDateTime: -1.25 splits into day
    // -1 and 0.25, which is 06:00.
    double frac = std::fabs(ADate - whole);
    // A double seldom holds a second exactly, so truncating instead of rounding could show
    // 10:29:59 for a stored 10:30:00.
    int64_t secs = static_cast<int64_t>(std::llround(frac * 86400.0));
    // Rounding can reach a full 86400 seconds, which would otherwise decode as hour 24.
    if (secs >= 86400) {
        secs -= 86400;
        whole += ADate >= 0 ? 1 : -1;
    }
    CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochDays, AYear, AMonth, ADay);
    AHour = static_cast<int>(secs / 3600);
    AMinute = static_cast<int>(secs / 60 % 60);
    ASecond = static_cast<int>(secs % 60);
}

TDateTime PdfNowUtc()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return kUnixEpochDays + static_cast<double>(secs) / 86400.0;
}

std::string PdfXmlEscape(const std::string& AText)
{
    // The ampersand has to go first; done later, it would hit the entities just inserted and turn
    // "&lt;" into "&amp;lt;".
    std::string s = ReplaceAll(AText, "&", "&amp;");
    s = ReplaceAll(s, "<", "&lt;");
    s = ReplaceAll(s, ">", "&gt;");
    return ReplaceAll(s, "\"", "&quot;");
}

// Turns packet bytes in UTF-8, UTF-16 or UTF-32 into UTF-8. Single-byte input is returned as it
// is, unvalidated, which is why XmpOf checks the result.
std::string PdfXmpBytesToText(const TBytes& AData)
{
    const size_t n = AData.size();
    // Positions past the end read as 0xFF, so the tests below need no length checks of their own
    // and short data cannot pass for zero bytes.
    auto at = [&](size_t i) { return i < n ? AData[i] : 0xFFu; };
    // Width and byte order from a byte-order mark, else from the zero bytes of the first
    // characters (the packet starts with ASCII: "<?xpacket" or blanks).
    size_t width = 1, skip = 0;
    bool big = true;
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        width = 4, skip = 4;
    } else if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        // Must be tested before the two-byte mark FF FE, because this four-byte mark starts with
        // the same two bytes.
        width = 4, skip = 4, big = false;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        width = 2, skip = 2;
    } else if (at(0) == 0xFF && at(1) == 0xFE) {
        width = 2, skip = 2, big = false;
    } else if (n >= 8) {
        // ASCII in a wide encoding leaves zeros around each character, and their place gives width
        // and order: "<?" is 00 3C 00 3F in big-endian UTF-16 and 3C 00 3F 00 in little-endian.
        if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0)
            width = 4;
        else if (at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0)
            width = 4, big = false;
        else if (at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0)
            width = 2;
        else if (at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0)
            width = 2, big = false;
    }
    if (width == 1)
        return std::string(AData.begin(), AData.end());
    std::string text;
    text.reserve(n / width);
    // Stops at the last complete unit, so leftover bytes at the end are dropped.
    for (size_t i = skip; i + width <= n; i += width) {
        char32_t c = 0;
        for (size_t k = 0; k < width; ++k)
            c |= static_cast<char32_t>(AData[i + k]) << (8 * (big ? width - 1 - k : k));
        if (width == 2 && c >= 0xD800 && c < 0xDC00 && i + 2 * width <= n) {
            const char32_t low = big ? (AData[i + 2] << 8 | AData[i + 3]) : (AData[i + 3] << 8 | AData[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i then skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += width;
            }
        }
        // Surrogates without a partner and values above the Unicode range become U+FFFD, so the
        // output stays encodable as UTF-8.
        PdfAppendUtf8(text, c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c);
    }
    return text;
}

// Resolves numeric references in one pass over the text, then the five named XML entities.
// Malformed references are kept as written rather than reported.
std::string PdfXmlUnescape(const std::string& AText)
{
    std::string s = AText;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t amp = s.find("&#", pos);
        if (amp == std::string::npos)
            break;
        size_t semi = s.find(';', amp + 2);
        if (semi == std::string::npos)
            break;
        std::string body = s.substr(amp + 2, semi - amp - 2);
        // Selects the base: "&#x41;" is read as hexadecimal and "&#65;" as decimal, and both give
        // "A".
        bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
        std::string digits = hex ? body.substr(1) : body;
        bool ok = !digits.empty() && digits.size() <= 10;
        int64_t v = 0;
        for (char c : digits) {
            int d = (c >= '0' && c <= '9') ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) {
                ok = false;
                break;
            }
            v = v * (hex ? 16 : 10) + d;
        }
        // A value that names no character stays as text, like one that is no number.
        if (!ok || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
            // Copies "&#" and the character after it, then goes on searching from there, so
            // "&#xZ;&#65;" becomes "&#xZ;A". The bounds keep the copy inside the text.
            out.append(s, pos, amp + 3 - pos > s.size() - pos ? s.size() - pos : amp + 3 - pos);
            pos = std::min(amp + 3, s.size());
            continue;
        }
        out.append(s, pos, amp - pos);
        PdfAppendUtf8(out, static_cast<char32_t>(v));
        pos = semi + 1;
    }
    out.append(s, std::min(pos, s.size()), std::string::npos);
    out = ReplaceAll(out, "&lt;", "<");
    out = ReplaceAll(out, "&gt;", ">");
    out = ReplaceAll(out, "&quot;", "\"");
    out = ReplaceAll(out, "&apos;", "'");
    // The ampersand comes last here, mirroring PdfXmlEscape: "&amp;lt;" must end as "&lt;" and not
    // be unescaped a second time to "<".
    return ReplaceAll(out, "&amp;", "&");
}

// Reads the PDF date form, where only the year is required; "D:2024" gives midnight on 2024-01-01.
// ADate changes only on success.
bool PdfTryDecodeDate(const std::string& AText, TDateTime& ADate)
{
    std::string s = Trim(AText);
    if (s.rfind("D:", 0) == 0)
        s.erase(0, 2);
    if (s.size() < 4)
        return false;
    TDateTime d;
    // A missing or non-numeric year becomes 0, which the encoder rejects, while month and day fall
    // back to 1 and the time to 0.
    if (!PdfTryEncodeDateTime(Field(s, 1, 4, 0), Field(s, 5, 2, 1), Field(s, 7, 2, 1), Field(s, 9, 2, 0), Field(s, 11, 2, 0),
            Field(s, 13, 2, 0), d))
        return false;
    if (s.size() >= 15 && (s[14] == '+' || s[14] == '-')) {
        int offset = Field(s, 16, 2, 0) * 60 + Field(s, 19, 2, 0);
        // Local time minus its offset is UTC. In "20240115103000+02'00'" the hours stand at
        // position 16 and the minutes at 19, behind the apostrophe; 120 minutes are subtracted and
        // 10:30 becomes 08:30.
        d += (s[14] == '+' ? -offset : offset) / 1440.0;
    }
    ADate = d;
    return true;
}

// Writes whole seconds in UTC, so 25569.5 becomes "D:19700101120000Z". PdfTryDecodeDate sees "Z"
// where an offset sign could be and applies no shift.
std::string PdfEncodeDate(TDateTime ADate)
{
    int y, m, d, h, n, s;
    PdfDecodeDateTime(ADate, y, m, d, h, n, s);
    char b[32];
    std::snprintf(b, sizeof b, "D:%04d%02d%02d%02d%02d%02dZ", y, m, d, h, n, s);
    return b;
}

std::string PdfEncodeXmpDate(TDateTime ADate)
{
    int y, m, d, h, n, s;
    PdfDecodeDateTime(ADate, y, m, d, h, n, s);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d, h, n, s);
    return b;
}

// Walks the text with p as the read position and accepts it only if all of it is consumed. Unlike
// PdfTryDecodeDate, it refuses malformed fields instead of replacing them with defaults.
bool PdfTryParseXmpDate(const std::string& AText, TDateTime& ADate)
{
    // ISO 8601: YYYY[-MM[-DD[Thh:mm[:ss[.fraction]][Z|±hh:mm]]]]; a time without an offset
    // is taken as UTC.
    std::string s = Trim(AText);
    auto digitsAt = [&](size_t at, size_t len) {
        if (at + len > s.size())
            return -1;
        int v = 0;
        for (size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    int y = digitsAt(0, 4), mo = 1, d = 1, h = 0, mi = 0, se = 0;
    if (y < 0)
        return false;
    size_t p = 4;
    if (p < s.size() && s[p] == '-') {
        if ((mo = digitsAt(p + 1, 2)) < 0)
            return false;
        p += 3;
        if (p < s.size() && s[p] == '-') {
            if ((d = digitsAt(p + 1, 2)) < 0)
                return false;
            p += 3;
        }
    }
    int offset = 0;
    if (p < s.size() && (s[p] == 'T' || s[p] == 't')) {
        if ((h = digitsAt(p + 1, 2)) < 0 || p + 3 >= s.size() || s[p + 3] != ':' || (mi = digitsAt(p + 4, 2)) < 0)
            return false;
        // Steps over "T", the hours, the colon and the minutes; seconds remain optional.
        p += 6;
        if (p < s.size() && s[p] == ':') {
            if ((se = digitsAt(p + 1, 2)) < 0)
                return false;
            p += 3;
            if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
                ++p;
                size_t start = p;
                // Fraction digits are checked for presence but their value is dropped, so
                // "10:00:00.75" counts as 10:00:00.
                while (p < s.size() && s[p] >= '0' && s[p] <= '9')
                    ++p;
                if (p == start)
                    return false;
            }
        }
        if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
            ++p;
        } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
            int oh = digitsAt(p + 1, 2), om = 0;
            if (oh < 0)
                return false;
            size_t q = p + 3;
            if (q < s.size() && s[q] == ':')
                ++q;
            // Minutes of the offset may be absent, and so may the colon: "+02", "+0200" and
            // "+02:00" all mean 120 minutes.
            if (q < s.size()) {
                if ((om = digitsAt(q, 2)) < 0)
                    return false;
                q += 2;
            }
            if (oh > 23 || om > 59)
                return false;
            offset = (oh * 60 + om) * (s[p] == '+' ? 1 : -1);
            p = q;
        }
    }
    // Anything left over makes the date invalid; "2024-03-01 10:00" fails because a blank is not
    // accepted in place of "T".
    if (p != s.size())
        return false;
    TDateTime v;
    if (!PdfTryEncodeDateTime(y, mo, d, h, mi, se, v))
        return false;
    // Shifts to UTC, across a day or month where needed: 2024-03-01T00:30+02:00 becomes 2024-02-29
    // 22:30.
    ADate = v - offset / 1440.0;
    return true;
}

// Returns the packet as UTF-8, or an empty string when the catalog or its metadata stream is
// absent; Load takes empty as "no XMP".
std::string TpdfMetadata::XmpOf(TpdfDocument* ADocument)
{
    TpdfDict* catalog = ADocument->Catalog();
    auto* s = catalog ? ADocument->ResolveStream(catalog->Get("Metadata")) : nullptr;
    if (!s)
        return {};
    TBytes data = ADocument->StreamData(s);
    std::string text = PdfXmpBytesToText(data);
    if (PdfIsValidUtf8(text))
        return text;
    return PdfBytesToStr(data); // ISO 8859-1
}

// Finds a property by plain text search, without parsing the XML, so it depends on the usual
// prefixes. The element form is tried before the attribute form, and an empty result can mean
// either absent or blank. AAsWritten keeps the blanks around element content.
std::string TpdfMetadata::XmpValue(const std::string& AXmp, const std::string& AQName, bool AAsWritten)
{
    const std::string open = "<" + AQName;
    for (size_t at = AXmp.find(open); at != std::string::npos; at = AXmp.find(open, at + 1)) {
        size_t after = at + open.size();
        char c = after < AXmp.size() ? AXmp[after] : '\0';
        // The name must end here, otherwise a search for "dc:title" would also accept a longer
        // name that begins the same way.
        if (!(c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'))
            continue;
        size_t gt = AXmp.find('>', at);
        // A self-closing element holds no content, so the search moves on to the attribute form.
        if (gt == std::string::npos || AXmp[gt - 1] == '/')
            break;
        size_t close = AXmp.find("</" + AQName, gt);
        if (close == std::string::npos)
            break;
        std::string content = AXmp.substr(gt + 1, close - gt - 1);
        // Titles, authors and descriptions sit inside rdf:Alt or rdf:Seq lists, of which only the
        // first entry is taken; for an rdf:Seq of two authors the second is not returned.
        size_t li = content.find("<rdf:li");
        if (li != std::string::npos) {
            size_t liEnd = content.find('>', li);
            size_t liClose = liEnd == std::string::npos ? std::string::npos : content.find("</rdf:li>", liEnd);
            content = liClose == std::string::npos ? std::string() : content.substr(liEnd + 1, liClose - liEnd - 1);
        }
        return PdfXmlUnescape(AAsWritten ? content : Trim(content));
    }
    // The attribute form: the name after a blank, optional blanks around "=", and the value
    // in double or single quotes, as XML allows.
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    for (size_t attr = AXmp.find(AQName); attr != std::string::npos; attr = AXmp.find(AQName, attr + 1)) {
        // A blank must precede the name, which rules out matches at the end of a longer name or
        // inside a tag name.
        if (attr == 0 || !blank(AXmp[attr - 1]))
            continue;
        size_t p = attr + AQName.size();
        while (p < AXmp.size() && blank(AXmp[p]))
            ++p;
        if (p >= AXmp.size() || AXmp[p] != '=')
            continue;
        ++p;
        while (p < AXmp.size() && blank(AXmp[p]))
            ++p;
        if (p >= AXmp.size() || (AXmp[p] != '"' && AXmp[p] != '\''))
            continue;
        // Searches for the same kind of quote that opened the value, so the other kind may occur
        // inside it.
        size_t end = AXmp.find(AXmp[p], p + 1);
        if (end == std::string::npos)
            return {};
        return PdfXmlUnescape(AXmp.substr(p + 1, end - p - 1));
    }
    return {};
}

// Nothing is cleared first: a field that already holds text keeps it unless Info supplies a value,
// and XMP will not replace it.
void TpdfMetadata::Load(TpdfDocument* ADocument)
{
    if (TpdfDict* info = ADocument->InfoDict(false)) {
        std::pair<const char*, std::string*> fields[6] = {{"Title", &Title}, {"Author", &Author}, {"Subject", &Subject},
            {"Keywords", &Keywords}, {"Creator", &Creator}, {"Producer", &Producer}};
        for (auto& [key, field] : fields)
            if (auto* s = PdfAs<TpdfString>(ADocument->DictGet(info, key)))
                *field = s->AsText();
        std::pair<const char*, TDateTime*> dates[2] = {{"CreationDate", &CreationDate}, {"ModDate", &ModDate}};
        for (auto& [key, field] : dates) {
            TDateTime d;
            if (auto* s = PdfAs<TpdfString>(ADocument->DictGet(info, key)); s && PdfTryDecodeDate(s->AsText(), d))
                *field = d;
        }
    }
    std::string xmp = XmpOf(ADocument);
    if (xmp.empty())
        return;
    // Maps each Info key to its XMP counterpart; Author pairs with dc:creator, while Creator pairs
    // with xmp:CreatorTool. BuildXmp writes the same pairs and has to stay in step.
    std::pair<const char*, std::string*> props[6] = {{"dc:title", &Title}, {"dc:creator", &Author}, {"dc:description", &Subject},
        {"pdf:Keywords", &Keywords}, {"xmp:CreatorTool", &Creator}, {"pdf:Producer", &Producer}};
    for (auto& [name, field] : props)
        if (field->empty())
            *field = XmpValue(xmp, name);
    TDateTime d;
    if (CreationDate == 0 && PdfTryParseXmpDate(XmpValue(xmp, "xmp:CreateDate"), d))
        CreationDate = d;
    if (ModDate == 0 && PdfTryParseXmpDate(XmpValue(xmp, "xmp:ModifyDate"), d))
        ModDate = d;
    auto toInt = [](const std::string& s) {
        try {
            size_t used = 0;
            int v = std::stoi(s, &used);
            // Demands that the whole text is a number, so "2b" gives 0 rather than 2. Zero means
            // "no such mark", and BuildXmp then leaves the block out.
            return used == s.size() ? v : 0;
        } catch (...) {
            return 0;
        }
    };
    PdfAPart = toInt(XmpValue(xmp, "pdfaid:part"));
    PdfAConformance = XmpValue(xmp, "pdfaid:conformance");
    PdfUAPart = toInt(XmpValue(xmp, "pdfuaid:part"));
}

// Builds the packet from this object's fields alone, so other properties of a packet it replaces
// survive only if the caller supplies them in XmpExtra. Empty texts and zero dates are left out.
std::string TpdfMetadata::BuildXmp() const
{
    std::string x;
    auto line = [&x](int indent, const std::string& text) {
        x.append(indent, ' ');
        x += text;
        x += '\n';
    };
    // The three escaped bytes are U+FEFF in UTF-8, by which packet scanners recognise the
    // encoding.
    line(0, "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    line(0, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
    line(1, std::string("<rdf:RDF xmlns:rdf=\"") + kRdfNs + "\">");
    line(2, std::string("<rdf:Description rdf:about=\"\" xmlns:dc=\"") + kDcNs + "\">");
    line(3, "<dc:format>application/pdf</dc:format>");
    if (!Title.empty())
        line(3, "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + PdfXmlEscape(Title) + "</rdf:li></rdf:Alt></dc:title>");
    if (!Author.empty())
        line(3, "<dc:creator><rdf:Seq><rdf:li>" + PdfXmlEscape(Author) + "</rdf:li></rdf:Seq></dc:creator>");
    if (!Subject.empty())
        line(3, "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + PdfXmlEscape(Subject) + "</rdf:li></rdf:Alt></dc:description>");
    line(2, "</rdf:Description>");
    line(2, std::string("<rdf:Description rdf:about=\"\" xmlns:xmp=\"") + kXmpNs + "\">");
    if (!Creator.empty())
        line(3, "<xmp:CreatorTool>" + PdfXmlEscape(Creator) + "</xmp:CreatorTool>");
    if (CreationDate != 0)
        line(3, "<xmp:CreateDate>" + PdfEncodeXmpDate(CreationDate) + "</xmp:CreateDate>");
    if (ModDate != 0) {
        line(3, "<xmp:ModifyDate>" + PdfEncodeXmpDate(ModDate) + "</xmp:ModifyDate>");
        line(3, "<xmp:MetadataDate>" + PdfEncodeXmpDate(ModDate) + "</xmp:MetadataDate>");
    }
    line(2, "</rdf:Description>");
    line(2, std::string("<rdf:Description rdf:about=\"\" xmlns:pdf=\"") + kPdfNs + "\">");
    if (!Producer.empty())
        line(3, "<pdf:Producer>" + PdfXmlEscape(Producer) + "</pdf:Producer>");
    if (!Keywords.empty())
        line(3, "<pdf:Keywords>" + PdfXmlEscape(Keywords) + "</pdf:Keywords>");
    line(2, "</rdf:Description>");
    if (PdfAPart > 0) {
        line(2, std::string("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"") + kPdfaIdNs + "\">");
        line(3, "<pdfaid:part>" + std::to_string(PdfAPart) + "</pdfaid:part>");
        if (!PdfAConformance.empty())
            line(3, "<pdfaid:conformance>" + PdfAConformance + "</pdfaid:conformance>");
        if (PdfAPart == 4)
            line(3, "<pdfaid:rev>2020</pdfaid:rev>");
        line(2, "</rdf:Description>");
    }
    if (PdfUAPart > 0) {
        line(2, std::string("<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"") + kPdfuaIdNs + "\">");
        line(3, "<pdfuaid:part>" + std::to_string(PdfUAPart) + "</pdfuaid:part>");
        line(2, "</rdf:Description>");
    }
    // Inserted unescaped as a direct child of rdf:RDF, so it must be well-formed XML that declares
    // its own prefixes.
    if (!XmpExtra.empty())
        line(0, XmpExtra);
    line(1, "</rdf:RDF>");
    line(0, "</x:xmpmeta>");
    // Blank padding lets tools edit the packet in place without moving what follows; end="w" below
    // marks it as writable.
    line(0, std::string(1000, ' '));
    x += "<?xpacket end=\"w\"?>";
    // PDF/A parts 1 to 3 require a description of each schema they don't predefine, and the PDF/UA
    // one is such a schema.
    if (PdfUAPart > 0 && PdfAPart >= 1 && PdfAPart <= 3)
        x = PdfAddUAExtensionSchema(x);
    return x;
}

// Adds the description of the PDF/UA schema to a packet that uses it. The text comes back
// unchanged if the namespace does not occur or is already described, so a second call adds
// nothing.
std::string PdfAddUAExtensionSchema(const std::string& AText)
{
    const std::string ns = kPdfuaIdNs;
    if (AText.find(ns) == std::string::npos || AText.find("namespaceURI>" + ns + "<") != std::string::npos)
        return AText;
    const std::string item = "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>"
                             "<pdfaSchema:namespaceURI>"
        + ns
        + "</pdfaSchema:namespaceURI><pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
          "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>part</pdfaProperty:name><pdfaProperty:valueType>Integer"
          "</pdfaProperty:valueType><pdfaProperty:category>internal</pdfaProperty:category><pdfaProperty:description>"
          "Indicates, which part of ISO 14289 standard is followed</pdfaProperty:description></rdf:li></rdf:Seq>"
          "</pdfaSchema:property></rdf:li>";
    size_t schemas = AText.find("<pdfaExtension:schemas>");
    if (schemas != std::string::npos) {
        size_t bag = AText.find("<rdf:Bag>", schemas);
        // Joins an existing list, right behind its nine-character "<rdf:Bag>" tag. The item does
        // not declare the pdfaSchema and pdfaProperty prefixes, so they must already be in scope
        // there; the block built further down declares them itself.
        if (bag != std::string::npos)
            return AText.substr(0, bag + 9) + item + AText.substr(bag + 9);
    }
    size_t rdfEnd = AText.find("</rdf:RDF>");
    if (rdfEnd == std::string::npos)
        return AText;
    const std::string block = "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
                              " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
                              "<pdfaExtension:schemas><rdf:Bag>"
        + item + "</rdf:Bag></pdfaExtension:schemas></rdf:Description>\n ";
    return AText.substr(0, rdfEnd) + block + AText.substr(rdfEnd);
}

// Also changes this object, since the dates it settles are stored in the fields.
void TpdfMetadata::Save(TpdfDocument* ADocument, bool AUpdateModDate)
{
    // ModDate has to be settled before CreationDate borrows it, and both before Info and the
    // packet are written, or the two would carry different dates.
    if (AUpdateModDate)
        ModDate = PdfNowUtc();
    if (CreationDate == 0)
        CreationDate = ModDate;
    TpdfDict* info = ADocument->InfoDict(true);
    std::pair<const char*, const std::string*> fields[6] = {{"Title", &Title}, {"Author", &Author}, {"Subject", &Subject},
        {"Keywords", &Keywords}, {"Creator", &Creator}, {"Producer", &Producer}};
    for (auto& [key, field] : fields) {
        if (!field->empty())
            info->PutText(key, *field);
        else
            info->Remove(key);
    }
    std::pair<const char*, TDateTime> dates[2] = {{"CreationDate", CreationDate}, {"ModDate", ModDate}};
    for (auto& [key, value] : dates) {
        if (value != 0)
            info->Put(key, TpdfString::FromAscii(PdfEncodeDate(value)));
        else
            info->Remove(key);
    }
    auto dict = std::make_unique<TpdfDict>();
    dict->PutName("Type", "Metadata");
    dict->PutName("Subtype", "XML");
    std::string xmp = BuildXmp();
    auto stream = std::make_unique<TpdfStream>(std::move(dict), TBytes(xmp.begin(), xmp.end()));
    // The packet is stored without a filter, so its length equals the size of the text.
    stream->Dict()->PutInt("Length", static_cast<int64_t>(xmp.size()));
    TpdfDict* catalog = ADocument->Catalog();
    // Info has already been written when this throws.
    if (!catalog)
        throw EpdfError("PDF-Katalog fehlt.");
    if (auto* r = PdfAs<TpdfRef>(catalog->Get("Metadata"))) {
        // Reusing the object number keeps the catalog's existing reference valid. Only without
        // such a reference is a new object added and entered in the catalog.
        ADocument->ReplaceObject(r->Num(), std::move(stream));
    } else {
        int32_t n = ADocument->AddObject(std::move(stream));
        // The catalog may have been replaced meanwhile: fetch it again.
        ADocument->Catalog()->PutRef("Metadata", n, 0);
    }
}

}
