// The render engine's passes and services: page totals, data tables read once, warnings
// listed once, the formula preview and the script's part in a pass.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// Counts how often the engine reads it; fails to read when asked to.
class TEngineCountingSource : public TvrMemoryDataSource {
public:
    // The source holds a single row with n = 1, so a field that resolves prints "1".
    explicit TEngineCountingSource(std::string AName, bool AFail = false)
        : TvrMemoryDataSource(std::move(AName))
        , Fail(AFail)
    {
        AddField("n", nftInteger);
        AddRow({1});
    }
    // Counts before it can throw, so a failed attempt is counted like a successful one. Reads is
    // thus the number of times the engine started over from the first row, not the number of rows
    // it fetched.
    void First() override
    {
        ++Reads;
        if (Fail)
            throw std::runtime_error("Datei fehlt");
        TvrMemoryDataSource::First();
    }
    int Reads = 0;
    bool Fail;
};

// A report script stand-in: counts passes, lets each pass change the render copy, and
// records the hooks it was asked to run.
struct TEngineScriptLog {
    // Belongs to the fixture and not to the script, because the scripts are gone by the time a
    // test looks at the results. Alive goes up in the constructor and down in the destructor, so 0
    // after a render means that no script was left behind.
    int Passes = 0;
    int Alive = 0;
    std::vector<std::string> Calls;
    // Receives the render copy and the number of the running pass, counted from 1. It may be
    // empty, in which case a pass changes nothing.
    std::function<void(TvrReport&, int)> OnPass;
    // Name of the element whose BeforePrint hook throws; compared with its exact case.
    std::string FailIn;
};

class TEngineFakeScript : public IvrRenderScript {
public:
    // Keeps references only: the log and the render copy must both outlive the script.
    TEngineFakeScript(TEngineScriptLog& ALog, TvrReport& ACopy)
        : FLog(ALog)
        , FCopy(ACopy)
    {
        ++FLog.Alive;
    }
    ~TEngineFakeScript() override { --FLog.Alive; }
    // The counter goes up before OnPass runs, which is why the first pass sees 1.
    void RunMain() override
    {
        ++FLog.Passes;
        FLog.Calls.push_back("main");
        if (FLog.OnPass)
            FLog.OnPass(FCopy, FLog.Passes);
    }
    // The call is logged before the throw, so a hook that fails still appears in Calls.
    void BeforePrint(TvrElement& AElement) override
    {
        FLog.Calls.push_back("before " + AElement.Name());
        if (FLog.FailIn == AElement.Name())
            throw EvrError("Fehler in " + AElement.Name());
    }
    void AfterPrint(TvrBand& ABand) override { FLog.Calls.push_back("after " + ABand.Name()); }
    // Compares the lowered name, so "[Zaehler]" in a text finds "zaehler". For other names AValue
    // stays untouched and false is returned.
    bool TryGetVariable(const std::string& AName, TvrValue& AValue) override
    {
        if (VrLowerText(AName) != "zaehler")
            return false;
        AValue = TvrValue::FromInt(42);
        return true;
    }
    void SetPage(int APage, int APageCount) override
    {
        FLog.Calls.push_back("page " + std::to_string(APage) + "/" + std::to_string(APageCount));
    }

private:
    TEngineScriptLog& FLog;
    TvrReport& FCopy;
};

// Each test starts with a one-page report that has a title band 10000 high. The script factory
// captures this fixture and is registered outside it, so TearDown must take it away again;
// otherwise a later render would call into a destroyed fixture.
class RenderEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Report = NewRenderTestReport();
        Page = Report->GetPage(0);
        Title = Page->AddBand(bkReportTitle, 10000, "titel");
        VrSetRenderScriptFactory([this](TvrReport& ACopy, const TvrRenderScriptCallbacks&) {
            return std::make_unique<TEngineFakeScript>(Log, ACopy);
        });
    }
    void TearDown() override { VrSetRenderScriptFactory(nullptr); }

    // Renders with a fixed time, so results don't depend on the clock.
    std::unique_ptr<TvrRenderedReport> RenderIt(TvrTextMeasurer* AMeasurer = nullptr)
    {
        return TvrRenderEngine::Render(Report.get(), kRenderTestNow, AMeasurer);
    }

    std::unique_ptr<TvrReport> Report;
    TvrPage* Page = nullptr;
    TvrBand* Title = nullptr;
    TEngineScriptLog Log;
};

// Keeps page order and, within a page, the order of drawing; items of other kinds are skipped.
// Tests rely on this when they look at the first or last text.
std::vector<std::string> EngineTexts(const TvrRenderedReport& AResult)
{
    std::vector<std::string> texts;
    for (const auto& page : AResult.Pages)
        for (const TvrDrawItem& item : page->Items)
            if (item.Kind == vdkText)
                texts.push_back(item.Text);
    return texts;
}

} // namespace

TEST_F(RenderEngine, NilReportIsRefused)
{
    // Caught by hand instead of with EXPECT_THROW because the message is checked too.
    try {
        TvrRenderEngine::Render(nullptr);
        FAIL();
    } catch (const EvrError& e) {
        EXPECT_STREQ(e.what(), "Kein Report zum Rendern.");
    }
}

TEST_F(RenderEngine, PassesWithoutAScript)
{
    // A can-grow text is measured once per pass.
    TvrTextObject* text = AddRenderTestText(Title, "t", "Seite [Page]", 0, 5000);
    text->CanGrow = true;
    TFixedAdvanceMeasurer measurer;
    RenderIt(&measurer);
    EXPECT_EQ(measurer.Calls, 1);

    // The page total is only known once the pages have been laid out, so naming it costs a second
    // pass and a second measurement. The capitals show that the name is recognised in any case.
    text->SetText("Seite [Page] von [TOTALPAGES]");
    measurer.Calls = 0;
    auto result = RenderIt(&measurer);
    EXPECT_EQ(measurer.Calls, 2);
    EXPECT_EQ(EngineTexts(*result), std::vector<std::string> {"Seite 1 von 1"});
}

// Each pass starts from a fresh copy of the report. In the changing case pass 1 lays out 1 + 1 = 2
// pages, pass 2 gives 1 + 2 = 3 and pass 3 gives 1 + 3 = 4; the total still differs, yet the
// engine stops after the third. A stable report needs one more pass to fill in the total, and a
// report without pages ends after the first.
TEST_F(RenderEngine, PassCountsWithTotalPages)
{
    struct TCase {
        const char* Name;
        std::function<void(TvrReport&, int)> OnPass;
        int Passes;
        int Pages;
    };
    const TCase cases[] = {
        {"stable", nullptr, 2, 1},
        {"changing every pass", [](TvrReport& ACopy, int APass) {
             for (int i = 0; i < APass; ++i)
                 ACopy.AddPageLike(ACopy.GetPage(0))->AddBand(bkReportTitle, 10000);
         },
            3, 4},
        {"no page", [](TvrReport& ACopy, int) { ACopy.RemovePage(ACopy.GetPage(0)); }, 1, 0},
    };
    AddRenderTestText(Title, "t", "[TotalPages]", 0, 5000);
    // The fake doesn't look at this text; what a pass does comes from OnPass.
    Report->Script = "begin end.";
    for (const TCase& c : cases) {
        // Clears the counts of the case before; OnPass has to be set after this, or it would be
        // wiped as well.
        Log = {};
        Log.OnPass = c.OnPass;
        auto result = RenderIt();
        EXPECT_EQ(Log.Passes, c.Passes) << c.Name;
        EXPECT_EQ(result->Count(), c.Pages) << c.Name;
        EXPECT_EQ(Log.Alive, 0) << c.Name;
    }
}

TEST_F(RenderEngine, NoPlaceholderIsLeft)
{
    AddRenderTestText(Title, "t", "[Page]/[TotalPages] und [totalpages]", 0, 5000);
    Page->WatermarkText = "Entwurf [TotalPages]";
    // The band is so tall that a page takes only one row, so three rows give three pages. The
    // source is registered as "Zahlen" and bound as "zahlen".
    auto* data = Page->AddBand(bkMasterData, 150000, "daten");
    AddRenderTestText(data, "d", "Zeile [Line] von [TotalPages]", 0, 5000);
    Report->RegisterDataSource(NewRenderTestNumbers("Zahlen", 3));
    data->DataSource = "zahlen";
    auto result = RenderIt();
    ASSERT_EQ(result->Count(), 3);
    // These bytes enclose the page total as long as it is unknown, as the preview test shows.
    // Finding them in a finished text would mean that a total was not filled in.
    for (const std::string& text : EngineTexts(*result))
        EXPECT_EQ(text.find("\xEE\x80\x80"), std::string::npos) << text;
    // The watermark is drawn before the bands, so it is the first text of the page.
    EXPECT_EQ(EngineTexts(*result)[0], "Entwurf 3");
    EXPECT_EQ(EngineTexts(*result)[1], "1/3 und 3");
    EXPECT_EQ(EngineTexts(*result).back(), "Zeile 3 von 3");
}

// Three spellings in two passes would be up to six reads; the expected single one shows that the
// rows are kept across passes under a name that ignores case.
TEST_F(RenderEngine, SourcesAreReadOncePerRenderUnderAnyCase)
{
    auto source = std::make_shared<TEngineCountingSource>("Kunden");
    Report->RegisterDataSource(source);
    AddRenderTestText(Title, "t", "[kunden.n] [KUNDEN.n] [Kunden.N] [TotalPages]", 0, 5000);
    auto result = RenderIt();
    EXPECT_EQ(EngineTexts(*result), std::vector<std::string> {"1 1 1 1"});
    EXPECT_EQ(source->Reads, 1);
}

// [TotalPages] forces the second pass. The warnings of that pass must be complete without a second
// read, and those of the first must not be added to them. The broken source appears as "kaputt",
// as in the field, although it is registered as "Kaputt".
TEST_F(RenderEngine, SourceWarningsOnceAndInTheLastPass)
{
    Report->RegisterDataSource(std::make_shared<TEngineCountingSource>("Kaputt", true));
    Report->AddSqlSource("Abfrage", "db", "select 1");
    AddRenderTestText(Title, "t", "[kaputt.n][KAPUTT.n][abfrage.x][TotalPages]", 0, 5000);
    auto result = RenderIt();
    EXPECT_EQ(result->Warnings,
        (std::vector<std::string> {
            // Remembered from the first pass, listed again in the second.
            "Datenquelle \"kaputt\" nicht lesbar: Datei fehlt",
            "Datenquelle \"abfrage\": Verbindung \"db\" ist nicht angemeldet.",
            // The second field differs only in case and is not listed again.
            "titel: [kaputt.n]: Unbekannter Name \"kaputt.n\".",
            "titel: [abfrage.x]: Unbekannter Name \"abfrage.x\".",
        }));
}

TEST_F(RenderEngine, BadExpressionIsReportedOnceUnderItsFirstUse)
{
    for (const char* name : {"erster", "zweiter"}) {
        TvrTextObject* text = AddRenderTestText(Title, name, "x", 0, 5000);
        // An incomplete formula as the highlight condition. Both texts use the same one, so the
        // second must not add a warning.
        text->Highlights = {VrNewHighlight("1 +")};
    }
    AddRenderTestText(Title, "summe", "[TotalPages]", 5000, 5000);
    auto result = RenderIt();
    ASSERT_EQ(result->Warnings.size(), 1u);
    // Only the beginning is compared: rfind with position 0 returns 0 exactly when the warning
    // starts with this prefix. The parser's own message after it may change freely.
    EXPECT_EQ(result->Warnings[0].rfind("erster, bedingte Formatierung: \"1 +\": ", 0), 0u) << result->Warnings[0];
}

// The same string carries the value on success and the reason on failure. The preview works on the
// first row of the first page: zahlen.n is 1, so n + 1 gives 2, and Page * 10 + Line gives 1 * 10
// + 1 = 11. Nothing is laid out that could be counted, so TotalPages stays a placeholder.
TEST_F(RenderEngine, PreviewExpression)
{
    Report->RegisterDataSource(NewRenderTestNumbers("Zahlen", 3));
    struct TCase {
        const char* Expression;
        bool Ok;
        const char* Result;
    };
    const TCase cases[] = {
        {"   ", false, "Kein Ausdruck."},
        {"NULL", true, "(leer)"},
        {"zahlen.n + 1", true, "2"},
        {"Page * 10 + Line", true, "11"},
        {"TotalPages", true, "\xEE\x80\x80TP\xEE\x80\x80"},
    };
    for (const TCase& c : cases) {
        std::string result;
        EXPECT_EQ(TvrRenderEngine::PreviewExpression(*Report, c.Expression, result), c.Ok) << c.Expression;
        EXPECT_EQ(result, c.Result) << c.Expression;
    }
    std::string syntax;
    EXPECT_FALSE(TvrRenderEngine::PreviewExpression(*Report, "1 +", syntax));
    // Takes the expected text from the parser itself, so the test holds that the preview passes
    // the message on unchanged, whatever its wording.
    std::string direct;
    try {
        TvrExpression("1 +");
    } catch (const std::exception& e) {
        direct = e.what();
    }
    EXPECT_EQ(syntax, direct);
}

TEST_F(RenderEngine, ScriptChangesStayInTheirPass)
{
    TvrTextObject* text = AddRenderTestText(Title, "t", "[TotalPages] [Zaehler]", 0, 5000);
    text->SetOnBeforePrint("TBefore");
    // Collects the colour each pass finds before it changes anything. Pass 1 paints its copy red;
    // if pass 2 worked on the same copy, red would be the second entry.
    std::vector<TvrColor> seen;
    Log.OnPass = [&](TvrReport& ACopy, int APass) {
        auto* copyText = dynamic_cast<TvrTextObject*>(ACopy.FindElement("t"));
        seen.push_back(copyText->Color);
        if (APass == 1)
            copyText->Color = 0xFFFF0000u;
    };
    auto result = RenderIt();
    EXPECT_EQ(seen, (std::vector<TvrColor> {VrColorBlack, VrColorBlack}));
    EXPECT_EQ(text->Color, VrColorBlack);
    ASSERT_EQ(result->Count(), 1);
    EXPECT_EQ(result->GetPage(0).Items[0].TextColor, VrColorBlack);
    EXPECT_EQ(result->GetPage(0).Items[0].Text, "1 42");
    // Shows the order within a pass: the main block first, then the page numbers, then the hook of
    // the element. The whole sequence repeats in the second pass.
    EXPECT_EQ(Log.Calls, (std::vector<std::string> {"main", "page 1/1", "before t", "main", "page 1/1", "before t"}));
}

TEST_F(RenderEngine, FailingRoutineFreesCopyAndScript)
{
    Title->OnAfterPrint = "TAfter";
    Title->OnBeforePrint = "TBefore";
    // Makes the hook of the title band throw. The error must leave Render with its message intact,
    // and the script must be destroyed on the way out.
    Log.FailIn = "titel";
    try {
        RenderIt();
        FAIL();
    } catch (const EvrError& e) {
        EXPECT_STREQ(e.what(), "Fehler in titel");
    }
    EXPECT_EQ(Log.Alive, 0);
    EXPECT_EQ(Log.Passes, 1);
}
