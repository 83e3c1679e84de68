// The design surface's alignment, nudging, keys, inline text editing and target band.

#include "SurfaceTestSupport.h"

using namespace velReport;
using namespace velReport::SurfaceTesting;

namespace {

// Adds key presses to the shared fixture. Lengths are in thousandths of a millimetre, so 10000 is
// 10 mm.
class SurfaceEditing : public SurfaceFixture {
protected:
    // KeyDown changes the key it is given, so the returned copy shows whether the surface handled
    // it.
    TvrKeyInput Key(int ACode, TvrShiftState AMods = 0, char32_t ACh = 0)
    {
        TvrKeyInput key;
        key.Key = ACode;
        key.Ch = ACh;
        key.Mods = AMods;
        Surface.KeyDown(key);
        return key;
    }
};

} // namespace

TEST_F(SurfaceEditing, SpaceHorizontallyEvensTheGapsAndNeedsThreeObjects)
{
    auto* a = Place<TvrTextObject>(Data, 0, 0, 10000, 5000);
    // The right-hand object is placed before the middle one and later selected first, so the
    // spacing has to go by position and not by order of creation or selection.
    auto* c = Place<TvrTextObject>(Data, 50000, 0, 10000, 5000);
    auto* b = Place<TvrTextObject>(Data, 10000, 0, 10000, 5000);
    Surface.SelectObjects({a, c}, a);
    EXPECT_FALSE(Surface.CanAlign(amSpaceH));
    EXPECT_TRUE(Surface.CanAlign(amLeft));
    // With two objects there is no inner gap to even out, and the refused command must not mark
    // the report as modified.
    Surface.AlignSelection(amSpaceH);
    EXPECT_EQ(Modifications, 0);
    Surface.SelectObjects({c, a, b}, c);
    ASSERT_TRUE(Surface.CanAlign(amSpaceH));
    Surface.AlignSelection(amSpaceH);
    // Gap (50 + 10 - 0 - 30) / 2 = 15 mm: the middle object lands at 0 + 10 + 15 mm, with
    // 15 mm on either side.
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(b->Left(), 25000);
    EXPECT_EQ(c->Left(), 50000);
    // One command counts as one modification, although three objects are selected.
    EXPECT_EQ(Modifications, 1);
}

TEST_F(SurfaceEditing, AlignModesMoveAndSizeAgainstTheReference)
{
    // One row holds the mode, the reference's bounds, the object's bounds and the bounds expected
    // of the object afterwards.
    struct TAlignCase {
        TvrAlignMode Mode;
        TvrLength RefLeft, RefTop, RefWidth, RefHeight;
        TvrLength Left, Top, Width, Height;
        TvrLength ExpLeft, ExpTop, ExpWidth, ExpHeight;
    };
    // Centring adds half the difference in size: (11000 - 4000) / 2 = 3500 gives 23500, and
    // vertically (9001 - 5000) / 2 = 2000 gives 12000. Right and bottom subtract the object's size
    // from the reference's far edge: 31000 - 4000 = 27000 and 19000 - 5000 = 14000. The content is
    // 180000 wide, so an object of width 150000 can start no further right than 30000.
    const TAlignCase cases[] = {
        {amLeft, 20000, 0, 11000, 5000, 60000, 3000, 4000, 5000, 20000, 3000, 4000, 5000},
        // Half of 7000 is 3500; half of 7001 is 3500 too.
        {amCenterH, 20000, 0, 11000, 5000, 60000, 3000, 4000, 5000, 23500, 3000, 4000, 5000},
        {amCenterH, 20000, 0, 11001, 5000, 60000, 3000, 4000, 5000, 23500, 3000, 4000, 5000},
        {amRight, 20000, 0, 11000, 5000, 60000, 3000, 4000, 5000, 27000, 3000, 4000, 5000},
        // A reference at the right margin and a wider object: it stops at the content edge.
        {amRight, 170000, 0, 10000, 5000, 0, 3000, 30000, 5000, 150000, 3000, 30000, 5000},
        {amCenterV, 0, 10000, 5000, 9001, 60000, 0, 4000, 5000, 60000, 12000, 4000, 5000},
        {amBottom, 0, 10000, 5000, 9000, 60000, 0, 4000, 5000, 60000, 14000, 4000, 5000},
        {amSameWidth, 0, 0, 25000, 9000, 60000, 0, 4000, 5000, 60000, 0, 25000, 5000},
        // Wider than the room to its right: it moves left.
        {amSameWidth, 0, 0, 150000, 9000, 60000, 0, 4000, 5000, 30000, 0, 150000, 5000},
        {amSameHeight, 0, 0, 25000, 9000, 60000, 0, 4000, 5000, 60000, 0, 4000, 9000},
    };
    for (const TAlignCase& c : cases) {
        auto* reference = Place<TvrTextObject>(Data, c.RefLeft, c.RefTop, c.RefWidth, c.RefHeight);
        auto* object = Place<TvrTextObject>(Data, c.Left, c.Top, c.Width, c.Height);
        // The second argument is the reference. It comes last in the list here, so the surface may
        // not take the first object for it.
        Surface.SelectObjects({object, reference}, reference);
        Surface.AlignSelection(c.Mode);
        EXPECT_EQ(object->Left(), c.ExpLeft) << int(c.Mode);
        EXPECT_EQ(object->Top(), c.ExpTop) << int(c.Mode);
        EXPECT_EQ(object->Width(), c.ExpWidth) << int(c.Mode);
        EXPECT_EQ(object->Height(), c.ExpHeight) << int(c.Mode);
        // The reference itself stays where it is.
        EXPECT_EQ(reference->Left(), c.RefLeft);
        // Both objects leave the band before the next row, and Rebuild makes the surface take in
        // the change.
        Data->RemoveObject(object);
        Data->RemoveObject(reference);
        Surface.Rebuild();
    }
}

TEST_F(SurfaceEditing, AlignTopWorksAcrossBandsWithinEachBand)
{
    auto* inHeader = Place<TvrTextObject>(Header, 0, 4000, 10000, 5000);
    auto* inData = Place<TvrTextObject>(Data, 20000, 12000, 10000, 5000);
    Surface.SelectObjects({inData, inHeader}, inHeader);
    Surface.AlignSelection(amTop);
    // Top counts from the object's own band, so the object goes 4 mm below the top of the data
    // band and does not move up into the header.
    EXPECT_EQ(inData->Top(), 4000);
    EXPECT_EQ(inData->Band(), Data);
}

TEST_F(SurfaceEditing, ArrowsNudgeByTheSnapStepAndShiftByFiveTimesIt)
{
    auto* text = Place<TvrTextObject>(Data, 20000, 10000, 10000, 5000);
    Surface.SetSelected(text);
    // Dx and Dy are the expected change of position, not the position itself.
    struct TNudgeCase {
        bool Grid;
        int Code;
        TvrShiftState Mods;
        TvrLength Dx, Dy;
    };
    // The step is 2500 with the grid and 100 without it; Shift makes that 12500 and 500.
    const TNudgeCase cases[] = {{true, vkRight, vssShift, 12500, 0}, {false, vkRight, vssShift, 500, 0}, {true, vkLeft, 0, -2500, 0},
        {false, vkDown, 0, 0, 100}, {true, vkUp, 0, 0, -2500}};
    for (const TNudgeCase& c : cases) {
        Surface.SetSnapToGrid(c.Grid);
        // The rows build on one another, so each is measured from where the last one left the
        // object.
        const TvrLength left = text->Left();
        const TvrLength top = text->Top();
        const int modifications = Modifications;
        const TvrKeyInput key = Key(c.Code, c.Mods);
        EXPECT_TRUE(key.Handled);
        // A handled key also loses its code, so whoever gets it next finds no key in it.
        EXPECT_EQ(key.Key, 0);
        EXPECT_EQ(text->Left() - left, c.Dx) << c.Code;
        EXPECT_EQ(text->Top() - top, c.Dy) << c.Code;
        EXPECT_EQ(Modifications, modifications + 1);
    }
    // Nudging is clamped to the band and not snapped.
    Surface.SetSnapToGrid(true);
    // Top is 10000 + 100 - 2500 = 7600 by now, so the first 12500 already passes the band's top
    // edge and the remaining presses must keep it at 0. Left is 20000 + 12500 + 500 - 2500 =
    // 30500, no multiple of 2500, which shows that nudging does not round to the grid.
    for (int i = 0; i < 20; ++i)
        Key(vkUp, vssShift);
    EXPECT_EQ(text->Top(), 0);
    EXPECT_EQ(text->Left(), 30500);
}

TEST_F(SurfaceEditing, CtrlKeysGoToTheOwnerFirstAndUnconsumedArrowsStillNudge)
{
    auto* text = Place<TvrTextObject>(Data, 20000, 10000, 10000, 5000);
    Surface.SetSelected(text);
    std::vector<int> seen;
    // This owner takes Z by clearing the key and leaves the others as they are; that is how the
    // surface learns whether to go on.
    Surface.OnCommandKey = [&](TvrKeyInput& AKey) {
        seen.push_back(AKey.Key);
        if (AKey.Key == 'Z')
            AKey.Clear();
    };
    // Ctrl with a letter yields a control character, 0x1A for Z as the 26th letter, so the command
    // has to be told by the key code.
    const TvrKeyInput undo = Key('Z', vssCtrl, U'\x1A');
    EXPECT_TRUE(undo.Handled);
    // The owner sees the arrow but does not clear it, so the surface nudges by one grid step,
    // 20000 to 22500.
    const TvrKeyInput arrow = Key(vkRight, vssCtrl);
    EXPECT_TRUE(arrow.Handled);
    EXPECT_EQ(text->Left(), 22500);
    const TvrKeyInput other = Key('Q', vssCtrl, U'\x11');
    // Neither the owner nor the surface uses this key, so it stays unhandled and free for others.
    EXPECT_FALSE(other.Handled);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(seen, (std::vector<int> {'Z', vkRight, 'Q'}));
    // Without Ctrl the owner hears nothing.
    Key(vkLeft);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SurfaceEditing, DeleteAsksTheOwnerAndF2OnABandSwallowsTheKey)
{
    int deletes = 0;
    Surface.OnDeleteRequest = [&] { ++deletes; };
    EXPECT_TRUE(Key(vkDelete).Handled);
    EXPECT_EQ(deletes, 1);
    Surface.SetSelected(Data);
    // A band has no text to edit. F2 still counts as handled, yet no editor opens, while Enter is
    // left alone.
    const TvrKeyInput f2 = Key(vkF2);
    EXPECT_TRUE(f2.Handled);
    EXPECT_FALSE(Host.EditorOpen);
    EXPECT_FALSE(Surface.IsEditingText());
    EXPECT_FALSE(Key(vkReturn).Handled);
}

TEST_F(SurfaceEditing, TheInlineEditorOpensOverTheObjectWithAFontByItsSize)
{
    auto* text = Place<TvrTextObject>(Data, 20000, 10000, 10000, 5000);
    text->SetText("Betreff: [Title]");
    struct TFontCase {
        double Points;
        float Zoom;
        double Pixels;
    };
    // Points become pixels by 96 / 72 times the zoom, held to a readable range: 6 pt is 8 px, 48
    // pt would be 64 and is cut to 48, 4 pt would be 5.3 and is raised to 8, and 12 pt at zoom 2
    // is 32.
    for (const TFontCase& c : {TFontCase {6, 1, 8}, TFontCase {48, 1, 48}, TFontCase {4, 1, 8}, TFontCase {12, 2, 32}}) {
        text->FontSize = c.Points;
        Surface.SetZoom(c.Zoom);
        Surface.SetSelected(text);
        EXPECT_TRUE(Key(vkF2).Handled);
        ASSERT_TRUE(Host.EditorOpen);
        EXPECT_DOUBLE_EQ(Host.EditorFont, c.Pixels) << c.Points;
        // Closing without applying lets the next case open a new editor with its own font.
        Surface.EndTextEdit(false);
    }
    Surface.SetZoom(1);
    Surface.BeginTextEdit(text);
    const TvrSurfaceRect rect = Surface.ObjectRect(text);
    // The editor shows the raw text with its placeholder, not the evaluated title.
    EXPECT_EQ(Host.EditorText, "Betreff: [Title]");
    EXPECT_EQ(Host.EditorRect.Left, rect.Left);
    // 10 mm is 37.8 px, less than the least width of 60; 5 mm is less than 26 px.
    EXPECT_DOUBLE_EQ(Host.EditorRect.Width(), 60);
    EXPECT_DOUBLE_EQ(Host.EditorRect.Height(), 26);
}

TEST_F(SurfaceEditing, EscKeepsTheTextAndAnUnchangedCommitRaisesNothing)
{
    auto* text = Place<TvrTextObject>(Data, 20000, 10000, 40000, 5000);
    text->SetText("Alt");
    std::vector<std::string> edits;
    // With this event set the surface hands over the new text and leaves the object to the owner.
    Surface.OnTextEdited = [&](TvrTextObject*, const std::string& AText) { edits.push_back(AText); };
    Surface.BeginTextEdit(text);
    // Setting the host's text stands for typing into the editor.
    Host.EditorText = "Neu";
    TvrKeyInput esc;
    esc.Key = vkEscape;
    Surface.EditorKeyDown(esc);
    EXPECT_TRUE(esc.Handled);
    EXPECT_FALSE(Surface.IsEditingText());
    EXPECT_EQ(text->Text(), "Alt");
    EXPECT_TRUE(edits.empty());

    // Ctrl+Enter commits, but the text equals the object's, so neither the edit event nor a
    // modification follows.
    Surface.BeginTextEdit(text);
    TvrKeyInput commit;
    commit.Key = vkReturn;
    commit.Mods = vssCtrl;
    Surface.EditorKeyDown(commit);
    EXPECT_TRUE(commit.Handled);
    EXPECT_FALSE(Surface.IsEditingText());
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(Modifications, 0);

    // A plain Enter is the editor's line break.
    Surface.BeginTextEdit(text);
    TvrKeyInput enter;
    enter.Key = vkReturn;
    Surface.EditorKeyDown(enter);
    EXPECT_FALSE(enter.Handled);
    EXPECT_TRUE(Surface.IsEditingText());
    // With a changed text the owner is told and applies it itself.
    Host.EditorText = "Neu";
    // Leaving the editor commits as Ctrl+Enter does; the object still says "Alt" because this
    // owner just records the text.
    Surface.EditorExit();
    EXPECT_EQ(edits, (std::vector<std::string> {"Neu"}));
    EXPECT_EQ(text->Text(), "Alt");
    EXPECT_GE(Host.Focuses, 1);
}

TEST_F(SurfaceEditing, WithoutTheOwnersEditEventACommitSetsTheTextAndRaisesModified)
{
    auto* text = Place<TvrTextObject>(Data, 20000, 10000, 40000, 5000);
    text->SetText("Alt");
    Surface.BeginTextEdit(text);
    Host.EditorText = "Neu";
    // A press on the surface commits an open edit.
    Surface.MouseDown(true, 0, {2, 2});
    Surface.MouseUp(true, 0, {2, 2});
    EXPECT_FALSE(Surface.IsEditingText());
    EXPECT_EQ(text->Text(), "Neu");
    EXPECT_EQ(Modifications, 1);
    // Binding another report drops an open edit unapplied.
    Surface.BeginTextEdit(text);
    Host.EditorText = "Verworfen";
    // A second, empty report; the text object belongs to the first one and stays valid, so it can
    // be checked after the switch.
    TvrReport other;
    Surface.SetReport(&other);
    EXPECT_EQ(text->Text(), "Neu");
    EXPECT_EQ(Modifications, 1);
    // So does an object deleted while edited.
    Surface.SetReport(Report.get());
    Surface.BeginTextEdit(text);
    Host.EditorText = "Weg";
    Data->RemoveObject(text);
    // True asks for the edit to be applied, but its object is gone, so nothing may be set or
    // counted. The pointer is not used again after the removal.
    Surface.EndTextEdit(true);
    EXPECT_EQ(Modifications, 1);
}

TEST_F(SurfaceEditing, TargetBandFollowsTheSelection)
{
    auto* text = Place<TvrTextObject>(Header, 0, 0, 10000, 5000);
    // With nothing selected the data band is the target, although the page has a header too.
    EXPECT_EQ(Surface.TargetBand(), Data);
    Surface.SetSelected(text);
    EXPECT_EQ(Surface.TargetBand(), Header);
    Surface.SetSelected(Header);
    EXPECT_EQ(Surface.TargetBand(), Header);
    TvrPage* second = Report->AddPage();
    TvrBand* title = second->AddBand(bkReportTitle, 10000);
    TvrBand* master = second->AddBand(bkMasterData, 10000);
    Surface.Rebuild();
    Surface.SetSelected(second);
    // A selected page gives its master data band, even though the title band was added first.
    EXPECT_EQ(Surface.TargetBand(), master);
    second->RemoveBand(master);
    Surface.Rebuild();
    Surface.SetSelected(second);
    // Once the master data band is gone, the page's remaining band takes its place.
    EXPECT_EQ(Surface.TargetBand(), title);
    TvrPage* bare = Report->AddPage();
    Surface.Rebuild();
    Surface.SetSelected(bare);
    // A page without bands has no target, so callers must expect a null pointer.
    EXPECT_EQ(Surface.TargetBand(), nullptr);
}
