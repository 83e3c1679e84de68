// Image and floating-object commands of THtmlDomDocument: alternative text and size,
// the object layout (anchor, wrap, offsets, distances, stacking order) kept as
// data-vel-object-* attributes and mirrored as CSS declarations, text-box geometry, and
// inserting an image at a text position.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Guid.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Bounds offsets to -32767..32767 and distances to 0..32767. It is a float because the layout
// fields it is compared with are floats.
constexpr float PositionLimit = 32767.0F;
// Largest accepted width or height in pixels. It also bounds the stacking order that
// SetImageObjectLayoutById writes.
constexpr int SizeLimit = 32767;
// Smallest width and height a text box can be given. Smaller requests are raised to it rather than
// refused.
constexpr int TextBoxMinimumSize = 24;

// These names are the stored form of the layout. Readers take a number from its attribute first
// and fall back to the CSS declaration only when the attribute has no usable number, so changing a
// name here cuts documents already saved with it off from their layout.
constexpr std::string_view ObjectIdAttribute = "data-vel-object-id";
constexpr std::string_view ObjectAnchorAttribute = "data-vel-object-anchor";
constexpr std::string_view ObjectWrapAttribute = "data-vel-object-wrap";
constexpr std::string_view ObjectXAttribute = "data-vel-object-x";
constexpr std::string_view ObjectYAttribute = "data-vel-object-y";
constexpr std::string_view ObjectZAttribute = "data-vel-object-z";
constexpr std::string_view ObjectKindAttribute = "data-vel-object-kind";
constexpr std::string_view ObjectWidthAttribute = "data-vel-object-width";
constexpr std::string_view ObjectHeightAttribute = "data-vel-object-height";
// The order left, top, right, bottom is shared by index with the Margins and distances arrays in
// the layout methods, so all of them must be reordered together.
constexpr std::string_view DistanceAttributes[4] = { "data-vel-object-distance-left", "data-vel-object-distance-top",
    "data-vel-object-distance-right", "data-vel-object-distance-bottom" };

// The position of a name is the numeric value of its THtmlEditorObjectAnchor: the query casts the
// index to the enum and the setter indexes with the enum. Reordering either one alone would
// silently change the meaning of stored documents.
constexpr std::string_view AnchorNames[] = { "inline", "character", "paragraph", "page" };
// Indexed by THtmlEditorTextWrap in the same way, so "top-bottom" at index 3 must stay the value
// of hetwTopBottom.
constexpr std::string_view WrapNames[] = { "inline", "square-left", "square-right", "top-bottom", "in-front" };

// Accepts a number only when it fills the whole text: "12.5" passes, while "12px", " 12" and an
// empty text fail. AValue may hold a partly read number after a failure, so callers must go by the
// result.
bool TryParseFloat(std::string_view AText, double& AValue)
{
    AValue = 0;
    // std::from_chars does not take a leading plus sign, which CSS and attribute numbers may
    // carry.
    if (!AText.empty() && AText.front() == '+')
        AText.remove_prefix(1);
    if (AText.empty())
        return false;
    const auto result = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    // The isfinite test is needed because from_chars also reads "inf" and "nan" as numbers.
    return result.ec == std::errc() && result.ptr == AText.data() + AText.size() && std::isfinite(AValue);
}

// The text without its first "!important" (any letter case), trimmed.
std::string_view WithoutImportant(std::string_view AText, std::string& AStorage)
{
    // FastPosText answers a position counted from 1, with 0 for not found. In "12px !important" it
    // gives 6, so the five characters before the mark are kept, the ten of "!important" are
    // skipped, and trimming leaves "12px".
    const size_t at = FastPosText("!important", AText);
    if (at == 0)
        return Trim(AText);
    // From here on the result is a view into AStorage, not AText, so the caller's storage must
    // outlive every use of the view.
    AStorage.assign(AText.substr(0, at - 1));
    AStorage.append(AText.substr(at - 1 + 10));
    return Trim(AStorage);
}

// Drops a trailing px unit and the blanks before it, so "12 px" becomes "12". Text with another
// unit comes back whole and then fails in TryParseFloat, which is how "2em" or "50%" gets refused.
std::string_view WithoutPx(std::string_view AText)
{
    if (AText.size() >= 2 && FastEndsText("px", AText))
        return Trim(AText.substr(0, AText.size() - 2));
    return AText;
}

// NaN passes through unchanged because its comparisons are all false, whereas an infinity is
// pulled to the nearer limit.
float Clamp(float AValue, float ALimitLow, float ALimitHigh)
{
    return std::min(std::max(AValue, ALimitLow), ALimitHigh);
}

// The img element an image command works on: the node itself, or the first img of a
// picture (looking into nested pictures only).
THtmlNode* FindImageElement(THtmlNode* ANode)
{
    if (ANode == nullptr || !IsAtomicElementNode(ANode))
        return nullptr;
    if (ANode->IsTag("img"))
        return ANode;
    if (!ANode->IsTag("picture"))
        return nullptr;
    std::vector<THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        THtmlNode* picture = pending.front();
        pending.erase(pending.begin());
        std::vector<THtmlNode*> nested;
        // The direct children are scanned to the end before any nested picture is opened, so an
        // img directly inside the picture wins even when a nested picture with its own img stands
        // before it.
        for (int i = 0; i < picture->Children.Count(); ++i) {
            THtmlNode* child = picture->Children[i];
            if (child->IsTag("img"))
                return child;
            if (child->IsTag("picture"))
                nested.push_back(child);
        }
        // Nested pictures go to the front of the queue in their own order, so one branch is
        // searched to its full depth before the next sibling picture.
        pending.insert(pending.begin(), nested.begin(), nested.end());
    }
    return nullptr;
}

// Sets an attribute unless it already has the value (compared exactly, or ignoring
// ASCII case); a new attribute is appended. True when it changed.
bool SetAttributeValue(THtmlNode* AElement, std::string_view AName, std::string_view AValue, bool AIgnoreCase)
{
    const int index = AElement->Attributes.IndexOfName(AName);
    if (index >= 0) {
        std::string& value = AElement->Attributes[index].Value;
        // When only the letter case differs and AIgnoreCase is set, the stored spelling stays and
        // no change is reported.
        if (AIgnoreCase ? FastSameText(value, AValue) : value == AValue)
            return false;
        value.assign(AValue);
        return true;
    }
    AElement->Attributes.Add(std::string(AName), std::string(AValue));
    return true;
}

// Reports whether there was an entry to delete, so that removing an absent attribute does not
// count as a modification.
bool RemoveAttributeEntry(THtmlNode* AElement, std::string_view AName)
{
    const int index = AElement->Attributes.IndexOfName(AName);
    if (index < 0)
        return false;
    AElement->Attributes.Delete(index);
    return true;
}

// Tells a style with content from leftovers such as "; ;", which may remain once declarations have
// been taken out.
bool HoldsDeclarations(std::string_view AStyle)
{
    for (const char c : AStyle) {
        if (c != ';' && !Velmora::Core::IsTrimmable(c))
            return true;
    }
    return false;
}

// Writes the style text when it differs from the stored one; a text of nothing but ";"
// and blanks deletes the entry. True when it changed.
bool StoreStyle(THtmlNode* AElement, const std::string& AStyle)
{
    const bool present = AElement->Attributes.Has("style");
    // An absent attribute and an empty new text count as equal, and so does a present but empty
    // style, which is therefore left in place.
    if (AElement->Attributes.Value("style") == AStyle && (present || AStyle.empty()))
        return false;
    if (HoldsDeclarations(AStyle)) {
        SetAttributeValue(AElement, "style", AStyle, false);
        return true;
    }
    return RemoveAttributeEntry(AElement, "style");
}

// Fails when no random GUID can be produced and then leaves AId alone. Both callers ask for the id
// before they touch the tree, so that a failure changes nothing.
bool TryNewObjectId(std::string& AId)
{
    Velmora::Core::TGuid guid;
    if (!Velmora::Core::TryCreateRandomGuid(guid))
        return false;
    AId = guid.ToCanonicalString();
    return true;
}

// A GUID in braces ("{8-4-4-4-12}", hexadecimal digits), answered in lower case
// without the braces.
bool TryParseBracedGuid(std::string_view AText, std::string& AId)
{
    // 38 characters are the 36 of the GUID text plus the two braces.
    if (AText.size() != 38 || AText.front() != '{' || AText.back() != '}')
        return false;
    std::string id;
    for (size_t i = 1; i < 37; ++i) {
        const char c = AText[i];
        // k is the position without the opening brace. Hyphens are required at 8, 13, 18 and 23,
        // which separates the groups of 8, 4, 4, 4 and 12 digits.
        const size_t k = i - 1;
        if (k == 8 || k == 13 || k == 18 || k == 23) {
            if (c != '-')
                return false;
            id.push_back('-');
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // AId is assigned only after every character has passed, so a failed parse leaves it
    // untouched.
    AId = std::move(id);
    return true;
}

// A length within 0.001 of zero gives an empty text, the value the commands pass to
// SetStyleDeclaration to drop a property. A zero margin or offset therefore leaves no declaration
// behind.
std::string Px(double AValue)
{
    if (std::fabs(AValue) <= 0.001)
        return {};
    return FormatCssNumber(AValue) + "px";
}

// The fallback applies when the attribute is missing or is not a plain finite number. A stored "0"
// is a valid value and does not fall back.
double AttributeNumber(const THtmlNode* AElement, std::string_view AName, double AFallback)
{
    double value = 0;
    return TryParseFloat(AElement->Attr(AName), value) ? value : AFallback;
}

// Reads a px or unitless length out of a style text. A missing property, "auto" and other units
// all count as 0.
double StyleNumber(std::string_view AStyle, std::string_view AProperty)
{
    std::string declaration;
    if (!TryReadStyleDeclaration(AStyle, AProperty, declaration))
        return 0;
    std::string storage;
    double value = 0;
    return TryParseFloat(WithoutPx(WithoutImportant(declaration, storage)), value) ? value : 0;
}

// Lowers ASCII letters only, independent of the locale, so the bytes of other characters stay as
// they are.
std::string LowerTrimmedAttr(const THtmlNode* AElement, std::string_view AName)
{
    std::string value = AElement->Attr(AName);
    std::transform(value.begin(), value.end(), value.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return value;
}

}

// Accepts lengths above 0 and up to 32767, with or without px and "!important". APx is 0 whenever
// the result is false.
bool TryParsePixelLength(std::string_view AText, int& APx)
{
    APx = 0;
    std::string storage;
    const std::string_view number = WithoutPx(WithoutImportant(AText, storage));
    double value = 0;
    if (!TryParseFloat(number, value) || value <= 0 || value > SizeLimit)
        return false;
    // The lower bound of 1 matters for fractions: 0.3 passes the test above, rounds to 0 and is
    // raised to 1, so a successful read never yields 0.
    APx = std::clamp(static_cast<int>(std::nearbyint(value)), 1, SizeLimit);
    return true;
}

// APresent and the result answer different questions: the first says that a size is declared, the
// second that it could be read as pixels. With "width:50%" APresent is true, APx is 0 and the
// result is false.
bool TryReadPixelDimension(const THtmlNode* ANode, std::string_view AName, int& APx, bool& APresent)
{
    APx = 0;
    APresent = false;
    std::string value;
    // A style declaration decides alone, as CSS overrides the width and height attributes. The
    // attribute is not tried even when the declared value cannot be read.
    if (TryReadStyleDeclaration(ANode->Attributes.Value("style"), AName, value)) {
        APresent = true;
        return TryParsePixelLength(value, APx);
    }
    if (ANode->Attributes.Has(AName)) {
        APresent = true;
        return TryParsePixelLength(ANode->Attributes.Value(AName), APx);
    }
    return false;
}

// Every output is reset before the lookup, so a false result leaves no data from an earlier call.
// True means only that an image was found.
bool THtmlDomDocument::QueryImageById(uint64_t ANodeId, std::string& ASource, std::string& AAltText, int& AWidthPx,
    int& AHeightPx, bool& AWidthExplicit, bool& AHeightExplicit)
{
    ASource.clear();
    AAltText.clear();
    AWidthPx = 0;
    AHeightPx = 0;
    AWidthExplicit = false;
    AHeightExplicit = false;
    THtmlNode* image = FindImageElement(FindNodeById(ANodeId));
    if (image == nullptr)
        return false;
    ASource = image->Attr("src");
    AAltText = image->Attr("alt");
    // The results are dropped on purpose: an unreadable size reaches the caller as a width of 0
    // with the explicit flag set.
    TryReadPixelDimension(image, "width", AWidthPx, AWidthExplicit);
    TryReadPixelDimension(image, "height", AHeightPx, AHeightExplicit);
    return true;
}

// Changes the alternative text and size of an image. False covers refused input, a missing image
// and a call that would change nothing. All refusals come before the first edit, so a refused call
// leaves the image untouched.
bool THtmlDomDocument::SetImagePropertiesById(uint64_t ANodeId, std::string_view AAltText, int AWidthPx,
    int AHeightPx, bool AUseExplicitSize)
{
    // 1.
    if (AUseExplicitSize) {
        // An explicit size needs both sides in 1..32767. Without one, both must be exactly 0, so a
        // call that gives sizes but leaves the flag off is refused rather than half applied.
        if (AWidthPx < 1 || AWidthPx > SizeLimit || AHeightPx < 1 || AHeightPx > SizeLimit)
            return false;
    } else if (AWidthPx != 0 || AHeightPx != 0)
        return false;
    // 2.
    THtmlNode* image = FindImageElement(FindNodeById(ANodeId));
    if (image == nullptr)
        return false;
    bool changed = false;
    // 3.
    const int altIndex = image->Attributes.IndexOfName("alt");
    // A missing alt counts as equal to an empty new text, and an existing empty alt is kept as it
    // is. Only a non-empty alt is removed by an empty text.
    if (!(altIndex >= 0 ? image->Attributes[altIndex].Value == AAltText : AAltText.empty())) {
        if (AAltText.empty())
            RemoveAttributeEntry(image, "alt");
        else
            SetAttributeValue(image, "alt", AAltText, false);
        changed = true;
    }
    // 4.
    std::string style = SetStyleDeclaration(
        SetStyleDeclaration(image->Attributes.Value("style"), "width", ""), "height", "");
    // Leftover separators are reduced to an empty text, which lets StoreStyle see an image without
    // a style attribute as unchanged.
    if (!HoldsDeclarations(style))
        style.clear();
    // The size is kept in the attributes alone, because a width or height left in the style would
    // override them. The call stands left of the "||" so that it runs even when changed is already
    // true; swapping the operands would skip the edit. The same holds for the other lines of this
    // form.
    changed = StoreStyle(image, style) || changed;
    // 5.
    if (AUseExplicitSize) {
        changed = SetAttributeValue(image, "width", std::to_string(AWidthPx), false) || changed;
        changed = SetAttributeValue(image, "height", std::to_string(AHeightPx), false) || changed;
    } else {
        changed = RemoveAttributeEntry(image, "width") || changed;
        changed = RemoveAttributeEntry(image, "height") || changed;
    }
    // 6.
    if (changed) {
        // Marking happens only after a real change, so repeating a command with the same values
        // does not mark the document modified.
        image->SyntaxModified = true;
        MarkModified();
    }
    return changed;
}

// Rebuilds the layout from the object attributes, with CSS as the fallback, so that images never
// handled by SetImageObjectLayoutById also report a float, margins and offsets.
bool THtmlDomDocument::QueryImageObjectLayoutById(uint64_t ANodeId, THtmlEditorObjectLayout& ALayout)
{
    // 1.
    ALayout = THtmlEditorObjectLayout {};
    const THtmlNode* image = FindImageElement(FindNodeById(ANodeId));
    if (image == nullptr)
        return false;
    const std::string style = image->Attributes.Value("style");
    // 2.
    ALayout.ObjectId = LowerTrimmedAttr(image, ObjectIdAttribute);
    // 3.
    const std::string anchor = LowerTrimmedAttr(image, ObjectAnchorAttribute);
    // The search starts at 1, so "inline", a missing attribute and an unknown name all leave the
    // anchor that a fresh layout has.
    for (size_t k = 1; k < std::size(AnchorNames); ++k) {
        if (anchor == AnchorNames[k])
            ALayout.Anchor = static_cast<THtmlEditorObjectAnchor>(k);
    }
    // 4.
    const std::string wrap = LowerTrimmedAttr(image, ObjectWrapAttribute);
    bool wrapFound = false;
    // The text "inline" is not matched here either. It leaves wrapFound false, and a float
    // declaration may then still decide the wrap.
    for (size_t k = 1; k < std::size(WrapNames); ++k) {
        if (wrap == WrapNames[k]) {
            ALayout.Wrap = static_cast<THtmlEditorTextWrap>(k);
            wrapFound = true;
        }
    }
    if (!wrapFound) {
        std::string floatValue;
        if (TryReadStyleDeclaration(style, "float", floatValue)) {
            if (FastSameText(floatValue, "left"))
                ALayout.Wrap = hetwSquareLeft;
            else if (FastSameText(floatValue, "right"))
                ALayout.Wrap = hetwSquareRight;
        }
    }
    // 5-6.
    if (ALayout.Wrap == hetwInFront) {
        // Offsets are read for in-front images only; with any other wrap they stay as in a fresh
        // layout. The attribute goes before the left and top declarations.
        ALayout.OffsetX = static_cast<float>(AttributeNumber(image, ObjectXAttribute, StyleNumber(style, "left")));
        ALayout.OffsetY = static_cast<float>(AttributeNumber(image, ObjectYAttribute, StyleNumber(style, "top")));
    }
    // 7.
    static constexpr std::string_view Margins[4] = { "margin-left", "margin-top", "margin-right", "margin-bottom" };
    // The distance attribute has to come before the margin because the setter folds the offset
    // into some margins. An inline image with offset 10 and left distance 4 is stored with a 14px
    // margin, while its distance attribute still says 4.
    float* distances[4] = { &ALayout.DistanceLeft, &ALayout.DistanceTop, &ALayout.DistanceRight,
        &ALayout.DistanceBottom };
    for (int k = 0; k < 4; ++k)
        *distances[k] = static_cast<float>(AttributeNumber(image, DistanceAttributes[k], StyleNumber(style, Margins[k])));
    // 8. Kept within the 32-bit range, so a hostile attribute cannot overflow it.
    const double z = std::nearbyint(AttributeNumber(image, ObjectZAttribute, 0));
    // The clamp works on the double, since converting an out-of-range double to int32_t is
    // undefined. A stored 3000000000 reads as 2147483647, a wider range than the setter writes.
    ALayout.ZOrder = static_cast<int32_t>(std::clamp(z, -2147483648.0, 2147483647.0));
    return true;
}

// Checks every enclosing element, so a cell several levels up counts too. It accepts any atomic
// element, not only an img or a picture that holds one.
bool THtmlDomDocument::ImageIsInsideTableCellById(uint64_t ANodeId)
{
    const THtmlNode* node = FindNodeById(ANodeId);
    if (node == nullptr || !IsAtomicElementNode(node))
        return false;
    // The walk starts at the parent and ends at the first ancestor that ContainsNode does not
    // accept, so nothing beyond the document's own nodes is examined.
    for (const THtmlNode* ancestor = node->Parent; ancestor != nullptr && ContainsNode(ancestor);
         ancestor = ancestor->Parent) {
        if (ancestor->IsTag("td") || ancestor->IsTag("th"))
            return true;
    }
    return false;
}

// Writes a whole layout in two forms: the attributes keep offset, distances, order, anchor and
// wrap as separate values, and the style is rebuilt from them for display. Nothing is written
// until the numbers are checked, the image is found and an id is ready.
bool THtmlDomDocument::SetImageObjectLayoutById(uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout)
{
    // 1.
    for (const float value : { ALayout.OffsetX, ALayout.OffsetY, ALayout.DistanceLeft, ALayout.DistanceTop,
             ALayout.DistanceRight, ALayout.DistanceBottom }) {
        // This must come before clamping, which would let NaN through and turn an infinity into
        // 32767. One bad value refuses the whole layout.
        if (!std::isfinite(value))
            return false;
    }
    // 2.
    const float x = Clamp(ALayout.OffsetX, -PositionLimit, PositionLimit);
    const float y = Clamp(ALayout.OffsetY, -PositionLimit, PositionLimit);
    // Distances start at 0, so a negative one becomes 0, while offsets may be negative.
    const float distances[4] = { Clamp(ALayout.DistanceLeft, 0, PositionLimit),
        Clamp(ALayout.DistanceTop, 0, PositionLimit), Clamp(ALayout.DistanceRight, 0, PositionLimit),
        Clamp(ALayout.DistanceBottom, 0, PositionLimit) };
    const int32_t z = std::clamp<int32_t>(ALayout.ZOrder, -SizeLimit, SizeLimit);
    // 3.
    THtmlNode* image = FindImageElement(FindNodeById(ANodeId));
    if (image == nullptr)
        return false;
    bool changed = false;
    // 4.
    const std::string_view given = Trim(ALayout.ObjectId);
    std::string id;
    // An id is accepted with or without braces and is normalised to lower case without them. An
    // empty or malformed one is replaced by a new id. The id already on the image is not
    // consulted, so callers that want to keep it must pass it in, as OffsetImageById does through
    // the query.
    if (given.empty()
        || !TryParseBracedGuid(given.front() == '{' ? std::string(given) : "{" + std::string(given) + "}", id)) {
        if (!TryNewObjectId(id))
            return false;
    }
    // 5.
    changed = SetAttributeValue(image, ObjectIdAttribute, id, true) || changed;
    changed = SetAttributeValue(image, ObjectXAttribute, FormatCssNumber(x), true) || changed;
    changed = SetAttributeValue(image, ObjectYAttribute, FormatCssNumber(y), true) || changed;
    for (int k = 0; k < 4; ++k)
        changed = SetAttributeValue(image, DistanceAttributes[k], FormatCssNumber(distances[k]), true) || changed;
    changed = SetAttributeValue(image, ObjectZAttribute, std::to_string(z), true) || changed;
    // Values past the end of a table take its last name, "page" or "in-front", so the lookups
    // below stay inside the arrays.
    const size_t anchor = std::min<size_t>(ALayout.Anchor, std::size(AnchorNames) - 1);
    const size_t wrap = std::min<size_t>(ALayout.Wrap, std::size(WrapNames) - 1);
    changed = SetAttributeValue(image, ObjectAnchorAttribute, AnchorNames[anchor], true) || changed;
    changed = SetAttributeValue(image, ObjectWrapAttribute, WrapNames[wrap], true) || changed;
    // 6.
    std::string style = image->Attributes.Value("style");
    // Every property that any wrap mode below may write is removed first. Otherwise an image
    // switched from in-front to square-left would keep its old position, left, top and z-index.
    // Other declarations, such as borders, survive.
    for (std::string_view property : { "float", "clear", "display", "position", "left", "top", "z-index",
             "margin-left", "margin-top", "margin-right", "margin-bottom" })
        style = SetStyleDeclaration(style, property, "");
    const double dl = distances[0];
    const double dt = distances[1];
    const double dr = distances[2];
    const double db = distances[3];
    auto add = [&](std::string_view property, const std::string& value) {
        style = SetStyleDeclaration(style, property, value);
    };
    // Without positioning, the offset is expressed through the left and top margins. Offset 10
    // with distance 4 gives 14px, and offset -4 with distance 4 gives no declaration at all.
    auto inlineMargins = [&] {
        add("margin-left", Px(static_cast<double>(x) + dl));
        add("margin-top", Px(static_cast<double>(y) + dt));
        add("margin-right", Px(dr));
        add("margin-bottom", Px(db));
    };
    switch (static_cast<THtmlEditorTextWrap>(wrap)) {
    case hetwSquareLeft:
        add("float", "left");
        inlineMargins();
        break;
    case hetwSquareRight:
        add("float", "right");
        add("margin-left", Px(dl));
        add("margin-top", Px(static_cast<double>(y) + dt));
        add("margin-right", Px(static_cast<double>(x) + dr));
        add("margin-bottom", Px(db));
        break;
    // A block box with both sides cleared takes a line of its own, below earlier floats, so text
    // runs only above and below it.
    case hetwTopBottom:
        add("display", "block");
        add("clear", "both");
        inlineMargins();
        break;
    case hetwInFront:
        // left, top and z-index have no effect on an element with static position. Relative
        // positioning enables them while the image keeps its place in the flow.
        add("position", "relative");
        add("left", Px(x));
        add("top", Px(y));
        // The order is written even when it is 0. The distances get no margins in this mode and
        // live on only in their attributes, where the query finds them.
        add("z-index", std::to_string(z));
        break;
    case hetwInline:
        inlineMargins();
        break;
    }
    // 7.
    changed = StoreStyle(image, style) || changed;
    // 8.
    if (changed) {
        image->SyntaxModified = true;
        MarkModified();
    }
    return changed;
}

// Moves an image by reading its layout, adding the deltas and writing everything back, so the
// first move of an image without object attributes also gives it an id and the full set of them.
bool THtmlDomDocument::OffsetImageById(uint64_t ANodeId, float ADeltaX, float ADeltaY)
{
    if (ADeltaX == 0 && ADeltaY == 0)
        return false;
    THtmlEditorObjectLayout layout;
    if (!QueryImageObjectLayoutById(ANodeId, layout))
        return false;
    // Clamping the sum also absorbs an infinite delta. NaN passes through and is refused by the
    // finite check in SetImageObjectLayoutById.
    layout.OffsetX = Clamp(layout.OffsetX + ADeltaX, -PositionLimit, PositionLimit);
    layout.OffsetY = Clamp(layout.OffsetY + ADeltaY, -PositionLimit, PositionLimit);
    return SetImageObjectLayoutById(ANodeId, layout);
}

// Answers the nearest text box around a node, counting the node itself, so any node inside the box
// can stand for it. 0 means that there is none.
uint64_t THtmlDomDocument::ResolveEditableObjectNodeId(uint64_t ANodeId)
{
    for (THtmlNode* node = FindNodeById(ANodeId); node != nullptr && ContainsNode(node); node = node->Parent) {
        if (node->Kind == hnElement && FastSameText(node->Attr(ObjectKindAttribute), "textbox"))
            return node->NodeId;
    }
    return 0;
}

// Does one of two things: with ASetSize it sets the size and ignores the deltas, without it it
// moves the box and ignores the sizes.
bool THtmlDomDocument::SetEditableObjectGeometryById(uint64_t ANodeId, int AWidthPx, int AHeightPx, float ADeltaX,
    float ADeltaY, bool ASetSize)
{
    // 1.
    THtmlNode* box = FindNodeById(ResolveEditableObjectNodeId(ANodeId));
    if (box == nullptr)
        return false;
    // 2.
    const std::string stored = box->Attributes.Value("style");
    // The edits are made on a copy, so one comparison at the end tells whether the style really
    // changed.
    std::string style = stored;
    bool changed = false;
    if (ASetSize) {
        // 3.
        const int w = std::clamp(AWidthPx, TextBoxMinimumSize, SizeLimit);
        const int h = std::clamp(AHeightPx, TextBoxMinimumSize, SizeLimit);
        changed = SetAttributeValue(box, ObjectWidthAttribute, std::to_string(w), false) || changed;
        changed = SetAttributeValue(box, ObjectHeightAttribute, std::to_string(h), false) || changed;
        style = SetStyleDeclaration(style, "width", std::to_string(w) + "px");
        // In CSS min-height beats height, so an old value would keep the box taller than the
        // height set next.
        style = SetStyleDeclaration(style, "min-height", "");
        style = SetStyleDeclaration(style, "height", std::to_string(h) + "px");
    } else {
        // 4.
        const float x = Clamp(static_cast<float>(AttributeNumber(box, ObjectXAttribute, 0)) + ADeltaX, -PositionLimit,
            PositionLimit);
        const float y = Clamp(static_cast<float>(AttributeNumber(box, ObjectYAttribute, 0)) + ADeltaY, -PositionLimit,
            PositionLimit);
        changed = SetAttributeValue(box, ObjectXAttribute, FormatCssNumber(x), false) || changed;
        changed = SetAttributeValue(box, ObjectYAttribute, FormatCssNumber(y), false) || changed;
        style = SetStyleDeclaration(style, "position", "relative");
        // A zero offset is written out here, unlike the declarations built with Px.
        style = SetStyleDeclaration(style, "left", FormatCssNumber(x) + "px");
        style = SetStyleDeclaration(style, "top", FormatCssNumber(y) + "px");
    }
    // 5.
    if (style != stored) {
        // Attributes and style are compared separately, so a box whose attributes are already
        // right but whose style lacks the declarations is still updated.
        SetAttributeValue(box, "style", style, false);
        changed = true;
    }
    if (changed) {
        box->SyntaxModified = true;
        MarkModified();
    }
    return changed;
}

// The offset counts UTF-16 units and may equal the text length, which means the end of the text.
// The text must also sit inside a paragraph block or table cell.
bool THtmlDomDocument::CanInsertImageById(uint64_t AReferenceNodeId, int ATextOffset)
{
    THtmlNode* text = FindNodeById(AReferenceNodeId);
    return text != nullptr && text->Kind == hnText && ContainsNode(text) && ATextOffset >= 0
        && ATextOffset <= Utf16Size(text->Text) && text->Parent != nullptr
        && FindParagraphBlockOrCell(text) != nullptr;
}

// Puts an image at a caret position and answers where the caret goes next, which is the start of
// the node that follows the image. All checks and the id come before the first change to the tree.
bool THtmlDomDocument::InsertImageById(uint64_t AReferenceNodeId, int ATextOffset, std::string_view ASource,
    std::string_view AAltText, int AWidthPx, int AHeightPx, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    // 1.
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // A size of 0 is allowed and means that the attribute is left out. Each side is judged
    // separately, so a width may be given without a height.
    if (!IsAllowedImageUrl(ASource) || AWidthPx < 0 || AWidthPx > SizeLimit || AHeightPx < 0
        || AHeightPx > SizeLimit || !CanInsertImageById(AReferenceNodeId, ATextOffset))
        return false;
    std::string objectId;
    if (!TryNewObjectId(objectId))
        return false;
    THtmlNode* text = FindNodeById(AReferenceNodeId);
    // 2.
    THtmlNode* parent = nullptr;
    int index = 0;
    std::string after;
    // In an empty paragraph the caret sits in a placeholder. The image takes its place and index,
    // so there is no text to split.
    if (THtmlNode* placeholder = FindCaretPlaceholder(text); placeholder != nullptr && placeholder->Parent != nullptr) {
        parent = placeholder->Parent;
        index = parent->Children.IndexOf(placeholder);
        parent->Children.Delete(index);
    } else {
        parent = text->Parent;
        index = parent->Children.IndexOf(text);
        // The offset counts UTF-16 units but the string is cut in bytes. In UTF-8 text "éa",
        // offset 1 falls at byte 2.
        const size_t cut = Utf16UnitsToBytes(text->Text, static_cast<size_t>(ATextOffset));
        after = text->Text.substr(cut);
        // With text before the caret, the node keeps that part and the image goes after it. At
        // offset 0 nothing would remain, so the node is deleted and its whole text, already copied
        // to after, comes back as a new node behind the image.
        if (ATextOffset > 0) {
            text->Text.resize(cut);
            text->SetSourceText("");
            text->SyntaxModified = true;
            ++index;
        } else
            parent->Children.Delete(index);
    }
    // 3.
    auto image = THtmlNode::Create(hnElement);
    image->TagName = "img";
    image->Attributes.Add("src", std::string(Trim(ASource)));
    if (!AAltText.empty())
        image->Attributes.Add("alt", std::string(AAltText));
    image->Attributes.Add(std::string(ObjectIdAttribute), objectId);
    // Only id, anchor and wrap are written. Offsets, distances and order are left out until
    // SetImageObjectLayoutById stores a layout.
    image->Attributes.Add(std::string(ObjectAnchorAttribute), "inline");
    image->Attributes.Add(std::string(ObjectWrapAttribute), "inline");
    if (AWidthPx > 0)
        image->Attributes.Add("width", std::to_string(AWidthPx));
    if (AHeightPx > 0)
        image->Attributes.Add("height", std::to_string(AHeightPx));
    image->SyntaxModified = true;
    parent->InsertChild(index, std::move(image));
    // 4.
    if (!after.empty()) {
        auto tail = THtmlNode::Create(hnText);
        tail->Text = std::move(after);
        tail->SyntaxModified = true;
        ACaretNode = parent->InsertChild(index + 1, std::move(tail));
    } else
        ACaretNode = InsertCaretPlaceholder(parent, index + 1);
    ACaretOffset = 0;
    // 5.
    parent->SyntaxModified = true;
    ClearScaffoldMarks(parent);
    // This runs once all new nodes are in place, because later commands find nodes by their id.
    AssignNodeIds(parent);
    MarkModified();
    return true;
}

}
