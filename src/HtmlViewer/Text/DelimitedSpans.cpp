/*
 * Rewrites a text by copying the parts between matched spans into a second buffer and putting the
 * replacement where each span was. The input is assigned only after the scan, and a text without a
 * complete span is left untouched.
 */
#include "HtmlViewer/Text/DelimitedSpans.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

namespace HtmlViewer {

using Velmora::Core::AsciiFindIgnoreCase;

void ReplaceDelimitedSpansIn(std::string& AText, std::string_view AOpen, std::string_view AClose,
    std::string_view AReplacement, const TSpanOpenerTest& AAccepts)
{
    // This view points into AText, so AText must not change until the last append is done.
    const std::string_view text(AText);
    std::string out;
    size_t copied = 0;  // text before this offset is in out already
    size_t position = 0;
    bool changed = false;
    for (;;) {
        const size_t open = AsciiFindIgnoreCase(text, AOpen, position);
        if (open == std::string_view::npos) {
            Velmora::Core::CountScanWork(text.size() - position);
            break;
        }
        if (AAccepts && !AAccepts(text, open)) {
            Velmora::Core::CountScanWork(open + 1 - position);
            // A rejected opener is passed by one byte only, so an overlapping opener can still
            // match.
            position = open + 1;
            continue;
        }
        const size_t close = AsciiFindIgnoreCase(text, AClose, open + AOpen.size());
        Velmora::Core::CountScanWork((close == std::string_view::npos ? text.size() : close + AClose.size()) - position);
        if (close == std::string_view::npos)
            break;
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out.append(text.substr(copied, open - copied));
        out.append(AReplacement);
        // With "a<!--b-->c", open is 1 and close is 6, so both offsets become 9 and only "c"
        // remains to copy.
        copied = position = close + AClose.size();
    }
    if (!changed)
        return;
    out.append(text.substr(copied));
    AText = std::move(out);
}

void ReplaceHtmlCommentsIn(std::string& AText, std::string_view AReplacement)
{
    ReplaceDelimitedSpansIn(AText, "<!--", "-->", AReplacement);
}

}
