#pragma once

// Copying a selection of the viewer as HTML: a plain-text rendering of a parsed document
// in which every character knows its source position, so that a selected text can be
// located in the document; a comparison of a fragment's plain text with the selection;
// the body of a whole document; the HTML clipboard format ("HTML Format": a header of
// byte offsets, then an HTML document around the fragment); and the writers that put it
// on the clipboard with the plain text, or with PNG data for a copied image.
//
// The clipboard is reached through IHtmlViewerClipboard; CreateQtViewerClipboard gives
// the desktop clipboard through Qt, where the formats become MIME targets ("HTML Format"
// the "text/html" document between StartHTML and EndHTML, the Unicode text
// "text/plain", the PNG formats "image/png"). Everything runs on the user-interface
// thread; no routine keeps state between calls.

#include "HtmlViewer/Text/Selection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlDomDocument;

inline constexpr std::string_view ViewerClipboardHtmlFormat = "HTML Format";
inline constexpr std::string_view ViewerClipboardUnicodeText = "CF_UNICODETEXT";
inline constexpr std::string_view ViewerClipboardPng = "PNG";
inline constexpr std::string_view ViewerClipboardPngMime = "image/png";

// The source position before and after one character of the clipboard plain text.
struct THtmlClipboardSourceCharacter {
    uint64_t StartNodeId = 0;
    int32_t StartOffset = 0;
    uint64_t EndNodeId = 0;
    int32_t EndOffset = 0;
};

// The text (UTF-16) and one source entry per code unit; false, both empty, without a
// document or root.
bool BuildClipboardPlainText(const THtmlDomDocument* ADocument, std::u16string& AText,
    std::vector<THtmlClipboardSourceCharacter>& ACharacters);
// White-space runs become one space, leading and trailing white space goes; AMap[k] is
// the index in AText of result character k.
std::u16string NormalizeWhitespaceWithSourceMap(std::u16string_view AText, std::vector<int32_t>& AMap);
std::u16string NormalizeClipboardWhitespace(std::u16string_view AText);

// The source range of AText in the document's plain text (exactly, else after
// white-space normalisation). A text found more than once gives false: the copy would
// otherwise take its HTML from a place the user did not select.
bool TryFindTextSourceRange(const THtmlDomDocument* ADocument, std::string_view AText, THtmlTextSourceRange& ARange);
bool HtmlPlainTextEquals(std::string_view AHtml, std::string_view AText);
std::string ExtractBodyInnerHtml(const std::string& AHtml);
std::string ExtractHtmlStyleElements(std::string_view AHtml);
// The five header lines, each number with ten digits (105 bytes).
std::string BuildCfHtmlHeader(int64_t AStartHtml, int64_t AEndHtml, int64_t AStartFragment, int64_t AEndFragment);
// Header and "<html><head>" styles "</head><body><!--StartFragment-->" fragment
// "<!--EndFragment--></body></html>"; offsets in UTF-8 bytes, no terminating zero.
std::string BuildCfHtmlData(std::string_view AFragment, std::string_view ASourceHtml);
// The clipboard as the writers use it: formats by name, opened for one write.
class IHtmlViewerClipboard {
public:
    virtual ~IHtmlViewerClipboard() = default;
    // False when the format cannot be used.
    virtual bool RegisterFormat(std::string_view AFormat) = 0;
    // One attempt; false while the clipboard is busy.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Empty() = 0;
    // "HTML Format": the CF_HTML bytes and one zero byte; "CF_UNICODETEXT": UTF-16LE and
    // one zero character; the PNG formats: the PNG bytes. False when refused.
    virtual bool SetData(std::string_view AFormat, std::string AData) = 0;
};
std::shared_ptr<IHtmlViewerClipboard> CreateQtViewerClipboard();

// Up to 8 attempts, 8 ms apart.
bool OpenClipboardWithRetry(IHtmlViewerClipboard& AClipboard);
bool PutHtmlOnClipboard(IHtmlViewerClipboard& AClipboard, std::string_view AFragment, std::string_view APlainText,
    std::string_view ASourceHtml);
bool PutHtmlImageOnClipboard(IHtmlViewerClipboard& AClipboard, std::string_view AFragment, std::string_view ASourceHtml,
    const std::string& APngData);

// The copy of a viewer control: a selected image as an image element with its PNG, the
// whole document as its body, else the fragment of the selection's source range when its
// text is the selection's, else the fragment where the selected text is found. False
// when nothing was put on the clipboard (the viewport then copies the plain text).
struct THtmlViewerCopyRequest {
    std::string DocumentHtml;
    std::string SelectedText;
    THtmlTextSourceRange Range;
    bool EntireTextSelected = false;
    bool HasImage = false;
    std::string ImageDataUrl;
    std::string ImagePng;
};
bool CopySelectionAsHtml(IHtmlViewerClipboard& AClipboard, const THtmlViewerCopyRequest& ARequest);

}
