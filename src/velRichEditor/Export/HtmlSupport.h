#pragma once

// Pieces both HTML renderers of the rich document share.

#include "velRichEditor/Document/RichDocument.h"

#include <QString>

namespace velRichEditor {

// "&", "<", ">" and the double quote as entities.
QString EscapeRichHtml(const QString& AText);
// A link target fit for an href: trimmed and without control characters; empty when the
// target is not one the program follows (only http, https, mailto, tel, ftp, sms and
// relative links), so that the run shows as unlinked text.
QString RichSafeLinkUrl(const QString& AUrl);
// A font family that cannot leave its declaration: trimmed, without quotes, ";", CR, LF
// and the brackets "(", ")", "{", "}".
QString RichCleanFontFamily(const QString& AFamily);
// The blocks, one a line, with bullet and number items grouped into the given list tags;
// ABlockHtml gets the " value=..." attribute text of a number item (or empty).
QString RenderRichListedBody(const std::vector<std::unique_ptr<TVelRichBlock>>& ABlocks,
    const QString& ABulletOpen, const QString& ANumberOpen,
    QString (*ABlockHtml)(const TVelRichBlock&, const QString&));

}
