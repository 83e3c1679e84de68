#pragma once

// Shared set-up of GMime 3 for the MIME builders and readers.

#include <memory>
#include <string>
#include <string_view>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeParserOptions GMimeParserOptions;

namespace Velmora::Infrastructure {

// g_mime_init once per process; safe from any thread.
void EnsureGMimeInitialized();

// How GMime is to read the RFC 2047 encoded words of AText (a header field, a header
// block or a whole message). GMime's default reading is lenient: an encoded word may hold
// blanks and need not stand apart from its neighbours, so for each "=?" it looks for the
// closing "?=" up to the end of the field. A field with a run of starts that no "?="
// follows costs their count times the field's length that way. Such text is read
// strictly (encoded words stand apart and hold no blank, RFC 2047 §5), which reads a run
// of unterminated starts as the same plain text, in time in proportion; every other text
// keeps the default reading (null options).
struct TGMimeParserOptionsFree {
    void operator()(GMimeParserOptions* AOptions) const;
};
using TGMimeParserOptions = std::unique_ptr<GMimeParserOptions, TGMimeParserOptionsFree>;
TGMimeParserOptions EncodedWordReadingFor(std::string_view AText);
// Whether a header field of AText holds UnterminatedEncodedWordRun or more "=?" that no
// "?=" of the same field follows (a field: a line and the lines that continue it).
inline constexpr size_t UnterminatedEncodedWordRun = 16;
bool HasUnterminatedEncodedWordRun(std::string_view AText);

// Writes a message in its wire form: CR LF line ends, every header as set.
std::string WriteMimeObject(GMimeMessage* AMessage);

}
