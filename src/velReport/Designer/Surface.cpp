/*
 * Lays a report out as pages with stacked bands and turns mouse and key input on that picture into
 * changes of the report. Rebuild computes the pixel rectangles in FBands and FPages, and the
 * geometry and hit tests read them, so it has to run after a change that moves pages or bands. A
 * mouse gesture runs through MouseDown, which picks a drag mode and records the starting values,
 * MouseMove, which applies the change from those values, and MouseUp, which reports it once and
 * resets the state. FSelection holds the selected elements and FSelected the primary one.
 * Painting, cursor and text editor are requested through FHost, which may be null.
 */
#include "velReport/Designer/Surface.h"

#include "velReport/Designer/SurfaceCacheEntry.h"

#include "velReport/Designer/DesignerTexts.h"


#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velReport {

namespace {

// These three are screen pixels and do not grow with the zoom. The gap also has to hold the
// rulers, which reach 18 pixels out from the page's top and left edges.
constexpr double SurfacePageGap = 24;
constexpr double SurfaceBarHeight = 15;
constexpr double SurfaceBandGap = 2;

// An object larger than its container gives a negative AMax. It is raised to 0, because std::clamp
// is undefined when the upper bound lies below the lower one; such an object ends up at position
// 0.
TvrLength SurfaceClamp(TvrLength AValue, TvrLength AMax)
{
    return std::clamp<TvrLength>(AValue, 0, std::max<TvrLength>(0, AMax));
}

} // namespace

TvrDesignSurface::TvrDesignSurface(IvrSurfaceHost* AHost)
    : FHost(AHost)
{
}

TvrDesignSurface::~TvrDesignSurface() = default;

void TvrDesignSurface::Repaint()
{
    if (FHost != nullptr)
        FHost->SurfaceRepaint();
}

// ---- Binding and options ---------------------------------------------------------------

void TvrDesignSurface::SetReport(TvrReport* AReport)
{
    // The open edit is dropped while FReport is still the old report. EndTextEdit walks that
    // report's elements, so it must still exist when an edit is open.
    EndTextEdit(false);
    FTextCache.clear();
    FReport = AReport;
    // The selection is emptied directly, so OnSelectionChanged is not called for it: the pruning
    // in Rebuild then finds nothing to remove.
    FSelected = nullptr;
    FSelection.clear();
    FGuides.clear();
    FGuideIndex = -1;
    FDragging = false;
    FDragMode = sdmNone;
    FDragBand = nullptr;
    FDragStarts.clear();
    FRubberElement = nullptr;
    Rebuild();
}

void TvrDesignSurface::SetZoom(float AZoom)
{
    // Written as a negated comparison so that NaN is turned away too: any comparison with NaN is
    // false, and the negation makes it return. Differences below 0.001 would only cost a new
    // layout.
    if (!(std::fabs(AZoom - FZoom) >= 0.001f))
        return;
    FZoom = std::clamp(AZoom, 0.25f, 4.0f);
    Rebuild();
}

void TvrDesignSurface::SetShowGrid(bool AValue)
{
    if (AValue == FShowGrid)
        return;
    FShowGrid = AValue;
    Repaint();
}

void TvrDesignSurface::SetShowRulers(bool AValue)
{
    if (AValue == FShowRulers)
        return;
    FShowRulers = AValue;
    Repaint();
}

void TvrDesignSurface::SetGridSize(TvrLength AValue)
{
    // A value below 100 is ignored and not raised to 100, so the earlier grid size stays in force.
    if (AValue < 100 || AValue == FGridSize)
        return;
    FGridSize = AValue;
    Repaint();
}

void TvrDesignSurface::ApplyColors(const TvrSurfaceColors& AColors)
{
    FColors = AColors;
    Repaint();
}

void TvrDesignSurface::SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    FCatalog = ACatalog;
    Repaint();
}

// ---- Layout ----------------------------------------------------------------------------

double TvrDesignSurface::LengthToPixels(TvrLength ALength) const
{
    // 96 pixels to the inch at zoom 1: 25.4 mm gives 96 pixels, and 192 at zoom 2. PixelsToLength
    // is the inverse and must be changed together with this.
    return static_cast<float>(VrLengthToMm(ALength) * 96.0 / 25.4 * FZoom);
}

TvrLength TvrDesignSurface::PixelsToLength(double APixels) const
{
    return VrMmToLength(APixels / FZoom * 25.4 / 96.0);
}

// Computes the whole layout anew, so pointers to entries of FBands or FPages are invalid
// afterwards. Code that calls out to the owner in between has to keep the TvrBand pointer and not
// the entry.
void TvrDesignSurface::Rebuild()
{
    FBands.clear();
    FPages.clear();
    if (FReport == nullptr) {
        FWidth = 400;
        FHeight = 200;
    } else {
        double top = SurfacePageGap;
        double width = 400;
        for (int p = 0; p < FReport->PageCount(); ++p) {
            const TvrPage* page = FReport->GetPage(p);
            const double x = SurfacePageGap + LengthToPixels(page->MarginLeft);
            // Example at zoom 1: the first page starts at 24, and a 10 mm top margin puts the
            // first bar at about 61.8. The bar takes 15 pixels, so the body starts at 76.8; a 20
            // mm band ends at 152.4, and the next bar follows at 154.4.
            double y = top + LengthToPixels(page->MarginTop);
            const double w = LengthToPixels(page->ContentWidth());
            for (int b = 0; b < page->Count(); ++b) {
                TvrSurfaceBand entry;
                entry.Band = page->GetBand(b);
                entry.Bar = {x, y, x + w, y + SurfaceBarHeight};
                entry.Body = {x, y + SurfaceBarHeight, x + w, y + SurfaceBarHeight + LengthToPixels(entry.Band->Height())};
                FBands.push_back(entry);
                y = entry.Body.Bottom + SurfaceBandGap;
            }
            // The bars and gaps take room the printed page does not have, so bands that fill the
            // paper need more height on the surface. The page is then drawn taller than its real
            // size, never shorter.
            const double pageHeight = std::max(y - top + LengthToPixels(page->MarginBottom), LengthToPixels(page->Height()));
            FPages.push_back({SurfacePageGap, top, SurfacePageGap + LengthToPixels(page->Width()), top + pageHeight});
            top += pageHeight + SurfacePageGap;
            width = std::max(width, LengthToPixels(page->Width()) + 2 * SurfacePageGap);
        }
        FWidth = width;
        FHeight = std::max(top, 200.0);
    }
    if (FHost != nullptr)
        FHost->SurfaceResize(FWidth, FHeight);
    // Pruning comes before the repaint, so that painting does not meet cached images or selected
    // elements that have left the report.
    PruneTextCache();
    Repaint();
}

// Collects the addresses of the pages, bands and objects the report holds now. Callers compare a
// stored pointer with this set before reading through it, since the element behind it may already
// be deleted.
std::set<const TvrElement*> TvrDesignSurface::ReportElements() const
{
    std::set<const TvrElement*> elements;
    if (FReport == nullptr)
        return elements;
    for (int p = 0; p < FReport->PageCount(); ++p) {
        const TvrPage* page = FReport->GetPage(p);
        elements.insert(page);
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            elements.insert(band);
            for (int o = 0; o < band->Count(); ++o)
                elements.insert(band->GetObject(o));
        }
    }
    return elements;
}

void TvrDesignSurface::PruneTextCache()
{
    const std::set<const TvrElement*> elements = ReportElements();
    // Compares the keys by address only and does not read through them. erase returns the next
    // iterator, so the loop must not advance again in that case.
    for (auto it = FTextCache.begin(); it != FTextCache.end();) {
        if (elements.count(it->first) == 0)
            it = FTextCache.erase(it);
        else
            ++it;
    }
    PruneSelection(elements);
}

// The selection keeps pointers into the report: an element the report no longer holds
// leaves it at the next layout, before anything reads through the pointer.
void TvrDesignSurface::PruneSelection(const std::set<const TvrElement*>& AElements)
{
    const size_t before = FSelection.size();
    std::erase_if(FSelection, [&](TvrElement* AElement) { return AElements.count(AElement) == 0; });
    // Tested separately from the list, because the primary element need not be in FSelection.
    const bool primaryGone = FSelected != nullptr && AElements.count(FSelected) == 0;
    // An edit whose object is gone has nothing to be stored in, so it is closed without accepting.
    if (FEditObject != nullptr && AElements.count(FEditObject) == 0)
        EndTextEdit(false);
    if (before == FSelection.size() && !primaryGone)
        return;
    // The most recently added element that is left takes over as primary, or none.
    if (primaryGone)
        FSelected = FSelection.empty() ? nullptr : FSelection.back();
    DoSelectionChanged();
}

// ---- Geometry --------------------------------------------------------------------------

const TvrSurfaceBand* TvrDesignSurface::FindSurfaceBand(const TvrBand* ABand) const
{
    if (ABand == nullptr)
        return nullptr;
    for (const TvrSurfaceBand& entry : FBands)
        if (entry.Band == ABand)
            return &entry;
    return nullptr;
}

// An object's position counts from its band's body, below the bar. Width and height are at least
// one pixel, so that a line without thickness can still be drawn and hit. The result is an empty
// rectangle when the band is not in the current layout.
TvrSurfaceRect TvrDesignSurface::ObjectRect(const TvrObject* AObject) const
{
    if (AObject == nullptr)
        return {};
    const TvrSurfaceBand* entry = FindSurfaceBand(AObject->Band());
    if (entry == nullptr)
        return {};
    const double left = entry->Body.Left + LengthToPixels(AObject->Left());
    const double top = entry->Body.Top + LengthToPixels(AObject->Top());
    return {left, top, left + std::max(LengthToPixels(AObject->Width()), 1.0), top + std::max(LengthToPixels(AObject->Height()), 1.0)};
}

// FPages runs parallel to the report's pages by index. The smaller of the two counts is used
// because pages may have been added or removed since the last Rebuild.
const TvrSurfaceRect* TvrDesignSurface::LaidOutPage(const TvrPage* APage) const
{
    if (FReport == nullptr || APage == nullptr)
        return nullptr;
    const int count = std::min<int>(FReport->PageCount(), static_cast<int>(FPages.size()));
    for (int i = 0; i < count; ++i)
        if (FReport->GetPage(i) == APage)
            return &FPages[i];
    return nullptr;
}

// For a band the rectangle covers the bar and the body together. Elements outside the current
// layout give an empty rectangle.
TvrSurfaceRect TvrDesignSurface::ElementBounds(const TvrElement* AElement) const
{
    if (FReport == nullptr || AElement == nullptr)
        return {};
    if (const auto* object = dynamic_cast<const TvrObject*>(AElement))
        return ObjectRect(object);
    if (const auto* band = dynamic_cast<const TvrBand*>(AElement)) {
        const TvrSurfaceBand* entry = FindSurfaceBand(band);
        return entry == nullptr ? TvrSurfaceRect {} : TvrSurfaceRect {entry->Bar.Left, entry->Bar.Top, entry->Body.Right, entry->Body.Bottom};
    }
    if (const auto* page = dynamic_cast<const TvrPage*>(AElement))
        return PageRect(page);
    return {};
}

TvrSurfaceRect TvrDesignSurface::PageRect(const TvrPage* APage) const
{
    const TvrSurfaceRect* rect = LaidOutPage(APage);
    return rect == nullptr ? TvrSurfaceRect {} : *rect;
}

// The strip is 16 pixels high and keeps 2 pixels off the page. MouseDown tests the same rectangle
// to pull out guides, so drawing and hitting stay in agreement.
TvrSurfaceRect TvrDesignSurface::RulerTop(const TvrPage* APage) const
{
    const TvrSurfaceRect* page = LaidOutPage(APage);
    return page == nullptr ? TvrSurfaceRect {} : TvrSurfaceRect {page->Left, page->Top - 18, page->Right, page->Top - 2};
}

TvrSurfaceRect TvrDesignSurface::RulerLeft(const TvrPage* APage) const
{
    const TvrSurfaceRect* page = LaidOutPage(APage);
    return page == nullptr ? TvrSurfaceRect {} : TvrSurfaceRect {page->Left - 18, page->Top, page->Left - 2, page->Bottom};
}

// Finds the smallest step in mm, out of 1, 5, 10, 20 and so on, that keeps ticks at least 3 pixels
// apart. At zoom 1 a millimetre is about 3.8 pixels, so the step is 1; at zoom 0.5 it is about
// 1.9, and the step becomes 5.
int TvrDesignSurface::RulerTickStep() const
{
    const double pxPerMm = LengthToPixels(VrMmToLength(1));
    int step = 1;
    while (pxPerMm * step < 3)
        step = step == 1 ? 5 : step * 2;
    return step;
}

// The same for labels, which need 22 pixels each. At zoom 1, 10 mm are about 38 pixels and
// suffice; at zoom 0.25 they are about 9.4, so the step doubles to 20 and then to 40.
int TvrDesignSurface::RulerLabelStep() const
{
    const double pxPerMm = LengthToPixels(VrMmToLength(1));
    int step = 10;
    while (pxPerMm * step < 22)
        step *= 2;
    return step;
}

std::string TvrDesignSurface::BandCaption(const TvrBand& ABand) const
{
    const std::string kind = VrBandKindCaption(ABand.Kind());
    std::string caption = VrDesignerText(FCatalog, "reportDesigner.band." + VrBandKindKey(ABand.Kind()), kind.c_str()) + "   " + ABand.Name()
        + "   " + VrLengthToText(ABand.Height());
    if (!ABand.Visible)
        caption += "   " + VrDesignerText(FCatalog, "reportDesigner.hidden", "(unsichtbar)");
    if (ABand.StartNewPage)
        caption += "   · " + VrDesignerText(FCatalog, "reportDesigner.newPage", "neue Seite");
    return caption;
}

// ---- Selection -------------------------------------------------------------------------

void TvrDesignSurface::DoSelectionChanged()
{
    // The repaint is requested before the owner is told. The handler may change the report or
    // rebuild the layout, so callers should not rely on layout pointers after this.
    Repaint();
    if (OnSelectionChanged)
        OnSelectionChanged(FSelected);
}

void TvrDesignSurface::DoModified()
{
    if (OnModified)
        OnModified();
}

void TvrDesignSurface::SetSelected(TvrElement* AElement)
{
    // Choosing the same element again is silent, except when several are selected: then the
    // selection has to shrink to this one.
    if (AElement == FSelected && FSelection.size() < 2)
        return;
    FSelected = AElement;
    FSelection.clear();
    if (AElement != nullptr)
        FSelection.push_back(AElement);
    DoSelectionChanged();
}

// Null entries and duplicates are skipped, and the order of the list is kept. Without APrimary the
// last object becomes the primary one.
void TvrDesignSurface::SelectObjects(const std::vector<TvrObject*>& AObjects, TvrObject* APrimary)
{
    FSelection.clear();
    for (TvrObject* object : AObjects)
        if (object != nullptr && std::find(FSelection.begin(), FSelection.end(), object) == FSelection.end())
            FSelection.push_back(object);
    if (APrimary != nullptr)
        FSelected = APrimary;
    else
        FSelected = FSelection.empty() ? nullptr : FSelection.back();
    DoSelectionChanged();
}

void TvrDesignSurface::ToggleSelection(TvrObject* AObject)
{
    if (AObject == nullptr)
        return;
    // A selected band or page gives way to the object, so that toggling does not mix it with
    // objects.
    if (dynamic_cast<TvrBand*>(FSelected) != nullptr || dynamic_cast<TvrPage*>(FSelected) != nullptr)
        FSelection.clear();
    auto it = std::find(FSelection.begin(), FSelection.end(), AObject);
    if (it == FSelection.end()) {
        FSelection.push_back(AObject);
        FSelected = AObject;
    } else {
        FSelection.erase(it);
        // When the primary object is taken out, the last one remaining replaces it; removing
        // another object leaves the primary as it is.
        if (FSelected == AObject)
            FSelected = FSelection.empty() ? nullptr : FSelection.back();
    }
    DoSelectionChanged();
}

bool TvrDesignSurface::IsSelected(const TvrElement* AElement) const
{
    return AElement != nullptr && std::find(FSelection.begin(), FSelection.end(), AElement) != FSelection.end();
}

std::vector<TvrObject*> TvrDesignSurface::SelectedObjects() const
{
    std::vector<TvrObject*> objects;
    for (TvrElement* element : FSelection)
        if (auto* object = dynamic_cast<TvrObject*>(element))
            objects.push_back(object);
    return objects;
}

// Takes the objects of one page only: the page the primary element belongs to, or the first page
// when there is none. A page without objects leaves the selection unchanged.
void TvrDesignSurface::SelectAllObjects()
{
    if (FReport == nullptr || FReport->PageCount() == 0)
        return;
    TvrPage* page = nullptr;
    if (auto* object = dynamic_cast<TvrObject*>(FSelected); object != nullptr && object->Band() != nullptr)
        page = object->Band()->Page();
    else if (auto* band = dynamic_cast<TvrBand*>(FSelected))
        page = band->Page();
    else if (auto* selectedPage = dynamic_cast<TvrPage*>(FSelected))
        page = selectedPage;
    if (page == nullptr)
        page = FReport->GetPage(0);
    std::vector<TvrObject*> objects;
    for (int b = 0; b < page->Count(); ++b) {
        TvrBand* band = page->GetBand(b);
        for (int o = 0; o < band->Count(); ++o)
            objects.push_back(band->GetObject(o));
    }
    if (!objects.empty())
        SelectObjects(objects, nullptr);
}

TvrElement* TvrDesignSurface::GetSelectionItem(int AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FSelection.size()))
        throw std::out_of_range("selection index out of range");
    return FSelection[AIndex];
}

// ---- Hit tests and cursors -------------------------------------------------------------

TvrSurfacePoint TvrDesignSurface::HandlePoint(int AIndex) const
{
    // Handles exist only for a single selected object. In any other case the point lies so far off
    // that no hit test reaches it.
    const auto* object = dynamic_cast<const TvrObject*>(FSelected);
    if (object == nullptr || FSelection.size() > 1)
        return {-1000000, -1000000};
    const TvrSurfaceRect r = ObjectRect(object).Inflated(1);
    const double cx = (r.Left + r.Right) / 2;
    const double cy = (r.Top + r.Bottom) / 2;
    // The handles are numbered clockwise from the top left: even numbers are corners, odd ones the
    // middles of the sides, 7 being the left side. HandleCursor and ResizeSelected depend on this
    // numbering.
    switch (AIndex) {
    case 0: return {r.Left, r.Top};
    case 1: return {cx, r.Top};
    case 2: return {r.Right, r.Top};
    case 3: return {r.Right, cy};
    case 4: return {r.Right, r.Bottom};
    case 5: return {cx, r.Bottom};
    case 6: return {r.Left, r.Bottom};
    default: return {r.Left, cy};
    }
}

int TvrDesignSurface::HandleAt(TvrSurfacePoint APoint) const
{
    if (dynamic_cast<const TvrObject*>(FSelected) == nullptr || FSelection.size() > 1)
        return -1;
    // Each handle catches 4 pixels in every direction. On a very small object these areas overlap,
    // and the lowest number wins.
    for (int i = 0; i < 8; ++i) {
        const TvrSurfacePoint h = HandlePoint(i);
        if (std::fabs(APoint.X - h.X) <= 4 && std::fabs(APoint.Y - h.Y) <= 4)
            return i;
    }
    return -1;
}

// Searches backwards, so that of overlapping objects the one later in its band is found first.
// Objects have 3 pixels of slack and go before their own band; a point on the paper outside the
// bands gives the page, and one outside the pages gives null.
TvrElement* TvrDesignSurface::ElementAt(TvrSurfacePoint APoint) const
{
    for (auto it = FBands.rbegin(); it != FBands.rend(); ++it) {
        TvrBand* band = it->Band;
        for (int o = band->Count() - 1; o >= 0; --o) {
            TvrObject* object = band->GetObject(o);
            if (ObjectRect(object).Inflated(3).Contains(APoint))
                return object;
        }
        if (it->Bar.Contains(APoint) || it->Body.Contains(APoint))
            return band;
    }
    if (FReport != nullptr) {
        const int count = std::min<int>(FReport->PageCount(), static_cast<int>(FPages.size()));
        for (int i = 0; i < count; ++i)
            if (FPages[i].Contains(APoint))
                return FReport->GetPage(i);
    }
    return nullptr;
}

// Only the lower edge of a body can be dragged. The pointer into FBands holds until the next
// Rebuild.
const TvrSurfaceBand* TvrDesignSurface::BandEdgeAt(TvrSurfacePoint APoint) const
{
    for (const TvrSurfaceBand& entry : FBands)
        if (APoint.X >= entry.Body.Left && APoint.X <= entry.Body.Right && std::fabs(APoint.Y - entry.Body.Bottom) <= 3)
            return &entry;
    return nullptr;
}

// A vertical guide is measured from the page's left edge, margin included, a horizontal one from
// the top of its band's body, and therefore spans only that band. False means that the page or
// band is not in the layout; the two points are then left unset.
bool TvrDesignSurface::GuideLine(const TvrGuide& AGuide, TvrSurfacePoint& AFrom, TvrSurfacePoint& ATo) const
{
    if (AGuide.Vertical) {
        const TvrSurfaceRect* page = LaidOutPage(AGuide.Page);
        if (page == nullptr)
            return false;
        const double x = page->Left + LengthToPixels(AGuide.Pos);
        AFrom = {x, page->Top};
        ATo = {x, page->Bottom};
        return true;
    }
    const TvrSurfaceBand* entry = FindSurfaceBand(AGuide.Band);
    if (entry == nullptr)
        return false;
    const double y = entry->Body.Top + LengthToPixels(AGuide.Pos);
    AFrom = {entry->Body.Left, y};
    ATo = {entry->Body.Right, y};
    return true;
}

int TvrDesignSurface::GuideAt(TvrSurfacePoint APoint) const
{
    // Later guides are tested first, so of two guides at the same place the newer one is caught.
    for (int i = static_cast<int>(FGuides.size()) - 1; i >= 0; --i) {
        TvrSurfacePoint from;
        TvrSurfacePoint to;
        if (!GuideLine(FGuides[i], from, to))
            continue;
        if (FGuides[i].Vertical) {
            if (std::fabs(APoint.X - from.X) <= 2 && APoint.Y >= from.Y && APoint.Y <= to.Y)
                return i;
        } else if (std::fabs(APoint.Y - from.Y) <= 2 && APoint.X >= from.X && APoint.X <= to.X) {
            return i;
        }
    }
    return -1;
}

TvrSurfaceCursor TvrDesignSurface::HandleCursor(int AHandle) const
{
    switch (AHandle) {
    case 0:
    case 4: return scSizeNWSE;
    case 1:
    case 5: return scSizeNS;
    case 2:
    case 6: return scSizeNESW;
    default: return scSizeWE;
    }
}

// Tests in the order in which MouseDown decides, so that the cursor announces what a press would
// do. An object lying over a band's edge shows the move cursor, because the press would take the
// object.
TvrSurfaceCursor TvrDesignSurface::CursorAt(TvrSurfacePoint APoint) const
{
    const int handle = HandleAt(APoint);
    if (handle >= 0)
        return HandleCursor(handle);
    const int guide = GuideAt(APoint);
    if (guide >= 0)
        return FGuides[guide].Vertical ? scSizeWE : scSizeNS;
    if (dynamic_cast<TvrObject*>(ElementAt(APoint)) != nullptr)
        return scMove;
    if (BandEdgeAt(APoint) != nullptr)
        return scSizeNS;
    return scDefault;
}

void TvrDesignSurface::UpdateCursor(TvrSurfacePoint APoint)
{
    TvrSurfaceCursor cursor = scDefault;
    // During a drag the cursor follows the mode and not what lies under the pointer, which can run
    // ahead of the snapped object. The rubber band has no cursor of its own and falls through to
    // the normal test.
    switch (FDragging ? FDragMode : sdmNone) {
    case sdmMove: cursor = scMove; break;
    case sdmResize: cursor = HandleCursor(FDragHandle); break;
    case sdmBandHeight: cursor = scSizeNS; break;
    case sdmGuide:
        cursor = FGuideIndex >= 0 && FGuideIndex < GuideCount() && FGuides[FGuideIndex].Vertical ? scSizeWE : scSizeNS;
        break;
    default: cursor = CursorAt(APoint); break;
    }
    // The host is called only for a real change, since this runs on each mouse move.
    if (cursor == FCursor)
        return;
    FCursor = cursor;
    if (FHost != nullptr)
        FHost->SurfaceCursor(cursor);
}

// ---- Guides and snapping ---------------------------------------------------------------

int TvrDesignSurface::AddGuide(bool AVertical, TvrPage* APage, TvrBand* ABand, TvrLength APos)
{
    // The band implies its page, so a caller may give the band alone. Positions below 0 become 0.
    if (APage == nullptr && ABand != nullptr)
        APage = ABand->Page();
    FGuides.push_back({AVertical, APage, ABand, std::max<TvrLength>(APos, 0)});
    Repaint();
    return static_cast<int>(FGuides.size()) - 1;
}

void TvrDesignSurface::ClearGuides()
{
    FGuides.clear();
    FGuideIndex = -1;
    Repaint();
}

TvrGuide TvrDesignSurface::Guide(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GuideCount())
        throw std::out_of_range("guide index out of range");
    return FGuides[AIndex];
}

// Rounds to the nearest multiple of the snap step, with exact halves going to the even multiple.
// With a step of 100, 150 becomes 200 and 250 becomes 200 as well. The step must not be 0, as it
// is the divisor.
TvrLength TvrDesignSurface::Snap(TvrLength AValue) const
{
    const TvrLength step = SnapStep();
    TvrLength q = AValue / step;
    TvrLength r = AValue % step;
    // Integer division rounds towards zero, so a negative value leaves a negative remainder. This
    // shifts it into the range from 0 up to the step: -30 with a step of 100 turns from 0 and -30
    // into -1 and 70, which then rounds up to 0.
    if (r < 0) {
        r += step;
        --q;
    }
    if (2 * r > step || (2 * r == step && q % 2 != 0))
        ++q;
    return q * step;
}

// Moves ALeft and ATop in place when an edge comes near a guide, and returns whether that
// happened. The left or top edge is tried first, the opposite one only if that misses. A size of 0
// makes both tests the same, which ResizeSelected uses to snap a single edge.
bool TvrDesignSurface::SnapToGuides(const TvrObject& AObject, TvrLength& ALeft, TvrLength& ATop, TvrLength AWidth, TvrLength AHeight) const
{
    // The catching distance is 5 pixels on the screen, so it shrinks in report lengths as the zoom
    // grows.
    const TvrLength t = PixelsToLength(5);
    const TvrBand* band = AObject.Band();
    const TvrPage* page = band != nullptr ? band->Page() : nullptr;
    bool applied = false;
    for (const TvrGuide& guide : FGuides) {
        if (guide.Vertical) {
            if (page == nullptr || guide.Page != page)
                continue;
            // Guides count from the paper's edge but objects from the content's, so the left
            // margin is taken off. A guide at 5000 with a margin of 1000 stands at 4000: an object
            // at 2510 with a width of 1500 ends at 4010 and, if that is near enough, moves to
            // 2500.
            const TvrLength x = guide.Pos - page->MarginLeft;
            if (std::llabs(ALeft - x) <= t) {
                ALeft = x;
                applied = true;
            } else if (std::llabs(ALeft + AWidth - x) <= t) {
                ALeft = x - AWidth;
                applied = true;
            }
        } else {
            if (band == nullptr || guide.Band != band)
                continue;
            const TvrLength y = guide.Pos;
            if (std::llabs(ATop - y) <= t) {
                ATop = y;
                applied = true;
            } else if (std::llabs(ATop + AHeight - y) <= t) {
                ATop = y - AHeight;
                applied = true;
            }
        }
    }
    return applied;
}

// ---- Mouse -----------------------------------------------------------------------------

void TvrDesignSurface::MouseDown(bool ALeftButton, TvrShiftState AShift, TvrSurfacePoint APoint)
{
    // An open text edit is accepted on any button and before the hit tests, because storing the
    // text may change the layout they read.
    EndTextEdit(true);
    if (!ALeftButton)
        return;
    FDragMoved = false;
    FDragStart = APoint;
    FDragPoint = APoint;
    FDragMode = sdmNone;

    // 1. A resize handle of the single selected object.
    const int handle = HandleAt(APoint);
    if (handle >= 0) {
        // The cast holds because HandleAt gives an index only when the primary element is an
        // object.
        const auto* object = static_cast<const TvrObject*>(FSelected);
        FDragMode = sdmResize;
        FDragHandle = handle;
        // The bounds at the press are kept, and each move is computed from them. Adding up snapped
        // steps from move to move would let small movements get lost.
        FDragLeft = object->Left();
        FDragTop = object->Top();
        FDragWidth = object->Width();
        FDragHeight = object->Height();
        FDragging = true;
        UpdateCursor(APoint);
        return;
    }
    // 2. The rulers pull out new guides.
    if (FShowRulers && FReport != nullptr) {
        const int count = std::min<int>(FReport->PageCount(), static_cast<int>(FPages.size()));
        for (int i = 0; i < count; ++i) {
            TvrPage* page = FReport->GetPage(i);
            const TvrSurfaceRect& rect = FPages[i];
            if (RulerTop(page).Contains(APoint)) {
                // The guide exists from the press on, and the drag only moves it. A plain click on
                // the ruler leaves none behind, because MouseUp drops a guide released there.
                FGuideIndex = AddGuide(true, page, nullptr, Snap(PixelsToLength(APoint.X - rect.Left)));
                FDragMode = sdmGuide;
                FDragging = true;
                return;
            }
            if (RulerLeft(page).Contains(APoint)) {
                for (const TvrSurfaceBand& entry : FBands) {
                    // A horizontal guide needs a band body at the height of the pointer. Beside a
                    // bar, a gap or a margin none is made, and the press goes on to the tests
                    // below.
                    if (entry.Band->Page() != page || APoint.Y < entry.Body.Top || APoint.Y > entry.Body.Bottom)
                        continue;
                    FGuideIndex = AddGuide(false, page, entry.Band, Snap(PixelsToLength(APoint.Y - entry.Body.Top)));
                    FDragMode = sdmGuide;
                    FDragging = true;
                    return;
                }
            }
        }
    }
    // 3. An existing guide.
    const int guide = GuideAt(APoint);
    if (guide >= 0) {
        FGuideIndex = guide;
        FDragMode = sdmGuide;
        FDragging = true;
        UpdateCursor(APoint);
        return;
    }
    // 4. Band edges, objects, everything else.
    TvrElement* hit = ElementAt(APoint);
    auto* hitObject = dynamic_cast<TvrObject*>(hit);
    const TvrSurfaceBand* edge = BandEdgeAt(APoint);
    const bool toggle = (AShift & (vssShift | vssCtrl)) != 0;
    // An object near the band's edge goes before the edge, so that it can still be moved from
    // there.
    if (edge != nullptr && hitObject == nullptr) {
        TvrBand* band = edge->Band;  // the owner may rebuild the layout while it hears of the selection
        SetSelected(band);
        FDragMode = sdmBandHeight;
        FDragBand = band;
        FDragHeight = band->Height();
        FDragging = true;
    } else if (hitObject != nullptr) {
        if (toggle) {
            // With Shift or Ctrl the click may take the object out of the selection. In that case
            // no drag starts, as the check of IsSelected below shows.
            ToggleSelection(hitObject);
        } else if (IsSelected(hitObject) && FSelection.size() > 1) {
            // A press on a member of a larger selection keeps the group, so that it can be dragged
            // as a whole, and makes this object the primary one, which the snapping follows.
            FSelected = hitObject;
            DoSelectionChanged();
        } else {
            SetSelected(hitObject);
        }
        FDragging = IsSelected(hitObject);
        if (FDragging) {
            FDragMode = sdmMove;
            FDragStarts.clear();
            // The starting positions of the whole group are recorded for MouseMove, which derives
            // each new position from them.
            for (TvrObject* object : SelectedObjects())
                FDragStarts[object] = {object->Left(), object->Top()};
        }
    } else {
        if (!toggle)
            SetSelected(hit);
        // Kept for MouseUp: a rubber band that catches no object selects this element again. It is
        // null when the press was outside the pages.
        FRubberElement = hit;
        FDragMode = sdmRubber;
        FDragging = true;
    }
    UpdateCursor(APoint);
}

void TvrDesignSurface::ResizeSelected(TvrSurfacePoint APoint)
{
    // The caller must have checked that the primary element is an object; MouseMove does so before
    // calling.
    auto* object = static_cast<TvrObject*>(FSelected);
    const TvrLength dx = PixelsToLength(APoint.X - FDragStart.X);
    const TvrLength dy = PixelsToLength(APoint.Y - FDragStart.Y);
    // The smallest size is 1 mm, but a line may shrink to 0, since a horizontal or vertical line
    // has no extent in one direction.
    const TvrLength m = dynamic_cast<TvrLineObject*>(object) != nullptr ? 0 : VrMmToLength(1);
    TvrLength left = FDragLeft;
    TvrLength top = FDragTop;
    TvrLength right = FDragLeft + FDragWidth;
    TvrLength bottom = FDragTop + FDragHeight;
    const int h = FDragHandle;
    // SnapToGuides works on both axes at once. The axis not being dragged gets this variable,
    // whose result is thrown away.
    TvrLength ignored = 0;
    // Each of the four blocks moves one edge, and a corner handle passes through two of them. The
    // opposite edge stays put: pulling the left edge beyond the right one stops it at the smallest
    // size before that edge and does not turn the object over.
    if (h == 0 || h == 6 || h == 7) {
        TvrLength v = Snap(FDragLeft + dx);
        SnapToGuides(*object, v, ignored, 0, 0);
        left = std::min(v, right - m);
    }
    if (h == 2 || h == 3 || h == 4) {
        TvrLength v = Snap(FDragLeft + FDragWidth + dx);
        SnapToGuides(*object, v, ignored, 0, 0);
        right = std::max(v, left + m);
    }
    if (h == 0 || h == 1 || h == 2) {
        TvrLength v = Snap(FDragTop + dy);
        SnapToGuides(*object, ignored, v, 0, 0);
        top = std::min(v, bottom - m);
    }
    if (h == 4 || h == 5 || h == 6) {
        TvrLength v = Snap(FDragTop + FDragHeight + dy);
        SnapToGuides(*object, ignored, v, 0, 0);
        bottom = std::max(v, top + m);
    }
    left = std::max<TvrLength>(left, 0);
    top = std::max<TvrLength>(top, 0);
    if (object->Band() != nullptr && object->Band()->Page() != nullptr)
        right = std::min(right, object->Band()->Page()->ContentWidth());
    const TvrLength width = right - left;
    const TvrLength height = bottom - top;
    // Without a change there is nothing to set, and FDragMoved stays as it was, so a press on a
    // handle alone does not count as a modification.
    if (left == object->Left() && top == object->Top() && width == object->Width() && height == object->Height())
        return;
    object->SetBounds(left, top, std::max(width, m), std::max(height, m));
    FDragMoved = true;
    Repaint();
}

void TvrDesignSurface::DragGuide(TvrSurfacePoint APoint)
{
    if (FGuideIndex < 0 || FGuideIndex >= GuideCount())
        return;
    TvrGuide& guide = FGuides[FGuideIndex];
    if (guide.Vertical) {
        const TvrSurfaceRect page = PageRect(guide.Page);
        guide.Pos = std::clamp<TvrLength>(Snap(PixelsToLength(APoint.X - page.Left)), 0,
            guide.Page != nullptr ? guide.Page->Width() : 0);
    } else {
        // A horizontal guide changes over to the band under the pointer, within the same page.
        // Over a bar or a gap it stays with its last band, and the clamping stops it at that
        // band's edge.
        for (const TvrSurfaceBand& entry : FBands)
            if (entry.Band->Page() == guide.Page && APoint.Y >= entry.Body.Top && APoint.Y <= entry.Body.Bottom) {
                guide.Band = entry.Band;
                break;
            }
        if (const TvrSurfaceBand* entry = FindSurfaceBand(guide.Band))
            guide.Pos = std::clamp<TvrLength>(Snap(PixelsToLength(APoint.Y - entry->Body.Top)), 0, guide.Band->Height());
    }
    FDragMoved = true;
    Repaint();
}

void TvrDesignSurface::MouseMove(TvrShiftState, TvrSurfacePoint APoint)
{
    UpdateCursor(APoint);
    if (!FDragging)
        return;
    switch (FDragMode) {
    case sdmMove: {
        auto* primary = dynamic_cast<TvrObject*>(FSelected);
        const auto start = primary != nullptr ? FDragStarts.find(primary) : FDragStarts.end();
        // The primary object sets the offset for the group. If it has no recorded start, there is
        // nothing to measure from.
        if (start == FDragStarts.end())
            break;
        TvrLength newLeft = Snap(PixelsToLength(APoint.X - FDragStart.X) + start->second.first);
        TvrLength newTop = Snap(PixelsToLength(APoint.Y - FDragStart.Y) + start->second.second);
        // Grid first, guides second: a guide near enough overrides the grid position.
        SnapToGuides(*primary, newLeft, newTop, primary->Width(), primary->Height());
        const TvrLength dx = newLeft - start->second.first;
        const TvrLength dy = newTop - start->second.second;
        // All objects get the primary one's offset, but each is held inside its own band and the
        // content width. At an edge the spacing can therefore close up: starts of 200 and 800
        // moved by -500 give 0 and 300. Dragging back restores it, because the starts are
        // unchanged.
        for (const auto& [object, origin] : FDragStarts) {
            const TvrBand* band = object->Band();
            const TvrLength maxLeft = band != nullptr && band->Page() != nullptr ? band->Page()->ContentWidth() - object->Width() : 0;
            const TvrLength maxTop = band != nullptr ? band->Height() - object->Height() : 0;
            const TvrLength left = SurfaceClamp(origin.first + dx, maxLeft);
            const TvrLength top = SurfaceClamp(origin.second + dy, maxTop);
            if (left != object->Left() || top != object->Top()) {
                object->SetBounds(left, top, object->Width(), object->Height());
                FDragMoved = true;
            }
        }
        if (FDragMoved)
            Repaint();
        break;
    }
    case sdmResize:
        if (dynamic_cast<TvrObject*>(FSelected) != nullptr)
            ResizeSelected(APoint);
        break;
    case sdmBandHeight:
        if (FDragBand != nullptr) {
            // A band cannot be dragged below 2 mm. Only FDragBand is kept for the drag, since the
            // Rebuild below replaces the layout entries; it is needed because all bands and pages
            // further down shift.
            const TvrLength height = std::max(VrMmToLength(2), Snap(PixelsToLength(APoint.Y - FDragStart.Y) + FDragHeight));
            if (height != FDragBand->Height()) {
                FDragBand->SetHeight(height);
                FDragMoved = true;
                Rebuild();
            }
        }
        break;
    case sdmRubber:
        FDragPoint = APoint;
        // Up to 3 pixels of movement still count as a click, so a slightly unsteady hand does not
        // start a rubber band.
        if (std::fabs(APoint.X - FDragStart.X) > 3 || std::fabs(APoint.Y - FDragStart.Y) > 3)
            FDragMoved = true;
        Repaint();
        break;
    case sdmGuide:
        DragGuide(APoint);
        break;
    case sdmNone:
        break;
    }
}

void TvrDesignSurface::MouseUp(bool, TvrShiftState AShift, TvrSurfacePoint APoint)
{
    const bool toggle = (AShift & (vssShift | vssCtrl)) != 0;
    if (FDragMode == sdmRubber && FDragMoved) {
        const TvrSurfaceRect area {std::min(FDragStart.X, APoint.X), std::min(FDragStart.Y, APoint.Y), std::max(FDragStart.X, APoint.X),
            std::max(FDragStart.Y, APoint.Y)};
        std::vector<TvrObject*> list;
        // With Shift or Ctrl the objects caught are added to those selected; otherwise they
        // replace them.
        if (toggle)
            list = SelectedObjects();
        for (const TvrSurfaceBand& entry : FBands)
            for (int o = 0; o < entry.Band->Count(); ++o) {
                TvrObject* object = entry.Band->GetObject(o);
                // Touching the area is enough, an object need not lie wholly inside. The search
                // keeps out those already in the list.
                if (ObjectRect(object).Inflated(1).Intersects(area) && std::find(list.begin(), list.end(), object) == list.end())
                    list.push_back(object);
            }
        // An empty rubber band falls back to the element under the press. With Shift or Ctrl it
        // leaves the selection alone.
        if (!list.empty())
            SelectObjects(list, nullptr);
        else if (!toggle)
            SetSelected(FRubberElement);
        // Selecting does not alter the report, so the flag is cleared to keep DoModified below
        // from being called. Guides are treated the same way.
        FDragMoved = false;
    } else if (FDragMode == sdmGuide && FGuideIndex >= 0 && FGuideIndex < GuideCount()) {
        const TvrGuide& guide = FGuides[FGuideIndex];
        const TvrSurfaceRect page = PageRect(guide.Page);
        bool drop = false;
        // Pulling a guide off the page removes it: a vertical one above the page or beyond its
        // sides, a horizontal one to the left, back towards its ruler. A horizontal guide also
        // goes when its band is no longer laid out.
        if (guide.Vertical)
            drop = APoint.Y < page.Top || APoint.X < page.Left || APoint.X > page.Right;
        else
            drop = APoint.X < page.Left || FindSurfaceBand(guide.Band) == nullptr;
        if (drop)
            FGuides.erase(FGuides.begin() + FGuideIndex);
        FDragMoved = false;
        Repaint();
    }
    // One notice for the whole gesture, not one for each mouse move.
    if (FDragging && FDragMoved)
        DoModified();
    FDragging = false;
    FDragMode = sdmNone;
    FDragBand = nullptr;
    FGuideIndex = -1;
    FRubberElement = nullptr;
    FDragStarts.clear();
    Repaint();
    UpdateCursor(APoint);
}

// ---- Alignment and nudging -------------------------------------------------------------

void TvrDesignSurface::SetClampedBounds(TvrObject& AObject, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    // Only the position is limited, not the size: an object wider than the content goes to 0 and
    // keeps its width. Without a band there is no room to place it in, and it goes to 0, 0.
    AWidth = std::max<TvrLength>(AWidth, 0);
    AHeight = std::max<TvrLength>(AHeight, 0);
    const TvrBand* band = AObject.Band();
    const TvrLength content = band != nullptr && band->Page() != nullptr ? band->Page()->ContentWidth() : 0;
    const TvrLength bandHeight = band != nullptr ? band->Height() : 0;
    AObject.SetBounds(SurfaceClamp(ALeft, content - AWidth), SurfaceClamp(ATop, bandHeight - AHeight), AWidth, AHeight);
}

bool TvrDesignSurface::CanAlign(TvrAlignMode AMode) const
{
    const size_t count = SelectedObjects().size();
    // Even spacing keeps the two outer objects and moves those between, so it needs at least
    // three. Aligning needs the reference and one other.
    return AMode == amSpaceH || AMode == amSpaceV ? count > 2 : count > 1;
}

void TvrDesignSurface::AlignSelection(TvrAlignMode AMode)
{
    if (!CanAlign(AMode))
        return;
    const std::vector<TvrObject*> objects = SelectedObjects();
    TvrObject* reference = dynamic_cast<TvrObject*>(FSelected);
    // The primary element may be outside the selection; the first selected object then serves as
    // the reference.
    if (reference == nullptr || !IsSelected(reference))
        reference = objects.front();
    if (AMode == amSpaceH || AMode == amSpaceV) {
        const bool horizontal = AMode == amSpaceH;
        auto pos = [horizontal](const TvrObject* AObject) { return horizontal ? AObject->Left() : AObject->Top(); };
        auto size = [horizontal](const TvrObject* AObject) { return horizontal ? AObject->Width() : AObject->Height(); };
        std::vector<TvrObject*> sorted = objects;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const TvrObject* A, const TvrObject* B) { return pos(A) < pos(B); });
        TvrLength total = 0;
        for (const TvrObject* object : sorted)
            total += size(object);
        const TvrObject* first = sorted.front();
        const TvrObject* last = sorted.back();
        // The free space between the outer edges is shared equally. With objects of size 100 at 0,
        // 150 and 500, the span is 600 and the gap (600 - 300) / 2 = 150, so the middle one moves
        // to 250. The gap is negative when the objects overlap.
        const TvrLength gap = (pos(last) + size(last) - pos(first) - total) / static_cast<TvrLength>(sorted.size() - 1);
        TvrLength at = pos(first);
        for (size_t i = 0; i < sorted.size(); ++i) {
            TvrObject* object = sorted[i];
            const TvrLength objectSize = size(object);
            // The first and last object stay where they are. What the integer division leaves over
            // therefore ends up in the last gap.
            if (i != 0 && i + 1 != sorted.size()) {
                if (horizontal)
                    SetClampedBounds(*object, at, object->Top(), object->Width(), object->Height());
                else
                    SetClampedBounds(*object, object->Left(), at, object->Width(), object->Height());
            }
            at += objectSize + gap;
        }
    } else {
        for (TvrObject* object : objects) {
            if (object == reference)
                continue;
            TvrLength left = object->Left();
            TvrLength top = object->Top();
            TvrLength width = object->Width();
            TvrLength height = object->Height();
            // Positions are relative to the band, so aligning tops across bands gives the same
            // distance from each band's top and not the same height on the surface.
            switch (AMode) {
            case amLeft: left = reference->Left(); break;
            case amCenterH: left = reference->Left() + (reference->Width() - width) / 2; break;
            case amRight: left = reference->Left() + reference->Width() - width; break;
            case amTop: top = reference->Top(); break;
            case amCenterV: top = reference->Top() + (reference->Height() - height) / 2; break;
            case amBottom: top = reference->Top() + reference->Height() - height; break;
            case amSameWidth: width = reference->Width(); break;
            case amSameHeight: height = reference->Height(); break;
            default: break;
            }
            SetClampedBounds(*object, left, top, width, height);
        }
    }
    Repaint();
    DoModified();
}

void TvrDesignSurface::NudgeSelection(TvrLength ADx, TvrLength ADy)
{
    const std::vector<TvrObject*> objects = SelectedObjects();
    if (objects.empty())
        return;
    // The offset is added without snapping, so an object off the grid keeps its distance from it.
    // Each object stops at its own band's limits.
    for (TvrObject* object : objects)
        SetClampedBounds(*object, object->Left() + ADx, object->Top() + ADy, object->Width(), object->Height());
    Repaint();
    DoModified();
}

// ---- Keys ------------------------------------------------------------------------------

void TvrDesignSurface::KeyDown(TvrKeyInput& AKey)
{
    // Combinations with Ctrl or Command go to the owner first. It signals that it used the key by
    // clearing both Key and Ch; otherwise the key continues below, so Ctrl with an arrow still
    // nudges.
    if (OnCommandKey && (AKey.Mods & (vssCtrl | vssCommand)) != 0) {
        OnCommandKey(AKey);
        if (AKey.Key == 0 && AKey.Ch == 0) {
            AKey.Handled = true;
            return;
        }
    }
    const TvrLength step = (AKey.Mods & vssShift) != 0 ? 5 * SnapStep() : SnapStep();
    switch (AKey.Key) {
    case vkLeft:
        NudgeSelection(-step, 0);
        AKey.ClearKey();
        break;
    case vkUp:
        NudgeSelection(0, -step);
        AKey.ClearKey();
        break;
    case vkRight:
        NudgeSelection(step, 0);
        AKey.ClearKey();
        break;
    case vkDown:
        NudgeSelection(0, step);
        AKey.ClearKey();
        break;
    case vkDelete:
        // Deleting is left to the owner, and the surface itself removes nothing. The key is used
        // up even without a handler.
        if (OnDeleteRequest)
            OnDeleteRequest();
        AKey.ClearKey();
        break;
    case vkF2:
        if (auto* text = dynamic_cast<TvrTextObject*>(FSelected))
            BeginTextEdit(text);
        AKey.ClearKey();
        break;
    default:
        break;
    }
}

// ---- Inline text -----------------------------------------------------------------------

double TvrDesignSurface::EditorFontPixels(const TvrTextObject& AObject) const
{
    // Points to pixels, 72 points being 96 pixels: 12 points at zoom 1 give 16. The limits keep
    // the editor readable: at zoom 0.25 the same text would be 4 pixels and is raised to 8.
    return std::clamp(AObject.FontSize * FZoom * 96.0 / 72.0, 8.0, 48.0);
}

void TvrDesignSurface::BeginTextEdit(TvrTextObject* AObject)
{
    // An earlier edit is stored first. This may change the layout, so the rectangle is read only
    // afterwards.
    EndTextEdit(true);
    if (AObject == nullptr || FReport == nullptr)
        return;
    const TvrSurfaceRect rect = ObjectRect(AObject);
    // ObjectRect gives a laid-out object at least one pixel each way, so an empty rectangle means
    // that its band is not on the surface.
    if (rect.IsEmpty())
        return;
    FEditObject = AObject;
    if (FHost != nullptr)
        FHost->OpenTextEditor({rect.Left, rect.Top, rect.Left + std::max(rect.Width(), 60.0), rect.Top + std::max(rect.Height(), 26.0)},
            EditorFontPixels(*AObject), AObject->Text());
}

void TvrDesignSurface::EditorKeyDown(TvrKeyInput& AKey)
{
    if (AKey.Key == vkEscape) {
        AKey.ClearKey();
        EndTextEdit(false);
    } else if (AKey.Key == vkReturn && (AKey.Mods & (vssCtrl | vssCommand)) != 0) {
        AKey.Clear();
        EndTextEdit(true);
    }
}

void TvrDesignSurface::EndTextEdit(bool AAccept)
{
    if (FEditObject == nullptr)
        return;
    TvrTextObject* object = FEditObject;
    // Cleared before the host is called: if closing the editor or the owner's handler leads back
    // here, the nested call returns at once and the text is not stored twice.
    FEditObject = nullptr;
    // Called for a discarded edit too, because this is also what closes the editor; the text is
    // then simply not used.
    const std::string text = FHost != nullptr ? FHost->CloseTextEditor() : std::string();
    // The object may have been deleted while it was edited: it is looked for among the
    // report's elements before anything reads through the pointer.
    const bool alive = FReport != nullptr && ReportElements().count(object) != 0;
    if (AAccept && alive && FHost != nullptr && FReport->FindElement(object->Name()) == object && text != object->Text()) {
        // An owner that sets OnTextEdited takes over the storing: the text is not set and
        // DoModified is not called here.
        if (OnTextEdited) {
            OnTextEdited(object, text);
        } else {
            object->SetText(text);
            DoModified();
        }
    }
    Repaint();
    if (FHost != nullptr)
        FHost->FocusSurface();
}

// Finds the band for the current selection: the selected band or the selected object's band, and
// otherwise the first master data band of the selected page, or of the report when no page is
// selected. Without one, the first band serves. A selected band that is not laid out gives null
// and no substitute.
TvrBand* TvrDesignSurface::TargetBand() const
{
    auto laidOut = [this](TvrBand* ABand) { return FindSurfaceBand(ABand) != nullptr; };
    if (auto* band = dynamic_cast<TvrBand*>(FSelected); band != nullptr)
        return laidOut(band) ? band : nullptr;
    if (auto* object = dynamic_cast<TvrObject*>(FSelected); object != nullptr)
        return laidOut(object->Band()) ? object->Band() : nullptr;
    const auto* page = dynamic_cast<TvrPage*>(FSelected);
    TvrBand* firstBand = nullptr;
    for (const TvrSurfaceBand& entry : FBands) {
        if (page != nullptr && entry.Band->Page() != page)
            continue;
        if (entry.Band->Kind() == bkMasterData)
            return entry.Band;
        if (firstBand == nullptr)
            firstBand = entry.Band;
    }
    return firstBand;
}

// The image belongs to the cache. The pointer is good only until the entry is removed, for
// instance by Rebuild after the object has been deleted.
const QImage* TvrDesignSurface::CachedImage(const TvrObject* AObject) const
{
    const auto it = FTextCache.find(AObject);
    return it == FTextCache.end() ? nullptr : &it->second->Bitmap;
}

// Returns false when nothing is cached for the object and then leaves the three output values as
// they were.
bool TvrDesignSurface::CacheEntry(const TvrObject* AObject, std::string& AKey, int& APixelWidth, int& APixelHeight) const
{
    const auto it = FTextCache.find(AObject);
    if (it == FTextCache.end())
        return false;
    AKey = it->second->Key;
    APixelWidth = it->second->Bitmap.width();
    APixelHeight = it->second->Bitmap.height();
    return true;
}

} // namespace velReport
