#pragma once

// What the clean-up passes of MarkupCleanups.h share: the white space of the
// expressions, and the writer that gathers pieces of the input before handing them on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// White space as the expressions' \s sees it (no Unicode classes).
inline bool IsRegExSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The texts of elements whose content is text only (script, style, title, textarea,
// xmp, iframe, noembed, noframes, plaintext) that hold a "<", read as the parser reads
// them (HTML §13.2.5.2 to §13.2.5.5, the script data escape states included). The passes
// read tags by their own walks; kept out of them, such a text is neither read as markup
// nor changed, and a script is removed with exactly the text the parser gives it.
struct THeldElementTexts {
    struct TText {
        std::string Name;
        std::string Text;
    };
    std::vector<TText> Texts;
};
// Replaces each such text of AHtml by a stand-in that no pass reads as markup.
THeldElementTexts HoldElementTexts(std::string& AHtml);
// AHtml with the stand-ins replaced: by the text as written where the parser reads the
// stand-in as the whole text of an element of the same name, elsewhere (a pass removed
// the element's tags) by the text as characters for a textarea, xmp or plaintext and by
// nothing for the others, whose text no reader sees.
std::string RestoreElementTexts(std::string_view AHtml, const THeldElementTexts& AHeld);

// Drops the doctype that opens the text, up to its first ">" (HTML §13.2.5.53 ff.: a
// comment in an internal subset does not hide that ">"), and a comment that the end of the
// text closes (after the last ">", a "<!", "<?" or "</" before a byte that starts no
// name), which the passes would read as text.
void DropUnreadMarkupAtTheEndsIn(std::string& AHtml);

// Whether APiece lies inside AText.
inline bool IsViewInside(std::string_view APiece, std::string_view AText)
{
    const auto at = reinterpret_cast<uintptr_t>(APiece.data());
    const auto start = reinterpret_cast<uintptr_t>(AText.data());
    return at >= start && at - start <= AText.size() && APiece.size() <= AText.size() - (at - start);
}

// An output to which pieces of an input are appended: pieces that follow one another in
// the input are gathered and handed to AWrite in one go. The collapse's AWrite may take
// such a run as one piece: runs of white space never cross from one token into the
// next (a tag starts with "<" and ends with ">").
template <void (*AWrite)(std::string&, std::string_view)>
class TGatheringWriter {
public:
    TGatheringWriter(std::string& AOut, std::string_view AInput) : FOut(AOut), FInput(AInput) {}

    void Append(std::string_view APiece)
    {
        if (FEnd != nullptr && APiece.data() == FEnd && IsViewInside(APiece, FInput)) {
            FEnd += APiece.size();
            return;
        }
        Flush();
        if (IsViewInside(APiece, FInput)) {
            FStart = APiece.data();
            FEnd = FStart + APiece.size();
        } else {
            AWrite(FOut, APiece);
        }
    }

    // APiece as it is, not handed to AWrite.
    void Verbatim(std::string_view APiece)
    {
        Flush();
        FOut += APiece;
    }

    void Flush()
    {
        if (FStart != FEnd)
            AWrite(FOut, std::string_view(FStart, static_cast<size_t>(FEnd - FStart)));
        FStart = FEnd = nullptr;
    }

private:
    std::string& FOut;
    std::string_view FInput;
    const char* FStart = nullptr;
    const char* FEnd = nullptr;
};

}
