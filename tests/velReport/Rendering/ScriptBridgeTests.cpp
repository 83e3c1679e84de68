// The report script bridge in the render engine's passes: a render copy per pass, the main
// block before the first page, and the before-print and after-print calls of bands and
// objects as the engine places them.

#include "RenderTestSupport.h"
#include "velReport/Rendering/Script.h"
#include "velReport/Data/Expressions.h"
#include "velReport/Objects/Model.h"

#include <gtest/gtest.h>

#include <map>

using namespace velReport;
using namespace velReport::RenderTesting;
using namespace velPascalScript;

namespace {

// The wrapper below holds a reference to the run, and the run creates the wrapper in its factory,
// so one of the two has to be declared ahead.
struct BridgeEngineRun;

// The bridge of one pass, with what it was asked recorded and a look at the script and the
// render copy as the pass ends (after an error too).
class BridgeRecordingScript final : public IvrRenderScript {
public:
    BridgeRecordingScript(BridgeEngineRun& ARun, TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks);
    ~BridgeRecordingScript() override;
    // Passed on without an entry in Calls, which therefore lists band and object calls alone.
    void RunMain() override { FInner.RunMain(); }
    void BeforePrint(TvrElement& AElement) override;
    void AfterPrint(TvrBand& ABand) override;
    bool TryGetVariable(const std::string& AName, TvrValue& AValue) override { return FInner.TryGetVariable(AName, AValue); }
    void SetPage(int APage, int APageCount) override { FInner.SetPage(APage, APageCount); }

private:
    // Run and render copy are borrowed. Both must outlive the wrapper, because its destructor
    // still writes to the one and shows the other to InspectCopy.
    BridgeEngineRun& FRun;
    TvrReport& FCopy;
    TvrBridgeRenderScript FInner;
};

// One render of a report by the engine with the bridge as its script.
struct BridgeEngineRun {
    int64_t MaxSteps = 0;     // 0: the bridge's own limit
    int64_t TimeLimitMs = -1; // -1: the bridge's own limit
    std::vector<std::string> Globals;  // script globals read as each pass ends
    std::map<std::string, TvrValue> Read;
    std::function<void(TvrReport&)> InspectCopy;
    // Filled before the call goes on to the bridge, so a call that raises an error is listed too.
    std::vector<std::string> Calls;  // "before NAME", "after NAME"
    int Passes = 0;
    std::unique_ptr<TvrRenderedReport> Result;

    // The error text of the render, empty when it went through.
    std::string Run(const TvrReport& AReport)
    {
        // The lambda keeps a pointer to this run, so it must not stay installed after Run returns.
        // The guard below takes it out on every way out, including an exception that the catch
        // does not handle.
        VrSetRenderScriptFactory([this](TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks) {
            return std::make_unique<BridgeRecordingScript>(*this, ACopy, ACallbacks);
        });
        struct TRestore {
            ~TRestore() { VrSetRenderScriptFactory(nullptr); }
        } restore;
        // Only EvrError becomes a text. Any other exception leaves Run and fails the test. After
        // an error in a fresh run Result is still null, which Placed and PlacedText allow for.
        try {
            Result = TvrRenderEngine::Render(&AReport, kRenderTestNow);
        } catch (const EvrError& e) {
            return e.what();
        }
        return "";
    }

    // The objects placed, in order.
    std::vector<std::string> Placed() const
    {
        std::vector<std::string> names;
        if (Result)
            for (const auto& page : Result->Pages)
                for (const TvrDrawItem& item : page->Items)
                    names.push_back(item.Source);
        return names;
    }
    std::string PlacedText(const std::string& ASource) const
    {
        if (Result)
            for (const auto& page : Result->Pages)
                for (const TvrDrawItem& item : page->Items)
                    if (item.Source == ASource)
                        return item.Text;
        return "<none>";
    }
};

BridgeRecordingScript::BridgeRecordingScript(BridgeEngineRun& ARun, TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks)
    : FRun(ARun), FCopy(ACopy), FInner(ACopy, ACallbacks)
{
    // Counted on creation, so a render that never asks the factory for a script leaves Passes at
    // 0.
    ++FRun.Passes;
    if (FRun.MaxSteps > 0) FInner.Bridge().Engine().SetMaxSteps(FRun.MaxSteps);
    // Comes after the step limit on purpose: a time limit sets the steps to 0, which means no
    // limit, so that only the clock can end the pass. With both values given, the time limit wins.
    if (FRun.TimeLimitMs >= 0) {
        FInner.Bridge().Engine().SetMaxSteps(0);
        FInner.Bridge().StartTimeLimit(FRun.TimeLimitMs);
    }
}

// The body runs before FInner is destroyed, so the script's globals can still be read here, also
// while an error is on its way out of the render.
BridgeRecordingScript::~BridgeRecordingScript()
{
    for (const std::string& name : FRun.Globals) {
        TvrValue value;
        // A name the script does not know gets no entry. Tests check count() first, because
        // Read[name] would quietly insert a default value.
        if (FInner.TryGetVariable(name, value)) FRun.Read[name] = value;
    }
    if (FRun.InspectCopy) FRun.InspectCopy(FCopy);
}

// Recorded before the call is forwarded. The step limit test counts on this: the fourth call fails
// inside the script and still has to appear in Calls.
void BridgeRecordingScript::BeforePrint(TvrElement& AElement)
{
    FRun.Calls.push_back("before " + AElement.Name());
    FInner.BeforePrint(AElement);
}

void BridgeRecordingScript::AfterPrint(TvrBand& ABand)
{
    FRun.Calls.push_back("after " + ABand.Name());
    FInner.AfterPrint(ABand);
}

// One page with one master band "daten" over ARows rows of "zahlen" holding a text object
// "txt" 12.5 mm from the left and a line object "strich".
std::unique_ptr<TvrReport> BridgeReport(const std::string& AScript, int ARows = 1)
{
    auto report = std::make_unique<TvrReport>();
    TvrPage* page = report->AddPage("seite1");
    TvrBand* band = page->AddBand(bkMasterData, 10000, "daten");
    report->RegisterDataSource(NewRenderTestNumbers("zahlen", ARows));
    band->DataSource = "zahlen";
    auto* text = band->AddObject<TvrTextObject>("txt");
    // Lengths in the model are thousandths of a millimetre, so 12500 is the 12.5 that a script
    // reads from Left.
    text->SetBounds(12500, 0, 50000, 5000);
    text->SetText("Hallo");
    // The order of adding fixes the indexes the tests use: GetObject(0) is "txt", GetObject(1) is
    // "strich", and an object added by a test itself is GetObject(2).
    band->AddObject<TvrLineObject>("strich");
    report->Script = AScript;
    return report;
}

} // namespace

// A routine name on an element is enough for the report to count as using a script, even with an
// empty script text. The render then fails on the missing routine. With the name cleared the
// factory is not asked at all, hence 0 passes.
TEST(ReportScriptBridge, NoScriptNoBridgeAndAMissingRoutine)
{
    // The engine's own factory is the bridge.
    auto report = BridgeReport("");
    report->GetPage(0)->GetBand(0)->OnBeforePrint = "Fehlt";
    EXPECT_TRUE(VrReportUsesScript(*report));
    try {
        TvrRenderEngine::Render(report.get(), kRenderTestNow);
        FAIL();
    } catch (const EvrError& e) {
        EXPECT_STREQ(e.what(), "daten (Vor der Ausgabe): Die Skriptroutine \"Fehlt\" gibt es nicht.");
    }

    report->GetPage(0)->GetBand(0)->OnBeforePrint.clear();
    EXPECT_FALSE(VrReportUsesScript(*report));
    BridgeEngineRun plain;
    EXPECT_EQ(plain.Run(*report), "");
    EXPECT_EQ(plain.Passes, 0);
    EXPECT_EQ(plain.Placed(), (std::vector<std::string>{"txt", "strich"}));
}

TEST(ReportScriptBridge, ASenderHidesItsElementForThePassOnly)
{
    auto report = BridgeReport("var calls: Int64;\n"
                               "procedure HideTxt(Sender: TObject); begin calls := calls + 1; Sender.Visible := False; end;\n"
                               "procedure Count; begin calls := calls + 1; end;\nbegin end.",
                               2);
    TvrObject* txt = report->GetPage(0)->GetBand(0)->GetObject(0);
    txt->SetOnBeforePrint("HideTxt");
    // Lower case on purpose: the script declares Count, and routine names are found without regard
    // to case. Count also shows that a routine without a parameter can serve as an event.
    report->GetPage(0)->GetBand(0)->OnAfterPrint = "count";
    BridgeEngineRun run;
    run.Globals = {"calls"};
    EXPECT_EQ(run.Run(*report), "");
    EXPECT_EQ(run.Placed(), (std::vector<std::string>{"strich", "strich"}));
    // Only elements with a routine set are passed to the bridge, so "strich" and the band's
    // before-print do not appear. Hiding "txt" in the first row does not stop its call in the
    // second.
    EXPECT_EQ(run.Calls, (std::vector<std::string>{"before txt", "after daten", "before txt", "after daten"}));
    EXPECT_TRUE(txt->Visible());  // the stored report keeps its setting
    ASSERT_EQ(run.Read.count("calls"), 1u);
    // Two rows, each with one HideTxt and one Count: 2 * 2 = 4. The variable keeps its value from
    // row to row because the whole pass shares one script.
    EXPECT_EQ(run.Read["calls"].I, 4);
}

TEST(ReportScriptBridge, EventErrorsCarryTheirContext)
{
    struct Case {
        const char* Script;
        const char* Routine;
        const char* Expected;  // a part of the error
    };
    // An event passes one argument, the sender, so a routine with two parameters fails. Column 44
    // in the second case, counted from 1, is where "div" starts. The GetProp case fails on its
    // capital V alone: property keys are case-sensitive, and 'visible' works in the next test.
    const Case cases[] = {
        {"procedure Two(a, b: Variant); begin end; begin end.", "Two",
         "txt (Vor der Ausgabe): Skript: Two erwartet 2 Argument(e), übergeben: 1."},
        {"procedure P(S: TObject); begin S.Text := 1 div 0; end; begin end.", "P",
         "txt (Vor der Ausgabe): Skript Zeile 1, Spalte 44: Division durch null. (P (Zeile 1) <- Hauptprogramm"},
        // Only the proxy's listed members: the element behind it is out of reach.
        {"procedure P(S: TObject); begin WriteLn(S.Element.Name); end; begin end.", "P",
         "TvrScriptElement hat kein Element Element."},
        {"procedure P(S: TObject); begin S.GetProp('Visible'); end; begin end.", "P",
         "txt hat keine Eigenschaft \"Visible\"."},
        {"procedure P(S: TObject); begin S.Left := 1e300; end; begin end.", "P", "ist keine gültige Länge."},
    };
    // Each case gets its own report and run, so an error in one leaves nothing behind for the
    // next. The texts are searched for a part, since the message also carries context around it.
    for (const Case& c : cases) {
        auto report = BridgeReport(c.Script);
        report->GetPage(0)->GetBand(0)->GetObject(0)->SetOnBeforePrint(c.Routine);
        BridgeEngineRun run;
        std::string error = run.Run(*report);
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Script << "\n" << error;
    }
}

// P changes "txt" just before it is placed and the main block fills the other globals. The checks
// then look at three places: the script's globals, the render copy, and the stored report, which
// must be unchanged.
TEST(ReportScriptBridge, ProxyMembersAndReportFunctions)
{
    auto report = BridgeReport(
        "var d, m, c1, c2, left1, vis, bad, lineText, txt: Variant;\n"
        "procedure P(S: TObject); begin left1 := S.Left; S.Left := 10; vis := S.GetProp('visible'); txt := S.Text; "
        "S.Text := 'Neu'; lineText := Strich.Text; S.FontSize := 12.5; S.Bold := True; end;\n"
        "begin d := Value('Now'); m := Value('10 + 2.5'); c1 := RGB(255, 128, 0); c2 := RGB(-1, 256, 511); "
        "Report.Title := 'T' + IntToStr(Report.Page); end.");
    TvrTextObject* stored = static_cast<TvrTextObject*>(report->GetPage(0)->GetBand(0)->GetObject(0));
    stored->SetOnBeforePrint("P");
    BridgeEngineRun run;
    run.Globals = {"d", "m", "c1", "c2", "left1", "vis", "txt", "lineText"};
    TvrLength copyLeft = 0;
    std::string copyBold, copyTitle;
    // Runs in the wrapper's destructor, while the copy still exists. The values are copied out,
    // because a pointer into the copy could not be used after the render.
    run.InspectCopy = [&](TvrReport& ACopy) {
        auto* copy = static_cast<TvrTextObject*>(ACopy.GetPage(0)->GetBand(0)->GetObject(0));
        copyLeft = copy->Left();
        copyBold = copy->GetPropertyValue("bold");
        copyTitle = ACopy.Title();
    };
    ASSERT_EQ(run.Run(*report), "");
    auto get = [&](const char* name) {
        EXPECT_EQ(run.Read.count(name), 1u) << name;
        return run.Read[name];
    };
    EXPECT_EQ(get("d").Kind, vkFloat);
    EXPECT_EQ(get("d").F, kRenderTestNow);
    EXPECT_EQ(get("m").Kind, vkDecimal);
    // A decimal is held as an integer with four decimal places: 10 + 2.5 = 12.5 becomes 125000.
    EXPECT_EQ(get("m").D, 125000);
    EXPECT_EQ(get("c1").S, "#FFFF8000");
    // RGB keeps the low byte of each part: -1 gives FF, 256 gives 00 and 511 gives FF. The leading
    // FF is put in front of the three parts, as in c1.
    EXPECT_EQ(get("c2").S, "#FFFF00FF");
    EXPECT_EQ(get("left1").F, 12.5);
    EXPECT_EQ(get("vis").S, "true");
    EXPECT_EQ(get("txt").S, "Hallo");
    // A line object has no text, and reading Text from it gives an empty string instead of an
    // error. The script finds the object by its name, written Strich there and "strich" here.
    EXPECT_EQ(get("lineText").S, "");
    // The script set Left to 10 millimetres, which the model holds as 10 * 1000.
    EXPECT_EQ(copyLeft, 10000);
    EXPECT_EQ(copyBold, "true");
    EXPECT_EQ(run.PlacedText("txt"), "Neu");
    EXPECT_EQ(copyTitle, "T0");  // the main block runs before the first page
    EXPECT_EQ(run.Result->Title, "T0");
    EXPECT_EQ(stored->Left(), 12500);
    EXPECT_EQ(stored->Text(), "Hallo");
    EXPECT_NE(report->Title(), "T0");
}

// Giving SetProp a file: value raises an error that names the object and the script line, and the
// image property of the render copy stays empty.
TEST(ReportScriptBridge, AScriptCannotReadALocalFileThroughSetProp)
{
    auto report = BridgeReport("procedure P(S: TObject); begin S.SetProp('image', 'file:/etc/hostname'); end; begin end.");
    auto* image = report->GetPage(0)->GetBand(0)->AddObject<TvrImageObject>("bild");
    image->SetOnBeforePrint("P");
    BridgeEngineRun run;
    // The start value differs from an empty property, so the last check also proves that the copy
    // was looked at although the render failed.
    std::string copyImage = "<not seen>";
    run.InspectCopy = [&](TvrReport& ACopy) { copyImage = ACopy.GetPage(0)->GetBand(0)->GetObject(2)->GetPropertyValue("image"); };
    std::string error = run.Run(*report);
    EXPECT_NE(error.find("bild (Vor der Ausgabe): Skript Zeile 1"), std::string::npos) << error;
    EXPECT_NE(error.find("file:"), std::string::npos) << error;
    EXPECT_EQ(copyImage, "");
}

// Neither the main block nor a single run of P comes near 500 steps. The limit can only be hit if
// the steps add up over all calls of the pass, which is what this test pins down.
TEST(ReportScriptBridge, TheStepLimitIsSharedByThePass)
{
    auto report = BridgeReport("var n: Int64;\nprocedure P;\nvar i: Int64;\nbegin\n  for i := 1 to 40 do n := n + 1;\nend;\n"
                               "begin while n < 100 do n := n + 1; n := 0; end.",
                               10);
    report->GetPage(0)->GetBand(0)->GetObject(0)->SetOnBeforePrint("P");
    {
        // A bridge built directly, without the recording wrapper, shows the limit that applies
        // when nobody sets one. Its block ends it before the report is rendered.
        TvrReportScript bridge(*report, nullptr, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(bridge.Engine().MaxSteps(), 50000000);
    }
    BridgeEngineRun run;
    // After three calls the count is about 200 + 3 * 80 = 440, and the fourth would bring it to
    // 520. Changing a loop bound in the script shifts the call at which the limit strikes.
    run.MaxSteps = 500;
    std::string error = run.Run(*report);
    EXPECT_NE(error.find("txt (Vor der Ausgabe): Skript Zeile 5"), std::string::npos) << error;
    EXPECT_NE(error.find("Schrittlimit von 500 überschritten"), std::string::npos) << error;
    // About 200 steps of the main block and 80 per call: the fourth call passes the limit.
    EXPECT_EQ(std::count(run.Calls.begin(), run.Calls.end(), "before txt"), 4);
}
// Event routines are procedures with no parameter or one. Functions and procedures with two
// parameters are left out. The list also comes from a script that does not compile, so it can be
// offered while the script is still being written.
TEST(ReportScriptBridge, EventRoutinesAndCheckScript)
{
    auto broken = BridgeReport("procedure Eins;\n  PROCEDURE Zwei_2(x: Integer);\nfunction F: Integer;\nbegin if then end.");
    EXPECT_EQ(TvrReportScript::EventRoutines(*broken), (std::vector<std::string>{"Eins", "Zwei_2"}));
    TvpsErrorInfo error;
    EXPECT_FALSE(TvrReportScript::CheckScript(*broken, error));
    EXPECT_EQ(error.Line, 2);
    EXPECT_GT(error.Col, 0);
    EXPECT_FALSE(error.Message.empty());

    auto good = BridgeReport("procedure A; begin end;\nprocedure B(S: TObject); begin end;\n"
                             "procedure C(a, b: Integer); begin end;\nfunction D: Integer; begin end;\nbegin end.");
    EXPECT_EQ(TvrReportScript::EventRoutines(*good), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(TvrReportScript::CheckScript(*good, error));
    EXPECT_TRUE(TvrReportScript::EventRoutines(*BridgeReport("  ")).empty());

    // An element named like one of the bridge's own names collides in the registry.
    auto clash = BridgeReport("begin end.");
    clash->GetPage(0)->GetBand(0)->AddObject<TvrTextObject>("value");
    // The clash comes from registering the names and not from the script text, so it is thrown
    // instead of being returned as false with an error record. "value" meets Value because case
    // does not count.
    EXPECT_THROW(TvrReportScript::CheckScript(*clash, error), EvpsError);
}

// The main block has run before the first text is worked out, so the expressions see the values it
// assigned: 2.5 * 2 prints as "5".
TEST(ReportScriptBridge, ReportExpressionsReadScriptGlobals)
{
    auto report = BridgeReport("var Rabatt: Currency; Kunde: string; begin Rabatt := 2.5; Kunde := 'Muster'; end.");
    TvrBand* band = report->GetPage(0)->GetBand(0);
    AddRenderTestText(band, "summe", "[Rabatt * 2]", 5000, 5000);
    // The object has the same name as the script's variable Kunde. The script's own declaration
    // wins, and the text prints the variable's value.
    AddRenderTestText(band, "kunde", "[Kunde]", 5000, 5000, 60000);
    AddRenderTestText(band, "fehlt", "[Fehlt]", 5000, 5000, 120000);
    BridgeEngineRun run;
    ASSERT_EQ(run.Run(*report), "");
    EXPECT_EQ(run.PlacedText("summe"), "5");
    EXPECT_EQ(run.PlacedText("kunde"), "Muster");
    // A name that neither the report nor the script knows leaves the bracketed text as it stands,
    // without an error.
    EXPECT_EQ(run.PlacedText("fehlt"), "[Fehlt]");
}

// The loop in P has no end and no step limit applies, so without a working time limit this test
// would hang and not just fail.
TEST(ReportScriptBridge, APassEndsAtItsWallClockLimit)
{
    auto report = BridgeReport("procedure P; begin while True do ; end; begin end.");
    report->GetPage(0)->GetBand(0)->OnBeforePrint = "P";
    BridgeEngineRun run;
    run.TimeLimitMs = 50;  // and no step limit
    std::string error = run.Run(*report);
    EXPECT_NE(error.find("daten (Vor der Ausgabe): Skript Zeile 1"), std::string::npos) << error;
    EXPECT_NE(error.find("Zeitlimit von 50 ms überschritten."), std::string::npos) << error;
}
