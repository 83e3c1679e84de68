#pragma once

// The design surface: every page of a report laid out one below the other, each band a
// labelled strip over a body as tall as the band, with rulers, grid dots, the objects as
// they print, guide lines, the selection and the rubber band; mouse and keys become edits
// of the report model, reported to the owner through its callbacks.
//
// TvrDesignSurface is the surface's whole logic in plain code: layout, geometry, hit tests,
// snapping, selection, gestures, alignment, keys and the inline editor's life. It is driven
// with points in surface pixels (96 per inch times the zoom) and keys of its own, and
// reaches its window only through IvrSurfaceHost, so every rule is testable without one.
// Paint draws it with a QPainter onto whatever the host hands over; the objects' contents
// come from a per-object image cache made at the canvas's pixel ratio.
//
// TvrDesignSurfaceWidget (SurfaceWidget.h) is the focusable Qt control over it.
//
// UI thread only; the surface keeps pointers into the report it is bound to and expects a
// Rebuild after every change of pages, bands or band heights.

#include "velReport/Document/Report.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QImage;
class QPainter;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

struct TvrSurfacePoint {
    double X = 0;
    double Y = 0;
};

struct TvrSurfaceRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TvrSurfacePoint APoint) const
    {
        return APoint.X >= Left && APoint.X <= Right && APoint.Y >= Top && APoint.Y <= Bottom;
    }
    TvrSurfaceRect Inflated(double ADelta) const { return {Left - ADelta, Top - ADelta, Right + ADelta, Bottom + ADelta}; }
    bool Intersects(const TvrSurfaceRect& AOther) const
    {
        return Left < AOther.Right && AOther.Left < Right && Top < AOther.Bottom && AOther.Top < Bottom;
    }
    bool operator==(const TvrSurfaceRect&) const = default;
};

struct TvrSurfaceColors {
    TvrColor Background = 0xFFD9DEE5u;
    TvrColor Paper = 0xFFFFFFFFu;
    TvrColor BandBar = 0xFFDCE8F4u;
    TvrColor BandBarText = 0xFF1F3550u;
    TvrColor Guide = 0xFFB8C2CEu;
    TvrColor Accent = 0xFF1264A3u;
};

// Guide lines have one colour of their own whatever the palette.
inline constexpr TvrColor VrGuideLineColor = 0xFF00A3D9u;

struct TvrSurfaceBand {
    TvrBand* Band = nullptr;
    TvrSurfaceRect Bar;   // the 15 px caption strip above the band
    TvrSurfaceRect Body;  // the band's area, as tall as the band
};

// A guide line of the surface (never stored in the report). Pos is a report length: for a
// vertical guide from the page's left paper edge, for a horizontal one from the top of its
// band's body.
struct TvrGuide {
    bool Vertical = false;
    TvrPage* Page = nullptr;
    TvrBand* Band = nullptr;
    TvrLength Pos = 0;
};

enum TvrSurfaceDragMode : uint8_t { sdmNone, sdmMove, sdmResize, sdmBandHeight, sdmRubber, sdmGuide };
enum TvrSurfaceCursor : uint8_t { scDefault, scMove, scSizeNS, scSizeWE, scSizeNWSE, scSizeNESW };
enum TvrAlignMode : uint8_t {
    amLeft, amCenterH, amRight, amTop, amCenterV, amBottom, amSameWidth, amSameHeight, amSpaceH, amSpaceV
};

// Modifier keys of a mouse or key event.
using TvrShiftState = uint8_t;
inline constexpr TvrShiftState vssShift = 1;
inline constexpr TvrShiftState vssCtrl = 2;
inline constexpr TvrShiftState vssAlt = 4;
inline constexpr TvrShiftState vssCommand = 8;

// Key codes the surface knows (the virtual-key numbers of the keys).
inline constexpr int vkTab = 9;
inline constexpr int vkReturn = 13;
inline constexpr int vkEscape = 27;
inline constexpr int vkLeft = 37;
inline constexpr int vkUp = 38;
inline constexpr int vkRight = 39;
inline constexpr int vkDown = 40;
inline constexpr int vkDelete = 46;
inline constexpr int vkF2 = 113;

// A key press on its way through the surface. Key and Ch are in/out: whoever handles the
// key clears Key (and Ch where it takes the character too); Handled is set with it, so a key
// cleared by the owner's callback stays handled when it comes back.
struct TvrKeyInput {
    int Key = 0;
    char32_t Ch = 0;
    TvrShiftState Mods = 0;
    bool Handled = false;

    void Clear()
    {
        Key = 0;
        Ch = 0;
        Handled = true;
    }
    void ClearKey()
    {
        Key = 0;
        Handled = true;
    }
};

// What the surface asks of the control it lives in.
class IvrSurfaceHost {
public:
    virtual ~IvrSurfaceHost() = default;
    virtual void SurfaceRepaint() = 0;
    virtual void SurfaceResize(double AWidth, double AHeight) = 0;
    virtual void SurfaceCursor(TvrSurfaceCursor ACursor) = 0;
    // Opens the inline editor over ARect (surface pixels) with a font of AFontPixels and the
    // text, focused with all of it selected.
    virtual void OpenTextEditor(const TvrSurfaceRect& ARect, double AFontPixels, const std::string& AText) = 0;
    // Gives the editor's text back, detaches its handlers, hides it and queues its deletion
    // (this often runs inside the editor's own event handlers).
    virtual std::string CloseTextEditor() = 0;
    // Takes the keyboard focus back when the control can have it.
    virtual void FocusSurface() = 0;
};

class TvrDesignSurface {
public:
    using TvrSurfaceElementEvent = std::function<void(TvrElement* AElement)>;
    using TvrNotifyEvent = std::function<void()>;
    using TvrTextEditedEvent = std::function<void(TvrTextObject* AObject, const std::string& ANewText)>;
    using TvrKeyEvent = std::function<void(TvrKeyInput& AKey)>;

    explicit TvrDesignSurface(IvrSurfaceHost* AHost = nullptr);
    ~TvrDesignSurface();
    TvrDesignSurface(const TvrDesignSurface&) = delete;
    TvrDesignSurface& operator=(const TvrDesignSurface&) = delete;

    void SetHost(IvrSurfaceHost* AHost) { FHost = AHost; }

    // ---- Binding, options, layout ----
    TvrReport* Report() const { return FReport; }
    // Closes an open editor without applying it, empties the cache, the selection and the
    // guides, binds the report (not owned) and rebuilds.
    void SetReport(TvrReport* AReport);
    float Zoom() const { return FZoom; }
    // Ignored within 0.001 of the current zoom; limited to 0.25 .. 4.
    void SetZoom(float AZoom);
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool AValue);
    bool ShowRulers() const { return FShowRulers; }
    void SetShowRulers(bool AValue);
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool AValue) { FSnapToGrid = AValue; }
    TvrLength GridSize() const { return FGridSize; }
    // Values below 100 micrometres are ignored.
    void SetGridSize(TvrLength AValue);
    const TvrSurfaceColors& Colors() const { return FColors; }
    void ApplyColors(const TvrSurfaceColors& AColors);
    // The catalogue of the band captions' texts (none: German); not owned.
    void SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog);

    // Lays out pages and bands, sizes the surface, prunes the cache and repaints.
    void Rebuild();
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    const std::vector<TvrSurfaceBand>& Bands() const { return FBands; }
    const std::vector<TvrSurfaceRect>& Pages() const { return FPages; }

    // ---- Geometry (empty rectangles for what is not laid out) ----
    double LengthToPixels(TvrLength ALength) const;
    TvrLength PixelsToLength(double APixels) const;
    const TvrSurfaceBand* FindSurfaceBand(const TvrBand* ABand) const;
    TvrSurfaceRect ObjectRect(const TvrObject* AObject) const;
    TvrSurfaceRect ElementBounds(const TvrElement* AElement) const;
    TvrSurfaceRect PageRect(const TvrPage* APage) const;
    TvrSurfaceRect RulerTop(const TvrPage* APage) const;
    TvrSurfaceRect RulerLeft(const TvrPage* APage) const;
    // The ruler steps at the current zoom, in millimetres: ticks and labels.
    int RulerTickStep() const;
    int RulerLabelStep() const;
    // The caption of a band's bar.
    std::string BandCaption(const TvrBand& ABand) const;

    // ---- Selection ----
    TvrElement* Selected() const { return FSelected; }
    void SetSelected(TvrElement* AElement);
    void SelectObjects(const std::vector<TvrObject*>& AObjects, TvrObject* APrimary);
    void ToggleSelection(TvrObject* AObject);
    bool IsSelected(const TvrElement* AElement) const;
    std::vector<TvrObject*> SelectedObjects() const;
    void SelectAllObjects();
    // std::out_of_range outside the list.
    TvrElement* GetSelectionItem(int AIndex) const;
    int SelectionCount() const { return static_cast<int>(FSelection.size()); }

    // ---- Hit tests, cursors ----
    TvrSurfacePoint HandlePoint(int AIndex) const;
    int HandleAt(TvrSurfacePoint APoint) const;
    TvrElement* ElementAt(TvrSurfacePoint APoint) const;
    const TvrSurfaceBand* BandEdgeAt(TvrSurfacePoint APoint) const;
    int GuideAt(TvrSurfacePoint APoint) const;
    TvrSurfaceCursor CursorAt(TvrSurfacePoint APoint) const;
    TvrSurfaceCursor Cursor() const { return FCursor; }

    // ---- Guides ----
    int AddGuide(bool AVertical, TvrPage* APage, TvrBand* ABand, TvrLength APos);
    void ClearGuides();
    int GuideCount() const { return static_cast<int>(FGuides.size()); }
    // std::out_of_range outside the list.
    TvrGuide Guide(int AIndex) const;
    // The guide's line in surface pixels; false when its page or band is not laid out.
    bool GuideLine(const TvrGuide& AGuide, TvrSurfacePoint& AFrom, TvrSurfacePoint& ATo) const;

    // ---- Snapping ----
    TvrLength SnapStep() const { return FSnapToGrid ? FGridSize : 100; }
    // The nearest multiple of the snap step, halves to the even multiple.
    TvrLength Snap(TvrLength AValue) const;
    bool SnapToGuides(const TvrObject& AObject, TvrLength& ALeft, TvrLength& ATop, TvrLength AWidth, TvrLength AHeight) const;

    // ---- Mouse (left button only starts gestures) ----
    void MouseDown(bool ALeftButton, TvrShiftState AShift, TvrSurfacePoint APoint);
    void MouseMove(TvrShiftState AShift, TvrSurfacePoint APoint);
    void MouseUp(bool ALeftButton, TvrShiftState AShift, TvrSurfacePoint APoint);
    TvrSurfaceDragMode DragMode() const { return FDragMode; }
    bool Dragging() const { return FDragging; }

    // ---- Alignment, keys, inline text ----
    bool CanAlign(TvrAlignMode AMode) const;
    void AlignSelection(TvrAlignMode AMode);
    void NudgeSelection(TvrLength ADx, TvrLength ADy);
    void KeyDown(TvrKeyInput& AKey);
    void BeginTextEdit(TvrTextObject* AObject);
    void EndTextEdit(bool AAccept);
    bool IsEditingText() const { return FEditObject != nullptr; }
    TvrTextObject* EditObject() const { return FEditObject; }
    // The editor's keys: Esc cancels, Ctrl+Enter commits, everything else is the editor's.
    void EditorKeyDown(TvrKeyInput& AKey);
    // Focus left the editor: commit.
    void EditorExit() { EndTextEdit(true); }
    // The editor's font size in pixels for a text object at the current zoom.
    double EditorFontPixels(const TvrTextObject& AObject) const;
    TvrBand* TargetBand() const;

    // ---- Painting ----
    // Everything in the rectangle AClip (surface pixels) at AOpacity; ACanvasScale is the
    // canvas's device pixels per surface pixel (<= 0 counts as 1).
    void Paint(QPainter& APainter, const TvrSurfaceRect& AClip, double AOpacity, double ACanvasScale);
    // Cached object images: count, the key and pixel size of an object's entry (false when
    // it has none), and how many images were made so far.
    int CacheCount() const { return static_cast<int>(FTextCache.size()); }
    bool CacheEntry(const TvrObject* AObject, std::string& AKey, int& APixelWidth, int& APixelHeight) const;
    int RenderCount() const { return FRenderCount; }
    // The object's cached image, nullptr when it has none.
    const QImage* CachedImage(const TvrObject* AObject) const;

    // Owner callbacks.
    TvrSurfaceElementEvent OnSelectionChanged;
    TvrNotifyEvent OnModified;
    TvrNotifyEvent OnDeleteRequest;
    TvrTextEditedEvent OnTextEdited;
    TvrKeyEvent OnCommandKey;

private:
    struct TTextCacheEntry;

    void Repaint();
    void DoSelectionChanged();
    void DoModified();
    void UpdateCursor(TvrSurfacePoint APoint);
    TvrSurfaceCursor HandleCursor(int AHandle) const;
    void ResizeSelected(TvrSurfacePoint APoint);
    void DragGuide(TvrSurfacePoint APoint);
    void SetClampedBounds(TvrObject& AObject, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight);
    void PruneTextCache();
    void PruneSelection(const std::set<const TvrElement*>& AElements);
    std::set<const TvrElement*> ReportElements() const;
    const TvrSurfaceRect* LaidOutPage(const TvrPage* APage) const;

    void PaintRulers(QPainter& APainter, double AOpacity);
    void PaintGrid(QPainter& APainter, const TvrSurfaceRect& ABody, double AOpacity);
    void PaintGuides(QPainter& APainter);
    void PaintSelection(QPainter& APainter);
    void PaintObject(QPainter& APainter, const TvrObject& AObject, const TvrSurfaceRect& ARect, double AOpacity);
    void PaintTextCached(QPainter& APainter, const TvrTextObject& AObject, const TvrSurfaceRect& AInner, double AOpacity);
    void PaintImageCached(QPainter& APainter, const TvrImageObject& AObject, const TvrSurfaceRect& ARect, double AOpacity);
    void PaintItemsCached(QPainter& APainter, const TvrObject& AObject, const TvrSurfaceRect& ARect, double AOpacity);
    void PaintInheritedMark(QPainter& APainter, const TvrSurfaceRect& ARect, double AOpacity);
    double ScaledLength() const;
    const TTextCacheEntry* FindCacheEntry(const TvrObject* AObject, const std::string& AKey) const;
    const TTextCacheEntry* StoreCacheEntry(const TvrObject* AObject, std::string AKey, QImage ABitmap);

    IvrSurfaceHost* FHost = nullptr;
    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    TvrReport* FReport = nullptr;
    float FZoom = 1;
    TvrElement* FSelected = nullptr;
    std::vector<TvrElement*> FSelection;
    TvrSurfaceColors FColors;
    std::vector<TvrSurfaceBand> FBands;
    std::vector<TvrSurfaceRect> FPages;
    double FWidth = 800;
    double FHeight = 1100;
    bool FDragging = false;
    bool FDragMoved = false;
    TvrSurfacePoint FDragStart;
    TvrSurfacePoint FDragPoint;
    TvrLength FDragLeft = 0;
    TvrLength FDragTop = 0;
    TvrLength FDragWidth = 0;
    TvrLength FDragHeight = 0;
    TvrSurfaceDragMode FDragMode = sdmNone;
    int FDragHandle = 0;
    TvrBand* FDragBand = nullptr;
    std::map<TvrObject*, std::pair<TvrLength, TvrLength>> FDragStarts;
    TvrElement* FRubberElement = nullptr;
    std::vector<TvrGuide> FGuides;
    int FGuideIndex = -1;
    bool FShowRulers = true;
    bool FShowGrid = true;
    bool FSnapToGrid = true;
    TvrLength FGridSize = 2500;
    TvrTextObject* FEditObject = nullptr;
    TvrSurfaceCursor FCursor = scDefault;
    std::map<const TvrObject*, std::unique_ptr<TTextCacheEntry>> FTextCache;
    double FCanvasScale = 1;
    int FRenderCount = 0;
};

// Bob Jenkins' lookup3 hash (hashlittle) of the bytes with the initial value.
uint32_t VrHashLittle(const void* AKey, size_t ALength, uint32_t AInitval);

} // namespace velReport
