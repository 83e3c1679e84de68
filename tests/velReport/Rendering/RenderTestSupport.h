#pragma once
// Small reports built in code for the render engine's tests, and a measurer with a fixed
// advance: every character is 2 mm wide and every line 5 mm high.

#include "velReport/Rendering/RenderEngine.h"

#include <memory>
#include <string>

namespace velReport::RenderTesting {

constexpr TvrLength kCharWidth = 2000;
constexpr TvrLength kLineHeight = 5000;

class TFixedAdvanceMeasurer : public TvrTextMeasurer {
public:
    static int CharsPerLine(const TvrDrawItem& AItem)
    {
        return AItem.WordWrap ? std::max<int>(1, static_cast<int>(AItem.Width / kCharWidth)) : 1 << 30;
    }
    static int LineCount(const TvrDrawItem& AItem)
    {
        if (AItem.Text.empty())
            return 1;
        const int per = CharsPerLine(AItem);
        return static_cast<int>((AItem.Text.size() + static_cast<size_t>(per) - 1) / static_cast<size_t>(per));
    }
    TvrLength MeasureHeight(const TvrDrawItem& AItem) override
    {
        ++Calls;
        return LineCount(AItem) * kLineHeight;
    }
    // Wrapping plain texts split at a line; others never do.
    bool SplitText(const TvrDrawItem& AItem, TvrLength AHeight, std::string& AFirst, std::string& ARest) override
    {
        AFirst.clear();
        ARest = AItem.Text;
        if (!AItem.WordWrap || AItem.RichText)
            return false;
        const size_t lines = static_cast<size_t>(AHeight / kLineHeight);
        if (lines == 0)
            return false;
        const size_t cut = lines * static_cast<size_t>(CharsPerLine(AItem));
        if (cut >= AItem.Text.size())
            return false;
        AFirst = AItem.Text.substr(0, cut);
        ARest = AItem.Text.substr(cut);
        return true;
    }
    int Calls = 0;
};

// A report of one A4 page with margins of 10 mm on every side.
inline std::unique_ptr<TvrReport> NewRenderTestReport()
{
    auto report = std::make_unique<TvrReport>();
    report->SetTitle("Probe");
    TvrPage* page = report->AddPage("seite");
    page->SetMargins(10000, 10000, 10000, 10000);
    return report;
}

inline TvrTextObject* AddRenderTestText(TvrBand* ABand, const std::string& AName, const std::string& AText, TvrLength ATop,
    TvrLength AHeight, TvrLength ALeft = 0, TvrLength AWidth = 50000)
{
    auto* text = ABand->AddObject<TvrTextObject>(AName);
    text->SetBounds(ALeft, ATop, AWidth, AHeight);
    text->SetText(AText);
    return text;
}

inline std::shared_ptr<TvrMemoryDataSource> NewRenderTestNumbers(const std::string& AName, int ARows)
{
    auto source = std::make_shared<TvrMemoryDataSource>(AName);
    source->AddField("n", nftInteger);
    for (int i = 1; i <= ARows; ++i)
        source->AddRow({i});
    return source;
}

constexpr double kRenderTestNow = 45356.5; // 5 March 2024, 12:00

} // namespace velReport::RenderTesting
