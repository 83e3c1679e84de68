#pragma once

// The compose window's HTML body as the editor holds it, taken on the window's thread in a
// moment: the editing HTML the model keeps written out (shared bytes, the parse of which is
// the model's document), whether it was edited since loading, the text it was loaded from,
// and the quoted original to put back. Resolving it gives the body's HTML and document text
// as the window's own content gives them, on any thread: the autosave leaves that to the
// draft writer, so that the window's share of a tick stays the same for a body of any size.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <string>
#include <string_view>

namespace Velmora::UI {

struct TComposeBodySource {
    bool HasDocument = false;
    QByteArray EditingHtml;
    // Without an edit since loading, the body's HTML is the loaded text as it came.
    bool Modified = false;
    QString OriginalHtml;
    // The quoted original as the loaded message had it, and the editor's form of it when
    // the body was loaded (the window's preserved quote).
    bool HasPreservedQuote = false;
    std::string PreservedQuotedHtml;
    std::string QuotedHtmlEditingBaseline;
};

// The body's HTML (the preserved quote put back where the user left it alone) and its
// document text.
void ResolveComposeBody(const TComposeBodySource& ASource, std::string& AHtml, std::string& AText);

// The HTML with the quoted original as the loaded message had it, while the editor's form
// of it is still the one it was loaded with.
std::string RestoreComposePreservedQuote(const std::string& AHtml, const std::string& ABaseline, const std::string& APreserved);

// Only spaces, line ends and no-break spaces (the document text of an empty paragraph).
bool ComposeBodyIsBlank(std::string_view AText);

}
