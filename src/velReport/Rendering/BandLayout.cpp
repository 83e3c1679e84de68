/*
 * Lays out one band for the current data as a list of draw items, and cuts such a list in two at a
 * given height. LayoutBand first settles text, style and height of each visible object, then
 * shifts objects below changed ones, then works out the band's height and only then emits items,
 * since their tops depend on all the heights. SplitBand works on the finished items alone and
 * knows nothing of the objects, so it recognises borders and backgrounds by their kind and shape.
 * Both use FMeasurer for text heights and do without it when it is null.
 */
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"
#include "velReport/Objects/Registry.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velReport/Rendering/Objects.h"

#include <algorithm>
#include <cstdlib>

namespace velReport {

namespace {

// An object on its way through LayoutBand. The design values stay as read from the object, because
// shifts and distances are worked out from them; Top and Height take the final values.
struct TBandPlaced {
    TvrObject* Obj = nullptr;
    TvrLength DesignTop = 0;
    TvrLength DesignHeight = 0;
    TvrLength Top = 0;
    TvrLength Height = 0;
    std::string Text;
    TvrTextStyle Style;
    bool Prebuilt = false;            // items made by a composite layout
    std::vector<TvrDrawItem> Items;   // their tops relative to the object
};

// Expands a template with no display format and no warnings; a failing part stays as written.
std::string BandLayoutQuietTemplate(const std::string& AText, TvrExpressionContext* AContext)
{
    if (AText.empty())
        return AText;
    // The missing warnings argument is what keeps it quiet: a faulty link or anchor is not
    // reported.
    return VrEvaluateTemplate(AText, AContext, "");
}

// The page footer the standard reports and a new report carry, written in German: printed
// with the page count's words of the interface language ("Page 1 of 3"), taken from the
// report texts' lookup, where its text has the two numbers; any other text as designed.
std::string PageCountTemplate(const std::string& ATemplate)
{
    static const std::string German = "Seite [Page] von [TotalPages]";
    // Only this exact text is swapped; a footer that differs by a single character prints as
    // designed.
    if (ATemplate != German)
        return ATemplate;
    std::string text = VrReportText("report.preview.pageOf", "Seite %d von %d");
    const size_t first = text.find('%');
    const size_t second = first == std::string::npos ? first : text.find('%', first + 1);
    // Accepts exactly two percent signs, each starting "%d". A text with "%%", "%s" or a third
    // number is turned down, and the designed one is used.
    const bool twoNumbers = second != std::string::npos && text.compare(first, 2, "%d") == 0 && text.compare(second, 2, "%d") == 0
        && text.find('%', second + 1) == std::string::npos;
    // The result is evaluated as a template afterwards, so a bracket in the translated text would
    // be read as an expression.
    if (!twoNumbers || text.find('[') != std::string::npos)
        return ATemplate;
    // The second number goes first, because replacing the earlier one would move it. In "Page %d
    // of %d" they stand at 5 and 11; putting "[Page]" at 5 first would push the other to 15.
    text.replace(second, 2, "[TotalPages]");
    text.replace(first, 2, "[Page]");
    return text;
}

} // namespace

// Starts from the object's own look and applies the rules in order, each changing only what it
// sets. If one rule sets red and a later one sets blue and a fill, the text comes out blue with
// that fill. AHide stays true once a matching rule has set it.
TvrTextStyle TvrRenderEngine::ApplyHighlights(const TvrTextObject& AObject, bool& AHide)
{
    TvrTextStyle style {AObject.Color, AObject.FillColor, AObject.Bold, AObject.Italic, AObject.Underline};
    AHide = false;
    for (const TvrHighlight& rule : AObject.Highlights) {
        if (Velmora::Core::Trim(rule.Condition).empty())
            continue;
        const TvrExpression* expression = CompileCached(rule.Condition, AObject.Name() + ", bedingte Formatierung");
        if (!expression)
            continue;
        bool on = false;
        try {
            on = expression->Evaluate(&FContext).AsBoolean();
        } catch (const std::exception& e) {
            // A condition that fails while evaluating counts as not met; the warning names it and
            // the remaining rules still run.
            AddWarning(AObject.Name() + ": bedingte Formatierung \"" + rule.Condition + "\": " + e.what());
            on = false;
        }
        if (!on)
            continue;
        if (rule.SetColor)
            style.Color = rule.Color;
        if (rule.SetFill)
            style.Fill = rule.FillColor;
        // The three font flags are set together, so a rule that is only bold also takes away
        // italics set by the object or an earlier rule.
        if (rule.SetFont) {
            style.Bold = rule.Bold;
            style.Italic = rule.Italic;
            style.Underline = rule.Underline;
        }
        if (rule.Hide)
            AHide = true;
    }
    return style;
}

// Serves both for measuring and for the final item, so the height is measured with the same font,
// padding and wrapping that is drawn. The item's box is the object's box less its padding.
TvrDrawItem TvrRenderEngine::BuildTextItem(const TvrTextObject& AObject, const std::string& AText, TvrLength ATop,
    TvrLength AHeight, const TvrTextStyle& AStyle)
{
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Source = AObject.Name();
    item.Text = AText;
    item.FontFamily = AObject.FontFamily;
    item.FontSize = AObject.FontSize;
    item.Bold = AStyle.Bold;
    item.Italic = AStyle.Italic;
    item.Underline = AStyle.Underline;
    item.TextColor = AStyle.Color;
    item.Align = AObject.Align;
    item.VAlign = AObject.VAlign;
    item.WordWrap = AObject.WordWrap;
    item.TextDirection = AObject.TextDirection;
    item.RichText = AObject.Html;
    item.Hyperlink = BandLayoutQuietTemplate(AObject.Hyperlink, &FContext);
    item.Anchor = BandLayoutQuietTemplate(AObject.Anchor, &FContext);
    item.Left = AObject.Left() + AObject.PaddingLeft;
    item.Top = ATop + AObject.PaddingTop;
    // Padding wider than the object gives an empty box instead of a negative size.
    item.Width = std::max<TvrLength>(0, AObject.Width() - AObject.PaddingLeft - AObject.PaddingRight);
    item.Height = std::max<TvrLength>(0, AHeight - AObject.PaddingTop - AObject.PaddingBottom);
    return item;
}

void TvrRenderEngine::AddFillItem(std::vector<TvrDrawItem>& AItems, const TvrObject& AObject, TvrLength ATop, TvrLength AHeight,
    TvrColor AFill)
{
    // A colour whose top byte is zero counts as no fill and adds no item.
    if ((AFill >> 24) == 0)
        return;
    TvrDrawItem item;
    item.Kind = vdkRect;
    item.Source = AObject.Name();
    item.Left = AObject.Left();
    item.Top = ATop;
    item.Width = AObject.Width();
    item.Height = AHeight;
    item.FillColor = AFill;
    AItems.push_back(item);
}

// Draws each chosen side as a line of its own, with zero width for left and right and zero height
// for top and bottom. SplitBand depends on this: it cuts lines of zero width and moves bottom
// lines of zero height.
void TvrRenderEngine::AddBorderItems(std::vector<TvrDrawItem>& AItems, const TvrTextObject& AObject, TvrLength ATop,
    TvrLength AHeight)
{
    if (AObject.BorderSides == 0 || AObject.BorderWidth <= 0)
        return;
    auto line = [&](TvrLength ALeft, TvrLength ATopAt, TvrLength AWidth, TvrLength AHeightOf) {
        TvrDrawItem item;
        item.Kind = vdkLine;
        item.Source = AObject.Name();
        item.Left = ALeft;
        item.Top = ATopAt;
        item.Width = AWidth;
        item.Height = AHeightOf;
        item.StrokeColor = AObject.BorderColor;
        item.StrokeWidth = AObject.BorderWidth;
        item.LineStyle = AObject.BorderStyle;
        AItems.push_back(item);
    };
    const TvrLength left = AObject.Left(), width = AObject.Width();
    if (AObject.BorderSides & VrBorderSideBit(bsLeft))
        line(left, ATop, 0, AHeight);
    if (AObject.BorderSides & VrBorderSideBit(bsTop))
        line(left, ATop, width, 0);
    if (AObject.BorderSides & VrBorderSideBit(bsRight))
        line(left + width, ATop, 0, AHeight);
    if (AObject.BorderSides & VrBorderSideBit(bsBottom))
        line(left, ATop + AHeight, width, 0);
}

TvrBandInstance TvrRenderEngine::LayoutBand(TvrBand& ABand)
{
    TvrBandInstance instance;
    instance.Height = ABand.Height();
    std::vector<std::string> warnings;
    std::vector<TBandPlaced> placed;

    for (int i = 0; i < ABand.Count(); ++i) {
        TvrObject* object = ABand.GetObject(i);
        // Fires before visibility, position and size are read, so what a handler changes on the
        // object counts in this layout.
        if (FFireObjectEvents && !object->OnBeforePrint().empty())
            FireBeforePrint(*object);
        if (!object->Visible())
            continue;
        TBandPlaced entry;
        entry.Obj = object;
        entry.DesignTop = entry.Top = object->Top();
        entry.DesignHeight = entry.Height = object->Height();
        if (LayoutComposite(entry.Items, *object, entry.Height, warnings)) {
            entry.Prebuilt = true;
        } else if (auto* text = dynamic_cast<TvrTextObject*>(object)) {
            bool hide = false;
            entry.Style = ApplyHighlights(*text, hide);
            // A hidden object is left out altogether: it does not shift others or add to the
            // band's height, and its text is not evaluated.
            if (hide)
                continue;
            entry.Text = VrEvaluateTemplate(PageCountTemplate(text->Text()), &FContext, text->DisplayFormat, &warnings);
            // Without a measurer, or with neither option set, the object keeps its design height.
            if ((text->CanGrow || text->CanShrink) && FMeasurer) {
                const TvrDrawItem probe = BuildTextItem(*text, entry.Text, 0, entry.DesignHeight, entry.Style);
                // The measured height covers the text alone, so the padding that BuildTextItem
                // took off is added back. Text needing 420 with 20 above and below makes 460; an
                // object designed at 500 becomes 460 if it may shrink and stays 500 if it may only
                // grow.
                const TvrLength needed = FMeasurer->MeasureHeight(probe) + text->PaddingTop + text->PaddingBottom;
                if (text->CanGrow && needed > entry.Height)
                    entry.Height = needed;
                if (text->CanShrink && needed < entry.DesignHeight)
                    entry.Height = needed;
            }
        }
        placed.push_back(std::move(entry));
    }
    for (const std::string& warning : warnings)
        AddWarning(ABand.Name() + ": " + warning);

    // Objects below a changed one move by the largest change above them; changes do not add up.
    std::vector<TvrLength> tops(placed.size());
    for (size_t a = 0; a < placed.size(); ++a) {
        TvrLength shift = 0;
        for (size_t b = 0; b < placed.size(); ++b) {
            if (a == b)
                continue;
            // Only objects whose design bottom lies at or above this one's design top can move it,
            // so neighbours side by side do not push each other. If two objects above grow by 50
            // and 30, one at 120 moves to 170. The comparison ignores the sign, and of equal
            // amounts the first found stays.
            const TvrLength change = placed[b].Height - placed[b].DesignHeight;
            if (change == 0 || placed[b].DesignTop + placed[b].DesignHeight > placed[a].DesignTop)
                continue;
            if (std::llabs(change) > std::llabs(shift))
                shift = change;
        }
        tops[a] = std::max<TvrLength>(0, placed[a].DesignTop + shift);
    }
    for (size_t a = 0; a < placed.size(); ++a)
        placed[a].Top = tops[a];

    for (const TBandPlaced& entry : placed) {
        // Each object keeps its design distance to the band's lower edge. In a band of 200, an
        // object at 50 that grows from 100 to 140 gives 50 + 140 + 50 = 240. The height starts at
        // the design height and is only raised, so shrinking objects do not make the band lower.
        const TvrLength below = std::max<TvrLength>(0, ABand.Height() - (entry.DesignTop + entry.DesignHeight));
        instance.Height = std::max(instance.Height, entry.Top + entry.Height + below);
    }

    for (const TBandPlaced& entry : placed) {
        TvrObject& object = *entry.Obj;
        if (entry.Prebuilt) {
            // Copies each item, as the entry is const, and turns its top from relative to the
            // object into relative to the band.
            for (TvrDrawItem item : entry.Items) {
                item.Top += entry.Top;
                instance.Items.push_back(std::move(item));
            }
            continue;
        }
        if (auto* text = dynamic_cast<TvrTextObject*>(&object)) {
            // The fill goes in before the text and the borders after it, which suits a list
            // painted from its start. All three take the final height, so background and frame
            // follow text that has grown.
            AddFillItem(instance.Items, object, entry.Top, entry.Height, entry.Style.Fill);
            instance.Items.push_back(BuildTextItem(*text, entry.Text, entry.Top, entry.Height, entry.Style));
            AddBorderItems(instance.Items, *text, entry.Top, entry.Height);
        } else if (auto* line = dynamic_cast<TvrLineObject*>(&object)) {
            TvrDrawItem item;
            item.Kind = vdkLine;
            item.Source = object.Name();
            item.Left = object.Left();
            item.Top = entry.Top;
            item.Width = object.Width();
            item.Height = entry.Height;
            item.StrokeColor = line->Color;
            item.StrokeWidth = line->Thickness;
            item.LineStyle = line->Style;
            instance.Items.push_back(item);
        } else if (auto* rect = dynamic_cast<TvrRectObject*>(&object)) {
            TvrDrawItem item;
            item.Kind = vdkRect;
            item.Source = object.Name();
            item.Left = object.Left();
            item.Top = entry.Top;
            item.Width = object.Width();
            item.Height = entry.Height;
            item.FillColor = rect->FillColor;
            item.StrokeColor = rect->StrokeColor;
            item.StrokeWidth = rect->StrokeWidth;
            item.LineStyle = rect->StrokeStyle;
            item.CornerRadius = rect->CornerRadius;
            instance.Items.push_back(item);
        } else if (auto* image = dynamic_cast<TvrImageObject*>(&object)) {
            AddFillItem(instance.Items, object, entry.Top, entry.Height, image->FillColor);
            // An image object without data still shows its fill.
            if (!image->Data().empty()) {
                TvrDrawItem item;
                item.Kind = vdkImage;
                item.Source = object.Name();
                item.Left = object.Left();
                item.Top = entry.Top;
                item.Width = object.Width();
                item.Height = entry.Height;
                item.ImageData = image->Data();
                item.ImageMode = image->Mode;
                instance.Items.push_back(item);
            }
        } else if (dynamic_cast<TvrShapeObject*>(&object) || dynamic_cast<TvrCheckBoxObject*>(&object)
            || dynamic_cast<TvrBarcodeObject*>(&object)) {
            // Tables, cross-tabs, charts and subreports lay out with their data elsewhere; these
            // draw their own items, their templates filled in for the current row.
            std::vector<std::string> drawWarnings;
            // Collects into the same list that is handed to the renderer, so faults in templates
            // and in drawing are both reported under the band's name. It refers to local variables
            // and must not be kept beyond this block.
            const TvrTextExpander expand = [&](const std::string& AText) {
                return VrEvaluateTemplate(AText, &FContext, std::string(), &drawWarnings);
            };
            VrRenderObject(object, entry.Top, entry.Height, expand, false, instance.Items, &drawWarnings);
            for (const std::string& warning : drawWarnings)
                AddWarning(ABand.Name() + ": " + warning);
        }
    }
    return instance;
}

// Tops in the rest are counted from the cut. The rest is at least what the band had left, but may
// become higher when text moved into it needs more room. The result is false when nothing fell
// into the first part.
bool TvrRenderEngine::SplitBand(const TvrBandInstance& AInstance, TvrLength AAt, TvrBandInstance& AFirst, TvrBandInstance& ARest)
{
    AFirst = {};
    ARest = {};
    AFirst.Height = AAt;
    ARest.Height = std::max<TvrLength>(0, AInstance.Height - AAt);
    std::vector<size_t> cutPieces;
    for (const TvrDrawItem& item : AInstance.Items) {
        const TvrLength top = item.Top, bottom = item.Top + item.Height;
        // An item ending exactly at the cut belongs to the first part, and so does a horizontal
        // line lying on it.
        if (bottom <= AAt) {
            AFirst.Items.push_back(item);
        } else if (top >= AAt) {
            TvrDrawItem moved = item;
            moved.Top = top - AAt;
            ARest.Items.push_back(moved);
        } else if (item.Kind == vdkRect || item.Width == 0) {
            TvrDrawItem upper = item;
            upper.Height = AAt - top;
            AFirst.Items.push_back(upper);
            TvrDrawItem lower = item;
            lower.Top = 0;
            lower.Height = bottom - AAt;
            cutPieces.push_back(ARest.Items.size());
            ARest.Items.push_back(lower);
        } else if (item.Kind == vdkText) {
            TvrDrawItem rest = item;
            rest.Top = 0;
            // Both parts are aligned to the top, because centred or bottom-aligned text would
            // leave a gap at the cut.
            rest.VAlign = vaTop;
            std::string first, remaining;
            // When the text cannot be split, or there is no measurer, the whole of it moves to the
            // rest at its full height and the first part gets none of it.
            if (FMeasurer && FMeasurer->SplitText(item, AAt - top, first, remaining)) {
                TvrDrawItem upper = item;
                upper.Text = first;
                upper.VAlign = vaTop;
                upper.Height = AAt - top;
                AFirst.Items.push_back(upper);
                rest.Text = remaining;
                // The remaining lines may need more than the space left over: if they measure 62
                // where 50 was left, the item gets 62 and the rest's height rises to at least
                // that.
                rest.Height = std::max(FMeasurer->MeasureHeight(rest), bottom - AAt);
            }
            ARest.Height = std::max(ARest.Height, rest.Height);
            ARest.Items.push_back(rest);
        } else {
            // Whatever can be neither cut nor split, such as an image, moves undivided to the top
            // of the rest.
            TvrDrawItem moved = item;
            moved.Top = 0;
            ARest.Items.push_back(moved);
        }
    }
    // Runs after the loop, when the rest has its final height, so that backgrounds and side
    // borders reach down past text that needed more room.
    for (size_t index : cutPieces)
        ARest.Items[index].Height = std::max(ARest.Items[index].Height, ARest.Height);
    // Horizontal lines that lay exactly on the band's lower edge follow it down. With a band of
    // 120 cut at 70 and a rest raised to 62, a bottom border moves from 50 to 62 and still closes
    // the frame.
    const TvrLength oldBottom = AInstance.Height - AAt;
    for (TvrDrawItem& item : ARest.Items)
        if (item.Kind == vdkLine && item.Height == 0 && item.Top == oldBottom)
            item.Top = ARest.Height;
    return !AFirst.Items.empty();
}

} // namespace velReport
