// The form model: loading forms and controls from HTML (owners, disabled fieldsets,
// select rows and selection, defaults), hidden inputs merged from the script source,
// snapshots, the focus order, and the script hooks with the event runtime's stand-in.

#include <gtest/gtest.h>

#include "FormTestSupport.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"

using namespace HtmlViewer;
using HtmlViewerTests::TFormFixture;

namespace {

// Loading is skipped when a quick test of the text finds no control tag. That test has to accept
// each real control and may not be fooled by words that only resemble one.
TEST(FormModel, DocumentsWithoutControlsAreNotLoaded)
{
    for (const char* html : { "", "  \n\t ", "<form id=f action=/x><p>no controls</p></form>" }) {
        TFormFixture fixture(html);
        EXPECT_EQ(fixture.State.ControlCount(), 0) << html;
        THtmlViewerFormSubmission submission;
        // The last document does have a form called f, yet no submission can be built from it,
        // because without a control its forms are not loaded either.
        EXPECT_FALSE(fixture.State.BuildSubmission(fixture.Id("f"), "", submission)) << html;
    }
    // The quick test ignores case; a control in capitals loads.
    TFormFixture upper("<FORM><INPUT id=a name=a></FORM>");
    EXPECT_EQ(upper.State.ControlCount(), 1);
    // Each name of the quick test, in any case, anywhere; near misses load nothing.
    struct TCase {
        const char* Html;
        int32_t Controls;
    };
    // The list type is spelled out because nested braces alone give the loop no element type to
    // deduce. Among the near misses, a space after "<" makes it plain text, "<textare" breaks off
    // before the name is complete, and "inputs" only begins with a control's name.
    for (const TCase& test : std::initializer_list<TCase> { { "<p>x</p><Button name=b>go</Button>", 1 },
             { "<p>a < b</p><sElEcT name=s><option>1</select>", 1 }, { "text<TEXTAREA name=t></textarea>", 1 },
             { "<p>input, button, select</p>", 0 }, { "<p>< input name=a></p>", 0 }, { "<p>tail <textare", 0 },
             { "<inputs></inputs>", 0 } }) {
        TFormFixture fixture(test.Html);
        EXPECT_EQ(fixture.State.ControlCount(), test.Controls) << test.Html;
    }
}

// A form attribute decides the owner, and the enclosing form counts only when that attribute is
// absent. FormNodeId 0 stands for no owner.
TEST(FormModel, OwnerByFormAttributeOrAncestor)
{
    // The first two forms are closed before outer opens, so their controls can reach them by id
    // alone. The reference ' first ' also has spaces around it and matches only if they are
    // trimmed and case is ignored.
    TFormFixture fixture("<form id=First></form><form id=FIRST action=/second></form>"
                         "<form id=outer>"
                         "<input id=inner name=a>"
                         "<input id=missing form=nosuch name=b>"
                         "<input id=byid form=' first ' name=c>"
                         "</form>"
                         "<input id=loose name=d>");
    EXPECT_EQ(fixture.Snapshot("inner").FormNodeId, fixture.Id("outer"));
    // An id that names no form leaves the control without one, even inside a form.
    EXPECT_EQ(fixture.Snapshot("missing").FormNodeId, 0u);
    // Ids differing only in case: the first form wins.
    EXPECT_EQ(fixture.Snapshot("byid").FormNodeId, fixture.Id("First"));
    EXPECT_EQ(fixture.Snapshot("loose").FormNodeId, 0u);
}

// A control is disabled by its own attribute or by a disabled fieldset around it, except inside
// the first legend that is a direct child of that fieldset.
TEST(FormModel, DisabledFieldsetsSpareTheirFirstLegend)
{
    TFormFixture fixture("<form><fieldset disabled>"
                         "<legend><input id=legend1 name=a></legend>"
                         "<legend><input id=legend2 name=b></legend>"
                         "<input id=body name=c>"
                         "</fieldset>"
                         "<fieldset disabled><div><legend><input id=nested name=d></legend></div></fieldset>"
                         "<fieldset><legend><fieldset disabled><legend><span><input id=deep name=e></span></legend>"
                         "</fieldset></legend></fieldset>"
                         "<select id=sel name=s><optgroup disabled><option id=o>x</option></optgroup></select>"
                         "<input id=own disabled name=f>"
                         "</form>");
    EXPECT_FALSE(fixture.Snapshot("legend1").Disabled);
    // The second legend is an ordinary part of the fieldset and spares nothing.
    EXPECT_TRUE(fixture.Snapshot("legend2").Disabled);
    EXPECT_TRUE(fixture.Snapshot("body").Disabled);
    // A legend that is not a child of the fieldset spares nothing.
    EXPECT_TRUE(fixture.Snapshot("nested").Disabled);
    // The nearest fieldset is disabled but the input sits in its first legend, below a span, so
    // depth inside the legend does not matter. The outer fieldset is enabled and adds nothing.
    EXPECT_FALSE(fixture.Snapshot("deep").Disabled);
    EXPECT_FALSE(fixture.Snapshot("sel").Disabled);
    // A disabled optgroup disables its options and leaves the select itself usable. at() throws if
    // the option was not loaded, where [] would read past the end.
    EXPECT_TRUE(fixture.Snapshot("sel").Options.at(0).Disabled);
    EXPECT_TRUE(fixture.Snapshot("own").Disabled);
}

// Each row loads one select and checks how size and multiple set the rows, and which options are
// selected once loading has settled the document's own choice.
TEST(FormModel, SelectRowsAndSelection)
{
    struct Case {
        const char* Html;
        // A size of 0 falls back to the default, 4 rows for a multiple select. 5000 is capped at
        // 1000, and sizes that are negative or no number leave a single select with 1 row.
        int32_t Rows;
        bool ListBox;
        std::vector<bool> Selected;
        // The first selected option, or the first enabled one when nothing is selected, as in the
        // first row. -1 means that no option can be active.
        int32_t Active;
        // The value of the first selected option: with a and c selected in a multiple select it is
        // "a". It is empty when nothing is selected.
        std::string Value;
    };
    const Case cases[] = {
        { "<select id=s size=0 multiple><option>a<option>b</select>", 4, true, { false, false }, 0, "" },
        { "<select id=s size=5000><option>a</select>", 1000, true, { true }, 0, "a" },
        { "<select id=s size=abc><option>a<option>b</select>", 1, false, { true, false }, 0, "a" },
        { "<select id=s size=-3><option>a</select>", 1, false, { true }, 0, "a" },
        // A single select keeps only the later of two selected options.
        { "<select id=s><option selected>a<option>b<option selected>c</select>", 1, false, { false, false, true },
            2, "c" },
        // A disabled selected option gives way to the last enabled selected one.
        { "<select id=s><option selected>a<option selected disabled>b</select>", 1, false, { true, false }, 0,
            "a" },
        // All disabled: nothing selected, no active option.
        { "<select id=s><option disabled>a<option disabled>b</select>", 1, false, { false, false }, -1, "" },
        { "<select id=s><option disabled>a<option>b<option>c</select>", 1, false, { false, true, false }, 1, "b" },
        // A multiple select keeps what the document selected.
        { "<select id=s multiple><option selected>a<option>b<option selected>c</select>", 4, true,
            { true, false, true }, 0, "a" },
    };
    for (const Case& c : cases) {
        TFormFixture fixture(c.Html);
        THtmlViewerFormControlSnapshot snapshot = fixture.Snapshot("s");
        EXPECT_EQ(snapshot.VisibleOptionCount, c.Rows) << c.Html;
        EXPECT_EQ(snapshot.ListBox, c.ListBox) << c.Html;
        // Stops the test on a mismatch, because the loop below indexes Options by the expected
        // length.
        ASSERT_EQ(snapshot.Options.size(), c.Selected.size()) << c.Html;
        for (size_t i = 0; i < c.Selected.size(); ++i)
            EXPECT_EQ(snapshot.Options[i].Selected, c.Selected[i]) << c.Html << " option " << i;
        EXPECT_EQ(snapshot.ActiveOptionIndex, c.Active) << c.Html;
        EXPECT_EQ(snapshot.Value, c.Value) << c.Html;
    }
}

// Checks how option values, texts and group labels are read, and how an empty option acts under
// required.
TEST(FormModel, OptionsValuesGroupsAndPlaceholders)
{
    TFormFixture fixture("<select id=s name=s required>"
                         "<option value=''>Choose</option>"
                         "<optgroup label=' Fruit '><option>  Apple  </option><option value=p>Pear</option></optgroup>"
                         "</select>"
                         "<select id=g><optgroup label=G><option value=''>x</option></optgroup></select>");
    THtmlViewerFormControlSnapshot snapshot = fixture.Snapshot("s");
    ASSERT_EQ(snapshot.Options.size(), 3u);
    // Without a value attribute the option takes its text as its value, with the spaces around it
    // removed. The label of the group is trimmed in the same way.
    EXPECT_EQ(snapshot.Options[1].Value, "Apple");
    EXPECT_EQ(snapshot.Options[1].Text, "Apple");
    EXPECT_EQ(snapshot.Options[1].GroupLabel, "Fruit");
    EXPECT_EQ(snapshot.Options[2].Value, "p");
    // The index runs through the whole select and does not restart inside a group: Choose is 0,
    // Apple 1 and Pear 2.
    EXPECT_EQ(snapshot.Options[2].Index, 2);
    // The empty first option directly below the select is a placeholder: required and
    // selected, it leaves the value missing. Inside an optgroup it is an ordinary option.
    EXPECT_EQ(snapshot.ValidationMessage, "Please select an item in the list.");
    EXPECT_TRUE(fixture.Snapshot("g").Valid);
}

// Each input here exercises one rule of loading, mostly a missing, misspelt or malformed attribute
// and the value the control falls back to.
TEST(FormModel, ControlDefaults)
{
    TFormFixture fixture("<form>"
                         "<input id=cb type=checkbox name=cb checked>"
                         "<input id=r type=radio name=r value=x>"
                         "<button id=b> Send  now </button><button id=be></button>"
                         "<input id=email type=EMAIL name=e value=' a@x.com '>"
                         "<input id=dt type=datetime name=d value=v>"
                         "<input id=range type=range name=g>"
                         "<input id=num type=number name=n value=1,5>"
                         "<input id=color type=color name=c value=#ABCDEF>"
                         "<input id=sw type=checkbox role=' SWITCH '>"
                         "<input id=ro readonly name=ro><input id=rocb type=checkbox readonly>"
                         "<input id=len minlength=-1 maxlength=12x name=l>"
                         "<textarea id=ta name=t>  line&amp;one\n</textarea>"
                         "<input id=pw type=password value=abc>"
                         "<input id=file type=file>"
                         "</form>");
    EXPECT_TRUE(fixture.Snapshot("cb").Checked);
    EXPECT_EQ(fixture.Snapshot("cb").Value, "on");
    EXPECT_EQ(fixture.Snapshot("r").Value, "x");
    // A button without a type attribute is a submit button.
    EXPECT_EQ(fixture.Snapshot("b").Kind, hfckSubmit);
    // The label is trimmed at both ends, but the double space inside stays. An empty button falls
    // back to "Submit".
    EXPECT_EQ(fixture.Snapshot("b").DisplayText, "Send  now");
    EXPECT_EQ(fixture.Snapshot("be").DisplayText, "Submit");
    EXPECT_EQ(fixture.Snapshot("email").InputType, "email");
    EXPECT_EQ(fixture.Snapshot("email").Value, "a@x.com");
    // A type the model does not know is treated as a text field.
    EXPECT_EQ(fixture.Snapshot("dt").InputType, "text");
    // With no min, max or value the range takes the middle of the default span from 0 to 100.
    EXPECT_EQ(fixture.Snapshot("range").Value, "50");
    // "1,5" is not a valid number because of the comma, so the control starts out empty instead of
    // keeping 1.
    EXPECT_EQ(fixture.Snapshot("num").Value, "");
    EXPECT_EQ(fixture.Snapshot("color").Value, "#abcdef");
    EXPECT_TRUE(fixture.Snapshot("sw").Switch);
    EXPECT_TRUE(fixture.Snapshot("ro").ReadOnly);
    // readonly has no effect on a checkbox, so the flag stays off although the attribute is there.
    EXPECT_FALSE(fixture.Snapshot("rocb").ReadOnly);
    // -1 stands for no limit. "12x" is rejected as a whole and not read as 12, and a negative
    // minlength is ignored.
    EXPECT_EQ(fixture.Snapshot("len").MinLength, -1);
    EXPECT_EQ(fixture.Snapshot("len").MaxLength, -1);
    // Unlike the email input, the textarea keeps its leading spaces and its final line break; only
    // the entity is decoded.
    EXPECT_EQ(fixture.Snapshot("ta").Value, "  line&one\n");
    EXPECT_EQ(fixture.Snapshot("pw").DisplayText, "\u2022\u2022\u2022");
    EXPECT_EQ(fixture.Snapshot("file").DisplayText, "Choose file");
    THtmlViewerFormControlSnapshot none;
    // Puts old data into the snapshot to show that a failed lookup clears it, so a caller cannot
    // mistake the previous control for a result.
    none.Name = "stale";
    EXPECT_FALSE(fixture.State.TryGetControl(0, none));
    EXPECT_TRUE(none.Name.empty());
}

// Hidden inputs found only in the script source are added to the matching displayed forms, so that
// a submission carries them. A name the form already holds as a hidden input is not added again.
TEST(FormModel, HiddenInputsMergeFromTheScriptSource)
{
    // Form b differs from the source forms in the case of its action and method and is matched all
    // the same. It has a hidden token already, form a has none.
    const std::string displayed = "<form id=a action=/go method=post><input id=q name=q></form>"
                                  "<form id=b action=/GO method=POST><input type=hidden id=kept name=token value=d>"
                                  "</form>";
    // The last form matches no displayed one. The input named outside belongs to it through
    // form=FAR, so it has nowhere to go and is left out, as is the input without a name.
    const std::string source = "<form action=/go method=post><input type=hidden name=token value=1>"
                               "<input type=hidden name=token value=dup><input type=hidden value=noname></form>"
                               "<form action=/go method=post><input type=hidden name=token value=2>"
                               "<input type=hidden name=extra value=3></form>"
                               "<form id=far action=/elsewhere></form>"
                               "<input type=hidden name=outside value=4 form=FAR>";
    TFormFixture fixture(displayed, false, source);
    // Two controls from the displayed HTML, q and kept, and two merged ones.
    ASSERT_EQ(fixture.State.ControlCount(), 4);
    // Form a takes the first source form's token (its duplicate name adds nothing);
    // form b already has a hidden token, so only the second source form's extra is added.
    THtmlViewerFormControlSnapshot merged;
    // Merged controls have no node in the displayed document. They are numbered from
    // MergedHiddenControlNodeIdBase in the order they are added: token for form a first, then
    // extra for form b.
    ASSERT_TRUE(fixture.State.TryGetControl(MergedHiddenControlNodeIdBase, merged));
    EXPECT_EQ(merged.FormNodeId, fixture.Id("a"));
    EXPECT_EQ(merged.Name, "token");
    EXPECT_EQ(merged.Value, "1");
    ASSERT_TRUE(fixture.State.TryGetControl(MergedHiddenControlNodeIdBase + 1, merged));
    EXPECT_EQ(merged.FormNodeId, fixture.Id("b"));
    EXPECT_EQ(merged.Name, "extra");
    EXPECT_EQ(merged.Value, "3");
    THtmlViewerFormSubmission submission;
    ASSERT_TRUE(fixture.State.BuildSubmission(fixture.Id("a"), "", submission));
    // The merged token follows the form's own controls in the body, and q is sent with an empty
    // value.
    EXPECT_EQ(std::string(submission.Body.begin(), submission.Body.end()), "q=&token=1");
    // The same source as the displayed HTML merges nothing.
    TFormFixture same(displayed, false, displayed);
    EXPECT_EQ(same.State.ControlCount(), 2);
}

// The order is that of the document and holds a, s and c here. Hidden inputs at both ends make
// sure that wrapping passes over them too.
TEST(FormModel, FocusOrderSkipsHiddenAndDisabledAndWraps)
{
    TFormFixture fixture("<input id=h type=hidden><input id=a><input id=d disabled><select id=s></select>"
                         "<input id=c type=checkbox><input id=h2 type=hidden>");
    THtmlViewerFormControlSnapshot snapshot;
    // A kind mask of 0 means no filter.
    ASSERT_TRUE(fixture.State.TryGetFirstControl(0, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("a"));
    // The mask names the checkbox first, but the select comes earlier in the document and wins: a
    // mask has no order.
    ASSERT_TRUE(fixture.State.TryGetFirstControl(FormControlKinds({ hfckCheckbox, hfckSelect }), snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("s"));
    ASSERT_TRUE(fixture.State.TryGetAdjacentControl(fixture.Id("a"), false, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("s"));
    ASSERT_TRUE(fixture.State.TryGetAdjacentControl(fixture.Id("c"), false, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("a"));
    ASSERT_TRUE(fixture.State.TryGetAdjacentControl(fixture.Id("a"), true, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("c"));
    // An id that is not in the order starts from outside it: backwards gives the last control, and
    // 0 forwards gives the first.
    ASSERT_TRUE(fixture.State.TryGetAdjacentControl(999999, true, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("c"));
    ASSERT_TRUE(fixture.State.TryGetAdjacentControl(0, false, snapshot));
    EXPECT_EQ(snapshot.NodeId, fixture.Id("a"));
    // One eligible control is its own neighbour.
    TFormFixture single("<input id=only><input type=hidden>");
    ASSERT_TRUE(single.State.TryGetAdjacentControl(single.Id("only"), false, snapshot));
    EXPECT_EQ(snapshot.NodeId, single.Id("only"));
    TFormFixture empty("<input type=hidden>");
    // With no eligible control the call returns false instead of wrapping without end.
    EXPECT_FALSE(empty.State.TryGetAdjacentControl(0, false, snapshot));
}

// A fixture built from HTML alone has script events off. Dispatching then fails but still clears
// the result passed in, and there are no start-up dispatches to read.
TEST(FormModel, ScriptHooksAreOffUntilSwitchedOn)
{
    TFormFixture fixture("<form><input id=a required></form>");
    THtmlViewerDomEventResult result;
    result.EventType = "stale";
    EXPECT_FALSE(fixture.State.DispatchScriptEvent("input", fixture.Id("a"), true, false, result));
    EXPECT_TRUE(result.EventType.empty());
    EXPECT_EQ(fixture.State.ScriptStartupDispatchCount(), 0);
    EXPECT_FALSE(fixture.State.TryGetScriptStartupDispatch(0, result));
}

// The scripts are read from the script source, not from the displayed HTML: a start-up
// dispatch whose listener sets a custom message while loading, and a listener that sets
// another on "input".
TEST(FormModel, ScriptResultsSetCustomValidity)
{
    const std::string html = "<form id=f><input id=a name=a><input id=b name=b></form>";
    const std::string scripts = "<script>\n"
                                "const a = document.getElementById('a');\n"
                                "a.addEventListener('ready', (e) => { e.target.setCustomValidity('Start-up says no.'); });\n"
                                "a.dispatchEvent(new Event('ready'));\n"
                                "document.getElementById('b').addEventListener('input', function (e) {\n"
                                "  e.target.setCustomValidity('Listener says no.');\n"
                                "});\n"
                                "</script>";
    // Works on the state directly instead of through the fixture, because the order of switching
    // on, loading and reloading is what is checked here.
    THtmlViewerFormState state;
    // Comes before the load, since LoadHtml is what registers the listeners and runs the start-up
    // dispatch counted below.
    state.SetScriptEventsEnabled(true);
    // A separate parse serves to look up the node ids. It relies on the same HTML getting the same
    // ids when the state loads it.
    auto document = THtmlDomDocument::Parse(html);
    const uint64_t a = HtmlViewerTests::FindElementById(document->Root(), "a")->NodeId;
    const uint64_t b = HtmlViewerTests::FindElementById(document->Root(), "b")->NodeId;
    // The scripts are added at the end of the script source only, so the elements before them are
    // the same in both texts and the ids used by the scripts can be found.
    state.LoadHtml(html, html + scripts);
    EXPECT_EQ(state.ScriptEventRuntime().ListenerCount(), 2);
    EXPECT_EQ(state.ScriptStartupDispatchCount(), 1);
    THtmlViewerFormControlSnapshot snapshot;
    ASSERT_TRUE(state.TryGetControl(a, snapshot));
    EXPECT_EQ(snapshot.ValidationMessage, "Start-up says no.");
    // Nothing is dispatched by hand here: setting the value sends "input", the listener on b runs,
    // and its message is in place before the next snapshot.
    ASSERT_TRUE(state.SetControlValue(b, "typed"));
    ASSERT_TRUE(state.TryGetControl(b, snapshot));
    EXPECT_EQ(snapshot.ValidationMessage, "Listener says no.");
    EXPECT_TRUE(HasValidityFlag(snapshot.Validity, hfvCustomError));
    // Unknown targets and empty types are not dispatched.
    THtmlViewerDomEventResult result;
    EXPECT_FALSE(state.DispatchScriptEvent("input", 12345678, true, false, result));
    EXPECT_FALSE(state.DispatchScriptEvent("  ", a, true, false, result));
    // The type is trimmed and put in lower case before the dispatch. Neither of the two listeners
    // waits for "submit", so nothing cancels the event and the return value stays true.
    ASSERT_TRUE(state.DispatchScriptEvent(" Submit ", a, true, true, result));
    EXPECT_EQ(result.EventType, "submit");
    EXPECT_TRUE(result.IsTrusted);
    EXPECT_TRUE(result.DispatchReturnValue);
    // Switching scripts off clears the runtime; a reload starts from empty.
    state.SetScriptEventsEnabled(false);
    EXPECT_EQ(state.ScriptEventRuntime().StartupDispatchCount(), 0);
    // With scripts off and an empty script source, the message set at start-up does not survive
    // the reload. Input a has no other constraint, so it is valid.
    state.LoadHtml(html, {});
    ASSERT_TRUE(state.TryGetControl(a, snapshot));
    EXPECT_TRUE(snapshot.Valid);
    state.Clear();
    EXPECT_EQ(state.ControlCount(), 0);
}

}
