#pragma once

// The font set-up the Qt text back end measures with and the Qt canvas draws with: one
// routine, so text is drawn exactly as wide as it was measured. Only for the Qt sources
// of this folder.

#include "HtmlViewer/Text/TextBackend.h"

#include <QtGui/QFont>

#include <cstddef>
#include <string>
#include <string_view>

class QPaintDevice;
class QTextOption;

namespace HtmlViewer {

// Laying out at 64 times the size keeps Qt's whole-pixel sizes within 1/128 px of the
// requested one, and the exact ratio Scale undoes the rest. Long texts (AUnits UTF-16
// units) use a smaller factor so the line stays inside Qt's fixed-point range.
struct TQtScaledFont {
    QFont Font;
    double Scale = 1;
};

TQtScaledFont MakeQtFont(std::string_view AFamily, float ASize, THtmlFontStyles AStyles, size_t AUnits);
// The pixel size MakeQtFont gives the font for that size and length.
int QtPixelSize(float ASize, size_t AUnits);

// The cache key of one shaped text: family, size bits, styles, direction and the text.
void AssignQtTextKey(std::string& AKey, std::string_view AText, float ASize, THtmlFontStyles AStyles, std::string_view AFamily,
    THtmlTextDirectionKind ADirection);

// UTF-8 as a QString (ASCII taken without decoding).
QString ToQString(std::string_view AText);

// The option of every layout: left-aligned in absolute terms, in the direction, with design
// metrics and trailing spaces counted; wrapping at words only with AWrap.
QTextOption QtLineOption(THtmlTextDirectionKind ADirection, bool AWrap);

// The reference device of every layout: a 96 dpi image, one per thread.
QPaintDevice* QtReferenceDevice();

}
