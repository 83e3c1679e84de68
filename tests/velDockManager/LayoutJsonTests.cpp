/*
 * Checks the JSON form of dock layouts: exact text and key order on saving, and refusal, repair or
 * renumbering on loading. The tests build a layout or splice a document with Doc, load it and
 * compare groups, sites and auto-hide items, or the text saved again. A refused load surfaces as
 * an exception that LoadError turns into its message, and the layout must then stay as it was.
 * Later tests repeat the round trip over extreme, random and fuzz inputs and count the steps that
 * large damaged documents take.
 */
#include "velDockManager/Layout.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace velDockManager;
using Json = nlohmann::ordered_json;

namespace {

// main: [g1 "a","b" (b active) | vertical [g2 "c" 1/3 | g3 "d" 2/3]]; an inner floating site
// and an outer one; two panels hidden on the left from one group, one at the bottom.
void BuildSample(TvelDockLayout& ALayout)
{
    // The group or site pointer picks the target, and with both null the panel docks at the main
    // site. The last argument is the share the new group gets of the split, as with 2/3 for "d"
    // below, which leaves 1/3 to "c".
    TvelDockTabNode* g1 = ALayout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    ALayout.DockPanel("b", dkCenter, g1, nullptr, -1, 0);
    TvelDockTabNode* g2 = ALayout.DockPanel("c", dkRight, nullptr, nullptr, -1, 0.4);
    TvelDockTabNode* g3 = ALayout.DockPanel("d", dkBottom, g2, nullptr, -1, 2.0 / 3.0);
    (void)g3;
    ALayout.FloatPanel("e", QRectF(QPointF(10.5, 20), QPointF(310.5, 220)), true);
    TvelDockSite* outer = ALayout.FloatPanel("f", QRectF(QPointF(-5, 7), QPointF(395, 407)), false);
    ALayout.DockPanel("g", dkCenter, nullptr, outer, -1, 0);
    // Hiding works on a docked group, so "h" and "i" are docked together first. Hiding then takes
    // their group out of the main tree and leaves two items on the left in tab order, "i" at index
    // 1.
    TvelDockTabNode* hidden = ALayout.DockPanel("h", dkTop, nullptr, nullptr, -1, 0);
    ALayout.DockPanel("i", dkCenter, hidden, nullptr, -1, 0);
    ALayout.AutoHideGroup(hidden, dkLeft, 250);
    TvelDockTabNode* bottom = ALayout.DockPanel("j", dkBottom, nullptr, nullptr, -1, 0);
    ALayout.AutoHideGroup(bottom, dkBottom, 12);
    ALayout.ActivatePanel("b");
}

// Returns the message of a refused load and an empty string for a successful one, so callers
// compare with "" to demand success. Only EvelDockLayoutError is caught: another exception leaves
// the helper and fails the running test.
std::string LoadError(TvelDockLayout& ALayout, const std::string& AText)
{
    try {
        ALayout.LoadFromString(AText);
    } catch (const EvelDockLayoutError& e) {
        return e.Message();
    }
    return "";
}

// AMainRoot is spliced in as raw JSON, so "null" gives an empty main site. AMore lands after the
// closing brace of "main" and therefore has to start with a comma.
std::string Doc(const std::string& AMainRoot, const std::string& AMore = "")
{
    return R"({"format":"velDockManager.Layout","version":3,"main":{"root":)" + AMainRoot + "}" + AMore + "}";
}

}

TEST(DockLayoutJson, EmptyLayout)
{
    TvelDockLayout layout;
    EXPECT_EQ(layout.SaveToString(false),
        R"({"format":"velDockManager.Layout","version":3,"activeGroup":"","main":{"id":"main","root":null},)"
        R"("floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})");
}

TEST(DockLayoutJson, NumbersAreRoundedToSixDecimals)
{
    TvelDockLayout layout;
    TvelDockTabNode* g1 = layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    layout.DockPanel("b", dkRight, g1, nullptr, -1, 2.0 / 3.0);
    const std::string text = layout.SaveToString(false);
    EXPECT_NE(text.find(R"("size":0.333333,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("size":0.666667,)"), std::string::npos) << text;
}

TEST(DockLayoutJson, SaveLoadSaveIsByteIdentical)
{
    TvelDockLayout layout;
    BuildSample(layout);
    for (bool indent : {false, true}) {
        const std::string first = layout.SaveToString(indent);
        TvelDockLayout copy;
        int changes = 0;
        // The handler is set before loading so that it counts the whole load: several groups,
        // sites and items must still be announced as one change.
        copy.OnChange = [&](TvelDockLayout*) { ++changes; };
        copy.LoadFromString(first);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(copy.SaveToString(indent), first);
        EXPECT_EQ(copy.ActiveGroupId(), layout.ActiveGroupId());
        ASSERT_EQ(copy.FloatingCount(), 2);
        EXPECT_TRUE(copy.GetFloatingSite(0)->Inner());
        EXPECT_FALSE(copy.GetFloatingSite(1)->Inner());
        EXPECT_EQ(copy.GetFloatingSite(1)->Bounds(), QRectF(QPointF(-5, 7), QPointF(395, 407)));
        EXPECT_EQ(copy.FindTabNode("a")->ActivePanel(), "b");
        ASSERT_EQ(copy.AutoHideCount(dkLeft), 2);
        EXPECT_EQ(copy.AutoHideItem(dkLeft, 1).PanelId, "i");
        EXPECT_EQ(copy.AutoHideItem(dkLeft, 1).Size, 250);
        EXPECT_EQ(copy.AutoHideItem(dkBottom, 0).Size, 40);
    }
}

TEST(DockLayoutJson, CompactFormEscapesEverythingOutsideAscii)
{
    TvelDockLayout layout;
    // No group has this id, yet saving writes it as set. The ü stands for characters beyond ASCII
    // and \x01 for control characters.
    layout.SetActiveGroupId("grün\x01");
    const std::string text = layout.SaveToString(false);
    EXPECT_NE(text.find(R"("activeGroup":"gr\u00fcn\u0001")"), std::string::npos) << text;
    for (unsigned char c : text)
        EXPECT_TRUE(c >= 32 && c < 128);
}

TEST(DockLayoutJson, KeyOrderAsReadByJq)
{
    // jq is an outside program, so its absence skips the test instead of failing it.
    if (std::system("command -v jq >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jq is not installed";
    TvelDockLayout layout;
    BuildSample(layout);
    const auto dir = std::filesystem::temp_directory_path() / ("dockjson-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "layout.json";
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before jq opens it.
    std::ofstream(file) << layout.SaveToString(true);
    // keys_unsorted reports keys in the order they stand in the file, whereas jq's plain keys
    // would sort them and hide a change of order. Both floating sites are queried because "inner"
    // is written for the inner site and left out for the outer one.
    const std::string filter = R"([keys_unsorted, (.main|keys_unsorted), (.floating[0]|keys_unsorted),)"
                               R"( (.floating[1]|keys_unsorted), (.floating[0].bounds|keys_unsorted),)"
                               R"( (.main.root|keys_unsorted), (.main.root.children[0]|keys_unsorted),)"
                               R"( (.autoHide|keys_unsorted), (.autoHide.left[0]|keys_unsorted)])";
    const std::string command = "jq -c '" + filter + "' " + file.string();
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(output,
        R"([["format","version","activeGroup","main","floating","autoHide"],["id","root"],)"
        R"(["id","bounds","inner","root"],["id","bounds","root"],["x","y","width","height"],)"
        R"(["type","orientation","size","children"],["type","id","size","active","panels"],)"
        R"(["left","top","right","bottom"],["panel","size","group"]])"
        "\n");
}

TEST(DockLayoutJson, VersionsAndFormat)
{
    TvelDockLayout layout;
    const std::string root = R"({"type":"tabs","id":"g1","panels":["a"]})";
    // Without "format", version 1 reads like version 3.
    EXPECT_EQ(LoadError(layout, R"({"version":1,"main":{"root":)" + root + "}}"), "");
    // The loaded "a" gives the refused loads below something to lose: each has to leave the saved
    // text as it was.
    EXPECT_TRUE(layout.ContainsPanel("a"));

    // The format name is compared with its case, and a version that is a fraction or a string
    // counts as missing. The last case fails in the second child after the first was read without
    // trouble, so a reader that changed the layout while still reading would show up in the
    // comparison with before.
    struct Case {
        std::string Text;
        std::string Message;
    } cases[] = {
        {R"({"format":"velDockManager.Layout","version":4})",
            "Layout-Version 4 ist neuer als die unterstützte Version 3."},
        {R"({"version":0})", "Ungültige Layout-Version 0."},
        {R"({"format":"velDockManager.layout","version":3})",
            "Unbekanntes Layoutformat \"velDockManager.layout\"."},
        {R"({"format":"velDockManager.Layout"})", "Layout-JSON ohne \"version\"."},
        {R"({"version":2.5})", "Layout-JSON ohne \"version\"."},
        {R"({"version":"3"})", "Layout-JSON ohne \"version\"."},
        {"[1,2]", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {R"({"version":3,)", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {Doc(R"({"panels":["x"]})"), "Layoutknoten ohne \"type\"."},
        {Doc(R"({"type":"tab","panels":["x"]})"), "Unbekannter Layoutknoten \"tab\"."},
        {Doc(R"({"type":"split","orientation":"diagonal","children":[]})"),
            "Splitterknoten ohne gültige \"orientation\"."},
        {Doc(R"({"type":"split","orientation":"vertical","children":[{"type":"tabs","panels":["x"]},{"type":7}]})"),
            "Layoutknoten ohne \"type\"."},
    };
    for (const Case& c : cases) {
        const std::string before = layout.SaveToString(false);
        EXPECT_EQ(LoadError(layout, c.Text), c.Message) << c.Text;
        EXPECT_EQ(layout.SaveToString(false), before) << "a failed load changed the layout: " << c.Text;
    }
    try {
        layout.LoadFromJSON(nullptr);
        ADD_FAILURE();
    } catch (const EvelDockLayoutError& e) {
        EXPECT_EQ(e.Message(), "Kein Layout-JSON übergeben.");
    }
}

TEST(DockLayoutJson, CapitalTabsTypeIsAGroup)
{
    TvelDockLayout layout;
    layout.LoadFromString(Doc(R"({"type":"TABS","id":"g1","panels":["x"]})"));
    EXPECT_TRUE(layout.ContainsPanel("x"));
}

TEST(DockLayoutJson, DuplicatePanelsStayWhereTheyWereFirstRead)
{
    TvelDockLayout layout;
    // The first place a panel is read wins. "g1" keeps a and b and drops the second a, the id with
    // a space and the number 5; "g2" then loses b. In the auto-hide list c is dropped because it
    // is already docked, and the second z because it is already hidden.
    layout.LoadFromString(Doc(R"({"type":"split","orientation":"horizontal","children":[)"
                              R"({"type":"tabs","id":"g1","panels":["a","b","a","bad id",5]},)"
                              R"({"type":"tabs","id":"g2","panels":["b","c"],"active":"c"}]})",
        R"(,"autoHide":{"left":[{"panel":"c","size":100},{"panel":"z","size":100},{"panel":"z"}]})"));
    EXPECT_EQ(layout.FindTabNodeById("g1")->PanelsArray(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(layout.FindTabNodeById("g2")->PanelsArray(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(layout.FindTabNodeById("g2")->ActivePanel(), "c");
    ASSERT_EQ(layout.AutoHideCount(dkLeft), 1);
    EXPECT_EQ(layout.AutoHideItem(dkLeft, 0).PanelId, "z");
}

TEST(DockLayoutJson, DuplicateGroupIdsAreRenewedIgnoringCase)
{
    // "G1" and "g1" name one group for every look-up, so the second must not keep its id:
    // a drop or an active-group id would otherwise always reach the first.
    for (const char* second : {"g1", "G1"}) {
        TvelDockLayout layout;
        layout.LoadFromString(Doc(std::string(R"({"type":"split","orientation":"horizontal","children":[)"
                                              R"({"type":"tabs","id":"g1","panels":["a"]},)"
                                              R"({"type":"tabs","id":"g7","panels":["b"]},)"
                                              R"({"type":"tabs","id":")")
            + second + R"(","panels":["c"]}]})"));
        std::vector<TvelDockTabNode*> groups;
        layout.CollectTabNodes(groups);
        ASSERT_EQ(groups.size(), 3u) << second;
        EXPECT_EQ(groups[0]->Id(), "g1");
        EXPECT_EQ(groups[1]->Id(), "g7");
        EXPECT_EQ(groups[2]->Id(), "g8") << second; // the counter went past "g7"
        EXPECT_EQ(layout.FindTabNodeById("G1")->GetPanel(0), "a");
        EXPECT_EQ(layout.FindTabNodeById("g8")->GetPanel(0), "c");
        EXPECT_EQ(layout.DockPanel("d", dkRight, nullptr, nullptr, -1, 0)->Id(), "g9");
    }
}

TEST(DockLayoutJson, FloatingSitesAreRepaired)
{
    TvelDockLayout layout;
    const std::string group = R"(,"root":{"type":"tabs","id":"g%","panels":["%"]}})";
    // Each call fills the two % signs of the pattern in turn, first in the group id and then in
    // the panel: "p" gives group "gp" holding "p". AHead brings the site's own members without the
    // opening brace.
    auto site = [&](const std::string& AHead, const std::string& APanel) {
        std::string g = group;
        g.replace(g.find('%'), 1, APanel);
        g.replace(g.find('%'), 1, APanel);
        return "{" + AHead + g;
    };
    // The width 10 of the first site is raised to 50, so x runs from 1 to 51. The second lacks a
    // height, and its bounds are replaced as a whole by 400 by 300 at 100,100 instead of being
    // filled in. The number 7 is skipped. The dropped site "f9" still moves the site counter,
    // hence f10 for the duplicate and f11 for the invalid id.
    layout.LoadFromString(Doc("null",
        R"(,"activeGroup":"gr","floating":[)" + site(R"("id":"f3","bounds":{"x":1,"y":2,"width":10,"height":300},"inner":1)", "p") + ","
            + site(R"("id":"F3","bounds":{"x":1,"y":2,"width":100})", "q") + ","
            + R"({"id":"f9","root":{"type":"tabs","id":"gr","panels":[]}},)"
            + R"(7,)" + site(R"("id":"bad id","inner":true)", "s") + "]"));
    ASSERT_EQ(layout.FloatingCount(), 3);
    TvelDockSite* first = layout.GetFloatingSite(0);
    EXPECT_EQ(first->Id(), "f3");
    EXPECT_EQ(first->Bounds(), QRectF(QPointF(1, 2), QPointF(51, 302)));
    EXPECT_FALSE(first->Inner()); // only the literal true counts
    TvelDockSite* second = layout.GetFloatingSite(1);
    EXPECT_EQ(second->Id(), "f10"); // duplicate ignoring case: renewed past "f3" and "f9"
    EXPECT_EQ(second->Bounds(), QRectF(QPointF(100, 100), QPointF(500, 400)));
    EXPECT_EQ(layout.GetFloatingSite(2)->Id(), "f11");
    EXPECT_TRUE(layout.GetFloatingSite(2)->Inner());
    // The empty site "f9" was not restored, and the active group naming it cleared.
    EXPECT_EQ(layout.FindSite("f9"), nullptr);
    EXPECT_EQ(layout.ActiveGroupId(), "");
}

TEST(DockLayoutJson, AutoHideItemsAreRepaired)
{
    TvelDockLayout layout;
    // An empty group is kept as given, while a missing one falls back to the panel's own id. A
    // missing size becomes 240, and 12 is raised to 40. "center" is no auto-hide side and the
    // object under "right" is no array, so neither adds an item.
    layout.LoadFromString(Doc("null",
        R"(,"autoHide":{"bottom":[{"panel":"a","size":12,"group":""},{"panel":"b"},"x"],)"
        R"("center":[{"panel":"c"}],"right":{"panel":"d"}})"));
    ASSERT_EQ(layout.AutoHideCount(dkBottom), 2);
    EXPECT_EQ(layout.AutoHideItem(dkBottom, 0).Size, 40);
    EXPECT_EQ(layout.AutoHideItem(dkBottom, 0).GroupKey, "");
    EXPECT_EQ(layout.AutoHideItem(dkBottom, 1).Size, 240);
    EXPECT_EQ(layout.AutoHideItem(dkBottom, 1).GroupKey, "b");
    EXPECT_EQ(layout.AutoHideCount(dkCenter), 0);
    EXPECT_EQ(layout.AutoHideCount(dkRight), 0);
}

TEST(DockLayoutJson, SharesAndSplitsAreNormalisedOnLoad)
{
    TvelDockLayout layout;
    // Three children are listed but two remain, because the vertical split without children is
    // dropped. The orientation is read ignoring case, the root's size 5 becomes 1, and the groups
    // without an id are numbered in reading order.
    layout.LoadFromString(Doc(R"({"type":"split","orientation":"horizontal","size":5,"children":[)"
                              R"({"type":"tabs","panels":["a"],"size":-1},)"
                              R"({"type":"split","orientation":"HORIZONTAL","size":"x","children":[)"
                              R"({"type":"tabs","panels":["b"],"size":1},{"type":"tabs","panels":[],"size":1}]},)"
                              R"({"type":"split","orientation":"vertical","children":[]}]})"));
    TvelDockSplitNode* root = layout.Main().Root()->AsSplitNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Size(), 1.0);
    ASSERT_EQ(root->Count(), 2);
    // -1 becomes 1/2 of the two children, "x" reads as 1, the collapsed inner split hands its
    // share to "b": 0.5 and 1, divided by 1.5.
    EXPECT_DOUBLE_EQ(root->GetChild(0)->Size(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(root->GetChild(1)->Size(), 2.0 / 3);
    EXPECT_EQ(root->GetChild(0)->AsTabNode()->Id(), "g1");
    EXPECT_EQ(root->GetChild(1)->AsTabNode()->Id(), "g2");
}

TEST(DockLayoutJson, DeepNestingIsRefusedNotRecursedInto)
{
    // Splits nested 5000 deep are still valid JSON, and the message differs from the one for
    // invalid JSON, so the refusal has to come from the node reader's own depth limit. One call
    // per level instead could exhaust the stack.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += R"({"type":"split","orientation":")" + std::string(i % 2 ? "vertical" : "horizontal")
            + R"(","children":[)";
    text += R"({"type":"tabs","panels":["a"]})";
    for (int i = 0; i < 5000; ++i)
        text += "]}";
    TvelDockLayout layout;
    EXPECT_EQ(LoadError(layout, Doc(text)), "Layoutknoten zu tief verschachtelt.");
    EXPECT_EQ(layout.Main().Root(), nullptr);
}

namespace {

// Saving what was read must give the text read: the first save of a model, read back
// and saved again.
void ExpectExactRoundTrip(const TvelDockLayout& ALayout)
{
    const std::string first = ALayout.SaveToString(false);
    TvelDockLayout copy;
    copy.LoadFromString(first);
    EXPECT_EQ(copy.SaveToString(false), first);
    // The JSON library writes infinity and NaN as null, so such a number followed by another
    // member would show as "null,". An empty root does not trip this check, since "root" is the
    // last member of its site and a brace follows it.
    EXPECT_EQ(first.find("null,"), std::string::npos) << first;
}

}

TEST(DockLayoutJson, SavedLayoutsReadBackExactly)
{
    struct TCase {
        const char* Name;
        std::function<void(TvelDockLayout&)> Build;
        const char* Expected; // a piece of the saved text, or none
    };
    // The cases with 1e308 aim at the limits of a double: 1e308 + 300 is still 1e308, so a width
    // worked out from the edges would be 0, and 1e308 + 1e308 overflows to infinity.
    // 9007199254.7409911 counted in millionths lies near 2 to the 53rd, beyond which doubles no
    // longer hold every integer.
    const TCase cases[] = {
        {"floating site far right", [](TvelDockLayout& L) { L.FloatPanel("a", QRectF(1e308, 0, 300, 200), false); },
            R"("bounds":{"x":1e+308,"y":0.0,"width":300.0,"height":200.0})"},
        {"floating site of huge size",
            [](TvelDockLayout& L) { L.FloatPanel("a", QRectF(1e308, -1e308, 1e308, 1e308), false); },
            R"("width":1e+308,"height":1e+308)"},
        {"bounds beyond the millionths",
            [](TvelDockLayout& L) { L.FloatPanel("a", QRectF(12345678901.2345678, 0.1234565, 9007199254.7409911, 77.0000005), false); },
            nullptr},
        {"a child of size 0",
            [](TvelDockLayout& L) {
                TvelDockTabNode* a = L.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
                L.DockPanel("b", dkRight, a, nullptr, -1, 0.5);
                // Set after docking, because docking hands out the shares itself. Reading turns 0
                // into 1/2 of two children, and with the other 0.5 the sum is 1, so 0.5 is what
                // must be saved.
                a->SetSize(0);
            },
            R"("size":0.5,)"},
        {"shares that round off their sum",
            [](TvelDockLayout& L) {
                TvelDockTabNode* a = L.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
                TvelDockTabNode* b = L.DockPanel("b", dkRight, a, nullptr, -1, 0.5);
                TvelDockTabNode* c = L.DockPanel("c", dkRight, b, nullptr, -1, 0.5);
                // The three shares add up to 1, but the first two end half-way between two
                // millionths. Rounded up they would give 0.444445 + 0.333334 + 0.222222 =
                // 1.000001, and dividing by that sum on reading could lead to other digits.
                a->SetSize(0.4444445);
                b->SetSize(0.3333335);
                c->SetSize(0.222222);
            },
            nullptr},
        {"auto-hide size finer than a float", [](TvelDockLayout& L) {
             // Near 300 neighbouring floats lie about 0.00003 apart, so the decimals that are
             // saved have to lead back to the same float.
             L.AutoHideGroup(L.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0), dkLeft, 300.1234567f);
         },
            nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TvelDockLayout layout;
        c.Build(layout);
        ExpectExactRoundTrip(layout);
        if (c.Expected) {
            EXPECT_NE(layout.SaveToString(false).find(c.Expected), std::string::npos) << layout.SaveToString(false);
        }
    }
}

TEST(DockLayoutJson, ASizeZeroIsWrittenAsReadingRepairsIt)
{
    TvelDockLayout layout;
    TvelDockTabNode* a = layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    layout.DockPanel("b", dkRight, a, nullptr, -1, 0.5)->SetSize(1);
    a->SetSize(0);
    // 0 is a share reading repairs to 1/2 of two, then divides by the sum 1.5.
    const std::string text = layout.SaveToString(false);
    EXPECT_NE(text.find(R"("size":0.333333,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("size":0.666667,)"), std::string::npos) << text;
}

TEST(DockLayoutJson, AnAutoHideSizeBeyondAFloatIsItsLargest)
{
    TvelDockLayout layout;
    // (The parser refuses numbers beyond a double, such as 1e400, as invalid JSON.)
    layout.LoadFromString(Doc("null", R"(,"autoHide":{"left":[{"panel":"b","size":1e300}]})"));
    // 1e300 is far above the largest float, about 3.4e38, and converting such a double directly is
    // undefined in C++, so the expected result is the cap.
    EXPECT_EQ(layout.AutoHideItem(dkLeft, 0).Size, std::numeric_limits<float>::max());
    ExpectExactRoundTrip(layout);
}

// Every layout the reader builds from a document saves, reads and saves to the same text.
TEST(DockLayoutJson, RandomLayoutsReadBackExactly)
{
    // With a fixed seed a given build reads the same 300 documents on each run, so a failure can
    // be repeated. next drops the low 8 bits because in a generator of this kind, taken modulo 2
    // to the 32nd, they repeat after short cycles.
    uint32_t seed = 12345;
    const auto next = [&](uint32_t ABound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % ABound;
    };
    const auto number = [&] {
        const double values[] = {0, -1, 1, 0.5, 1.0 / 3, 1e-7, 123.4567895, 1e308, 7e15 + 0.5, 2.0 / 3};
        return values[next(10)] * (next(2) ? 1 : 0.999999);
    };
    std::function<std::string(int)> node = [&](int ADepth) -> std::string {
        char share[64];
        std::snprintf(share, sizeof share, "%.17g", number());
        // About a third of the nodes become groups, and beyond depth 3 all do, which ends the
        // recursion. Group ids come from g0 to g4 and panels from p0 to p11, so duplicates are
        // frequent; a group may be empty, and its active panel may not be one of its own.
        if (ADepth > 3 || next(3) == 0) {
            std::string panels;
            for (uint32_t i = 0, n = next(4); i < n; ++i)
                panels += std::string(panels.empty() ? "" : ",") + "\"p" + std::to_string(next(12)) + "\"";
            return R"({"type":"tabs","id":"g)" + std::to_string(next(5)) + R"(","size":)" + share + R"(,"panels":[)" + panels
                + R"(],"active":"p)" + std::to_string(next(12)) + "\"}";
        }
        std::string children;
        for (uint32_t i = 0, n = next(4); i < n; ++i)
            children += (children.empty() ? "" : ",") + node(ADepth + 1);
        return R"({"type":"split","orientation":")" + std::string(next(2) ? "horizontal" : "vertical") + R"(","size":)"
            + share + R"(,"children":[)" + children + "]}";
    };
    for (int round = 0; round < 300; ++round) {
        char bounds[160];
        std::snprintf(bounds, sizeof bounds, R"({"x":%.17g,"y":%.17g,"width":%.17g,"height":%.17g})", number(), number(),
            number(), number());
        const std::string text = Doc(node(0), R"(,"activeGroup":"g1","floating":[{"id":"f)" + std::to_string(next(3))
                + R"(","bounds":)" + bounds + R"(,"root":)" + node(1) + R"(},{"root":)" + node(2)
                + R"(}],"autoHide":{"left":[{"panel":"p)" + std::to_string(next(12)) + R"(","size":)"
                + std::to_string(number()) + "}]}");
        TvelDockLayout layout;
        layout.LoadFromString(text);
        SCOPED_TRACE(text);
        ExpectExactRoundTrip(layout);
    }
}

// A damaged profile of many members, panel ids and duplicate group ids loads in one pass:
// before, each of them cost a scan of the ones before it (2 MB took twenty minutes).
TEST(DockLayoutJson, DamagedProfilesOfManyEntriesLoad)
{
    const int n = 60000;
    std::string members = R"({"type":"tabs","id":"g1","panels":["a"])";
    for (int i = 0; i < n; ++i)
        members += ",\"m" + std::to_string(i) + "\":0";
    members += "}";
    std::string panels = R"({"type":"tabs","id":"g2","panels":[)";
    for (int i = 0; i < n; ++i)
        panels += (i ? ",\"p" : "\"p") + std::to_string(i) + "\"";
    panels += "]}";
    std::string duplicates;
    for (int i = 0; i < n; ++i)
        duplicates += R"(,{"type":"tabs","id":"dup","panels":["d)" + std::to_string(i) + "\"]}";
    TvelDockLayout layout;
    layout.LoadFromString(Doc(R"({"type":"split","orientation":"vertical","children":[)" + members + "," + panels
        + duplicates + "]}"));
    std::vector<TvelDockTabNode*> groups;
    layout.CollectTabNodes(groups);
    ASSERT_EQ(groups.size(), static_cast<size_t>(n + 2));
    EXPECT_EQ(groups[1]->Count(), n);
    EXPECT_EQ(groups[2]->Id(), "dup");
    EXPECT_EQ(groups[3]->Id(), "g3");
    // The first "dup" keeps its id and the other 59999 are numbered from g3 to g60001, since g1
    // and g2 are taken.
    EXPECT_EQ(groups.back()->Id(), "g" + std::to_string(n + 1));
    // Keeping a few panels of a long group is one pass too.
    layout.RetainPanels({"a", "p1", "p7"});
    groups.clear();
    layout.CollectTabNodes(groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1]->PanelsArray(), (std::vector<std::string>{"p1", "p7"}));
}

namespace {

// The steps that loading ADocument, keeping a few panels and saving it again take.
uint64_t DockLoadWork(const std::string& ADocument)
{
    // Counting steps instead of time keeps the growth limit independent of the machine's speed and
    // load. The layout is saved once in full and once reduced. The retained ids include "x" for
    // the shape that lists one panel in every group, and "p1" and "p7" for the one with a single
    // long group.
    return Velmora::Core::MeasureScanWork([&] {
        TvelDockLayout layout;
        layout.LoadFromString(ADocument);
        (void)layout.SaveToString(false);
        layout.RetainPanels({"a", "p1", "p7", "x"});
        (void)layout.SaveToString(false);
    });
}

// Joins ACount items with commas between them, none before the first, so the result fits straight
// between brackets. AItem gets the index counted from 0.
std::string DockRepeated(int ACount, const std::function<std::string(int)>& AItem)
{
    std::string text;
    for (int i = 0; i < ACount; ++i)
        text += (i ? "," : "") + AItem(i);
    return text;
}

}

// Damaged profiles of each shape that was once quadratic cost at most 2.2 times the steps
// when their entries double.
TEST(DockLayoutJson, DamagedProfilesLoadInLinearWork)
{
    const auto tabs = [](const std::string& AId, const std::string& APanels) {
        return R"({"type":"tabs")" + (AId.empty() ? std::string() : R"(,"id":")" + AId + "\"") + R"(,"panels":[)" + APanels
            + "]}";
    };
    const auto vertical = [](const std::string& AChildren) {
        return R"({"type":"split","orientation":"vertical","children":[)" + AChildren + "]}";
    };
    struct TShape {
        const char* Name;
        std::function<std::string(int)> Build;
    };
    const TShape shapes[] = {
        {"panel ids of one group",
            [&](int n) { return Doc(tabs("g1", DockRepeated(n, [](int i) { return "\"p" + std::to_string(i) + "\""; }))); }},
        {"one panel listed in every group",
            [&](int n) {
                return Doc(vertical(DockRepeated(n, [&](int i) { return tabs("g" + std::to_string(i), "\"x\",\"q" + std::to_string(i) + "\""); })));
            }},
        {"duplicate group ids", [&](int n) { return Doc(vertical(DockRepeated(n, [&](int i) {
                                               return tabs(i % 2 ? "DUP" : "dup", "\"d" + std::to_string(i) + "\"");
                                           }))); }},
        {"groups without ids beside the ids a counter would take",
            [&](int n) {
                // The ids g1, g2 and g3 stand at places 0, 2 and 4, and the groups between them
                // have none. A counter that tried each number in turn would keep meeting ids
                // already taken or still to come.
                return Doc(vertical(DockRepeated(n, [&](int i) {
                    return tabs(i % 2 ? "" : "g" + std::to_string(i / 2 + 1), "\"e" + std::to_string(i) + "\"");
                })));
            }},
        {"floating sites of one id",
            [&](int n) {
                return Doc("null", R"(,"floating":[)" + DockRepeated(n, [&](int i) {
                    return R"({"id":"f1","root":)" + tabs("", "\"s" + std::to_string(i) + "\"") + "}";
                }) + "]");
            }},
        {"empty floating sites", [&](int n) {
             return Doc(tabs("g1", "\"a\""), R"(,"floating":[)" + DockRepeated(n, [&](int) { return std::string(R"({"root":null})"); })
                 + "]");
         }},
        {"auto-hide items naming docked and repeated panels",
            [&](int n) {
                return Doc(tabs("g1", "\"a\""), R"(,"autoHide":{"left":[)" + DockRepeated(n, [&](int i) {
                    return R"({"panel":")" + std::string(i % 3 ? "h" + std::to_string(i) : "a") + R"(","size":100})";
                }) + "]}");
            }},
    };
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        uint64_t previous = 0;
        // Doubling the entries doubles linear work but quadruples quadratic work, so a limit of
        // 2.2 tells them apart and leaves a little room. The round with 1000 entries has nothing
        // to compare with and only sets previous.
        for (int n = 1000; n <= 8000; n *= 2) {
            const uint64_t work = DockLoadWork(shape.Build(n));
            if (previous) {
                EXPECT_LE(static_cast<double>(work), 2.2 * static_cast<double>(previous)) << n << " entries";
            }
            previous = work;
        }
    }
}

// The fuzz target's seeds under its contract: a layout that reads writes, reads back and
// writes the same text with the same panels, indented or not. Inputs the fuzzer found
// belong in that folder, so that they run here too.
TEST(DockLayoutJson, FuzzSeedsReadBackAsWritten)
{
    const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus/DockLayout";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++seeds;
        TvelDockLayout layout;
        // A refused seed has nothing to read back, so it is passed over, though it still counts as
        // a seed. LoadError does not catch exceptions of other types, so those fail the test.
        if (!LoadError(layout, text).empty())
            continue;
        layout.RetainPanels({"nav", "mail-list", "preview", "a", "b", "c"});
        for (bool indent : {false, true}) {
            const std::string written = layout.SaveToString(indent);
            TvelDockLayout again;
            again.LoadFromString(written);
            EXPECT_EQ(again.SaveToString(indent), written);
            EXPECT_EQ(again.PanelIds(), layout.PanelIds());
        }
    }
    // Guards against a folder that is empty or nearly so, where the loop would pass without
    // checking much. A missing folder already throws in directory_iterator.
    EXPECT_GE(seeds, 5);
}
