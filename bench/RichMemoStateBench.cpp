// The toolbar refresh of the markup editor after a typed character: about 25 state reads
// of the formatting actions on a markup text of 10,000 lines (the memo reads the changed
// text into a document once, the reads share it), against 25 reads of the same text into
// a rich document. The ratio is printed per run.
//
//   build-release/bin/RichMemoStateBench

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActions.h"

#include <benchmark/benchmark.h>

using namespace velRichEditor;

namespace {

// Times the state reads a toolbar makes after a one-character edit and sets them against 25 full
// reads of the same generated text. The text repeats a cycle of headings, paragraphs, lists,
// tables and quotes, so the reads meet many kinds of markup. One benchmark edits it in a memo and
// asks through the actions object, while the other loads it into a new document each time. A
// reporter picks both times out of the results as they are printed and adds the ratio at the end.
QString MemoBenchText() {
  QStringList lines;
  for (int i = 0; lines.size() < 10000; ++i) {
    switch (i % 8) {
      case 0: lines << QStringLiteral("## Abschnitt %1").arg(i); break;
      case 1: lines << QStringLiteral("Ein Absatz mit **fettem** und *kursivem* Text, [Link](https://example.test/%1) und `Code`.").arg(i); break;
      case 2: lines << QStringLiteral("- Punkt %1 mit <font face=\"Arial\" size=\"14\">Schrift</font>").arg(i); break;
      case 3: lines << QStringLiteral("%1. Nummer {indent=24}").arg(i % 50 + 1); break;
      // Adds three lines, so eight steps give ten and 1000 cycles end at exactly 10000 lines.
      case 4: lines << QStringLiteral("| Tag | Raum |") << QStringLiteral("| --- | --- |") << QStringLiteral("| Mo | A%1 |").arg(i); break;
      case 5: lines << QString(); break;
      case 6: lines << QStringLiteral("> Zitat mit __unterstrichen__ und ~~durch~~ {align=center}"); break;
      default: lines << QStringLiteral("Noch ein Absatz, der die Zeile etwas länger macht, damit sie nach Text aussieht."); break;
    }
  }
  return lines.join(QStringLiteral("\r\n"));
}

// The caret in a paragraph half way down.
void MemoBenchPlaceCaret(TVelMemo& AMemo) {
  const QString text = AMemo.Text();
  const qsizetype at = text.indexOf(QStringLiteral("fettem"), text.size() / 2);
  // Two characters into "fettem", so the caret stands inside the bold run and not at its edge.
  AMemo.SetSelection(static_cast<int>(at) + 2, 0);
}

// Both end up holding the time per iteration in the unit of the benchmark, which is milliseconds
// here.
double GMemoRefreshNs = 0;
double GMemoParseNs = 0;

void MemoToolbarRefresh(benchmark::State& AState) {
  TVelMemo memo;
  memo.AssignText(MemoBenchText());
  MemoBenchPlaceCaret(memo);
  // Each iteration records an edit of a long text; the limit keeps the history from growing with
  // the number of iterations.
  memo.SetHistoryLimit(1);
  TVelRichEditorActions actions(&memo);
  for (auto _ : AState) {
    // A typed character first, so that the refresh reads a changed text.
    AState.PauseTiming();
    // The insertion itself isn't timed, but work it leaves for the first read is. The text grows
    // by one character per iteration.
    memo.ReplaceText(memo.SelStart(), 0, QStringLiteral("e"));
    AState.ResumeTiming();
    int sum = 0;
    // 27 reads in all go into one sum, so that a single DoNotOptimize keeps the compiler from
    // dropping them. Flags count as 0 or 1 and strings by their length.
    sum += actions.SelectionHasBold() + actions.SelectionHasItalic() + actions.SelectionHasUnderline() +
        actions.SelectionHasStrikeout() + actions.SelectionHasSubscript() + actions.SelectionHasSuperscript() +
        actions.SelectionHasCode() + actions.SelectionHasLink();
    sum += static_cast<int>(actions.SelectionFontFamily().size() + actions.SelectionFontSize() + actions.SelectionTextColor().size());
    sum += static_cast<int>(actions.CurrentBlockKind().size()) + actions.CurrentBlockKindMixed() +
        static_cast<int>(actions.CurrentBlockAlignment()) + actions.CurrentBlockAlignmentMixed() + actions.CurrentBlockIndent() +
        actions.CurrentBlockIndentMixed() + actions.CurrentBlockLevel() + actions.CurrentBlockLevelMixed() +
        static_cast<int>(actions.CurrentBlockLineSpacing()) + actions.CurrentBlockLineSpacingMixed() + actions.SelectionHasRuleBlock();
    sum += static_cast<int>(actions.CurrentTableCell().size() + actions.CurrentTableCellAddress().size());
    sum += actions.CanUndo() + actions.CanRedo() + actions.CanPaste();
    benchmark::DoNotOptimize(sum);
  }
  GMemoRefreshNs = static_cast<double>(AState.iterations());
}

void MemoParse25Times(benchmark::State& AState) {
  const QString text = MemoBenchText();
  for (auto _ : AState) {
    for (int i = 0; i < 25; ++i) {
      // A new document each time, so that nothing is kept from the read before; creating and
      // destroying it is part of the time.
      TVelRichDocument document;
      document.LoadFromMarkupText(text);
      benchmark::DoNotOptimize(document.Blocks().size());
    }
  }
}

// Both need the same unit, as the reporter divides the figures as they come and prints the refresh
// as ms.
BENCHMARK(MemoToolbarRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoParse25Times)->Unit(benchmark::kMillisecond);

// The library hands measured times to a reporter and not to the benchmark function, so the ratio
// has to be formed here.
class TMemoRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& ARuns) override {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run& run : ARuns) {
      // The name must match exactly. Arguments or repetitions add a suffix to it, and the time
      // would then no longer be picked up.
      if (run.benchmark_name() == "MemoToolbarRefresh") GMemoRefreshNs = run.GetAdjustedRealTime();
      if (run.benchmark_name() == "MemoParse25Times") GMemoParseNs = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Nothing is printed if a filter left out the reads; otherwise 12 ms against 10 ms shows as
    // 1.20x.
    if (GMemoParseNs > 0)
      std::printf("toolbar refresh / 25 reads of the text: %.2fx (goal at most 1.3x; refresh %.1f ms, goal under 30 ms)\n",
          GMemoRefreshNs / GMemoParseNs, GMemoRefreshNs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMemoRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
