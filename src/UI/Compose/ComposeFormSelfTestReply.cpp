// The compose window's reply self-test: a reply to a large message opened, its quote
// kept byte for byte, the text before and inside the quote editable and undoable, a long
// paragraph typed with every keystroke measured until it is painted, Enter and repeated
// Enter without a full re-layout, and the message built from the editors at the end.

#include "Application/Compose/ComposeContent.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Compose/ReplySelfTestRules.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace Velmora::UI {

namespace {

// Plain ASCII, so one byte is one QString character in the typing loop. It has no double blanks
// and no characters that HTML escapes, because the last check searches for it unchanged in the
// finished message's HTML.
constexpr const char* ReplySmokeText =
    "Reply Performance Smoke mit vielen Leerzeichen fuer einen langen Antworttext. Dieser Text prueft mehrere automatische "
    "Zeilenumbrueche im echten Verfassenfenster. Die Eingabe muss vom ersten bis zum letzten Zeichen direkt sichtbar bleiben "
    "und darf mit wachsendem Absatz nicht langsamer werden.";

// How long the run waits for a long body's layout from its worker before it gives up.
inline constexpr qint64 kReplySmokeBodyLayoutWaitMs = 120000;

void ProcessReplySmokeEvents()
{
    // The second call delivers what handlers posted during the first. Neither call waits for work
    // that is still to come, which is why the worker layout below needs a loop of its own.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Formats in two passes: the first, without a buffer, only returns the length, the second writes.
// A negative length, snprintf's error result, is treated as 0. The values go through C varargs, so
// strings must come in as c_str() and 64-bit numbers as long long to match %lld.
std::string ReplySmokeFormat(const char* AFormat, auto... AValues)
{
    const int size = std::snprintf(nullptr, 0, AFormat, AValues...);
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, AFormat, AValues...);
    return text;
}

// Microseconds of a monotonic clock: steady_clock, or the one a test gives.
class TReplySmokeStopwatch {
public:
    // The clock function is copied, so the caller's object need not outlive the stopwatch. An
    // empty function selects steady_clock.
    explicit TReplySmokeStopwatch(const std::function<int64_t()>& AClockUs)
        : FClockUs(AClockUs)
    {
    }
    // Every measurement starts the stopwatch first.
    void Start() { FStart = NowUs(); }
    // Whole milliseconds, cut off and not rounded: 1999 us reads as 1. A sample therefore exceeds
    // a limit of N ms only from N + 1 full milliseconds on.
    long long ElapsedMs() const { return (NowUs() - FStart) / 1000; }
    long long ElapsedUs() const { return NowUs() - FStart; }

private:
    int64_t NowUs() const
    {
        if (FClockUs)
            return FClockUs();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::function<int64_t()> FClockUs;
    int64_t FStart = 0;
};

// Position of the marker counted from 1 in UTF-16 units, 0 when it is absent, so that it can be
// compared with the QString sizes in the same failure line. In "aä#" the marker "#" stands at byte
// 3, the two characters before it are two units, and the result is 3.
int ReplyMarkerPosition(const std::string& AText, std::string_view AMarker)
{
    const size_t at = AText.find(AMarker);
    return at == std::string::npos ? 0 : static_cast<int>(QString::fromUtf8(AText.data(), static_cast<int>(at)).size()) + 1;
}

}

// Runs the stages in a fixed order, since each one relies on the caret and text the one before
// left behind. The first failed check ends the run with false and a code in ADetails; a full pass
// returns true and puts the measured figures there. AMaximumMs limits only the loading, while
// typing and Enter have limits of their own.
bool TVelComposeForm::RunReplyPerformanceSmoke(const Domain::TMailMessage& AOriginal, int64_t AMaximumMs, std::string& ADetails)
{
    ADetails.clear();
    auto stage = [this](std::string_view AStage) { WriteSelfTestStage(AStage); };
    // Whatever the outcome, ending the program afterwards saves nothing and asks nothing.
    auto submitted = qScopeGuard([this] {
        FSession.MarkSubmitted();
        FDraftAutoSaveTimer->stop();
    });
    ::velRichEditor::TVelHtmlEditorSurface* editor = FBodyHtmlEditor;
    HtmlViewer::THtmlViewerViewport& viewport = *editor->Viewport();
    // Stores the code and returns false, so a check can leave with one return statement. The enter
    // lambda below uses it too, which is why its callers return false without setting a code
    // again.
    auto fail = [&](std::string ADetail) {
        ADetails = std::move(ADetail);
        return false;
    };
    // The editor's HTML as the checks see it: when the test hook is set, its result takes the
    // place of the real text.
    auto edited = [this, editor] {
        std::string html = editor->EditedHtml().toStdString();
        return FSelfTestEditedHtml ? FSelfTestEditedHtml(html) : html;
    };
    // The pointers belong to the document. An edit or undo can change the nodes, so the list is
    // fetched anew after each undo and only node ids are kept across edits.
    auto textNodes = [editor] {
        return editor->DocumentModel().HasDocument() ? editor->DocumentModel().Document()->EditableTextNodes()
                                                     : std::vector<HtmlViewer::THtmlNode*>();
    };
    auto caretAtOrigin = [&] {
        HtmlViewer::THtmlTextSourceRange selection;
        const bool has = editor->TryGetSelectionSourceRange(selection);
        const auto nodes = textNodes();
        return IsCaretAtDocumentOrigin(has, selection, nodes.empty() ? 0 : nodes.front()->NodeId,
            viewport.horizontalScrollBar()->value(), viewport.verticalScrollBar()->value());
    };
    // A visible character travels as key 0 plus the character, a blank as key 32 with no
    // character. The typing loop keeps to the same split.
    auto dispatch = [this](uint16_t AKey, char16_t AChar) {
        uint16_t key = AKey;
        char16_t character = AChar;
        return DispatchBodyTextInput(key, character);
    };
    // Start and end are the same point, which makes the selection a plain caret.
    auto setCaret = [editor](uint64_t ANode, int32_t AOffset) {
        return editor->SetSelectionSourceRange({ ANode, AOffset, ANode, AOffset });
    };
    const int64_t frequency = HtmlViewer::THtmlViewerViewport::LivePaintStopwatchFrequency();
    // AT0 must come from LivePaintStopwatchTicks, not from the stopwatches, because it is compared
    // with the viewport's own tick stamp. A paint that finished before AT0 does not count.
    auto paintedAfter = [&](int64_t AT0) { return viewport.FLastLivePaintCompletedTicks >= AT0 && viewport.FLivePaintCount > 0; };
    // Converts ticks to milliseconds, rounded to the nearest: with a frequency of 10000000, 24000
    // ticks are 2.4 and give 2, 26000 give 3. Meaningful only once paintedAfter holds for the same
    // AT0, otherwise the difference can be negative.
    auto presentationMs = [&](int64_t AT0) {
        return static_cast<int64_t>(std::llround(static_cast<double>(viewport.FLastLivePaintCompletedTicks - AT0) * 1000.0
            / static_cast<double>(frequency)));
    };
    auto caretRect = [&](HtmlViewer::TRectF& ARect) { return viewport.TryGetCaretBounds(ARect); };

    // This one spans the whole load and is started again for the whole typing run; the other is
    // restarted for each single key.
    TReplySmokeStopwatch total(FSelfTestClockUs);
    TReplySmokeStopwatch action(FSelfTestClockUs);
    stage("WARMUP_EVENTS");
    // Events already waiting are handled before the clock starts, so they do not count as loading
    // time.
    ProcessReplySmokeEvents();
    total.Start();

    stage("BEGIN_REPLY");
    BeginReply(AOriginal, false, true);
    const long long begin = total.ElapsedMs();
    // A long body is laid out on a worker: the caret stands once the body shows.
    if (!editor->BackgroundLayoutRunning() && !caretAtOrigin())
        return fail("REPLY_BEGIN_CARET_NOT_AT_ORIGIN");
    stage("SHOW");
    show();
    raise();
    activateWindow();
    // Only the time since BeginReply returned. If that took 40 ms and the window is up at 100 ms,
    // this is 60; with a load of 130 ms the report at the end gives the remaining 30 as EVENTS.
    const long long shown = total.ElapsedMs() - begin;
    stage("PROCESS_MESSAGES");
    ProcessReplySmokeEvents();
    // Held keys count as not ready too: typing that starts before the editor takes keys directly
    // would not measure the path from key to paint.
    if (editor->BackgroundLayoutRunning() || editor->HoldsKeys()) {
        stage("BODY_LAYOUT");
        // A real timer and not the test clock, so the wait still ends when a test supplies a clock
        // that stands still.
        QElapsedTimer waited;
        waited.start();
        while (editor->BackgroundLayoutRunning() || editor->HoldsKeys()) {
            if (waited.elapsed() > kReplySmokeBodyLayoutWaitMs)
                return fail("REPLY_BODY_NOT_LAID_OUT");
            // Events must keep running while the worker lays out, and the short sleep keeps the
            // loop from using a full core against it. The time spent here is part of the load
            // figure below.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(2);
        }
        if (!caretAtOrigin())
            return fail("REPLY_BEGIN_CARET_NOT_AT_ORIGIN");
    }
    stage("VERIFY_LOAD");
    const long long load = total.ElapsedMs();
    {
        // Collected before any edit, because the Enter check reads several of the same viewport
        // fields again, by then for its own layout.
        TReplyLoadTimings timings;
        timings.Begin = begin;
        timings.Show = shown;
        timings.Sizing = FLastFormShowSizingMs;
        timings.Format = FLastFormShowFormatMs;
        timings.Refresh = FLastFormShowRefreshMs;
        timings.Kernel = viewport.FLastSceneKernelMs;
        timings.Items = viewport.FLastSceneItemsMs;
        timings.PrePaint = viewport.FLastPrePaintMs;
        timings.Prepare = viewport.FLastPrepareItemsMs;
        timings.Layers = viewport.FLastBuildPaintLayersMs;
        timings.Trace = viewport.FLastLoadTrace;
        std::string details;
        if (!IsReplyLoadWithinLimit(load, AMaximumMs, timings, details)) {
            stage("SLOW_" + std::to_string(load) + "MS");
            return fail(details);
        }
    }
    if (!IsHtmlBodyMode())
        return fail("NATIVE_EDITOR_NOT_ACTIVE");
    const std::string& originalHtml = AOriginal.BodyHtml;
    const std::string startMarker(Application::QuotedOriginalStartMarker);
    const std::string bodyMarker(Application::QuotedBodyStartMarker);
    std::string html = edited();
    if (html.find(startMarker) == std::string::npos)
        return fail(ReplySmokeFormat("QUOTE_MARKER_NOT_PRESERVED EDITOR_HTML=%d ORIGINAL_HTML=%d",
            static_cast<int>(QString::fromStdString(html).size()), static_cast<int>(QString::fromStdString(originalHtml).size())));
    // The original must stand in the editor's HTML as one unbroken run of bytes. If it does not,
    // the session's message is compared with the editor's text in UTF-16 units, to report where
    // the two part and how far the markers have moved.
    if (html.find(originalHtml) == std::string::npos) {
        const std::string& messageHtml = FSession.Message().BodyHtml;
        const std::u16string expected = QString::fromStdString(messageHtml).toStdU16String();
        const std::u16string actual = QString::fromStdString(html).toStdU16String();
        const int first = FirstDifferenceIndex(expected, actual);
        // Takes the position as counted from 1. With first = 3, "abc" gives 99, the code of "c",
        // while "ab" is too short and gives 0.
        auto codeAt = [first](const std::u16string& AText) {
            return first > 0 && static_cast<size_t>(first) <= AText.size() ? static_cast<int>(AText[static_cast<size_t>(first - 1)]) : 0;
        };
        return fail(ReplySmokeFormat("ORIGINAL_HTML_NOT_BYTE_EXACT EXPECTED=%d EDITOR_HTML=%d ORIGINAL_HTML=%d FIRST_DIFF=%d "
                                     "DIFF_COUNT=%d EXPECTED_CHAR=%d ACTUAL_CHAR=%d QUOTE_EXPECTED=%d QUOTE_ACTUAL=%d "
                                     "BODY_EXPECTED=%d BODY_ACTUAL=%d",
            static_cast<int>(expected.size()), static_cast<int>(actual.size()),
            static_cast<int>(QString::fromStdString(originalHtml).size()), first, DifferenceCount(expected, actual),
            codeAt(expected), codeAt(actual), ReplyMarkerPosition(messageHtml, startMarker), ReplyMarkerPosition(html, startMarker),
            ReplyMarkerPosition(messageHtml, bodyMarker), ReplyMarkerPosition(html, bodyMarker)));
    }
    {
        // The expected paragraph goes through the same font helper with the session's own
        // settings, so the comparison does not depend on which default font is configured.
        const std::string compact = ApplyDefaultFontToHtml("<p style=\"margin:0;line-height:1.18\"></p>",
            FSession.DefaultFontFamily(), FSession.DefaultFontSize(), FSession.DefaultFontColor());
        // A search from the end limited to position 0 is a starts-with test: the reply has to open
        // with this paragraph, and finding it further down is not enough.
        if (html.rfind(compact, 0) != 0)
            return fail("REPLY_COMPACT_PARAGRAPH_MISSING");
    }
    if (!caretAtOrigin())
        return fail("REPLY_START_CARET_NOT_AT_ORIGIN");

    const std::string screenshot = FSelfTestScreenshotFile;
    // Taken before the first key, so the picture shows the reply as it opened. The image is filled
    // first because a new QImage holds undefined pixels.
    if (!screenshot.empty()) {
        const QString file = QFileInfo(QString::fromStdString(screenshot)).absoluteFilePath();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        render(&image);
        image.save(file, "PNG");
    }

    if (!HtmlViewer::ActivateTextInput(viewport))
        return fail("REPLY_BODY_NOT_FOCUSED");
    // The reference for both undo checks: after each undo the complete HTML must equal this text
    // again, not just the edited paragraph.
    const std::string h0 = edited();
    std::vector<HtmlViewer::THtmlNode*> nodes = textNodes();
    if (nodes.empty())
        return fail("REPLY_TEXT_MISSING");

    // Before the quote and inside it, each edit undone.
    if (!setCaret(nodes.front()->NodeId, 0))
        return fail("BEFORE_QUOTE_CARET_NOT_REACHABLE");
    // The result is not looked at here; what decides is whether the body text now begins with the
    // P.
    dispatch(0, u'P');
    if (!BodyDocumentText().startsWith(QLatin1Char('P')))
        return fail("BEFORE_QUOTE_NOT_EDITABLE");
    if (!editor->Undo() || edited() != h0)
        return fail("BEFORE_QUOTE_UNDO_FAILED");
    nodes = textNodes();
    bool quoted = false;
    // Walks from the last node down to index 1, so node 0, where the reply is written, is never
    // taken for the quote. Five nodes are tried as 4, 3, 2, 1; with one node or none the body does
    // not run.
    for (size_t i = nodes.size(); i-- > 1;)
        if (!nodes[i]->Text.empty() && setCaret(nodes[i]->NodeId, 1)) {
            quoted = true;
            break;
        }
    if (!quoted)
        return fail(ReplySmokeFormat("QUOTED_TEXT_CARET_NOT_REACHABLE NODES=%d TEXT=%d", static_cast<int>(nodes.size()),
            static_cast<int>(BodyDocumentText().size())));
    if (!dispatch(0, u'Q') || edited() == h0)
        return fail("QUOTED_TEXT_NOT_EDITABLE");
    if (!editor->Undo() || edited() != h0)
        return fail("QUOTED_TEXT_UNDO_FAILED");

    // Typing the reply, each keystroke measured until it is painted.
    nodes = textNodes();
    if (nodes.empty() || !setCaret(nodes.front()->NodeId, 0))
        return fail("INPUT_CARET_NOT_REACHABLE");
    // The id is kept and not the pointer, so the node can be looked up afresh once all the typing
    // is done.
    const uint64_t replyNode = nodes.front()->NodeId;
    const QString replyText = QString::fromUtf8(ReplySmokeText);
    TReplyTypingFigures figures;
    FLastReplySmokeDispatchUs.clear();
    total.Start();
    for (int i = 0; i < replyText.size(); ++i) {
        const int position = i + 1;
        // A blank leaves nothing visible, so only the caret can show that it arrived. Its place is
        // read before and after the key.
        const bool blank = replyText[i] == QLatin1Char(' ');
        HtmlViewer::TRectF before;
        if (blank && !caretRect(before))
            return fail("SURFACE_SPACE_CARET_BEFORE_MISSING_" + std::to_string(position));
        viewport.ResetLivePaintMetrics();
        action.Start();
        // Taken before the key goes out, because the paint may already happen inside the dispatch
        // and would otherwise look older than the key.
        const int64_t t0 = HtmlViewer::THtmlViewerViewport::LivePaintStopwatchTicks();
        if (!(blank ? dispatch(32, 0) : dispatch(0, replyText[i].unicode())))
            return fail("SURFACE_INPUT_REJECTED_" + std::to_string(position));
        // Ends before the event loop runs, so it covers the handling of the key alone. The event
        // figure further down uses the same start and includes the painting and posted work.
        const long long dispatched = action.ElapsedMs();
        FLastReplySmokeDispatchUs.push_back(action.ElapsedUs());
        figures.DispatchMs.push_back(dispatched);
        figures.DispatchTotalMs += dispatched;
        // The sample is already in the list, so this holds for each new maximum and for a tie.
        // After 3, 7, 7 the trace kept is that of the third key.
        if (dispatched >= MaxSample(figures.DispatchMs))
            figures.MaxDispatchTrace = viewport.FLastLoadTrace;
        ProcessReplySmokeEvents();
        if (blank) {
            HtmlViewer::TRectF after;
            if (!caretRect(after))
                return fail("SURFACE_SPACE_CARET_AFTER_MISSING_" + std::to_string(position));
            const double centreBefore = (before.Left + before.Right) / 2.0;
            const double centreAfter = (after.Left + after.Right) / 2.0;
            // The caret must move right by more than one unit: 50.0 to 54.2 passes, 50.0 to 50.6
            // counts as stalled. A blank that sent the caret back to the start of the next line
            // would fail as well.
            if (centreAfter <= centreBefore + 1.0)
                return fail(ReplySmokeFormat("SURFACE_SPACE_CARET_STALLED_%d=%.2f_TO_%.2f", position, centreBefore, centreAfter));
        }
        const long long event = action.ElapsedMs();
        figures.EventMs.push_back(event);
        figures.LivePaintMaxUs = std::max<int64_t>(figures.LivePaintMaxUs, viewport.FLastLivePaintElapsedUs);
        if (!paintedAfter(t0))
            return fail("SURFACE_INPUT_NOT_PAINTED_" + std::to_string(position));
        const int64_t presented = presentationMs(t0);
        figures.PresentationMs.push_back(presented);
        // One entry per key. Key 12 with 3 ms of dispatch, 7 ms up to the end of its events, a
        // paint after 5 ms and 900 us of painting begins "12:3+4ms/5ms_to_paint/900us/".
        figures.Log += ReplySmokeFormat("%d:%lld+%lldms/%lldms_to_paint/%lldus/%s/%s;", position, dispatched, event - dispatched,
            static_cast<long long>(presented), static_cast<long long>(viewport.FLastLivePaintElapsedUs),
            viewport.FLastLayoutUsedPartialUpdate ? "True" : "False", viewport.FLastPartialLayoutRejectReason.c_str());
        // Writes the whole log so far each time, so a run that stops midway still shows the
        // earlier keys. It comes after the key's figures are taken and so weighs only on the total
        // typing time.
        stage("INPUT_" + figures.Log);
    }
    figures.EventTotalMs = total.ElapsedMs();
    {
        // The complete text must have landed in the one node where typing began; a paragraph split
        // over several nodes fails.
        HtmlViewer::THtmlNode* node = editor->DocumentModel().FindNodeById(replyNode);
        if (node == nullptr || QString::fromStdString(node->Text) != replyText)
            return fail("SURFACE_INPUT_NOT_PUBLISHED");
    }
    HtmlViewer::THtmlTextSourceRange selection;
    if (!editor->TryGetSelectionSourceRange(selection))
        return fail("SURFACE_INPUT_CARET_LOST");
    // The node in which the caret stands after typing. Each Enter must lead out of it, and its
    // text must stay unchanged.
    const uint64_t reply = selection.StartNodeId;
    {
        std::string details;
        if (!(FSelfTestTypingLimits ? FSelfTestTypingLimits(figures, details) : AreReplyTypingLimitsMet(figures, details)))
            return fail(details);
    }

    // Enter, the character after it and two more Enters, each a partial re-layout.
    auto enter = [&](const std::string& APrefix, int AIndex, uint64_t& ANode, long long& AMs) -> bool {
        const std::string suffix = AIndex > 0 ? std::to_string(AIndex) : std::string();
        // Puts the index at the end: with index 2, "REJECTED" becomes
        // SURFACE_REPEATED_ENTER_REJECTED_2, with index 0 SURFACE_ENTER_REJECTED.
        auto code = [&](const char* AName) { return APrefix + AName + (AIndex > 0 ? "_" + suffix : std::string()); };
        HtmlViewer::TRectF before;
        if (!caretRect(before))
            return fail(code("CARET_BEFORE_MISSING"));
        viewport.ResetLivePaintMetrics();
        action.Start();
        const int64_t t0 = HtmlViewer::THtmlViewerViewport::LivePaintStopwatchTicks();
        uint16_t key = 13;
        char16_t character = 0;
        // Set to zero just before the key, so that a positive count afterwards can only stem from
        // this Enter.
        viewport.FLastEditLaidOutBlocks = 0;
        // Enter takes the window's key route and not the body input used for characters, so that
        // route is covered as well.
        if (!DispatchWindowKey(key, character, 0))
            return fail(code("REJECTED"));
        // Partly laid out again: the dirty fragments, or the blocks the edit changed.
        if (!viewport.FLastLayoutUsedPartialUpdate && viewport.FLastEditLaidOutBlocks <= 0)
            return fail(code("FULL_RELOAD") + "_" + viewport.FLastPartialLayoutRejectReason);
        ProcessReplySmokeEvents();
        AMs = action.ElapsedMs();
        HtmlViewer::TRectF after;
        if (!caretRect(after) || after.Top <= before.Top + 1.0f)
            return fail(AIndex > 0 ? ReplySmokeFormat("%sCARET_STALLED_%d=%.2f_TO_%.2f", APrefix.c_str(), AIndex, before.Top, after.Top)
                                   : ReplySmokeFormat("%sCARET_STALLED=%.2f_TO_%.2f", APrefix.c_str(), before.Top, after.Top));
        if (!HtmlEditorHasFocus())
            return fail(code("FOCUS_LOST"));
        const double top = viewport.verticalScrollBar()->value();
        const double bottom = top + viewport.viewport()->height();
        // Partly visible is enough, with half a unit of tolerance. Scrolled to 100 with a height
        // of 400, the view spans 100 to 500, and a caret from 495 to 515 passes.
        if (after.Bottom < top - 0.5 || after.Top > bottom + 0.5)
            return fail(ReplySmokeFormat("%sCARET_OUTSIDE_VIEWPORT%s=%.2f..%.2f/%.2f..%.2f", APrefix.c_str(),
                AIndex > 0 ? ("_" + suffix).c_str() : "", after.Top, after.Bottom, top, bottom));
        HtmlViewer::THtmlTextSourceRange caret;
        const bool painted = paintedAfter(t0);
        // Enter must leave a plain caret at the very start of a node other than the reply's.
        const bool caretOk = editor->TryGetSelectionSourceRange(caret) && caret.StartNodeId == caret.EndNodeId
            && caret.StartTextOffset == 0 && caret.EndTextOffset == 0 && caret.StartNodeId != reply;
        if (AIndex > 0) {
            if (!painted || !caretOk)
                return fail(code("NOT_PUBLISHED"));
        } else {
            if (!painted)
                return fail(ReplySmokeFormat("SURFACE_ENTER_NOT_PAINTED ELAPSED=%lldms TRACE=%s", AMs, viewport.FLastLoadTrace.c_str()));
            if (!caretOk) {
                QString text = BodyDocumentText().left(304);
                // Line breaks are spelled out so that the failure stays on one line and shows
                // which kind of break the text holds.
                text.replace(QLatin1Char('\r'), QStringLiteral("<CR>")).replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
                return fail("SURFACE_ENTER_CARET=" + text.toStdString());
            }
        }
        ANode = caret.StartNodeId;
        // The failure texts below spell the limit out as a number, so a change of the constant has
        // to be carried over there. The first Enter also reports where its time went.
        if (AMs > ReplyEnterLimitMs) {
            if (AIndex > 0)
                return fail(ReplySmokeFormat("SURFACE_REPEATED_ENTER_%d=%lldms>100ms", AIndex, AMs));
            return fail(ReplySmokeFormat("SURFACE_ENTER=%lldms>100ms MODEL=%.2fms HTML=%.2fms VIEWPORT=%.2fms SELECTION=%.2fms "
                                         "ITEMS=%lldms PREPARE=%lldms LAYERS_MS=%lldms TRACE=%s LAYERS=%s",
                AMs, editor->LastEditModelMs(), editor->LastEditHtmlMs(), editor->LastEditViewportMs(),
                editor->LastEditSelectionMs(), static_cast<long long>(viewport.FLastSceneItemsMs),
                static_cast<long long>(viewport.FLastPrepareItemsMs), static_cast<long long>(viewport.FLastBuildPaintLayersMs),
                viewport.FLastLoadTrace.c_str(), viewport.FLastPaintLayersTrace.c_str()));
        }
        return true;
    };
    uint64_t firstEnterNode = 0;
    long long enterMs = 0;
    if (!enter("SURFACE_ENTER_", 0, firstEnterNode, enterMs))
        return false;

    viewport.ResetLivePaintMetrics();
    action.Start();
    int64_t t0 = HtmlViewer::THtmlViewerViewport::LivePaintStopwatchTicks();
    if (!dispatch(0, u'Z'))
        return fail("SURFACE_POST_ENTER_INPUT_REJECTED");
    ProcessReplySmokeEvents();
    const long long postEnter = action.ElapsedMs();
    {
        HtmlViewer::THtmlNode* node = editor->DocumentModel().FindNodeById(reply);
        HtmlViewer::THtmlTextSourceRange caret;
        // The Z must be the first character of the new paragraph: the caret stands at offset 1
        // there and the reply's own text is untouched. Unlike for Enter, only the viewport's
        // partial-update flag is accepted here.
        if (!paintedAfter(t0) || !viewport.FLastLayoutUsedPartialUpdate || node == nullptr
            || QString::fromStdString(node->Text) != replyText || !editor->TryGetSelectionSourceRange(caret)
            || caret.StartNodeId != firstEnterNode || caret.EndNodeId != firstEnterNode || caret.StartTextOffset != 1
            || caret.EndTextOffset != 1)
            return fail("SURFACE_POST_ENTER_INPUT_NOT_PUBLISHED");
    }
    if (postEnter > ReplyPostEnterLimitMs)
        return fail(ReplySmokeFormat("SURFACE_POST_ENTER_INPUT=%lldms>75ms", postEnter));

    long long repeatedMax = 0;
    uint64_t repeatedNode = 0;
    // The caret still stands behind the Z, so the first of these Enters leaves the Z's paragraph
    // and the second starts from an empty one. repeatedNode ends up as the node of the last Enter,
    // which the structure check needs.
    for (int i = 1; i <= 2; ++i) {
        long long ms = 0;
        if (!enter("SURFACE_REPEATED_ENTER_", i, repeatedNode, ms))
            return false;
        repeatedMax = std::max(repeatedMax, ms);
    }
    if (!IsRepeatedEnterStructureValid(editor->DocumentModel().FindNodeById(reply), editor->DocumentModel().FindNodeById(firstEnterNode),
            editor->DocumentModel().FindNodeById(repeatedNode)))
        return fail("SURFACE_REPEATED_ENTER_STRUCTURE_INVALID=" + QString::fromStdString(edited()).left(804).toStdString());

    // Runs the timer's handler directly instead of waiting for it to fire, before the message is
    // built from the editors.
    EditorUiRefreshTimerTimer();
    stage("READ_MESSAGE");
    UpdateMessageFromEditors();
    stage("VERIFY_ROUNDTRIP");
    {
        const std::string& body = FSession.Message().BodyHtml;
        // Looks at the finished message and no longer at the editor. The typed text must be there
        // in one piece, so markup or an entity inside it would fail, and the quote must still
        // match the original's bytes after all the edits.
        if (body.find(ReplySmokeText) == std::string::npos || body.find(originalHtml) == std::string::npos
            || body.find(startMarker) == std::string::npos)
            return fail("ROUNDTRIP_FAILED");
    }
    const int64_t dispatchP95 = NearestRankPercentile95(figures.DispatchMs);
    // The sizes count UTF-16 units, as in the failure texts. The traces are whatever the viewport
    // recorded last, at the end of the run.
    ADetails = ReplySmokeFormat("LOAD=%lldms BEGIN=%lldms SHOW=%lldms EVENTS=%lldms INPUT_DISPATCH=%lldms INPUT_DISPATCH_P95=%lldms "
                                "INPUT_DISPATCH_MAX=%lldms PAINT_MAX=%lldus PAINT_PRESENTED_FIRST=%lldms PAINT_PRESENTED_P95=%lldms "
                                "PAINT_PRESENTED_MAX=%lldms EVENT_P95=%lldms EVENT_MAX=%lldms ENTER=%lldms POST_ENTER=%lldms "
                                "REPEATED_ENTER_MAX=%lldms EDITOR=%d ORIGINAL_HTML=%d ENTER_TRACE=%s ENTER_LAYERS=%s",
        load, begin, shown, load - begin - shown, static_cast<long long>(figures.DispatchTotalMs), static_cast<long long>(dispatchP95),
        static_cast<long long>(MaxSample(figures.DispatchMs)), static_cast<long long>(figures.LivePaintMaxUs),
        static_cast<long long>(figures.PresentationMs.empty() ? 0 : figures.PresentationMs.front()),
        static_cast<long long>(NearestRankPercentile95(figures.PresentationMs)),
        static_cast<long long>(MaxSample(figures.PresentationMs)), static_cast<long long>(NearestRankPercentile95(figures.EventMs)),
        static_cast<long long>(MaxSample(figures.EventMs)), enterMs, postEnter, repeatedMax,
        static_cast<int>(BodyDocumentText().size()), static_cast<int>(QString::fromStdString(originalHtml).size()),
        viewport.FLastLoadTrace.c_str(), viewport.FLastPaintLayersTrace.c_str());
    stage("PASS");
    return true;
}

}
