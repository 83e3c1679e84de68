/*
 * Walks the object trees of the visible top-level windows, counts the named controls a user can
 * operate, notes those whose tooltip is blank, and renders the tally as text. The window walk
 * hands one TVelHintCoverage by reference through the recursive collector, and the text function
 * takes its numbers from that struct alone. DialogSmokeComposePage shares none of this: it only
 * turns a text into a page index.
 */
#include "UI/Shell/SelfTestHints.h"

#include "Core/Utf8.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <charconv>

namespace Velmora::UI {

namespace {

bool IsHintActionable(const QObject* AObject)
{
    // Qt names the inner parts of its controls "qt_..." (the line edit of a spin box, the
    // scroll buttons of a tab bar); they belong to their control and are not counted.
    const QString name = AObject->objectName();
    // A control without an object name is left out of Actionable as well as Missing, so it lowers
    // the coverage count instead of showing up as a gap.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return false;
    // The scroll buttons Qt puts on a tab bar ("ScrollLeftButton", "ScrollRightButton").
    if (qobject_cast<const QTabBar*>(AObject->parent()) != nullptr && qobject_cast<const QToolButton*>(AObject) != nullptr)
        return false;
    return dynamic_cast<const velRibbon::TVelRibbonButton*>(AObject) != nullptr
        || qobject_cast<const QAbstractButton*>(AObject) != nullptr || qobject_cast<const QLineEdit*>(AObject) != nullptr
        || qobject_cast<const QComboBox*>(AObject) != nullptr || qobject_cast<const QDateTimeEdit*>(AObject) != nullptr;
}

// The class name without its namespace.
std::string HintClassName(const QObject* AObject)
{
    // The ribbon's buttons carry no meta-object of their own.
    if (dynamic_cast<const velRibbon::TVelRibbonButton*>(AObject) != nullptr)
        return "TVelRibbonButton";
    std::string name = AObject->metaObject()->className();
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}

void CollectHintCoverage(const QObject* AObject, TVelHintCoverage& ACoverage)
{
    if (AObject == nullptr)
        return;
    // isWidgetType() is what makes the static_cast to QWidget below valid. An object that fails
    // this test still has its children walked.
    if (AObject->isWidgetType() && IsHintActionable(AObject)) {
        ++ACoverage.Actionable;
        if (static_cast<const QWidget*>(AObject)->toolTip().trimmed().isEmpty())
            ACoverage.Missing.push_back(HintClassName(AObject) + "." + AObject->objectName().toStdString());
    }
    for (const QObject* child : AObject->children())
        CollectHintCoverage(child, ACoverage);
}

TVelHintCoverage CollectOpenWindowHintCoverage()
{
    TVelHintCoverage coverage;
    // Visibility is tested for the window only; a hidden control inside a visible window is
    // counted.
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            CollectHintCoverage(window, coverage);
    return coverage;
}

std::string HintCoverageText(const TVelHintCoverage& ACoverage)
{
    const int missing = static_cast<int>(ACoverage.Missing.size());
    std::string text = "\xEF\xBB\xBF";
    text += "actionable=" + std::to_string(ACoverage.Actionable) + "\r\n";
    // The collector counts a control before it lists it, so this is not negative: 12 actionable
    // and 3 missing give 9.
    text += "with-hint=" + std::to_string(ACoverage.Actionable - missing) + "\r\n";
    text += "missing=" + std::to_string(missing) + "\r\n";
    if (missing > 0) {
        text += "\r\n";
        for (const std::string& line : ACoverage.Missing)
            text += line + "\r\n";
    }
    return text;
}

int DialogSmokeComposePage(const std::string& AText)
{
    const std::string text = Core::TrimCopy(AText);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "3x". A number too large for long long is
    // an error too and gives 0, while "7" is read and clamped to 4.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return 0;
    return static_cast<int>(std::clamp<long long>(value, 0, 4));
}

}
