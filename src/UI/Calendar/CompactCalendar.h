#pragma once

// Two small components of the calendar module's sidebar: the compact month picker (a
// denser calendar whose day texts take the program's font and palette colour and are never
// dimmed below a fixed opacity) and the calendar list, whose items carry a colour swatch.

#include "UI/Calendar/CalendarSurface.h"

#include <QtGui/QImage>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QListWidget>

#include <cstdint>
#include <string>

namespace Velmora::UI {

class TVelCompactCalendar : public QCalendarWidget {
public:
    // Day texts are never drawn less opaque than this.
    static constexpr float MinimumDayOpacity = 0.72f;

    explicit TVelCompactCalendar(QWidget* AParent = nullptr);

    void ApplyPalette(uint32_t ATextColor);
    // The colour the days are drawn on: that of the area the picker sits in, so that the
    // palette's text colour stands out on it in either look.
    void SetSurfaceColor(uint32_t AColor);
    // The style's "compactfont" (else its body font) and "text" colour.
    void SetStyle(const TVelCalendarStyle& AStyle);
    // 0 for values of 0 or less (the style's size), else clamped to 6 … 32.
    void SetCompactFontSize(float AValue);
    float CompactFontSize() const { return FCompactFontSize; }

    // What the day texts are drawn with.
    QFont DayFont() const;
    uint32_t DayTextColor() const;
    // The opacity a day item drawn at AOpacity is shown with.
    static float DayOpacity(float AOpacity) { return AOpacity < MinimumDayOpacity ? MinimumDayOpacity : AOpacity; }

    // The weekday names are shown whole: in the day font, or smaller down to this size
    // where a column is too narrow for them, or else as single letters in the day font.
    static constexpr int SmallestHeaderPixelSize = 10;
    // What the weekday header is drawn with now.
    QFont HeaderFont() const;
    // The room for a text in one day column of the view as laid out now.
    int DayColumnTextRoom() const;

protected:
    void paintCell(QPainter* APainter, const QRect& ARect, QDate ADate) const override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void ApplyCompactStyle();
    void FitWeekdayHeader();

    float FCompactFontSize = 0;
    uint32_t FPaletteTextColor = 0xFF14263B;
    bool FPaletteTextColorAssigned = false;
    TVelCalendarStyle FStyle;
};

class TVelCalendarListBox : public QListWidget {
public:
    explicit TVelCalendarListBox(QWidget* AParent = nullptr);

    // A new item with the caption and an 11 × 11 swatch of the colour; the caller sets check
    // state, font and text colour.
    QListWidgetItem* AddCalendar(const std::string& ACaption, uint32_t AColor);

    // The swatch: 0 is drawn in the default calendar blue, a colour without alpha byte fully
    // opaque (stored calendar colours may lack it).
    static QImage CalendarSwatch(uint32_t AColor);
};

}
