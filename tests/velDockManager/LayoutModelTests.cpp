/*
 * Checks the dock layout model through its own calls, without creating a widget: the id rules, tab
 * and split nodes standing alone, then whole layouts changed by docking, floating, auto-hiding and
 * loading. The whole-layout tests share a fixture whose change handler counts signals, so they can
 * check the resulting tree as well as how often a change was reported. The setup calls signal too,
 * so a test that measures one operation first sets the counter back to 0. Nodes are often compared
 * by pointer, which makes their identity part of what is tested.
 */
#include "velDockManager/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velDockManager;

namespace {

// A layout that counts its change signals.
struct CountedLayout : ::testing::Test {
    TvelDockLayout Layout;
    int Changes = 0;
    // The handler captures this and belongs to a member, so it lives as long as the fixture. gtest
    // builds a new fixture for each test, so the group ids start at "g1" and the counter at 0
    // every time.
    CountedLayout()
    {
        Layout.OnChange = [this](TvelDockLayout* ASender) {
            EXPECT_EQ(ASender, &Layout);
            ++Changes;
        };
    }
    // Reads the root again on each call, because docking can put a different node there. It
    // dereferences the root, so the main site must not be empty.
    TvelDockSplitNode* RootSplit() { return Layout.Main().Root()->AsSplitNode(); }
    TvelDockTabNode* Group(const char* AId) { return Layout.FindTabNodeById(AId); }
};

// The whole text has to match, so a changed wording fails the test. An exception that is not an
// EvelDockError passes through here and fails the test in gtest itself.
void ExpectMessage(const std::function<void()>& AAction, const std::string& AMessage)
{
    try {
        AAction();
        ADD_FAILURE() << "no error, expected: " << AMessage;
    } catch (const EvelDockError& e) {
        EXPECT_EQ(e.Message(), AMessage);
    }
}

}

TEST(DockIds, ValidityRule)
{
    // The length limit is tested on both sides: 128 characters pass, 129 fail. A dot or hyphen is
    // refused at the start but accepted further on, while an underscore may also lead.
    const std::string id128(128, 'a');
    struct Case {
        std::string Id;
        bool Valid;
    } cases[] = {
        {"mail-list", true}, {"a.b", true}, {"_x", true}, {id128, true}, {"Z9", true},
        {"", false}, {".a", false}, {"-a", false}, {"a b", false}, {"ä", false}, {id128 + "a", false},
        {"a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDockId(c.Id), c.Valid) << c.Id;
}

TEST(DockIds, OrientationNamesIgnoreCase)
{
    TvelDockOrientation o = doVertical;
    EXPECT_TRUE(TryParseDockOrientation("VERTICAL", o));
    EXPECT_EQ(o, doVertical);
    EXPECT_FALSE(TryParseDockOrientation("diagonal", o));
    // A failed parse overwrites the output: o was doVertical and is now doHorizontal. A caller
    // cannot preset the variable and expect to keep that value.
    EXPECT_EQ(o, doHorizontal);
}

TEST(DockTabNode, InsertRemoveMoveKeepTheActivePanel)
{
    TvelDockTabNode g("g1");
    g.Insert(5, "a"); // beyond the end: appends, and the first becomes active
    g.Insert(0, "b");
    g.Insert(-1, "c");
    g.Insert(0, "a"); // already present: nothing
    // Traced: "a", then "b","a", then "b","a","c". Inserting "b" in front shifts "a" from index 0
    // to 1, and the active index has to follow, or "b" would become active.
    EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(g.ActivePanel(), "a");

    g.Move(1, 99); // clamped to the last index; "a" stays active
    EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));
    // "a" went from index 1 to 2, and the active index went with it.
    EXPECT_EQ(g.ActiveIndex(), 2);
    g.Move(7, 0); // outside: nothing
    EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));

    g.Remove("a"); // the active last panel: the new last one becomes active
    EXPECT_EQ(g.ActivePanel(), "c");
    g.Activate("b");
    g.Remove("b"); // the panel moving into its index becomes active
    EXPECT_EQ(g.ActivePanel(), "c");
    g.Remove("c");
    EXPECT_EQ(g.ActiveIndex(), -1);
    EXPECT_EQ(g.ActivePanel(), "");
    // An empty group has no index to activate, so the active index stays at -1 instead of taking
    // the 3.
    g.SetActiveIndex(3);
    EXPECT_EQ(g.ActiveIndex(), -1);
    // Reading a panel outside the range throws, whereas Move ignores such an index.
    EXPECT_THROW(g.GetPanel(0), Velmora::Core::EArgumentOutOfRangeException);
}

TEST(DockTabNode, PanelIdsCompareExactly)
{
    // Two spellings make two panels here. Group ids follow the other rule and are found regardless
    // of case.
    TvelDockTabNode g("g1");
    g.Insert(-1, "a");
    g.Insert(-1, "A");
    EXPECT_EQ(g.Count(), 2);
}

TEST(DockSplitNode, NormalizeSizesRepairsBadShares)
{
    TvelDockSplitNode split(doHorizontal);
    // The expected shares follow when each bad value counts as 1/3, one over the number of
    // children: 1/3 + 1/3 + 2 = 8/3, and dividing by that sum gives 0.125, 0.125 and 0.75.
    const double shares[] = {0, std::numeric_limits<double>::quiet_NaN(), 2};
    for (double share : shares) {
        auto group = std::make_unique<TvelDockTabNode>("g");
        group->SetSize(share);
        split.Add(std::move(group));
    }
    split.NormalizeSizes();
    EXPECT_DOUBLE_EQ(split.GetChild(0)->Size(), 0.125);
    EXPECT_DOUBLE_EQ(split.GetChild(1)->Size(), 0.125);
    EXPECT_DOUBLE_EQ(split.GetChild(2)->Size(), 0.75);
}

TEST(DockSplitNode, InsertingANodeThatHangsElsewhereIsRefused)
{
    TvelDockSplitNode a(doHorizontal);
    TvelDockSplitNode b(doVertical);
    a.Add(std::make_unique<TvelDockTabNode>("g1"));
    TvelDockNode* child = a.GetChild(0);
    try {
        // The node is already owned by a, so this unique_ptr is a second owner. The checks after
        // the catch read the node again, so they rely on the refusal leaving it alive and still
        // hanging in a.
        b.Add(std::unique_ptr<TvelDockNode>(child));
        ADD_FAILURE();
    } catch (const Velmora::Core::EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Knoten hängt bereits in einem Splitter.");
    }
    EXPECT_EQ(child->Parent(), &a);
    EXPECT_EQ(b.Count(), 0);
}

TEST_F(CountedLayout, FirstPanelBecomesTheRootGroup)
{
    // With an empty site there is nothing to dock beside, so dkLeft has no effect and the group
    // becomes the root itself. The index -1 means append, and the fraction 0 asks for the default
    // share; most calls below pass both.
    TvelDockTabNode* g = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    EXPECT_EQ(Layout.Main().Root(), g);
    EXPECT_EQ(g->Id(), "g1");
    EXPECT_EQ(Layout.ActiveGroupId(), "g1");
    EXPECT_EQ(Changes, 1);
}

TEST_F(CountedLayout, DockingBesideSharesTheAnchorWithoutNesting)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    TvelDockTabNode* g2 = Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    ASSERT_NE(RootSplit(), nullptr);
    EXPECT_EQ(RootSplit()->Orientation(), doHorizontal);
    // Without a target group the panel goes to the edge of the site, where the default share is a
    // quarter.
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(0)->Size(), 0.75);
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(1)->Size(), 0.25);

    // Beside a target group the default is half of that group's share: 0.25 becomes 0.125 and
    // 0.125, and the 0.75 on the left is untouched. The root already runs horizontally, so the new
    // group joins it as a third child and no split is nested.
    TvelDockTabNode* g3 = Layout.DockPanel("c", dkRight, g2, nullptr, -1, 0);
    ASSERT_EQ(RootSplit()->Count(), 3);
    EXPECT_EQ(RootSplit()->GetChild(1), g2);
    EXPECT_EQ(RootSplit()->GetChild(2), g3);
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(0)->Size(), 0.75);
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(1)->Size(), 0.125);
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(2)->Size(), 0.125);
    EXPECT_EQ(Changes, 3);
}

TEST_F(CountedLayout, DockingAcrossWrapsTheAnchorInASplit)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    TvelDockTabNode* g2 = Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    // Bottom runs across the horizontal root, so a vertical split takes the place of g2 and
    // inherits its 0.25. Inside it the two groups start again at 0.5 each, and g2 remains the same
    // node.
    TvelDockTabNode* g3 = Layout.DockPanel("c", dkBottom, g2, nullptr, -1, 0);
    TvelDockSplitNode* inner = RootSplit()->GetChild(1)->AsSplitNode();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Orientation(), doVertical);
    EXPECT_DOUBLE_EQ(inner->Size(), 0.25);
    EXPECT_EQ(inner->GetChild(0), g2);
    EXPECT_EQ(inner->GetChild(1), g3);
    EXPECT_DOUBLE_EQ(g2->Size(), 0.5);
    EXPECT_DOUBLE_EQ(g3->Size(), 0.5);
}

TEST_F(CountedLayout, DockingAtTheSiteEdgeMergesASameOrientationRoot)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0); // [0.75, 0.25]
    Layout.DockPanel("c", dkLeft, nullptr, nullptr, -1, 0.2); // wraps, then flattens
    ASSERT_EQ(RootSplit()->Count(), 3);
    EXPECT_EQ(RootSplit()->GetChild(0)->AsTabNode()->GetPanel(0), "c");
    EXPECT_DOUBLE_EQ(RootSplit()->GetChild(0)->Size(), 0.2);
    // The newcomer takes 0.2 of the site and the old children share the remaining 0.8 in their
    // former proportion: 0.8 × 0.75 = 0.6 and 0.8 × 0.25 = 0.2. These are products, hence the
    // tolerance.
    EXPECT_NEAR(RootSplit()->GetChild(1)->Size(), 0.6, 1e-12);
    EXPECT_NEAR(RootSplit()->GetChild(2)->Size(), 0.2, 1e-12);
}

TEST_F(CountedLayout, FractionsAreClamped)
{
    // A given fraction is held between 0.05 and 0.95. Zero is not treated as a small fraction: it
    // selects the default.
    for (auto [fraction, expected] : {std::pair{0.99, 0.95}, std::pair{0.01, 0.05}}) {
        Layout.Clear();
        TvelDockTabNode* g1 = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
        TvelDockTabNode* g2 = Layout.DockPanel("b", dkTop, g1, nullptr, -1, fraction);
        EXPECT_DOUBLE_EQ(g2->Size(), expected);
        EXPECT_EQ(RootSplit()->GetChild(0), g2);
    }
}

TEST_F(CountedLayout, DockingIntoTheOwnGroupMovesOrActivates)
{
    // Center without a target puts "b" and "c" into the group that already exists, so g collects
    // all three.
    TvelDockTabNode* g = Layout.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkCenter, nullptr, nullptr, -1, 0);
    Layout.DockPanel("c", dkCenter, nullptr, nullptr, -1, 0);
    EXPECT_EQ(g->PanelsArray(), (std::vector<std::string>{"a", "b", "c"}));
    Changes = 0;
    // The index 99 is cut to the last position, and the moved panel becomes active.
    EXPECT_EQ(Layout.DockPanel("a", dkCenter, g, nullptr, 99, 0), g);
    EXPECT_EQ(g->PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(g->ActivePanel(), "a");
    // For a panel that is already in the group, -1 means stay: the order is unchanged and "b" is
    // just activated. For a new panel the same -1 appends.
    EXPECT_EQ(Layout.DockPanel("b", dkCenter, g, nullptr, -1, 0), g);
    EXPECT_EQ(g->PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(g->ActivePanel(), "b");
    // The second call moved nothing but still signalled. ActivatePanel, by contrast, changes the
    // active panel without a signal.
    EXPECT_EQ(Changes, 2);
}

TEST_F(CountedLayout, DockingTheOnlyPanelAgainChangesNothing)
{
    TvelDockTabNode* g = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Changes = 0;
    // Moving a group's only panel beside that same group would lead back to the same tree. The
    // call returns the existing group and does not signal, whether the target is the site edge or
    // the group itself.
    EXPECT_EQ(Layout.DockPanel("a", dkRight, nullptr, nullptr, -1, 0), g);
    EXPECT_EQ(Layout.DockPanel("a", dkBottom, g, nullptr, -1, 0), g);
    EXPECT_EQ(Layout.Main().Root(), g);
    EXPECT_EQ(Changes, 0);
}

TEST_F(CountedLayout, MovingAPanelSignalsOnce)
{
    TvelDockTabNode* g1 = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkCenter, g1, nullptr, -1, 0);
    Layout.DockPanel("c", dkRight, nullptr, nullptr, -1, 0);
    Changes = 0;
    // The move takes the panel out of one group and puts it into a new one, yet listeners must
    // hear of it once, when the tree is complete.
    TvelDockTabNode* moved = Layout.DockPanel("b", dkBottom, g1, nullptr, -1, 0);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Layout.FindTabNode("b"), moved);
    EXPECT_FALSE(g1->Contains("b"));
    Changes = 0;
    // "c" was alone in its group, so floating it also removes that group from the main tree. All
    // of this still counts as one change.
    Layout.FloatPanel("c", QRectF(10, 10, 300, 200), false);
    EXPECT_EQ(Changes, 1);
}

TEST_F(CountedLayout, RemovingCollapsesSplitsAndEmptyFloatingSites)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    TvelDockTabNode* g2 = Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    Layout.DockPanel("c", dkBottom, g2, nullptr, -1, 0);
    EXPECT_TRUE(Layout.RemovePanel("c"));
    // The vertical split collapsed; g2 took its share.
    EXPECT_EQ(RootSplit()->GetChild(1), g2);
    // Inside the vertical split g2 had a share of 0.5. It has to take over the 0.25 of the split
    // it replaces, or the proportions of the root would shift.
    EXPECT_DOUBLE_EQ(g2->Size(), 0.25);

    Layout.FloatPanel("d", QRectF(0, 0, 100, 100), false);
    EXPECT_EQ(Layout.FloatingCount(), 1);
    Changes = 0;
    EXPECT_TRUE(Layout.RemovePanel("d"));
    EXPECT_EQ(Layout.FloatingCount(), 0);
    // An unknown panel is answered with false and without a signal, so the count below stays at 1.
    EXPECT_FALSE(Layout.RemovePanel("d"));
    EXPECT_EQ(Changes, 1);
}

TEST_F(CountedLayout, FloatingTheOnlyPanelOfAFloatingSiteMovesTheSite)
{
    TvelDockSite* site = Layout.FloatPanel("a", QRectF(10, 10, 200, 100), false);
    const std::string id = site->Id();
    EXPECT_EQ(id, "f1");
    // The site holds nothing else, so its bounds are changed in place. Pointer and id survive, and
    // whoever refers to the site by id still finds it.
    EXPECT_EQ(Layout.FloatPanel("a", QRectF(50, 60, 300, 200), false), site);
    EXPECT_EQ(site->Id(), id);
    EXPECT_EQ(site->Bounds(), QRectF(50, 60, 300, 200));
    // As an inner window it needs a site of its own.
    TvelDockSite* inner = Layout.FloatPanel("a", QRectF(5, 5, 100, 100), true);
    EXPECT_EQ(Layout.FloatingCount(), 1);
    // The first site was emptied and dropped, but its id "f1" is not given to the new one.
    EXPECT_EQ(inner->Id(), "f2");
    EXPECT_TRUE(inner->Inner());
}

TEST_F(CountedLayout, GroupIdsIgnoreCaseAndNewIdsSkipTakenOnes)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("A", dkCenter, nullptr, nullptr, -1, 0);
    EXPECT_EQ(Layout.FindTabNodeById("G1"), Layout.FindTabNodeById("g1"));
    EXPECT_EQ(Layout.FindTabNodeById("g1")->Count(), 2);
    EXPECT_EQ(Layout.FindTabNodeById(""), nullptr);

    Layout.Clear();
    // Clear also resets the counter, so the first new group is "g1" again.
    EXPECT_EQ(Layout.DockPanel("x", dkLeft, nullptr, nullptr, -1, 0)->Id(), "g1");
    Layout.LoadFromString(R"({"version":3,"main":{"root":{"type":"tabs","id":"g1","panels":["a"]}}})");
    // The load put the counter back past "g1".
    EXPECT_EQ(Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0)->Id(), "g2");
}

TEST_F(CountedLayout, ErrorsComeBeforeAnyChange)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Changes = 0;
    ExpectMessage([&] { Layout.DockPanel("a b", dkLeft, nullptr, nullptr, -1, 0); },
        "Ungültige Id \"a b\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).");
    ExpectMessage([&] { Layout.FloatPanel("", QRectF(), false); },
        "Ungültige Id \"\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).");
    ExpectMessage([&] { Layout.DockPanel("b", dkFloat, nullptr, nullptr, -1, 0); },
        "dkFloat bitte über FloatPanel ausführen.");
    // A node that hangs in no layout. Having an id does not make it a valid target.
    TvelDockTabNode stray("g9");
    ExpectMessage([&] { Layout.DockPanel("b", dkCenter, &stray, nullptr, -1, 0); },
        "Die Zielgruppe gehört nicht zu diesem Layout.");
    ExpectMessage([&] { Layout.AutoHideGroup(nullptr, dkLeft, 100); },
        "Automatisch ausblenden braucht eine Gruppe und einen Rand.");
    ExpectMessage([&] { Layout.AutoHideGroup(Layout.FindTabNodeById("g1"), dkCenter, 100); },
        "Automatisch ausblenden braucht eine Gruppe und einen Rand.");
    Layout.FloatPanel("f", QRectF(0, 0, 100, 100), false);
    Changes = 0;
    ExpectMessage([&] { Layout.AutoHideGroup(Layout.FindTabNode("f"), dkLeft, 100); },
        "Automatisch ausblenden ist nur in der Hauptfläche möglich.");
    EXPECT_EQ(Changes, 0);
    // The refused "b" has left no trace. The list names the panels of the main site before the
    // floating ones.
    EXPECT_EQ(Layout.PanelIds(), (std::vector<std::string>{"a", "f"}));
    EXPECT_THROW(Layout.GetFloatingSite(1), Velmora::Core::EArgumentOutOfRangeException);
}

TEST_F(CountedLayout, AutoHideTakesAndGivesBackAWholeGroup)
{
    TvelDockTabNode* g1 = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkCenter, g1, nullptr, -1, 0);
    Layout.DockPanel("c", dkCenter, g1, nullptr, -1, 0);
    Layout.DockPanel("z", dkRight, nullptr, nullptr, -1, 0);
    Changes = 0;
    // The requested size 10 is raised to the minimum of 40. The group leaves the tree and each
    // panel gets its own strip entry; the shared GroupKey "g1" is what later brings them back
    // together.
    Layout.AutoHideGroup(g1, dkLeft, 10);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Layout.FindTabNodeById("g1"), nullptr);
    ASSERT_EQ(Layout.AutoHideCount(dkLeft), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Layout.AutoHideItem(dkLeft, i).Size, 40);
        EXPECT_EQ(Layout.AutoHideItem(dkLeft, i).GroupKey, "g1");
    }
    // Preset to a value that is no edge, so the check below proves that the call wrote the side.
    TvelDockPosition side = dkCenter;
    EXPECT_TRUE(Layout.IsAutoHidden("B", side)); // auto-hide lists ignore case
    EXPECT_EQ(side, dkLeft);
    EXPECT_FALSE(Layout.ContainsPanel("b"));

    // Sizes belong to the single panel, not to the group: "a" keeps its 40.
    Layout.SetAutoHideSize("b", 300);
    EXPECT_EQ(Layout.AutoHideItem(dkLeft, 1).Size, 300);
    EXPECT_EQ(Layout.AutoHideItem(dkLeft, 0).Size, 40);

    TvelDockAutoHideRestore restore;
    Changes = 0;
    EXPECT_TRUE(Layout.TakeAutoHideGroup("a", restore));
    EXPECT_EQ(restore.Side, dkLeft);
    // The size is that of "a", the panel asked for, and not the 300 set for "b".
    EXPECT_EQ(restore.Size, 40);
    EXPECT_EQ(restore.PanelIds, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Layout.AutoHideCount(dkLeft), 0);
    EXPECT_EQ(Changes, 1);
    EXPECT_FALSE(Layout.TakeAutoHideGroup("a", restore));
    // A failed take empties the result, so panel ids from the earlier call cannot be used by
    // mistake.
    EXPECT_TRUE(restore.PanelIds.empty());
    EXPECT_THROW(Layout.AutoHideItem(dkLeft, 0), Velmora::Core::EArgumentOutOfRangeException);
}

TEST_F(CountedLayout, DockingAHiddenPanelTakesItOffTheStrip)
{
    TvelDockTabNode* g1 = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    Layout.AutoHideGroup(g1, dkBottom, 200);
    // The panel must leave the strip as it enters the tree, or it would be listed in two places.
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    EXPECT_FALSE(Layout.IsAutoHidden("a"));
    EXPECT_TRUE(Layout.ContainsPanel("a"));
}

TEST_F(CountedLayout, RetainPanelsDropsUnknownIds)
{
    TvelDockTabNode* g1 = Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("B", dkCenter, g1, nullptr, -1, 0);
    TvelDockTabNode* g2 = Layout.DockPanel("c", dkRight, nullptr, nullptr, -1, 0);
    Layout.AutoHideGroup(g2, dkTop, 100);
    Layout.FloatPanel("d", QRectF(0, 0, 100, 100), false);
    Changes = 0;
    Layout.RetainPanels({"a", "b"}); // exact: "B" is not "b"
    EXPECT_EQ(Layout.PanelIds(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Layout.AutoHideCount(dkTop), 0);
    EXPECT_EQ(Layout.FloatingCount(), 0);
    // Panels were dropped from the main tree, a strip and a floating site, and the emptied site
    // went with its panel; together that is one signal.
    EXPECT_EQ(Changes, 1);
}

TEST_F(CountedLayout, UpdateBracketsSignalOnceAtTheEnd)
{
    Layout.BeginUpdate();
    Layout.BeginUpdate();
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    Layout.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    Layout.EndUpdate();
    // The inner EndUpdate just lowers the nesting depth. The two dockings stay pending until the
    // outer bracket closes.
    EXPECT_EQ(Changes, 0);
    Layout.EndUpdate();
    EXPECT_EQ(Changes, 1);
    Layout.EndUpdate(); // unbalanced: nothing
    EXPECT_EQ(Changes, 1);
    // Operations that never signal.
    Layout.ActivatePanel("a");
    Layout.Normalize();
    Layout.SetActiveGroupId("g2");
    EXPECT_EQ(Changes, 1);
}

TEST_F(CountedLayout, NormalizeClearsAnActiveGroupThatIsGone)
{
    Layout.DockPanel("a", dkLeft, nullptr, nullptr, -1, 0);
    // The setter takes an id that no group has; it is Normalize that replaces it with an empty
    // one.
    Layout.SetActiveGroupId("g7");
    Layout.Normalize();
    EXPECT_EQ(Layout.ActiveGroupId(), "");
}

TEST(DockIdCounter, AdvancesOnlyPastPrefixedIntegers)
{
    int64_t counter = 1;
    // The counter moves to one past the number it meets: 7 gives 8. The lower "g3" below must not
    // pull it back, or ids in use would be handed out again.
    AdvanceIdCounter("g7", "g", counter);
    EXPECT_EQ(counter, 8);
    AdvanceIdCounter("g3", "g", counter);
    AdvanceIdCounter("G9", "g", counter); // the prefix compares exactly
    AdvanceIdCounter("gx", "g", counter);
    // This number does not fit into 32 bits and is ignored, although the counter itself has 64.
    AdvanceIdCounter("g99999999999", "g", counter);
    EXPECT_EQ(counter, 8);
}
