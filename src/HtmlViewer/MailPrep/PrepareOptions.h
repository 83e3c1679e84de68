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

// The prepare-time script pass. The engine has no script runtime, so the pass never
// changes a document: it names the engine, says why nothing ran and answers false.
// Mail script in particular never reaches any engine.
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
