// Hostile mail through the text paths every incoming message takes: for each kind of
// input the time at 1 MB and the ratio of the time at 1 MB to that at 512 KB (about 2
// for work linear in the length, about 4 for quadratic work), each the best of five
// runs taken alternately with the other size; beside it the same ratio of the scan
// steps counted (Core/ScanWork.h), which no load on the machine changes: where the
// time grows faster than the steps, it is the memory of the larger input (caches,
// page faults), not more work per byte. A plain program:
//
//   cmake --preset release && cmake --build --preset release --target HostileTextBench
//   build-release/bin/HostileTextBench [style]
//
// With "style" only the style kinds run. VELMORA_HOSTILE_BYTES=<n> measures at n
// bytes and n/2 in place of 1 MB (for code whose quadratic paths take minutes);
// VELMORA_HOSTILE_ONLY=<text> runs the kinds whose name holds the text (editing kinds
// too); VELMORA_HOSTILE_PARAGRAPHS=<n> edits n paragraphs and n/2 in place of 16,384;
// VELMORA_HOSTILE_COLD=1 starts each editing run with the document out of the caches.

#include "Core/ScanWork.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Net/TlsSocket.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Velmora;

// Every allocation through operator new is counted, so the editing table can show that
// the allocations grow with the paragraphs like the steps do.
#include "CountingAllocator.h"

namespace {

std::string Repeat(const std::string& AUnit, size_t ABytes, const std::string& AEnd = {})
{
    std::string text;
    text.reserve(ABytes + AEnd.size());
    while (text.size() + AUnit.size() <= ABytes)
        text += AUnit;
    return text + AEnd;
}

double Seconds(const std::function<void()>& AWork)
{
    const auto start = std::chrono::steady_clock::now();
    AWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best times of AHalf and AWhole. The machine is shared: one untimed run of the
// larger input first (the heap grows and its pages are touched once), then the two
// alternate, so that a change of load between them does not pass for growth.
std::pair<double, double> BestOfAlternating(const std::function<double()>& AHalf, const std::function<double()>& AWhole)
{
    AWhole();
    double half = 1e9;
    double whole = 1e9;
    for (int i = 0; i < 5; ++i) {
        half = std::min(half, AHalf());
        whole = std::min(whole, AWhole());
    }
    return { half, whole };
}

// The ratio of the scan steps of AWhole to those of AHalf (0 when neither counts).
double WorkRatio(const std::function<void()>& AHalf, const std::function<void()>& AWhole)
{
    const uint64_t half = Core::MeasureScanWork(AHalf);
    const uint64_t whole = Core::MeasureScanWork(AWhole);
    return half == 0 ? 0.0 : static_cast<double>(whole) / static_cast<double>(half);
}

// A line of ABytes without a line end read through the socket's line reader from a
// server on 127.0.0.1.
void ReadLongLine(size_t ABytes)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([&] {
        const int connection = accept(listener, nullptr, nullptr);
        const std::string chunk(65536, 'x');
        for (size_t sent = 0; sent < ABytes;)
            sent += static_cast<size_t>(std::max<ssize_t>(0, send(connection, chunk.data(), std::min(chunk.size(), ABytes - sent), MSG_NOSIGNAL)));
        send(connection, "\r\n", 2, MSG_NOSIGNAL);
        close(connection);
    });
    Infrastructure::TTlsSocket client;
    client.Connect("127.0.0.1", ntohs(address.sin_port), 5000, 10000);
    size_t received = 0;
    for (std::string piece; piece.empty() || piece.back() != '\n'; received += piece.size())
        piece = client.ReadLine();
    server.join();
    close(listener);
}

// ---- Editing: commands over every paragraph of a document of N paragraphs, as the
// paragraphs of a mail (inside the usual wrappers, with source line breaks between
// them). Printed: the time at 16,384 paragraphs and its ratio to 8,192.

struct TEditingCase {
    const char* Name;
    const char* Wrapper;
    std::function<bool(HtmlViewer::THtmlDomDocument&, uint64_t, uint64_t)> Command;
};

std::string ParagraphDocument(const char* AWrapper, size_t ACount)
{
    std::string html = std::string("<") + AWrapper + ">";
    for (size_t i = 0; i < ACount; ++i)
        html += "<p>Absatz " + std::to_string(i) + "</p>\n";
    return html + "</" + AWrapper + ">";
}

HtmlViewer::THtmlNode* FirstTextWith(HtmlViewer::THtmlNode* ARoot, const std::string& AText)
{
    HtmlViewer::THtmlNode* found = nullptr;
    HtmlViewer::WalkPreOrder(ARoot, [&](HtmlViewer::THtmlNode* ANode) {
        if (found == nullptr && ANode->Kind == HtmlViewer::hnText && ANode->Text == AText)
            found = ANode;
        return found == nullptr;
    });
    return found;
}

// VELMORA_HOSTILE_COLD=1: each editing run starts with the document out of the caches.
const bool EvictCaches = std::getenv("VELMORA_HOSTILE_COLD") != nullptr;

// One run of the command on a fresh document (its parsing not timed).
double EditingSeconds(const TEditingCase& ACase, const std::string& AHtml, size_t AParagraphs, uint64_t* ASteps = nullptr,
    uint64_t* AAllocations = nullptr)
{
    auto document = HtmlViewer::THtmlDomDocument::Parse(AHtml);
    const uint64_t first = FirstTextWith(document->Root(), "Absatz 0")->NodeId;
    const uint64_t last = FirstTextWith(document->Root(), "Absatz " + std::to_string(AParagraphs - 1))->NodeId;
    if (EvictCaches) {
        // The parse leaves the last part of the document in the caches, a larger share
        // of a smaller document; writing a buffer larger than the last-level cache first
        // starts both sizes from memory, as a command on a mail parsed a while ago does.
        static std::vector<char> buffer(96u << 20);
        for (size_t i = 0; i < buffer.size(); i += 64)
            buffer[i] = static_cast<char>(buffer[i] + 1);
    }
    const uint64_t steps = Core::ScanWorkSteps;
    const uint64_t allocations = BenchAllocator::Count();
    const auto start = std::chrono::steady_clock::now();
    if (!ACase.Command(*document, first, last))
        std::printf("  (%s refused)\n", ACase.Name);
    if (ASteps != nullptr)
        *ASteps = Core::ScanWorkSteps - steps;
    if (AAllocations != nullptr)
        *AAllocations = BenchAllocator::Count() - allocations;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintEditingCases(const char* AOnly)
{
    using HtmlViewer::THtmlDomDocument;
    auto bullets = [](THtmlDomDocument& d, uint64_t s, uint64_t e) { return d.ToggleListById(s, 0, e, 1, HtmlViewer::helkBullet); };
    auto query = [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
        HtmlViewer::THtmlEditorListKind kind = HtmlViewer::helkMixed;
        return d.QueryListKindById(s, 0, e, 1, kind);
    };
    auto heading = [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
        return d.ApplyParagraphStyleById(s, 0, e, 1, HtmlViewer::hepsHeading2);
    };
    const std::vector<TEditingCase> cases {
        {"editing: bullets on, paragraphs in body", "body", bullets},
        {"editing: bullets on and off, paragraphs in a div", "div",
            [&](THtmlDomDocument& d, uint64_t s, uint64_t e) { return bullets(d, s, e) && bullets(d, s, e); }},
        {"editing: bullets on, paragraphs in a blockquote", "blockquote", bullets},
        {"editing: list kind, paragraphs in a div", "div", query},
        {"editing: heading 2, paragraphs in a div", "div", heading},
    };
    const char* count = std::getenv("VELMORA_HOSTILE_PARAGRAPHS");
    const size_t paragraphs = count != nullptr ? std::max<size_t>(2, std::strtoul(count, nullptr, 10)) : 16384;
    std::printf("%-55s %12s %8s %8s %8s  (%zu paragraphs)\n", "editing", "time (ms)", "ratio", "steps", "allocs",
        paragraphs);
    for (const TEditingCase& c : cases) {
        if (AOnly != nullptr && std::strstr(c.Name, AOnly) == nullptr)
            continue;
        const std::string halfHtml = ParagraphDocument(c.Wrapper, paragraphs / 2);
        const std::string wholeHtml = ParagraphDocument(c.Wrapper, paragraphs);
        const auto [half, whole] = BestOfAlternating([&] { return EditingSeconds(c, halfHtml, paragraphs / 2); },
            [&] { return EditingSeconds(c, wholeHtml, paragraphs); });
        uint64_t halfSteps = 0;
        uint64_t wholeSteps = 0;
        uint64_t halfAllocations = 0;
        uint64_t wholeAllocations = 0;
        EditingSeconds(c, halfHtml, paragraphs / 2, &halfSteps, &halfAllocations);
        EditingSeconds(c, wholeHtml, paragraphs, &wholeSteps, &wholeAllocations);
        auto ratio = [](uint64_t AHalf, uint64_t AWhole) {
            return AHalf == 0 ? 0.0 : static_cast<double>(AWhole) / static_cast<double>(AHalf);
        };
        std::printf("%-55s %12.1f %8.2f %8.2f %8.2f\n", c.Name, whole * 1000, whole / std::max(half, 1e-9),
            ratio(halfSteps, wholeSteps), ratio(halfAllocations, wholeAllocations));
    }
}

struct TKind {
    const char* Name;
    std::function<std::string(size_t)> Make;
    std::function<void(const std::string&)> Run;
};

// Parses the mail, builds its style sheet and styles every element, as the viewer does.
void StyleMail(const std::string& AHtml)
{
    auto document = HtmlViewer::THtmlDomDocument::Parse(AHtml);
    auto sheet = HtmlViewer::BuildDocumentStylesheet(AHtml, 800);
    HtmlViewer::THtmlComputedStyleMap map;
    map.Build(document->Root(), HtmlViewer::DefaultResolvedStyle(), sheet.get());
}

// A style element of nested pseudo-classes, half the bytes, over paragraphs.
std::string NestedSelectorMail(const std::string& AOpen, size_t ABytes)
{
    const size_t levels = ABytes / 2 / (AOpen.size() + 1);
    return "<style>" + Repeat(AOpen, levels * AOpen.size()) + "b" + std::string(levels, ')') + "{color:red}</style>"
        + Repeat("<p>x</p>", ABytes / 2);
}

// A rule whose selector uses sibling combinators over one long list of siblings.
std::string SiblingMail(const std::string& ASelector, const std::string& AUnit, size_t ABytes)
{
    return "<style>" + ASelector + "{color:#123456}</style><div>" + Repeat(AUnit, ABytes) + "</div>";
}

// Half the bytes universal rules that match nearly everything, half elements.
std::string UniversalRulesMail(size_t ABytes)
{
    std::string html = "<style>";
    for (int i = 0; html.size() < ABytes / 2; ++i)
        html += "*:not(.c" + std::to_string(i) + "){color:#" + std::to_string(100000 + i % 900000) + "}";
    html += "</style><div>";
    for (int i = 0; html.size() < ABytes; ++i)
        html += "<p class=c" + std::to_string(i % 7) + ">x</p>";
    return html + "</div>";
}

// A style attribute of custom properties, each defined by the one before.
std::string VariableChainMail(size_t ABytes)
{
    std::string block = "--v0:1px;";
    int i = 1;
    for (; block.size() < ABytes; ++i)
        block += "--v" + std::to_string(i) + ":var(--v" + std::to_string(i - 1) + ");";
    return "<div style=\"" + block + "padding-left:var(--v" + std::to_string(i - 1) + ")\">x</div>";
}

void AddStyleKinds(std::vector<TKind>& AKinds)
{
    AKinds.push_back({ "style: nested :not( in one selector", [](size_t n) { return NestedSelectorMail(":not(", n); }, StyleMail });
    AKinds.push_back({ "style: nested :is( in one selector", [](size_t n) { return NestedSelectorMail(":is(a,", n); }, StyleMail });
    AKinds.push_back({ "style: h1 ~ p over many p", [](size_t n) { return SiblingMail("h1 ~ p", "<p>x</p>", n); }, StyleMail });
    AKinds.push_back({ "style: h1 ~ p ~ p over many p", [](size_t n) { return SiblingMail("h1 ~ p ~ p", "<p>x</p>", n); }, StyleMail });
    AKinds.push_back({ "style: .q ~ p over many p", [](size_t n) { return SiblingMail(".q ~ p", "<p class=r>x</p>", n); }, StyleMail });
    AKinds.push_back({ "style: p + p + p over many p", [](size_t n) { return SiblingMail("p + p + p", "<p>x</p>", n); }, StyleMail });
    AKinds.push_back({ "style: *:not(.cN) rules over many elements", UniversalRulesMail, StyleMail });
    AKinds.push_back({ "style: var() chain in a style attribute", VariableChainMail, StyleMail });
}

}

int main(int AArgumentCount, char** AArguments)
{
    // The untimed first run is meant to leave the heap grown and its pages touched. By
    // default the C library gives freed memory back to the system at once (the top of
    // the heap above 128 KB, and every block above the mapping threshold), so each run
    // of a large input faulted in fresh pages again, and the time of those faults grew
    // faster than the input on this virtual machine (up to 3x per doubling for work that
    // counts exactly 2x). Freed memory now stays with the process.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    auto plainText = [](const std::string& AText) { Domain::HtmlToPlainText(AText); };
    auto parse = [](const std::string& AText) { HtmlViewer::ParseHtmlTree(AText, HtmlViewer::hpmFullFidelity); };
    std::vector<TKind> kinds {
        {"text repair count: one word with many \"?\"", [](size_t n) { return Repeat("abcd?", n); },
            [](const std::string& AText) { Domain::CountMisdecodedCharacters(AText); }},
        {"text repair: one word with many \"?\"", [](size_t n) { return Repeat("F?r?", n); },
            [](const std::string& AText) { Domain::RepairMisdecodedText(AText); }},
        {"plain text: unclosed <a aria-hidden=\"true\">", [](size_t n) { return Repeat("<a aria-hidden=\"true\">", n); }, plainText},
        {"plain text: \"<a b \" with one final \">\"", [](size_t n) { return Repeat("<a b ", n, ">"); }, plainText},
        {"plain text: \"<style \" repeated", [](size_t n) { return Repeat("<style ", n); }, plainText},
        {"plain text: \"<!--\" repeated", [](size_t n) { return Repeat("<!--", n); }, plainText},
        {"plain text: no-break spaces", [](size_t n) { return Repeat("\xC2\xA0", n); }, plainText},
        {"plain text: ordinary body", [](size_t n) { return Repeat("<p>Hallo&nbsp;Welt, <b>wie</b> geht es?</p>\r\n", n); }, plainText},
        {"plain text: \"&#\" repeated", [](size_t n) { return Repeat("&#", n, ";"); }, plainText},
        {"windows-1252 rewrite: one long Content-Type line",
            [](size_t n) { return "Content-Type: text/html; name=\"" + std::string(n, 'x') + "\"\r\n\r\nx"; },
            [](const std::string& AText) { Domain::ForceWindows1252Charset(AText); }},
        {"HTML parser: attributes of one tag", [](size_t n) {
             std::string html = "<p";
             for (size_t i = 0; html.size() < n; ++i)
                 html += " a" + std::to_string(i) + "=1";
             return html + ">x</p>";
         }, parse},
        {"HTML parser: fostered nodes", [](size_t n) { return "<table><tr>" + Repeat("<div>d</div>", n) + "</tr></table>"; }, parse},
        {"IMAP delta reader: FETCH lines", [](size_t n) {
             return Repeat("* 1 FETCH (FLAGS (\\Seen $druid7 fluid) UID 5 MODSEQ (40))\n", n);
         }, [](const std::string& AText) {
             std::vector<std::string> lines;
             for (size_t start = 0, end; (end = AText.find('\n', start)) != std::string::npos; start = end + 1)
                 lines.push_back(AText.substr(start, end - start));
             Infrastructure::ParseImapDelta(lines);
         }},
        {"XML placeholders: restore", [](size_t n) { return Repeat("__VELMORA_UTF32__VELMORA_UTF32_01F600__", n); },
            [](const std::string& AText) { Infrastructure::RestoreAstralPlaceholders(AText); }},
        {"TLS line reader: one line without line end (x64)", [](size_t n) { return std::string(std::to_string(64 * n)); },
            [](const std::string& AText) { ReadLongLine(std::stoul(AText)); }},
    };
    if (AArgumentCount > 1 && std::strcmp(AArguments[1], "style") == 0)
        kinds.clear();
    AddStyleKinds(kinds);
    const char* bytes = std::getenv("VELMORA_HOSTILE_BYTES");
    const size_t megabyte = bytes != nullptr ? std::strtoul(bytes, nullptr, 10) : 1024 * 1024;
    std::printf("%-55s %12s %8s %8s  (%zu bytes)\n", "input", "1 MB (ms)", "ratio", "steps", megabyte);
    const char* only = std::getenv("VELMORA_HOSTILE_ONLY");
    for (const TKind& kind : kinds) {
        if (only != nullptr && std::strstr(kind.Name, only) == nullptr)
            continue;
        const std::string half = kind.Make(megabyte / 2);
        const std::string whole = kind.Make(megabyte);
        const auto [halfTime, wholeTime] = BestOfAlternating([&] { return Seconds([&] { kind.Run(half); }); },
            [&] { return Seconds([&] { kind.Run(whole); }); });
        const double steps = WorkRatio([&] { kind.Run(half); }, [&] { kind.Run(whole); });
        std::printf("%-55s %12.1f %8.2f %8.2f\n", kind.Name, wholeTime * 1000, wholeTime / std::max(halfTime, 1e-9), steps);
        std::fflush(stdout);
    }
    PrintEditingCases(only);
    return 0;
}
