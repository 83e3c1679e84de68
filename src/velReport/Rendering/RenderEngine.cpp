/*
 * Renders a report into a list of pages, in one or more passes. Render creates an engine and calls
 * RunPass, which runs a script on a copy of the report if there is one, then RenderReport, which
 * collects the pages in FResult and hands them out. Reports that mention the total page count are
 * rendered again until the count settles or the passes run out. Tables, compiled expressions and
 * remembered warnings belong to the engine and are shared by its passes.
 */
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/Script.h"

#include "Core/Utf8.h"

#include <chrono>
#include <ctime>

namespace velReport {

namespace {

// The static is set up on first use, so the default factory is in place however early a caller
// asks. Returning a reference lets the setter replace it.
TvrRenderScriptFactory& RenderScriptFactorySlot()
{
    static TvrRenderScriptFactory factory = VrCreateBridgeRenderScript;
    return factory;
}

double RenderEngineLocalNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The tm structure counts years from 1900 and months from 0, hence the additions below: 124
    // and 0 stand for January 2024.
    std::tm local {};
    localtime_r(&seconds, &local);
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return VrEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

} // namespace

// An empty function restores the default factory.
void VrSetRenderScriptFactory(TvrRenderScriptFactory AFactory)
{
    RenderScriptFactorySlot() = AFactory ? std::move(AFactory) : TvrRenderScriptFactory(VrCreateBridgeRenderScript);
}

// This is a plain text search without regard to case, so the word counts even in a script comment
// or in literal text. Pages marked as subreports are searched too.
bool VrReportUsesTotalPages(const TvrReport& AReport)
{
    if (VrLowerText(AReport.Script).find("totalpages") != std::string::npos)
        return true;
    for (int p = 0; p < AReport.PageCount(); ++p) {
        TvrPage* page = AReport.GetPage(p);
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            for (int o = 0; o < band->Count(); ++o)
                if (auto* text = dynamic_cast<TvrTextObject*>(band->GetObject(o));
                    text && VrLowerText(text->Text()).find("totalpages") != std::string::npos)
                    return true;
        }
    }
    return false;
}

// The engine keeps only pointers to the report and the measurer, so both must outlive it.
TvrRenderEngine::TvrRenderEngine(const TvrReport& AReport, double ANow, TvrTextMeasurer* AMeasurer)
    : FReport(&AReport)
    , FSourceReport(&AReport)
    , FNow(ANow)
    , FMeasurer(AMeasurer)
    , FContext(this)
{
}

TvrRenderEngine::~TvrRenderEngine() = default;

std::unique_ptr<TvrRenderedReport> TvrRenderEngine::Render(const TvrReport* AReport, TvrTextMeasurer* AMeasurer)
{
    return Render(AReport, RenderEngineLocalNow(), AMeasurer);
}

std::unique_ptr<TvrRenderedReport> TvrRenderEngine::Render(const TvrReport* AReport, double ANow, TvrTextMeasurer* AMeasurer)
{
    if (!AReport)
        throw EvrError("Kein Report zum Rendern.");
    const bool usesScript = VrReportUsesScript(*AReport);
    TvrRenderEngine engine(*AReport, ANow, AMeasurer);
    std::unique_ptr<TvrRenderedReport> result = engine.RunPass(usesScript);
    if (!VrReportUsesTotalPages(*AReport))
        return result;
    // At most three passes run in all. If the first gives 9 pages and the second, told 9, gives
    // 10, the third is told 10 and its result is returned whatever its count. The limit matters
    // because a count could otherwise swing between two values forever.
    for (int pass = 0; pass < 2; ++pass) {
        if (result->Count() == engine.FKnownTotal)
            break;
        engine.FKnownTotal = result->Count();
        // Frees the old pages first, so two full results are not held at once.
        result.reset();
        result = engine.RunPass(usesScript);
    }
    return result;
}

std::unique_ptr<TvrRenderedReport> TvrRenderEngine::RunPass(bool AUsesScript)
{
    if (!AUsesScript) {
        FReport = FSourceReport;
        return RenderReport();
    }
    // Runs on return and on an exception alike. The script goes before the copy it was created
    // with, and FReport is turned back to the source before that copy is freed.
    struct TPassCleanup {
        TvrRenderEngine& Engine;
        ~TPassCleanup()
        {
            Engine.FScript.reset();
            Engine.FReport = Engine.FSourceReport;
            Engine.FCopy.reset();
        }
    } cleanup {*this};
    // The script gets a fresh copy in each pass, so its changes reach neither the caller's report
    // nor the next pass.
    FCopy = FSourceReport->CreateRenderCopy();
    FReport = FCopy.get();
    if (const TvrRenderScriptFactory& factory = RenderScriptFactorySlot()) {
        TvrRenderScriptCallbacks callbacks;
        callbacks.Value = [this](const std::string& AText) {
            TvrExpression expression(AText);
            return expression.Evaluate(&FContext);
        };
        callbacks.Page = [this] { return FContext.FPage; };
        callbacks.Line = [this] { return FContext.FLine; };
        // Counts the pages made so far, and gives 0 while RunMain runs, as BeginResult comes
        // later.
        callbacks.PageCount = [this] { return FResult ? FResult->Count() : 0; };
        FScript = factory(*FCopy, callbacks);
    }
    // RunMain must not see data rows left over from an earlier pass.
    FContext.ClearRows();
    if (FScript)
        FScript->RunMain();
    return RenderReport();
}

void TvrRenderEngine::BeginResult()
{
    FResult = std::make_unique<TvrRenderedReport>(FReport->Title());
    // Failures remembered from an earlier pass are not met again: list them in this one too.
    for (const std::string& warning : FRemembered)
        FResult->AddWarning(warning);
}

std::unique_ptr<TvrRenderedReport> TvrRenderEngine::RenderReport()
{
    BeginResult();
    FContext.ClearRows();
    try {
        for (int p = 0; p < FReport->PageCount(); ++p) {
            TvrPage* page = FReport->GetPage(p);
            // A subreport page is not rendered in its own right by this loop.
            if (!page->Subreport)
                RenderPage(*page, false, 0);
        }
        ResolveTotalPages();
    } catch (...) {
        // Drops the partial result, so a failed pass leaves FResult empty.
        FResult.reset();
        throw;
    }
    return std::move(FResult);
}

void TvrRenderEngine::ResolveTotalPages()
{
    // The count is final only once all pages exist, so this runs last. The search resumes behind
    // the inserted digits, and only the text changes, not the item's position or size.
    const std::string count = std::to_string(FResult->Count());
    for (auto& page : FResult->Pages)
        for (TvrDrawItem& item : page->Items) {
            if (item.Kind != vdkText)
                continue;
            for (size_t at = item.Text.find(VrTotalPagesPlaceholder); at != std::string::npos;
                 at = item.Text.find(VrTotalPagesPlaceholder, at + count.size()))
                item.Text.replace(at, VrTotalPagesPlaceholder.size(), count);
        }
}

const TvrDataTable* TvrRenderEngine::Table(const std::string& AName)
{
    // Names differing only in case share one table. Both outcomes are kept: a read table in
    // FTables, a failed name in FMissing, so neither the lookup nor its warning is repeated. A
    // source that is not found and gives no error text yields null without a warning.
    const std::string key = VrLowerText(AName);
    if (auto it = FTables.find(key); it != FTables.end())
        return it->second.get();
    for (const std::string& missing : FMissing)
        if (missing == key)
            return nullptr;
    std::string error;
    std::shared_ptr<IvrDataSource> source = FReport->TryFindDataSource(AName, error);
    if (source) {
        try {
            auto table = std::make_unique<TvrDataTable>(*source);
            return (FTables[key] = std::move(table)).get();
        } catch (const std::exception& e) {
            AddRememberedWarning("Datenquelle \"" + AName + "\" nicht lesbar: " + e.what());
        }
    } else if (!error.empty()) {
        AddRememberedWarning("Datenquelle \"" + AName + "\": " + error);
    }
    FMissing.push_back(key);
    return nullptr;
}

void TvrRenderEngine::AddWarning(const std::string& AText)
{
    // Without a current result the warning is dropped.
    if (FResult)
        FResult->AddWarning(AText);
}

void TvrRenderEngine::AddRememberedWarning(const std::string& AText)
{
    // Storing the text first means that a failure met during RunMain, before there is a result, is
    // still listed by BeginResult.
    FRemembered.push_back(AText);
    AddWarning(AText);
}

const TvrExpression* TvrRenderEngine::CompileCached(const std::string& AText, const std::string& AContextName)
{
    if (auto it = FExprCache.find(AText); it != FExprCache.end())
        return it->second.get();
    std::unique_ptr<TvrExpression> expression;
    try {
        expression = std::make_unique<TvrExpression>(AText);
    } catch (const std::exception& e) {
        AddRememberedWarning(AContextName + ": \"" + AText + "\": " + e.what());
    }
    // A text that fails to compile is stored as null, so it warns once, under the context name
    // that used it first. Callers must expect null.
    return (FExprCache[AText] = std::move(expression)).get();
}

void TvrRenderEngine::FireBeforePrint(TvrElement& AElement)
{
    if (!FScript)
        return;
    // The script learns the current page and page count before its handler runs.
    if (FResult)
        FScript->SetPage(FContext.FPage, FResult->Count());
    FScript->BeforePrint(AElement);
}

void TvrRenderEngine::FireAfterPrint(TvrBand& ABand)
{
    if (FScript && !ABand.OnAfterPrint.empty())
        FScript->AfterPrint(ABand);
}

bool TvrRenderEngine::PreviewExpression(const TvrReport& AReport, const std::string& AExpression, std::string& AResult)
{
    if (Velmora::Core::Trim(AExpression).empty()) {
        AResult = "Kein Ausdruck.";
        return false;
    }
    // Evaluates on a separate engine with page and line set to 1 and no pass run. FResult stays
    // null, so warnings about data sources do not show up; only an exception's text reaches
    // AResult.
    TvrRenderEngine engine(AReport, RenderEngineLocalNow(), nullptr);
    engine.FContext.FPage = 1;
    engine.FContext.FLine = 1;
    try {
        TvrExpression expression(AExpression);
        TvrValue value = expression.Evaluate(&engine.FContext);
        AResult = value.IsNull() ? "(leer)" : value.AsText();
        return true;
    } catch (const std::exception& e) {
        AResult = e.what();
        return false;
    }
}

} // namespace velReport
