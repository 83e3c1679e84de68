/*
 * Places windows on screen and remembers where they were. Plain rectangle functions work out size
 * and place; the widget routines feed them a form's geometry and a screen's work area, then apply
 * the result. One shared state holds the settings file path and the names of the secondary window
 * last in front, which steers both the choice of reference window and what is raised later.
 * InitializeWindowSettingsFile has to set the path before placements can be saved or restored;
 * until then those calls do nothing.
 */
#include "UI/Dialogs/WindowSizing.h"

#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "UI/Shell/IniFile.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Velmora::UI {

namespace {

// An empty SettingsFile turns saving and restoring off; an empty ForegroundClass means no window
// is remembered. The window is kept by its names, not by pointer, so nothing dangles once it is
// destroyed.
struct TPlacementState {
    std::string SettingsFile;
    std::string ForegroundClass;
    std::string ForegroundName;
};

TPlacementState& State()
{
    static TPlacementState state;
    return state;
}

bool SameText(const std::string& A, const std::string& B) { return Core::AsciiEqualsIgnoreCase(A, B); }

QWidget* MainForm()
{
    for (QWidget* form : QApplication::topLevelWidgets())
        if (form->property("velmoraMainForm").toBool())
            return form;
    return nullptr;
}

// The registered forms that are windows of their own (frames register too), in creation
// order.
std::vector<QWidget*> Windows()
{
    std::vector<QWidget*> windows;
    for (QWidget* form : RegisteredForms())
        if (form->isWindow())
            windows.push_back(form);
    return windows;
}

// AExcept keeps a form from being picked as its own reference; null excludes nothing. A minimised
// window still passes, since Qt counts it as visible.
bool Usable(QWidget* AForm, QWidget* AExcept)
{
    return AForm != nullptr && AForm != AExcept && AForm->isVisible() && !AForm->testAttribute(Qt::WA_WState_Hidden)
        && !AForm->property("velmoraDestroying").toBool();
}

bool Matches(QWidget* AForm)
{
    const TPlacementState& state = State();
    return SameText(DesignClassName(AForm), state.ForegroundClass)
        && (state.ForegroundName.empty() || SameText(AForm->objectName().toStdString(), state.ForegroundName));
}

QRectF WorkAreaOf(QWidget* AForm)
{
    // Without any screen a fixed 1024 × 768 area at the origin keeps the arithmetic going.
    QScreen* screen = AForm != nullptr ? AForm->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1024, 768);
}

std::string SectionOf(const std::string& AWindowName) { return "Window." + Core::TrimCopy(AWindowName); }

}

int RoundHalfEven(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

// Only the size of AWindow counts, not its position. On a 1366 × 728 area at the origin the limits
// are 1342 × 704: a 1400 × 900 window is cut to them and lands at (12, 12), while one of 860 × 600
// keeps its size and lands at (253, 64).
QRect FitRectToWorkArea(const QRect& AWindow, const QRectF& AWorkArea, int& AMinWidth, int& AMinHeight)
{
    const double maxWidth = std::max(360.0, AWorkArea.width() - 24);
    const double maxHeight = std::max(320.0, AWorkArea.height() - 24);
    if (AMinWidth > maxWidth)
        AMinWidth = RoundHalfEven(maxWidth);
    if (AMinHeight > maxHeight)
        AMinHeight = RoundHalfEven(maxHeight);
    const int width = RoundHalfEven(std::min<double>(AWindow.width(), maxWidth));
    const int height = RoundHalfEven(std::min<double>(AWindow.height(), maxHeight));
    // The max matters where the lower limit of 360 exceeds the area: a 360 wide window on 300
    // gives -30, which becomes 0, so it starts at the area's left edge and runs over on the right.
    const int left = RoundHalfEven(AWorkArea.left() + std::max(0.0, (AWorkArea.width() - width) / 2));
    const int top = RoundHalfEven(AWorkArea.top() + std::max(0.0, (AWorkArea.height() - height) / 2));
    return QRect(left, top, width, height);
}

// Keeps the position where it can: on an area from 0 to 1920, a 400 wide window at 1800 moves to
// 1920 - 400 = 1520, one at -50 to 0, and one at 700 stays. The size is cut first because the
// right and lower limits depend on it.
QRect ClampRectToWorkArea(const QRect& AWindow, const QRectF& AWorkArea)
{
    const int width = RoundHalfEven(std::min<double>(AWindow.width(), AWorkArea.width()));
    const int height = RoundHalfEven(std::min<double>(AWindow.height(), AWorkArea.height()));
    auto limit = [](int AValue, int ALow, int AHigh) { return AValue > AHigh ? AHigh : AValue < ALow ? ALow : AValue; };
    const int left = limit(AWindow.left(), RoundHalfEven(AWorkArea.left()), RoundHalfEven(AWorkArea.left() + AWorkArea.width()) - width);
    const int top = limit(AWindow.top(), RoundHalfEven(AWorkArea.top()), RoundHalfEven(AWorkArea.top() + AWorkArea.height()) - height);
    return QRect(left, top, width, height);
}

// A blank folder switches persistence off. If creating the folder fails, the exception leaves
// before the path is set, so an earlier path stays in force.
void InitializeWindowSettingsFile(const std::string& AFolder)
{
    const std::string folder = Core::TrimCopy(AFolder);
    if (folder.empty()) {
        State().SettingsFile.clear();
        return;
    }
    // The data root is private: missing folders are made 0700.
    if (const int error = Core::CreatePrivateFolders(folder); error != 0)
        throw std::filesystem::filesystem_error("Der Ordner kann nicht angelegt werden", folder, std::error_code(error, std::generic_category()));
    State().SettingsFile = (std::filesystem::path(folder) / "velmora-ui.ini").string();
}

const std::string& WindowSettingsFile() { return State().SettingsFile; }

void FinalizeWindowSettings() { State() = TPlacementState(); }

void RememberForegroundForm(QWidget* AForm)
{
    if (AForm == nullptr || AForm == MainForm())
        return;
    State().ForegroundName = AForm->objectName().toStdString();
    State().ForegroundClass = DesignClassName(AForm);
}

// Tries the active window, the remembered one, the parent's window and the main window in that
// order. The form itself is the last resort, so a non-null form never gives null.
QWidget* PlacementReferenceForm(QWidget* AForm)
{
    if (AForm == nullptr)
        return nullptr;
    QWidget* active = QApplication::activeWindow();
    if (Usable(active, AForm))
        return active;
    if (!State().ForegroundClass.empty()) {
        const std::vector<QWidget*> forms = Windows();
        for (auto form = forms.rbegin(); form != forms.rend(); ++form)
            if (Usable(*form, AForm) && Matches(*form))
                return *form;
    }
    QWidget* owner = AForm->parentWidget() != nullptr ? AForm->parentWidget()->window() : nullptr;
    if (Usable(owner, AForm))
        return owner;
    QWidget* main = MainForm();
    if (main != nullptr && main->isVisible())
        return main;
    return AForm;
}

void FitFormToDisplay(QWidget* AForm)
{
    if (AForm == nullptr)
        return;
    const QRectF area = WorkAreaOf(PlacementReferenceForm(AForm));
    int minWidth = AForm->minimumWidth();
    int minHeight = AForm->minimumHeight();
    const QRect fitted = FitRectToWorkArea(AForm->geometry(), area, minWidth, minHeight);
    // The lowered minimum has to be in place before the resize, because Qt does not shrink a
    // widget below its minimum size.
    if (minWidth != AForm->minimumWidth() || minHeight != AForm->minimumHeight())
        AForm->setMinimumSize(minWidth, minHeight);
    AForm->resize(fitted.size());
    AForm->move(fitted.topLeft());
}

void FitAllFormsToDisplay()
{
    for (QWidget* form : Windows())
        FitFormToDisplay(form);
}

void ClampFormToDisplay(QWidget* AForm)
{
    if (AForm == nullptr)
        return;
    const QRect clamped = ClampRectToWorkArea(AForm->geometry(), WorkAreaOf(AForm));
    AForm->resize(clamped.size());
    AForm->move(clamped.topLeft());
}

bool TryGetWindowPlacement(QWidget* AForm, QRect& ANormalBounds, TVelWindowState& AState)
{
    ANormalBounds = QRect();
    AState = wsNormal;
    if (AForm == nullptr)
        return false;
    // Set before the bounds are checked, so the state holds even when the result is false;
    // SaveWindowPlacement relies on that. Minimised is tested first because a window minimised
    // from maximised can carry both flags.
    AState = AForm->isMinimized() ? wsMinimized : AForm->isMaximized() ? wsMaximized : wsNormal;
    // Qt keeps the normal bounds of a maximised or minimised window. Left and top are the
    // frame's (where move() puts a window), the size is the client's (what resize() sets):
    // stored as the client's place, a window would come back lower and further right by
    // its window manager's frame each time.
    QRect normal = AState == wsNormal ? AForm->geometry() : AForm->normalGeometry();
    if (normal.width() <= 0 || normal.height() <= 0)
        return false;
    // With the client at (108, 131) and the frame at (100, 100) the shift is (-8, -31), so a
    // normal window is reported at (100, 100).
    normal.moveTopLeft(normal.topLeft() + (AForm->pos() - AForm->geometry().topLeft()));
    ANormalBounds = normal;
    return true;
}

bool RestoreWindowPlacement(QWidget* AForm, const std::string& AWindowName)
{
    const std::string& file = State().SettingsFile;
    if (AForm == nullptr || file.empty() || Core::Trim(AWindowName).empty() || !std::filesystem::exists(file))
        return false;
    const TIniFile ini(file);
    const std::string section = SectionOf(AWindowName);
    if (!ini.ReadBool(section, "Stored", false))
        return false;
    // A stored size outside the range is pulled into it: a width of 100 with a minimum width of
    // 500 gives 500. A missing key falls back to the form's current value.
    const int width = std::clamp(ini.ReadInteger(section, "Width", AForm->width()), std::max(320, AForm->minimumWidth()), 20000);
    const int height = std::clamp(ini.ReadInteger(section, "Height", AForm->height()), std::max(240, AForm->minimumHeight()), 20000);
    const int left = ini.ReadInteger(section, "Left", AForm->x());
    const int top = ini.ReadInteger(section, "Top", AForm->y());
    const bool maximized = ini.ReadBool(section, "Maximized", false);
    // Size and place are applied in the normal state and maximising comes last, so they are what
    // the window returns to when it is no longer maximised.
    AForm->setWindowState(Qt::WindowNoState);
    AForm->resize(width, height);
    AForm->move(left, top);
    ClampFormToDisplay(AForm);
    if (maximized)
        AForm->setWindowState(Qt::WindowMaximized);
    return true;
}

void SaveWindowPlacement(QWidget* AForm, const std::string& AWindowName)
{
    const std::string& file = State().SettingsFile;
    if (AForm == nullptr || file.empty() || Core::Trim(AWindowName).empty())
        return;
    QRect bounds;
    TVelWindowState state = wsNormal;
    const bool valid = TryGetWindowPlacement(AForm, bounds, state);
    // A minimised window leaves the entry of an earlier save as it was.
    if (state == wsMinimized)
        return;
    // Re-read right before writing: the file is shared with other sections.
    TIniFile ini(file);
    const std::string section = SectionOf(AWindowName);
    ini.WriteBool(section, "Stored", true);
    // Without usable bounds the flags are still written, and bounds stored earlier stay in the
    // section.
    if (valid) {
        ini.WriteInteger(section, "Left", bounds.left());
        ini.WriteInteger(section, "Top", bounds.top());
        ini.WriteInteger(section, "Width", bounds.width());
        ini.WriteInteger(section, "Height", bounds.height());
    }
    ini.WriteBool(section, "Maximized", state == wsMaximized);
    ini.Commit();
}

void RestoreForegroundForm()
{
    QWidget* main = MainForm();
    const std::vector<QWidget*> forms = Windows();
    QWidget* found = nullptr;
    // The remembered window wins, the newest match first; failing that, the second loop takes the
    // newest visible secondary window, which then becomes the remembered one.
    if (!State().ForegroundClass.empty())
        for (auto form = forms.rbegin(); form != forms.rend() && found == nullptr; ++form)
            if (*form != main && Usable(*form, nullptr) && Matches(*form))
                found = *form;
    if (found == nullptr)
        for (auto form = forms.rbegin(); form != forms.rend() && found == nullptr; ++form)
            if (*form != main && Usable(*form, nullptr))
                found = *form;
    if (found == nullptr)
        return;
    RememberForegroundForm(found);
    if (found != QApplication::activeWindow() && found->isVisible())
        found->raise();
}

}
