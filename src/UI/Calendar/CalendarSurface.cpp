/*
 * Draws a calendar as a time grid, a month or a 14-day schedule, and turns mouse and keyboard
 * input into selections and proposed moves. RunPass walks the current view's layout, painting only
 * when it has a painter but recording hit rectangles either way, and the mouse handlers look up
 * appointments in those rectangles. Selection, hits and drag all refer to positions in
 * FAppointments, so replacing that list means resetting the drag and finding the selection again
 * by Id. Appointment times are compared directly with FClock, local time by default, so they must
 * arrive already converted. A drag changes the list entry only as a preview; the result goes out
 * through OnAppointmentMove.
 */
#include "UI/Calendar/CalendarSurface.h"

#include "Core/Localization.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/ListText.h"
#include "UI/Views/Theme.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

using Core::TDateTime;
using Domain::TAppointment;

namespace {

constexpr float AxisWidth = 58;
constexpr float HeaderHeight = 56;
// One slot is half an hour, so 48 slots of 24 px make up the DayHeight of 1152. MinutesToPixels
// and DateTimeAtPoint convert with the slot height while MaxScrollOffset uses the day height, so
// the two constants must change together.
constexpr float SlotHeight = 24;
constexpr float DayHeight = 1152;
constexpr float MonthHeaderHeight = 29;
constexpr float ScheduleHeaderHeight = 34;
constexpr float ScheduleRowHeight = 48;
constexpr int ScheduleDays = 14;
constexpr int64_t MsPerMinute = 60'000;
constexpr int64_t MsPerSecond = 1'000;

QColor Argb(uint32_t AValue) { return QColor::fromRgba(AValue); }

QString Q(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

// Minutes of a time of day as a distance below the top of slot 0.
float MinutesToPixels(int AMinutes) { return static_cast<float>(AMinutes) * SlotHeight / 30.0f; }

// A solid stroke; horizontal and vertical lines sit on the pixel centre.
void DrawLine(QPainter& APainter, QPointF AFrom, QPointF ATo, uint32_t AColor, float AThickness,
    Qt::PenStyle AStyle = Qt::SolidLine)
{
    // With antialiasing, a 1 px stroke centred on a whole coordinate would smear over two pixel
    // rows. Taking the floor and adding a half puts y = 56.3 at 56.5, which fills one row exactly.
    // Slanted lines keep their end points.
    if (AFrom.y() == ATo.y()) {
        const double y = std::floor(AFrom.y()) + 0.5;
        AFrom.setY(y);
        ATo.setY(y);
    } else if (AFrom.x() == ATo.x()) {
        const double x = std::floor(AFrom.x()) + 0.5;
        AFrom.setX(x);
        ATo.setX(x);
    }
    QPen pen(Argb(AColor), AThickness, AStyle, Qt::FlatCap);
    APainter.setPen(pen);
    APainter.drawLine(AFrom, ATo);
}

// Neighbouring cells compute their common edge from the same product, and DrawLine rounds it the
// same way for both. The second stroke therefore covers the first instead of making the grid line
// look double.
void DrawOutline(QPainter& APainter, const QRectF& ARect, uint32_t AColor)
{
    DrawLine(APainter, ARect.topLeft(), ARect.topRight(), AColor, 1);
    DrawLine(APainter, ARect.bottomLeft(), ARect.bottomRight(), AColor, 1);
    DrawLine(APainter, ARect.topLeft(), ARect.bottomLeft(), AColor, 1);
    DrawLine(APainter, ARect.topRight(), ARect.bottomRight(), AColor, 1);
}

void FillRect(QPainter& APainter, const QRectF& ARect, uint32_t AColor, float ARadius = 0)
{
    // The pen is still set from the last line or text drawn, so without NoPen each filled area
    // would get an outline in that colour.
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(Argb(AColor));
    if (ARadius > 0)
        APainter.drawRoundedRect(ARect, ARadius, ARadius);
    else
        APainter.drawRect(ARect);
}

void StrokeRounded(QPainter& APainter, const QRectF& ARect, uint32_t AColor, float AThickness, float ARadius)
{
    APainter.setPen(QPen(Argb(AColor), AThickness));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRoundedRect(ARect, ARadius, ARadius);
}

enum TTextWrap : uint8_t { twSingleLine, twWordWrap };

void DrawText(QPainter& APainter, const QRectF& ARect, const std::string& AText, const QFont& AFont, uint32_t AColor,
    Qt::Alignment AAlignment, TTextWrap AWrap = twSingleLine)
{
    // Columns can be narrower than the margins the passes subtract, which gives a width of zero or
    // less; there is nothing to draw then.
    if (ARect.width() <= 0 || ARect.height() <= 0)
        return;
    APainter.setFont(AFont);
    APainter.setPen(Argb(AColor));
    // Save and restore enclose only the clip, so it does not carry over to later drawing. Font and
    // pen are set before the save and stay on the painter, which is why the other helpers set
    // their own pen.
    APainter.save();
    APainter.setClipRect(ARect, Qt::IntersectClip);
    const int flags = static_cast<int>(AAlignment) | (AWrap == twWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    APainter.drawText(ARect, flags, Q(AText));
    APainter.restore();
}

// The first ACount characters (code points) of a text.
std::string FirstCharacters(const std::string& AText, int ACount)
{
    // Counting code points rather than UTF-16 units or bytes keeps an umlaut or a character beyond
    // the basic plane whole: "Montag" cut to 2 gives "Mo".
    const QList<uint> points = Q(AText).toUcs4();
    if (points.size() <= ACount)
        return AText;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), ACount).toStdString();
}

// Text of nothing but blanks comes back empty, which callers use as their test for a missing
// location or font family.
std::string Trimmed(std::string_view AText)
{
    const size_t first = AText.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = AText.find_last_not_of(" \t\r\n");
    return std::string(AText.substr(first, last - first + 1));
}

std::string LineBreaksToSpaces(std::string_view AText)
{
    std::string result(AText);
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = ' ';
    return result;
}

}

namespace CalendarDates {

// Rounds down for negative values too, where plain division would round towards zero. One
// millisecond before the epoch gives day -1, and exactly one day before it gives -1 as well, so a
// day always starts at its midnight.
int64_t DayNumber(TDateTime AValue)
{
    const int64_t ms = AValue.MillisecondsSinceEpoch();
    return ms >= 0 ? ms / TDateTime::MsPerDay : -((-ms + TDateTime::MsPerDay - 1) / TDateTime::MsPerDay);
}

// The inverse of DayNumber for midnights. Calling it on DayNumber of a value is how this code cuts
// off the time of day.
TDateTime FromDayNumber(int64_t ADay) { return TDateTime().AddDays(ADay); }

// Counts from 1 for Monday to 7 for Sunday, as QLocale::dayName expects. Day 0 gives (0 + 5) % 7 =
// 5 and so 6, Saturday. The second modulo keeps days before the epoch in range: day -6 leaves a
// remainder of -1, which becomes 6 and so 7, Sunday.
int DayOfWeek(TDateTime AValue)
{
    // Day 0, 30 December 1899, was a Saturday.
    const int64_t index = ((DayNumber(AValue) + 5) % 7 + 7) % 7;
    return static_cast<int>(index) + 1;
}

// A Monday returns itself, since nothing is subtracted; a Sunday goes back six days, so weeks run
// from Monday to Sunday whatever the locale.
TDateTime MondayOf(TDateTime AValue) { return FromDayNumber(DayNumber(AValue) - (DayOfWeek(AValue) - 1)); }

// Because DayNumber rounds down, the remainder is never negative and the result lies between 0 and
// 1439. Seconds are dropped.
int MinutesOfDay(TDateTime AValue)
{
    const int64_t msOfDay = AValue.MillisecondsSinceEpoch() - DayNumber(AValue) * TDateTime::MsPerDay;
    return static_cast<int>(msOfDay / MsPerMinute);
}

// Reads the pattern as runs of one letter, ignoring case, and picks the field by letter and run
// length. Minutes are "n" because "m" is the month: "hh:nn" gives "09:05", and "d.m." gives "5.3."
// for 5 March. Three letters give the short day or month name, more than three the long one, in
// the default locale.
std::string FormatDate(std::string_view APattern, TDateTime AValue)
{
    const Core::TDateTimeParts parts = AValue.Decode();
    const QLocale locale;
    std::string result;
    auto two = [](int AValue) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", AValue);
        return std::string(text);
    };
    size_t i = 0;
    while (i < APattern.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(APattern[i])));
        size_t run = 1;
        while (i + run < APattern.size()
            && std::tolower(static_cast<unsigned char>(APattern[i + run])) == static_cast<unsigned char>(c))
            ++run;
        if (c == 'd') {
            if (run == 1)
                result += std::to_string(parts.Day);
            else if (run == 2)
                result += two(parts.Day);
            else
                result += locale.dayName(DayOfWeek(AValue), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat)
                              .toStdString();
        } else if (c == 'm') {
            if (run == 1)
                result += std::to_string(parts.Month);
            else if (run == 2)
                result += two(parts.Month);
            else
                result += locale.monthName(parts.Month, run == 3 ? QLocale::ShortFormat : QLocale::LongFormat)
                              .toStdString();
        } else if (c == 'y' && run == 4) {
            result += std::to_string(parts.Year);
        } else if (c == 'h' && run == 2) {
            result += two(parts.Hour);
        } else if (c == 'n' && run == 2) {
            result += two(parts.Minute);
        } else {
            // Punctuation and unsupported run lengths are copied as they stand. There is no
            // quoting, so a literal word containing d or m would have those letters replaced by
            // date fields.
            result.append(APattern.substr(i, run));
        }
        i += run;
    }
    return result;
}

TDateTime LocalNow() { return Domain::UtcToLocalTime(TDateTime::Now()); }

}

using namespace CalendarDates;

// FClock is set in the initializer list because the body already calls it to find today. The
// selection starts at 09:00 of that day.
TVelCalendarSurface::TVelCalendarSurface(QWidget* AParent)
    : QWidget(AParent)
    , FClock(&CalendarDates::LocalNow)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // change when hovering over an appointment or its lower edge.
    setMouseTracking(true);
    FBaseDate = FromDayNumber(DayNumber(FClock()));
    FSelectedDateTime = FBaseDate.AddHours(9);
    FHitItems.resize(32);
}

// An empty function brings back LocalNow, so FClock can be called everywhere without a check.
void TVelCalendarSurface::SetClock(std::function<TDateTime()> AClock)
{
    FClock = AClock ? std::move(AClock) : std::function<TDateTime()>(&CalendarDates::LocalNow);
}

TDateTime TVelCalendarSurface::Today() const { return FromDayNumber(DayNumber(FClock())); }

// Qt merges several update calls into one paint, so the counter tells how often a repaint was
// asked for, not how often one took place.
void TVelCalendarSurface::Repaint()
{
    ++FRepaintRequests;
    update();
}

std::string TVelCalendarSurface::Text(std::string_view AKey, std::string_view AFallback) const
{
    return FLocalizationCatalog != nullptr ? FLocalizationCatalog->Translate(AKey, AFallback) : std::string(AFallback);
}

void TVelCalendarSurface::ApplyPalette(uint32_t ASurfaceColor, uint32_t ASecondaryColor, uint32_t ATextColor,
    uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor)
{
    FSurfaceColor = ASurfaceColor;
    FSecondaryColor = ASecondaryColor;
    FTextColor = ATextColor;
    FMutedTextColor = AMutedTextColor;
    FLineColor = ALineColor;
    FSelectedColor = ASelectedColor;
    FHoverColor = AHoverColor;
    FAccentColor = AAccentColor;
    ApplyStyleColors();
    Repaint();
}

// Only the pointer is kept, so the catalogue has to outlive its use here. Null returns the surface
// to the fallback texts passed to Text.
void TVelCalendarSurface::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    FLocalizationCatalog = ACatalog;
    Repaint();
}

void TVelCalendarSurface::SetStyle(const TVelCalendarStyle& AStyle)
{
    FStyle = AStyle;
    ApplyStyleColors();
    Repaint();
}

// Copies just the overrides that are present over the current fields; an absent one leaves its
// field alone. ApplyPalette therefore writes the theme's colours first and calls this afterwards,
// so that the style wins over the theme.
void TVelCalendarSurface::ApplyStyleColors()
{
    auto take = [](auto& AField, const auto& AOverride) {
        if (AOverride)
            AField = *AOverride;
    };
    take(FSurfaceColor, FStyle.Surface);
    take(FSecondaryColor, FStyle.Secondary);
    take(FTextColor, FStyle.Text);
    take(FMutedTextColor, FStyle.MutedText);
    take(FLineColor, FStyle.Line);
    take(FSelectedColor, FStyle.Selected);
    take(FHoverColor, FStyle.Hover);
    take(FAccentColor, FStyle.Accent);
    take(FFreeColor, FStyle.Free);
    take(FWorkingElsewhereColor, FStyle.WorkingElsewhere);
    take(FTentativeColor, FStyle.Tentative);
    take(FOutOfOfficeColor, FStyle.OutOfOffice);
    take(FAppointmentLightTextColor, FStyle.AppointmentLightText);
    take(FAppointmentDarkTextColor, FStyle.AppointmentDarkText);
    take(FNowLineColor, FStyle.NowLine);
    take(FSmallFontSize, FStyle.SmallFontSize);
    take(FBodyFontSize, FStyle.BodyFontSize);
    take(FHeaderFontSize, FStyle.HeaderFontSize);
    take(FTitleFontSize, FStyle.TitleFontSize);
    if (!Trimmed(FStyle.BodyFontFamily).empty())
        FFontFamily = Trimmed(FStyle.BodyFontFamily);
}

void TVelCalendarSurface::SetCalendars(const std::vector<Domain::TMailCalendar>& ACalendars)
{
    FCalendars = ACalendars;
    Repaint();
}

// Forgets the drag without putting the previewed appointment back. Where the old times are still
// needed, EndAppointmentDrag has to restore the entry first.
void TVelCalendarSurface::ResetDrag()
{
    FDragAppointmentIndex = -1;
    FDraggingAppointment = false;
    FResizingAppointment = false;
    FDragAnchorDateTime = TDateTime();
    FDragOriginalAppointment = TAppointment();
}

// The drag is dropped first because its index belongs to the old list. The selected Id is copied
// before the list is replaced and then looked up in the new one; if it is gone, nothing is
// selected. OnSelectionChanged is not raised here.
void TVelCalendarSurface::SetAppointments(const std::vector<TAppointment>& AAppointments)
{
    ResetDrag();
    // The optional tells "nothing was selected" apart from a selected appointment whose Id is
    // empty.
    std::optional<std::string> selectedId;
    if (FSelectedAppointmentIndex >= 0 && FSelectedAppointmentIndex < static_cast<int32_t>(FAppointments.size()))
        selectedId = FAppointments[static_cast<size_t>(FSelectedAppointmentIndex)].Id;
    FAppointments = AAppointments;
    FSelectedAppointmentIndex = -1;
    if (selectedId)
        for (size_t i = 0; i < FAppointments.size(); ++i)
            if (FAppointments[i].Id == *selectedId) {
                FSelectedAppointmentIndex = static_cast<int32_t>(i);
                break;
            }
    Repaint();
}

void TVelCalendarSurface::SetBaseDate(TDateTime AValue)
{
    FBaseDate = FromDayNumber(DayNumber(AValue));
    Repaint();
}

// Setting the current mode again returns early and keeps selection and scroll position. A real
// change clears the selected appointment and, except for the month, sets a new scroll position.
// The mode is stored first because SetScrollOffset clamps to a range that depends on it.
void TVelCalendarSurface::SetViewMode(TVelCalendarViewMode AValue)
{
    if (AValue == FViewMode)
        return;
    FViewMode = AValue;
    FSelectedAppointmentIndex = -1;
    // The schedule starts at its first row. The time grid starts at 336 px, which is 14 slots of
    // 24 px or 07:00, or less if the widget is so tall that the range ends earlier.
    if (FViewMode == vcvmSchedule)
        SetScrollOffset(0);
    else if (FViewMode != vcvmMonth)
        SetScrollOffset(336);
    Repaint();
}

void TVelCalendarSurface::SetSelectedDateTime(TDateTime AValue)
{
    FSelectedDateTime = AValue;
    FSelectedAppointmentIndex = -1;
    Repaint();
}

// The furthest scroll position at which the end of the content still touches the lower edge, or 0
// when everything fits.
float TVelCalendarSurface::MaxScrollOffset() const
{
    const float h = static_cast<float>(height());
    if (FViewMode == vcvmSchedule) {
        // One row per appointment and day it touches, and one row for every empty day: the
        // range must reach the last row painted (counting each appointment once would cut
        // off the rows of appointments over several days and of empty days).
        float rows = 0;
        for (int d = 0; d < ScheduleDays; ++d) {
            const int64_t day = DayNumber(FBaseDate) + d;
            int count = 0;
            for (const auto& appointment : FAppointments)
                if (BelongsToDay(appointment, day))
                    ++count;
            rows += static_cast<float>(std::max(1, count));
        }
        // With no appointments the 14 days need 14 * 34 + 14 * 48 = 1148 px, so a height of 600
        // allows scrolling by 548. PassSchedule must advance by the same heights, or the last rows
        // could not be reached.
        return std::max(0.0f, ScheduleDays * ScheduleHeaderHeight + rows * ScheduleRowHeight - h);
    }
    // Only the part below the header and the all-day band scrolls. At a height of 600 with the
    // smallest band, 600 - 56 - 28 = 516 px are visible, which leaves 1152 - 516 = 636 to scroll.
    return std::max(0.0f, DayHeight - std::max(0.0f, h - HeaderHeight - AllDayBandHeight()));
}

// Every scroll change goes through here, so the offset is clamped in one place. A difference of at
// most 0.01 px counts as none and raises no event, which also ends the chain when a handler of
// OnScrollChanged sets the same position again.
void TVelCalendarSurface::SetScrollOffset(float AValue)
{
    const float clamped = std::clamp(AValue, 0.0f, MaxScrollOffset());
    if (std::fabs(clamped - FScrollOffset) <= 0.01f)
        return;
    FScrollOffset = clamped;
    Repaint();
    if (OnScrollChanged)
        OnScrollChanged(this);
}

// Only the time grid draws a line for the current time, and only when today is among its days; in
// other cases the passing of time changes nothing there, so no repaint is requested.
void TVelCalendarSurface::RefreshCurrentTime()
{
    if (!IsTimeGridView())
        return;
    const int64_t today = DayNumber(Today());
    const int64_t first = DayNumber(RangeStart());
    if (today >= first && today < first + DayCount())
        Repaint();
}

// Without a valid selection the caller's appointment is reset to a blank one, so no values from an
// earlier call remain in it.
bool TVelCalendarSurface::TryGetSelectedAppointment(TAppointment& AAppointment) const
{
    if (FSelectedAppointmentIndex < 0 || FSelectedAppointmentIndex >= static_cast<int32_t>(FAppointments.size())) {
        AAppointment = TAppointment();
        return false;
    }
    AAppointment = FAppointments[static_cast<size_t>(FSelectedAppointmentIndex)];
    return true;
}

// The month begins with the Monday on or before the first, so it usually opens with days of the
// previous month: 1 September 2026 is a Tuesday, and the first cell is 31 August.
TDateTime TVelCalendarSurface::RangeStart() const
{
    switch (FViewMode) {
    case vcvmWorkWeek:
    case vcvmWeek:
        return MondayOf(FBaseDate);
    case vcvmMonth: {
        const Core::TDateTimeParts parts = FBaseDate.Decode();
        return MondayOf(TDateTime::Encode(parts.Year, parts.Month, 1));
    }
    default:
        return FBaseDate;
    }
}

// The month takes six full weeks. At most six days of the previous month come first, and 6 + 31 =
// 37 still fits into 42 cells, so the layout keeps its size from month to month.
int TVelCalendarSurface::DayCount() const
{
    switch (FViewMode) {
    case vcvmDay:
        return 1;
    case vcvmWorkWeek:
        return 5;
    case vcvmWeek:
        return 7;
    case vcvmMonth:
        return 42;
    case vcvmSchedule:
        return ScheduleDays;
    }
    return 1;
}

// The day counts from midnight up to, but not including, the next midnight. An appointment from
// 22:00 to 00:00 belongs to the first day only, while one to 00:30 belongs to both. All views and
// the scroll range use this test, so their rows agree.
bool TVelCalendarSurface::BelongsToDay(const TAppointment& AAppointment, int64_t ADay) const
{
    const TDateTime day = FromDayNumber(ADay);
    return AAppointment.StartUtc < day.AddDays(1) && AAppointment.EndUtc > day;
}

// The day with the most all-day appointments sets the height for every column. Each takes 22 px
// plus 6 px of margin overall: three need 72 px, while none or one gives the minimum of 28.
float TVelCalendarSurface::AllDayBandHeight() const
{
    const int64_t first = DayNumber(RangeStart());
    int most = 0;
    for (int d = 0; d < DayCount(); ++d) {
        int count = 0;
        for (const auto& appointment : FAppointments)
            if (appointment.IsAllDay && BelongsToDay(appointment, first + d))
                ++count;
        most = std::max(most, count);
    }
    return std::max(28.0f, 22.0f * static_cast<float>(most) + 6.0f);
}

// The month has no time axis and divides the whole width by seven. In the time grid the lower
// limit of 1 keeps the width positive when the widget is narrower than the axis, since
// DateTimeAtPoint divides by it.
float TVelCalendarSurface::ColumnWidth() const
{
    if (FViewMode == vcvmMonth)
        return static_cast<float>(width()) / 7.0f;
    return std::max(1.0f, (static_cast<float>(width()) - AxisWidth) / static_cast<float>(DayCount()));
}

// Six rows share the height under the weekday header, but none gets less than 42 px. Below a
// widget height of 29 + 6 * 42 = 281 the lowest rows reach past the bottom edge.
float TVelCalendarSurface::MonthRowHeight() const
{
    return std::max(42.0f, (static_cast<float>(height()) - MonthHeaderHeight) / 6.0f);
}

// The calendar's own colour comes first; a colour of 0 means none is set, and the availability
// decides instead. A colour without an alpha part, such as 0x00336699, would be drawn fully
// transparent, so it is made opaque as 0xFF336699.
uint32_t TVelCalendarSurface::AppointmentColor(const TAppointment& AAppointment) const
{
    for (const auto& calendar : FCalendars)
        if (calendar.Id == AAppointment.CalendarId && calendar.Color != 0)
            return calendar.Color < 0x01000000u ? calendar.Color | 0xFF000000u : calendar.Color;
    switch (AAppointment.ShowAs) {
    case Domain::csaFree:
        return FFreeColor;
    case Domain::csaWorkingElsewhere:
        return FWorkingElsewhereColor;
    case Domain::csaTentative:
        return FTentativeColor;
    case Domain::csaOutOfOffice:
        return FOutOfOfficeColor;
    default:
        return FAccentColor;
    }
}

uint32_t TVelCalendarSurface::ReadableTextColor(uint32_t ABackground) const
{
    // Of the two appointment texts the one that stands out more (WCAG's ratio): a brightness
    // threshold put white on the dark style's mid-blue accent at about 3:1.
    return ContrastRatio(FAppointmentDarkTextColor, ABackground) > ContrastRatio(FAppointmentLightTextColor, ABackground)
        ? FAppointmentDarkTextColor
        : FAppointmentLightTextColor;
}

// An index out of range or a calendar that is not in FCalendars counts as not read-only. The press
// handler relies on this when nothing was hit: it goes on to BeginAppointmentDrag with -1, which
// then takes up no appointment.
bool TVelCalendarSurface::IsAppointmentReadOnly(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FAppointments.size()))
        return false;
    const auto& appointment = FAppointments[static_cast<size_t>(AIndex)];
    for (const auto& calendar : FCalendars)
        if (calendar.Id == appointment.CalendarId)
            return calendar.IsReadOnly;
    return false;
}

// Translates a widget position into a time. ATimeSource supplies the time of day where the
// position has none, in month cells and above the grid, so dragging to another day there keeps the
// hour. The schedule has no such mapping and returns a default value.
TDateTime TVelCalendarSurface::DateTimeAtPoint(float AX, float AY, TDateTime ATimeSource) const
{
    if (FViewMode == vcvmSchedule)
        return TDateTime();
    const int64_t first = DayNumber(RangeStart());
    const float w = ColumnWidth();
    if (FViewMode == vcvmMonth) {
        // The pointer can leave the widget during a drag; clamping maps such positions to the
        // nearest cell instead of a day outside the view.
        const int c = std::clamp(static_cast<int>(std::floor(AX / w)), 0, 6);
        const int r = std::clamp(static_cast<int>(std::floor((AY - MonthHeaderHeight) / MonthRowHeight())), 0, 5);
        const int64_t timeOfDay = ATimeSource.MillisecondsSinceEpoch() - DayNumber(ATimeSource) * TDateTime::MsPerDay;
        return FromDayNumber(first + 7 * r + c).AddMilliseconds(timeOfDay);
    }
    const int d = std::clamp(static_cast<int>(std::floor((AX - AxisWidth) / w)), 0, DayCount() - 1);
    const TDateTime day = FromDayNumber(first + d);
    if (AY < GridTop())
        return day.AddMinutes(MinutesOfDay(ATimeSource));
    // The nearest half-hour boundary, a tie going to the even neighbour.
    const double slotIndex = std::nearbyint(static_cast<double>(AY - GridTop() + FScrollOffset) / SlotHeight);
    // Half an hour per slot, ending at 23:30 so that the result stays on the column's day. With an
    // offset of 336, a point 96 px below the grid's top gives (96 + 336) / 24 = 18 and so 09:00.
    // Ties such as 1.5 and 2.5 both go to slot 2.
    const int minutes = std::clamp(static_cast<int>(slotIndex) * 30, 0, 1410);
    return day.AddMinutes(minutes);
}

// The vector only grows and is reused from pass to pass. FHitItemCount says how many entries are
// current; those behind it are left over from earlier passes and must not be read.
void TVelCalendarSurface::AddHit(int32_t AIndex, const QRectF& ABounds)
{
    if (FHitItemCount >= static_cast<int>(FHitItems.size()))
        FHitItems.resize(std::max<size_t>(32, FHitItems.size() * 2));
    FHitItems[static_cast<size_t>(FHitItemCount++)] = { AIndex, ABounds };
}

// Searches backwards so that the item painted last, which lies on top, wins where items overlap.
// The right and bottom edges are excluded, so a point on the border of two touching items belongs
// to just one of them.
int32_t TVelCalendarSurface::HitTest(float AX, float AY) const
{
    for (int i = FHitItemCount - 1; i >= 0; --i) {
        const QRectF& r = FHitItems[static_cast<size_t>(i)].Bounds;
        if (AX >= r.left() && AX < r.right() && AY >= r.top() && AY < r.bottom())
            return FHitItems[static_cast<size_t>(i)].AppointmentIndex;
    }
    return -1;
}

// An appointment over several days has one entry per day shown. The backward search returns the
// latest of them, which is the piece whose lower edge stands for the end time when resizing.
bool TVelCalendarSurface::TryGetHitBounds(int32_t AIndex, QRectF& ABounds) const
{
    for (int i = FHitItemCount - 1; i >= 0; --i)
        if (FHitItems[static_cast<size_t>(i)].AppointmentIndex == AIndex) {
            ABounds = FHitItems[static_cast<size_t>(i)].Bounds;
            return true;
        }
    ABounds = QRectF();
    return false;
}

// The family list with its emoji fallback is one comma-separated string, and QFont wants separate
// names. The size is kept at 1 or more because Qt rejects a pixel size of zero.
QFont TVelCalendarSurface::Font(float ASize, bool ABold) const
{
    QFont font(Q(FontFamilyWithEmojiFallback(FFontFamily)).split(QStringLiteral(", ")));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(ASize))));
    font.setBold(ABold);
    return font;
}

// Shortens a text to the longest beginning that fits together with the ellipsis, found by binary
// search over its code points. Line breaks become spaces first, since the result is drawn on one
// line. At a width of 4 or less the text comes back unshortened and DrawText clips it.
std::string TVelCalendarSurface::FitText(std::string_view AText, float AWidth, const QFont& AFont)
{
    const std::string text = Trimmed(LineBreaksToSpaces(AText));
    const QFontMetricsF metrics(AFont);
    const QString whole = Q(text);
    if (AWidth <= 4 || metrics.horizontalAdvance(whole) <= AWidth)
        return text;
    const QList<uint> points = whole.toUcs4();
    auto candidate = [&](qsizetype ALength) {
        QString prefix = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), ALength);
        // Blanks before the ellipsis are removed, so "Team meeting" cut after five characters
        // reads "Team…".
        while (!prefix.isEmpty() && prefix.back().isSpace())
            prefix.chop(1);
        return prefix + QStringLiteral("…");
    };
    qsizetype low = 1;
    qsizetype high = points.size();
    // At least one character remains even if it does not fit. An empty text never gets this far,
    // as its width of 0 has already passed the test above.
    qsizetype best = 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(candidate(middle)) <= AWidth) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return candidate(best).toStdString();
}

void TVelCalendarSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RunPass(&painter);
}

// The hit count is reset first because the pass that follows records every rectangle again. With a
// null painter the passes run through the same geometry and only fill the hit list, so drawing and
// hit testing cannot drift apart. New layout code must keep AddHit outside the painter checks.
void TVelCalendarSurface::RunPass(QPainter* APainter)
{
    FHitItemCount = 0;
    ApplyStyleColors();
    if (APainter != nullptr)
        FillRect(*APainter, QRectF(rect()), FSurfaceColor);
    if (FViewMode == vcvmMonth)
        PassMonth(APainter);
    else if (FViewMode == vcvmSchedule)
        PassSchedule(APainter);
    else
        PassTimeGrid(APainter);
}

// Paints the background with header and hour lines, then the appointments day by day, and the line
// for the current time last so that it lies over them. The background is skipped without a
// painter, as it records no hits.
void TVelCalendarSurface::PassTimeGrid(QPainter* APainter)
{
    const float w = ColumnWidth();
    const float h = static_cast<float>(height());
    const float fullWidth = static_cast<float>(width());
    const float gridTop = GridTop();
    const int days = DayCount();
    const int64_t first = DayNumber(RangeStart());
    const int64_t today = DayNumber(Today());

    if (APainter != nullptr) {
        QPainter& p = *APainter;
        FillRect(p, QRectF(0, 0, fullWidth, HeaderHeight), FSecondaryColor);
        FillRect(p, QRectF(QPointF(0, HeaderHeight), QPointF(fullWidth, gridTop)), FSurfaceColor);
        // Labels shrink with the column: below 95 px two letters of the weekday and "d.m.", below
        // 135 px the short month name, and from there on the full one.
        const bool narrow = w < 95;
        for (int i = 0; i < days; ++i) {
            const float x0 = AxisWidth + static_cast<float>(i) * w;
            const TDateTime day = FromDayNumber(first + i);
            if (first + i == today)
                FillRect(p, QRectF(x0, 0, w, HeaderHeight), FHoverColor);
            const int weekday = DayOfWeek(day);
            // The catalogue's day keys count from 0 for Monday, while DayOfWeek counts from 1.
            std::string name = Text("calendar.day." + std::to_string(weekday - 1),
                QLocale().dayName(weekday, QLocale::LongFormat).toStdString());
            if (narrow)
                name = FirstCharacters(name, 2);
            DrawText(p, QRectF(QPointF(x0 + 3, 4), QPointF(x0 + w - 5, 28)), name,
                Font(narrow ? FSmallFontSize : FHeaderFontSize, true), FMutedTextColor, Qt::AlignCenter);
            const std::string date = FormatDate(narrow ? "d.m." : w < 135 ? "d. mmm" : "d. mmmm", day);
            DrawText(p, QRectF(QPointF(x0 + 3, 25), QPointF(x0 + w - 5, 53)), date,
                Font(narrow ? FBodyFontSize : FTitleFontSize, true), first + i == today ? FAccentColor : FTextColor,
                Qt::AlignCenter);
        }
        DrawText(p, QRectF(QPointF(5, HeaderHeight), QPointF(53, gridTop)), Text("calendar.allDay", "Ganztägig"),
            Font(FSmallFontSize, false), FMutedTextColor, Qt::AlignRight | Qt::AlignVCenter);
        for (int k = 0; k < 48; ++k) {
            const float y = gridTop + SlotHeight * static_cast<float>(k) - FScrollOffset;
            if (y > h || y + SlotHeight < gridTop)
                continue;
            // Slots before 08:00 (16 * 30 minutes) and from 18:00 (36 * 30 minutes) get the
            // secondary colour. The fill is cut at the grid's top so that it does not run into the
            // all-day band while scrolling.
            if (k < 16 || k >= 36)
                FillRect(p, QRectF(QPointF(AxisWidth, std::max(y, gridTop)), QPointF(fullWidth, std::min(y + SlotHeight, h))),
                    FSecondaryColor);
            DrawLine(p, QPointF(AxisWidth, y), QPointF(fullWidth, y), FLineColor, k % 2 == 0 ? 1.25f : 0.75f);
            if (k % 2 == 0) {
                char label[16];
                std::snprintf(label, sizeof label, "%.2d:00", k / 2);
                DrawText(p, QRectF(QPointF(3, y - 12), QPointF(51, y + 12)), label, Font(FSmallFontSize, false),
                    FMutedTextColor, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        for (int i = 0; i <= days; ++i) {
            const float x = AxisWidth + static_cast<float>(i) * w;
            DrawLine(p, QPointF(x, 0), QPointF(x, h), FLineColor, 1);
        }
        DrawLine(p, QPointF(0, HeaderHeight), QPointF(fullWidth, HeaderHeight), FLineColor, 1);
        DrawLine(p, QPointF(0, gridTop), QPointF(fullWidth, gridTop), FLineColor, 1.25f);
    }

    // The appointments of each day, bucketed once per pass.
    std::vector<int32_t> ofDay;
    for (int d = 0; d < days; ++d) {
        const int64_t dayNumber = first + d;
        const TDateTime day = FromDayNumber(dayNumber);
        const TDateTime nextDay = day.AddDays(1);
        ofDay.clear();
        for (size_t k = 0; k < FAppointments.size(); ++k)
            if (BelongsToDay(FAppointments[k], dayNumber))
                ofDay.push_back(static_cast<int32_t>(k));
        const float x0 = AxisWidth + static_cast<float>(d) * w;
        int allDayRow = 0;
        for (const int32_t k : ofDay) {
            const TAppointment& appointment = FAppointments[static_cast<size_t>(k)];
            const uint32_t fill = AppointmentColor(appointment);
            QRectF bounds;
            if (appointment.IsAllDay) {
                // All-day entries stack in list order, 19 px high in steps of 22, beginning 4 px
                // below the header. The step has to match the 22 px per entry in AllDayBandHeight.
                // They do not move with the scroll offset.
                bounds = QRectF(QPointF(x0 + 3, 60 + 22.0f * static_cast<float>(allDayRow)),
                    QPointF(x0 + w - 3, 79 + 22.0f * static_cast<float>(allDayRow)));
                ++allDayRow;
                if (APainter != nullptr) {
                    FillRect(*APainter, bounds, fill, 2);
                    const QFont font = Font(FBodyFontSize, true);
                    DrawText(*APainter, QRectF(QPointF(bounds.left() + 5, bounds.top()), QPointF(bounds.right() - 4, bounds.bottom())),
                        FitText(appointment.Subject, static_cast<float>(bounds.width()) - 9, font), font,
                        ReadableTextColor(fill), Qt::AlignLeft | Qt::AlignVCenter);
                }
            } else {
                // Each day shows only its own part. From 22:00 to 02:00 the first day runs from
                // 1056 to 1152 px and the second from 0 to 96. An end at exactly midnight must use
                // DayHeight, since its minutes of the day are 0 and would put the bottom above the
                // top.
                const float top = appointment.StartUtc < day ? 0 : MinutesToPixels(MinutesOfDay(appointment.StartUtc));
                const float bottom
                    = appointment.EndUtc >= nextDay ? DayHeight : MinutesToPixels(MinutesOfDay(appointment.EndUtc));
                // Splits the column among overlapping appointments: n counts this one and all that
                // overlap it, and position counts those of them earlier in the list. For 09:00 to
                // 10:00 and 09:30 to 10:30 both get n = 2, with positions 0 and 1. Appointments
                // that merely touch do not overlap.
                int n = 1;
                int position = 0;
                for (const int32_t other : ofDay) {
                    if (other == k)
                        continue;
                    const TAppointment& o = FAppointments[static_cast<size_t>(other)];
                    if (o.IsAllDay || !(o.StartUtc < appointment.EndUtc && o.EndUtc > appointment.StartUtc))
                        continue;
                    ++n;
                    if (other < k)
                        ++position;
                }
                // At most four share the width; with more, the later ones land on top of each
                // other in the last place. In a column of 207 px two appointments get 100 px each,
                // less a gap of 2.
                n = std::min(n, 4);
                position = std::min(position, n - 1);
                float rectTop = gridTop + top - FScrollOffset;
                // A box is at least 20 px high: 15 minutes would give only 12 px, too little for a
                // line of text.
                float rectBottom = gridTop + std::max(top + 20, bottom) - FScrollOffset;
                const float left0 = x0 + 3;
                const float share = (w - 7) / static_cast<float>(n);
                const float left = left0 + static_cast<float>(position) * share;
                const float right = left0 + static_cast<float>(position + 1) * share - 2;
                // Boxes scrolled fully out of the grid are neither drawn nor recorded. The rest
                // are cut to the visible part next, so that they do not cover the all-day band or
                // take clicks there.
                if (rectBottom <= gridTop || rectTop >= h)
                    continue;
                rectTop = std::max(rectTop, gridTop + 1);
                rectBottom = std::min(rectBottom, h - 1);
                bounds = QRectF(QPointF(left, rectTop), QPointF(right, rectBottom));
                if (APainter != nullptr) {
                    FillRect(*APainter, bounds, fill, 2);
                    std::string text = FormatDate("hh:nn", appointment.StartUtc) + "  " + appointment.Subject;
                    if (!Trimmed(appointment.Location).empty())
                        text += "\r\n" + appointment.Location;
                    // From 34 px on there is room for the location on a second line; lower boxes
                    // keep everything on a single line.
                    DrawText(*APainter, QRectF(QPointF(left + 6, rectTop + 2), QPointF(right - 4, rectBottom - 2)), text,
                        Font(FBodyFontSize, true), ReadableTextColor(fill), Qt::AlignLeft | Qt::AlignTop,
                        bounds.height() >= 34 ? twWordWrap : twSingleLine);
                }
            }
            if (APainter != nullptr && k == FSelectedAppointmentIndex)
                StrokeRounded(*APainter, bounds, FTextColor, 2, 2);
            AddHit(k, bounds);
        }
    }

    if (APainter != nullptr && today >= first && today < first + days) {
        const float y = gridTop + MinutesToPixels(MinutesOfDay(FClock())) - FScrollOffset;
        if (y >= gridTop && y <= h)
            DrawLine(*APainter, QPointF(AxisWidth, y), QPointF(fullWidth, y), FNowLineColor, 1, Qt::DashLine);
    }
}

void TVelCalendarSurface::PassMonth(QPainter* APainter)
{
    const float w = ColumnWidth();
    const float rowHeight = MonthRowHeight();
    const int64_t first = DayNumber(RangeStart());
    const int64_t today = DayNumber(Today());
    const int baseMonth = FBaseDate.Decode().Month;
    const int64_t selectedDay = DayNumber(FSelectedDateTime);
    // Each entry takes 19 px below the day number. A row of 107 px holds (107 - 31) / 19 = 4. When
    // more are due, the last place goes to the count of the rest: five appointments show as three
    // and "+2". Even the lowest row keeps one place, so two appointments there show only as "+2".
    const int capacity = std::max(1, static_cast<int>(std::floor((rowHeight - 31) / 19)));

    if (APainter != nullptr) {
        FillRect(*APainter, QRectF(0, 0, static_cast<float>(width()), MonthHeaderHeight), FSecondaryColor);
        const bool narrow = w < 75;
        for (int c = 0; c < 7; ++c) {
            // 21 September 2026 is a Monday.
            std::string name = Text("calendar.day." + std::to_string(c),
                QLocale().dayName(DayOfWeek(TDateTime::Encode(2026, 9, 21 + c)), QLocale::LongFormat).toStdString());
            if (narrow)
                name = FirstCharacters(name, 2);
            DrawText(*APainter,
                QRectF(QPointF(static_cast<float>(c) * w + 7, 0), QPointF(static_cast<float>(c + 1) * w - 7, MonthHeaderHeight)),
                name, Font(narrow ? FSmallFontSize : FHeaderFontSize, true), FMutedTextColor, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    std::vector<int32_t> ofDay;
    for (int index = 0; index < 42; ++index) {
        const int r = index / 7;
        const int c = index % 7;
        const int64_t dayNumber = first + index;
        const TDateTime day = FromDayNumber(dayNumber);
        const QRectF cell(QPointF(static_cast<float>(c) * w, MonthHeaderHeight + static_cast<float>(r) * rowHeight),
            QPointF(static_cast<float>(c + 1) * w, MonthHeaderHeight + static_cast<float>(r + 1) * rowHeight));
        const bool inMonth = day.Decode().Month == baseMonth;
        if (APainter != nullptr) {
            // The selected day's colour takes precedence over the shading of days outside the
            // month.
            if (dayNumber == selectedDay)
                FillRect(*APainter, cell, FSelectedColor);
            else if (!inMonth)
                FillRect(*APainter, cell, FSecondaryColor);
            DrawOutline(*APainter, cell, FLineColor);
            DrawText(*APainter, QRectF(QPointF(cell.left() + 7, cell.top() + 2), QPointF(cell.right() - 7, cell.top() + 27)),
                std::to_string(day.Decode().Day), Font(FTitleFontSize, true),
                dayNumber == today ? FAccentColor : inMonth ? FTextColor : FMutedTextColor, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ofDay.clear();
        for (size_t k = 0; k < FAppointments.size(); ++k)
            if (BelongsToDay(FAppointments[k], dayNumber))
                ofDay.push_back(static_cast<int32_t>(k));
        const int count = static_cast<int>(ofDay.size());
        const int shown = count <= capacity ? count : std::max(0, capacity - 1);
        for (int j = 0; j < shown; ++j) {
            const int32_t k = ofDay[static_cast<size_t>(j)];
            const TAppointment& appointment = FAppointments[static_cast<size_t>(k)];
            const float top = static_cast<float>(cell.top()) + 28 + 19.0f * static_cast<float>(j);
            const QRectF item(QPointF(cell.left() + 4, top), QPointF(cell.right() - 4, top + 17));
            if (APainter != nullptr) {
                const uint32_t fill = AppointmentColor(appointment);
                FillRect(*APainter, item, fill, 2);
                std::string text = appointment.Subject;
                // The start time appears only on the day the appointment begins; its other days
                // show just the subject.
                if (!appointment.IsAllDay && DayNumber(appointment.StartUtc) == dayNumber)
                    text = FormatDate("hh:nn", appointment.StartUtc) + " " + text;
                const QFont font = Font(FBodyFontSize, true);
                DrawText(*APainter, QRectF(QPointF(item.left() + 5, item.top()), QPointF(item.right() - 4, item.bottom())),
                    FitText(text, static_cast<float>(item.width()) - 9, font), font, ReadableTextColor(fill),
                    Qt::AlignLeft | Qt::AlignVCenter);
                if (k == FSelectedAppointmentIndex)
                    StrokeRounded(*APainter, item, FTextColor, 2, 2);
            }
            AddHit(k, item);
        }
        // Appointments behind this count get no hit rectangle, so a click on it selects the day.
        if (shown < count && APainter != nullptr) {
            const float top = static_cast<float>(cell.top()) + 28 + 19.0f * static_cast<float>(shown);
            const QFont font = Font(FBodyFontSize, true);
            const std::string more = FLocalizationCatalog != nullptr
                ? FLocalizationCatalog->TranslateFormat("calendar.moreAppointments", "+%d weitere", { count - shown })
                : Core::FormatTemplate("+%d weitere", { count - shown });
            DrawText(*APainter, QRectF(QPointF(cell.left() + 7, top), QPointF(cell.right() - 5, top + 17)),
                FitText(more, static_cast<float>(cell.width()) - 12, font), font, FAccentColor, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
}

// Runs down from the negative scroll offset, with one header per day and one row per appointment
// or empty day. y advances for rows above the top edge as well, only their painting is skipped;
// otherwise everything below them would slide up.
void TVelCalendarSurface::PassSchedule(QPainter* APainter)
{
    const float fullWidth = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const int64_t first = DayNumber(FBaseDate);
    const int64_t today = DayNumber(Today());
    float y = -FScrollOffset;
    for (int d = 0; d < ScheduleDays; ++d) {
        const int64_t dayNumber = first + d;
        const TDateTime day = FromDayNumber(dayNumber);
        if (APainter != nullptr && y + ScheduleHeaderHeight >= 0) {
            FillRect(*APainter, QRectF(0, y, fullWidth, ScheduleHeaderHeight), FSecondaryColor);
            DrawText(*APainter, QRectF(QPointF(12, y), QPointF(142, y + ScheduleHeaderHeight)),
                FormatDate("ddd, d. mmm", day), Font(FHeaderFontSize, true), dayNumber == today ? FAccentColor : FTextColor,
                Qt::AlignLeft | Qt::AlignVCenter);
            DrawLine(*APainter, QPointF(0, y + ScheduleHeaderHeight), QPointF(fullWidth, y + ScheduleHeaderHeight), FLineColor, 1);
        }
        y += ScheduleHeaderHeight;
        bool any = false;
        for (size_t k = 0; k < FAppointments.size(); ++k) {
            const TAppointment& appointment = FAppointments[k];
            if (!BelongsToDay(appointment, dayNumber))
                continue;
            any = true;
            const QRectF row(QPointF(150, y + 2), QPointF(fullWidth - 8, y + 46));
            if (APainter != nullptr && y + ScheduleRowHeight >= 0) {
                QPainter& p = *APainter;
                if (static_cast<int32_t>(k) == FSelectedAppointmentIndex)
                    FillRect(p, row, FSelectedColor, 2);
                FillRect(p, QRectF(row.left(), row.top(), 4, row.height()), AppointmentColor(appointment));
                const std::string time = appointment.IsAllDay
                    ? Text("calendar.allDay", "Ganztägig")
                    : FormatDate("hh:nn", appointment.StartUtc) + "–" + FormatDate("hh:nn", appointment.EndUtc);
                DrawText(p, QRectF(QPointF(12, y), QPointF(142, y + ScheduleRowHeight)), time, Font(FBodyFontSize, false),
                    FMutedTextColor, Qt::AlignRight | Qt::AlignVCenter);
                const QFont subjectFont = Font(FHeaderFontSize, true);
                DrawText(p, QRectF(QPointF(row.left() + 12, row.top()), QPointF(row.right() - 8, row.top() + 24)),
                    FitText(appointment.Subject, static_cast<float>(row.width()) - 20, subjectFont), subjectFont, FTextColor,
                    Qt::AlignLeft | Qt::AlignVCenter);
                // The second line shows the location or, failing that, the beginning of the body
                // as a single line.
                std::string second = Trimmed(appointment.Location);
                if (second.empty())
                    second = Trimmed(LineBreaksToSpaces(appointment.Body));
                const QFont smallFont = Font(FSmallFontSize, false);
                DrawText(p, QRectF(QPointF(row.left() + 12, row.top() + 22), QPointF(row.right() - 8, row.bottom())),
                    FitText(second, static_cast<float>(row.width()) - 20, smallFont), smallFont, FMutedTextColor,
                    Qt::AlignLeft | Qt::AlignVCenter);
                DrawLine(p, QPointF(150, y + ScheduleRowHeight), QPointF(fullWidth, y + ScheduleRowHeight), FLineColor, 1);
            }
            AddHit(static_cast<int32_t>(k), row);
            y += ScheduleRowHeight;
        }
        // An empty day takes a row of its own, which MaxScrollOffset counts too. It records no
        // hit, so a click there selects no appointment.
        if (!any) {
            if (APainter != nullptr)
                DrawText(*APainter, QRectF(QPointF(162, y), QPointF(fullWidth - 12, y + ScheduleRowHeight)),
                    Text("calendar.noAppointments", "Keine Termine"), Font(FBodyFontSize, false), FMutedTextColor,
                    Qt::AlignLeft | Qt::AlignVCenter);
            y += ScheduleRowHeight;
        }
        if (y > h)
            break;
    }
}

// --- Input -------------------------------------------------------------------------------

void TVelCalendarSurface::SelectAt(float AX, float AY)
{
    // A hit selects the appointment and its start time. Otherwise a month cell keeps the time of
    // day selected before, the schedule falls back to its base date, the area above the grid gives
    // midnight of that day, and the grid gives the nearest half hour. The callback comes last and
    // is raised even if nothing changed.
    const int32_t index = HitTest(AX, AY);
    FSelectedAppointmentIndex = index;
    if (index >= 0 && index < static_cast<int32_t>(FAppointments.size())) {
        FSelectedDateTime = FAppointments[static_cast<size_t>(index)].StartUtc;
    } else if (FViewMode == vcvmMonth) {
        FSelectedDateTime = DateTimeAtPoint(AX, AY, FSelectedDateTime);
    } else if (FViewMode == vcvmSchedule) {
        FSelectedDateTime = FBaseDate;
    } else {
        const TDateTime at = DateTimeAtPoint(AX, AY, FSelectedDateTime);
        FSelectedDateTime = AY < GridTop() ? FromDayNumber(DayNumber(at)) : at;
    }
    Repaint();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Only prepares a drag; FDraggingAppointment stays false until the pointer has moved far enough.
// The original is copied because the list entry serves as the preview. The anchor is the time
// under the pointer, which lets a move keep the distance between the grabbing point and the start.
void TVelCalendarSurface::BeginAppointmentDrag(int32_t AIndex, QPointF APoint, bool AResize)
{
    ResetDrag();
    FDragAppointmentIndex = AIndex;
    FDragOrigin = APoint;
    FResizingAppointment = AResize;
    if (AIndex >= 0 && AIndex < static_cast<int32_t>(FAppointments.size())) {
        FSelectedAppointmentIndex = AIndex;
        FDragOriginalAppointment = FAppointments[static_cast<size_t>(AIndex)];
        FDragAnchorDateTime = DateTimeAtPoint(static_cast<float>(APoint.x()), static_cast<float>(APoint.y()),
            FDragOriginalAppointment.StartUtc);
        if (FDragAnchorDateTime.IsNone() || FDragAnchorDateTime < TDateTime())
            FDragAnchorDateTime = FDragOriginalAppointment.StartUtc;
    }
}

void TVelCalendarSurface::UpdateAppointmentDrag(float AX, float AY)
{
    if (FDragAppointmentIndex < 0 || FDragAppointmentIndex >= static_cast<int32_t>(FAppointments.size()))
        return;
    if (!FDraggingAppointment) {
        // Less than 5 px in both directions still counts as a click, so a slightly unsteady hand
        // does not move an appointment.
        if (std::fabs(AX - FDragOrigin.x()) < 5 && std::fabs(AY - FDragOrigin.y()) < 5)
            return;
        FDraggingAppointment = true;
    }
    if (IsTimeGridView()) {
        // Near the upper or lower edge each call scrolls by 12 px, a quarter of an hour. This
        // comes before the time is worked out, because DateTimeAtPoint uses the new offset.
        if (AY < GridTop() + 18)
            SetScrollOffset(FScrollOffset - 12);
        else if (AY > static_cast<float>(height()) - 18)
            SetScrollOffset(FScrollOffset + 12);
    }
    const TAppointment& saved = FDragOriginalAppointment;
    TDateTime start;
    TDateTime end;
    if (FResizingAppointment) {
        // Resizing leaves the start fixed. An end pulled up to the start or beyond it becomes the
        // start plus 30 minutes.
        start = saved.StartUtc;
        end = DateTimeAtPoint(AX, AY, saved.EndUtc);
        if (start >= end)
            end = start.AddMinutes(30);
    } else {
        const TDateTime at = DateTimeAtPoint(AX, AY, saved.StartUtc);
        if (at.IsNone() || at < TDateTime())
            return;
        // Works from the saved original, not the preview, so rounding does not add up over many
        // mouse moves. An appointment from 09:00 to 10:00 grabbed at 09:30 and pulled to 11:30
        // moves by two hours to 11:00 and keeps its length.
        start = at.AddMilliseconds(-FDragAnchorDateTime.MillisecondsSince(saved.StartUtc));
        end = start.AddMilliseconds(saved.EndUtc.MillisecondsSince(saved.StartUtc));
    }
    TAppointment& entry = FAppointments[static_cast<size_t>(FDragAppointmentIndex)];
    if (std::llabs(start.MillisecondsSince(entry.StartUtc)) <= MsPerSecond
        && std::llabs(end.MillisecondsSince(entry.EndUtc)) <= MsPerSecond)
        return;
    // This only changes the preview shown during the drag; EndAppointmentDrag puts the original
    // back.
    entry.StartUtc = start;
    entry.EndUtc = end;
    FSelectedDateTime = start;
    Repaint();
}

// Hands out the original and the previewed times, then restores the entry, so the move stays
// visible only if the owner accepts it and supplies a new list. Returns false if neither time
// differs by more than a second, for instance after dragging back to the starting place.
bool TVelCalendarSurface::EndAppointmentDrag(TAppointment& AAppointment, TDateTime& ANewStart, TDateTime& ANewEnd)
{
    bool changed = false;
    if (FDragAppointmentIndex >= 0 && FDragAppointmentIndex < static_cast<int32_t>(FAppointments.size())) {
        TAppointment& entry = FAppointments[static_cast<size_t>(FDragAppointmentIndex)];
        AAppointment = FDragOriginalAppointment;
        ANewStart = entry.StartUtc;
        ANewEnd = entry.EndUtc;
        changed = std::llabs(ANewStart.MillisecondsSince(AAppointment.StartUtc)) > MsPerSecond
            || std::llabs(ANewEnd.MillisecondsSince(AAppointment.EndUtc)) > MsPerSecond;
        entry = FDragOriginalAppointment;
        FSelectedDateTime = FDragOriginalAppointment.StartUtc;
    } else {
        AAppointment = TAppointment();
        ANewStart = TDateTime();
        ANewEnd = TDateTime();
    }
    ResetDrag();
    Repaint();
    return changed;
}

void TVelCalendarSurface::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    // The hit list of what is on screen now (the last paint may lie behind a change).
    UpdateLayout();
    setFocus(Qt::MouseFocusReason);
    const float x = static_cast<float>(AEvent->position().x());
    const float y = static_cast<float>(AEvent->position().y());
    SelectAt(x, y);
    // Read again after SelectAt because its callback may have replaced the appointments, which
    // renews the index.
    const int32_t index = FSelectedAppointmentIndex;
    if (FViewMode == vcvmSchedule || IsAppointmentReadOnly(index)) {
        ResetDrag();
        return;
    }
    bool resize = false;
    QRectF bounds;
    // Grabbing within 7 px of the lower edge changes the end, elsewhere the whole appointment
    // moves. All-day entries have no time on the grid and can only be moved.
    if (IsTimeGridView() && index >= 0 && !FAppointments[static_cast<size_t>(index)].IsAllDay
        && TryGetHitBounds(index, bounds))
        resize = std::fabs(y - static_cast<float>(bounds.bottom())) <= 7;
    BeginAppointmentDrag(index, AEvent->position(), resize);
}

void TVelCalendarSurface::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    const float x = static_cast<float>(AEvent->position().x());
    const float y = static_cast<float>(AEvent->position().y());
    // During a drag the cursor shows the action and the hit test is skipped, since the pointer may
    // be over other appointments.
    if ((AEvent->buttons() & Qt::LeftButton) && DragArmed()) {
        UpdateAppointmentDrag(x, y);
        if (FDraggingAppointment)
            setCursor(FResizingAppointment ? Qt::SizeVerCursor : Qt::DragMoveCursor);
        return;
    }
    UpdateLayout();
    Qt::CursorShape shape = HitTest(x, y) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (IsTimeGridView())
        for (int i = FHitItemCount - 1; i >= 0; --i) {
            const TAppointmentHit& hit = FHitItems[static_cast<size_t>(i)];
            const TAppointment& appointment = FAppointments[static_cast<size_t>(hit.AppointmentIndex)];
            if (!appointment.IsAllDay && !IsAppointmentReadOnly(hit.AppointmentIndex) && x >= hit.Bounds.left()
                && x < hit.Bounds.right() && std::fabs(y - static_cast<float>(hit.Bounds.bottom())) <= 7) {
                shape = Qt::SizeVerCursor;
                break;
            }
        }
    setCursor(shape);
}

void TVelCalendarSurface::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QWidget::mouseReleaseEvent(AEvent);
    // A release without an actual drag ends a plain click. The prepared drag is closed here and
    // its result ignored, so no move is reported.
    if (AEvent->button() != Qt::LeftButton || !FDraggingAppointment) {
        if (DragArmed()) {
            TAppointment ignored;
            TDateTime start;
            TDateTime end;
            EndAppointmentDrag(ignored, start, end);
        }
        setCursor(Qt::ArrowCursor);
        return;
    }
    TAppointment appointment;
    TDateTime start;
    TDateTime end;
    bool changed = false;
    // The release position is applied once more, as the last move event may lie behind it. If that
    // throws, the drag state and cursor are reset before the exception goes on, so the next mouse
    // move does not continue a dead drag.
    try {
        UpdateAppointmentDrag(static_cast<float>(AEvent->position().x()), static_cast<float>(AEvent->position().y()));
        changed = EndAppointmentDrag(appointment, start, end);
    } catch (...) {
        ResetDrag();
        setCursor(Qt::ArrowCursor);
        throw;
    }
    ResetDrag();
    setCursor(Qt::ArrowCursor);
    // Called after the drag state has been cleared, so the handler can replace the appointments
    // from inside the call.
    if (changed && OnAppointmentMove)
        OnAppointmentMove(this, appointment, start, end);
}

// Qt's default handler calls mousePressEvent, so the item under the pointer is selected before
// OnOpenItem is raised. That also happens on an empty place; the receiver finds out through
// TryGetSelectedAppointment.
void TVelCalendarSurface::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    QWidget::mouseDoubleClickEvent(AEvent);
    if (OnOpenItem)
        OnOpenItem(this);
}

void TVelCalendarSurface::wheelEvent(QWheelEvent* AEvent)
{
    if (FViewMode == vcvmMonth) {
        QWidget::wheelEvent(AEvent);
        return;
    }
    // One notch of a usual wheel reports 120, which scrolls 72 px, three slots or an hour and a
    // half. Finer devices report smaller steps and scroll in proportion.
    SetScrollOffset(FScrollOffset - static_cast<float>(AEvent->angleDelta().y()) / 120.0f * 72.0f);
    AEvent->accept();
}

void TVelCalendarSurface::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The current position again, clamped to the new height.
    SetScrollOffset(FScrollOffset);
}

// Ctrl with an arrow proposes a move of the selected appointment, and Shift in addition changes
// its end. Without a selected appointment or a handler, the same keys act as plain arrows and move
// the selected date. The list itself is left unchanged; the handler decides about the new times.
void TVelCalendarSurface::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers();
    TAppointment selected;
    if (arrow && (modifiers & Qt::ControlModifier) && OnAppointmentMove && TryGetSelectedAppointment(selected)) {
        TDateTime start = selected.StartUtc;
        TDateTime end = selected.EndUtc;
        if (modifiers & Qt::ShiftModifier) {
            // Resizing works only in time, so left and right are ignored and passed on to the
            // parent widget.
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                AEvent->ignore();
                return;
            }
            end = end.AddMinutes(key == Qt::Key_Up ? -30 : 30);
            // As with the mouse, shortening never goes below the start: a 30 minute appointment
            // stays at 30 minutes.
            if (!(start < end))
                end = start.AddMinutes(30);
        } else {
            const int64_t minutes = key == Qt::Key_Left ? -1440 : key == Qt::Key_Right ? 1440 : key == Qt::Key_Up ? -30 : 30;
            start = start.AddMinutes(minutes);
            end = end.AddMinutes(minutes);
        }
        OnAppointmentMove(this, selected, start, end);
        AEvent->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (OnOpenItem)
            OnOpenItem(this);
        AEvent->accept();
        return;
    }
    if (arrow) {
        // Up and down follow the layout: a week per row in the month, a single day in the other
        // views.
        const int week = FViewMode == vcvmMonth ? 7 : 1;
        const int days = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -week : week;
        FSelectedAppointmentIndex = -1;
        FSelectedDateTime = FSelectedDateTime.AddDays(days);
        // The base date follows the selection, so stepping past the edge of the week or month
        // shows the next one.
        FBaseDate = FromDayNumber(DayNumber(FSelectedDateTime));
        Repaint();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
        AEvent->accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

}
