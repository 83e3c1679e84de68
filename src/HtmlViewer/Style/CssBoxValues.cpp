/*
 * Turns the text of layout-related CSS values into numbers, flags and enum kinds, which the Apply
 * functions store in a THtmlResolvedStyle and the parsers hand back through output parameters. The
 * usual path is to clean and lower-case the text, match keywords, then read numbers. Shorthands
 * are built on the parsers of their parts: flex ends in the flex-basis reader, inset in the side
 * reader, and grid-area in the line-pair reader, which itself uses the single-line reader. Several
 * functions reset their outputs before reading, so a value that can't be read replaces an earlier
 * one with the reset state. No state is kept between calls.
 */
#include "HtmlViewer/Style/CssBoxValues.h"

#include <algorithm>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {


    // The keyword comparisons in this file use lower-case literals, so text has to pass through
    // here, or through CssTrimLower, before it is compared.
    std::string CleanLower(std::string_view AValue)
    {
        return CssTrimLower(CleanCssValue(AValue));
    }

    // A failed conversion gives ADefault and not whatever the converter left in value.
    int32_t IntOr(std::string_view AText, int32_t ADefault)
    {
        int value = 0;
        return TryStrToIntInvariant(AText, value) ? value : ADefault;
    }

    // The basis lives in three places, as an intrinsic kind, as pixels and as a percentage. They
    // are cleared together so that a new basis of one form can't leave an older one of another
    // form beside it; all three empty stands for auto.
    void ClearFlexBasis(THtmlResolvedStyle& AStyle)
    {
        ClearIntrinsicSizeSpec(AStyle.FlexBasisIntrinsicSize);
        AStyle.FlexBasisPx = 0;
        AStyle.FlexBasisPercent = 0;
    }

}

// Run this before ClearTableRowBoxFields. That function tests Display, so a tr that the style
// sheets turned into something else is recognised as a row only once its display has been put back
// here.
void ApplyTableDisplayFallback(const THtmlNode* ANode, THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr || AStyle.Display == mdHidden)
        return;
    if (ANode->IsTag("table"))
        AStyle.Display = mdTable;
    else if (ANode->IsTag("tr"))
        AStyle.Display = mdTableRow;
    else if (ANode->IsTag("td") || ANode->IsTag("th"))
        AStyle.Display = mdTableCell;
}

// The test is on Display and not on the tag, so an element other than tr is cleared too when its
// display is mdTableRow. ANode serves only as a null check.
void ClearTableRowBoxFields(const THtmlNode* ANode, THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr || AStyle.Display != mdTableRow)
        return;
    AStyle.MarginTop = AStyle.MarginBottom = AStyle.MarginLeft = AStyle.MarginRight = 0;
    AStyle.MarginLeftAuto = AStyle.MarginRightAuto = false;
    AStyle.PaddingLeft = AStyle.PaddingTop = AStyle.PaddingRight = AStyle.PaddingBottom = 0;
    AStyle.PaddingLeftPercent = AStyle.PaddingTopPercent = AStyle.PaddingRightPercent = AStyle.PaddingBottomPercent
        = 0;
    AStyle.MinWidthPx = AStyle.MinWidthPercent = AStyle.WidthPx = AStyle.WidthPercent = 0;
    AStyle.MaxWidthPx = AStyle.MaxWidthPercent = 0;
    AStyle.BoxSizingKind = mbxContentBox;
    AStyle.FloatKind = mfNone;
    AStyle.ClearKind = mcNone;
}

void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec)
{
    ASpec = THtmlIntrinsicSizeSpec {};
}

// The spec is emptied first, so a false result also means ASpec holds no intrinsic size, and
// callers can go on to try a plain length without clearing it themselves.
bool TryParseIntrinsicSize(std::string_view AValue, float APercentBase, THtmlIntrinsicSizeSpec& ASpec)
{
    ClearIntrinsicSizeSpec(ASpec);
    std::string s = CleanLower(AValue);
    if (s == "min-content") {
        ASpec.Kind = misMinContent;
        return true;
    }
    if (s == "max-content") {
        ASpec.Kind = misMaxContent;
        return true;
    }
    if (s == "fit-content") {
        ASpec.Kind = misFitContent;
        return true;
    }
    // The prefix "fit-content(" has 12 characters and the closing parenthesis is one more, so a
    // size above 13 guarantees a non-empty argument. For "fit-content(50%)" the size is 16, and
    // substr(12, 3) yields "50%".
    if (s.size() > 13 && StartsWith(s, "fit-content(") && s.back() == ')') {
        ASpec.Kind = misFitContent;
        std::string argument(CssTrim(std::string_view(s).substr(12, s.size() - 13)));
        ASpec.LimitPercent = ParseCssPercentNumber(argument);
        ASpec.HasPercentLimit = ASpec.LimitPercent > 0;
        // Percentage and pixel limits exclude each other: the length is read only if no percentage
        // above 0 was found, and a negative length becomes 0.
        if (!ASpec.HasPercentLimit)
            ASpec.LimitPx = std::max(0.0f, ParseCssLength(argument, 0, APercentBase, 0));
        return true;
    }
    return false;
}

// After the clearing, at most one of the three basis forms is filled. Intrinsic keywords are tried
// before lengths, and empty text, "auto" and "content" stay in the cleared state.
void ApplyFlexBasis(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    ClearFlexBasis(AStyle);
    std::string s = CleanLower(AValue);
    if (s.empty() || s == "auto" || s == "content")
        return;
    if (TryParseIntrinsicSize(s, 0, AStyle.FlexBasisIntrinsicSize))
        return;
    if (!Contains(s, "%")) {
        AStyle.FlexBasisPx = std::max(0.0f, ParseCssLengthEm16(s, 0));
    } else {
        // Only the text before the percent sign is read: "50%" gives the number text "50" and a
        // FlexBasisPercent of 50. Negative numbers are raised to 0.
        std::string number = ExtractCssNumberText(s.substr(0, s.find('%')));
        AStyle.FlexBasisPercent = std::max(0.0f, StrToFloatInvariantDef(number, 0));
    }
}

// Keywords come first, then the words are counted. A single number is a grow factor, so "2" gives
// grow 2, shrink 1 and a cleared basis, whereas a single word that is no number is taken as the
// basis with grow and shrink both 1. Empty text changes nothing.
void ApplyFlexShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::string_view trimmed = CssTrim(AValue);
    auto set = [&](float AGrow, float AShrink) {
        AStyle.FlexGrow = AGrow;
        AStyle.FlexShrink = AShrink;
        ClearFlexBasis(AStyle);
    };
    if (FastSameText(trimmed, "none"))
        return set(0, 0);
    if (FastSameText(trimmed, "auto"))
        return set(1, 1);
    if (FastSameText(trimmed, "initial"))
        return set(0, 1);
    std::vector<std::string> parts = SplitAtAnyOf(CleanCssValue(AValue), " ");
    if (parts.empty())
        return;
    float first = 0;
    float second = 0;
    bool firstNumber = TryParsePlainNumber(parts[0], first);
    if (parts.size() == 1) {
        if (firstNumber)
            return set(std::max(0.0f, first), 1);
        AStyle.FlexGrow = 1;
        AStyle.FlexShrink = 1;
        ApplyFlexBasis(parts[0], AStyle);
        return;
    }
    bool secondNumber = TryParsePlainNumber(parts[1], second);
    if (parts.size() == 2) {
        // Two numbers are grow and shrink, as in "2 3"; if either word is not a number, the second
        // one is read as the basis.
        if (firstNumber && secondNumber)
            return set(std::max(0.0f, first), std::max(0.0f, second));
        AStyle.FlexGrow = firstNumber ? first : 1;
        AStyle.FlexShrink = 1;
        ApplyFlexBasis(parts[1], AStyle);
        return;
    }
    // With three or more words, a grow or shrink word that is no number leaves the field at its
    // earlier value, while the basis is replaced in any case.
    if (firstNumber)
        AStyle.FlexGrow = std::max(0.0f, first);
    if (secondNumber)
        AStyle.FlexShrink = std::max(0.0f, second);
    ApplyFlexBasis(parts[2], AStyle);
}

// Words are handled one by one, so direction and wrap may come in either order. A half that is
// absent keeps its earlier value, unknown words are skipped, and the reverse forms are stored as
// their plain direction or wrap.
void ApplyFlexFlow(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    for (const std::string& raw : SplitAtAnyOf(CleanCssValue(AValue), " ")) {
        std::string part = CssTrimLower(raw);
        if (part == "row" || part == "row-reverse")
            AStyle.FlexDirection = mfdRow;
        else if (part == "column" || part == "column-reverse")
            AStyle.FlexDirection = mfdColumn;
        else if (part == "wrap" || part == "wrap-reverse")
            AStyle.FlexWrap = mfwWrap;
        else if (part == "nowrap")
            AStyle.FlexWrap = mfwNoWrap;
    }
}

// ADefault is returned for empty text only; text without a known keyword gives mfaStretch. The
// first keyword that is recognised decides, and "safe" and "unsafe" are passed over, so "safe
// center" gives mfaCenter.
THtmlFlexAlignItemsKind ParseAlignItemsValue(std::string_view AValue, THtmlFlexAlignItemsKind ADefault)
{
    std::string s = CleanLower(AValue);
    if (s.empty())
        return ADefault;
    std::vector<std::string> tokens = SplitCssValueTokens(s, false);
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string token = CssTrimLower(tokens[i]);
        if (token.empty() || token == "safe" || token == "unsafe")
            continue;
        if (token == "normal")
            return mfaStretch;
        if (token == "center")
            return mfaCenter;
        if (token == "baseline")
            return mfaBaseline;
        // "first" and "last" count only together with a following "baseline", hence the look at
        // the next token with its bounds check.
        if ((token == "first" || token == "last") && i + 1 < tokens.size() && CssTrimLower(tokens[i + 1]) == "baseline")
            return mfaBaseline;
        if (token == "flex-end" || token == "end" || token == "self-end" || token == "right")
            return mfaEnd;
        if (token == "flex-start" || token == "start" || token == "self-start" || token == "left")
            return mfaStart;
    }
    return mfaStretch;
}

// Works like ParseAlignItemsValue, except that text without a known keyword falls back to
// mfjStart; ADefault again covers empty text alone.
THtmlFlexJustifyKind ParseJustifyContentValue(std::string_view AValue, THtmlFlexJustifyKind ADefault)
{
    std::string s = CleanLower(AValue);
    if (s.empty())
        return ADefault;
    for (const std::string& raw : SplitCssValueTokens(s, false)) {
        std::string token = CssTrimLower(raw);
        if (token.empty() || token == "safe" || token == "unsafe")
            continue;
        if (token == "normal")
            return mfjStart;
        if (token == "center")
            return mfjCenter;
        if (token == "flex-end" || token == "end" || token == "right" || token == "bottom")
            return mfjEnd;
        if (token == "flex-start" || token == "start" || token == "left")
            return mfjStart;
        if (token == "space-between")
            return mfjSpaceBetween;
        if (token == "space-around")
            return mfjSpaceAround;
        if (token == "space-evenly")
            return mfjSpaceEvenly;
    }
    return mfjStart;
}

// Without a slash the first two tokens form the pair, and a lone token fills both halves. With a
// slash, the last token on each side of it counts. Both outputs are empty when the value is empty.
void SplitSlashPair(std::string_view AValue, std::string& AFirst, std::string& ASecond)
{
    AFirst.clear();
    ASecond.clear();
    std::string s = CleanLower(AValue);
    if (s.empty())
        return;
    std::vector<std::string> tokens = SplitCssValueTokens(s, true);
    auto slash = std::find(tokens.begin(), tokens.end(), "/");
    if (slash == tokens.end()) {
        if (!tokens.empty())
            AFirst = tokens[0];
        ASecond = tokens.size() > 1 ? tokens[1] : AFirst;
        return;
    }
    for (auto it = tokens.begin(); it != slash; ++it)
        AFirst = *it;
    for (auto it = slash + 1; it != tokens.end(); ++it)
        if (*it != "/")
            ASecond = *it;
    // A side left empty borrows the other one, so "/ 3" gives "3" for both.
    if (AFirst.empty())
        AFirst = ASecond;
    if (ASecond.empty())
        ASecond = AFirst;
}

// One word serves for both outputs, so "10px" gives the pair "10px" and "10px"; words after the
// second are ignored.
void SplitPairValue(std::string_view AValue, std::string& AFirst, std::string& ASecond)
{
    AFirst.clear();
    ASecond.clear();
    std::vector<std::string> parts = SplitAtAnyOf(CleanCssValue(AValue), " ");
    if (parts.empty())
        return;
    AFirst = std::string(CssTrim(parts[0]));
    ASecond = parts.size() > 1 ? std::string(CssTrim(parts[1])) : AFirst;
}

// APx is input as well as output: its current value is passed to the length parser along with the
// text, so it has to be initialised before the call.
void ParseMarginSide(std::string_view AValue, bool& AIsAuto, float& APx)
{
    if (FastSameText(CssTrim(AValue), "auto")) {
        AIsAuto = true;
        APx = 0;
        return;
    }
    AIsAuto = false;
    APx = ParseCssLengthEm16(AValue, APx);
}

// The flag runs opposite to the one in ParseMarginSide: here "auto" means that no offset is set.
// APx must likewise hold a value beforehand.
void ParseInsetSide(std::string_view AValue, bool& AHasValue, float& APx)
{
    if (FastSameText(CssTrim(AValue), "auto")) {
        AHasValue = false;
        APx = 0;
        return;
    }
    AHasValue = true;
    APx = ParseCssLengthEm16(AValue, APx);
}

void ApplyInsetShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::vector<std::string> parts = SplitAtAnyOf(CleanCssValue(AValue), " ");
    if (parts.empty())
        return;
    // The entries follow the CSS box order of top, right, bottom, left. They are dereferenced
    // below, so parts has to stay alive and unchanged until the last of them is read.
    auto side = DistributeBoxSides(parts);
    ParseInsetSide(*side[0], AStyle.HasPositionTop, AStyle.PositionTopPx);
    ParseInsetSide(*side[1], AStyle.HasPositionRight, AStyle.PositionRightPx);
    ParseInsetSide(*side[2], AStyle.HasPositionBottom, AStyle.PositionBottomPx);
    ParseInsetSide(*side[3], AStyle.HasPositionLeft, AStyle.PositionLeftPx);
}

// A single number is a width over a height of 1, so "1.5" gives 1.5 and 1, and "16 / 9" gives 16
// and 9. Check the result before dividing: on false, either output may be 0.
bool TryParseAspectRatio(std::string_view AValue, float& AWidth, float& AHeight)
{
    AWidth = AHeight = 0;
    std::string s = CleanLower(AValue);
    if (s.empty() || s == "auto")
        return false;
    size_t slash = s.find('/');
    if (slash == std::string::npos) {
        float a = ParseCssLengthPx(s, 0);
        if (a <= 0)
            return false;
        AWidth = a;
        AHeight = 1;
        return true;
    }
    AWidth = ParseCssLengthPx(CssTrim(std::string_view(s).substr(0, slash)), 0);
    AHeight = ParseCssLengthPx(CssTrim(std::string_view(s).substr(slash + 1)), 0);
    return AWidth > 0 && AHeight > 0;
}

// ANumber is a line number, or a track count when AIsSpan is set. 0 without the flag means auto or
// unreadable; negative line numbers pass through.
void ParseGridLineValue(std::string_view AValue, int32_t& ANumber, bool& AIsSpan)
{
    ANumber = 0;
    AIsSpan = false;
    std::string s = CleanLower(AValue);
    if (s.empty() || s == "auto")
        return;
    if (StartsWith(s, "span ")) {
        AIsSpan = true;
        // A span covers at least one track, so "span 0" and a span without a readable number both
        // become 1.
        ANumber = std::max(1, IntOr(CssTrim(std::string_view(s).substr(5)), 1));
        return;
    }
    ANumber = IntOr(s, 0);
}

// ASpan is kept at 1 or more on each path. "2 / 5" gives start 2, end 5 and span 3; "2 / span 3"
// gives start 2, span 3 and an end of 3 with AEndIsSpan set, so AEnd must be read together with
// that flag.
void ParseGridLinePair(std::string_view AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan)
{
    AStart = 0;
    AEnd = 0;
    AEndIsSpan = false;
    ASpan = 1;
    std::string s = CleanLower(AValue);
    if (s.empty())
        return;
    size_t slash = s.find('/');
    if (slash == std::string::npos) {
        if (StartsWith(s, "span "))
            ASpan = std::max(1, IntOr(CssTrim(std::string_view(s).substr(5)), 1));
        else
            AStart = IntOr(s, 0);
        return;
    }
    std::string_view before = CssTrim(std::string_view(s).substr(0, slash));
    std::string_view after = CssTrim(std::string_view(s).substr(slash + 1));
    int32_t first = 0;
    bool firstSpan = false;
    ParseGridLineValue(before, first, firstSpan);
    if (firstSpan)
        ASpan = std::max(1, first);
    else
        AStart = first;
    if (after.empty())
        return;
    ParseGridLineValue(after, AEnd, AEndIsSpan);
    if (AEndIsSpan)
        ASpan = std::max(1, AEnd);
    else if (AStart > 0)
        ASpan = AEnd - AStart > 0 ? AEnd - AStart : 1;
    else if (firstSpan)
        ASpan = std::max(1, first);
}

// Both fields are rewritten on each call: text that names neither "column" nor "dense" means row
// flow without dense packing.
void ApplyGridAutoFlow(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::string s = CleanLower(AValue);
    AStyle.GridAutoFlow = Contains(s, "column") ? mgafColumn : mgafRow;
    AStyle.GridAutoFlowDense = Contains(s, "dense");
}

std::string RemoveQuotedStrings(std::string_view AValue)
{
    std::string kept;
    for (size_t i = 0; i < AValue.size(); ++i) {
        char c = AValue[i];
        if (c == '"' || c == '\'') {
            size_t close = AValue.find(c, i + 1);
            // The jump goes to the closing quote of the same kind, so the other kind may occur
            // inside. A quote that is never closed is kept as an ordinary character.
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        kept += c;
    }
    std::string cleaned = CleanCssValue(kept);
    std::string result;
    // Cutting out a string leaves the blanks on both sides of it, so runs are reduced to one: the
    // sizes in "40px 'b' 60px" end up as "40px 60px".
    for (char c : cleaned)
        if (!(c == ' ' && !result.empty() && result.back() == ' '))
            result += c;
    return result;
}

bool IsGridAreaName(std::string_view AValue)
{
    std::string s = CleanLower(AValue);
    int number = 0;
    if (s.empty() || s == "auto" || StartsWith(s, "span ") || Contains(s, "/"))
        return false;
    return !TryStrToIntInvariant(s, number) || number == 2147483647;
}

// Names and line numbers exclude each other, so both are reset first and an earlier placement
// can't mix with the new one.
void ApplyGridArea(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    AStyle.GridAreaName.clear();
    AStyle.GridColumnStart = AStyle.GridColumnEnd = 0;
    AStyle.GridColumnEndIsSpan = false;
    AStyle.GridColumnSpan = 1;
    AStyle.GridRowStart = AStyle.GridRowEnd = 0;
    AStyle.GridRowEndIsSpan = false;
    AStyle.GridRowSpan = 1;
    std::vector<std::string> parts;
    std::string cleaned = CleanCssValue(AValue);
    size_t start = 0;
    // Running i up to and including the size lets the end of the text close the last part, just as
    // a slash does.
    for (size_t i = 0; i <= cleaned.size(); ++i) {
        if (i < cleaned.size() && cleaned[i] != '/')
            continue;
        if (i > start)
            parts.emplace_back(CssTrim(std::string_view(cleaned).substr(start, i - start)));
        start = i + 1;
    }
    if (parts.size() >= 2) {
        // The parts come as row start, column start, row end, column end, so they are regrouped by
        // axis: "1 / 2 / 3 / 4" becomes rows "1 / 3" and columns "2 / 4", each with a span of 2.
        std::string rows = parts[0] + (parts.size() > 2 ? " / " + parts[2] : "");
        std::string columns = parts[1] + (parts.size() > 3 ? " / " + parts[3] : "");
        ParseGridLinePair(rows, AStyle.GridRowStart, AStyle.GridRowEnd, AStyle.GridRowEndIsSpan, AStyle.GridRowSpan);
        ParseGridLinePair(columns, AStyle.GridColumnStart, AStyle.GridColumnEnd, AStyle.GridColumnEndIsSpan,
            AStyle.GridColumnSpan);
        return;
    }
    if (parts.size() == 1 && IsGridAreaName(parts[0]))
        AStyle.GridAreaName = CleanLower(parts[0]);
}

void ApplyGridTemplate(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::string cleaned = CleanCssValue(AValue);
    std::string_view t = CssTrim(cleaned);
    if (t.empty())
        return;
    AStyle.GridTemplateAreasText.clear();
    size_t slash = t.find('/');
    if (slash == std::string_view::npos) {
        AStyle.GridTemplateColumnsText = std::string(t);
        return;
    }
    std::string rows(CssTrim(t.substr(0, slash)));
    std::string columns(CssTrim(t.substr(slash + 1)));
    // Quoted strings in the row half are area names. The areas text keeps that half whole, while
    // the row track text gets what remains without the strings, so it may turn out empty and is
    // then not stored.
    if (Contains(rows, "\"") || Contains(rows, "'")) {
        AStyle.GridTemplateAreasText = rows;
        rows = RemoveQuotedStrings(rows);
    }
    if (!rows.empty())
        AStyle.GridTemplateRowsText = rows;
    if (!columns.empty())
        AStyle.GridTemplateColumnsText = columns;
}

}
