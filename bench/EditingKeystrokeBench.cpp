// Editing per keystroke on a document of some 5,000 nodes: typing a character, deleting
// one with Backspace, and Enter, each at a caret in the middle of the document, against
// a bare SetNodeText on the same text node (the floor of any text edit). After every
// command the caret node and a node far from it are looked up by id, the way the
// editor surface resolves its selection: the look-up must stay O(1) after edits, so
// the bench prints its time and how often the id index was rebuilt.
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/EditingKeystrokeBench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Text/Utf16Units.h"

using namespace HtmlViewer;
using Clock = std::chrono::steady_clock;

namespace {

std::string GenerateDocument(int AParagraphs)
{
    std::string html = "<html><body>";
    for (int i = 0; i < AParagraphs; ++i) {
        html += "<p>Paragraph " + std::to_string(i) + " of a long mail, <b>with bold</b> and plain text.</p>";
    }
    html += "</body></html>";
    return html;
}

int CountNodes(THtmlNode* ARoot)
{
    int count = 0;
    WalkPreOrder(ARoot, [&](THtmlNode*) {
        ++count;
        return true;
    });
    return count;
}

THtmlNode* MiddleText(THtmlDomDocument& ADocument)
{
    const std::vector<THtmlNode*> texts = ADocument.EditableTextNodes();
    return texts[texts.size() / 2];
}

struct TStats {
    double MeanUs = 0;
    double MedianUs = 0;
    double P99Us = 0;
    double MaxUs = 0;
};

TStats Summarise(std::vector<double> ASamples)
{
    TStats stats;
    if (ASamples.empty())
        return stats;
    double sum = 0;
    for (double sample : ASamples)
        sum += sample;
    std::sort(ASamples.begin(), ASamples.end());
    stats.MeanUs = sum / static_cast<double>(ASamples.size());
    stats.MedianUs = ASamples[ASamples.size() / 2];
    stats.P99Us = ASamples[ASamples.size() * 99 / 100];
    stats.MaxUs = ASamples.back();
    return stats;
}

double MicrosecondsSince(Clock::time_point AStart)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - AStart).count();
}

struct TRun {
    std::vector<double> Command;
    std::vector<double> Lookup;
};

// Looks up the caret node and a far node by id, timing both together.
void TimeLookups(THtmlDomDocument& ADocument, uint64_t ACaretId, uint64_t AFarId, TRun& ARun, long& AMisses)
{
    const auto start = Clock::now();
    const THtmlNode* caret = ADocument.FindNodeById(ACaretId);
    const THtmlNode* far = ADocument.FindNodeById(AFarId);
    ARun.Lookup.push_back(MicrosecondsSince(start) * 1000.0 / 2.0);
    AMisses += (caret == nullptr || far == nullptr) ? 1 : 0;
}

}

int main()
{
    const int rounds = 1000;
    const std::string html = GenerateDocument(1000);
    long misses = 0;

    // Typing, then deleting what was typed.
    auto document = ParseHtmlDocument(html);
    const int nodes = CountNodes(document->Root());
    const uint64_t farId = document->EditableTextNodes().front()->NodeId;
    const uint64_t rebuildsBefore = document->NodeIndexRebuildCount();
    THtmlNode* caret = MiddleText(*document);
    int offset = 5;
    TRun insert;
    TRun erase;
    TRun enter;
    TRun bare;
    for (int i = 0; i < rounds; ++i) {
        THtmlNode* next = nullptr;
        int nextOffset = 0;
        const auto start = Clock::now();
        const bool ok = document->ReplaceEditorRangeById(caret->NodeId, offset, caret->NodeId, offset, "x", next,
            nextOffset);
        insert.Command.push_back(MicrosecondsSince(start));
        if (!ok) {
            std::fprintf(stderr, "insert failed\n");
            return 1;
        }
        caret = next;
        offset = nextOffset;
        TimeLookups(*document, caret->NodeId, farId, insert, misses);
    }
    for (int i = 0; i < rounds; ++i) {
        THtmlNode* next = nullptr;
        int nextOffset = 0;
        const auto start = Clock::now();
        const bool ok = document->DeleteAtById(caret->NodeId, offset, true, next, nextOffset);
        erase.Command.push_back(MicrosecondsSince(start));
        if (!ok) {
            std::fprintf(stderr, "delete failed\n");
            return 1;
        }
        caret = next;
        offset = nextOffset;
        TimeLookups(*document, caret->NodeId, farId, erase, misses);
    }
    // Enter at the caret, typing on in the new paragraph.
    for (int i = 0; i < rounds; ++i) {
        THtmlNode* next = nullptr;
        int nextOffset = 0;
        const auto start = Clock::now();
        const bool ok = document->InsertParagraphBreakById(caret->NodeId, offset, caret->NodeId, offset, next,
            nextOffset);
        enter.Command.push_back(MicrosecondsSince(start));
        if (!ok) {
            std::fprintf(stderr, "enter failed at round %d, offset %d of \"%s\"\n", i, offset, caret->Text.c_str());
            return 1;
        }
        caret = next;
        offset = std::min(nextOffset + 3, Utf16Size(caret->Text));
        TimeLookups(*document, caret->NodeId, farId, enter, misses);
    }
    const uint64_t rebuilds = document->NodeIndexRebuildCount() - rebuildsBefore;
    const int nodesAfter = CountNodes(document->Root());

    // The floor: SetNodeText on one text node, alternating two texts.
    THtmlNode* text = MiddleText(*document);
    const std::string a = text->Text + "x";
    const std::string b = text->Text;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        document->SetNodeText(text, (i % 2) == 0 ? a : b);
        bare.Command.push_back(MicrosecondsSince(start));
        TimeLookups(*document, text->NodeId, farId, bare, misses);
    }

    const TStats floor = Summarise(bare.Command);
    std::printf("Editing per keystroke: %d nodes at the start, %d after %d Enters; caret in the middle\n", nodes,
        nodesAfter, rounds);
    std::printf("%-24s %9s %9s %9s %9s %14s %11s\n", "command", "mean us", "median us", "p99 us", "max us",
        "x SetNodeText", "look-up ns");
    auto row = [&](const char* name, const TRun& run) {
        const TStats stats = Summarise(run.Command);
        const TStats lookup = Summarise(run.Lookup);
        std::printf("%-24s %9.2f %9.2f %9.2f %9.2f %14.1f %11.1f\n", name, stats.MeanUs, stats.MedianUs,
            stats.P99Us, stats.MaxUs, floor.MeanUs > 0 ? stats.MeanUs / floor.MeanUs : 0.0, lookup.MeanUs);
    };
    row("insert a character", insert);
    row("delete one (Backspace)", erase);
    row("Enter", enter);
    row("bare SetNodeText", bare);
    std::printf("id index rebuilds during %d edits: %llu; failed look-ups: %ld\n", rounds * 4,
        static_cast<unsigned long long>(rebuilds), misses);
    // For comparison: a first look-up that has to rebuild the index from the tree.
    std::vector<double> rebuilt;
    for (int i = 0; i < 100; ++i) {
        const auto start = Clock::now();
        document->RebuildNodeIndex();
        misses += document->FindNodeById(farId) == nullptr ? 1 : 0;
        rebuilt.push_back(MicrosecondsSince(start));
    }
    std::printf("a look-up behind a rebuild of the index (%d nodes): %.2f us mean\n", nodesAfter,
        Summarise(rebuilt).MeanUs);
    // The maximum also catches the moments the process was not running at all, so the
    // verdict is taken on the 99th percentile.
    const bool within = Summarise(insert.Command).P99Us < 2000 && Summarise(erase.Command).P99Us < 2000
        && Summarise(enter.Command).P99Us < 2000;
    std::printf("every keystroke under 2 ms (99th percentile): %s\n", within ? "yes" : "no");
    return misses == 0 ? 0 : 1;
}
