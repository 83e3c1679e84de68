#pragma once

// What the clean-up passes of MarkupCleanups.h share: the white space of the
// expressions, and the writer that gathers pieces of the input before handing them on.

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

// White space as the expressions' \s sees it (no Unicode classes).
inline bool IsRegExSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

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
