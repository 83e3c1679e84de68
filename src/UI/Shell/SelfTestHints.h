#pragma once

// The hint coverage of the dialog self-test: how many actionable controls of the open
// windows carry a hint, and which do not. An actionable control is a ribbon button, a
// button of any kind (push, tool, check box, radio button), an edit, a combo box or a date
// or time edit that has an object name (not one of the inner parts Qt gives its own
// controls: "qt_" names, the scroll buttons of a tab bar); it has a hint when its tooltip
// is not blank.
//
// Main thread only.

#include <string>
#include <vector>

class QObject;

namespace Velmora::UI {

struct TVelHintCoverage {
    int Actionable = 0;
    // "Class.name" of every actionable control without a hint, in walk order.
    std::vector<std::string> Missing;
};

// Counts the object and, depth first, every object below it (an object before its
// children, children in their order) into ACoverage.
void CollectHintCoverage(const QObject* AObject, TVelHintCoverage& ACoverage);
// Every visible top-level window in the application's order.
TVelHintCoverage CollectOpenWindowHintCoverage();
// The file's text: a byte-order mark, then "actionable=", "with-hint=" and "missing="
// lines and, when something lacks a hint, an empty line and one line per control; every
// line ends with CR LF.
std::string HintCoverageText(const TVelHintCoverage& ACoverage);

// The compose window's ribbon page of the dialog run: the integer of the text clamped to
// 0..4; 0 when the text is no integer.
int DialogSmokeComposePage(const std::string& AText);

}
