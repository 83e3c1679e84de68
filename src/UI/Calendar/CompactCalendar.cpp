#include "UI/Calendar/CompactCalendar.h"

#include "UI/Views/ListText.h"

#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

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
    // The header (weekday names) follows the day texts' font and colour.
    QTextCharFormat header;
    header.setFont(DayFont());
    header.setForeground(QColor::fromRgba(DayTextColor()));
    setHeaderTextFormat(header);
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
