#include "HtmlViewer/Layout/KernelLineMemo.h"

#include <string_view>

#include "HtmlViewer/Layout/KernelMeasure.h"

namespace HtmlViewer {

namespace {

    // The product of A and B folded to 64 bits: both halves of the 128-bit product.
    inline uint64_t FoldedProduct(uint64_t A, uint64_t B)
    {
        const unsigned __int128 product = static_cast<unsigned __int128>(A) * B;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }

    inline uint64_t Load64(const char* AAt)
    {
        uint64_t value;
        std::memcpy(&value, AAt, sizeof value);
        return value;
    }

    // A text's hash, sixteen bytes per multiplication: every build digests every block's
    // text (a megabyte for a long reply), and the standard library's byte hash, eight bytes
    // per three multiplications, was most of a rebuild's digesting. The key is only held
    // in memory, for the memo of one process.
    uint64_t HashText(std::string_view AText)
    {
        constexpr uint64_t K0 = 0xa0761d6478bd642full, K1 = 0xe7037ed1a0b428dbull, K2 = 0x8ebc6af09c88c6e3ull;
        const char* at = AText.data();
        size_t left = AText.size();
        uint64_t state = K0 ^ left;
        for (; left >= 16; at += 16, left -= 16)
            state = FoldedProduct(Load64(at) ^ K1, Load64(at + 8) ^ state);
        char tail[16] = {};
        std::memcpy(tail, at, left);
        state = FoldedProduct(Load64(tail) ^ K1, Load64(tail + 8) ^ state ^ K2);
        return FoldedProduct(state ^ K2, K1 ^ AText.size());
    }

    // FNV-1a over whole values: the fields are few next to the texts, which go through
    // HashText.
    class TDigest {
    public:
        template <typename T> void Add(T AValue)
        {
            uint64_t bits = 0;
            static_assert(sizeof(T) <= sizeof bits);
            std::memcpy(&bits, &AValue, sizeof(T));
            FValue = (FValue ^ bits) * 1099511628211ull;
        }
        void AddText(std::string_view AText)
        {
            Add(AText.size());
            Add(HashText(AText));
        }
        uint64_t Value() const { return FValue == 0 ? 1 : FValue; }

    private:
        uint64_t FValue = 1469598103934665603ull;
    };

}

// Every field EstimateBlockLines and the helpers it calls (BlockLineHeight,
// ResolveRunLineHeight, EstimateRunCharAdvance and the text, image and form-control
// estimates) read; a field they come to read belongs here too.
uint64_t DigestBlockLineInputs(const THtmlLayoutBlock& ABlock)
{
    if (!IsTextFlowBlock(ABlock) || ABlock.Runs.empty())
        return 0;
    TDigest digest;
    digest.Add(ABlock.Kind);
    digest.Add(ABlock.LineHeight);
    digest.Add(ABlock.FontSize);
    digest.Add(ABlock.LetterSpacing);
    digest.Add(ABlock.TextIndent);
    digest.Add(ABlock.NoWrapText);
    digest.Add(ABlock.PreserveWhitespace);
    digest.Add(ABlock.PreserveLineBreaks);
    digest.Add(ABlock.WordBreakKind);
    digest.Add(ABlock.OverflowWrapKind);
    digest.Add(ABlock.Runs.size());
    for (const THtmlLayoutRun& run : ABlock.Runs) {
        digest.Add(run.Kind);
        digest.Add(run.FontSize);
        digest.Add(run.LineHeight);
        digest.Add(run.LetterSpacing);
        digest.Add(run.NoWrapText);
        digest.Add(run.PreserveWhitespace);
        digest.Add(run.PreserveLineBreaks);
        digest.Add(run.WordBreakKind);
        digest.Add(run.OverflowWrapKind);
        switch (run.Kind) {
        case mlrImage: {
            const THtmlLayoutRunObject& image = run.Object();
            digest.Add(image.ImageWidth);
            digest.Add(image.ImageHeight);
            digest.Add(image.ImageWidthPercent);
            digest.Add(image.ImageMaxWidthPx);
            digest.Add(image.ImageMaxWidthPercent);
            digest.Add(image.ImageMaxHeightPx);
            break;
        }
        case mlrFormControl: {
            const THtmlLayoutRunObject& control = run.Object();
            digest.Add(control.FormControlWidth);
            digest.Add(control.FormControlHeight);
            digest.Add(control.FormControlMarginLeft);
            digest.Add(control.FormControlMarginTop);
            digest.Add(control.FormControlMarginRight);
            digest.Add(control.FormControlMarginBottom);
            break;
        }
        default:
            digest.AddText(run.Text);
            break;
        }
    }
    return digest.Value();
}

const THtmlKernelLinesPtr* THtmlKernelLineMemo::Find(uint64_t ADigest, float AMaxWidth) const
{
    auto found = FEntries.find(TKey { ADigest, Bits(AMaxWidth) });
    return found == FEntries.end() ? nullptr : &found->second;
}

void THtmlKernelLineMemo::Store(uint64_t ADigest, float AMaxWidth, THtmlKernelLinesPtr ALines)
{
    FEntries.try_emplace(TKey { ADigest, Bits(AMaxWidth) }, std::move(ALines));
}

}
