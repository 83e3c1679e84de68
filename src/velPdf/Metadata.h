#pragma once

// Document information and XMP metadata: the Info dictionary entry by entry, the XMP
// packet rebuilt by BuildXmp; PDF and XMP date strings; XML text escaping.
//
// TDateTime is a double counting days since 30 December 1899 (the time of day as the
// fraction), 0 meaning "not set"; every date here is UTC.

#include <cstdint>
#include <string>
#include <vector>

namespace velPdf {

class TpdfDocument;
using TDateTime = double;

class TpdfMetadata {
public:
    std::string Title, Author, Subject, Keywords, Creator, Producer;
    TDateTime CreationDate = 0;
    TDateTime ModDate = 0;
    int PdfAPart = 0;
    std::string PdfAConformance;
    int PdfUAPart = 0;
    std::string XmpExtra;

    void Load(TpdfDocument* ADocument);
    void Save(TpdfDocument* ADocument, bool AUpdateModDate);
    std::string BuildXmp() const;
    static std::string XmpOf(TpdfDocument* ADocument);
    // The value of a property; an element's text is trimmed unless AAsWritten, which keeps
    // its white space as XML gives it.
    static std::string XmpValue(const std::string& AXmp, const std::string& AQName, bool AAsWritten = false);
};

// The text of an XMP packet as UTF-8: a packet in UTF-16 or UTF-32 (big or little endian,
// with or without a byte-order mark, told apart by the zero bytes around its first
// characters) is converted; anything else is returned byte for byte.
std::string PdfXmpBytesToText(const std::vector<uint8_t>& AData);
std::string PdfXmlEscape(const std::string& AText);
// Unescapes character references; a numeric reference that names no character (not a
// number, beyond U+10FFFF, a surrogate) stays as text.
std::string PdfXmlUnescape(const std::string& AText);
bool PdfTryDecodeDate(const std::string& AText, TDateTime& ADate);
std::string PdfEncodeDate(TDateTime ADate);
std::string PdfEncodeXmpDate(TDateTime ADate);
bool PdfTryParseXmpDate(const std::string& AText, TDateTime& ADate);
std::string PdfAddUAExtensionSchema(const std::string& AText);

// Date parts to TDateTime; false for an impossible date or time.
bool PdfTryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, TDateTime& ADate);
void PdfDecodeDateTime(TDateTime ADate, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond);
// The current time in UTC.
TDateTime PdfNowUtc();

}
