/*
 * Stands in for a real canvas and keeps a list of calls that tests can compare exactly. Font, fill
 * colour, opacity and transform live in a current state, which SaveState and RestoreState stack
 * and unstack. Drawing calls build an entry and pass it through Record, which stamps it with the
 * opacity and transform in force, so later state changes do not alter earlier entries. Setting a
 * font or colour adds no entry; it shows up in the text drawn afterwards.
 */
#pragma once

// A canvas that records what is drawn, for exact placement checks without pixels.

#include "HtmlViewer/Text/Canvas.h"

#include <string>
#include <vector>

namespace HtmlViewerTests {

struct TCanvasCall {
    std::string Kind; // "text", "rect", "gradient", "stroke", "line", "polygon", "bitmap", "clip"
    HtmlViewer::TRectF Rect; // text/rect/bitmap destination/clip; a line's end points as Left,Top - Right,Bottom
    std::string Text;
    HtmlViewer::TAlphaColor Color = 0;
    // For a bitmap this holds the width of the source bitmap in pixels, not a line width.
    float Thickness = 0;
    float Radius = 0;
    float FontSize = 0;
    std::string FontFamily;
    HtmlViewer::THtmlCanvasTextAlign Align = HtmlViewer::hctaLeading;
    // The corners of a polygon, the start and end of a gradient, or for a bitmap the top left and
    // bottom right of the source rectangle.
    std::vector<HtmlViewer::TPointF> Points;
    // The opacity a bitmap was drawn with, and the canvas opacity and transform at the call.
    float Opacity = 1;
    float CanvasOpacity = 1;
    HtmlViewer::THtmlCanvasMatrix Matrix;
};

// Fills the fields that several kinds share; radius, font, alignment and points keep their
// defaults unless the caller sets them.
inline TCanvasCall MakeCall(std::string AKind, const HtmlViewer::TRectF& ARect, std::string AText = {},
    HtmlViewer::TAlphaColor AColor = 0, float AThickness = 0)
{
    TCanvasCall call;
    call.Kind = std::move(AKind);
    call.Rect = ARect;
    call.Text = std::move(AText);
    call.Color = AColor;
    call.Thickness = AThickness;
    return call;
}

class TRecordingCanvas final : public HtmlViewer::IHtmlCanvas {
public:
    std::vector<TCanvasCall> Calls;
    // Saves minus restores, so 0 after painting means they were balanced, and a negative value
    // means more restores than saves.
    int Depth = 0;
    // Canvas text advances AdvancePerByte px per UTF-8 byte (a simple, visible rule).
    float AdvancePerByte = 5;

    // Returns copies in drawing order, so the index in the result is the order among calls of that
    // kind.
    std::vector<TCanvasCall> Of(const std::string& AKind) const
    {
        std::vector<TCanvasCall> calls;
        for (const TCanvasCall& call : Calls)
            if (call.Kind == AKind)
                calls.push_back(call);
        return calls;
    }

    void SaveState() override
    {
        FStack.push_back(FState);
        ++Depth;
    }
    void RestoreState() override
    {
        // A restore without a save leaves the state alone, but Depth below still drops, which lets
        // a test notice it.
        if (!FStack.empty()) {
            FState = FStack.back();
            FStack.pop_back();
        }
        --Depth;
    }
    // Only noted: the clip is not part of the saved state and does not cut the rectangles recorded
    // later.
    void IntersectClipRect(const HtmlViewer::TRectF& ARect) override { Record(MakeCall("clip", ARect)); }
    void MultiplyMatrix(const HtmlViewer::THtmlCanvasMatrix& M) override
    {
        const HtmlViewer::THtmlCanvasMatrix& C = FState.Matrix;
        // The new matrix acts first and the current one after it. With a current shift of 10 in x
        // and a new scale of 2, M11 becomes 2 and M31 stays 10, so x = 3 lands at 16. C refers to
        // the matrix being replaced, which works because the braces build the whole product before
        // it is assigned.
        FState.Matrix = { M.M11 * C.M11 + M.M12 * C.M21, M.M11 * C.M12 + M.M12 * C.M22, M.M21 * C.M11 + M.M22 * C.M21,
            M.M21 * C.M12 + M.M22 * C.M22, M.M31 * C.M11 + M.M32 * C.M21 + C.M31, M.M31 * C.M12 + M.M32 * C.M22 + C.M32 };
        // Recorded after the change, so the entry carries the combined transform and not the one
        // passed in.
        Record(MakeCall("matrix", {}));
    }
    void MultiplyOpacity(float AOpacity) override
    {
        // Nested opacities multiply: 0.5 inside 0.5 gives 0.25 until the state is restored.
        FState.Opacity *= AOpacity;
        Record(MakeCall("opacity", {}));
    }
    void SetFont(float ASize, HtmlViewer::THtmlFontStyles AStyles, const std::string& AFamily) override
    {
        FState.Size = ASize;
        FState.Styles = AStyles;
        // An empty name keeps the family set before, while size and styles are replaced on each
        // call.
        if (!AFamily.empty())
            FState.Family = AFamily;
    }
    void SetFillColor(HtmlViewer::TAlphaColor AColor) override { FState.Fill = AColor; }
    float FontSize() const override { return FState.Size; }
    HtmlViewer::THtmlFontStyles FontStyles() const override { return FState.Styles; }
    std::string FontFamily() const override { return FState.Family; }
    HtmlViewer::TAlphaColor FillColor() const override { return FState.Fill; }
    void FillText(const HtmlViewer::TRectF& ARect, std::string_view AText, HtmlViewer::THtmlCanvasTextAlign AHorizontal,
        HtmlViewer::THtmlCanvasTextAlign, HtmlViewer::THtmlTextDirectionKind, float) override
    {
        // The colour and font are not arguments here, so they are copied from the current state.
        // Vertical alignment, direction and the last number are not recorded.
        TCanvasCall call = MakeCall("text", ARect, std::string(AText), FState.Fill);
        call.FontSize = FState.Size;
        call.FontFamily = FState.Family;
        call.Align = AHorizontal;
        Record(call);
    }
    // Counts bytes and ignores the font: at 5 px a byte, "ab" is 10 px wide, and so is a single
    // no-break space.
    float TextWidth(std::string_view AText) override { return AdvancePerByte * static_cast<float>(AText.size()); }
    void FillRect(const HtmlViewer::TRectF& ARect, float ARadius, HtmlViewer::TAlphaColor AColor, float) override
    {
        TCanvasCall call = MakeCall("rect", ARect, {}, AColor);
        call.Radius = ARadius;
        Record(call);
    }
    void FillRectLinearGradient(const HtmlViewer::TRectF& ARect, float ARadius,
        const std::vector<HtmlViewer::THtmlLinearGradientStop>&, HtmlViewer::TPointF AStart,
        HtmlViewer::TPointF AEnd) override
    {
        // The colour stops are not kept, and Color stays 0 for a gradient.
        TCanvasCall call = MakeCall("gradient", ARect);
        call.Radius = ARadius;
        call.Points = { AStart, AEnd };
        Record(call);
    }
    void StrokeRect(const HtmlViewer::TRectF& ARect, float ARadius, HtmlViewer::TAlphaColor AColor, float AThickness,
        bool) override
    {
        TCanvasCall call = MakeCall("stroke", ARect, {}, AColor, AThickness);
        call.Radius = ARadius;
        Record(call);
    }
    void DrawLine(HtmlViewer::TPointF AFrom, HtmlViewer::TPointF ATo, HtmlViewer::TAlphaColor AColor, float AThickness,
        bool, float) override
    {
        // The ends keep their drawing order, so a line drawn leftwards has Right smaller than
        // Left.
        Record(MakeCall("line", HtmlViewer::TRectF { AFrom.X, AFrom.Y, ATo.X, ATo.Y }, {}, AColor, AThickness));
    }
    void FillPolygon(const std::vector<HtmlViewer::TPointF>& APoints, HtmlViewer::TAlphaColor AColor) override
    {
        TCanvasCall call = MakeCall("polygon", {}, {}, AColor);
        call.Points = APoints;
        Record(call);
    }
    void DrawBitmap(const HtmlViewer::THtmlBitmap& ABitmap, const HtmlViewer::TRectF& ASource,
        const HtmlViewer::TRectF& ADest, float AOpacity, bool) override
    {
        TCanvasCall call = MakeCall("bitmap", ADest);
        call.Thickness = static_cast<float>(ABitmap.Width());
        call.Opacity = AOpacity;
        call.Points = { { ASource.Left, ASource.Top }, { ASource.Right, ASource.Bottom } };
        // Overwritten by each draw, so it holds the bitmap of the latest call only.
        LastBitmap = ABitmap;
        Record(call);
    }
    HtmlViewer::THtmlBitmap LastBitmap;

private:
    // Takes the entry by value, so stamping it does not touch the caller's copy.
    void Record(TCanvasCall ACall)
    {
        ACall.CanvasOpacity = FState.Opacity;
        ACall.Matrix = FState.Matrix;
        Calls.push_back(std::move(ACall));
    }
    // What one SaveState keeps. The defaults apply until a test or the painter sets something.
    struct TState {
        float Size = 12;
        HtmlViewer::THtmlFontStyles Styles = 0;
        std::string Family;
        HtmlViewer::TAlphaColor Fill = 0xFF000000;
        float Opacity = 1;
        HtmlViewer::THtmlCanvasMatrix Matrix;
    };
    TState FState;
    std::vector<TState> FStack;
};

}
