// Typing into the viewer's editable document, per keystroke: the incremental text
// replacement the editor surface calls after every typed character (no HTML passed),
// against a full reload of the edited document (layout and scene), and against the peer
// measured in the same run: QTextDocument inserting the same character at the same place
// of the same document, with its layout at the same width.
//
//   cmake --preset release && cmake --build --preset release --target EditableTypingBench
//   QT_QPA_PLATFORM=offscreen build-release/bin/EditableTypingBench

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace HtmlViewer;
using TClock = std::chrono::steady_clock;

namespace {

constexpr int Paragraphs = 1000; // p, two text nodes, b and its text: 5,000 nodes
constexpr float Width = 776;

std::string Document(const std::string& AMiddleText, bool APlainMiddle = false)
{
    std::string html = "<html><body>";
    for (int i = 0; i < Paragraphs; ++i) {
        const std::string text = i == Paragraphs / 2 ? AMiddleText : "Paragraph " + std::to_string(i) + " of a mail";
        if (APlainMiddle && i == Paragraphs / 2)
            html += "<p>" + text + "</p>";
        else
            html += "<p>" + text + ", <b>with bold</b> and plain text.</p>";
    }
    return html + "</body></html>";
}

double Micros(TClock::time_point AStart)
{
    return std::chrono::duration<double, std::micro>(TClock::now() - AStart).count();
}

struct TStats {
    double Median = 0;
    double Mean = 0;
};

TStats Summarise(std::vector<double> ASamples)
{
    std::sort(ASamples.begin(), ASamples.end());
    TStats stats;
    stats.Median = ASamples[ASamples.size() / 2];
    for (const double sample : ASamples)
        stats.Mean += sample;
    stats.Mean /= static_cast<double>(ASamples.size());
    return stats;
}

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UsePinnedFontConfiguration();
    QApplication application(argc, argv);
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const std::string start = "Typing here";
    const std::string html = Document(start);

    // The viewer: one replacement per key at the end of the middle paragraph's first run.
    THtmlViewerViewport viewport;
    viewport.resize(static_cast<int>(Width) + 24, 600);
    viewport.SetEditable(true);
    viewport.LoadPreparedHtml(html, BuildHtmlLayout(html, viewport.GetDocumentViewportWidth()));
    const THtmlLayoutRun* target = nullptr;
    for (const THtmlLayoutBlock& block : viewport.FBlocks) {
        if (!block.Runs.empty() && block.Runs[0].Text.rfind(start, 0) == 0)
            target = &block.Runs[0];
    }
    if (!target) {
        std::fprintf(stderr, "the middle paragraph was not laid out\n");
        return 1;
    }
    const uint64_t node = target->SourceNodeId;
    int32_t offset = static_cast<int32_t>(start.size());
    std::vector<double> incremental;
    std::string typed = start;
    for (int k = 0; k < keys; ++k) {
        const auto started = TClock::now();
        if (!TryApplyEditableTextReplacement(viewport, { node, offset, node, offset }, "x", {}, false)) {
            std::fprintf(stderr, "replacement refused at key %d\n", k);
            return 1;
        }
        incremental.push_back(Micros(started));
        ++offset;
        typed += "x";
    }

    // The editor's road at the end of a paragraph of one run: the replacement lays out
    // only the last line, and the caret goes after the typed character (the selection
    // tokens are kept in step instead of collected again). Words wrap onto new lines, so
    // some keys also move the 500 paragraphs below.
    const std::string plainHtml = Document(start, true);
    THtmlViewerViewport tail;
    tail.resize(static_cast<int>(Width) + 24, 600);
    tail.SetEditable(true);
    tail.LoadPreparedHtml(plainHtml, BuildHtmlLayout(plainHtml, tail.GetDocumentViewportWidth()));
    const THtmlLayoutRun* plainRun = nullptr;
    for (const THtmlLayoutBlock& block : tail.FBlocks) {
        if (block.Runs.size() == 1 && block.Runs[0].Text.rfind(start, 0) == 0)
            plainRun = &block.Runs[0];
    }
    if (!plainRun) {
        std::fprintf(stderr, "the plain middle paragraph was not laid out\n");
        return 1;
    }
    const uint64_t plainNode = plainRun->SourceNodeId;
    int32_t plainOffset = static_cast<int32_t>(start.size());
    SetEditingSelectionSourceRange(tail, { plainNode, plainOffset, plainNode, plainOffset });
    const uint64_t tokenBuilds = tail.SelectionTokenBuildCount();
    std::vector<double> tailLine;
    int fastKeys = 0, shiftedKeys = 0;
    for (int k = 0; k < keys; ++k) {
        const std::string key = k % 6 == 5 ? " " : "y";
        const auto started = TClock::now();
        if (!TryApplyEditableTextReplacement(tail, { plainNode, plainOffset, plainNode, plainOffset }, key, {}, false)) {
            std::fprintf(stderr, "tail replacement refused at key %d\n", k);
            return 1;
        }
        ++plainOffset;
        SetEditingSelectionSourceRange(tail, { plainNode, plainOffset, plainNode, plainOffset });
        tailLine.push_back(Micros(started));
        fastKeys += tail.FLastLoadTrace.find("fast=True") != std::string::npos ? 1 : 0;
        shiftedKeys += tail.FLastLoadTrace.find("shifted=0 ") == std::string::npos ? 1 : 0;
    }

    // The full reload of the edited document per key (fewer keys: it is slow).
    const int reloads = std::max(1, keys / 10);
    std::vector<double> reload;
    THtmlViewerViewport reloaded;
    reloaded.resize(static_cast<int>(Width) + 24, 600);
    reloaded.SetEditable(true);
    std::string reloadText = start;
    for (int k = 0; k < reloads; ++k) {
        reloadText += "x";
        const std::string edited = Document(reloadText);
        const auto started = TClock::now();
        reloaded.LoadPreparedHtml(edited, BuildHtmlLayout(edited, reloaded.GetDocumentViewportWidth()));
        reload.push_back(Micros(started));
    }

    // The peer: QTextDocument with its layout, inserting at the same place.
    QTextDocument document;
    document.setTextWidth(Width);
    document.setHtml(QString::fromStdString(html));
    document.documentLayout();
    const int position = document.find(QString::fromStdString(start)).selectionEnd();
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    std::vector<double> peer;
    for (int k = 0; k < keys; ++k) {
        const auto started = TClock::now();
        cursor.insertText("x");
        document.size(); // the layout catches up with the insertion
        peer.push_back(Micros(started));
    }

    const TStats a = Summarise(incremental), b = Summarise(reload), c = Summarise(peer), t = Summarise(tailLine);
    std::printf("document: %d paragraphs (5,000 nodes), width %.0f px, %d keys\n", Paragraphs, Width, keys);
    std::printf("viewer incremental replacement  median %9.1f us  mean %9.1f us\n", a.Median, a.Mean);
    std::printf("viewer full reload per key      median %9.1f us  mean %9.1f us  (%d keys)\n", b.Median, b.Mean, reloads);
    std::printf("viewer tail line + caret        median %9.1f us  mean %9.1f us  (fast %d of %d keys, %d moved "
                "later blocks, %llu token collections)\n",
        t.Median, t.Mean, fastKeys, keys, shiftedKeys,
        static_cast<unsigned long long>(tail.SelectionTokenBuildCount() - tokenBuilds));
    std::printf("QTextDocument insertText        median %9.1f us  mean %9.1f us\n", c.Median, c.Mean);
    std::printf("ratio incremental / QTextDocument (median): %.2f\n", a.Median / c.Median);
    std::printf("ratio tail line / QTextDocument (median):   %.2f\n", t.Median / c.Median);
    std::printf("ratio full reload / incremental (median):   %.2f\n", b.Median / a.Median);
    std::printf("last trace: %s\n", viewport.FLastLoadTrace.c_str());
    return 0;
}
