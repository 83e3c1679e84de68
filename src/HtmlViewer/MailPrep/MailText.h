#pragma once

// String-level tools of mail preparation: broken-surrogate repair, escaping, the
// documents that show plain text as HTML, recognition of plain and flattened bodies,
// the reflow of flattened text, the fallback document shown when a mail's HTML cannot
// be prepared, and small markup slices (style blocks, head, body content).

#include <string>
#include <string_view>

namespace HtmlViewer {

class THtmlNode;

// Surrogate halves encoded on their own in UTF-8 (as converters from broken UTF-16
// leave them): a high half followed by a low half becomes the character they pair
// to, any other half becomes "?". A text without them is handed back untouched.
std::string ReplaceUnpairedSurrogates(std::string AText);
// Whether AText holds an encoded surrogate half, that is whether ReplaceUnpairedSurrogates
// would change it: a caller holding a view tests this and copies the text only then.
bool HoldsEncodedSurrogate(std::string_view AText);
// The serializer's EscapeHtmlText after the surrogate repair.
std::string EscapeMailText(std::string_view AText);
std::string EscapeHtmlTextExpandingTabs(std::string_view AText);
std::string WrapTextAsHtmlDocument(std::string_view AText);
std::string PlainTextToHtmlDocument(std::string_view AText);
int CountMarkupTags(std::string_view AText);
bool IsPlainTextBody(std::string_view AText);
bool IsFlattenedTextHtml(std::string_view AHtml);
std::string ReflowFlattenedMailText(std::string_view AHtml);
std::string BuildFallbackHtmlDocument(std::string_view AText);
std::string ExtractStyleBlocks(std::string_view AHtml);
std::string ExtractOrBuildHead(std::string_view AHtml);
std::string SliceBodyInnerHtml(std::string_view AHtml);
// Comments, XML islands and Office tags removed; white-space runs collapsed outside
// preformatted elements.
std::string RemoveOfficeNoise(std::string_view AHtml);
THtmlNode* FindFirstElementByTag(THtmlNode* ARoot, std::string_view ATag);

// The five named and the numeric character references, and nothing else.
std::string DecodeBasicCharacterReferences(std::string_view AText);

}
