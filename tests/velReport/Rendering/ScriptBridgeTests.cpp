// The report script bridge driven by a small stub render pass: a render copy, RunMain,
// and per placement of a band the before-print calls of the band and its objects and the
// band's after-print call, as the render engine makes them.

#include "velReport/Rendering/Script.h"
#include "velReport/Data/Expressions.h"
#include "velReport/Objects/Model.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velPascalScript;

namespace {

// What a stub pass placed, in order: band names and "band/object" for objects.
struct BridgeStubPass {
    std::unique_ptr<TvrReport> Copy;
    std::unique_ptr<TvrReportScript> Bridge;
    std::vector<std::string> Placed;
    TvrScriptValueFunc Value = [](const std::string&) { return TvrValue::Null(); };
    int64_t MaxSteps = 0;  // 0: the bridge's own limit

    void Run(const TvrReport& AStored, int ARows)
    {
        Copy = AStored.CreateRenderCopy();
        if (VrReportUsesScript(*Copy)) {
            Bridge = std::make_unique<TvrReportScript>(*Copy, Value, [] { return 1; }, [] { return 1; },
                                                       [] { return 1; }, true);
            if (MaxSteps > 0) Bridge->Engine().SetMaxSteps(MaxSteps);
            Bridge->RunMain();
        }
        for (int row = 0; row < ARows; ++row)
            for (int p = 0; p < Copy->PageCount(); ++p) {
                TvrPage* page = Copy->GetPage(p);
                for (int b = 0; b < page->Count(); ++b) {
                    TvrBand* band = page->GetBand(b);
                    if (!band->Visible && band->OnBeforePrint.empty()) continue;
                    if (Bridge) {
                        Bridge->SetPage(1, 1);
                        Bridge->BeforePrint(*band);
                    }
                    if (!band->Visible) continue;
                    Placed.push_back(band->Name());
                    for (int o = 0; o < band->Count(); ++o) {
                        TvrObject* object = band->GetObject(o);
                        if (Bridge) {
                            Bridge->SetPage(1, 1);
                            Bridge->BeforePrint(*object);
                        }
                        if (object->Visible()) Placed.push_back(band->Name() + "/" + object->Name());
                    }
                    if (Bridge) Bridge->AfterPrint(*band);
                }
            }
    }
};

// One page with one band "daten" holding a text object "txt" 12.5 mm from the left and a
// line object "strich".
std::unique_ptr<TvrReport> BridgeReport(const std::string& AScript)
{
    auto report = std::make_unique<TvrReport>();
    TvrPage* page = report->AddPage("seite1");
    TvrBand* band = page->AddBand(bkMasterData, 10000, "daten");
    auto* text = band->AddObject<TvrTextObject>("txt");
    text->SetLeft(12500);
    text->SetText("Hallo");
    band->AddObject<TvrLineObject>("strich");
    report->Script = AScript;
    return report;
}

std::string BridgeError(BridgeStubPass& APass, const TvrReport& AReport, int ARows = 1)
{
    try {
        APass.Run(AReport, ARows);
    } catch (const EvrError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(ReportScriptBridge, NoScriptNoBridgeAndAMissingRoutine)
{
    auto report = BridgeReport("");
    EXPECT_FALSE(VrReportUsesScript(*report));
    BridgeStubPass plain;
    plain.Run(*report, 1);
    EXPECT_EQ(plain.Bridge, nullptr);
    EXPECT_EQ(plain.Placed, (std::vector<std::string>{"daten", "daten/txt", "daten/strich"}));

    report->GetPage(0)->GetBand(0)->OnBeforePrint = "Fehlt";
    EXPECT_TRUE(VrReportUsesScript(*report));
    BridgeStubPass pass;
    EXPECT_EQ(BridgeError(pass, *report), "daten (Vor der Ausgabe): Die Skriptroutine \"Fehlt\" gibt es nicht.");
}

TEST(ReportScriptBridge, ASenderHidesItsElementForThePassOnly)
{
    auto report = BridgeReport("var calls: Int64;\n"
                               "procedure HideTxt(Sender: TObject); begin calls := calls + 1; Sender.Visible := False; end;\n"
                               "procedure Count; begin calls := calls + 1; end;\nbegin end.");
    TvrObject* txt = report->GetPage(0)->GetBand(0)->GetObject(0);
    txt->SetOnBeforePrint("HideTxt");
    report->GetPage(0)->GetBand(0)->OnAfterPrint = "count";
    BridgeStubPass pass;
    EXPECT_EQ(BridgeError(pass, *report, 2), "");
    EXPECT_EQ(pass.Placed, (std::vector<std::string>{"daten", "daten/strich", "daten", "daten/strich"}));
    EXPECT_TRUE(txt->Visible());  // the stored report keeps its setting
    TvrValue calls;
    ASSERT_TRUE(pass.Bridge->TryGetVariable("calls", calls));
    EXPECT_EQ(calls.I, 4);
}

TEST(ReportScriptBridge, EventErrorsCarryTheirContext)
{
    struct Case {
        const char* Script;
        const char* Routine;
        const char* Expected;  // a part of the error
    };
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
    for (const Case& c : cases) {
        auto report = BridgeReport(c.Script);
        report->GetPage(0)->GetBand(0)->GetObject(0)->SetOnBeforePrint(c.Routine);
        BridgeStubPass pass;
        std::string error = BridgeError(pass, *report);
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Script << "\n" << error;
    }
}

TEST(ReportScriptBridge, ProxyMembersAndReportFunctions)
{
    auto report = BridgeReport(
        "var d, m, c1, c2, left1, vis, bad, lineText, txt: Variant;\n"
        "procedure P(S: TObject); begin left1 := S.Left; S.Left := 10; vis := S.GetProp('visible'); txt := S.Text; "
        "S.Text := 'Neu'; lineText := Strich.Text; S.FontSize := 12.5; S.Bold := True; end;\n"
        "begin d := Value('datum'); m := Value('betrag'); c1 := RGB(255, 128, 0); c2 := RGB(-1, 256, 511); "
        "Report.Title := 'T' + IntToStr(Report.Page); end.");
    TvrTextObject* stored = static_cast<TvrTextObject*>(report->GetPage(0)->GetBand(0)->GetObject(0));
    stored->SetOnBeforePrint("P");
    BridgeStubPass pass;
    pass.Value = [](const std::string& AExpr) {
        if (AExpr == "datum") return TvrValue::FromDate(46000.5);
        if (AExpr == "betrag") return TvrValue::FromDecimal(125000);
        return TvrValue::Null();
    };
    ASSERT_EQ(BridgeError(pass, *report), "");
    auto get = [&](const char* name) {
        TvrValue v;
        EXPECT_TRUE(pass.Bridge->TryGetVariable(name, v)) << name;
        return v;
    };
    EXPECT_EQ(get("d").Kind, vkFloat);
    EXPECT_EQ(get("d").F, 46000.5);
    EXPECT_EQ(get("m").Kind, vkDecimal);
    EXPECT_EQ(get("m").D, 125000);
    EXPECT_EQ(get("c1").S, "#FFFF8000");
    EXPECT_EQ(get("c2").S, "#FFFF00FF");
    EXPECT_EQ(get("left1").F, 12.5);
    EXPECT_EQ(get("vis").S, "true");
    EXPECT_EQ(get("txt").S, "Hallo");
    EXPECT_EQ(get("lineText").S, "");
    auto* copy = static_cast<TvrTextObject*>(pass.Copy->GetPage(0)->GetBand(0)->GetObject(0));
    EXPECT_EQ(copy->Left(), 10000);
    EXPECT_EQ(copy->Text(), "Neu");
    EXPECT_EQ(copy->GetPropertyValue("bold"), "true");
    EXPECT_EQ(pass.Copy->Title(), "T0");  // the main block runs before the first SetPage
    EXPECT_EQ(stored->Left(), 12500);
    EXPECT_EQ(stored->Text(), "Hallo");
    EXPECT_NE(report->Title(), "T0");
}

TEST(ReportScriptBridge, AScriptCannotReadALocalFileThroughSetProp)
{
    auto report = BridgeReport("procedure P(S: TObject); begin S.SetProp('image', 'file:/etc/hostname'); end; begin end.");
    auto* image = report->GetPage(0)->GetBand(0)->AddObject<TvrImageObject>("bild");
    image->SetOnBeforePrint("P");
    BridgeStubPass pass;
    std::string error = BridgeError(pass, *report);
    EXPECT_NE(error.find("bild (Vor der Ausgabe): Skript Zeile 1"), std::string::npos) << error;
    EXPECT_NE(error.find("file:"), std::string::npos) << error;
    auto* copy = static_cast<TvrImageObject*>(pass.Copy->GetPage(0)->GetBand(0)->GetObject(2));
    EXPECT_EQ(copy->GetPropertyValue("image"), "");
}

TEST(ReportScriptBridge, TheStepLimitIsSharedByThePass)
{
    auto report = BridgeReport("var n: Int64;\nprocedure P;\nvar i: Int64;\nbegin\n  for i := 1 to 40 do n := n + 1;\nend;\n"
                               "begin while n < 100 do n := n + 1; n := 0; end.");
    report->GetPage(0)->GetBand(0)->GetObject(0)->SetOnBeforePrint("P");
    {
        TvrReportScript bridge(*report, nullptr, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(bridge.Engine().MaxSteps(), 50000000);
    }
    BridgeStubPass pass;
    pass.MaxSteps = 500;
    std::string error = BridgeError(pass, *report, 10);
    EXPECT_NE(error.find("txt (Vor der Ausgabe): Skript Zeile 5"), std::string::npos) << error;
    EXPECT_NE(error.find("Schrittlimit von 500 überschritten"), std::string::npos) << error;
    // About 200 steps of the main block and 80 per call: the fourth call passes the limit.
    EXPECT_EQ(std::count(pass.Placed.begin(), pass.Placed.end(), "daten"), 4);
}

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
    EXPECT_THROW(TvrReportScript::CheckScript(*clash, error), EvpsError);
}

namespace {

// The stub pass's render context: names without a dot fall back to the script's globals.
class BridgeRunContext final : public TvrExpressionContext {
public:
    explicit BridgeRunContext(const TvrReportScript& ABridge) : FBridge(ABridge) {}
    bool ResolveName(const std::string& AName, TvrValue& AValue) override
    {
        if (AName.find('.') != std::string::npos) return false;
        return FBridge.TryGetVariable(AName, AValue);
    }

private:
    const TvrReportScript& FBridge;
};

} // namespace

TEST(ReportScriptBridge, ReportExpressionsReadScriptGlobals)
{
    auto report = BridgeReport("var Rabatt: Currency; Kunde: string; begin Rabatt := 2.5; Kunde := 'Muster'; end.");
    BridgeStubPass pass;
    ASSERT_EQ(BridgeError(pass, *report), "");
    BridgeRunContext context(*pass.Bridge);
    TvrExpression sum("Rabatt * 2");
    TvrValue v = sum.Evaluate(&context);
    EXPECT_EQ(v.AsDecimal(), 50000);
    TvrExpression text("Kunde");
    EXPECT_EQ(text.Evaluate(&context).S, "Muster");
    TvrValue missing;
    EXPECT_FALSE(pass.Bridge->TryGetVariable("Fehlt", missing));
}

TEST(ReportScriptBridge, APassEndsAtItsWallClockLimit)
{
    auto report = BridgeReport("procedure P; begin while True do ; end; begin end.");
    report->GetPage(0)->GetBand(0)->OnBeforePrint = "P";
    auto copy = report->CreateRenderCopy();
    TvrReportScript bridge(*copy, nullptr, nullptr, nullptr, nullptr, true);
    bridge.Engine().SetMaxSteps(0);
    bridge.RunMain();
    bridge.StartTimeLimit(50);
    try {
        bridge.BeforePrint(*copy->GetPage(0)->GetBand(0));
        FAIL();
    } catch (const EvrError& e) {
        EXPECT_NE(std::string(e.what()).find("daten (Vor der Ausgabe): Skript Zeile 1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Zeitlimit von 50 ms überschritten."), std::string::npos) << e.what();
    }
}
