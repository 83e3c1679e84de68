#pragma once

// Scene probes: small records naming one visible piece of the shown document with its
// rectangle (a run of text with its link, or an image with its alternative text,
// caption, key and link), collected for the scene dump and for the nested content of
// table cells; and the rules that decide what becomes a probe.

#include <string>
#include <vector>

#include "HtmlViewer/Text/LayoutTokens.h"

namespace HtmlViewer {

struct THtmlPaintItem;

struct THtmlSceneProbe {
    TRectF Rect;
    std::string Text;
    std::string ImageAlt;
    std::string ImageCaption;
    std::string ImageKey;
    std::string Url;
};

using THtmlSceneProbes = std::vector<THtmlSceneProbe>;

// Something visible is left once no-break spaces, line breaks and tabs are spaces and
// characters up to U+0020 are trimmed.
bool IsMeaningfulProbeText(const std::string& AText);
// Both adders drop rectangles whose area is 0.05 or less.
void AddTextSceneProbe(THtmlSceneProbes& AProbes, const std::string& AText, const std::string& AUrl, const TRectF& ARect);
void AddImageSceneProbe(THtmlSceneProbes& AProbes, const std::string& AImageAlt, const std::string& AImageCaption,
    const std::string& AImageKey, const std::string& AUrl, const TRectF& ARect);
// The probes of a text item's tokens, merged by style first; a text without tokens
// gives at most one probe of the text itself.
void CollectTextTokenSceneProbes(const std::string& AText, const std::string& AUrl, const TRectF& ARect,
    const std::vector<THtmlTextLayoutToken>& ATokens, THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes);
// The probes of one text paint item: its tokens' as above.
void CollectPaintItemSceneProbes(const THtmlPaintItem& AItem, THtmlSceneProbes& ATextProbes,
    THtmlSceneProbes& AImageProbes);

}
