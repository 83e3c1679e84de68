// The viewer control offscreen: its defaults and the one viewport it owns, script events,
// LoadHtml through the preparation (and not for an editable control), the prepare
// options, content padding, the events and their senders, the edit-command fallbacks,
// the exchange of viewports, after which each viewport belongs to the control that
// shows it, and Ctrl+A on the canvas selecting through the control.

#include "ViewerWidgetTestSupport.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QKeyEvent>

using namespace HtmlViewer;

namespace {

// Adds nothing to the shared widget fixture; the derived name only groups these tests into a suite
// of their own.
class HtmlViewerControlTest : public HtmlViewerTests::TViewerWidgetTest {};

// Shown (offscreen), so that resizes reach the control at once.
void Show(THtmlViewer& AViewer, int AWidth, int AHeight)
{
    AViewer.show();
    AViewer.resize(AWidth, AHeight);
}

TEST_F(HtmlViewerControlTest, ANewControlOwnsOneUnpaddedViewportThatFillsIt)
{
    THtmlViewer viewer;
    EXPECT_EQ(viewer.JavaScriptEngine(), hjseInternal);
    EXPECT_EQ(viewer.JavaScriptDelayMs(), 1200);
    EXPECT_FALSE(viewer.EnableJavaScriptEngine());
    EXPECT_EQ(viewer.ContentPadding(), 0);
    EXPECT_TRUE(viewer.JavaScriptBaseUrl().empty());
    THtmlViewerViewport* viewport = viewer.Viewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->parent(), &viewer);
    // Ownership and callbacks are two separate links from the viewport to its control. Both are
    // checked because an exchange of viewports has to move both.
    EXPECT_EQ(viewport->ControlHooks(), &viewer);
    for (float padding : { viewport->PaddingLeft(), viewport->PaddingTop(), viewport->PaddingRight(), viewport->PaddingBottom() })
        EXPECT_EQ(padding, 0);
    Show(viewer, 500, 300);
    EXPECT_EQ(viewport->geometry(), QRect(0, 0, 500, 300));
    // With no padding the document is laid out at the full widget width. The padding test shows
    // the other case, where both side paddings come off that width.
    EXPECT_FLOAT_EQ(viewport->GetDocumentViewportWidth(), 500);
    // The image loaders serve the control from its creation on.
    EXPECT_TRUE(ImageLoaderThreadsRunning());
}

TEST_F(HtmlViewerControlTest, ScriptEventsOnlyForAReadOnlyControlWithTheInternalEngine)
{
    struct TCase {
        bool Enable;
        THtmlViewerJavaScriptEngine Engine;
        bool Editable;
        bool Expected;
    };
    // The first row meets all three conditions, and each further row breaks exactly one of them:
    // the switch, the engine, then read-only. A failing row therefore names the condition that was
    // ignored.
    for (const TCase& test : { TCase { true, hjseInternal, false, true }, TCase { false, hjseInternal, false, false },
             TCase { true, hjseNone, false, false }, TCase { true, hjseInternal, true, false } }) {
        THtmlViewer viewer;
        viewer.SetEnableJavaScriptEngine(test.Enable);
        viewer.SetJavaScriptEngine(test.Engine);
        viewer.SetEditable(test.Editable);
        viewer.LoadHtml("<p>x</p>");
        EXPECT_EQ(viewer.Viewport()->ScriptEventsEnabled(), test.Expected) << test.Enable << test.Engine << test.Editable;
        // The same expectation holds for markup that arrives with a finished layout, so both ways
        // of loading have to set the flag, not just LoadHtml.
        viewer.LoadPreparedHtml("<p>y</p>", *BuildHtmlLayoutCached("<p>y</p>", 600));
        EXPECT_EQ(viewer.Viewport()->ScriptEventsEnabled(), test.Expected);
    }
}

TEST_F(HtmlViewerControlTest, LoadHtmlPreparesTheMailUnlessTheControlIsEditable)
{
    const std::string raw = "<html><body><p>Hallo <b>Welt</b></p><script>alert(1)</script></body></html>";
    THtmlViewer viewer;
    Show(viewer, 624, 400);
    viewer.LoadHtml(raw);
    // The expectation comes from the same pipeline with the control's own options, so no prepared
    // text is spelled out here. The options depend on the control's size, which must therefore
    // stay the same between the load and this call. The inequality with the raw mail below keeps
    // the comparison from passing when preparation changes nothing.
    const THtmlPreparedDocument expected = PrepareHtmlDocumentWithOptions(raw, viewer.BuildPrepareOptions());
    EXPECT_EQ(viewer.Html(), expected.PreparedHtml);
    EXPECT_NE(viewer.Html(), raw);
    EXPECT_FALSE(viewer.Viewport()->FItems.empty());
    // The phase is complete as soon as LoadHtml returns; the test runs no event loop in between.
    EXPECT_EQ(viewer.Viewport()->FDocumentLifecyclePhase, hdlpComplete);

    THtmlViewer editor;
    Show(editor, 624, 400);
    // Edit mode is set before the load because LoadHtml decides at that moment whether to prepare
    // the markup.
    editor.SetEditable(true);
    editor.LoadHtml(raw);
    EXPECT_EQ(editor.Html(), raw);
}

TEST_F(HtmlViewerControlTest, CtrlAOnTheCanvasSelectsTheWholeMailThroughTheControl)
{
    THtmlViewer viewer;
    Show(viewer, 624, 400);
    viewer.LoadHtml("<html><body><p>Hallo <b>Welt</b></p><p>zweiter Absatz</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    ASSERT_EQ(viewport.ControlHooks(), &viewer);
    // Starting from an empty selection proves that the text found later was selected by the key
    // press and not by the load.
    ASSERT_TRUE(viewport.GetSelectedText().empty());

    // The event can live on the stack because sendEvent delivers it before returning and takes no
    // ownership; postEvent would need one allocated on the heap.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
    QCoreApplication::sendEvent(viewport.Canvas(), &press);
    const std::string selected = viewport.GetSelectedText();
    // One word from each paragraph shows that the selection crosses the paragraph boundary.
    EXPECT_NE(selected.find("Hallo"), std::string::npos) << selected;
    EXPECT_NE(selected.find("Absatz"), std::string::npos) << selected;
    EXPECT_TRUE(viewport.IsEntireTextSelected());
}

TEST_F(HtmlViewerControlTest, SceneDumpDescribesTheShownDocument)
{
    THtmlViewer viewer;
    Show(viewer, 624, 400);
    viewer.LoadHtml("<html><body><p>Hallo <a href=\"https://example.com/\">Welt</a></p></body></html>");
    // The dump is const, so operator[] cannot add a missing key. Looking up an absent name breaks
    // a precondition of the JSON library instead of yielding null, so the names below must exist
    // in the dump.
    const nlohmann::ordered_json dump = viewer.BuildSceneDumpJson();
    // The version is pinned as a literal, so a change of the scene version fails here until this
    // number follows.
    EXPECT_EQ(dump["sceneVersion"], 14);
    EXPECT_EQ(dump["itemCount"], viewer.Viewport()->FItems.size());
    EXPECT_EQ(dump["htmlLength"].get<size_t>(), viewer.Html().size());
    // Stops the test on an empty array, since the next line indexes its first element.
    ASSERT_FALSE(dump["layoutFragments"].empty());
    EXPECT_TRUE(dump["layoutFragments"][0]["kind"].is_string());
    // The link is the last text of the mail, so its probe is expected at the end of the list.
    EXPECT_EQ(dump["textProbes"].back()["url"], "https://example.com/");
}

TEST_F(HtmlViewerControlTest, PrepareOptionsFollowTheControl)
{
    THtmlViewer viewer;
    Show(viewer, 400, 0);
    THtmlViewerPrepareOptions options = viewer.BuildPrepareOptions();
    // A control without height still needs a viewport height for preparation, so 1600 stands in
    // for 0. The width is taken as it is, and further down a real height of 500 is passed through.
    EXPECT_EQ(options.ViewportHeight, 1600);
    EXPECT_EQ(options.ViewportWidth, 400);
    EXPECT_EQ(options.ContentProfile, hvcpEmail);
    Show(viewer, 400, 500);
    viewer.SetJavaScriptBaseUrl("https://example.invalid/base/");
    viewer.SetJavaScriptDelayMs(300);
    viewer.SetEnableJavaScriptEngine(true);
    // The options are a snapshot, so they are built again to pick up the new size and the setters
    // above.
    options = viewer.BuildPrepareOptions();
    EXPECT_EQ(options.ViewportHeight, 500);
    EXPECT_EQ(options.BaseUrl, "https://example.invalid/base/");
    EXPECT_EQ(options.JavaScriptDelayMs, 300);
    EXPECT_TRUE(options.EnableJavaScriptEngine);
    EXPECT_EQ(options.JavaScriptEngine, hjseInternal);
    EXPECT_TRUE(options.JavaScriptUserDataRoot.empty());
}

TEST_F(HtmlViewerControlTest, ContentPaddingIsClampedAndALoadedMailIsLaidOutAgain)
{
    THtmlViewer viewer;
    Show(viewer, 624, 400);
    viewer.SetContentPadding(-5);
    EXPECT_EQ(viewer.ContentPadding(), 0);
    viewer.LoadHtml("<p>padded</p>");
    // Padding counts on both sides: 624 - 2 * 10 leaves 604 for the document.
    viewer.SetContentPadding(10);
    EXPECT_EQ(viewer.Viewport()->PaddingLeft(), 10);
    EXPECT_FLOAT_EQ(viewer.Viewport()->GetDocumentViewportWidth(), 604);
    // One build for the load at 624 and one for the new layout at 604.
    const int builds = Count("scene-build kernel start");
    EXPECT_EQ(builds, 2);
    // A copy of the load trace serves as the marker for a layout: unchanged text means none was
    // run, different text means one was.
    const std::string trace = viewer.Viewport()->FLastLoadTrace;
    // A change of 0.004 counts as no change: the old value stays stored, still exactly 10, and no
    // layout runs.
    viewer.SetContentPadding(10.004f);
    EXPECT_EQ(viewer.ContentPadding(), 10);
    EXPECT_EQ(viewer.Viewport()->FLastLoadTrace, trace);
    // A change of 0.02 is large enough to be taken over, so the tolerance lies between the two
    // steps tried here. The new width is 624 - 2 * 10.02.
    viewer.SetContentPadding(10.02f);
    // Laid out again: at 603.96, which the scene key rounds to the 604 it already holds.
    EXPECT_EQ(Count("scene-cache hit"), 1);
    EXPECT_NE(viewer.Viewport()->FLastLoadTrace, trace);
}

TEST_F(HtmlViewerControlTest, EventsLiveInTheViewportAndCarryTheirSenders)
{
    THtmlViewer viewer;
    Show(viewer, 624, 400);
    std::vector<std::string> clicks;
    viewer.SetOnLinkClick([&](QObject* ASender, const std::string& AHref) {
        EXPECT_EQ(ASender, viewer.Viewport());
        clicks.push_back(AHref);
    });
    // The handler set on the control has to be found in the viewport itself, which is where the
    // next line calls it.
    ASSERT_TRUE(viewer.Viewport()->FOnLinkClick);
    viewer.Viewport()->FOnLinkClick(viewer.Viewport(), "https://example.invalid/");
    viewer.OnLinkClick()(viewer.Viewport(), "again");
    EXPECT_EQ(clicks, (std::vector<std::string> { "https://example.invalid/", "again" }));

    QObject* sender = nullptr;
    std::vector<bool> completions;
    viewer.SetOnRemoteImagesLoadComplete([&](QObject* ASender, bool ASucceeded) {
        sender = ASender;
        completions.push_back(ASucceeded);
    });
    viewer.LoadHtml("<p>no remote images here</p>");
    viewer.LoadRemoteImages();
    // With nothing to fetch, completion is still reported, as a success and before
    // LoadRemoteImages returns. The single entry also shows that LoadHtml alone reports nothing.
    EXPECT_EQ(completions, std::vector<bool> { true });
    EXPECT_EQ(sender, &viewer);
    EXPECT_TRUE(viewer.AllowRemoteImages());

    // The end of a tracked load, as the image loaders report it, reaches the control's host.
    DoRemoteImagesLoadComplete(*viewer.Viewport(), false);
    // The call above passes the viewport, yet the handler sees the control as its sender, unlike a
    // link click, which carries the viewport.
    EXPECT_EQ(completions, (std::vector<bool> { true, false }));
    EXPECT_EQ(sender, &viewer);
}

TEST_F(HtmlViewerControlTest, EditCommandsFallBackToTextEditsOnlyForReplacements)
{
    THtmlViewer viewer;
    int textEdits = 0;
    QObject* textEditSender = nullptr;
    viewer.SetOnTextEdit([&](QObject* ASender, const THtmlTextSourceRange&, const std::string& AReplacement, bool& AAccepted) {
        ++textEdits;
        textEditSender = ASender;
        AAccepted = AReplacement == "ok";
    });
    const THtmlTextSourceRange range { 7, 1, 7, 2 };
    // Starts as true so that the false below proves the call resets the flag when nobody handles
    // the command.
    bool accepted = true;
    // Only a text edit handler is set at this point. Inserting a paragraph is not a replacement,
    // so it is refused without asking that handler.
    viewer.DoEditCommand(heaInsertParagraph, range, {}, accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(textEdits, 0);
    // A replacement does reach the text edit handler, whose answer becomes the result; it accepts
    // just the text "ok".
    viewer.DoEditCommand(heaReplaceText, range, "ok", accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(textEdits, 1);
    EXPECT_EQ(textEditSender, &viewer);

    // A command handler takes every action, and nothing falls through to the text edit.
    std::vector<THtmlViewerEditAction> commands;
    viewer.SetOnEditCommand([&](QObject* ASender, THtmlViewerEditAction AAction, const THtmlTextSourceRange&,
                                const std::string&, bool& AAccepted) {
        EXPECT_EQ(ASender, &viewer);
        commands.push_back(AAction);
        AAccepted = true;
    });
    viewer.DoEditCommand(heaReplaceText, range, "ok", accepted);
    viewer.DoEditCommand(heaToggleBold, range, {}, accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(commands, (std::vector<THtmlViewerEditAction> { heaReplaceText, heaToggleBold }));
    EXPECT_EQ(textEdits, 1);

    // 99 here and true for the paste flag are values the calls must overwrite: with no handler
    // set, the object becomes 0 and the paste stays unhandled.
    uint64_t object = 99;
    viewer.DoResolveEditableObject(5, object);
    EXPECT_EQ(object, 0u);
    bool handled = true;
    viewer.DoPaste(handled);
    EXPECT_FALSE(handled);
}

TEST_F(HtmlViewerControlTest, ExchangeSwapsDocumentsAndKeepsHandlersAndEditMode)
{
    THtmlViewer first;
    THtmlViewer second;
    Show(first, 624, 400);
    Show(second, 624, 400);
    first.LoadHtml("<p>first mail</p>");
    // Editable before its load, so this document stays raw while the first one is prepared.
    second.SetEditable(true);
    second.LoadHtml("<p>second mail</p>");
    const std::string firstHtml = first.Html();
    const std::string secondHtml = second.Html();
    std::string clickedBy;
    // Both handlers write to one string, so each check below shows which control's handler ran
    // last.
    first.SetOnLinkClick([&](QObject*, const std::string&) { clickedBy = "first"; });
    second.SetOnLinkClick([&](QObject*, const std::string&) { clickedBy = "second"; });

    THtmlViewerViewport* const firstViewport = first.Viewport();
    // Exchanging with null or with itself must leave the viewport and the document untouched.
    first.ExchangeViewportWith(nullptr);
    first.ExchangeViewportWith(&first);
    EXPECT_EQ(first.Viewport(), firstViewport);
    EXPECT_EQ(first.Html(), firstHtml);

    first.ExchangeViewportWith(&second);
    EXPECT_EQ(first.Html(), secondHtml);
    EXPECT_EQ(second.Html(), firstHtml);
    // Edit mode stays with the control, although the document it applied to has moved to the other
    // one.
    EXPECT_FALSE(first.Editable());
    EXPECT_TRUE(second.Editable());
    // Handlers are stored in the viewport but belong to the control, so the exchange has to carry
    // them back across: the viewport now shown by the first control calls the first control's
    // handler.
    first.Viewport()->FOnLinkClick(first.Viewport(), "x");
    EXPECT_EQ(clickedBy, "first");
    second.Viewport()->FOnLinkClick(second.Viewport(), "x");
    EXPECT_EQ(clickedBy, "second");
}

TEST_F(HtmlViewerControlTest, AfterAnExchangeEachViewportBelongsToTheControlThatShowsIt)
{
    // Allocated by hand because the test depends on deleting the controls in a chosen order.
    auto* first = new THtmlViewer;
    auto* second = new THtmlViewer;
    Show(*first, 624, 400);
    Show(*second, 624, 400);
    first->LoadHtml("<p>first mail</p>");
    second->LoadHtml("<p>second mail</p>");
    first->ExchangeViewportWith(second);
    THtmlViewerViewport* const shownBySecond = second->Viewport();
    // A QObject deletes its children, so a viewport still parented to its creator would be
    // destroyed along with it below.
    EXPECT_EQ(shownBySecond->parent(), second);
    EXPECT_EQ(shownBySecond->ControlHooks(), second);

    // Freeing the control that created the viewport leaves the other control's viewport
    // alive and calling back into the control that holds it.
    delete first;
    ASSERT_TRUE(THtmlViewerViewport::IsLiveViewer(shownBySecond));
    QObject* sender = nullptr;
    second->SetOnRemoteImagesLoadComplete([&](QObject* ASender, bool) { sender = ASender; });
    second->LoadHtml("<p>still shown</p>");
    second->LoadRemoteImages();
    EXPECT_EQ(sender, second);
    // The deleted control took down the viewport it was showing, which the second control had
    // created, so just one is left.
    EXPECT_EQ(THtmlViewerViewport::LiveViewers().size(), 1u);
    delete second;
    // The pointer dangles by now, so the lookup may compare the address but must not dereference
    // it.
    EXPECT_FALSE(THtmlViewerViewport::IsLiveViewer(shownBySecond));
    EXPECT_TRUE(THtmlViewerViewport::LiveViewers().empty());
    // The last control gone, the image loaders stop.
    EXPECT_FALSE(ImageLoaderThreadsRunning());
}

}

// The control's own switch is the one road that turns the script pass on: off by
// default (mail prepares with the engine disabled, its HTML unchanged by the pass),
// and once switched on the prepared document records the internal engine's outcome.
TEST_F(HtmlViewerControlTest, TheScriptPassFollowsTheControlsSwitch)
{
    const std::string page = "<p>x</p><script>var a = 1;</script>";
    THtmlViewer viewer;
    Show(viewer, 400, 300);
    // Removes results left by earlier preparations, so that the page is really prepared here.
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument off = PrepareHtmlDocumentWithOptions(page, viewer.BuildPrepareOptions());
    EXPECT_EQ(off.JavaScriptDiagnostic, "JavaScript engine disabled");
    EXPECT_TRUE(off.JavaScriptEngineName.empty());
    EXPECT_FALSE(off.JavaScriptApplied);
    viewer.SetEnableJavaScriptEngine(true);
    // The cache is not cleared between the two preparations, so a result made with the switch off
    // must not answer for the one with it on.
    const THtmlPreparedDocument on = PrepareHtmlDocumentWithOptions(page, viewer.BuildPrepareOptions());
    EXPECT_EQ(on.JavaScriptEngineName, "Internal");
    // The script runs but only declares a variable, so the engine is named while no change to the
    // document is reported.
    EXPECT_EQ(on.JavaScriptDiagnostic, "Internal JS runtime found no supported DOM mutations");
    viewer.LoadHtml(page);
}

// With the switch on, a loaded page shows what its scripts do at DOMContentLoaded and
// after a timer within the delay: the document text, the shown HTML and the scene.
TEST_F(HtmlViewerControlTest, ALoadedPageShowsWhatItsScriptsChanged)
{
    // The timer fires at 500 ms, inside the control's default delay of 1200, so its changes are
    // part of the prepared page.
    const std::string page = "<html><body><p id=\"t\">alt</p><p id=\"c\">k</p><p id=\"s\">s</p><script>"
                             "document.addEventListener('DOMContentLoaded', function () {"
                             " document.getElementById('t').textContent = 'geladen'; });"
                             "setTimeout(function () { document.getElementById('c').classList.add('on');"
                             " document.getElementById('s').style.color = 'red'; }, 500);"
                             "</script></body></html>";
    THtmlViewer viewer;
    Show(viewer, 400, 300);
    viewer.SetEnableJavaScriptEngine(true);
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument prepared = PrepareHtmlDocumentWithOptions(page, viewer.BuildPrepareOptions());
    // The three mutations are the text, the class and the colour; the two tasks are the
    // DOMContentLoaded listener and the timer.
    EXPECT_EQ(prepared.JavaScriptDiagnostic, "Internal JS runtime applied 3 mutation(s), 2 startup task(s)");
    viewer.LoadHtml(page);
    viewer.Viewport()->EnsureSelectionTokens(); // the text is collected on first use
    EXPECT_NE(viewer.GetDocumentText().find("geladen"), std::string::npos) << viewer.GetDocumentText();
    // This is a plain substring search, so no other visible text on the page may contain "alt".
    EXPECT_EQ(viewer.GetDocumentText().find("alt"), std::string::npos);
    EXPECT_NE(viewer.Html().find("class=\"on\""), std::string::npos) << viewer.Html();
    EXPECT_NE(viewer.Html().find("color: red"), std::string::npos) << viewer.Html();
    EXPECT_NE(viewer.BuildSceneDumpJson().dump().find("geladen"), std::string::npos);
}

// Image addresses a script writes wait for the user's consent like those of the mail:
// a loopback server sees no connection and no load is queued or demanded once the
// page is shown and painted.
TEST_F(HtmlViewerControlTest, ImageAddressesAScriptWritesWaitForConsent)
{
    // Non-blocking, so that the accept at the end returns at once when nobody has connected
    // instead of hanging the test.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialisation, which lets the system pick a free one; getsockname
    // reads it back for the addresses below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // Three ways for a script to name an image: the src property, the srcset attribute and a
    // background in the style. Each uses its own file name, so a failure tells which one got
    // through.
    const std::string page = "<html><body><img id=\"i\" alt=\"a\"><img id=\"j\" alt=\"b\"><div id=\"d\">box</div><script>"
                             "var i = document.getElementById('i'); i.src = '" + base + "src.png';"
                             "document.getElementById('j').setAttribute('srcset', '" + base + "set.png 1x');"
                             "document.getElementById('d').style.backgroundImage = 'url(" + base + "bg.png)';"
                             "</script></body></html>";
    THtmlViewer viewer;
    Show(viewer, 400, 300);
    viewer.SetEnableJavaScriptEngine(true);
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument prepared = PrepareHtmlDocumentWithOptions(page, viewer.BuildPrepareOptions());
    // Without this check, a script that never ran would also leave the server quiet and the test
    // would pass for nothing.
    EXPECT_TRUE(prepared.JavaScriptApplied) << prepared.JavaScriptDiagnostic;
    viewer.LoadHtml(page);
    // Grabbing the canvas renders it, which covers loads that are asked for only while painting;
    // the events processed next give queued work a chance to run.
    viewer.Viewport()->Canvas()->grab(); // painted once
    QCoreApplication::processEvents();
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    for (const char* name : { "src.png", "set.png", "bg.png" })
        EXPECT_EQ(GetRemoteImageDemand(base + name), 0) << name;
    // The system completes connections into the listen queue without an accept, so an earlier one
    // would still be waiting here and return a valid descriptor.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0); // nobody connected
    ::close(listener);
}
