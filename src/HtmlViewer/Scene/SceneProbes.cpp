/*
 * Collects probes, each a rectangle with the text or image data found there, from paint items and
 * their text tokens. A paint item passes its text, link, rectangle and tokens to
 * CollectTextTokenSceneProbes, which sends each piece to the text or the image list. The Add
 * functions drop blank or tiny pieces and append the rest, so the lists keep the order of the
 * calls and are never cleared here.
 */
#include "HtmlViewer/Scene/SceneProbes.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/TextPainting.h"

namespace HtmlViewer {

namespace {

// The limit is on the area, not on each side: 0.2 by 0.2 (0.04) fails, 0.5 by 0.2 (0.1) passes,
// and an empty rectangle fails.
bool AreaLargeEnough(const TRectF& ARect)
{
    return double(ARect.Width()) * double(ARect.Height()) > 0.05;
}

}

// Tells whether anything but white space is left; a no-break space followed by a line feed gives
// false. The replaced copy serves this test only, and the probe keeps the text as it was.
bool IsMeaningfulProbeText(const std::string& AText)
{
    std::string text;
    text.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        // The no-break space is two bytes in UTF-8. At the last byte compare sees one byte only
        // and cannot match.
        if (AText.compare(i, 2, "\xC2\xA0") == 0) {
            text += ' ';
            // Skips the second byte, which would otherwise be copied and make a blank text count
            // as meaningful.
            ++i;
        } else if (AText[i] == '\r' || AText[i] == '\n' || AText[i] == '\t') {
            text += ' ';
        } else {
            text += AText[i];
        }
    }
    return !Velmora::Core::Trim(text).empty();
}

void AddTextSceneProbe(THtmlSceneProbes& AProbes, const std::string& AText, const std::string& AUrl, const TRectF& ARect)
{
    if (!IsMeaningfulProbeText(AText) || !AreaLargeEnough(ARect))
        return;
    THtmlSceneProbe probe;
    probe.Rect = ARect;
    probe.Text = AText;
    probe.Url = AUrl;
    AProbes.push_back(std::move(probe));
}

void AddImageSceneProbe(THtmlSceneProbes& AProbes, const std::string& AImageAlt, const std::string& AImageCaption,
    const std::string& AImageKey, const std::string& AUrl, const TRectF& ARect)
{
    // One non-blank value among the four is enough; the joining spaces alone are trimmed away.
    const std::string joined = AImageAlt + " " + AImageCaption + " " + AImageKey + " " + AUrl;
    if (Velmora::Core::Trim(joined).empty() || !AreaLargeEnough(ARect))
        return;
    THtmlSceneProbe probe;
    probe.Rect = ARect;
    probe.ImageAlt = AImageAlt;
    probe.ImageCaption = AImageCaption;
    probe.ImageKey = AImageKey;
    probe.Url = AUrl;
    AProbes.push_back(std::move(probe));
}

void CollectTextTokenSceneProbes(const std::string& AText, const std::string& AUrl, const TRectF& ARect,
    const std::vector<THtmlTextLayoutToken>& ATokens, THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes)
{
    // Without tokens the whole text becomes one probe. With tokens, AText, AUrl and ARect go
    // unused, as each token brings its own text, link and rectangle.
    if (ATokens.empty()) {
        AddTextSceneProbe(ATextProbes, AText, AUrl, ARect);
        return;
    }
    for (const THtmlTextLayoutToken& token : CoalesceTextTokens(ATokens)) {
        if (token.Kind == mlrImage)
            AddImageSceneProbe(AImageProbes, token.Object().ImageAlt, std::string(), token.Object().ImageKey,
                token.LinkHref, token.Rect);
        else
            AddTextSceneProbe(ATextProbes, token.Text, token.LinkHref, token.Rect);
    }
}

// Passes only the item's text side: its own image key, alt text and caption are not read, so image
// probes come from its tokens alone.
void CollectPaintItemSceneProbes(const THtmlPaintItem& AItem, THtmlSceneProbes& ATextProbes,
    THtmlSceneProbes& AImageProbes)
{
    CollectTextTokenSceneProbes(AItem.Text, AItem.Url, AItem.Rect, AItem.TextTokens, ATextProbes, AImageProbes);
}

}
