#include "UI/Calendar/CompactCalendar.h"

#include "UI/Views/ListText.h"

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

QTableView* CalendarView(const QCalendarWidget* ACalendar)
{
    return ACalendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}

}


TVelCompactCalendar::TVelCompactCalendar(QWidget* AParent)
    : QCalendarWidget(AParent)
{
    setObjectName(QStringLiteral("velmoracompactcalendar"));
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setFirstDayOfWeek(Qt::Monday);
    ApplyCompactStyle();
}

void TVelCompactCalendar::ApplyPalette(uint32_t ATextColor)
{
    FPaletteTextColor = ATextColor;
    FPaletteTextColorAssigned = true;
    ApplyCompactStyle();
    update();
}

void TVelCompactCalendar::SetSurfaceColor(uint32_t AColor)
{
    // Set on the day view itself too: under a style sheet of an ancestor it keeps a palette
    // of its own.
    QTableView* view = CalendarView(this);
    for (QWidget* widget : { static_cast<QWidget*>(this), static_cast<QWidget*>(view), view ? view->viewport() : nullptr }) {
        if (widget == nullptr)
            continue;
        QPalette colors = widget->palette();
        for (const QPalette::ColorRole role : { QPalette::Base, QPalette::AlternateBase, QPalette::Window })
            colors.setColor(role, QColor::fromRgba(AColor));
        widget->setPalette(colors);
    }
}

void TVelCompactCalendar::SetStyle(const TVelCalendarStyle& AStyle)
{
    FStyle = AStyle;
    ApplyCompactStyle();
    update();
}

void TVelCompactCalendar::SetCompactFontSize(float AValue)
{
    const float value = AValue <= 0 ? 0.0f : std::clamp(AValue, 6.0f, 32.0f);
    if (std::fabs(value - FCompactFontSize) <= 0.001f)
        return;
    FCompactFontSize = value;
    ApplyCompactStyle();
    update();
}

QFont TVelCompactCalendar::DayFont() const
{
    QFont result = font();
    const std::string& family = !FStyle.CompactFontFamily.empty() ? FStyle.CompactFontFamily : FStyle.BodyFontFamily;
    if (!family.empty())
        result.setFamilies(QString::fromStdString(FontFamilyWithEmojiFallback(family)).split(QStringLiteral(", ")));
    float size = FStyle.CompactFontSize > 0 ? FStyle.CompactFontSize : FStyle.BodyFontSize.value_or(0.0f);
    if (FCompactFontSize > 0)
        size = FCompactFontSize;
    if (size > 0)
        result.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return result;
}

uint32_t TVelCompactCalendar::DayTextColor() const
{
    if (FPaletteTextColorAssigned)
        return FPaletteTextColor;
    if (FStyle.Text)
        return *FStyle.Text;
    return palette().color(QPalette::Text).rgba();
}

void TVelCompactCalendar::ApplyCompactStyle()
{
    // The framework sizes its columns to a minimum that leaves eight of them (week numbers
    // and seven days) wider than a sidebar; they shrink with the picker instead, so that the
    // last weekday is never cut off.
    if (QTableView* view = CalendarView(this)) {
        view->horizontalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setMinimumSectionSize(1);
    }
    FitWeekdayHeader();
}

QFont TVelCompactCalendar::HeaderFont() const { return headerTextFormat().font(); }

int TVelCompactCalendar::DayColumnTextRoom() const
{
    const QTableView* view = CalendarView(this);
    if (view == nullptr)
        return 0;
    const int columns = verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 7 : 8;
    const int width = view->width() - 2 * view->frameWidth();
    // The item delegate keeps a focus-frame margin and one pixel at either side.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    return width / columns - margin;
}

void TVelCompactCalendar::FitWeekdayHeader()
{
    // The header (weekday names) follows the day texts' font and colour.
    QFont font = DayFont();
    const int room = DayColumnTextRoom();
    const auto widest = [this](const QFont& AFont) {
        const QFontMetrics metrics(AFont);
        int result = 0;
        for (int day = 1; day <= 7; ++day)
            result = std::max(result, metrics.horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
        return result;
    };
    QCalendarWidget::HorizontalHeaderFormat format = QCalendarWidget::ShortDayNames;
    if (room > 0 && widest(font) > room) {
        const int start = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        int size = start;
        QFont smaller = font;
        bool fits = false;
        while (!fits && size > SmallestHeaderPixelSize) {
            smaller.setPixelSize(--size);
            fits = widest(smaller) <= room;
        }
        if (fits)
            font = smaller;
        else
            format = QCalendarWidget::SingleLetterDayNames;
    }
    if (horizontalHeaderFormat() != format)
        setHorizontalHeaderFormat(format);
    QTextCharFormat header;
    header.setFont(font);
    header.setForeground(QColor::fromRgba(DayTextColor()));
    if (header != headerTextFormat())
        setHeaderTextFormat(header);
    // The framework writes the weekend's names in pure red, unreadable on a dark surface
    // (and below 4.5:1 on white): they take the day texts' colour like the other days.
    for (const Qt::DayOfWeek day : { Qt::Saturday, Qt::Sunday }) {
        QTextCharFormat weekend = weekdayTextFormat(day);
        if (weekend.foreground().color().rgba() != DayTextColor()) {
            weekend.setForeground(QColor::fromRgba(DayTextColor()));
            setWeekdayTextFormat(day, weekend);
        }
    }
}

void TVelCompactCalendar::resizeEvent(QResizeEvent* AEvent)
{
    QCalendarWidget::resizeEvent(AEvent);
    FitWeekdayHeader();
}

void TVelCompactCalendar::changeEvent(QEvent* AEvent)
{
    QCalendarWidget::changeEvent(AEvent);
    // The framework starts the week on the new locale's first day; the picker's weeks are
    // those of the board and of the week numbers, from Monday.
    if (AEvent->type() == QEvent::LocaleChange && firstDayOfWeek() != Qt::Monday)
        setFirstDayOfWeek(Qt::Monday);
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::LocaleChange
        || AEvent->type() == QEvent::StyleChange)
        FitWeekdayHeader();
}

void TVelCompactCalendar::paintCell(QPainter* APainter, const QRect& ARect, QDate ADate) const
{
    APainter->save();
    const bool selected = ADate == selectedDate();
    if (selected)
        APainter->fillRect(ARect, palette().color(QPalette::Highlight));
    // The framework dims days of the neighbouring months; never below the minimum.
    const bool shownMonth = ADate.month() == monthShown() && ADate.year() == yearShown();
    APainter->setOpacity(DayOpacity(shownMonth ? 1.0f : 0.4f));
    APainter->setFont(DayFont());
    APainter->setPen(selected ? palette().color(QPalette::HighlightedText) : QColor::fromRgba(DayTextColor()));
    APainter->drawText(ARect, Qt::AlignCenter, QString::number(ADate.day()));
    APainter->restore();
}

TVelCalendarListBox::TVelCalendarListBox(QWidget* AParent)
    : QListWidget(AParent)
{
    setObjectName(QStringLiteral("velmorapimsidebaritem"));
    setIconSize(QSize(11, 11));
}

QImage TVelCalendarListBox::CalendarSwatch(uint32_t AColor)
{
    uint32_t color = AColor == 0 ? 0xFF2B579Au : AColor;
    if (color < 0x01000000u)
        color |= 0xFF000000u;
    QImage image(11, 11, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(color));
    painter.drawRoundedRect(QRectF(0, 0, 11, 11), 1.5, 1.5);
    return image;
}

QListWidgetItem* TVelCalendarListBox::AddCalendar(const std::string& ACaption, uint32_t AColor)
{
    auto* item = new QListWidgetItem(QString::fromStdString(ACaption), this);
    item->setIcon(QIcon(QPixmap::fromImage(CalendarSwatch(AColor))));
    item->setData(Qt::UserRole + 1, QVariant::fromValue(AColor));
    return item;
}

}
