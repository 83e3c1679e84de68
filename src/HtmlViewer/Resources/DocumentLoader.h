#pragma once

// Turns a page loaded from a URL into a self-contained text the engine lays out without
// fetching styles again: linked stylesheets and their @import chains (three levels) are
// fetched and inlined as style elements, their url() references made absolute against the
// sheet they came from, a base element is added, resource attributes are made absolute,
// and the page's preload hints are listed. InlineDocumentStyles also fetches the web
// fonts of @font-face rules and registers them in the document's font scope.
//
// Text work is a single pass over the matches of each pattern (output built piece by
// piece), so it stays linear in the size of the page. Fetch failures never fail an
// operation: the link or rule stays as written.

#include "HtmlViewer/Resources/PreloadHints.h"

#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlWebFontScope;

struct THtmlBrowserDocumentLoadResult {
    std::string Html;
    std::string FinalUrl;
    std::vector<THtmlBrowserPreloadHint> PreloadHints;
};

// Imports below a linked sheet or a style element that are inlined.
inline constexpr int MaxInlinedImportDepth = 3;

bool LoadDocumentFromUrl(THtmlBrowserResourceLoader& ALoader, std::string_view AUrl, THtmlBrowserDocumentLoadResult& AResult,
    const THtmlBrowserCancelQuery& AShouldCancel = {});
THtmlBrowserDocumentLoadResult BuildDocumentLoadResult(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml,
    std::string_view AFinalUrl, const THtmlBrowserCancelQuery& AShouldCancel = {});
std::string InlineDocumentStyles(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml, std::string_view ABaseUrl,
    THtmlWebFontScope& AFonts, const THtmlBrowserCancelQuery& AShouldCancel = {});
std::string InlineLinkedStylesheets(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml, std::string_view ABaseUrl,
    const THtmlBrowserCancelQuery& AShouldCancel = {});
std::string InlineCssImports(THtmlBrowserResourceLoader& ALoader, std::string_view ACss, std::string_view ABaseUrl, int ADepth,
    const THtmlBrowserCancelQuery& AShouldCancel = {});
std::string RewriteCssUrls(std::string_view ACss, std::string_view ABaseUrl);
void LoadCssFontFaces(THtmlBrowserResourceLoader& ALoader, std::string_view ACss, std::string_view ABaseUrl,
    THtmlWebFontScope& AFonts, const THtmlBrowserCancelQuery& AShouldCancel = {});
std::string InjectBaseElement(std::string_view AHtml, std::string_view ABaseUrl);
std::string RewriteResourceAttributeUrls(std::string_view AHtml, std::string_view ABaseUrl);
std::string RewriteSrcsetUrls(std::string_view ABaseUrl, std::string_view ASrcset);
bool IsSameDocumentUrl(std::string_view AFirst, std::string_view ASecond);

}
