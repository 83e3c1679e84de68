#pragma once

// Qt's image reader takes an SVG, by its file's name or by its content, to Qt's SVG
// plugin, which draws it with QSvgRenderer: every reader of an outside file (a contact's
// photo, a remote picture of the editor, a picture of the preview) asks here first, so
// that an SVG is read only where the mail images would draw it unchanged (within the
// reader's bounds, no outside references: Core/SvgReferences.h) and a compressed one
// never.

#include <QImageReader>

namespace HtmlViewer {

// Whether AReader, given its file or device, may read it.
bool ImageReaderMayRead(QImageReader& AReader);

}
