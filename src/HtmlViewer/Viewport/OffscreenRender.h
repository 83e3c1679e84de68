#pragma once

// A mail rendered to an image the way the viewer shows it: the preparation pipeline, the
// layout, the scene, the paint layers and the item painters of a viewport, with remote
// content blocked (blocked images show their placeholders). Needs a QApplication; the
// text is measured and drawn by the text back end installed.

#include "HtmlViewer/Text/Canvas.h"

#include <string>
#include <vector>

namespace HtmlViewer {

// AWidth is the document width in px; AHeight the height of the image, or 0 for the
// whole document.
THtmlBitmap RenderMailOffscreen(const std::string& AHtml, int AWidth, int AHeight);
// The scene dump of the same viewport (the viewer's BuildSceneDumpJson) as JSON text with
// two-space indentation.
std::string DumpMailSceneOffscreen(const std::string& AHtml, int AWidth);
// Every text the same viewport draws when it paints the whole document, nested cells and
// nested scenes included, in the order drawn.
std::vector<std::string> MailSceneTextsOffscreen(const std::string& AHtml, int AWidth);

}
