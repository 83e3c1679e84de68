/*
 * Builds a long synthetic mail and judges the scroll measurements taken from a mail display,
 * giving one PASS or FAIL line. The measuring itself is left to the caller, who fills
 * THtmlScrollMeasures.
 */
#include "UI/Shell/HtmlScrollSmoke.h"

#include <cmath>
#include <cstdio>

namespace Velmora::UI {

std::string HtmlScrollSyntheticHtml()
{
    // At 600 pixels or less the media rule widens the cards and hides the "desktop" spans, so the
    // document height depends on the width.
    std::string html = "<html><head><style>body{margin:0;padding:12px;font-family:Arial}.mail-card{width:680px;max-width:100%;"
                       "margin:0 auto 8px auto;border:1px solid #d8dce3;border-collapse:collapse}.mail-card td{padding:10px}"
                       "@media(max-width:600px){.mail-card{width:100%}.desktop{display:none}}</style></head><body>";
    for (int n = 1; n <= 240; ++n) {
        const std::string number = std::to_string(n);
        html += "<table class=\"mail-card\"><tr><td><b>Section " + number
            + "</b><br>Responsive nested table content for complete bottom scrolling.<span class=\"desktop\"> Desktop detail " + number
            + "</span></td></tr></table>";
    }
    html += "</body></html>";
    return html;
}

bool HtmlScrollPasses(const THtmlScrollMeasures& AMeasures)
{
    // With S = 5000, Y = 4998.5 passes and Y = 4998 fails. An unfilled pane fails on S = 0, and a
    // NaN fails its comparison.
    const auto paneReached = [](const THtmlScrollPane& APane) { return APane.S > 0 && std::fabs(APane.Y - APane.S) < 2; };
    return AMeasures.D > AMeasures.Viewport && AMeasures.M > 0 && std::fabs(AMeasures.R) < 0.5 && paneReached(AMeasures.Right)
        && paneReached(AMeasures.Bottom);
}

std::string HtmlScrollResultLine(const THtmlScrollMeasures& AMeasures)
{
    char line[512];
    const THtmlScrollMeasures& m = AMeasures;
    if (HtmlScrollPasses(m)) {
        std::snprintf(line, sizeof line, "PASS: standalone=%.0f/%.0f right=%.0f/%.0f bottom=%.0f/%.0f reopen=%.0f", m.D, m.M, m.Right.H,
            m.Right.S, m.Bottom.H, m.Bottom.S, m.R);
        return line;
    }
    std::snprintf(line, sizeof line, "FAIL: standalone=%.0f/%.0f right=%.0f/%.0f@%.0f bottom=%.0f/%.0f@%.0f reopen=%.0f diag=", m.D,
        m.M, m.Right.H, m.Right.S, m.Right.Y, m.Bottom.H, m.Bottom.S, m.Bottom.Y, m.R);
    // The diagnostics are appended outside the fixed buffer, so its size does not cut them.
    return line + m.Diagnostics;
}

}
