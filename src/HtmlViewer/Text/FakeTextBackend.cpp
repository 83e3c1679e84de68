/*
 * Supplies a text backend with computed metrics instead of real fonts, and holds the backend that
 * the process currently uses. Widths are grapheme clusters times a fixed advance, so results
 * depend on the text, size, bold style and options, not on installed fonts. Drawing does nothing.
 * Readers get the current backend through a mutex-guarded slot, which is filled with a fake one on
 * first use if nothing was set.
 */
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace HtmlViewer {

namespace {

class TFakeTextBackend final : public IHtmlTextBackend {
public:
    explicit TFakeTextBackend(TFakeTextBackendOptions AOptions)
        : FOptions(std::move(AOptions))
    {
    }

    // Family and direction are ignored. At size 10 with 0.5 em per cluster, three clusters measure
    // 15.
    float MeasureRunWidth(std::string_view AText, float AFontSize, THtmlFontStyles AStyles, std::string_view,
        THtmlTextDirectionKind) override
    {
        return static_cast<float>(CountGraphemeClusters(AText)) * ClusterAdvance(AFontSize, AStyles);
    }

    // Uses only the number of cluster ends, not their values: with an advance of 6, three ends
    // give 6, 12 and 18. The last offset equals the run width when there is one end per cluster.
    std::vector<float> MeasureCaretOffsets(std::string_view, float AFontSize, THtmlFontStyles AStyles,
        std::string_view, THtmlTextDirectionKind, const std::vector<size_t>& AClusterEnds) override
    {
        std::vector<float> offsets;
        offsets.reserve(AClusterEnds.size());
        for (size_t i = 0; i < AClusterEnds.size(); ++i)
            offsets.push_back(static_cast<float>(i + 1) * ClusterAdvance(AFontSize, AStyles));
        return offsets;
    }

    float MeasureWrappedHeight(std::string_view AText, float AMaxWidth, float AFontSize, THtmlFontStyles AStyles,
        std::string_view) override
    {
        // Greedy wrapping at spaces, one cluster per advance; a word wider than the line
        // overflows its own line.
        const float advance = ClusterAdvance(AFontSize, AStyles);
        int lines = 1;
        float x = 0;
        size_t index = 0;
        float wordWidth = 0;
        const auto flushWord = [&] {
            if (x > 0 && x + wordWidth > AMaxWidth) {
                ++lines;
                x = 0;
            }
            x += wordWidth;
            wordWidth = 0;
        };
        for (;;) {
            const std::string_view cluster = ReadGraphemeCluster(AText, index);
            if (cluster.empty())
                break;
            if (cluster == "\n" || cluster == "\r\n") {
                flushWord();
                ++lines;
                x = 0;
            } else if (cluster == " ") {
                flushWord();
                x += advance;
            } else {
                wordWidth += advance;
            }
        }
        // The last word has no separator after it, so it is placed here. Empty text still counts
        // as one line.
        flushWord();
        return static_cast<float>(lines) * FOptions.LineHeightPerEm * AFontSize;
    }

    bool IsFamilyInstalled(std::string_view AFamily) override
    {
        {
            std::lock_guard lock(FMutex);
            for (const std::string& added : FAdded)
                if (FastSameText(added, AFamily))
                    return true;
        }
        // Needs no lock, since the options do not change after construction.
        for (const std::string& family : FOptions.InstalledFamilies)
            if (FastSameText(family, AFamily))
                return true;
        return false;
    }

    int AddFontData(const std::string& AInternalFamily, const std::string& ASfnt) override
    {
        // An sfnt header takes 12 bytes, so shorter data is refused with 0, which is never a valid
        // handle.
        if (ASfnt.size() < 12)
            return 0;
        std::lock_guard lock(FMutex);
        FAdded.push_back(AInternalFamily);
        FHandles.push_back(AInternalFamily);
        // Handles are 1-based positions in FHandles.
        return static_cast<int>(FHandles.size());
    }

    void RemoveFontData(int AHandle) override
    {
        std::lock_guard lock(FMutex);
        if (AHandle < 1 || AHandle > static_cast<int>(FHandles.size()))
            return;
        // The entry stays in FHandles, because erasing it would shift the later handles. One
        // FAdded entry goes, so a family added twice remains installed after one removal.
        const std::string family = FHandles[AHandle - 1];
        const auto it = std::find(FAdded.begin(), FAdded.end(), family);
        if (it != FAdded.end())
            FAdded.erase(it);
    }

    // The fake's web fonts cover ASCII only, so coverage fall-back can be tested.
    bool FontDataCovers(int, char32_t ACodePoint) override { return ACodePoint < 0x80; }

    void DrawRun(THtmlTextCanvas&, float, float, std::string_view, float, THtmlFontStyles, std::string_view,
        TAlphaColor, THtmlTextDirectionKind) override
    {
    }

private:
    float ClusterAdvance(float AFontSize, THtmlFontStyles AStyles) const
    {
        return AFontSize * (FOptions.AdvancePerEm + ((AStyles & hfsBold) != 0 ? FOptions.BoldExtraPerEm : 0.0f));
    }

    TFakeTextBackendOptions FOptions;
    std::mutex FMutex;
    std::vector<std::string> FAdded;
    std::vector<std::string> FHandles;
};

std::mutex BackendMutex;
// Callers must hold BackendMutex while they use the returned reference.
std::shared_ptr<IHtmlTextBackend>& BackendSlot()
{
    static std::shared_ptr<IHtmlTextBackend> backend;
    return backend;
}

}

std::shared_ptr<IHtmlTextBackend> CreateFakeTextBackend(TFakeTextBackendOptions AOptions)
{
    return std::make_shared<TFakeTextBackend>(std::move(AOptions));
}

void SetTextBackend(std::shared_ptr<IHtmlTextBackend> ABackend)
{
    {
        std::lock_guard lock(BackendMutex);
        BackendSlot() = std::move(ABackend);
    }
    // Called after the lock is released, so the notification does not run under BackendMutex.
    NoteFontStateChange();
}

// Returns a shared owner, so a caller's backend survives a later replacement. After a null was
// set, the next call creates a default fake.
std::shared_ptr<IHtmlTextBackend> GetTextBackend()
{
    std::lock_guard lock(BackendMutex);
    std::shared_ptr<IHtmlTextBackend>& slot = BackendSlot();
    if (!slot)
        slot = CreateFakeTextBackend();
    return slot;
}

}
