#pragma once

// The render engine: turns a report definition and its data into a display list. A run
// context answers the names and aggregates of expressions while bands print; the engine
// runs one to three passes so that page totals come out right, lays out bands and pages,
// and calls the report script's hooks through a small seam the script bridge fills.

#include "velReport/Data/DataSources.h"
#include "velReport/Data/Expressions.h"
#include "velReport/Document/Report.h"
#include "velReport/Rendering/DisplayList.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velReport {

class TvrRenderEngine;
class TvrTableObject;
class TvrCrossTabObject;
class TvrChartObject;
class TvrSubreportObject;

// U+E000 "TP" U+E000: stands for the page count until a pass ends.
extern const std::string VrTotalPagesPlaceholder;

// The engine's one link to font metrics. Without a measurer texts keep their design height.
class TvrTextMeasurer {
public:
    virtual ~TvrTextMeasurer() = default;
    // Height the item's text needs at the item's width.
    virtual TvrLength MeasureHeight(const TvrDrawItem& AItem) = 0;
    // The part of the text that fits into AHeight and the rest; false when no split was made.
    virtual bool SplitText(const TvrDrawItem& AItem, TvrLength AHeight, std::string& AFirst, std::string& ARest);
};

// What a rendering pass asks of the report script. The script bridge implements it
// (TvrBridgeRenderScript) and is the engine's factory unless another is set.
class IvrRenderScript {
public:
    virtual ~IvrRenderScript() = default;
    // The script's main block, once per pass before the first page.
    virtual void RunMain() = 0;
    // The element's before-print routine when it names one (page headers and footers are
    // passed whether or not they do); a band or an object. Errors end the render.
    virtual void BeforePrint(TvrElement& AElement) = 0;
    // The band's after-print routine; only called for bands that name one.
    virtual void AfterPrint(TvrBand& ABand) = 0;
    virtual bool TryGetVariable(const std::string& AName, TvrValue& AValue) = 0;
    virtual void SetPage(int APage, int APageCount) = 0;
};

struct TvrRenderScriptCallbacks {
    std::function<TvrValue(const std::string& AExpression)> Value;
    std::function<int()> Page;
    std::function<int()> Line;
    std::function<int()> PageCount;
};

// Called once per scripted pass with that pass's render copy; the script lives for the pass.
using TvrRenderScriptFactory
    = std::function<std::unique_ptr<IvrRenderScript>(TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks)>;

// Replaces the script factory of later passes; nullptr puts the script bridge back.
void VrSetRenderScriptFactory(TvrRenderScriptFactory AFactory);
bool VrReportUsesTotalPages(const TvrReport& AReport);

class TvrRunContext : public TvrExpressionContext {
public:
    explicit TvrRunContext(TvrRenderEngine* AEngine)
        : FEngine(AEngine)
    {
    }

    void SetRow(const TvrDataTable* ATable, int ARow) { FCurrent[ATable] = ARow; }
    void ClearRow(const TvrDataTable* ATable) { FCurrent.erase(ATable); }
    void ClearRows() { FCurrent.clear(); }
    int CurrentRow(const TvrDataTable* ATable) const;
    bool HasRow(const TvrDataTable* ATable) const { return FCurrent.count(ATable) != 0; }
    // Every table's current row at once, for layouts that must leave them exactly as found.
    using TCurrentRows = std::unordered_map<const TvrDataTable*, int>;
    const TCurrentRows& CurrentRows() const { return FCurrent; }
    void SetCurrentRows(TCurrentRows ARows) { FCurrent = std::move(ARows); }

    bool ResolveName(const std::string& AName, TvrValue& AValue) override;
    bool Aggregate(TvrAggregate AKind, const TvrExprNode* AArg, TvrValue& AValue) override;

    int FLine = 0;
    int FPage = 0;
    const TvrDataTable* FAggTable = nullptr;
    int FAggFrom = 0;
    int FAggTo = -1;
    std::vector<int> FAggRows;

private:
    TvrRenderEngine* FEngine;
    std::unordered_map<const TvrDataTable*, int> FCurrent;
};

struct TvrBandInstance {
    std::vector<TvrDrawItem> Items;
    TvrLength Height = 0;
};

struct TvrTextStyle {
    TvrColor Color = 0;
    TvrColor Fill = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

class TvrRenderEngine {
public:
    // ANow: days since 30 December 1899, the moment every date and time name resolves to
    // (the local time now when not given). AMeasurer measures every text that can grow or
    // split; without one, a text keeps its object's size (the program lays out with
    // VrReportTextMeasurer).
    static std::unique_ptr<TvrRenderedReport> Render(const TvrReport* AReport, TvrTextMeasurer* AMeasurer = nullptr);
    static std::unique_ptr<TvrRenderedReport> Render(const TvrReport* AReport, double ANow, TvrTextMeasurer* AMeasurer = nullptr);
    static bool PreviewExpression(const TvrReport& AReport, const std::string& AExpression, std::string& AResult);

    TvrRenderEngine(const TvrReport& AReport, double ANow, TvrTextMeasurer* AMeasurer);
    ~TvrRenderEngine();
    TvrRenderEngine(const TvrRenderEngine&) = delete;
    TvrRenderEngine& operator=(const TvrRenderEngine&) = delete;

    // Services of every layout step.
    const TvrDataTable* Table(const std::string& AName);
    void AddWarning(const std::string& AText);
    const TvrExpression* CompileCached(const std::string& AText, const std::string& AContextName);
    void FireBeforePrint(TvrElement& AElement);
    void FireAfterPrint(TvrBand& ABand);

    // Band layout.
    TvrBandInstance LayoutBand(TvrBand& ABand);
    // Items (tops relative to the object, lefts in band coordinates) and height of a table,
    // cross table, chart or subreport object; AHeight comes in as the design height.
    // False for any other object.
    bool LayoutComposite(std::vector<TvrDrawItem>& AItems, TvrObject& AObject, TvrLength& AHeight,
        std::vector<std::string>& AWarnings);
    void LayoutTable(std::vector<TvrDrawItem>& AItems, const TvrTableObject& AObject, TvrLength& AHeight,
        std::vector<std::string>& AWarnings);
    void LayoutCrossTab(std::vector<TvrDrawItem>& AItems, const TvrCrossTabObject& AObject, TvrLength& AHeight);
    void LayoutChart(std::vector<TvrDrawItem>& AItems, const TvrChartObject& AObject);
    void LayoutSubreport(std::vector<TvrDrawItem>& AItems, const TvrSubreportObject& AObject, TvrLength& AHeight);

    // Row choice: the rows a filter keeps, in the order of a sort text ("expr [asc|desc];
    // ..."); failing filters drop the row with a warning, failing keys count as null. The
    // table's current row is as before afterwards.
    std::vector<int> SelectRows(const TvrDataTable& ATable, const std::string& AFilter, const std::string& ASort,
        const std::string& AContextName);
    void SortRowsBy(const TvrDataTable& ATable, const std::string& ASortText, const std::string& AContextName,
        std::vector<int>& ARows);
    TvrTextStyle ApplyHighlights(const TvrTextObject& AObject, bool& AHide);
    TvrDrawItem BuildTextItem(const TvrTextObject& AObject, const std::string& AText, TvrLength ATop, TvrLength AHeight,
        const TvrTextStyle& AStyle);
    bool SplitBand(const TvrBandInstance& AInstance, TvrLength AAt, TvrBandInstance& AFirst, TvrBandInstance& ARest);

    // Page layout.
    void RenderPage(TvrPage& APage, bool AEmbedded, TvrLength AWidth);
    void PlaceBand(TvrBand& ABand);
    void KeepTogether(TvrLength AHeight);
    void SetAggregateScope(const TvrDataTable* ATable, int AFrom, int ATo);
    TvrLength ContentHeight() const { return FooterTop() - FState.ContentTop; }

    TvrRunContext& Context() { return FContext; }
    const TvrReport& Report() const { return *FReport; }
    double Now() const { return FNow; }
    int KnownTotal() const { return FKnownTotal; }
    IvrRenderScript* Script() const { return FScript.get(); }
    TvrRenderedReport* Result() const { return FResult.get(); }
    // Starts a result the layout steps can be driven into directly.
    void BeginResult();
    std::unique_ptr<TvrRenderedReport> TakeResult() { return std::move(FResult); }

private:
    struct TPageState {
        TvrLength ContentWidth = 0;
        TvrLength ContentTop = 0;
        TvrLength FooterReserve = 0;
        TvrLength ContentBottom = 0;
        TvrLength Y = 0;
        TvrLength RowHeight = 0;
        int Column = 0;
        TvrBand* ColumnBand = nullptr;
        TvrRenderedPage* Page = nullptr;
        TvrLength Left = 0;
        TvrPage* PageDef = nullptr;
        bool Embedded = false;
        TvrLength EmbeddedWidth = 0;
    };
    struct TAggregateSave {
        const TvrDataTable* Table;
        int From, To;
        std::vector<int> Rows;
    };

    std::unique_ptr<TvrRenderedReport> RunPass(bool AUsesScript);
    std::unique_ptr<TvrRenderedReport> RenderReport();
    void ResolveTotalPages();
    void AddRememberedWarning(const std::string& AText);

    void AddFillItem(std::vector<TvrDrawItem>& AItems, const TvrObject& AObject, TvrLength ATop, TvrLength AHeight, TvrColor AFill);
    void AddBorderItems(std::vector<TvrDrawItem>& AItems, const TvrTextObject& AObject, TvrLength ATop, TvrLength AHeight);
    TvrBandInstance LayoutForPlacing(TvrBand& ABand);

    TvrLength FooterTop() const { return FState.ContentBottom - FState.FooterReserve; }
    void StartPage();
    void BreakPage();
    bool EnsureSpace(TvrLength AHeight, bool AForce);
    void FlushColumns();
    void EmitBand(const TvrBandInstance& AInstance, TvrLength AY, TvrLength AColumnOffset);
    void PlaceColumnBand(TvrBand& ABand, TvrBandInstance AInstance);
    void PrintPageHeaders();
    void PrintPageFooters();
    void DrawWatermark();
    TAggregateSave BeginPageAggregates(int AFrom, int ATo);
    void EndPageAggregates(TAggregateSave ASaved);

    // Data bands: a master band over its rows with its groups, the detail bands that follow
    // each row through their link, and the filtered and sorted views that stand in for a
    // band's table while it runs.
    struct TGroupRun;
    void RunMasterBand(TvrBand& ABand, const TvrDataTable& ATable, const std::vector<TvrBand*>& AGroupHeaders,
        const std::vector<TvrBand*>& AGroupFooters, bool AIsDriver);
    void RunSecondaryMasterBand(TvrBand& ABand);
    void RunDetailBands(TvrBand& AParent, bool AIsTopLevel, bool AMeasure, TvrLength& AHeight);
    std::vector<TvrBand*> ChildBands(const TvrBand& AParent, TvrBandKind AKind) const;
    void PlaceOrMeasure(TvrBand& ABand, bool AMeasure, TvrLength& AHeight);
    std::vector<TvrValue> GroupKeys(TGroupRun& ARun, int ARow);
    TvrBand* GroupFooter(const TGroupRun& ARun, size_t ALevel) const;
    void CloseGroups(TGroupRun& ARun, size_t AFromLevel, int ALastRow);
    TvrLength MeasureGroup(TGroupRun& ARun, size_t ALevel, int AFromRow);
    bool BandRowSelection(const TvrBand& ABand, const TvrDataTable& ATable, std::vector<int>& ARows);
    const TvrDataTable* ApplyBandSelection(const TvrBand& ABand, const TvrDataTable* ATable);
    void RestoreBandTable(const TvrDataTable* AView);
    void RestoreSavedTables(size_t AKeep);

    const TvrReport* FReport;
    const TvrReport* FSourceReport;
    std::unique_ptr<TvrReport> FCopy;
    std::unique_ptr<TvrRenderedReport> FResult;
    double FNow;
    TvrTextMeasurer* FMeasurer;
    TvrRunContext FContext;
    std::map<std::string, std::unique_ptr<TvrDataTable>> FTables;
    // Full tables whose cache entry a band's view replaces meanwhile, newest last.
    std::vector<std::pair<std::string, std::unique_ptr<TvrDataTable>>> FSavedTables;
    std::vector<std::string> FMissing;
    std::vector<std::string> FRemembered;
    int FKnownTotal = 0;
    const TvrDataTable* FDriverTable = nullptr;
    int FPageFirstRow = -1;
    int FPageLastRow = -1;
    int FEmittedLastRow = -1;
    std::unique_ptr<IvrRenderScript> FScript;
    bool FFireObjectEvents = false;
    std::unordered_map<std::string, std::unique_ptr<TvrExpression>> FExprCache;
    TvrLength FEmbeddedHeight = 0;
    int FSubDepth = 0;
    TPageState FState;
};

} // namespace velReport
