/*
 * Runs one report page definition from its title to its summary and spreads its bands over as many
 * output pages as they need. RenderPage sets up FState and chooses the driving data band, then
 * places bands through PlaceBand, which lays a band out, breaks the page when it does not fit and
 * emits its items at the cursor FState.Y. BreakPage closes a page with its footers and opens the
 * next one with its headers. Page headers, footers and the summary each set the range of rows
 * their aggregates cover.
 */
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace velReport {

namespace {

// Lengths count thousandths of a millimetre, so less than 3 mm of free space is not worth a split.
constexpr TvrLength kPageLayoutMinSplitSpace = 3000;
// Ends the split loop of PlaceBand. Page headers leave the cursor below the content top on each
// new page, so the loop's tests for the top of a page cannot be relied on to stop it.
constexpr int kPageLayoutMaxSplitAttempts = 1000;

} // namespace

// AFrom and ATo are both included; 0 to -1 is the empty range. FAggRows belongs to the former
// scope and must go with it.
void TvrRenderEngine::SetAggregateScope(const TvrDataTable* ATable, int AFrom, int ATo)
{
    FContext.FAggTable = ATable;
    FContext.FAggFrom = AFrom;
    FContext.FAggTo = ATo;
    FContext.FAggRows.clear();
}

// The old scope, rows included, has to be copied before SetAggregateScope clears it. Pair each
// call with EndPageAggregates.
TvrRenderEngine::TAggregateSave TvrRenderEngine::BeginPageAggregates(int AFrom, int ATo)
{
    TAggregateSave saved {FContext.FAggTable, FContext.FAggFrom, FContext.FAggTo, FContext.FAggRows};
    SetAggregateScope(FDriverTable, AFrom, ATo);
    return saved;
}

void TvrRenderEngine::EndPageAggregates(TAggregateSave ASaved)
{
    FContext.FAggTable = ASaved.Table;
    FContext.FAggFrom = ASaved.From;
    FContext.FAggTo = ASaved.To;
    FContext.FAggRows = std::move(ASaved.Rows);
}

void TvrRenderEngine::RenderPage(TvrPage& APage, bool AEmbedded, TvrLength AWidth)
{
    // An embedded page is rendered while a band of the outer page is laid out: the outer
    // page's cursor, columns and driver rows come back afterwards, also after errors.
    struct TOuterPage {
        TvrRenderEngine& Engine;
        TPageState State;
        const TvrDataTable* Driver;
        int First, Last, Emitted;
        ~TOuterPage()
        {
            Engine.FState = State;
            Engine.FDriverTable = Driver;
            Engine.FPageFirstRow = First;
            Engine.FPageLastRow = Last;
            Engine.FEmittedLastRow = Emitted;
        }
    } outer {*this, FState, FDriverTable, FPageFirstRow, FPageLastRow, FEmittedLastRow};
    // The old state is already copied into outer, so the reset starts this page with no cursor,
    // columns or footer reserve left over.
    FState = {};
    FState.PageDef = &APage;
    FState.Embedded = AEmbedded;
    FState.EmbeddedWidth = AWidth;
    if (AEmbedded) {
        FState.ContentTop = 0;
        FState.Left = 0;
        // An embedded page has no real bottom: the limit is so far down that its bands are not
        // expected to break, and its height is known only at the end.
        FState.ContentBottom = VrMmToLength(1000000);
        FState.ContentWidth = AWidth;
    } else {
        FState.ContentTop = APage.MarginTop;
        FState.Left = APage.MarginLeft;
        FState.ContentBottom = APage.Height() - APage.MarginBottom;
        FState.ContentWidth = APage.ContentWidth();
        for (int b = 0; b < APage.Count(); ++b)
            if (TvrBand* band = APage.GetBand(b); band->Kind() == bkPageFooter && band->Visible)
                FState.FooterReserve += band->Height();
    }

    TvrBand* driver = nullptr;
    const TvrDataTable* driverTable = nullptr;
    // The first visible data band whose table can be found drives the page. One with a missing
    // table is reported and the search goes on; bands after the driver are not looked at here.
    for (int b = 0; b < APage.Count() && !driver; ++b) {
        TvrBand* band = APage.GetBand(b);
        if (band->Kind() != bkMasterData || !band->Visible || band->DataSource.empty())
            continue;
        if (const TvrDataTable* table = Table(band->DataSource)) {
            driver = band;
            driverTable = table;
        } else {
            AddWarning(band->Name() + ": Datenquelle \"" + band->DataSource + "\" ist nicht verfügbar.");
        }
    }
    // Views put in place while this page runs go back at its end, also after errors; an
    // embedded page leaves the views of the page around it alone.
    struct TViewsBack {
        TvrRenderEngine& Engine;
        size_t Keep;
        // Keep is the number of views saved before this page started, so only the ones added since
        // then are undone.
        ~TViewsBack() { Engine.RestoreSavedTables(Keep); }
    } viewsBack {*this, FSavedTables.size()};
    if (driver)
        driverTable = ApplyBandSelection(*driver, driverTable);
    FDriverTable = driverTable;
    FEmittedLastRow = -1;
    std::vector<TvrBand*> groupHeaders, groupFooters;
    for (int b = 0; b < APage.Count(); ++b) {
        TvrBand* band = APage.GetBand(b);
        if (band->Visible && band->Kind() == bkGroupHeader)
            groupHeaders.push_back(band);
        if (band->Visible && band->Kind() == bkGroupFooter)
            groupFooters.push_back(band);
    }

    StartPage();
    // The title comes before the page headers, so on the first page it stands above them.
    for (int b = 0; b < APage.Count(); ++b)
        if (TvrBand* band = APage.GetBand(b); band->Kind() == bkReportTitle && band->Visible)
            PlaceBand(*band);
    PrintPageHeaders();

    if (driver) {
        const int driverIndex = APage.IndexOf(driver);
        // A band before the driver has either no data source or one that was not found, so it is
        // printed once as plain content.
        for (int b = 0; b < driverIndex; ++b)
            if (TvrBand* band = APage.GetBand(b); band->Kind() == bkMasterData && band->Visible)
                PlaceBand(*band);
        RunMasterBand(*driver, *driverTable, groupHeaders, groupFooters, true);
        for (int b = driverIndex + 1; b < APage.Count(); ++b) {
            TvrBand* band = APage.GetBand(b);
            if (band->Kind() != bkMasterData || !band->Visible)
                continue;
            if (!band->DataSource.empty())
                RunSecondaryMasterBand(*band);
            else
                PlaceBand(*band);
        }
    } else {
        for (int b = 0; b < APage.Count(); ++b) {
            TvrBand* band = APage.GetBand(b);
            switch (band->Kind()) {
            // Without a driver there are no rows to group, so these bands are printed once each as
            // static content.
            case bkGroupHeader:
            case bkDetailHeader:
            case bkDetailFooter:
            case bkGroupFooter:
                PlaceBand(*band);
                break;
            case bkMasterData:
                if (band->DataSource.empty())
                    PlaceBand(*band);
                break;
            case bkDetailData:
                if (band->DataSource.empty())
                    PlaceBand(*band);
                else if (band->Visible)
                    AddWarning(band->Name() + ": Detailband ohne Datenband mit Datenquelle.");
                break;
            default:
                break;
            }
        }
    }

    for (int b = 0; b < APage.Count(); ++b) {
        TvrBand* band = APage.GetBand(b);
        if (band->Kind() != bkReportSummary)
            continue;
        // The summary sees the whole table: aggregates run over rows 0 to the last one, and fields
        // read the last row. Both are undone afterwards so that the final page footers get their
        // own range.
        if (FDriverTable) {
            SetAggregateScope(FDriverTable, 0, FDriverTable->RowCount() - 1);
            FContext.SetRow(FDriverTable, FDriverTable->RowCount() - 1);
        }
        // Visibility is left to PlaceBand, because a script may show or hide the band just before
        // it prints.
        PlaceBand(*band);
        SetAggregateScope(nullptr, 0, -1);
        if (FDriverTable)
            FContext.ClearRow(FDriverTable);
    }
    // A half-filled row of columns must be added to the cursor first, or FEmbeddedHeight would
    // come out too small.
    FlushColumns();
    PrintPageFooters();
    // Has to be read before outer puts the old FState back on return; the field itself is not part
    // of what is restored.
    FEmbeddedHeight = FState.Y;
}

void TvrRenderEngine::StartPage()
{
    TvrPage& def = *FState.PageDef;
    TvrRenderedPage& page = FState.Embedded ? FResult->AddPage(FState.EmbeddedWidth, FState.ContentBottom)
                                            : FResult->AddPage(def.Width(), def.Height());
    FState.Page = &page;
    FContext.FPage = page.Number;
    // -1 means that no row has been printed on this page yet, which PrintPageFooters turns into an
    // empty range. FEmittedLastRow is left alone because the headers count across pages.
    FPageFirstRow = -1;
    FPageLastRow = -1;
    FState.Y = FState.ContentTop;
    // Drawn before any band, so the watermark joins the page's items first. The page number is set
    // above, so its text can use it.
    if (!def.WatermarkFront)
        DrawWatermark();
}

// The order matters: the footers still need the row range of the old page, which StartPage resets.
void TvrRenderEngine::BreakPage()
{
    FlushColumns();
    PrintPageFooters();
    StartPage();
    PrintPageHeaders();
}

// Returns true if it broke the page; a layout made before the call is then out of date. An exact
// fit stays: with the footer at 280000 and the cursor at 270000, a height of 10000 remains and
// 10001 breaks. With the cursor at the content top it never breaks, not even when forced, as that
// would only leave an empty page.
bool TvrRenderEngine::EnsureSpace(TvrLength AHeight, bool AForce)
{
    if ((AForce || FooterTop() < FState.Y + AHeight) && FState.Y > FState.ContentTop) {
        BreakPage();
        return true;
    }
    return false;
}

void TvrRenderEngine::KeepTogether(TvrLength AHeight)
{
    // A block taller than a whole page would not fit on the next one either, so it starts where it
    // is.
    if (FState.Y > FState.ContentTop && FState.Y + AHeight > FooterTop() && AHeight <= ContentHeight())
        BreakPage();
}

void TvrRenderEngine::FlushColumns()
{
    // Column 0 means the last row was completed and PlaceColumnBand has already moved the cursor.
    // Calling this twice is harmless, since the second call finds no column band.
    if (FState.ColumnBand && FState.Column != 0)
        FState.Y += FState.RowHeight;
    FState.ColumnBand = nullptr;
    FState.Column = 0;
    FState.RowHeight = 0;
}

void TvrRenderEngine::EmitBand(const TvrBandInstance& AInstance, TvrLength AY, TvrLength AColumnOffset)
{
    // Each item is copied, so the instance keeps its positions relative to the band.
    for (TvrDrawItem item : AInstance.Items) {
        item.Left += FState.Left + AColumnOffset;
        item.Top += AY;
        FState.Page->Add(item);
    }
}

// Object events are on only for this layout and go back to their former state even if it throws.
// Repeating a layout after a page break does not go through here, so it does not switch them on
// again.
TvrBandInstance TvrRenderEngine::LayoutForPlacing(TvrBand& ABand)
{
    const bool saved = FFireObjectEvents;
    FFireObjectEvents = FScript != nullptr;
    struct TRestore {
        bool& Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore {FFireObjectEvents, saved};
    return LayoutBand(ABand);
}

void TvrRenderEngine::PlaceBand(TvrBand& ABand)
{
    // The script runs before the visibility test because it may change it, and before the layout
    // so that its changes are printed.
    if (FScript && !ABand.OnBeforePrint.empty())
        FireBeforePrint(ABand);
    if (!ABand.Visible)
        return;
    TvrBandInstance instance = LayoutForPlacing(ABand);
    if (ABand.Columns > 1 && ABand.HasDataSource()) {
        PlaceColumnBand(ABand, std::move(instance));
        return;
    }
    // A band across the full width starts below a column row that is still open, not beside it.
    FlushColumns();
    if (ABand.AllowSplit) {
        // This branch does not use EnsureSpace, so a forced new page is handled here. The layout
        // is repeated because its content may depend on the page.
        if (ABand.StartNewPage && ABand.CanStartNewPage() && FState.Y > FState.ContentTop) {
            BreakPage();
            instance = LayoutBand(ABand);
        }
        bool warned = false;
        auto cannotSplit = [&] {
            if (!warned)
                AddWarning(ABand.Name() + ": Band ließ sich nicht teilen.");
            warned = true;
        };
        for (int attempts = 0;;) {
            const TvrLength free = FooterTop() - FState.Y;
            if (instance.Height <= free)
                break;
            if (++attempts > kPageLayoutMaxSplitAttempts) {
                cannotSplit();
                break;
            }
            if (free >= kPageLayoutMinSplitSpace) {
                TvrBandInstance first, rest;
                if (SplitBand(instance, free, first, rest)) {
                    // At the top of a page a split that leaves a rest no lower than the band
                    // would only repeat on every page: print the band whole here instead.
                    if (FState.Y == FState.ContentTop && rest.Height >= instance.Height) {
                        cannotSplit();
                        break;
                    }
                    // The cursor is not moved after the first part, since the page ends here
                    // anyway. The rest goes round the loop again: with 50000 free, a band 120000
                    // high is split, and what remains is measured against the next page.
                    EmitBand(first, FState.Y, 0);
                    BreakPage();
                    instance = std::move(rest);
                    continue;
                }
            }
            // A fresh page offers no more room than this one, so the band is printed whole and may
            // run past the bottom.
            if (FState.Y == FState.ContentTop)
                break;
            BreakPage();
        }
    } else {
        if (EnsureSpace(instance.Height, ABand.StartNewPage && ABand.CanStartNewPage())) {
            const bool saved = FFireObjectEvents;
            // The first layout has already fired the object events; the repeat on the new page
            // must not fire them twice.
            FFireObjectEvents = false;
            instance = LayoutBand(ABand);
            FFireObjectEvents = saved;
        }
    }
    EmitBand(instance, FState.Y, 0);
    FState.Y += instance.Height;
    FireAfterPrint(ABand);
}

void TvrRenderEngine::PlaceColumnBand(TvrBand& ABand, TvrBandInstance AInstance)
{
    if (FState.ColumnBand != &ABand) {
        FlushColumns();
        FState.ColumnBand = &ABand;
    }
    // Space is checked only at the start of a row, so a row is not torn across pages. BreakPage
    // clears the column state, hence ColumnBand is set again.
    if (FState.Column == 0 && EnsureSpace(AInstance.Height, false)) {
        FState.ColumnBand = &ABand;
        AInstance = LayoutBand(ABand);
    }
    // Without a fixed width the gaps are taken off first: 190000 with 3 columns and a gap of 5000
    // gives 60000 each, at offsets 0, 65000 and 130000.
    const TvrLength width = ABand.ColumnWidth > 0
        ? ABand.ColumnWidth
        : (FState.ContentWidth - (ABand.Columns - 1) * ABand.ColumnGap) / ABand.Columns;
    EmitBand(AInstance, FState.Y, FState.Column * (width + ABand.ColumnGap));
    // The cursor moves by the tallest band of the row, and only once the row is full or
    // FlushColumns closes it.
    FState.RowHeight = std::max(FState.RowHeight, AInstance.Height);
    if (++FState.Column >= ABand.Columns) {
        FState.Y += FState.RowHeight;
        FState.Column = 0;
        FState.RowHeight = 0;
    }
    FireAfterPrint(ABand);
}

void TvrRenderEngine::PrintPageHeaders()
{
    if (FState.Embedded)
        return;
    // Aggregates in a header cover the rows printed before this page, from the first on. On the
    // first page FEmittedLastRow is -1 and the range is empty.
    TAggregateSave saved = BeginPageAggregates(0, FEmittedLastRow);
    struct TRestore {
        TvrRenderEngine& Engine;
        TAggregateSave& Saved;
        ~TRestore() { Engine.EndPageAggregates(std::move(Saved)); }
    } restore {*this, saved};
    TvrPage& def = *FState.PageDef;
    for (int b = 0; b < def.Count(); ++b) {
        TvrBand* band = def.GetBand(b);
        // A hidden band still gets its turn if it has a script, which may make it visible. Bands
        // are emitted directly rather than through PlaceBand, whose space check could call
        // BreakPage and lead back here.
        if (band->Kind() != bkPageHeader || !(band->Visible || (FScript && !band->OnBeforePrint.empty())))
            continue;
        FireBeforePrint(*band);
        if (!band->Visible)
            continue;
        TvrBandInstance instance = LayoutForPlacing(*band);
        EmitBand(instance, FState.Y, 0);
        FState.Y += instance.Height;
        FireAfterPrint(*band);
    }
}

void TvrRenderEngine::PrintPageFooters()
{
    if (FState.Embedded)
        return;
    {
        // Footer aggregates cover only the rows of this page.
        TAggregateSave saved = FPageFirstRow < 0 ? BeginPageAggregates(0, -1) : BeginPageAggregates(FPageFirstRow, FPageLastRow);
        struct TRestore {
            TvrRenderEngine& Engine;
            TAggregateSave& Saved;
            ~TRestore() { Engine.EndPageAggregates(std::move(Saved)); }
        } restore {*this, saved};
        TvrLength y = FooterTop();
        TvrPage& def = *FState.PageDef;
        for (int b = 0; b < def.Count(); ++b) {
            TvrBand* band = def.GetBand(b);
            if (band->Kind() != bkPageFooter || !(band->Visible || (FScript && !band->OnBeforePrint.empty())))
                continue;
            FireBeforePrint(*band);
            if (!band->Visible)
                continue;
            TvrBandInstance instance = LayoutForPlacing(*band);
            EmitBand(instance, y, 0);
            // Steps by the designed height, matching the reserve summed in RenderPage, even if the
            // layout came out at another height.
            y += band->Height();
            FireAfterPrint(*band);
        }
    }
    // Drawn after the footers, and with the former aggregate scope back in place, so the watermark
    // is the last thing added to the page.
    if (FState.PageDef->WatermarkFront)
        DrawWatermark();
}

void TvrRenderEngine::DrawWatermark()
{
    TvrPage& def = *FState.PageDef;
    if (FState.Embedded || !def.HasWatermark())
        return;
    if (!def.WatermarkImage.empty()) {
        TvrDrawItem item;
        item.Kind = vdkImage;
        item.Source = "#watermark";
        item.Left = def.MarginLeft;
        item.Top = def.MarginTop;
        item.Width = FState.ContentWidth;
        item.Height = ContentHeight();
        item.ImageData = def.WatermarkImage;
        item.ImageMode = imFit;
        // Opacity is a percentage and transparency its complement from 0 to 1: an opacity of 20
        // gives 0.8.
        item.Transparency = static_cast<float>(1.0 - def.WatermarkOpacity / 100.0);
        FState.Page->Add(item);
    }
    // Text of blanks alone counts as none. The text is centred on the full page, while the image
    // above is fitted into the content area; if both are set, the text follows the image.
    if (!Velmora::Core::Trim(def.WatermarkText).empty()) {
        TvrDrawItem item;
        item.Kind = vdkText;
        item.Source = "#watermark";
        item.Width = def.Width();
        item.Height = def.Height();
        item.Text = VrEvaluateTemplate(def.WatermarkText, &FContext, "");
        item.FontFamily = "Roboto";
        item.FontSize = def.WatermarkFontSize;
        item.Bold = true;
        item.TextColor = def.WatermarkColor;
        item.Align = haCenter;
        item.VAlign = vaCenter;
        item.WordWrap = true;
        item.Rotation = static_cast<float>(def.WatermarkAngle);
        FState.Page->Add(item);
    }
}

} // namespace velReport
