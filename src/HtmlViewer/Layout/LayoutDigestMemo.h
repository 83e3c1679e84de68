#pragma once

// The digest of the last long document whose layout-cache key was made, kept with its
// text. The viewer keys the scene of the same document by the same digest right after
// (on the window's thread, while the layout's was made on the preparing thread): a digest
// of a mail of megabytes costs milliseconds, comparing the text with the kept one a small
// part of that. A document laid out from a shared buffer (BuildSharedHtmlLayoutCached) is
// not copied: the memo watches the buffer, answers for it at once when asked about that
// very buffer, and forgets the document when the buffer's last holder lets it go. (Defined
// in LayoutEntry.cpp, where the layout cache makes its keys.)

#include <string>
#include <string_view>

namespace HtmlViewer {

// True, with ADigest the MD5 digest (lower-case hex) of AHtml, when AHtml is the kept
// text; false otherwise.
bool FindLayoutDocumentDigest(std::string_view AHtml, std::string& ADigest);

}
