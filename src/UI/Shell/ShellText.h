#pragma once

// What the shell's windows share for their texts and fonts: a catalogue text as a
// QString, and the brand font at a point size.

#include <QtCore/QString>
#include <QtGui/QFont>

#include <string_view>

namespace Velmora::UI {

QString ShellText(std::string_view AKey, std::string_view AFallback);
// "Tervane Sans" (the font matcher falls back while the brand font is not installed).
QFont BrandFont(double APointSize, bool ABold);

}
