#pragma once

// The rich document as the HTML body of a message: every style inline on its element,
// paragraphs as "MsoNormal" paragraphs, Calibri 11 pt as the base font, spacing in points.

#include "velRichEditor/Document/RichDocument.h"

namespace velRichEditor {

// Empty for no document.
QString RenderEmailBodyHtml(const TVelRichDocument* ADocument);
QString RenderEmailHtmlDocument(const TVelRichDocument* ADocument, const QString& ATitle);

}
