// Report templates per row: VrEvaluateTemplate over 10,000 rows x 10 texts with two
// bracketed parts each, in three passes (600,000 part evaluations), against the same parts
// compiled once in advance and evaluated, formatted and joined in the same run.
// Goal: at most 1.3x the precompiled time.
//
//   cmake --preset release && cmake --build build-release --target ReportTemplateBench
//   build-release/bin/ReportTemplateBench

#include "velReport/Data/DataSources.h"
#include "velReport/Data/Expressions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace velReport;

namespace {

using Clock = std::chrono::steady_clock;

// Times VrEvaluateTemplate against two hand-written loops over the same rows and texts: one uses
// parts compiled ahead, the other splits and compiles them on each call. The context answers a
// field name with the value in the row its public Row names, so the loops set Row before they
// evaluate. Each loop adds up the lengths of its outputs, which keeps the work from being
// optimised away and lets the sums be compared at the end. Five runs take the three loops in turn,
// and the medians are printed.
class TBenchRowContext : public TvrExpressionContext {
 public:
  explicit TBenchRowContext(const TvrDataTable& table) : FTable(table) {}
  int Row = 0;
  bool ResolveName(const std::string& name, TvrValue& value) override {
    // "Posten." has 7 characters, so a name needs at least 8 to hold a field after it:
    // "Posten.Menge" passes and leaves "Menge", the bare prefix fails. False tells the caller that
    // the name isn't known here, as does a field the table lacks.
    if (name.size() < 8 || name.compare(0, 7, "Posten.") != 0) return false;
    int field = FTable.FieldIndex(std::string_view(name).substr(7));
    if (field < 0) return false;
    value = FTable.Value(Row, field);
    return true;
  }

 private:
  // Only a reference, so the table has to outlive the context.
  const TvrDataTable& FTable;
};

// Takes a copy, so the caller's list keeps its order. Five values give index 2, the middle one; an
// even count gives the upper of the two middle ones. The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int Rows = 10000, Passes = 3;
  TvrMemoryDataSource source("Posten");
  source.AddField("Name", nftText).AddField("Betrag", nftDecimal).AddField("Menge", nftInteger).AddField("Datum", nftDate);
  // Values follow the order of the AddField calls. Row 1000 gets the amount 12345000 % 10000000 =
  // 2345000, the quantity 1000 % 17 = 14 and the date 45000 + 200 = 45200. Quantities run from 0
  // to 16, so the IF text below takes both of its branches.
  for (int r = 0; r < Rows; ++r)
    source.AddRow({"Kunde " + std::to_string(r), TvrCurrencyArg{int64_t{r} * 12345 % 10000000}, r % 17, 45000.0 + r % 400});
  TvrDataTable table(source);
  // Each text needs exactly two bracketed parts, because the printed number of evaluations
  // multiplies by 2.
  const std::vector<std::string> texts = {
      "Kunde: [Posten.Name] ([Posten.Menge])",
      "Betrag: [FORMAT(Posten.Betrag, '#,##0.00')] €, Menge [Posten.Menge]",
      "[Posten.Datum] bis [Posten.Datum + 30]",
      "Summe [Posten.Betrag * Posten.Menge] / [Posten.Menge + 1]",
      "[UPPER(Posten.Name)]: [IF(Posten.Menge > 8, 'viel', 'wenig')]",
      "Nr. [Posten.Menge mod 5] von [Posten.Name]",
      "[FORMATDATE(Posten.Datum, 'dd.mm.yyyy')] - [Posten.Betrag]",
      "Rabatt [ROUND(Posten.Betrag * 0.03, 2)] ([Posten.Menge])",
      "[LEFT(Posten.Name, 5)]...[RIGHT(Posten.Name, 3)]",
      "[Posten.Name & '/' & Posten.Menge] am [Posten.Datum]"};
  // The peer: parts split and compiled once.
  struct TPrepared {
    std::vector<TvrTextPart> Parts;
    // Runs parallel to Parts: the entry at k belongs to part k, and null marks literal text.
    std::vector<std::unique_ptr<TvrExpression>> Compiled;
  };
  std::vector<TPrepared> prepared(texts.size());
  for (size_t t = 0; t < texts.size(); ++t) {
    prepared[t].Parts = VrSplitTextParts(texts[t]);
    for (const TvrTextPart& part : prepared[t].Parts)
      prepared[t].Compiled.push_back(part.IsExpression ? std::make_unique<TvrExpression>(part.Text) : nullptr);
  }
  TBenchRowContext context(table);
  size_t oursSize = 0, peerSize = 0, uncachedSize = 0;
  std::vector<double> ours, peer, uncached;
  // The three loops alternate within a run, so a slow spell of the machine is less likely to hit
  // just one of them.
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    for (int pass = 0; pass < Passes; ++pass)
      for (int r = 0; r < Rows; ++r) {
        context.Row = r;
        for (const std::string& text : texts) oursSize += VrEvaluateTemplate(text, &context, "").size();
      }
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    for (int pass = 0; pass < Passes; ++pass)
      for (int r = 0; r < Rows; ++r) {
        context.Row = r;
        for (const TPrepared& p : prepared) {
          std::string out;
          // Literal parts are appended as they stand. Expressions are formatted with the same
          // empty format that VrEvaluateTemplate gets above, so that the outputs can match.
          for (size_t k = 0; k < p.Parts.size(); ++k)
            out += p.Compiled[k] ? VrFormatValue(p.Compiled[k]->Evaluate(&context), "") : p.Parts[k].Text;
          peerSize += out.size();
        }
      }
    peer.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // For comparison: every part split and compiled anew on every call.
    start = Clock::now();
    for (int pass = 0; pass < Passes; ++pass)
      for (int r = 0; r < Rows; ++r) {
        context.Row = r;
        for (const std::string& text : texts) {
          std::string out;
          // The list returned by the split lives until the loop ends, so part stays valid, while
          // each compiled expression is dropped right after its evaluation.
          for (const TvrTextPart& part : VrSplitTextParts(text))
            out += part.IsExpression ? VrFormatValue(TvrExpression(part.Text).Evaluate(&context), "") : part.Text;
          uncachedSize += out.size();
        }
      }
    uncached.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // "agree" means that the three sums of output lengths are equal. The count is 10000 * 10 * 2 * 3
  // = 600000.
  std::printf("templates: %d rows x %zu texts x %d passes (%d part evaluations), outputs %s\n", Rows, texts.size(),
              Passes, Rows * static_cast<int>(texts.size()) * 2 * Passes,
              oursSize == peerSize && peerSize == uncachedSize ? "agree" : "DIFFER");
  std::printf("  VrEvaluateTemplate %.1f ms, precompiled parts %.1f ms\n", Median(ours), Median(peer));
  // A ratio of two medians, not the median of the ratios of single runs.
  std::printf("  ratio VrEvaluateTemplate / precompiled: %.2f (goal: at most 1.30)\n", Median(ours) / Median(peer));
  std::printf("  compiling every part on every call instead: %.1f ms (%.2f x precompiled)\n", Median(uncached),
              Median(uncached) / Median(peer));
  return 0;
}
