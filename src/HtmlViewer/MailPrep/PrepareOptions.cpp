/*
 * Supplies the starting options of a mail preparation and decides whether its script pass runs.
 * Blank input, a disabled engine and an unusable engine choice each return the document unchanged,
 * and all but blank input leave a diagnostic text.
 */
#include "HtmlViewer/MailPrep/PrepareOptions.h"

#include <algorithm>

#include "HtmlViewer/Script/ScriptRuntime.h"

namespace HtmlViewer {

THtmlViewerPrepareOptions DefaultHtmlViewerPrepareOptions(float AViewportWidth)
{
    THtmlViewerPrepareOptions options;
    options.ContentProfile = hvcpEmail;
    options.ViewportWidth = AViewportWidth;
    options.ViewportHeight = 1600;
    options.EnableJavaScriptEngine = false;
    options.JavaScriptEngine = hjseInternal;
    options.JavaScriptDelayMs = 1200;
    return options;
}

bool ApplyJavaScriptRuntime(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    THtmlViewerJavaScriptResult& AResult)
{
    // AHtml must not refer to AResult.OutputHtml, because this reset would empty it before the
    // copy.
    AResult = {};
    AResult.OutputHtml = AHtml;
    // Empty input counts as blank too. The cast keeps UTF-8 bytes above 127 from comparing as
    // negative numbers.
    if (std::all_of(AHtml.begin(), AHtml.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }))
        return false;
    if (!AOptions.EnableJavaScriptEngine) {
        AResult.DiagnosticText = "JavaScript engine disabled";
        return false;
    }
    switch (AOptions.JavaScriptEngine) {
    case hjseNone:
        AResult.DiagnosticText = "No JavaScript engine selected";
        return false;
    case hjseInternal:
        AResult.EngineName = "Internal";
        AResult.OutputHtml.clear();
        AResult.Applied = ApplyInternalJavaScriptRuntime(AHtml, AOptions, AResult.OutputHtml, AResult.DiagnosticText);
        return AResult.Applied;
    }
    // Reached only by a value outside the enumeration.
    AResult.DiagnosticText = "Unsupported JavaScript engine";
    return false;
}

}
