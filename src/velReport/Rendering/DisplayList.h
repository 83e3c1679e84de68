#pragma once

// The display list: the device-independent result of rendering a report. Pages of drawing
// items in page coordinates (micrometres, origin top-left), every style resolved.

#include "velReport/Objects/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velReport {

enum TvrDrawKind : uint8_t { vdkRect, vdkLine, vdkText, vdkImage, vdkEllipse, vdkPolygon };

std::string VrDrawKindKey(TvrDrawKind AKind);

struct TvrLengthPoint {
    int64_t X = 0;
    int64_t Y = 0;
    static TvrLengthPoint Create(int64_t AX, int64_t AY) { return {AX, AY}; }
};

// A plain value; a zeroed item is a rect that draws nothing.
struct TvrDrawItem {
    TvrDrawKind Kind = vdkRect;
    TvrLength Left = 0;
    TvrLength Top = 0;
    TvrLength Width = 0;
    TvrLength Height = 0;
    TvrColor FillColor = 0;
    TvrColor StrokeColor = 0;
    TvrLength StrokeWidth = 0;
    TvrLineStyle LineStyle = lsSolid;
    TvrLength CornerRadius = 0;
    std::string Text;
    std::string FontFamily;
    double FontSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TvrColor TextColor = 0;
    TvrHAlign Align = haLeft;
    TvrVAlign VAlign = vaTop;
    bool WordWrap = false;
    std::string Source;
    std::string ImageData;
    TvrImageMode ImageMode = imStretch;
    TvrTextDirection TextDirection = tdLeftToRight;
    std::string Hyperlink;
    std::string Anchor;
    std::vector<TvrLengthPoint> Points;
    bool Closed = false;
    bool RichText = false;
    float Rotation = 0;
    float Transparency = 0;
};

class TvrRenderedPage {
public:
    TvrRenderedPage(TvrLength AWidth, TvrLength AHeight, int ANumber)
        : Width(AWidth)
        , Height(AHeight)
        , Number(ANumber)
    {
    }

    void Add(const TvrDrawItem& AItem) { Items.push_back(AItem); }
    std::string Dump() const;

    TvrLength Width = 0;
    TvrLength Height = 0;
    int Number = 0;
    std::vector<TvrDrawItem> Items;
};

class TvrRenderedReport {
public:
    explicit TvrRenderedReport(std::string ATitle)
        : Title(std::move(ATitle))
    {
    }

    TvrRenderedPage& AddPage(TvrLength AWidth, TvrLength AHeight);
    // std::out_of_range outside 0 to Count() - 1.
    TvrRenderedPage& GetPage(int AIndex) const;
    int Count() const { return static_cast<int>(Pages.size()); }
    std::string Dump() const;
    // Appends a warning unless the same text, ignoring case, is listed already.
    void AddWarning(const std::string& AText);

    std::string Title;
    std::vector<std::unique_ptr<TvrRenderedPage>> Pages;
    std::vector<std::string> Warnings;
};

} // namespace velReport
