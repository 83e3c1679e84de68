#pragma once

// The calendar surface: a self-painted view of appointments in one of five views (day,
// working week, week, six-week month grid, fourteen-day schedule). It never reads the
// store: its owner hands it calendars and appointments, sets date and view, and listens
// to its events. Every pane of the calendar board is one surface.
//
// Times: the surface treats StartUtc and EndUtc as wall-clock times of the local zone.
// The owner converts timed appointments to local time before handing them over (all-day
// ones unchanged) and converts the times of OnAppointmentMove back.
//
// Layout and painting share one pass (RunPass): without a painter it only rebuilds the
// hit list, so geometry, hit testing and drags are testable without drawing.

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace Velmora::UI {

enum TVelCalendarViewMode : uint8_t { vcvmDay, vcvmWorkWeek, vcvmWeek, vcvmMonth, vcvmSchedule };

using TVelAppointmentMoveEvent = std::function<void(QObject* ASender, const Domain::TAppointment& AAppointment,
    Core::TDateTime ANewStartUtc, Core::TDateTime ANewEndUtc)>;

// Colours and fonts the active style may set for the calendar views ("velcalendarstyle");
// a missing entry leaves the view's own value.
struct TVelCalendarStyle {
    std::optional<uint32_t> Surface, Secondary, Text, MutedText, Line, Selected, Hover, Accent, Free,
        WorkingElsewhere, Tentative, OutOfOffice, AppointmentLightText, AppointmentDarkText, NowLine;
    std::optional<float> SmallFontSize, BodyFontSize, HeaderFontSize, TitleFontSize;
    // With the body font: its family, used when not blank.
    std::string BodyFontFamily;
    // The compact calendar's day font ("compactfont"); size 0 when the style has none.
    std::string CompactFontFamily;
    float CompactFontSize = 0;
};

// Calendar helpers on the surface's day-count timeline (local wall clock).
namespace CalendarDates {
// Whole days since 1899-12-30.
int64_t DayNumber(Core::TDateTime AValue);
Core::TDateTime FromDayNumber(int64_t ADay);
// Monday 1 … Sunday 7.
int DayOfWeek(Core::TDateTime AValue);
Core::TDateTime MondayOf(Core::TDateTime AValue);
// Hours × 60 + minutes; seconds ignored.
int MinutesOfDay(Core::TDateTime AValue);
// The patterns d, dd, ddd, dddd, m, mm, mmm, mmmm, yyyy, hh, nn with the default locale's
// names; other characters stand as they are.
std::string FormatDate(std::string_view APattern, Core::TDateTime AValue);
// The machine's local wall-clock time now.
Core::TDateTime LocalNow();
}

class TVelCalendarSurface : public QWidget {
public:
    struct TAppointmentHit {
        int32_t AppointmentIndex = -1;
        QRectF Bounds;
    };

    explicit TVelCalendarSurface(QWidget* AParent = nullptr);

    void ApplyPalette(uint32_t ASurfaceColor, uint32_t ASecondaryColor, uint32_t ATextColor, uint32_t AMutedTextColor,
        uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor);
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog);
    // The active style's overrides; read again at every pass and after ApplyPalette.
    void SetStyle(const TVelCalendarStyle& AStyle);
    void SetCalendars(const std::vector<Domain::TMailCalendar>& ACalendars);
    void SetAppointments(const std::vector<Domain::TAppointment>& AAppointments);
    void SetBaseDate(Core::TDateTime AValue);
    void SetViewMode(TVelCalendarViewMode AValue);
    void SetSelectedDateTime(Core::TDateTime AValue);
    void SetScrollOffset(float AValue);
    void RefreshCurrentTime();
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) const;
    // "Now" in local wall-clock time; tests fix it.
    void SetClock(std::function<Core::TDateTime()> AClock);

    Core::TDateTime BaseDate() const { return FBaseDate; }
    TVelCalendarViewMode ViewMode() const { return FViewMode; }
    Core::TDateTime SelectedDateTime() const { return FSelectedDateTime; }
    float ScrollOffset() const { return FScrollOffset; }
    int32_t SelectedAppointmentIndex() const { return FSelectedAppointmentIndex; }
    const std::vector<Domain::TAppointment>& Appointments() const { return FAppointments; }
    uint32_t AccentColor() const { return FAccentColor; }
    uint32_t SecondaryColor() const { return FSecondaryColor; }
    uint32_t LineColor() const { return FLineColor; }

    // Geometry.
    Core::TDateTime RangeStart() const;
    int DayCount() const;
    float AllDayBandHeight() const;
    float GridTop() const { return 56 + AllDayBandHeight(); }
    float MaxScrollOffset() const;
    uint32_t AppointmentColor(const Domain::TAppointment& AAppointment) const;
    uint32_t ReadableTextColor(uint32_t ABackground) const;
    bool IsAppointmentReadOnly(int32_t AIndex) const;
    Core::TDateTime DateTimeAtPoint(float AX, float AY, Core::TDateTime ATimeSource) const;

    // The hit list of the last pass, in drawing order.
    void UpdateLayout() { RunPass(nullptr); }
    int32_t HitTest(float AX, float AY) const;
    bool TryGetHitBounds(int32_t AIndex, QRectF& ABounds) const;
    const std::vector<TAppointmentHit>& HitItems() const { return FHitItems; }
    int HitItemCount() const { return FHitItemCount; }
    // Paints counted since creation (a probe for tests).
    int RepaintRequests() const { return FRepaintRequests; }

    // The text shortened with "…" to fit AWidth in AFont.
    static std::string FitText(std::string_view AText, float AWidth, const QFont& AFont);

    std::function<void(QObject*)> OnSelectionChanged;
    std::function<void(QObject*)> OnScrollChanged;
    std::function<void(QObject*)> OnOpenItem;
    TVelAppointmentMoveEvent OnAppointmentMove;

    // Drag steps, public for the board and for tests.
    void SelectAt(float AX, float AY);
    void BeginAppointmentDrag(int32_t AIndex, QPointF APoint, bool AResize);
    void UpdateAppointmentDrag(float AX, float AY);
    bool EndAppointmentDrag(Domain::TAppointment& AAppointment, Core::TDateTime& ANewStart, Core::TDateTime& ANewEnd);
    bool DragArmed() const { return FDragAppointmentIndex >= 0; }
    bool Dragging() const { return FDraggingAppointment; }
    bool Resizing() const { return FResizingAppointment; }

    QSize sizeHint() const override { return { 720, 560 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void ApplyStyleColors();
    void Repaint();
    void ResetDrag();
    std::string Text(std::string_view AKey, std::string_view AFallback) const;
    bool BelongsToDay(const Domain::TAppointment& AAppointment, int64_t ADay) const;
    bool IsTimeGridView() const { return FViewMode != vcvmMonth && FViewMode != vcvmSchedule; }
    float ColumnWidth() const;
    float MonthRowHeight() const;
    Core::TDateTime Today() const;
    void AddHit(int32_t AIndex, const QRectF& ABounds);
    void RunPass(QPainter* APainter);
    void PassTimeGrid(QPainter* APainter);
    void PassMonth(QPainter* APainter);
    void PassSchedule(QPainter* APainter);
    QFont Font(float ASize, bool ABold) const;

    std::vector<Domain::TAppointment> FAppointments;
    std::vector<Domain::TMailCalendar> FCalendars;
    TVelCalendarViewMode FViewMode = vcvmMonth;
    Core::TDateTime FBaseDate;
    Core::TDateTime FSelectedDateTime;
    int32_t FSelectedAppointmentIndex = -1;
    float FScrollOffset = 336;
    std::vector<TAppointmentHit> FHitItems;
    int FHitItemCount = 0;
    uint32_t FSurfaceColor = 0xFFFFFFFF;
    uint32_t FSecondaryColor = 0xFFF7F9FC;
    uint32_t FTextColor = 0xFF1F1F1F;
    uint32_t FMutedTextColor = 0xFF666666;
    uint32_t FLineColor = 0xFFE1E1E1;
    uint32_t FSelectedColor = 0xFFCFE8F6;
    uint32_t FHoverColor = 0xFFE5F3FB;
    uint32_t FAccentColor = 0xFF2B579A;
    uint32_t FFreeColor = 0xFF548235;
    uint32_t FWorkingElsewhereColor = 0xFF007C7C;
    uint32_t FTentativeColor = 0xFF8A6900;
    uint32_t FOutOfOfficeColor = 0xFF68478A;
    uint32_t FAppointmentLightTextColor = 0xFFFFFFFF;
    uint32_t FAppointmentDarkTextColor = 0xFF14263B;
    uint32_t FNowLineColor = 0x8CC9343E;
    std::string FFontFamily = "Tervane Sans";
    float FSmallFontSize = 10;
    float FBodyFontSize = 11;
    float FHeaderFontSize = 12;
    float FTitleFontSize = 13;
    const Core::TVelmoraLocalizationCatalog* FLocalizationCatalog = nullptr;
    TVelCalendarStyle FStyle;
    std::function<Core::TDateTime()> FClock;
    int32_t FDragAppointmentIndex = -1;
    QPointF FDragOrigin;
    Core::TDateTime FDragAnchorDateTime;
    Domain::TAppointment FDragOriginalAppointment;
    bool FDraggingAppointment = false;
    bool FResizingAppointment = false;
    int FRepaintRequests = 0;
};

}
