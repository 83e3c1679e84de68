// Fuzz target of the rich document's markup text. Contract: no sanitizer report and no
// exception for any text; what the writer gives reads back into a document that writes
// the same text again (saving what was read changes nothing).

#include "FuzzSupport.h"

#include "velRichEditor/Document/RichDocument.h"

using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const QString text = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    velRichEditor::TVelRichDocument document;
    document.LoadFromMarkupText(text);
    const QString written = document.ToMarkupText();
    velRichEditor::TVelRichDocument again;
    again.LoadFromMarkupText(written);
    Check(again.ToMarkupText() == written);
    // Every run has a range inside its block's text, and the runs written read back to the same text.
    for (const auto& block : again.Blocks()) {
        const std::vector<QPoint> ranges = velRichEditor::BuildRunTextRanges(block->Text());
        Check(ranges.size() == block->Runs().size() || block->Kind() == velRichEditor::TVelRichBlockKind::vrbkTable);
        for (const QPoint& range : ranges)
            Check(range.x() >= 0 && range.y() > 0 && range.x() + range.y() <= block->Text().size());
        velRichEditor::TVelRichRuns back;
        velRichEditor::BuildRunsFromMarkup(velRichEditor::RunsToMarkup(block->Runs()), back);
        QString before;
        QString after;
        for (const auto& run : block->Runs())
            before += run.Text();
        for (const auto& run : back)
            after += run.Text();
        Check(before == after);
    }
    return 0;
}
