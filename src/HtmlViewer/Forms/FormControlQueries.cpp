/*
 * Answers questions about one form control straight from its DOM node, keeping no state between
 * calls. The type name is settled first from the tag and the type attribute, the kind is a table
 * lookup on that name, and the display text is chosen by the kind. Text is gathered by pre-order
 * walks, and the disabled state by climbing the parents. The select queries share one row count,
 * so what counts as a list box follows from the same size rules.
 */
#include "HtmlViewer/Forms/FormControlQueries.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    // The selected enabled option with text, else the first enabled option with text.
    // A disabled optgroup disables the options below it.
    std::string GetSelectDisplayText(const THtmlNode* ASelect)
    {
        // The flag carries what the ancestors below the select have decided, so an option need not
        // climb its parents again.
        struct TEntry {
            const THtmlNode* Node;
            bool Disabled;
        };
        std::string fallback;
        std::vector<TEntry> pending;
        // Children are pushed last to first because the stack pops from its end; that gives
        // document order, on which "first option" depends.
        for (int i = ASelect->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ ASelect->Children[i], false });
        while (!pending.empty()) {
            TEntry entry = pending.back();
            pending.pop_back();
            const THtmlNode* node = entry.Node;
            bool disabled = entry.Disabled
                || ((node->IsTag("optgroup") || node->IsTag("option")) && node->Attributes.Has("disabled"));
            if (node->IsTag("option")) {
                std::string text(CssTrim(GetNodeTextContent(node)));
                // Neither a disabled nor an empty option can be shown, even when it is marked
                // selected.
                if (disabled || text.empty())
                    continue;
                if (node->Attributes.Has("selected"))
                    return text;
                // Only the first usable option is remembered. For A, B, C with C selected, A is
                // held here until C returns at once; without a selected one, A is the answer.
                if (fallback.empty())
                    fallback = std::move(text);
                continue;
            }
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ node->Children[i], disabled });
        }
        return fallback;
    }

    size_t CountCodePoints(std::string_view AText)
    {
        size_t count = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so counting the others counts
        // characters: C3 A9 is one.
        for (char c : AText)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++count;
        return count;
    }

}

std::string GetNodeTextContent(const THtmlNode* ANode)
{
    std::string text;
    // The cast is only there because the walk takes a mutable node; the callback just reads.
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* AInner) {
        if (AInner->Kind == hnText || AInner->Kind == hnRawText)
            text += AInner->Text;
        return true;
    });
    return text;
}

bool IsFormControlDisabled(const THtmlNode* ANode)
{
    static constexpr std::string_view DisablingTags[] = { "button", "input", "optgroup", "option", "select",
        "textarea" };
    const THtmlNode* below = nullptr; // the child of `node` on the way up from the control
    // The step expression also runs after a continue, so at each ancestor `below` is the child
    // through which the climb arrived. At the control itself it is null.
    for (const THtmlNode* node = ANode; node != nullptr; below = node, node = node->Parent) {
        if (!node->IsElement() || !node->Attributes.Has("disabled"))
            continue;
        for (std::string_view tag : DisablingTags)
            if (node->IsTag(tag))
                return true;
        if (!node->IsTag("fieldset"))
            continue;
        // A disabled fieldset spares what lies inside its first legend child.
        const THtmlNode* legend = nullptr;
        for (int i = 0; i < node->Children.Count() && legend == nullptr; ++i)
            if (node->Children[i]->IsTag("legend"))
                legend = node->Children[i];
        // Inside the first legend the climb goes on, as an outer fieldset may still disable the
        // control. A control in a second legend is disabled here.
        if (legend == nullptr || below != legend)
            return true;
    }
    return false;
}

THtmlViewerFormControlKind GetFormControlKind(const THtmlNode* ANode)
{
    std::string type = GetFormControlTypeName(ANode);
    if (type.empty())
        return hfckNone;
    static constexpr struct {
        std::string_view Name;
        THtmlViewerFormControlKind Kind;
    } Kinds[] = { { "textarea", hfckTextarea }, { "select", hfckSelect }, { "hidden", hfckHidden },
        { "checkbox", hfckCheckbox }, { "radio", hfckRadio }, { "submit", hfckSubmit }, { "reset", hfckReset },
        { "button", hfckButton }, { "image", hfckImageSubmit }, { "file", hfckFile }, { "password", hfckPassword } };
    for (const auto& entry : Kinds)
        if (type == entry.Name)
            return entry.Kind;
    // Known types without a table entry, such as "email", "number", "range" and "color", are
    // handled as text fields.
    return hfckText;
}

std::string GetFormControlDisplayText(const THtmlNode* ANode)
{
    switch (GetFormControlKind(ANode)) {
    case hfckText: {
        std::string value = ANode->Attr("value");
        return value.empty() ? ANode->Attr("placeholder") : value;
    }
    case hfckPassword: {
        std::string value = ANode->Attr("value");
        if (value.empty())
            return ANode->Attr("placeholder");
        std::string bullets;
        // Counts characters and not bytes: a value of three bytes holding "a" and "é" gives two
        // bullets.
        for (size_t i = CountCodePoints(value); i > 0; --i)
            bullets += "\u2022";
        return bullets;
    }
    case hfckSubmit:
    case hfckReset:
    case hfckButton: {
        THtmlViewerFormControlKind kind = GetFormControlKind(ANode);
        // A button element is captioned by its trimmed content, an input by its value attribute.
        std::string caption = ANode->IsTag("button") ? std::string(CssTrim(GetNodeTextContent(ANode))) : ANode->Attr("value");
        if (!caption.empty())
            return caption;
        return kind == hfckSubmit ? "Submit" : kind == hfckReset ? "Reset" : std::string();
    }
    case hfckImageSubmit: {
        std::string alt = ANode->Attr("alt");
        return alt.empty() ? "Submit" : alt;
    }
    case hfckFile:
        return "Choose file";
    case hfckTextarea: {
        std::string text = GetNodeTextContent(ANode);
        return text.empty() ? ANode->Attr("placeholder") : text;
    }
    case hfckSelect:
        return GetSelectDisplayText(ANode);
    default:
        return {};
    }
}

std::string GetFormControlTypeName(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsElement())
        return {};
    if (ANode->IsTag("textarea"))
        return "textarea";
    if (ANode->IsTag("select"))
        return "select";
    // Lowercased once, so the comparisons below and those of GetFormControlKind can be exact.
    std::string type = AsciiLower(ANode->Attr("type"));
    if (ANode->IsTag("button"))
        return type == "reset" || type == "button" ? type : "submit";
    if (!ANode->IsTag("input"))
        return {};
    static constexpr std::string_view Known[] = { "hidden", "text", "search", "tel", "url", "email", "password",
        "date", "month", "week", "time", "datetime-local", "number", "range", "color", "checkbox", "radio", "file",
        "submit", "image", "reset", "button" };
    for (std::string_view known : Known)
        if (type == known)
            return type;
    return "text";
}

int GetSelectVisibleRowCount(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("select"))
        return 1;
    int size = 0;
    // A failed parse counts as size 0, whatever it left in the variable.
    if (!TryStrToIntInvariant(ANode->Attr("size"), size))
        size = 0;
    if (size <= 0)
        size = ANode->Attributes.Has("multiple") ? 4 : 1;
    // With multiple, size 0 gives 4; without it, -3 gives 1; 5000 is cut to 1000.
    return std::clamp(size, 1, 1000);
}

bool IsListBoxSelect(const THtmlNode* ANode)
{
    // The first test keeps a multiple select with size 1 a list box, which the row count alone
    // would not.
    return ANode != nullptr && ANode->IsTag("select")
        && (ANode->Attributes.Has("multiple") || GetSelectVisibleRowCount(ANode) > 1);
}

std::string GetLongestSelectOptionText(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("select"))
        return {};
    std::string longest;
    size_t longestLength = 0;
    bool any = false;
    auto consider = [&](std::string_view AText) {
        std::string_view text = CssTrim(AText);
        // Length is measured in UTF-16 units and not in bytes, so accented text is not favoured.
        // The strict comparison below keeps the first of equals.
        size_t length = Utf16Length(text);
        if (!any || length > longestLength) {
            longest = std::string(text);
            longestLength = length;
            any = true;
        }
    };
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* node) {
        if (node == ANode)
            return true;
        if (node->IsTag("option")) {
            std::string text;
            WalkPreOrder(node, [&](THtmlNode* inner) {
                if (inner->Kind == hnText || inner->Kind == hnRawText)
                    text += inner->Text;
                return true;
            });
            // The inner walk has gathered the option's whole text, so the outer one has no need to
            // go below it.
            consider(text);
            return false;
        }
        if (node->IsTag("optgroup"))
            consider(node->Attr("label"));
        return true;
    });
    return longest;
}

}
