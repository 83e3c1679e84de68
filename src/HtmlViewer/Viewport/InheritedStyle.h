#pragma once

// The inheritance wrapper of nested HTML: nested content laid out as a document of its
// own starts from its host's text style (one div with that style as inline CSS and a
// neutral box), and the CSS value texts it is written with.

#include "HtmlViewer/Layout/LayoutModel.h"

#include <string>

namespace HtmlViewer {

struct THtmlInheritedTextStyle {
    std::string FontFamily;
    float FontSize = 0;
    TAlphaColor FontColor = 0xFF000000;
    float LineHeight = 0;
    float LetterSpacing = 0;
    THtmlTextAlign TextAlign = mtaAuto;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool NoWrap = false;
    bool PreserveWhitespace = false;
    bool PreserveLineBreaks = false;
    THtmlWordBreakKind WordBreak = mwbNormal;
    THtmlOverflowWrapKind OverflowWrap = mowNormal;
    bool StrikeThrough = false;
    THtmlTextTransformKind TextTransform = mttNone;
    THtmlTextAlign BoxAlign = mtaAuto;
    // The HTML is a table cell's content (its layout leaves out the default margins a
    // quirks mode document's cell leaves out at its edges).
    bool CellContent = false;
};

std::string WrapHtmlWithInheritedStyle(const std::string& AHtml, const THtmlInheritedTextStyle& AStyle);
std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml);
std::string FormatCssColor(TAlphaColor AColor);
std::string FormatCssNumber(float AValue);
const char* TextAlignCssName(THtmlTextAlign AAlign);
const char* WordBreakCssName(THtmlWordBreakKind AKind);
const char* OverflowWrapCssName(THtmlOverflowWrapKind AKind);
const char* WhiteSpaceCssName(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrap);
bool TryParseCssColorExact(const std::string& AText, TAlphaColor& AColor);
bool TryParseCssBackgroundColorExact(const std::string& AText, TAlphaColor& AColor);

}
