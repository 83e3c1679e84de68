// The help chat's redraw of a 40-turn transcript (the most the conversation keeps) against
// the bare viewer loading the same page, in the same run: the chat's page built from its
// turns and loaded into the viewer the chat window uses (remote images and scripts off, no
// deferred first paint), until the viewer has laid it out.
//                                     goal: at most 1.2x the bare load, and below 50 ms
// Each figure is the best of several rounds.
//
//   cmake --preset release && cmake --build build-release --target HelpChatRenderBench
//   QT_QPA_PLATFORM=offscreen build-release/bin/HelpChatRenderBench

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Help/HelpProvider.h"
#include "velHelp/ChatRenderer.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Forty turns as the conversation writes them: questions, answers with a paragraph, a
// list and the meta links.
std::vector<std::string> ChatBenchTurns()
{
    std::vector<std::string> turns;
    for (int i = 0; i < 20; ++i) {
        turns.push_back("<div class=\"chat-q\"><p>Wie lege ich einen Termin " + std::to_string(i) + " an?</p></div>");
        turns.push_back("<div class=\"chat-a\"><p class=\"chat-hint\">Kalender und Termine</p><p>Strg+2 öffnet den "
                        "Kalender. Sie wählen die Ansicht Tag, Arbeitswoche, Woche, Monat oder Terminplan.</p><ul><li>Neuer "
                        "Termin</li><li>Neue Besprechung</li></ul></div><div class=\"chat-meta\"><a href=\"ok:calendar#0\">Hat "
                        "geholfen</a> · <a href=\"hilfe:calendar\">Ganzes Kapitel</a> · <a href=\"alt:tasks#0\">Eher: "
                        "Aufgaben</a></div>");
    }
    return turns;
}

double ChatBenchBest(int ARounds, const std::function<void()>& AWork)
{
    double best = 1e300;
    for (int round = 0; round < ARounds; ++round) {
        const auto started = Clock::now();
        AWork();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    return best;
}

void ChatBenchSettle(HtmlViewer::THtmlViewer& AViewer)
{
    while (!AViewer.Viewport()->FLoadingText.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    HtmlViewer::THtmlViewer viewer;
    viewer.SetAllowRemoteImages(false);
    viewer.SetEnableJavaScriptEngine(false);
    viewer.SetPreferDeferredFirstPaint(false);
    viewer.resize(536, 600);
    viewer.show();
    QCoreApplication::processEvents();
    const std::vector<std::string> turns = ChatBenchTurns();
    const std::string css = Velmora::UI::HelpChatCss();
    const std::string page = velHelp::RenderChatPage({}, css, turns);
    const double bare = ChatBenchBest(15, [&] {
        viewer.LoadHtml(page);
        ChatBenchSettle(viewer);
    });
    const double chat = ChatBenchBest(15, [&] {
        viewer.LoadHtml(velHelp::RenderChatPage({}, css, turns));
        ChatBenchSettle(viewer);
    });
    std::printf("chat redraw of 40 turns (%zu KB): %.2f ms, bare viewer load %.2f ms, ratio %.2fx (goal <= 1.2x, < 50 ms)\n",
        page.size() / 1024, chat, bare, chat / bare);
    return 0;
}
