// Control interaction: activation of each kind, radio groups, drop-down stepping, list
// selection (toggle, ranges, keyboard), typing with its normalisation and limits,
// commits, files and resets, and which events reach the scripts: "input" and "change"
// only when the control's change signature moved.

#include <gtest/gtest.h>

#include "FormTestSupport.h"
#include "HtmlViewer/Forms/FormModel.h"

using namespace HtmlViewer;
using HtmlViewerTests::TFormFixture;

namespace {

// Lays the Selected flags out by option index, so one EXPECT_EQ checks the length and each
// position at once. Disabled options keep their slot: three options with the first selected give {
// true, false, false }.
std::vector<bool> SelectedOptions(const THtmlViewerFormControlSnapshot& ASnapshot)
{
    std::vector<bool> selected;
    for (const THtmlViewerFormOptionSnapshot& option : ASnapshot.Options)
        selected.push_back(option.Selected);
    return selected;
}

// One form holds a control of each kind, and the table pairs the return value with the activation
// reported. Both columns matter: a hidden input is accepted with hfaNone, while a disabled one is
// refused with hfaNone.
TEST(FormInteraction, ActivationByKind)
{
    TFormFixture fixture("<form id=f><input id=t><input id=h type=hidden><input id=s type=submit>"
                         "<input id=i type=image><input id=file type=file><button id=b type=button></button>"
                         "<select id=list size=3><option>a</select><input id=off disabled></form>",
        true);
    struct Case {
        const char* Id;
        bool Result;
        THtmlViewerFormActivation Activation;
    };
    const Case cases[] = {
        { "t", true, hfaFocus },
        { "h", true, hfaNone },
        { "s", true, hfaSubmit },
        { "i", true, hfaSubmit },
        { "file", true, hfaRequestFile },
        { "b", true, hfaFocus },
        { "list", true, hfaFocus },
        { "off", false, hfaNone },
    };
    for (const Case& c : cases) {
        // Preset to a value that no row expects, so a call that left the out parameter untouched
        // would fail the comparison below.
        THtmlViewerFormActivation activation = hfaChanged;
        EXPECT_EQ(fixture.State.ActivateControl(fixture.Id(c.Id), activation), c.Result) << c.Id;
        EXPECT_EQ(activation, c.Activation) << c.Id;
    }
    THtmlViewerFormActivation activation = hfaChanged;
    // Node id 0 names no control. The call fails and must still overwrite the preset hfaChanged
    // with hfaNone.
    EXPECT_FALSE(fixture.State.ActivateControl(0, activation));
    EXPECT_EQ(activation, hfaNone);
    // Covers the whole loop as well: focus, submit and file requests are reported to the caller
    // through the activation and send the scripts neither "input" nor "change".
    EXPECT_EQ(fixture.TakeEvents(), "");
}

// A group is the form plus the name without regard to case. The first form spells one name in
// three ways, and the second form repeats it to show that the owner separates groups.
TEST(FormInteraction, RadioGroupsIgnoreCaseAndFormsSeparate)
{
    TFormFixture fixture("<form><input type=radio id=a name=size checked><input type=radio id=b name=SIZE>"
                         "<input type=radio id=c name=Size><input type=radio id=n1><input type=radio id=n2 checked>"
                         "</form><form><input type=radio id=other name=size checked></form>",
        true);
    THtmlViewerFormActivation activation;
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("b"), activation));
    EXPECT_EQ(activation, hfaChanged);
    // a and b differ in the case of their names and still exclude each other. The radio called
    // other keeps its check because it belongs to another form.
    EXPECT_FALSE(fixture.Snapshot("a").Checked);
    EXPECT_TRUE(fixture.Snapshot("b").Checked);
    EXPECT_TRUE(fixture.Snapshot("other").Checked);
    // The events go to the radio that was activated. a lost its check in the same step but gets no
    // events of its own. Reading the events also empties the record, which the next check relies
    // on.
    EXPECT_EQ(fixture.TakeEvents(), "input@b change@b");
    // Activating the checked radio changes nothing and tells nobody.
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("b"), activation));
    EXPECT_EQ(activation, hfaChanged);
    EXPECT_EQ(fixture.TakeEvents(), "");
    // Radios without a name form one group.
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("n1"), activation));
    EXPECT_FALSE(fixture.Snapshot("n2").Checked);
    EXPECT_EQ(fixture.TakeEvents(), "input@n1 change@n1");
    // A checkbox toggles and always changes.
    TFormFixture box("<input type=checkbox id=c>", true);
    ASSERT_TRUE(box.State.ActivateControl(box.Id("c"), activation));
    EXPECT_TRUE(box.Snapshot("c").Checked);
    EXPECT_EQ(box.TakeEvents(), "input@c change@c");
}

// Activating a drop-down moves its selection one enabled option forward. The result is hfaChanged
// even when the step ends where it began, so the events, not the activation, tell whether
// something moved.
TEST(FormInteraction, DropDownStepsToTheNextEnabledOption)
{
    TFormFixture fixture("<select id=s><option>a<option disabled>b<option selected>c</select>"
                         "<select id=one><option disabled>x<option>y<option disabled>z</select>",
        true);
    THtmlViewerFormActivation activation;
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("s"), activation));
    EXPECT_EQ(activation, hfaChanged);
    // From the last enabled option it wraps to the first, skipping disabled ones.
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("s")), (std::vector<bool> { true, false, false }));
    // The active option follows the selection, so a later keyboard step would start from the
    // option now shown.
    EXPECT_EQ(fixture.Snapshot("s").ActiveOptionIndex, 0);
    EXPECT_EQ(fixture.TakeEvents(), "input@s change@s");
    // One enabled option: nothing moves, no events, still "changed".
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("one"), activation));
    EXPECT_EQ(activation, hfaChanged);
    // y was selected on loading as the first enabled option. The step from index 1 passes the
    // disabled 2 and 0 and arrives at 1 again.
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("one")), (std::vector<bool> { false, true, false }));
    EXPECT_EQ(fixture.TakeEvents(), "");
}

// The steps build on each other: the anchor, the active option, the top row and the selection
// carry over from one call to the next. Moving or removing a call changes what the later
// expectations must be.
TEST(FormInteraction, ListSelection)
{
    // Option 2 of the list is disabled, so ranges, page steps and single steps all have to pass
    // over it. size=3 gives the three visible rows from which the top indexes below follow.
    TFormFixture fixture("<select id=m multiple size=3><option>0<option>1<option disabled>2<option>3<option>4"
                         "<option>5</select><select id=single><option>a<option>b<option disabled>c</select>",
        true);
    const uint64_t m = fixture.Id("m");
    EXPECT_FALSE(fixture.State.SelectOption(m, 2, false, false, false)); // disabled
    EXPECT_FALSE(fixture.State.SelectOption(m, 6, false, false, false)); // out of range
    ASSERT_TRUE(fixture.State.SelectOption(m, 1, false, false, false));
    // One pair of events for three calls: the two refused selections before it sent nothing.
    EXPECT_EQ(fixture.TakeEvents(), "input@m change@m");
    // Shift-extend from the anchor 1 to 4 skips the disabled option.
    ASSERT_TRUE(fixture.State.SelectOption(m, 4, false, true, false));
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("m")), (std::vector<bool> { false, true, false, true, true, false }));
    // The list scrolls just far enough to show option 4 in its last row: 4 - 3 + 1 = 2.
    EXPECT_EQ(fixture.Snapshot("m").TopOptionIndex, 2);
    // Toggling moves the anchor; an additive extension keeps what was selected.
    ASSERT_TRUE(fixture.State.SelectOption(m, 0, true, false, false));
    ASSERT_TRUE(fixture.State.SelectOption(m, 5, false, true, true));
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("m")), (std::vector<bool> { true, true, false, true, true, true }));
    fixture.TakeEvents();
    // Selecting what is already selected sends nothing.
    ASSERT_TRUE(fixture.State.SelectOption(m, 5, false, true, true));
    EXPECT_EQ(fixture.TakeEvents(), "");
    // Keyboard: moving the highlight only, then a page step that selects.
    ASSERT_TRUE(fixture.State.NavigateSelect(m, hfsnFirst, false, true));
    EXPECT_EQ(fixture.Snapshot("m").ActiveOptionIndex, 0);
    EXPECT_EQ(fixture.Snapshot("m").TopOptionIndex, 0);
    EXPECT_EQ(fixture.TakeEvents(), "");
    ASSERT_TRUE(fixture.State.NavigateSelect(m, hfsnPageNext, false, false));
    // A plain step replaces the selection: the five options selected before give way to the one it
    // lands on.
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("m")), (std::vector<bool> { false, false, false, true, false, false }));
    EXPECT_EQ(fixture.Snapshot("m").ActiveOptionIndex, 3); // 0 + page 2 lands on the disabled 2, then on 3
    // From 3 the step back meets the disabled 2 and goes on to 1, so the search for an enabled
    // option runs in the direction of the step.
    ASSERT_TRUE(fixture.State.NavigateSelect(m, hfsnPrevious, false, false));
    EXPECT_EQ(fixture.Snapshot("m").ActiveOptionIndex, 1);
    ASSERT_TRUE(fixture.State.SelectAllOptions(m));
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("m")), (std::vector<bool> { true, true, false, true, true, true }));
    // Moves the highlight without touching the selection. The top row becomes 5 - 3 + 1 = 3, and
    // the toggle below acts on this option, which SelectAllOptions had selected, and turns it off.
    ASSERT_TRUE(fixture.State.MoveSelectActiveOption(m, 5));
    EXPECT_EQ(fixture.Snapshot("m").TopOptionIndex, 3);
    ASSERT_TRUE(fixture.State.ToggleActiveSelectOption(m));
    EXPECT_FALSE(fixture.Snapshot("m").Options[5].Selected);
    // A single select ignores toggle and extend.
    const uint64_t single = fixture.Id("single");
    // Both calls need a multiple select and refuse this one, leaving its first option selected as
    // it was on loading.
    EXPECT_FALSE(fixture.State.SelectAllOptions(single));
    EXPECT_FALSE(fixture.State.ToggleActiveSelectOption(single));
    // With all three flags set, the call still behaves like a plain selection: b replaces a, and
    // the display text follows.
    ASSERT_TRUE(fixture.State.SelectOption(single, 1, true, true, true));
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("single")), (std::vector<bool> { false, true, false }));
    EXPECT_EQ(fixture.Snapshot("single").DisplayText, "b");
    // The last option is disabled: hfsnLast searches backwards and finds b; no change.
    fixture.TakeEvents();
    ASSERT_TRUE(fixture.State.NavigateSelect(single, hfsnLast, false, false));
    EXPECT_EQ(fixture.TakeEvents(), "");
}

// Runs typed text through the rules of each input type, then checks when "input" and "change" are
// sent, and last how deleting treats characters of more than one UTF-16 unit.
TEST(FormInteraction, TypingNormalisesAndLimits)
{
    TFormFixture fixture("<input id=t maxlength=3><input id=e type=email multiple><input id=u type=url>"
                         "<input id=n type=number><input id=r type=range min=0 max=10><input id=c type=color>"
                         "<input id=ro readonly><textarea id=ta maxlength=4></textarea><input id=emoji>",
        true);
    struct Case {
        const char* Id;
        std::string Typed;
        // EditValue is the text in the field and Value is what the control counts as holding. They
        // part when a number cannot be read: "12x" stays in the field while Value is empty and
        // hfvBadInput is set.
        std::string EditValue;
        std::string Value;
        bool BadInput;
    };
    // Line breaks go before the cut to maxlength: "ab\r\ncdef" becomes "abcdef" and then "abc",
    // whereas cutting first would leave "ab". The range input clamps 15 to its max of 10. In the
    // textarea "a\nb" takes three units and the emoji two more, five against a limit of four, so
    // the emoji is dropped whole instead of being split.
    const Case cases[] = {
        { "t", "ab\r\ncdef", "abc", "abc", false },
        { "e", " a@x.com , b@y.org ", "a@x.com,b@y.org", "a@x.com,b@y.org", false },
        { "u", "  http://x/ \n", "http://x/", "http://x/", false },
        { "n", "12x", "12x", "", true },
        { "n", "-1.5e2", "-1.5e2", "-1.5e2", false },
        { "r", "15", "10", "10", false },
        { "c", "#ABCDEF", "#abcdef", "#abcdef", false },
        { "c", "nope", "#000000", "#000000", false },
        // A textarea keeps its line breaks, and the cut counts UTF-16 units.
        { "ta", "a\nb\xF0\x9F\x98\x80", "a\nb", "a\nb", false },
    };
    // The rows share one fixture, so a later row for the same control replaces the earlier text.
    // The second number row thus also shows that valid input clears the bad input flag.
    for (const Case& c : cases) {
        fixture.State.SetControlValue(fixture.Id(c.Id), c.Typed);
        THtmlViewerFormControlSnapshot snapshot = fixture.Snapshot(c.Id);
        EXPECT_EQ(snapshot.EditValue, c.EditValue) << c.Id << " " << c.Typed;
        EXPECT_EQ(snapshot.Value, c.Value) << c.Id << " " << c.Typed;
        EXPECT_EQ(HasValidityFlag(snapshot.Validity, hfvBadInput), c.BadInput) << c.Id << " " << c.Typed;
    }
    EXPECT_FALSE(fixture.State.SetControlValue(fixture.Id("ro"), "x"));
    // Typing sends "input"; "change" waits for the commit, which happens once.
    fixture.TakeEvents();
    const uint64_t t = fixture.Id("t");
    ASSERT_TRUE(fixture.State.SetControlValue(t, "x"));
    // Setting the same text again returns false and sends no event, unlike SelectOption, which
    // returns true for a selection that is already there.
    EXPECT_FALSE(fixture.State.SetControlValue(t, "x"));
    // Appending makes "xyz", which just fits maxlength=3. Had "x" not replaced the "abc" left by
    // the table, there would be no room.
    ASSERT_TRUE(fixture.State.AppendControlText(t, "yz"));
    EXPECT_EQ(fixture.TakeEvents(), "input@t input@t");
    ASSERT_TRUE(fixture.State.CommitControlChange(t));
    // The first commit took the current value as the new reference, so there is nothing left to
    // report.
    EXPECT_FALSE(fixture.State.CommitControlChange(t));
    EXPECT_EQ(fixture.TakeEvents(), "change@t");
    // Backspace after an emoji outside the Basic Multilingual Plane removes both halves.
    const uint64_t emoji = fixture.Id("emoji");
    ASSERT_TRUE(fixture.State.SetControlValue(emoji, "a\xF0\x9F\x98\x80"));
    // The emoji is four bytes in UTF-8 and two units in UTF-16. One call removes all of it and
    // leaves "a"; the next empties the field, and a call on the empty field returns false.
    ASSERT_TRUE(fixture.State.DeleteLastControlCharacter(emoji));
    EXPECT_EQ(fixture.Snapshot("emoji").EditValue, "a");
    ASSERT_TRUE(fixture.State.DeleteLastControlCharacter(emoji));
    EXPECT_FALSE(fixture.State.DeleteLastControlCharacter(emoji));
}

TEST(FormInteraction, FilesAndDisplayTexts)
{
    TFormFixture fixture("<input id=one type=file><input id=many type=file multiple>"
                         "<input id=pw type=password placeholder=Secret>",
        true);
    // The names cover a Windows path, a Unix path with line breaks and a bare name. Each row gives
    // name, content type and data.
    const std::vector<THtmlViewerFormFile> files = {
        { "C:\\dir\\report.pdf", "", "pdf" },
        { "/home/u/notes\r\n.txt", " text/plain ", "txt" },
        { "third", "x/y", "" },
    };
    // Three files are offered to a control without multiple. It accepts the call but keeps the
    // first, and of its path the part after the last backslash.
    ASSERT_TRUE(fixture.State.SetControlFiles(fixture.Id("one"), files));
    THtmlViewerFormControlSnapshot one = fixture.Snapshot("one");
    EXPECT_EQ(one.FileCount, 1);
    EXPECT_EQ(one.Value, "report.pdf");
    EXPECT_EQ(one.DisplayText, "report.pdf");
    EXPECT_EQ(fixture.TakeEvents(), "input@one change@one");
    ASSERT_TRUE(fixture.State.SetControlFiles(fixture.Id("many"), { files[0], files[1] }));
    EXPECT_EQ(fixture.Snapshot("many").DisplayText, "2 files");
    THtmlViewerFormSubmission submission;
    // While the password is empty the placeholder is shown as plain text; the bullets begin with
    // the first character typed.
    EXPECT_EQ(fixture.Snapshot("pw").DisplayText, "Secret");
    ASSERT_TRUE(fixture.State.SetControlValue(fixture.Id("pw"), "\xC3\xA4\xF0\x9F\x98\x80"));
    EXPECT_EQ(fixture.Snapshot("pw").DisplayText, "\u2022\u2022\u2022"); // one bullet per UTF-16 unit
    // Files can be set on file controls alone; a password field refuses them.
    EXPECT_FALSE(fixture.State.SetControlFiles(fixture.Id("pw"), files));
}

TEST(FormInteraction, ResetRestoresDefaultsButKeepsCustomMessages)
{
    TFormFixture fixture("<form id=f><input id=t value=orig><input id=c type=checkbox checked>"
                         "<select id=s><option>a<option selected>b</select><input id=file type=file>"
                         "<input id=r type=reset></form><input id=loose>",
        true);
    // From here each control is moved away from its default, so that the reset has something to
    // restore in each: text, check, selection and file list.
    fixture.State.SetControlValue(fixture.Id("t"), "changed");
    THtmlViewerFormActivation activation;
    fixture.State.ActivateControl(fixture.Id("c"), activation);
    fixture.State.SelectOption(fixture.Id("s"), 0, false, false, false);
    fixture.State.SetControlFile(fixture.Id("file"), "a.txt", "", "x");
    fixture.State.SetCustomValidity(fixture.Id("t"), "Custom");
    // Drops the events of the edits above. The empty result after the reset then shows that
    // resetting sends neither "input" nor "change".
    fixture.TakeEvents();
    // The activation performs the reset itself; hfaReset only reports it, and the caller has
    // nothing more to do for the values checked below.
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("r"), activation));
    EXPECT_EQ(activation, hfaReset);
    EXPECT_EQ(fixture.TakeEvents(), "");
    EXPECT_EQ(fixture.Snapshot("t").Value, "orig");
    EXPECT_EQ(fixture.Snapshot("t").ValidationMessage, "Custom");
    EXPECT_TRUE(fixture.Snapshot("c").Checked);
    EXPECT_EQ(SelectedOptions(fixture.Snapshot("s")), (std::vector<bool> { false, true }));
    EXPECT_EQ(fixture.Snapshot("s").ActiveOptionIndex, 1);
    EXPECT_EQ(fixture.Snapshot("file").FileCount, 0);
    EXPECT_EQ(fixture.Snapshot("file").DisplayText, "Choose file");
    // Without an owning form there is nothing to reset, and the call says so by returning false.
    EXPECT_FALSE(fixture.State.ResetFormForControl(fixture.Id("loose")));
}

}
