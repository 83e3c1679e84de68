// What a user waits for after a key in the HTML editor surface: from the key to the end of
// its repaint, and to the end of the event-loop turn that follows it (the idle work an edit
// leaves behind, such as writing the edited document's HTML out), in a reply of about
// 5,000 nodes and 1 MB (a short new paragraph above a long quote), against headless
// Chromium's contenteditable body in the same run.
//
// Keys: a typed character, Backspace and Enter at the end of the first paragraph, Enter there
// after a letter typed on a turn of its own, and Ctrl+B over a word of the quote. Ours: the
// key is a key event on the surface's editing canvas; the clock stops when the window's
// update request (the paint of every dirty widget and the flush of the backing store) is
// done, and again when the event loop has nothing left to run. Per key also the main
// thread's CPU time over the whole turn and the share of the canvas the repaint covered. Chromium: the same command run in the page
// (execCommand, as a key would run it), the clock stopping in a task posted from the
// next animation frame, which runs once that frame's style, layout and paint are done;
// "to the frame" includes the wait for the frame's tick, "work" leaves it out (the
// command plus the frame's own work). Each figure is a p50 (p99) over the rounds.
//
//   cmake --preset release && cmake --build --preset release --target HtmlSurfaceTurnBench -j3
//   taskset -c 2,3 build-release/bin/HtmlSurfaceTurnBench [--no-chromium] [--xcb] [--key 0-4] [rounds]
//
// --xcb runs the surface on Qt's xcb platform in a window of an Xvfb display the bench starts
// (1280x1024, 24 bits): the update request then ends with the backing store's flush to the
// X server, and the share of the canvas repainted is what the window sends there.
//
// --key repeats one kind of key alone (0 typed, 1 Backspace, 2 Enter, 3 Enter after a
// typed letter, 4 Ctrl+B), for perf record.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlBenchSupport.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Velmora::BenchSupport::LongQuotedReply;
using Velmora::BenchSupport::Percentile;
using velRichEditor::TVelHtmlEditorSurface;

constexpr int kTurnWidth = 1024;
constexpr int kTurnHeight = 900;

HtmlViewer::THtmlNode* TurnTextNode(TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

double ThreadCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Stops the clock at the end of the window's update request and adds up the canvas area
// each paint covered.
class TRepaintProbe : public QObject {
public:
  TRepaintProbe(QWidget* AWindow, QWidget* ACanvas) : FWindow(AWindow), FCanvas(ACanvas) {
    FWindow->installEventFilter(this);
    FCanvas->installEventFilter(this);
  }
  ~TRepaintProbe() override {
    FWindow->removeEventFilter(this);
    FCanvas->removeEventFilter(this);
  }
  void Arm() {
    FPainted = false;
    FPaintedArea = 0;
  }
  bool Painted() const { return FPainted; }
  double PaintedShare() const {
    // The canvas is as tall as the document; the window shows a part of it.
    const QRect shown = FCanvas->visibleRegion().boundingRect();
    const double area = static_cast<double>(shown.width()) * shown.height();
    return area > 0 ? FPaintedArea / area : 0;
  }
  std::function<void()> OnRepainted;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched == FCanvas && AEvent->type() == QEvent::Paint) {
      for (const QRect& rect : static_cast<QPaintEvent*>(AEvent)->region().intersected(FCanvas->visibleRegion()))
        FPaintedArea += static_cast<double>(rect.width()) * rect.height();
      return false;
    }
    if (AWatched == FWindow && AEvent->type() == QEvent::UpdateRequest && !FInside) {
      // The update request runs here, so that the clock can stop at its end.
      FInside = true;
      static_cast<QObject*>(FWindow)->event(AEvent);
      FInside = false;
      FPainted = true;
      if (OnRepainted) OnRepainted();
      return true;
    }
    return false;
  }

private:
  QWidget* FWindow;
  QWidget* FCanvas;
  bool FPainted = false;
  bool FInside = false;
  double FPaintedArea = 0;
};

struct TTurnSamples {
  std::vector<double> Handled;   // the key event returned
  std::vector<double> Repainted; // the update request after it done
  std::vector<double> Turn;      // the event loop idle again
  std::vector<double> Cpu;       // main thread CPU over the turn
  std::vector<double> Share;     // share of the canvas repainted
  std::vector<double> WriteOut;  // the editing HTML written out on an idle turn
};

// Runs the event loop until the repaint is done and nothing more is ready to run; the
// pending timers of later turns (caret blink) stay pending.
void RunTurn(TRepaintProbe& AProbe, QElapsedTimer& ATimer, double& ARepainted) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  ARepainted = -1;
  AProbe.OnRepainted = [&] { ARepainted = static_cast<double>(ATimer.nsecsElapsed()) / 1e6; };
  QElapsedTimer guard;
  guard.start();
  for (;;) {
    const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
    if (AProbe.Painted() && !busy) break;
    if (!AProbe.Painted() && guard.elapsed() > 2000) break;  // nothing to repaint
  }
  AProbe.OnRepainted = {};
}

void SendKey(QWidget* ACanvas, int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText) {
  QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
  QCoreApplication::sendEvent(ACanvas, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AModifiers, AText);
  QCoreApplication::sendEvent(ACanvas, &release);
}

struct TKeyKind {
  const char* Name;
  // The caret or selection the key starts from (nothing: where the last key left it).
  std::function<void(TVelHtmlEditorSurface&, int ARound)> Place;
  int Key;
  Qt::KeyboardModifiers Modifiers;
  QString Text;
  // The same command in the page.
  std::function<std::string(int ARound)> ChromiumPlace;
  const char* ChromiumCommand;
};

void AtStartEnd(TVelHtmlEditorSurface& ASurface, int = 0) {
  HtmlViewer::THtmlNode* start = TurnTextNode(ASurface, "Hallo Max");
  const int length = HtmlViewer::Utf16Size(start->Text);
  ASurface.SetSelectionSourceRange({start->NodeId, length, start->NodeId, length});
}

const char* const kChromiumAtStartEnd =
    "const t=document.getElementById('start').lastChild;document.body.focus();"
    "const r=document.createRange();r.setStart(t,t.length);r.collapse(true);"
    "const s=getSelection();s.removeAllRanges();s.addRange(r);";

const std::vector<TKeyKind>& KeyKinds() {
  static const std::vector<TKeyKind> kinds = {
      {"typed character", {}, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), {},
          "document.execCommand('insertText',false,'a')"},
      {"Backspace", {}, Qt::Key_Backspace, Qt::NoModifier, QString(), {}, "document.execCommand('delete')"},
      {"Enter above the quote", AtStartEnd, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
          [](int) { return std::string(kChromiumAtStartEnd); }, "document.execCommand('insertParagraph')"},
      {"Enter after a typed character",
          // A letter typed at the caret on a turn of its own, then Enter there.
          [](TVelHtmlEditorSurface& ASurface, int) {
            AtStartEnd(ASurface);
            SendKey(ASurface.Viewport()->Canvas(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
          },
          Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
          [](int) { return std::string(kChromiumAtStartEnd) + "document.execCommand('insertText',false,'a');"; },
          "document.execCommand('insertParagraph')"},
      {"Ctrl+B over a word",
          // A paragraph of its own each round: the word bold before stays as it is.
          [](TVelHtmlEditorSurface& ASurface, int ARound) {
            HtmlViewer::THtmlNode* word = TurnTextNode(ASurface, "Absatz " + std::to_string(7 + ARound) + " ");
            ASurface.SetSelectionSourceRange({word->NodeId, 0, word->NodeId, 6});
          },
          Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"),
          [](int ARound) {
            return "const p=document.querySelectorAll('blockquote p')[" + std::to_string(7 + ARound) +
                   "].firstChild;document.body.focus();const r=document.createRange();"
                   "r.setStart(p,0);r.setEnd(p,6);const s=getSelection();s.removeAllRanges();s.addRange(r);";
          },
          "document.execCommand('bold')"},
  };
  return kinds;
}

// The one kind of key a run is limited to (--key N, for a profiler); -1 for all.
int GOnlyKey = -1;

std::vector<TTurnSamples> SurfaceTurns(const std::string& AHtml, int ARounds) {
  std::vector<TTurnSamples> samples(KeyKinds().size());
  TVelHtmlEditorSurface surface;
  surface.resize(kTurnWidth, kTurnHeight);
  surface.show();
  // On a display the window is drawn once the server has mapped it.
  while (surface.windowHandle() == nullptr || !surface.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  surface.LoadHtmlDocument(QString::fromStdString(AHtml));
  QWidget* canvas = surface.Viewport()->Canvas();
  TRepaintProbe probe(surface.window(), canvas);
  QElapsedTimer timer;
  double repainted = 0;
  // The first layout and paint, and whatever the load leaves for later turns.
  timer.start();
  probe.Arm();
  surface.update();
  RunTurn(probe, timer, repainted);
  AtStartEnd(surface);
  probe.Arm();
  RunTurn(probe, timer, repainted);
  for (int round = 0; round < ARounds; ++round) {
    for (size_t k = 0; k < KeyKinds().size(); ++k) {
      const TKeyKind& kind = KeyKinds()[k];
      if (GOnlyKey >= 0 && static_cast<int>(k) != GOnlyKey) continue;
      if (kind.Place) {
        kind.Place(surface, round);
        probe.Arm();
        timer.restart();
        RunTurn(probe, timer, repainted);  // the new selection's own repaint, untimed
      }
      probe.Arm();
      const double warmUps = surface.LastHtmlWarmUpMs();
      const double cpu = ThreadCpuMs();
      timer.restart();
      SendKey(canvas, kind.Key, kind.Modifiers, kind.Text);
      const double handled = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      RunTurn(probe, timer, repainted);
      const double turn = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      samples[k].Handled.push_back(handled);
      samples[k].Repainted.push_back(repainted < 0 ? turn : repainted);
      samples[k].Turn.push_back(turn);
      samples[k].Cpu.push_back(ThreadCpuMs() - cpu);
      samples[k].Share.push_back(probe.PaintedShare());
      samples[k].WriteOut.push_back(surface.LastHtmlWarmUpMs() == warmUps ? 0.0 : surface.LastHtmlWarmUpMs());
    }
    // Typing goes on after the bold: the caret back at the end of the first paragraph, its
    // own repaint untimed.
    AtStartEnd(surface);
    probe.Arm();
    RunTurn(probe, timer, repainted);
  }
  // The word bold is in its own element now.
  if (surface.EditedHtml().contains(QStringLiteral("Absatz 7 der alten")))
    std::printf("  note: the bold word is not in the surface's HTML\n");
  return samples;
}

// Headless Chromium over the DevTools pipe: one browser for all rounds, start-up not timed.
class TTurnChromium : public Velmora::BenchSupport::TChromiumPipe {
public:
  explicit TTurnChromium(const std::filesystem::path& AFolder) : TChromiumPipe(AFolder, kTurnWidth, kTurnHeight) {}
  // The string value of a script (a promise is awaited); empty on failure.
  std::string Evaluate(const std::string& AScript) {
    const std::string reply = EvaluateReply(AScript, true);
    const size_t value = reply.find("\"value\":");
    if (value == std::string::npos) return {};
    size_t from = value + 8;
    if (from < reply.size() && reply[from] == '"') ++from;
    size_t to = from;
    while (to < reply.size() && reply[to] != '"' && reply[to] != '}' && reply[to] != ',') ++to;
    return reply.substr(from, to - from);
  }
};

struct TChromiumSamples {
  std::vector<double> Handled;
  std::vector<double> Frame;  // to the end of the next frame, its tick's wait included
  std::vector<double> Work;   // the command and the frame's own work
};

std::vector<TChromiumSamples> ChromiumTurns(TTurnChromium& AChromium, const std::filesystem::path& AFolder,
    const std::string& AHtml, int ARounds) {
  std::vector<TChromiumSamples> samples(KeyKinds().size());
  std::string html = AHtml;
  html.replace(html.find("<body>"), 6, "<body contenteditable=\"true\">");
  const std::filesystem::path file = AFolder / "reply.html";
  std::ofstream(file, std::ios::binary) << html;
  if (!AChromium.Load("file://" + file.string())) return {};
  // Settle the first layout and paint.
  AChromium.Evaluate(std::string("new Promise(r=>requestAnimationFrame(()=>setTimeout(()=>r('1'))))"));
  AChromium.Evaluate(std::string("(()=>{") + kChromiumAtStartEnd + "return '1';})()");
  for (int round = 0; round < ARounds; ++round) {
    for (size_t k = 0; k < KeyKinds().size(); ++k) {
      const TKeyKind& kind = KeyKinds()[k];
      if (kind.ChromiumPlace)
        AChromium.Evaluate(std::string("new Promise(done=>{{") + kind.ChromiumPlace(round) +
                           "}requestAnimationFrame(()=>setTimeout(()=>done('1')));})");
      const std::string answer = AChromium.Evaluate(std::string(
          "new Promise(done=>{const t0=performance.now();") + kind.ChromiumCommand +
          ";const h=performance.now();requestAnimationFrame(()=>{const f=performance.now();"
          "const c=new MessageChannel();c.port1.onmessage=()=>{const e=performance.now();"
          "done([h-t0,e-t0,(h-t0)+(e-f)].join(' '));};c.port2.postMessage(0);});})");
      double handled = -1, frame = -1, work = -1;
      if (std::sscanf(answer.c_str(), "%lf %lf %lf", &handled, &frame, &work) == 3) {
        samples[k].Handled.push_back(handled);
        samples[k].Frame.push_back(frame);
        samples[k].Work.push_back(work);
      }
    }
    AChromium.Evaluate(std::string("(()=>{") + kChromiumAtStartEnd + "return '1';})()");
  }
  // Each round's word is bold in the page as in the surface.
  const std::string bold = AChromium.Evaluate(
      "(()=>{let n=0;const p=document.querySelectorAll('blockquote p');for(let i=7;i<7+" + std::to_string(ARounds) +
      ";++i){const b=p[i].querySelector('b,strong');if(b&&b.textContent==='Absatz')++n;}return String(n);})()");
  if (std::atoi(bold.c_str()) != ARounds)
    std::printf("  note: %s of %d words are bold in Chromium's page\n", bold.c_str(), ARounds);
  return samples;
}

}  // namespace

// An Xvfb display of the bench's own (its number from -displayfd); killed with the bench.
class TTurnXvfb {
public:
  TTurnXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char number[32] = {};
    size_t got = 0;
    while (got + 1 < sizeof number) {
      const ssize_t n = ::read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (std::memchr(number, '\n', got)) break;
    }
    ::close(fds[0]);
    if (got > 0 && number[0] >= '0' && number[0] <= '9') FDisplay = ":" + std::to_string(std::atoi(number));
  }
  ~TTurnXvfb() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};

int main(int argc, char** argv) {
  bool useChromium = true;
  bool xcb = false;
  int rounds = 40;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-chromium")
      useChromium = false;
    else if (std::string(argv[i]) == "--xcb")
      xcb = true;
    else if (std::string(argv[i]) == "--key" && i + 1 < argc) {
      GOnlyKey = std::atoi(argv[++i]);
      useChromium = false;
    }
    else if (std::atoi(argv[i]) > 0)
      rounds = std::atoi(argv[i]);
  }
  HtmlViewer::UsePinnedFontConfiguration();
  std::unique_ptr<TTurnXvfb> xvfb;
  if (xcb) {
    xvfb = std::make_unique<TTurnXvfb>();
    if (xvfb->Display().empty()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication application(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmora-turn-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  const std::string reply = LongQuotedReply(1024 * 1024);
  std::printf("A key to the end of its repaint and of its event-loop turn, in a reply of %zu bytes, on Qt's %s "
              "platform; p50 (p99) of %d rounds, ms\n",
      reply.size(), xcb ? "xcb (Xvfb)" : "offscreen", rounds);
  const std::vector<TTurnSamples> ours = SurfaceTurns(reply, rounds);
  std::vector<TChromiumSamples> theirs;
  if (useChromium && std::filesystem::exists(Velmora::BenchSupport::ChromiumHeadlessProgram)) {
    TTurnChromium chromium(folder);
    if (chromium.Ready()) theirs = ChromiumTurns(chromium, folder, reply, rounds);
  }
  auto cell = [](const std::vector<double>& AValues) {
    static char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f)", Percentile(AValues, 0.5), Percentile(AValues, 0.99));
    return std::string(text);
  };
  for (size_t k = 0; k < KeyKinds().size(); ++k) {
    const TTurnSamples& s = ours[k];
    if (s.Turn.empty()) continue;
    std::printf("%s\n", KeyKinds()[k].Name);
    std::printf("  surface:  handled %s, repainted %s, turn %s, main-thread CPU %s, canvas repainted %.0f%%, "
                "HTML written out on the turn %s\n",
        cell(s.Handled).c_str(), cell(s.Repainted).c_str(), cell(s.Turn).c_str(), cell(s.Cpu).c_str(),
        100 * Percentile(s.Share, 0.5), cell(s.WriteOut).c_str());
    if (k < theirs.size() && !theirs[k].Frame.empty()) {
      const TChromiumSamples& c = theirs[k];
      std::printf("  chromium: handled %s, to the frame %s, work %s\n", cell(c.Handled).c_str(),
          cell(c.Frame).c_str(), cell(c.Work).c_str());
      const double work = Percentile(c.Work, 0.5);
      const double frame = Percentile(c.Frame, 0.5);
      auto ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
      std::printf("  ratio p50: repainted / chromium's frame %.2fx, turn / chromium's frame %.2fx, "
                  "turn / chromium's work %.2fx (goal: repainted under 8 ms)\n",
          ratio(Percentile(s.Repainted, 0.5), frame), ratio(Percentile(s.Turn, 0.5), frame),
          ratio(Percentile(s.Turn, 0.5), work));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
