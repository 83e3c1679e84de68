#include "HtmlViewer/MailPrep/PrepareOptions.h"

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

bool ApplyJavaScriptRuntime(const std::string&, const THtmlViewerPrepareOptions& AOptions,
    THtmlViewerJavaScriptResult& AResult)
{
    AResult = {};
    AResult.EngineName = AOptions.JavaScriptEngine == hjseInternal ? "internal" : "none";
    if (AOptions.ContentProfile == hvcpEmail)
        AResult.DiagnosticText = "script pass off: mail content never runs script";
    else if (!AOptions.EnableJavaScriptEngine || AOptions.JavaScriptEngine == hjseNone)
        AResult.DiagnosticText = "script pass disabled";
    else
        AResult.DiagnosticText = "script pass unsupported: no script runtime";
    return false;
}

}
