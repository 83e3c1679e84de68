#pragma once

// The HTML scroll self-test's pieces without a window: the synthetic long responsive mail,
// the measured values and the pass rule with its result line.

#include <string>

namespace Velmora::UI {

// The message id that selects the synthetic message (compared ignoring case).
inline constexpr const char* HtmlScrollSyntheticId = "synthetic-html-scroll";

// 240 responsive card tables in one HTML document.
std::string HtmlScrollSyntheticHtml();

struct THtmlScrollPane {
    // Document height, maximum scroll and reached scroll position.
    double H = 0;
    double S = 0;
    double Y = -1;
};

struct THtmlScrollMeasures {
    // The message window: document height, its viewport height, the maximum scroll and the
    // scroll position after reopening.
    double D = 0;
    double Viewport = 0;
    double M = 0;
    double R = 0;
    THtmlScrollPane Right;
    THtmlScrollPane Bottom;
    std::string Diagnostics;
};

// Passes when the document is higher than the window's viewport, M > 0, |R| < 0.5 and,
// for both reading-pane positions, S > 0 and |Y - S| < 2.
bool HtmlScrollPasses(const THtmlScrollMeasures& AMeasures);
// "PASS: standalone=D/M right=H/S bottom=H/S reopen=R" or
// "FAIL: standalone=D/M right=H/S@Y bottom=H/S@Y reopen=R diag=…", numbers without decimals.
std::string HtmlScrollResultLine(const THtmlScrollMeasures& AMeasures);

}
