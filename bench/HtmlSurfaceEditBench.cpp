// The HTML editor surface against headless Chromium's contenteditable, in one run:
//
// 1. Typing: 1,000 characters typed one key at a time at a caret in a reply of about
//    5,000 nodes and 1 MB (a short new paragraph above a long quote). Ours: each key is a
//    key event on the surface's editing canvas; per key the sum of LastEditModelMs,
//    LastEditHtmlMs, LastEditViewportMs and LastEditSelectionMs, p50 and p99, and the
//    number of full viewer loads while typing (goal: none). Chromium: the same document
//    with a contenteditable body in one chromium-headless-shell driven over the DevTools
//    pipe; per key the round trip of Input.insertText. Goal p50 <= 2x Chromium's, p99 < 16 ms.
//    The typing row's key events are not Chromium's road: Input.insertText is the road of
//    text an input method commits, which the next part times like for like.
// 1b. A character committed by an input method (a dead key's "é", ibus, fcitx) in the
//    same 1 MB reply, 200 at the caret above the quote and 200 20 characters into quoted
//    paragraphs: ours, a QInputMethodEvent with the commit string sent to the editing canvas,
//    timed to the end of the repaint it asks for (the event loop turned until it is done),
//    beside a plain key timed the same way, and a composition whose dead key is shown as
//    marked text first (the marked text's repaint, then its commit's); Chromium:
//    Input.insertText at the same places. p50 and p99; goal as a plain key, under 8 ms.
// 1c. Keys typed into a quote inside the quoted mail (a thread: the mail answered quotes an
//    earlier one), laid out as one unit from its nested HTML, in replies of 100 KB and 1 MB:
//    200 plain keys, each timed to the end of the repaint, 20 characters into a further
//    paragraph of the inner quote each round; p50, p99 and the viewer reloads (goal: none,
//    and no growth with the reply's length).
// 2. Enter, bold over a selected word and a paste of a 10 KB fragment, each in documents
//    of 100 KB and 1 MB, median of 15. Ours: the surface's wall time for the command
//    (model, HTML, viewer, selection). Chromium: execCommand insertParagraph, bold and
//    insertHTML timed in the page with performance.now(), a layout forced by reading
//    offsetHeight before the clock stops. Goal <= 3x. The event loop turns once between
//    two commands (untimed), as it does between a user's and between the peer's calls.
// 3. Inside the quote: Enter, Backspace, a typed character and bold at four places of the
//    quoted part of the same documents: in the first, a middle and the last paragraph
//    (20 characters into its text) and at a middle paragraph's end. Each command and place
//    has a document of its own, loaded once, and a fresh paragraph each of its 15 rounds
//    (every second one from the place on, so that no round meets an earlier one's edit).
//    Backspace stands at the paragraph's start (it joins two quoted paragraphs; at the first
//    place in the second paragraph) and at the end place deletes the last character; bold
//    covers six characters ("Ende." at the end place). Chromium: execCommand
//    insertParagraph, delete, insertText and bold at the same places, timed as in 2.
// 4. Enter splitting a paragraph of the body: above and below the quote, and in the reply
//    without its quote at its first, a middle and its last paragraph; the first command
//    after the load (each round loads afresh), and a second split after a letter typed
//    elsewhere. Chromium: execCommand insertParagraph at the same places, timed as in 2.
//    Each figure comes with the fastest and the slowest of its loads and the machine's load:
//    on a busy machine one run's ratio can be several times another's.
// 5. The first Enter in a reply shown a second time (the same mail replied to twice, a draft
//    opened again), in replies of 20 KB and 100 KB (a reply of 1 MB has a scene too large
//    for the cache to keep): each round a reply of its own is loaded into a surface and
//    split above the quote, then loaded into a second surface, which takes the scene the
//    first laid out from the scene cache, and split at the same place. The median of each,
//    their ratio (the peer is the first showing), and how many blocks the layout kernel
//    placed for each split, against the reply's blocks.
//
//   cmake --preset release && cmake --build --preset release --target HtmlSurfaceEditBench -j6
//   build-release/bin/HtmlSurfaceEditBench [--no-chromium] [--typing-only | --input-method-only | --nested-quote-only | --commands-only | --quote-only | --splits-only | --reload-only]
//   build-release/bin/HtmlSurfaceEditBench --profile enter|bold|paste|type|sequence|split-above|split-below|end-above|later-above|later-below [rounds]
//
// --profile repeats one command in one loaded 1 MB reply (for perf record): Enter at the
// same caret, bold over the first word of a further paragraph each round, a letter typed into
// a further quoted paragraph each round, or the paste at the same place (in the reply loaded
// again every fourth round);
// "sequence" times the paste after an Enter and a bold, as the commands part does;
// "split-above" and "split-below" split the greeting above or the closing below the quote
// of the body splits' reply ("end-above": Enter at the greeting's end), undone between two
// rounds; "later-above" and "later-below" time the body splits' second split; it prints the median and the
// slowest round.
//
// VELMORA_BENCH_TRACE=1 also prints the viewer's trace of the last keystroke.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlBenchSupport.h"
#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Velmora::BenchSupport::LongQuotedReply;
using Velmora::BenchSupport::Percentile;
using velRichEditor::TVelHtmlEditorSurface;

constexpr int kBenchWidth = 1024;
constexpr int kBenchHeight = 900;

// Elements and the text nodes around their tags: a start tag opens an element and the text
// after a start or end tag is a text node.
int BenchNodeCount(const std::string& AHtml) {
  int count = 0;
  for (size_t i = 0; i + 1 < AHtml.size(); ++i) {
    if (AHtml[i] != '<') continue;
    if (AHtml[i + 1] != '/') ++count;
    const size_t close = AHtml.find('>', i);
    if (close != std::string::npos && close + 1 < AHtml.size() && AHtml[close + 1] != '<') ++count;
  }
  return count;
}

std::string BenchFragment() {
  std::string html;
  for (int i = 0; html.size() < 10 * 1024; ++i)
    html += "<p>Eingef\xC3\xBCgter Absatz " + std::to_string(i) + " mit <i>kursivem</i> Text und mehr W\xC3\xB6rtern.</p>";
  return html;
}

HtmlViewer::THtmlNode* BenchTextNode(TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

// The surface at the bench's size with AHtml loaded and shown (a turn of the event loop
// paints it) before a key can come, as the page is before the peer's first command.
void BenchShowLoaded(TVelHtmlEditorSurface& ASurface, const std::string& AHtml) {
  ASurface.resize(kBenchWidth, kBenchHeight);
  ASurface.show();
  ASurface.LoadHtmlDocument(QString::fromStdString(AHtml));
  QCoreApplication::processEvents();
}

void BenchKey(QWidget* ACanvas, int AKey, const QString& AText) {
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
  QCoreApplication::sendEvent(ACanvas, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
  QCoreApplication::sendEvent(ACanvas, &release);
}

const QString kBenchTyped = QStringLiteral("Danke fuer die Nachricht, ich melde mich morgen dazu. ");

// Headless Chromium over the DevTools pipe: one browser for all rounds, start-up not timed.
class TBenchChromium : public Velmora::BenchSupport::TChromiumPipe {
public:
  explicit TBenchChromium(const std::filesystem::path& AFolder) : TChromiumPipe(AFolder, kBenchWidth, kBenchHeight) {}
  // The value of a script that returns a number; < 0 on failure.
  double Evaluate(const std::string& AScript) {
    const std::string reply = EvaluateReply(AScript);
    const size_t value = reply.find("\"value\":");
    return value == std::string::npos ? -1 : std::atof(reply.c_str() + value + 8);
  }
  // The round trip of one Input.insertText in ms; < 0 on failure.
  double InsertText(const std::string& AText) {
    QElapsedTimer timer;
    timer.start();
    if (Call("Input.insertText", "{\"text\":\"" + AText + "\"}", true).empty()) return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }
};

std::string BenchEditablePage(const std::filesystem::path& AFolder, const std::string& AName,
    const std::string& AHtml) {
  std::string html = AHtml;
  const size_t body = html.find("<body>");
  html.replace(body, 6, "<body contenteditable=\"true\">");
  const std::filesystem::path file = AFolder / AName;
  std::ofstream(file, std::ios::binary) << html;
  return "file://" + file.string();
}

const char* const kBenchCaretScript =
    "(()=>{const t=document.getElementById('start').firstChild;document.body.focus();"
    "const r=document.createRange();r.setStart(t,t.length);r.collapse(true);"
    "const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()";

struct TCommandTimes {
  double Enter = 0;
  double Bold = 0;
  double Paste = 0;
};

TCommandTimes SurfaceCommandTimes(const std::string& AHtml, const QString& AFragment) {
  std::vector<double> enter, bold, paste;
  // The page faults of the main thread during each Enter: memory the command touched first.
  std::vector<double> enterFaults;
  for (int round = 0; round < 15; ++round) {
    TVelHtmlEditorSurface surface;
    surface.resize(kBenchWidth, kBenchHeight);
    surface.show();
    surface.LoadHtmlDocument(QString::fromStdString(AHtml));
    HtmlViewer::THtmlNode* start = BenchTextNode(surface, "Hallo Max");
    const int length = HtmlViewer::Utf16Size(start->Text);
    surface.SetSelectionSourceRange({start->NodeId, length, start->NodeId, length});
    QWidget* canvas = surface.Viewport()->Canvas();
    QElapsedTimer timer;
    timer.start();
    const std::uint64_t loads = surface.ViewportHtmlSerial();
    rusage usageBefore{}, usageAfter{};
    ::getrusage(RUSAGE_THREAD, &usageBefore);
    BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    enter.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ::getrusage(RUSAGE_THREAD, &usageAfter);
    enterFaults.push_back(static_cast<double>(usageAfter.ru_minflt - usageBefore.ru_minflt));
    if (round == 0)
      std::printf("  surface Enter phases: model %.2f ms, html %.2f ms, viewer %.2f ms, selection %.2f ms, "
                  "viewer reloads %llu\n",
          surface.LastEditModelMs(), surface.LastEditHtmlMs(), surface.LastEditViewportMs(),
          surface.LastEditSelectionMs(), static_cast<unsigned long long>(surface.ViewportHtmlSerial() - loads));
    if (round == 0 && std::getenv("VELMORA_BENCH_TRACE"))
      std::printf("  Enter viewer trace: %s; paint layers: %s\n", surface.Viewport()->FLastLoadTrace.c_str(),
          surface.Viewport()->FLastPaintLayersTrace.c_str());

    // The event loop turns between two commands, as it does between a user's (and between
    // the peer's evaluations): what the program leaves for an idle turn is done there.
    QCoreApplication::processEvents();
    HtmlViewer::THtmlNode* word = BenchTextNode(surface, "Absatz 7 ");
    surface.SetSelectionSourceRange({word->NodeId, 0, word->NodeId, 6});
    timer.restart();
    surface.SetSelectionBold(true);
    bold.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

    QCoreApplication::processEvents();
    HtmlViewer::THtmlNode* target = BenchTextNode(surface, "Absatz 3 ");
    surface.SetSelectionSourceRange({target->NodeId, 2, target->NodeId, 2});
    timer.restart();
    surface.PasteHtmlFragment(AFragment);
    paste.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("  surface Enter page faults (median): %.0f\n", Percentile(enterFaults, 0.5));
  return {Percentile(enter, 0.5), Percentile(bold, 0.5), Percentile(paste, 0.5)};
}

TCommandTimes ChromiumCommandTimes(TBenchChromium& AChromium, const std::string& AUrl, const std::string& AFragment) {
  std::vector<double> enter, bold, paste;
  std::string fragment;
  for (char ch : AFragment) {
    if (ch == '\'' || ch == '\\') fragment += '\\';
    fragment += ch;
  }
  for (int round = 0; round < 15; ++round) {
    if (!AChromium.Load(AUrl)) return {};
    AChromium.Evaluate(kBenchCaretScript);
    enter.push_back(AChromium.Evaluate(
        "(()=>{const t=performance.now();document.execCommand('insertParagraph');"
        "void document.body.offsetHeight;return performance.now()-t;})()"));
    AChromium.Evaluate(
        "(()=>{const p=[...document.querySelectorAll('blockquote p')][7].firstChild;const r=document.createRange();"
        "r.setStart(p,0);r.setEnd(p,6);const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
    bold.push_back(AChromium.Evaluate(
        "(()=>{const t=performance.now();document.execCommand('bold');"
        "void document.body.offsetHeight;return performance.now()-t;})()"));
    AChromium.Evaluate(
        "(()=>{const p=[...document.querySelectorAll('blockquote p')][3].firstChild;const r=document.createRange();"
        "r.setStart(p,2);r.collapse(true);const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
    paste.push_back(AChromium.Evaluate("(()=>{const t=performance.now();document.execCommand('insertHTML',false,'" +
                                       fragment + "');void document.body.offsetHeight;return performance.now()-t;})()"));
  }
  return {Percentile(enter, 0.5), Percentile(bold, 0.5), Percentile(paste, 0.5)};
}

// 3. Commands at places inside the quote.
enum TQuoteCommand { qcEnter, qcBackspace, qcType, qcBold };
const char* const kQuoteCommandNames[] = {"Enter", "Backspace", "type", "bold"};
enum TQuotePlace { qpFirst, qpMiddle, qpLast, qpEnd };
const char* const kQuotePlaceNames[] = {"first paragraph", "middle paragraph", "last paragraph", "paragraph's end"};
constexpr int kQuoteRounds = 15;
constexpr int kQuoteOffset = 20;  // into the paragraph's first text: before any non-ASCII letter

int BenchQuoteParagraphs(const std::string& AHtml) {
  int count = 0;
  for (size_t at = AHtml.find("<p>Absatz "); at != std::string::npos; at = AHtml.find("<p>Absatz ", at + 1)) ++count;
  return count;
}

// The quoted paragraph a round works in.
int BenchQuoteParagraph(TQuoteCommand ACommand, TQuotePlace APlace, int ARound, int ACount) {
  int index = 0;
  switch (APlace) {
    case qpFirst: index = 2 * ARound + (ACommand == qcBackspace ? 1 : 0); break;
    case qpMiddle:
    case qpEnd: index = ACount / 2 - kQuoteRounds + 2 * ARound; break;
    case qpLast: index = ACount - 1 - 2 * ARound; break;
  }
  return std::clamp(index, 0, ACount - 1);
}

HtmlViewer::THtmlNode* BenchLastText(HtmlViewer::THtmlNode* ANode) {
  if (ANode->IsText()) return ANode;
  for (int i = ANode->Children.Count() - 1; i >= 0; --i)
    if (HtmlViewer::THtmlNode* found = BenchLastText(ANode->Children[i])) return found;
  return nullptr;
}

// The source range a round's command works on: a caret, or the six characters for bold.
bool BenchQuoteRange(TVelHtmlEditorSurface& ASurface, TQuoteCommand ACommand, TQuotePlace APlace, int AParagraph,
    HtmlViewer::THtmlTextSourceRange& ARange) {
  HtmlViewer::THtmlNode* head = BenchTextNode(ASurface, "Absatz " + std::to_string(AParagraph) + " ");
  if (head == nullptr || head->Parent == nullptr) return false;
  if (APlace == qpEnd) {
    HtmlViewer::THtmlNode* tail = BenchLastText(head->Parent);
    if (tail == nullptr) return false;
    const int length = HtmlViewer::Utf16Size(tail->Text);
    const int from = ACommand == qcBold ? length - 5 : length;
    ARange = {tail->NodeId, from, tail->NodeId, length};
    return true;
  }
  const int at = ACommand == qcBackspace ? 0 : kQuoteOffset;
  ARange = {head->NodeId, at, head->NodeId, ACommand == qcBold ? at + 6 : at};
  return true;
}

double SurfaceQuoteCommand(const std::string& AHtml, TQuoteCommand ACommand, TQuotePlace APlace, bool APrintPhases) {
  TVelHtmlEditorSurface surface;
  surface.resize(kBenchWidth, kBenchHeight);
  surface.show();
  surface.LoadHtmlDocument(QString::fromStdString(AHtml));
  QWidget* canvas = surface.Viewport()->Canvas();
  const int count = BenchQuoteParagraphs(AHtml);
  std::vector<double> times;
  const std::uint64_t loads = surface.ViewportHtmlSerial();
  for (int round = 0; round < kQuoteRounds; ++round) {
    QCoreApplication::processEvents();
    HtmlViewer::THtmlTextSourceRange range;
    if (!BenchQuoteRange(surface, ACommand, APlace, BenchQuoteParagraph(ACommand, APlace, round, count), range))
      return -1;
    surface.SetSelectionSourceRange(range);
    QElapsedTimer timer;
    timer.start();
    switch (ACommand) {
      case qcEnter: BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r")); break;
      case qcBackspace: BenchKey(canvas, Qt::Key_Backspace, QStringLiteral("\b")); break;
      case qcType: BenchKey(canvas, Qt::Key_X, QStringLiteral("x")); break;
      case qcBold: surface.SetSelectionBold(true); break;
    }
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (round == 0 && APrintPhases && ACommand != qcBold)
      std::printf("    surface %s at the %s, phases: model %.2f ms, html %.2f ms, viewer %.2f ms, selection %.2f ms; %s\n",
          kQuoteCommandNames[ACommand], kQuotePlaceNames[APlace], surface.LastEditModelMs(), surface.LastEditHtmlMs(),
          surface.LastEditViewportMs(), surface.LastEditSelectionMs(), surface.Viewport()->FLastLoadTrace.c_str());
  }
  if (surface.ViewportHtmlSerial() != loads)
    std::printf("    warning: %s at the %s reloaded the viewer %llu times\n", kQuoteCommandNames[ACommand],
        kQuotePlaceNames[APlace], static_cast<unsigned long long>(surface.ViewportHtmlSerial() - loads));
  return Percentile(times, 0.5);
}

double ChromiumQuoteCommand(TBenchChromium& AChromium, const std::string& AUrl, int ACount, TQuoteCommand ACommand,
    TQuotePlace APlace) {
  if (!AChromium.Load(AUrl)) return -1;
  static const char* const commands[] = {"document.execCommand('insertParagraph')", "document.execCommand('delete')",
      "document.execCommand('insertText',false,'x')", "document.execCommand('bold')"};
  std::vector<double> times;
  for (int round = 0; round < kQuoteRounds; ++round) {
    const int paragraph = BenchQuoteParagraph(ACommand, APlace, round, ACount);
    // The paragraph is found by its text, as ours is: an earlier round's Enter adds paragraphs.
    std::string place = "const p=[...document.querySelectorAll('blockquote p')].find(e=>e.firstChild&&"
                        "e.firstChild.nodeValue&&e.firstChild.nodeValue.startsWith('Absatz " +
                        std::to_string(paragraph) + " '));";
    if (APlace == qpEnd)
      place += std::string("const t=p.lastChild;const r=document.createRange();") +
               (ACommand == qcBold ? "r.setStart(t,t.length-5);" : "r.setStart(t,t.length);") + "r.setEnd(t,t.length);";
    else
      place += "const t=p.firstChild;const r=document.createRange();r.setStart(t," +
               std::to_string(ACommand == qcBackspace ? 0 : kQuoteOffset) + ");r.setEnd(t," +
               std::to_string(ACommand == qcBackspace ? 0 : kQuoteOffset + (ACommand == qcBold ? 6 : 0)) + ");";
    AChromium.Evaluate("(()=>{document.body.focus();" + place +
                       "const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
    const double ms = AChromium.Evaluate(std::string("(()=>{const t=performance.now();") + commands[ACommand] +
                                         ";void document.body.offsetHeight;return performance.now()-t;})()");
    if (ms >= 0) times.push_back(ms);
  }
  return times.empty() ? -1 : Percentile(times, 0.5);
}

void QuoteCommands(TBenchChromium* AChromium, const std::filesystem::path& AFolder, const std::string& AHtml) {
  const int count = BenchQuoteParagraphs(AHtml);
  std::printf("Commands inside the quote of a document of %zu KB (%d quoted paragraphs, median of %d)\n",
      AHtml.size() / 1024, count, kQuoteRounds);
  const std::string url = AChromium ? BenchEditablePage(AFolder, "quote.html", AHtml) : std::string();
  for (TQuoteCommand command : {qcEnter, qcBackspace, qcType, qcBold}) {
    for (TQuotePlace place : {qpFirst, qpMiddle, qpLast, qpEnd}) {
      const double ours = SurfaceQuoteCommand(AHtml, command, place, AHtml.size() > 512 * 1024);
      std::printf("  %-9s at the %-16s surface %7.2f ms", kQuoteCommandNames[command], kQuotePlaceNames[place], ours);
      if (AChromium) {
        const double theirs = ChromiumQuoteCommand(*AChromium, url, count, command, place);
        std::printf("  chromium %6.2f ms  ratio %6.2fx", theirs, theirs > 0 ? ours / theirs : 0.0);
      }
      std::printf("%s\n", ours > 16 ? "  (over 16 ms)" : "");
      std::fflush(stdout);
    }
  }
}

// 4. Enter splitting a paragraph of the body (outside any quote): above the quote ("Hallo
// Max,"), below it ("Viele Grüße"), and in the reply without its quote (its first, a middle
// and its last paragraph). Each round loads the document afresh and times the split as the
// first command after the load; then, after a letter typed into another paragraph (untimed),
// a second split two characters into the paragraph the first one made.
enum TSplitPlace { spAbove, spBelow, spFirst, spMiddle, spLast };
const char* const kSplitPlaceNames[] = {"above the quote", "below the quote", "first paragraph, no quote",
    "middle paragraph, no quote", "last paragraph, no quote"};
constexpr int kSplitRounds = 9;

// The reply with a closing below its quote, or without the quote (its paragraphs in the body).
std::string BenchSplitDocument(size_t ABytes, bool AQuote) {
  std::string html = LongQuotedReply(ABytes);
  html.insert(html.rfind("</body>"), "<p>Viele Gr\xC3\xBC\xC3\x9F" "e</p><p>Anna</p>");
  if (!AQuote) {
    html.erase(html.find("<blockquote>"), 12);
    html.erase(html.find("</blockquote>"), 13);
  }
  return html;
}

// The text a place's split goes into and the offset in it (UTF-16 units, as the surface counts).
std::string BenchSplitNeedle(TSplitPlace APlace, int ACount) {
  switch (APlace) {
    case spAbove: return "Hallo Max";
    case spBelow: return "Viele Gr";
    case spFirst: return "Absatz 0 ";
    case spMiddle: return "Absatz " + std::to_string(ACount / 2) + " ";
    case spLast: return "Absatz " + std::to_string(ACount - 1) + " ";
  }
  return {};
}
int BenchSplitOffset(TSplitPlace APlace) { return APlace == spAbove || APlace == spBelow ? 5 : kQuoteOffset; }

// The median of the loads, and their spread (the fastest and the slowest): one load's
// figure on a busy machine can be several times another's.
struct TSplitTimes {
  double First = 0;
  double Later = 0;
  double FirstLow = 0, FirstHigh = 0;
  double LaterLow = 0, LaterHigh = 0;
};

TSplitTimes BenchSplitFigures(std::vector<double>& AFirst, std::vector<double>& ALater) {
  return {Percentile(AFirst, 0.5), Percentile(ALater, 0.5), Percentile(AFirst, 0.0), Percentile(AFirst, 1.0),
      Percentile(ALater, 0.0), Percentile(ALater, 1.0)};
}

// The machine's load (the one-minute average of runnable tasks) against its processors.
std::string BenchMachineLoad() {
  double load[1] = {};
  if (::getloadavg(load, 1) != 1) return "load unknown";
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f on %ld cores", load[0], ::sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

TSplitTimes SurfaceSplit(const std::string& AHtml, TSplitPlace APlace, bool APrintPhases) {
  const int count = BenchQuoteParagraphs(AHtml);
  std::vector<double> first, later;
  std::uint64_t reloads = 0;
  for (int round = 0; round < kSplitRounds; ++round) {
    TVelHtmlEditorSurface surface;
    BenchShowLoaded(surface, AHtml);
    QWidget* canvas = surface.Viewport()->Canvas();
    HtmlViewer::THtmlNode* node = BenchTextNode(surface, BenchSplitNeedle(APlace, count));
    if (node == nullptr) return {-1, -1};
    const int at = BenchSplitOffset(APlace);
    surface.SetSelectionSourceRange({node->NodeId, at, node->NodeId, at});
    const std::uint64_t loads = surface.ViewportHtmlSerial();
    QElapsedTimer timer;
    timer.start();
    BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    first.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (round == 0 && APrintPhases)
      std::printf("    surface first split %s, phases: model %.2f ms, html %.2f ms, viewer %.2f ms, selection %.2f ms; %s\n",
          kSplitPlaceNames[APlace], surface.LastEditModelMs(), surface.LastEditHtmlMs(), surface.LastEditViewportMs(),
          surface.LastEditSelectionMs(), surface.Viewport()->FLastLoadTrace.c_str());
    HtmlViewer::THtmlTextSourceRange caret;
    if (!surface.TryGetSelectionSourceRange(caret)) return {-1, -1};
    QCoreApplication::processEvents();
    // A letter typed into a paragraph the splits do not touch.
    HtmlViewer::THtmlNode* other =
        BenchTextNode(surface, "Absatz " + std::to_string(APlace == spFirst ? count / 3 : 1) + " ");
    if (other == nullptr) return {-1, -1};
    surface.SetSelectionSourceRange({other->NodeId, kQuoteOffset, other->NodeId, kQuoteOffset});
    BenchKey(canvas, Qt::Key_X, QStringLiteral("x"));
    QCoreApplication::processEvents();
    surface.SetSelectionSourceRange({caret.StartNodeId, caret.StartTextOffset + 2, caret.StartNodeId, caret.StartTextOffset + 2});
    timer.restart();
    BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    later.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (round == 0 && APrintPhases)
      std::printf("    surface later split %s, phases: model %.2f ms, html %.2f ms, viewer %.2f ms, selection %.2f ms; %s\n",
          kSplitPlaceNames[APlace], surface.LastEditModelMs(), surface.LastEditHtmlMs(), surface.LastEditViewportMs(),
          surface.LastEditSelectionMs(), surface.Viewport()->FLastLoadTrace.c_str());
    reloads += surface.ViewportHtmlSerial() - loads;
  }
  if (reloads != 0)
    std::printf("    warning: the splits %s reloaded the viewer %llu times\n", kSplitPlaceNames[APlace],
        static_cast<unsigned long long>(reloads));
  return BenchSplitFigures(first, later);
}

TSplitTimes ChromiumSplit(TBenchChromium& AChromium, const std::string& AUrl, TSplitPlace APlace, int ACount) {
  std::vector<double> first, later;
  const std::string timed = "(()=>{const t=performance.now();document.execCommand('insertParagraph');"
                            "void document.body.offsetHeight;return performance.now()-t;})()";
  const std::string needle = BenchSplitNeedle(APlace, ACount);
  const std::string other = "Absatz " + std::to_string(APlace == spFirst ? ACount / 3 : 1) + " ";
  const auto caretAt = [](const std::string& AFind, const std::string& AOffset) {
    return "(()=>{document.body.focus();const w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);"
           "let t;while((t=w.nextNode())&&!(" + AFind + ")){}const r=document.createRange();r.setStart(t," + AOffset +
           ");r.collapse(true);const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()";
  };
  for (int round = 0; round < kSplitRounds; ++round) {
    if (!AChromium.Load(AUrl)) return {-1, -1};
    AChromium.Evaluate(caretAt("t.nodeValue.startsWith('" + needle + "')", std::to_string(BenchSplitOffset(APlace))));
    first.push_back(AChromium.Evaluate(timed));
    // The paragraph the split made holds the caret at its start: its text node, kept.
    AChromium.Evaluate("(()=>{window.benchSplit=getSelection().anchorNode;return 1;})()");
    AChromium.Evaluate(caretAt("t.nodeValue.startsWith('" + other + "')", std::to_string(kQuoteOffset)));
    AChromium.Evaluate("document.execCommand('insertText',false,'x')?1:0");
    AChromium.Evaluate(
        "(()=>{let t=window.benchSplit;while(t&&t.nodeType!==3)t=t.firstChild;const r=document.createRange();"
        "r.setStart(t,Math.min(2,t.length));r.collapse(true);const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
    later.push_back(AChromium.Evaluate(timed));
  }
  return BenchSplitFigures(first, later);
}

void BodySplits(TBenchChromium* AChromium, const std::filesystem::path& AFolder, size_t ABytes) {
  std::printf("Enter splitting a paragraph of the body in a document of %zu KB (median of %d loads, in brackets the "
      "fastest and the slowest load; %s)\n", ABytes / 1024, kSplitRounds, BenchMachineLoad().c_str());
  for (const bool quoted : {true, false}) {
    const std::string html = BenchSplitDocument(ABytes, quoted);
    const int count = BenchQuoteParagraphs(html);
    const std::string url = AChromium ? BenchEditablePage(AFolder, quoted ? "split.html" : "split-flat.html", html) : std::string();
    for (TSplitPlace place : quoted ? std::vector<TSplitPlace>{spAbove, spBelow} : std::vector<TSplitPlace>{spFirst, spMiddle, spLast}) {
      const TSplitTimes ours = SurfaceSplit(html, place, ABytes > 512 * 1024);
      const TSplitTimes theirs = AChromium ? ChromiumSplit(*AChromium, url, place, count) : TSplitTimes{};
      for (const bool later : {false, true}) {
        const double mine = later ? ours.Later : ours.First;
        const double peer = later ? theirs.Later : theirs.First;
        std::printf("  Enter %-27s %-13s surface %7.2f ms [%.2f-%.2f]", kSplitPlaceNames[place],
            later ? "after edits" : "first command", mine, later ? ours.LaterLow : ours.FirstLow,
            later ? ours.LaterHigh : ours.FirstHigh);
        if (AChromium)
          std::printf("  chromium %6.2f ms [%.2f-%.2f]  ratio %6.2fx", peer, later ? theirs.LaterLow : theirs.FirstLow,
              later ? theirs.LaterHigh : theirs.FirstHigh, peer > 0 ? mine / peer : 0.0);
        std::printf("%s\n", mine > 16 ? "  (over 16 ms)" : "");
      }
      std::printf("    %s\n", BenchMachineLoad().c_str());
      std::fflush(stdout);
    }
  }
}

// One command repeated in one document, for a profiler: the load is paid once.
// With VELMORA_PERF_CONTROL and VELMORA_PERF_ACK naming perf record's control and
// acknowledgement fifos (perf record -D -1 --control fifo:CONTROL,ACK), the profile records
// the timed commands alone: each switch waits for perf's acknowledgement.
void PerfControl(const char* ACommand) {
  static const int fd = [] {
    const char* path = std::getenv("VELMORA_PERF_CONTROL");
    return path != nullptr ? ::open(path, O_WRONLY) : -1;
  }();
  static const int ack = [] {
    const char* path = std::getenv("VELMORA_PERF_ACK");
    return path != nullptr && fd >= 0 ? ::open(path, O_RDONLY) : -1;
  }();
  if (fd < 0) return;
  const std::string line = std::string(ACommand) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) std::perror("perf control");
  char reply[8];
  if (ack >= 0 && ::read(ack, reply, sizeof reply) < 0) std::perror("perf acknowledgement");
}

// The main thread's processor time at the start of the timed command.
double gTimedCpuStart = 0;
double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void StartTimed(QElapsedTimer& ATimer) {
  PerfControl("enable");
  gTimedCpuStart = ThreadCpuMs();
  ATimer.start();
}

int ProfileCommand(const std::string& ACommand, int ARounds) {
  const std::string html = LongQuotedReply(1024 * 1024);
  const QString fragment = QString::fromStdString(BenchFragment());
  TVelHtmlEditorSurface surface;
  surface.resize(kBenchWidth, kBenchHeight);
  surface.show();
  surface.LoadHtmlDocument(QString::fromStdString(html));
  QWidget* canvas = surface.Viewport()->Canvas();
  std::vector<double> times;
  const std::uint64_t loads = surface.ViewportHtmlSerial();
  std::uint64_t ownLoads = 0;  // the reloads of the reply between pastes
  std::vector<double> cpuTimes;  // the main thread's processor time of each
  for (int round = 0; round < ARounds; ++round) {
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    if (ACommand == "enter") {
      if (round == 0) {
        HtmlViewer::THtmlNode* start = BenchTextNode(surface, "Hallo Max");
        const int length = HtmlViewer::Utf16Size(start->Text);
        surface.SetSelectionSourceRange({start->NodeId, length, start->NodeId, length});
      }
      StartTimed(timer);
      BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    } else if (ACommand == "bold") {
      HtmlViewer::THtmlNode* word = BenchTextNode(surface, "Absatz " + std::to_string(7 + round) + " ");
      if (word == nullptr) return 1;
      surface.SetSelectionSourceRange({word->NodeId, 0, word->NodeId, 6});
      StartTimed(timer);
      surface.SetSelectionBold(true);
    } else if (ACommand == "paste") {
      // Every fourth round starts from the reply again, so that the pastes do not grow it.
      if (round > 0 && round % 4 == 0) {
        surface.LoadHtmlDocument(QString::fromStdString(html));
        ++ownLoads;
      }
      HtmlViewer::THtmlNode* target = BenchTextNode(surface, "Absatz 3 ");
      if (target == nullptr) return 1;
      surface.SetSelectionSourceRange({target->NodeId, 2, target->NodeId, 2});
      StartTimed(timer);
      surface.PasteHtmlFragment(fragment);
    } else if (ACommand == "type") {
      // A letter typed 20 characters into a fresh quoted paragraph each round, from the middle
      // of the quote on.
      HtmlViewer::THtmlNode* target = BenchTextNode(surface, "Absatz " + std::to_string(280 + round % 250) + " ");
      if (target == nullptr) return 1;
      surface.SetSelectionSourceRange({target->NodeId, kQuoteOffset, target->NodeId, kQuoteOffset});
      StartTimed(timer);
      BenchKey(canvas, Qt::Key_X, QStringLiteral("x"));
    } else if (ACommand == "sequence") {
      // The commands part's order: Enter, bold, then the timed paste, in the reply loaded
      // again every round.
      if (round > 0) {
        surface.LoadHtmlDocument(QString::fromStdString(html));
        ++ownLoads;
      }
      HtmlViewer::THtmlNode* start = BenchTextNode(surface, "Hallo Max");
      const int length = HtmlViewer::Utf16Size(start->Text);
      surface.SetSelectionSourceRange({start->NodeId, length, start->NodeId, length});
      BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
      QCoreApplication::processEvents();
      HtmlViewer::THtmlNode* word = BenchTextNode(surface, "Absatz 7 ");
      surface.SetSelectionSourceRange({word->NodeId, 0, word->NodeId, 6});
      surface.SetSelectionBold(true);
      QCoreApplication::processEvents();
      HtmlViewer::THtmlNode* target = BenchTextNode(surface, "Absatz 3 ");
      surface.SetSelectionSourceRange({target->NodeId, 2, target->NodeId, 2});
      StartTimed(timer);
      surface.PasteHtmlFragment(fragment);
    } else if (ACommand == "split-above" || ACommand == "split-below" || ACommand == "end-above") {
      // Enter five characters into the greeting above or the closing below the quote (or
      // at the greeting's end), in the reply with that closing; the split is undone
      // (untimed) before the next round.
      if (round == 0) {
        surface.LoadHtmlDocument(QString::fromStdString(BenchSplitDocument(1024 * 1024, true)));
        ++ownLoads;
        QCoreApplication::processEvents();
      } else {
        surface.Undo();
        QCoreApplication::processEvents();
      }
      HtmlViewer::THtmlNode* node = BenchTextNode(surface, ACommand == "split-below" ? "Viele Gr" : "Hallo Max");
      if (node == nullptr) return 1;
      const int at = ACommand == "end-above" ? HtmlViewer::Utf16Size(node->Text) : 5;
      surface.SetSelectionSourceRange({node->NodeId, at, node->NodeId, at});
      StartTimed(timer);
      BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    } else if (ACommand == "later-above" || ACommand == "later-below") {
      // The body splits' second split: the reply loaded, split, a letter typed into a
      // quoted paragraph, then Enter two characters into the paragraph the split made.
      surface.LoadHtmlDocument(QString::fromStdString(BenchSplitDocument(1024 * 1024, true)));
      ++ownLoads;
      QCoreApplication::processEvents();
      HtmlViewer::THtmlNode* node = BenchTextNode(surface, ACommand == "later-below" ? "Viele Gr" : "Hallo Max");
      if (node == nullptr) return 1;
      surface.SetSelectionSourceRange({node->NodeId, 5, node->NodeId, 5});
      BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
      HtmlViewer::THtmlTextSourceRange caret;
      if (!surface.TryGetSelectionSourceRange(caret)) return 1;
      QCoreApplication::processEvents();
      HtmlViewer::THtmlNode* other = BenchTextNode(surface, "Absatz 1 ");
      if (other == nullptr) return 1;
      surface.SetSelectionSourceRange({other->NodeId, kQuoteOffset, other->NodeId, kQuoteOffset});
      BenchKey(canvas, Qt::Key_X, QStringLiteral("x"));
      QCoreApplication::processEvents();
      surface.SetSelectionSourceRange(
          {caret.StartNodeId, caret.StartTextOffset + 2, caret.StartNodeId, caret.StartTextOffset + 2});
      StartTimed(timer);
      BenchKey(canvas, Qt::Key_Return, QStringLiteral("\r"));
    } else {
      std::fprintf(stderr, "unknown command %s (enter, bold, paste, type, sequence, split-above, split-below, end-above, "
          "later-above or later-below)\n",
          ACommand.c_str());
      return 2;
    }
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    cpuTimes.push_back(ThreadCpuMs() - gTimedCpuStart);
    PerfControl("disable");
  }
  std::printf("%s x%d in one 1 MB reply: median %.2f ms (main thread's processor time %.2f ms), slowest %.2f ms, "
      "viewer reloads %llu\n", ACommand.c_str(), ARounds, Percentile(times, 0.5), Percentile(cpuTimes, 0.5),
      Percentile(times, 1.0),
      static_cast<unsigned long long>(surface.ViewportHtmlSerial() - loads - ownLoads));
  if (std::getenv("VELMORA_BENCH_TRACE"))
    std::printf("  last viewer trace: %s; paint layers: %s\n", surface.Viewport()->FLastLoadTrace.c_str(),
        surface.Viewport()->FLastPaintLayersTrace.c_str());
  return 0;
}

// 1b. A character committed by an input method, against a plain key and Chromium's
// Input.insertText, above the quote and inside it.
constexpr int kInputMethodRounds = 200;

void BenchCommit(QWidget* ACanvas, const QString& AText) {
  QInputMethodEvent commit;
  commit.setCommitString(AText);
  QCoreApplication::sendEvent(ACanvas, &commit);
}

// An input method that shows the dead key as marked text before the next key commits.
void BenchMark(QWidget* ACanvas, const QString& AText) {
  QInputMethodEvent marked(AText, {});
  QCoreApplication::sendEvent(ACanvas, &marked);
}

void InputMethodTyping(TBenchChromium* AChromium, const std::filesystem::path& AFolder, const std::string& AHtml) {
  std::printf("A character committed by an input method in a reply of %zu KB (%d of each, to the end of the repaint)\n",
      AHtml.size() / 1024, kInputMethodRounds);
  const QString accent = QString::fromUtf8("\xC3\xA9");
  const std::string url = AChromium ? BenchEditablePage(AFolder, "commit.html", AHtml) : std::string();
  for (const bool inQuote : {false, true}) {
    TVelHtmlEditorSurface surface;
    BenchShowLoaded(surface, AHtml);
    QWidget* canvas = surface.Viewport()->Canvas();
    const HtmlViewer::THtmlViewerCanvasInput& input = static_cast<HtmlViewer::THtmlViewerCanvas*>(canvas)->Input();
    const std::uint64_t loads = surface.ViewportHtmlSerial();
    const auto linearBuilds = input.LinearTextBuilds();
    std::vector<double> key, committed, marked, composed;
    for (int round = 0; round < kInputMethodRounds; ++round) {
      // Above the quote the caret stays behind the greeting's typed text; inside it each
      // round takes a further quoted paragraph.
      HtmlViewer::THtmlNode* node =
          BenchTextNode(surface, inQuote ? "Absatz " + std::to_string(280 + round % 250) + " " : std::string("Hallo Max"));
      if (node == nullptr) return;
      const int at = inQuote ? kQuoteOffset : HtmlViewer::Utf16Size(node->Text);
      // A plain key, a commit alone, and a composition: its dead key shown, then committed.
      for (const int road : {0, 1, 2}) {
        surface.SetSelectionSourceRange({node->NodeId, at, node->NodeId, at});
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        if (road == 2) {
          BenchMark(canvas, QStringLiteral("\u00b4"));
          QCoreApplication::processEvents();
          marked.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
          timer.start();
        }
        if (road == 0)
          BenchKey(canvas, Qt::Key_E, QStringLiteral("e"));
        else
          BenchCommit(canvas, accent);
        QCoreApplication::processEvents();
        (road == 0 ? key : road == 1 ? committed : composed).push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      }
    }
    const char* where = inQuote ? "inside the quote" : "above the quote";
    std::printf("  %-16s surface plain key p50 %.2f ms p99 %.2f ms; committed p50 %.2f ms p99 %.2f ms%s; "
                "whole-text passes %lld, viewer reloads %llu\n",
        where, Percentile(key, 0.5), Percentile(key, 0.99), Percentile(committed, 0.5), Percentile(committed, 0.99),
        Percentile(committed, 0.5) > 8 ? " (over 8 ms)" : "", static_cast<long long>(input.LinearTextBuilds() - linearBuilds),
        static_cast<unsigned long long>(surface.ViewportHtmlSerial() - loads));
    std::printf("  %-16s surface composition: dead key shown p50 %.2f ms p99 %.2f ms; its commit p50 %.2f ms p99 %.2f ms%s\n",
        where, Percentile(marked, 0.5), Percentile(marked, 0.99), Percentile(composed, 0.5), Percentile(composed, 0.99),
        Percentile(composed, 0.5) > 8 ? " (over 8 ms)" : "");
    if (AChromium && AChromium->Load(url)) {
      std::vector<double> theirs;
      for (int round = 0; round < kInputMethodRounds; ++round) {
        const std::string find = inQuote ? "t.nodeValue.startsWith('Absatz " + std::to_string(280 + round % 250) + " ')"
                                         : std::string("t.nodeValue.startsWith('Hallo Max')");
        const std::string offset = inQuote ? std::to_string(kQuoteOffset) : std::string("t.length");
        AChromium->Evaluate("(()=>{document.body.focus();const w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);"
                            "let t;while((t=w.nextNode())&&!(" + find + ")){}const r=document.createRange();r.setStart(t," +
                            offset + ");r.collapse(true);const s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
        const double ms = AChromium->InsertText("\xC3\xA9");
        if (ms >= 0) theirs.push_back(ms);
      }
      if (!theirs.empty())
        std::printf("  %-16s chromium Input.insertText p50 %.2f ms p99 %.2f ms; ratio committed p50 %.2fx\n", where,
            Percentile(theirs, 0.5), Percentile(theirs, 0.99), Percentile(committed, 0.5) / Percentile(theirs, 0.5));
    }
    std::fflush(stdout);
  }
}

// 5. The first Enter in a reply shown again.
void ReloadedSplits(size_t ABytes) {
  constexpr int rounds = 15;
  std::vector<double> times[2];
  std::vector<double> placed[2];
  size_t blocks = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string html = BenchSplitDocument(ABytes, true);
    html.insert(html.find("<body>") + 6, "<p>Runde " + std::to_string(round) + "</p>");
    for (int showing = 0; showing < 2; ++showing) {
      TVelHtmlEditorSurface surface;
      BenchShowLoaded(surface, html);
      HtmlViewer::THtmlNode* node = BenchTextNode(surface, "Hallo Max");
      if (node == nullptr) return;
      surface.SetSelectionSourceRange({node->NodeId, 5, node->NodeId, 5});
      blocks = surface.Viewport()->FBlocks.size();
      const std::uint64_t placedBefore = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks;
      QElapsedTimer timer;
      timer.start();
      BenchKey(surface.Viewport()->Canvas(), Qt::Key_Return, QStringLiteral("\r"));
      times[showing].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      placed[showing].push_back(static_cast<double>(HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks - placedBefore));
    }
  }
  const double fresh = Percentile(times[0], 0.5);
  const double again = Percentile(times[1], 0.5);
  std::printf("First Enter above the quote in a reply of %zu KB (%zu blocks), median of %d:\n", ABytes / 1024, blocks,
      rounds);
  std::printf("  first showing  %7.2f ms, %4.0f blocks placed\n", fresh, Percentile(placed[0], 0.5));
  std::printf("  shown again    %7.2f ms, %4.0f blocks placed  ratio %5.2fx\n", again, Percentile(placed[1], 0.5),
      fresh > 0 ? again / fresh : 0.0);
  std::fflush(stdout);
}

// 1c. Keys typed into a quote inside the quote.
constexpr int kNestedQuoteRounds = 200;
constexpr int kNestedQuoteParagraphs = 12;

// LongQuotedReply with the earlier mail's short quote at the start of the quoted part.
std::string ThreadReply(size_t ABytes) {
  std::string inner = "<blockquote>";
  for (int i = 0; i < kNestedQuoteParagraphs; ++i)
    inner += "<p>Fr\xC3\xBCheres Zitat " + std::to_string(i) +
             " aus der ersten Nachricht, auf das geantwortet wurde, mit einem Satz mehr.</p>";
  inner += "</blockquote>";
  std::string html = LongQuotedReply(ABytes);
  html.insert(html.find("<blockquote>") + std::strlen("<blockquote>"), inner);
  return html;
}

void NestedQuoteTyping() {
  for (const size_t bytes : {size_t(100 * 1024), size_t(1024 * 1024)}) {
    const std::string html = ThreadReply(bytes);
    TVelHtmlEditorSurface surface;
    BenchShowLoaded(surface, html);
    QWidget* canvas = surface.Viewport()->Canvas();
    const std::uint64_t loads = surface.ViewportHtmlSerial();
    std::vector<double> key;
    for (int round = 0; round < kNestedQuoteRounds; ++round) {
      HtmlViewer::THtmlNode* node =
          BenchTextNode(surface, "Zitat " + std::to_string(round % kNestedQuoteParagraphs) + " ");
      if (node == nullptr) return;
      surface.SetSelectionSourceRange({node->NodeId, kQuoteOffset, node->NodeId, kQuoteOffset});
      QCoreApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      BenchKey(canvas, Qt::Key_E, QStringLiteral("e"));
      QCoreApplication::processEvents();
      key.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("Keys typed into a quote inside the quote of a reply of %zu KB (%d, to the end of the repaint)\n"
                "  surface plain key p50 %.2f ms p99 %.2f ms; viewer reloads %llu\n",
        html.size() / 1024, kNestedQuoteRounds, Percentile(key, 0.5), Percentile(key, 0.99),
        static_cast<unsigned long long>(surface.ViewportHtmlSerial() - loads));
    if (std::getenv("VELMORA_BENCH_TRACE"))
      std::printf("  last viewer trace: %s\n", surface.Viewport()->FLastLoadTrace.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool useChromium = true;
  bool commands = true;
  bool typing = true;
  bool quote = true;
  bool splits = true;
  bool reloads = true;
  bool inputMethod = true;
  bool nestedQuote = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--nested-quote-only") typing = commands = quote = splits = reloads = inputMethod = false;
    if (std::string(argv[i]) == "--no-chromium") useChromium = false;
    if (std::string_view(argv[i]).ends_with("-only") && std::string(argv[i]) != "--nested-quote-only") nestedQuote = false;
    if (std::string(argv[i]) == "--typing-only") commands = quote = splits = reloads = inputMethod = false;
    if (std::string(argv[i]) == "--input-method-only") typing = commands = quote = splits = reloads = false;
    if (std::string(argv[i]) == "--commands-only") typing = inputMethod = false;
    if (std::string(argv[i]) == "--quote-only") typing = commands = splits = reloads = inputMethod = false;
    if (std::string(argv[i]) == "--splits-only") typing = commands = quote = reloads = inputMethod = false;
    if (std::string(argv[i]) == "--reload-only") typing = commands = quote = splits = inputMethod = false;
  }
  HtmlViewer::UsePinnedFontConfiguration();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--profile")
      return ProfileCommand(argv[i + 1], i + 2 < argc ? std::max(1, std::atoi(argv[i + 2])) : 100);
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmora-surface-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::unique_ptr<TBenchChromium> chromium;
  if (useChromium && std::filesystem::exists(Velmora::BenchSupport::ChromiumHeadlessProgram)) {
    chromium = std::make_unique<TBenchChromium>(folder);
    if (!chromium->Ready()) chromium.reset();
  }

  // 1. Typing.
  const std::string reply = LongQuotedReply(1024 * 1024);
  if (typing) {
  std::printf("Typing 1,000 characters at a caret in a reply of %zu bytes and about %d nodes\n", reply.size(),
      BenchNodeCount(reply));
  std::vector<double> ours, model, htmlMs, viewer, selection;
  std::uint64_t reloads = 0;
  {
    TVelHtmlEditorSurface surface;
    surface.resize(kBenchWidth, kBenchHeight);
    surface.show();
    surface.LoadHtmlDocument(QString::fromStdString(reply));
    HtmlViewer::THtmlNode* start = BenchTextNode(surface, "Hallo Max");
    const int length = HtmlViewer::Utf16Size(start->Text);
    surface.SetSelectionSourceRange({start->NodeId, length, start->NodeId, length});
    QWidget* canvas = surface.Viewport()->Canvas();
    const std::uint64_t loads = surface.ViewportHtmlSerial();
    for (int i = 0; i < 1000; ++i) {
      const QString letter = kBenchTyped.mid(i % kBenchTyped.size(), 1);
      BenchKey(canvas, letter == QStringLiteral(" ") ? Qt::Key_Space : Qt::Key_A, letter);
      ours.push_back(surface.LastEditModelMs() + surface.LastEditHtmlMs() + surface.LastEditViewportMs() +
                     surface.LastEditSelectionMs());
      model.push_back(surface.LastEditModelMs());
      htmlMs.push_back(surface.LastEditHtmlMs());
      viewer.push_back(surface.LastEditViewportMs());
      selection.push_back(surface.LastEditSelectionMs());
    }
    reloads = surface.ViewportHtmlSerial() - loads;
    if (std::getenv("VELMORA_BENCH_TRACE")) std::printf("  last viewer trace: %s\n", surface.Viewport()->FLastLoadTrace.c_str());
    if (!surface.EditedHtml().contains(kBenchTyped.left(20)))
      std::printf("  warning: the typed text is not in the surface's HTML\n");
  }
  std::printf("  surface: p50 %.3f ms, p99 %.3f ms (goal < 16 ms), viewer reloads while typing: %llu\n",
      Percentile(ours, 0.5), Percentile(ours, 0.99), static_cast<unsigned long long>(reloads));
  std::printf("  surface phases p50: model %.3f ms, html %.3f ms, viewer %.3f ms, selection %.3f ms\n",
      Percentile(model, 0.5), Percentile(htmlMs, 0.5), Percentile(viewer, 0.5),
      Percentile(selection, 0.5));
  if (chromium) {
    std::vector<double> theirs;
    const std::string url = BenchEditablePage(folder, "reply.html", reply);
    if (chromium->Load(url) && chromium->Evaluate(kBenchCaretScript) > 0) {
      for (int i = 0; i < 1000; ++i) {
        const QString letter = kBenchTyped.mid(i % kBenchTyped.size(), 1);
        const double ms = chromium->InsertText(letter.toStdString());
        if (ms >= 0) theirs.push_back(ms);
      }
    }
    std::printf("  chromium (Input.insertText round trip): p50 %.3f ms, p99 %.3f ms\n", Percentile(theirs, 0.5),
        Percentile(theirs, 0.99));
    if (!theirs.empty())
      std::printf("  ratio p50 %.2fx (goal <= 2x)\n", Percentile(ours, 0.5) / Percentile(theirs, 0.5));
  }
  }

  // 1b. A character committed by an input method.
  if (inputMethod) InputMethodTyping(chromium.get(), folder, reply);

  // 1c. Keys typed into a quote inside the quote.
  if (nestedQuote) NestedQuoteTyping();

  // 2. Enter, bold and paste.
  const std::string fragment = BenchFragment();
  for (size_t bytes : {size_t(100 * 1024), size_t(1024 * 1024)}) {
    if (!commands) break;
    const std::string html = LongQuotedReply(bytes);
    const TCommandTimes surfaceTimes = SurfaceCommandTimes(html, QString::fromStdString(fragment));
    std::printf("Commands in a document of %zu KB (median of 15)\n", html.size() / 1024);
    std::printf("  surface:  Enter %.2f ms, bold %.2f ms, paste 10 KB %.2f ms\n", surfaceTimes.Enter, surfaceTimes.Bold,
        surfaceTimes.Paste);
    if (chromium) {
      const TCommandTimes chromiumTimes =
          ChromiumCommandTimes(*chromium, BenchEditablePage(folder, "doc.html", html), fragment);
      std::printf("  chromium: Enter %.2f ms, bold %.2f ms, paste 10 KB %.2f ms\n", chromiumTimes.Enter,
          chromiumTimes.Bold, chromiumTimes.Paste);
      auto ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
      std::printf("  ratios: Enter %.2fx, bold %.2fx, paste %.2fx (goal <= 3x and under 16 ms each)\n", ratio(surfaceTimes.Enter, chromiumTimes.Enter),
          ratio(surfaceTimes.Bold, chromiumTimes.Bold), ratio(surfaceTimes.Paste, chromiumTimes.Paste));
    }
  }

  // 3. Inside the quote.
  for (size_t bytes : {size_t(100 * 1024), size_t(1024 * 1024)}) {
    if (!quote) break;
    QuoteCommands(chromium.get(), folder, LongQuotedReply(bytes));
  }

  // 4. Enter splitting a paragraph of the body.
  for (size_t bytes : {size_t(100 * 1024), size_t(1024 * 1024)}) {
    if (!splits) break;
    BodySplits(chromium.get(), folder, bytes);
  }

  // 5. The first Enter in a reply shown again.
  for (size_t bytes : {size_t(20 * 1024), size_t(100 * 1024)}) {
    if (!reloads) break;
    ReloadedSplits(bytes);
  }
  chromium.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
