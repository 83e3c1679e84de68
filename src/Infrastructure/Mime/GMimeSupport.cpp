#include "Infrastructure/Mime/GMimeSupport.h"

#include <gmime/gmime.h>

#include <mutex>

namespace Velmora::Infrastructure {

void EnsureGMimeInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string WriteMimeObject(GMimeMessage* AMessage)
{
    EnsureGMimeInitialized();
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(AMessage), options, stream);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(stream);
    g_mime_format_options_free(options);
    return result;
}

}
