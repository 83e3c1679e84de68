#pragma once

// The options of one preparation of mail or page HTML, the outcome of the prepare-time
// script pass, and the error kind that marks a failed text conversion.

#include <cstdint>
#include <string>

#include "Core/Exceptions.h"

namespace HtmlViewer {

enum THtmlViewerContentProfile : uint8_t { hvcpEmail, hvcpGeneric };
enum THtmlViewerJavaScriptEngine : uint8_t { hjseNone, hjseInternal };

struct THtmlViewerPrepareOptions {
    THtmlViewerContentProfile ContentProfile = hvcpEmail;
    float ViewportWidth = 0;
    float ViewportHeight = 0;
    std::string BaseUrl;
    bool EnableJavaScriptEngine = false;
    THtmlViewerJavaScriptEngine JavaScriptEngine = hjseNone;
    int32_t JavaScriptDelayMs = 0;
    std::string JavaScriptUserDataRoot;
};

struct THtmlViewerJavaScriptResult {
    bool Applied = false;
    std::string EngineName;
    std::string DiagnosticText;
    std::string OutputHtml;
};

// E-mail profile, the width, height 1600, no base, scripts off, the internal engine
// named with a 1200 ms delay, no user-data root.
THtmlViewerPrepareOptions DefaultHtmlViewerPrepareOptions(float AViewportWidth);

// The prepare-time script pass. It runs only when the options switch the engine on and
// select the internal one; AResult is always rewritten, its OutputHtml is the changed
// document when the call answers true and the input otherwise. The viewer's own switch
// is the only road that turns the engine on; mail is prepared with it off.
bool ApplyJavaScriptRuntime(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    THtmlViewerJavaScriptResult& AResult);

// Text that cannot be converted into the target encoding. Its message always holds the
// words "multibyte target code page", by which the pipeline recognises a failure that
// the lenient preparation may get past.
class ETextConversionError : public Velmora::Core::EConvertError {
public:
    explicit ETextConversionError(const std::string& ADetail)
        : EConvertError("No mapping for the Unicode character exists in the multibyte target code page: " + ADetail)
    {
    }
};

}
