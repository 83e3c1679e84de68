#include "velReport/Rendering/Chart.h"

#include "velReport/Data/Values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velReport {

namespace {

constexpr std::array<TvrColor, 8> kChartPalette {0xFF1F6FB2u, 0xFFE07B24u, 0xFF3A9E4Fu, 0xFFC62828u, 0xFF7B52ABu, 0xFF00897Bu,
    0xFFD4A017u, 0xFF6D6D6Du};
constexpr TvrColor kChartTextColor = 0xFF333333u;
constexpr TvrColor kChartGridColor = 0xFFDDDDDDu;
constexpr TvrColor kChartZeroColor = 0xFF808080u;
constexpr TvrColor kChartWhite = 0xFFFFFFFFu;

TvrLength ChartRound(double AValue)
{
    return static_cast<TvrLength>(std::nearbyint(AValue));
}

// The plot rectangle and the value scale that every part of one chart shares.
struct TChartFrame {
    TvrLength Left, Top, Width, Height;
    TvrLength L, K, A, G;
    TvrLength PL, PT, PW, PH;
    TvrNiceScale Scale;

    TvrLength Y(double AValue) const
    {
        return PT + PH - ChartRound((AValue - Scale.Min) / (Scale.Max - Scale.Min) * static_cast<double>(PH));
    }
    TvrLength X(double AValue) const
    {
        return PL + ChartRound((AValue - Scale.Min) / (Scale.Max - Scale.Min) * static_cast<double>(PW));
    }
};

// A missing value and one that is not a finite number (a sum that overflowed) read as 0;
// magnitudes are limited to 1e300 so that the span of the scale stays finite.
double ChartValueAt(const TvrChartSeries& ASeries, size_t AIndex)
{
    constexpr double kChartValueLimit = 1e300;
    const double value = AIndex < ASeries.Values.size() ? ASeries.Values[AIndex] : 0.0;
    return std::isfinite(value) ? std::clamp(value, -kChartValueLimit, kChartValueLimit) : 0.0;
}

void DrawChartAxis(TvrChartBuilder& AB, const TChartFrame& AF, bool ABar)
{
    const TvrNiceScale& scale = AF.Scale;
    for (int tick = 0;; ++tick) {
        const double v = scale.Min + tick * scale.Step;
        if (v > scale.Max + scale.Step * 1e-6)
            break;
        const std::string label = VrFormatChartValue(v);
        if (ABar) {
            const TvrLength x = AF.X(v);
            if (AB.Style.ShowGrid)
                AB.AddLine(x, AF.PT, x, AF.PT + AF.PH, kChartGridColor, 150);
            AB.AddText(label, x - 10000, AF.PT + AF.PH + 500, 20000, AF.L, haCenter, vaTop, false, 1);
        } else {
            const TvrLength y = AF.Y(v);
            if (AB.Style.ShowGrid)
                AB.AddLine(AF.PL, y, AF.PL + AF.PW, y, kChartGridColor, 150);
            AB.AddText(label, AF.Left, y - AF.L / 2, AF.A - 1000, AF.L, haRight, vaCenter, false, 1);
        }
    }
    if (ABar)
        AB.AddLine(AF.X(0), AF.PT, AF.X(0), AF.PT + AF.PH, kChartZeroColor, 250);
    else
        AB.AddLine(AF.PL, AF.Y(0), AF.PL + AF.PW, AF.Y(0), kChartZeroColor, 250);
}

void DrawChartColumns(TvrChartBuilder& AB, const TChartFrame& AF, const TvrChartData& AData)
{
    const auto nCat = static_cast<TvrLength>(AData.Categories.size());
    const auto nSer = static_cast<TvrLength>(AData.Series.size());
    const TvrLength g = AF.PW / std::max<TvrLength>(1, nCat);
    const TvrLength b = ChartRound(static_cast<double>(g) * 0.7) / std::max<TvrLength>(1, nSer);
    const TvrLength o = ChartRound(static_cast<double>(g) * 0.15);
    for (TvrLength i = 0; i < nCat; ++i) {
        for (TvrLength j = 0; j < nSer; ++j) {
            const TvrChartSeries& series = AData.Series[j];
            const double value = ChartValueAt(series, i);
            const TvrLength x = AF.PL + i * g + o + j * b;
            const TvrLength y0 = AF.Y(0), y1 = AF.Y(value);
            AB.AddRect(x, std::min(y0, y1), b, std::abs(y1 - y0), series.Color, 0, 0);
            if (AB.Style.ShowValues)
                AB.AddText(VrFormatChartValue(value), x - 5000, std::min(y0, y1) - AF.L, b + 10000, AF.L, haCenter, vaBottom, false, 0.9);
        }
        AB.AddText(AData.Categories[i], AF.PL + i * g, AF.PT + AF.PH + 500, g, AF.K, haCenter, vaTop, false, 1);
    }
}

void DrawChartBars(TvrChartBuilder& AB, const TChartFrame& AF, const TvrChartData& AData)
{
    const auto nCat = static_cast<TvrLength>(AData.Categories.size());
    const auto nSer = static_cast<TvrLength>(AData.Series.size());
    const TvrLength g = AF.PH / std::max<TvrLength>(1, nCat);
    const TvrLength b = ChartRound(static_cast<double>(g) * 0.7) / std::max<TvrLength>(1, nSer);
    const TvrLength o = ChartRound(static_cast<double>(g) * 0.15);
    for (TvrLength i = 0; i < nCat; ++i) {
        for (TvrLength j = 0; j < nSer; ++j) {
            const TvrChartSeries& series = AData.Series[j];
            const double value = ChartValueAt(series, i);
            const TvrLength y = AF.PT + i * g + o + j * b;
            const TvrLength x0 = AF.X(0), x1 = AF.X(value);
            AB.AddRect(std::min(x0, x1), y, std::abs(x1 - x0), b, series.Color, 0, 0);
            if (AB.Style.ShowValues)
                AB.AddText(VrFormatChartValue(value), std::max(x0, x1) + 1000, y, 20000, b, haLeft, vaCenter, false, 0.9);
        }
        AB.AddText(AData.Categories[i], AF.Left, AF.PT + i * g, AF.A - 1000, g, haRight, vaCenter, false, 1);
    }
}

void DrawChartLines(TvrChartBuilder& AB, const TChartFrame& AF, const TvrChartData& AData, bool AArea)
{
    const auto nCat = static_cast<TvrLength>(AData.Categories.size());
    const TvrLength g = AF.PW / std::max<TvrLength>(1, nCat);
    for (const TvrChartSeries& series : AData.Series) {
        std::vector<TvrLengthPoint> points;
        if (AArea)
            points.push_back({g / 2, AF.Y(0) - AF.PT});
        for (TvrLength i = 0; i < nCat; ++i)
            points.push_back({i * g + g / 2, AF.Y(ChartValueAt(series, i)) - AF.PT});
        if (AArea) {
            points.push_back({(nCat - 1) * g + g / 2, AF.Y(0) - AF.PT});
            AB.AddPolygon(AF.PL, AF.PT, std::move(points), true, VrWithAlpha(series.Color, 144), series.Color, 400);
        } else {
            AB.AddPolygon(AF.PL, AF.PT, std::move(points), false, 0, series.Color, 600);
            for (TvrLength i = 0; i < nCat; ++i)
                AB.AddEllipse(AF.PL + i * g + g / 2, AF.Y(ChartValueAt(series, i)), 900, series.Color);
        }
        if (AB.Style.ShowValues)
            for (TvrLength i = 0; i < nCat; ++i) {
                const double value = ChartValueAt(series, i);
                AB.AddText(VrFormatChartValue(value), AF.PL + i * g, AF.Y(value) - AF.L - 1000, g, AF.L, haCenter, vaBottom, false, 0.9);
            }
    }
    for (TvrLength i = 0; i < nCat; ++i)
        AB.AddText(AData.Categories[i], AF.PL + i * g, AF.PT + AF.PH + 500, g, AF.K, haCenter, vaTop, false, 1);
}

void DrawChartPie(TvrChartBuilder& AB, const TChartFrame& AF, const TvrChartData& AData, bool ADoughnut)
{
    const TvrChartSeries& series = AData.Series.front();
    double total = 0;
    for (size_t i = 0; i < AData.Categories.size(); ++i)
        total += std::max(0.0, ChartValueAt(series, i));
    if (total <= 0)
        return;
    const TvrLength r = std::min(AF.PW, AF.PH) / 2;
    const TvrLength cx = AF.PL + AF.PW / 2, cy = AF.PT + AF.PH / 2;
    const double rd = static_cast<double>(r);
    double start = -std::numbers::pi / 2;
    for (size_t i = 0; i < AData.Categories.size(); ++i) {
        const double value = std::max(0.0, ChartValueAt(series, i));
        const double sweep = value / total * 2 * std::numbers::pi;
        if (!(sweep > 0))
            continue;
        // Segments of three degrees, at least two.
        const int n = std::max(2, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 60))));
        std::vector<TvrLengthPoint> points;
        points.reserve(static_cast<size_t>(n) + 2);
        points.push_back({r, r});
        for (int k = 0; k <= n; ++k) {
            const double t = start + sweep * k / n;
            points.push_back({ChartRound(rd * std::cos(t)) + r, ChartRound(rd * std::sin(t)) + r});
        }
        AB.AddPolygon(cx - r, cy - r, std::move(points), true, VrChartPaletteColor(i), kChartWhite, 300);
        if (sweep > 0.25) {
            const double middle = start + sweep / 2;
            const std::string label = VrFormatFloat("0", value / total * 100) + " %";
            AB.AddText(label, ChartRound(0.68 * rd * std::cos(middle)) + cx - 8000, ChartRound(0.68 * rd * std::sin(middle)) + cy - AF.L / 2,
                16000, AF.L, haCenter, vaCenter, true, 1);
        }
        start += sweep;
    }
    if (ADoughnut)
        AB.AddEllipse(cx, cy, ChartRound(rd * 0.5), kChartWhite);
}

void DrawChartLegend(TvrChartBuilder& AB, const TChartFrame& AF, const TvrChartData& AData, bool APie)
{
    struct TEntry {
        const std::string* Name;
        TvrColor Color;
    };
    std::vector<TEntry> entries;
    if (APie)
        for (size_t i = 0; i < AData.Categories.size(); ++i)
            entries.push_back({&AData.Categories[i], VrChartPaletteColor(i)});
    else
        for (const TvrChartSeries& series : AData.Series)
            entries.push_back({&series.Name, series.Color});
    const TvrLength w = ChartRound(static_cast<double>(AF.L) * 0.8);
    const TvrLength x = AF.Left + AF.Width + 2000 - AF.G;
    TvrLength y = AF.PT;
    for (const TEntry& entry : entries) {
        AB.AddRect(x, y + (AF.L - w) / 2, w, w, entry.Color, 0, 0);
        AB.AddText(*entry.Name, x + w + 1500, y, AF.G - w - 4000, AF.L, haLeft, vaCenter, false, 1);
        y += ChartRound(static_cast<double>(AF.L) * 1.4);
    }
}

} // namespace

TvrColor VrChartPaletteColor(size_t AIndex)
{
    return kChartPalette[AIndex % kChartPalette.size()];
}

TvrNiceScale VrNiceScale(double ALow, double AHigh)
{
    TvrNiceScale scale;
    double low = std::min(0.0, ALow), high = std::max(0.0, AHigh);
    if (high - low < 1e-12)
        high = low + 1;
    const double raw = (high - low) / 5;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / p;
    scale.Step = f <= 1 ? p : f <= 2 ? 2 * p : f <= 5 ? 5 * p : 10 * p;
    scale.Min = std::floor(low / scale.Step + 1e-9) * scale.Step;
    scale.Max = std::ceil(high / scale.Step - 1e-9) * scale.Step;
    return scale;
}

std::string VrFormatChartValue(double AValue)
{
    if (std::fabs(AValue - std::nearbyint(AValue)) < 1e-9)
        return VrFormatFloat("#,##0", AValue);
    return VrFormatFloat("#,##0.##", AValue);
}

TvrColor VrWithAlpha(TvrColor AColor, uint8_t AAlpha)
{
    return (AColor & 0x00FFFFFFu) | (static_cast<TvrColor>(AAlpha) << 24);
}

TvrChartStyle VrChartStyleFromObject(const TvrChartObject& AChart)
{
    TvrChartStyle style;
    style.ChartType = AChart.ChartType;
    style.Title = AChart.Title;
    style.ShowLegend = AChart.ShowLegend;
    style.ShowValues = AChart.ShowValues;
    style.ShowGrid = AChart.ShowGrid;
    style.FontFamily = AChart.FontFamily;
    style.FontSize = AChart.FontSize;
    return style;
}

TvrChartData TvrChartData::Sample(int ASeriesCount, const std::vector<std::string>& ANames, const std::vector<TvrColor>& AColors)
{
    static const double kSampleValues[3][4] = {{40, 65, 30, 80}, {25, 35, 55, 45}, {15, 20, 25, 35}};
    TvrChartData data;
    data.Categories = {"A", "B", "C", "D"};
    const int count = std::clamp(ASeriesCount, 1, 3);
    for (int i = 0; i < count; ++i) {
        TvrChartSeries series;
        const auto index = static_cast<size_t>(i);
        series.Name = index < ANames.size() ? ANames[index] : std::string();
        if (series.Name.empty())
            series.Name = "Reihe " + std::to_string(i + 1);
        series.Color = index < AColors.size() ? AColors[index] : VrChartPaletteColor(index);
        series.Values.assign(std::begin(kSampleValues[i]), std::end(kSampleValues[i]));
        data.Series.push_back(std::move(series));
    }
    return data;
}

void TvrChartBuilder::AddRect(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight, TvrColor AFill, TvrColor AStroke,
    TvrLength AStrokeWidth)
{
    TvrDrawItem item;
    item.Kind = vdkRect;
    item.Source = Source;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = AWidth;
    item.Height = AHeight;
    item.FillColor = AFill;
    item.StrokeColor = AStroke;
    item.StrokeWidth = AStrokeWidth;
    Items.push_back(std::move(item));
}

void TvrChartBuilder::AddLine(TvrLength AX1, TvrLength AY1, TvrLength AX2, TvrLength AY2, TvrColor AColor, TvrLength AWidth)
{
    TvrDrawItem item;
    item.Kind = vdkLine;
    item.Source = Source;
    item.Left = AX1;
    item.Top = AY1;
    item.Width = AX2 - AX1;
    item.Height = AY2 - AY1;
    item.StrokeColor = AColor;
    item.StrokeWidth = AWidth;
    Items.push_back(std::move(item));
}

void TvrChartBuilder::AddText(const std::string& AText, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight,
    TvrHAlign AAlign, TvrVAlign AVAlign, bool ABold, double AScale)
{
    if (AText.empty() || AWidth <= 0 || AHeight <= 0)
        return;
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Source = Source;
    item.Text = AText;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = AWidth;
    item.Height = AHeight;
    item.Align = AAlign;
    item.VAlign = AVAlign;
    item.Bold = ABold;
    item.FontFamily = Style.FontFamily;
    item.FontSize = Style.FontSize * AScale;
    item.TextColor = kChartTextColor;
    Items.push_back(std::move(item));
}

void TvrChartBuilder::AddPolygon(TvrLength ALeft, TvrLength ATop, std::vector<TvrLengthPoint> APoints, bool AClosed, TvrColor AFill,
    TvrColor AStroke, TvrLength AStrokeWidth)
{
    TvrDrawItem item;
    item.Kind = vdkPolygon;
    item.Source = Source;
    item.Left = ALeft;
    item.Top = ATop;
    item.Points = std::move(APoints);
    item.Closed = AClosed;
    item.FillColor = AFill;
    item.StrokeColor = AStroke;
    item.StrokeWidth = AStrokeWidth;
    Items.push_back(std::move(item));
}

void TvrChartBuilder::AddEllipse(TvrLength ACenterX, TvrLength ACenterY, TvrLength ARadius, TvrColor AFill)
{
    TvrDrawItem item;
    item.Kind = vdkEllipse;
    item.Source = Source;
    item.Left = ACenterX - ARadius;
    item.Top = ACenterY - ARadius;
    item.Width = 2 * ARadius;
    item.Height = 2 * ARadius;
    item.FillColor = AFill;
    Items.push_back(std::move(item));
}

void VrDrawChart(const TvrChartData& AData, const TvrChartStyle& AStyle, TvrLength ALeft, TvrLength ATop, TvrLength AWidth,
    TvrLength AHeight, const std::string& ASource, std::vector<TvrDrawItem>& AItems)
{
    TvrChartBuilder b(AItems, ASource, AStyle);
    const size_t nCat = AData.Categories.size(), nSer = AData.Series.size();
    const bool pie = AStyle.ChartType == ctPie || AStyle.ChartType == ctDoughnut;
    const bool bar = AStyle.ChartType == ctBar;

    TChartFrame f {};
    f.Left = ALeft;
    f.Top = ATop;
    f.Width = AWidth;
    f.Height = AHeight;
    // A line is 1.35 times the font size.
    f.L = ChartRound(AStyle.FontSize * 476.25);
    const bool legend = AStyle.ShowLegend && (pie || nSer > 1 || (nSer == 1 && !AData.Series.front().Name.empty()));
    TvrLength titleBand = 0;
    if (!AStyle.Title.empty()) {
        titleBand = ChartRound(static_cast<double>(f.L) * 1.6);
        b.AddText(AStyle.Title, ALeft, ATop, AWidth, titleBand, haCenter, vaCenter, true, 1.2);
    }
    f.G = legend ? std::min<TvrLength>(45000, AWidth * 3 / 10) : 0;
    f.K = ChartRound(static_cast<double>(f.L) * 1.3);
    f.A = pie ? 0 : bar ? std::min<TvrLength>(30000, AWidth / 4) : 12000;
    f.PL = ALeft + f.A;
    f.PT = ATop + titleBand + f.L / 2;
    f.PW = std::max<TvrLength>(5000, AWidth - f.A - f.G - 2000);
    const TvrLength below = pie ? 0 : f.K + 1000;
    f.PH = std::max<TvrLength>(5000, AHeight - titleBand - f.L / 2 - below);

    if (nCat == 0 || nSer == 0) {
        b.AddText("Keine Daten", ALeft, ATop, AWidth, AHeight, haCenter, vaCenter, false, 1);
        return;
    }
    if (pie) {
        DrawChartPie(b, f, AData, AStyle.ChartType == ctDoughnut);
    } else {
        double low = 0, high = 0;
        for (const TvrChartSeries& series : AData.Series)
            for (size_t i = 0; i < nCat; ++i) {
                low = std::min(low, ChartValueAt(series, i));
                high = std::max(high, ChartValueAt(series, i));
            }
        f.Scale = VrNiceScale(low, high);
        DrawChartAxis(b, f, bar);
        switch (AStyle.ChartType) {
        case ctBar: DrawChartBars(b, f, AData); break;
        case ctLine: DrawChartLines(b, f, AData, false); break;
        case ctArea: DrawChartLines(b, f, AData, true); break;
        default: DrawChartColumns(b, f, AData); break;
        }
    }
    if (legend)
        DrawChartLegend(b, f, AData, pie);
}

} // namespace velReport
