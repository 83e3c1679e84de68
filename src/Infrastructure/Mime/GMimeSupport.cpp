/*
 * Sets up GMime once, chooses how encoded words are read and writes finished messages to bytes.
 * The choice scans the text first; only when the scan finds a long run of unterminated starts is
 * GMime initialised there and an options object created, which the caller then owns.
 */
#include "Infrastructure/Mime/GMimeSupport.h"

#include <gmime/gmime.h>

#include <mutex>

namespace Velmora::Infrastructure {

void EnsureGMimeInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

void TGMimeParserOptionsFree::operator()(GMimeParserOptions* AOptions) const
{
    g_mime_parser_options_free(AOptions);
}

bool HasUnterminatedEncodedWordRun(std::string_view AText)
{
    // From the end: whether a "?=" follows in the current field, and how many starts
    // without one the field has.
    bool terminated = false;
    size_t unterminated = 0;
    // Going backwards, a "?=" is met before the starts it could close, so one pass is enough. In
    // "=?a =?b ?= =?c" only the last start counts as unterminated. A line break that is not
    // followed by a blank or tab begins the count anew for the field before it.
    for (size_t i = AText.size(); i-- > 0;) {
        const char c = AText[i];
        if (c == '\n') {
            const bool continued = i + 1 < AText.size() && (AText[i + 1] == ' ' || AText[i + 1] == '\t');
            if (!continued) {
                terminated = false;
                unterminated = 0;
            }
        } else if (c == '?' && i + 1 < AText.size() && AText[i + 1] == '=') {
            terminated = true;
        } else if (c == '=' && i + 1 < AText.size() && AText[i + 1] == '?' && !terminated
            && ++unterminated >= UnterminatedEncodedWordRun) {
            return true;
        }
    }
    return false;
}

TGMimeParserOptions EncodedWordReadingFor(std::string_view AText)
{
    if (!HasUnterminatedEncodedWordRun(AText))
        return nullptr;
    EnsureGMimeInitialized();
    TGMimeParserOptions options(g_mime_parser_options_new());
    g_mime_parser_options_set_rfc2047_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_STRICT);
    return options;
}

std::string WriteMimeObject(GMimeMessage* AMessage)
{
    EnsureGMimeInitialized();
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(AMessage), options, stream);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // Copied before the stream is released, because the stream owns the byte array.
    std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(stream);
    g_mime_format_options_free(options);
    return result;
}

}
