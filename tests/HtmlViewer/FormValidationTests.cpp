// Constraint validation: who takes part, the flags and the message of the first one,
// radio groups, placeholders, lengths after edits, numeric limits and steps, patterns
// (a hostile one among them), and the invalid controls of a form. Where the rules are
// HTML's, Chromium's validity of the same controls is the oracle.

#include <gtest/gtest.h>

#include <sstream>

#include "ChromiumProbe.h"
#include "FormTestSupport.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/FormValidation.h"

using namespace HtmlViewer;
using HtmlViewerTests::TFormFixture;

namespace {

// Each row loads one control with id x into a form of its own, with scripts off, and reads its
// snapshot before anything is edited. Checks that depend on an edit therefore stay quiet here;
// EditedValues covers them.
TEST(FormValidation, MessagesOfLoadedControls)
{
    // Message is the exact text expected. An empty one means that the control must be valid,
    // whether its value passes or it takes no part in validation at all, as with disabled,
    // readonly or hidden.
    struct Case {
        const char* Control;
        const char* Message; // empty: valid
    };
    // Steps count from min when it is given: with min=1 the value 2.5 lies 1.5 steps away and
    // fails, while months 2024-01 to 2024-03 are 2 apart where the step is 3. From 0.1 to 0.3 in
    // steps of 0.1 the division in doubles gives slightly less than 2, so the check needs a
    // tolerance. A limit message quotes the trimmed attribute text, "1e1" and not "10". The e-mail
    // pattern fails because its character class has no comma and the whole list is tested at once.
    const Case cases[] = {
        { "<input id=x required>", "Please fill out this field." },
        { "<input id=x required disabled>", "" },
        { "<input id=x required readonly>", "" },
        { "<input id=x type=submit required>", "" },
        { "<input id=x type=hidden required>", "" },
        { "<input id=x type=range required>", "" },
        { "<input id=x type=checkbox required>", "Please select this option." },
        { "<input id=x type=file required>", "Please select a file." },
        { "<textarea id=x required></textarea>", "Please fill out this field." },
        { "<select id=x required><option value=''>-</select>", "Please select an item in the list." },
        { "<select id=x required size=2><option value='' selected>-</select>", "" },
        { "<select id=x required><option disabled selected>a</select>", "Please select an item in the list." },
        { "<input id=x type=email value=x>", "Please enter an email address." },
        { "<input id=x type=url value=example.com>", "Please enter a URL." },
        { "<input id=x type=tel value='not a number'>", "" },
        { "<input id=x pattern=[a-z]+ value=abc1>", "Please match the requested format." },
        { "<input id=x pattern=[a-z]+ value=abc>", "" },
        { "<input id=x pattern='(' value=anything>", "" },
        { "<input id=x type=email multiple pattern='[a-z@.]+' value='a@x.com,b@y.org'>",
            "Please match the requested format." },
        { "<input id=x minlength=5 value=abc>", "" }, // lengths apply to edited values only
        { "<input id=x type=number min=1 max=10 value=0>", "Value must be greater than or equal to 1." },
        { "<input id=x type=number min=1 max=10 value=11>", "Value must be less than or equal to 10." },
        { "<input id=x type=number min=1 max=10 value=2.5>", "Please enter a valid value." },
        { "<input id=x type=number min=1 max=10 step=any value=2.5>", "" },
        { "<input id=x type=number min=0.1 step=0.1 value=0.3>", "" },
        { "<input id=x type=number min=' 1e1 ' value=5>", "Value must be greater than or equal to 1e1." },
        { "<input id=x type=date min=2024-01-10 value=2024-01-09>",
            "Value must be greater than or equal to 2024-01-10." },
        { "<input id=x type=time value=10:30:15>", "" }, // its own default is the step base
        { "<input id=x type=week value=2024-W07>", "" },
        { "<input id=x type=month step=3 min=2024-01 value=2024-03>", "Please enter a valid value." },
        { "<input id=x type=range min=0 max=10 step=3 value=9>", "" },
    };
    for (const Case& c : cases) {
        TFormFixture fixture(std::string("<form>") + c.Control + "</form>");
        THtmlViewerFormControlSnapshot snapshot = fixture.Snapshot("x");
        EXPECT_EQ(snapshot.ValidationMessage, c.Message) << c.Control;
        // Valid has to agree with the message in both directions: no message on a valid control,
        // and no invalid control without one.
        EXPECT_EQ(snapshot.Valid, std::string(c.Message).empty()) << c.Control;
    }
}

// A custom message takes over the text but not the other flags, and only an empty custom message
// removes it.
TEST(FormValidation, CustomMessagesComeFirstAndStay)
{
    TFormFixture fixture("<form><input id=x required></form>");
    const uint64_t x = fixture.Id("x");
    ASSERT_TRUE(fixture.State.SetCustomValidity(x, "Nope."));
    EXPECT_EQ(fixture.Snapshot("x").ValidationMessage, "Nope.");
    // The control is still empty, so the missing-value flag stays set beside the custom message.
    // The message alone doesn't tell which constraints fail.
    EXPECT_TRUE(HasValidityFlag(fixture.Snapshot("x").Validity, hfvValueMissing));
    fixture.State.SetControlValue(x, "typed");
    // The value now satisfies required, yet the control keeps its custom message: an edit doesn't
    // clear it.
    EXPECT_EQ(fixture.Snapshot("x").ValidationMessage, "Nope.");
    ASSERT_TRUE(fixture.State.SetCustomValidity(x, ""));
    // This is valid only because "typed" is still the value. With an empty value, clearing the
    // custom message would bring back the one for required.
    EXPECT_TRUE(fixture.Snapshot("x").Valid);
    // Id 0 is what the fixture returns for an unknown element, and it must be refused, not stored.
    EXPECT_FALSE(fixture.State.SetCustomValidity(0, "x"));
}

// The first three names differ only in case and form one group. Only b is required, but the lack
// of a choice is reported on a, b and c alike.
TEST(FormValidation, RadioGroupsShareTheirMissingValue)
{
    TFormFixture fixture("<form><input type=radio id=a name=size><input type=radio id=b name=Size required>"
                         "<input type=radio id=c name=SIZE></form>"
                         "<form><input type=radio id=d name=size required checked></form>");
    for (const char* id : { "a", "b", "c" })
        EXPECT_EQ(fixture.Snapshot(id).ValidationMessage, "Please select this option.") << id;
    // The second form has a group of its own under the same name. Its checked member makes d valid
    // and does nothing for the first form.
    EXPECT_TRUE(fixture.Snapshot("d").Valid);
    THtmlViewerFormActivation activation;
    // The click goes to c, which has no required attribute itself. Checking any member supplies
    // the value that b asks for, so all three become valid together.
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("c"), activation));
    for (const char* id : { "a", "b", "c" })
        EXPECT_TRUE(fixture.Snapshot(id).Valid) << id;
}

// A mail with a very large radio group: every member's validity and a click stay a
// walk of the group, not of the group for every member.
TEST(FormValidation, LargeRadioGroups)
{
    std::string html = "<form id=f>";
    // One required member is enough to make the whole group required, so only the first input
    // carries the attribute. The first and last get ids, to be reached from either end of the
    // group.
    for (int i = 0; i < 20000; ++i)
        html += "<input type=radio name=g" + std::string(i == 0 ? " id=first required" : "")
            + (i == 19999 ? " id=last" : "") + ">";
    html += "</form>";
    TFormFixture fixture(html);
    // All 20000 members are invalid, not just the required one. If each member searched the group
    // anew, this call alone would take up to 400 million steps.
    EXPECT_EQ(fixture.State.GetInvalidControls(fixture.Id("f")).size(), 20000u);
    THtmlViewerFormActivation activation;
    ASSERT_TRUE(fixture.State.ActivateControl(fixture.Id("last"), activation));
    EXPECT_TRUE(fixture.State.GetInvalidControls(fixture.Id("f")).empty());
    // The reset is asked for through a control and applies to its whole form. No radio was checked
    // in the HTML, so the group goes back to having no choice and its message returns.
    ASSERT_TRUE(fixture.State.ResetFormForControl(fixture.Id("first")));
    EXPECT_EQ(fixture.Snapshot("first").ValidationMessage, "Please select this option.");
}

TEST(FormValidation, EditedValues)
{
    TFormFixture fixture("<form id=f><input id=short minlength=5 maxlength=8><input id=time type=time>"
                         "<input id=time1 type=time step=1><input id=num type=number></form>");
    // Three characters against a minlength of 5. The same value loaded from the HTML is valid in
    // MessagesOfLoadedControls, so it is the edit that makes the length count.
    fixture.State.SetControlValue(fixture.Id("short"), "abc");
    EXPECT_EQ(fixture.Snapshot("short").ValidationMessage, "Please lengthen this text to 5 characters or more.");
    // Without a step attribute, time moves in whole minutes from midnight. 10:30:15 is 630.25
    // minutes and falls between two steps; as a loaded default it would be its own step base and
    // pass.
    fixture.State.SetControlValue(fixture.Id("time"), "10:30:15");
    EXPECT_EQ(fixture.Snapshot("time").ValidationMessage, "Please enter a valid value.");
    fixture.State.SetControlValue(fixture.Id("time1"), "10:30:15");
    EXPECT_TRUE(fixture.Snapshot("time1").Valid);
    // The unreadable text has to be remembered as bad input. If it were only turned into an empty
    // value, this control would be valid, as it isn't required.
    fixture.State.SetControlValue(fixture.Id("num"), "1.2.3");
    EXPECT_EQ(fixture.Snapshot("num").ValidationMessage, "Please enter a number.");
    // The invalid controls of the form, in document order, by control or by form.
    std::vector<THtmlViewerFormControlSnapshot> invalid = fixture.State.GetInvalidControls(fixture.Id("f"));
    // An assertion, since the indexing below needs all three entries: short, time and num. time1
    // is valid and left out.
    ASSERT_EQ(invalid.size(), 3u);
    EXPECT_EQ(invalid[0].NodeId, fixture.Id("short"));
    EXPECT_EQ(invalid[2].NodeId, fixture.Id("num"));
    THtmlViewerFormControlSnapshot first;
    // Asked through the last control, the search still starts at the beginning of the form and
    // finds short.
    ASSERT_TRUE(fixture.State.TryGetFirstInvalidControl(fixture.Id("num"), first));
    EXPECT_EQ(first.NodeId, fixture.Id("short"));
    TFormFixture loose("<input id=x required>");
    // A control outside any form has no form to search, so nothing is found although it is
    // required and empty.
    EXPECT_FALSE(loose.State.TryGetFirstInvalidControl(loose.Id("x"), first));
    // The snapshot still held short from the call above. A failed search must clear it, or a
    // caller could act on a stale control.
    EXPECT_EQ(first.NodeId, 0u);
    EXPECT_TRUE(loose.State.GetInvalidControls(loose.Id("x")).empty());
}

TEST(FormValidation, StepMismatch)
{
    // Value and Base are in the units that TryParseFormValue returns: milliseconds for the date,
    // week and time rows, plain numbers for number. The step is counted from Base, not from zero.
    struct Case {
        const char* Type;
        const char* Step;
        double Value;
        double Base;
        bool Mismatch;
    };
    // The default step depends on the type: 1 for number, a day for date, a week for week, a
    // minute for time and datetime-local. So 61000 ms is one second past a step, and one day is
    // half of a two-day step. The week base is -3 days, the Monday on which 1970-W01 starts. The
    // last row checks that the tolerance for fractions doesn't spoil large whole numbers.
    const Case cases[] = {
        { "number", "", 3, 0, false },
        { "number", "", 2.5, 0, true },
        { "number", " ANY ", 2.5, 0, false },
        { "number", "0.1", 0.3, 0.1, false },
        { "number", "-1", 2.5, 0, true },    // a non-positive step is the default 1
        { "number", "abc", 2, 0, false },
        { "date", "", 2 * 86400000.0, 0, false },
        { "date", "2", 86400000.0, 0, true },
        { "week", "", 604800000.0 * 3 - 259200000.0, -259200000.0, false },
        { "time", "", 61000, 0, true },
        { "datetime-local", "", 120000, 0, false },
        { "number", "", 1e15 + 1, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasStepMismatch(c.Type, c.Step, c.Value, c.Base), c.Mismatch)
            << c.Type << " step [" << c.Step << "] " << c.Value << " from " << c.Base;
}

// A pattern from a mail that backtracks exponentially must not hang the viewer: the
// match gives up at its limit and the value counts as matching (valid).
TEST(FormValidation, HostilePatternGivesUpAsValid)
{
    // The final b rules out a full match, and 40 letters can be split into groups for (a+)+ in
    // 2^39 ways, which a backtracking matcher would try one by one.
    const std::string value = std::string(40, 'a') + "b";
    EXPECT_TRUE(MatchesFormPattern(value, "(a+)+$"));
    EXPECT_TRUE(MatchesFormPattern(value, "(a|aa)+"));
    TFormFixture fixture("<form><input id=x pattern='(a+)+$' value=" + value + "></form>");
    EXPECT_TRUE(fixture.Snapshot("x").Valid);
    // The limits leave ordinary patterns alone.
    EXPECT_FALSE(MatchesFormPattern("aaab", "(a+)+"));
    EXPECT_TRUE(MatchesFormPattern("", "a*"));
    // The dot also matches a line break.
    EXPECT_TRUE(MatchesFormPattern("a\nb", "a.b"));
    // The pattern must cover the whole value; finding it somewhere inside isn't enough.
    EXPECT_FALSE(MatchesFormPattern("ab", "a"));
    EXPECT_FALSE(MatchesFormPattern("xab", "a|b")); // the alternatives sit inside the anchors
    // These two UTF-8 bytes are one character, and the dot has to take both.
    EXPECT_TRUE(MatchesFormPattern("\xC3\xA4", "."));
    // Overlong patterns are not compiled at all.
    EXPECT_TRUE(MatchesFormPattern("b", std::string(MaxFormPatternLength + 1, 'a')));
    // At 100 characters the pattern is still compiled, so this is a real mismatch and not the
    // lenient answer for overlong ones.
    EXPECT_FALSE(MatchesFormPattern("b", std::string(100, 'a')));
}

// ---- Chromium oracle ------------------------------------------------------------------

// Each control on a page of its own form; the probe writes the validity flags of every
// control (in our flag order). Messages are not compared: Chromium's texts differ by
// locale and version. One difference is ours on purpose: a pattern applies to a multiple
// e-mail value as a whole (Chromium tests each address), see MessagesOfLoadedControls.
TEST(FormValidationChromium, ValidityFlagsAgree)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed; the oracle test is skipped";
    // The results are matched by position: entry i becomes form i of the page and line i of the
    // probe's output.
    const std::vector<std::string> controls = {
        "<input required>",
        "<input required value=x>",
        "<input type=checkbox required>",
        "<select required><option value=''>-</option><option>a</option></select>",
        "<select required size=2><option value='' selected>-</option></select>",
        "<select required><optgroup label=g><option value=''>-</option></optgroup></select>",
        "<input type=email value=x>",
        "<input type=email value='a@x.com,b@y.org' multiple>",
        "<input type=url value=mailto:a@b>",
        "<input type=url value=http://>",
        "<input pattern='[a-z]+' value=abc1>",
        "<input pattern='[a-z]+' value=abc>",
        "<input type=number min=1 max=10 value=0>",
        "<input type=number min=1 max=10 value=11>",
        "<input type=number min=1 max=10 value=2.5>",
        "<input type=number min=0.1 step=0.1 value=0.3>",
        "<input type=number step=any value=2.5>",
        "<input type=date min=2024-01-10 value=2024-01-09>",
        "<input type=date step=2 value=1970-01-02>",
        "<input type=time value=10:30:15 step=1>",
        "<input type=time min=00:00 value=10:30:15>",
        "<input type=week value=2024-W07>",
        "<input type=week min=2024-W01 step=2 value=2024-W02>",
        "<input type=month min=2024-01 step=3 value=2024-03>",
        "<input type=datetime-local min=2024-01-01T00:00 value=2024-01-01T00:01:30>",
        "<input type=range min=0 max=10 value=9 step=3>",
        "<input type=number required>",
        "<input type=radio name=g required><input type=radio name=G>",
    };
    std::string html = "<!DOCTYPE html><html><body>";
    for (const std::string& control : controls)
        html += "<form>" + control + "</form>";
    html += "</body></html>";
    // The order of the keys must follow the flag enumeration from hfvValueMissing to
    // hfvCustomError, because the two strings of zeros and ones are compared character by
    // character. Only the first control of a form is read, also for the radio pair.
    const std::string probe = "<script>\n"
                              "const keys = ['valueMissing','typeMismatch','patternMismatch','tooLong','tooShort',"
                              "'rangeUnderflow','rangeOverflow','stepMismatch','badInput','customError'];\n"
                              "const lines = [];\n"
                              "for (const f of document.forms) {\n"
                              "  const e = f.elements[0];\n"
                              "  lines.push(keys.map(k => e.validity[k] ? '1' : '0').join(''));\n"
                              "}\n"
                              "const out = document.createElement('pre'); out.id = 'velmora-out';\n"
                              "out.textContent = lines.join('\\n'); document.body.appendChild(out);\n"
                              "</script>";
    std::istringstream answer(HtmlViewerTests::RunChromiumProbe(html, probe, 800, "form-validity"));
    std::vector<std::string> browser;
    for (std::string line; std::getline(answer, line);)
        browser.push_back(line);
    // A browser that is installed but gives no output ends up here. The equal counts are also what
    // makes browser[i] valid below.
    if (browser.size() != controls.size())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine; the oracle test is skipped";
    TFormFixture fixture(html);
    THtmlViewerFormControlSnapshot snapshot;
    // Id 0 names no form; the walk starts at the first control of the page and then runs through
    // all forms.
    ASSERT_TRUE(fixture.State.TryGetFirstControl(0, snapshot));
    for (size_t i = 0; i < controls.size(); ++i) {
        std::string flags;
        // The loop adds one to reach the next flag, so the enumerators must be consecutive
        // integers.
        for (int flag = hfvValueMissing; flag <= hfvCustomError; ++flag)
            flags += HasValidityFlag(snapshot.Validity, static_cast<THtmlViewerFormValidityFlag>(flag)) ? '1' : '0';
        EXPECT_EQ(flags, browser[i]) << controls[i];
        // The next form's first control (radio groups hold two).
        const uint64_t form = snapshot.FormNodeId;
        // Steps forward until the form changes, which passes over any further controls of the same
        // form. After the last case there is no next form, so the index check ends the walk before
        // it can fail.
        while (snapshot.FormNodeId == form && i + 1 < controls.size())
            ASSERT_TRUE(fixture.State.TryGetAdjacentControl(snapshot.NodeId, false, snapshot));
    }
}

}
