/*
 * Picks a graphics back-end from the command line or the environment, passes it to Qt as
 * application attributes and reports what came of it. ChooseGraphicsBackend makes the decision
 * from its arguments alone; SelectGraphicsBackend stores the result in one process-wide state and
 * sets the attributes. The reporting functions combine that stored request with what Qt says about
 * the running application. Selection therefore has to come before the application object, and the
 * diagnostic text is only informative after it.
 */
#include "UI/Shell/GraphicsBackend.h"

#include "Core/SafeFiles.h"
#include "Core/Utf8.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <cstdlib>
#include <filesystem>

namespace Velmora::UI {

namespace {

// Until Selected is set, Choice holds its defaults, so the requested name reads "auto".
struct TBackendState {
    bool Selected = false;
    TGraphicsBackendChoice Choice;
};

// The function-local static is built on first use, so it does not depend on the initialization
// order of other globals.
TBackendState& State()
{
    static TBackendState state;
    return state;
}

// Changes A to Z only; bytes of multi-byte UTF-8 characters pass through unchanged.
std::string Lower(std::string_view AText)
{
    std::string text(AText);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}

std::string GraphicsBackendName(TGraphicsBackendKind AKind)
{
    switch (AKind) {
    case gbkGpu: return "gpu";
    case gbkCpu: return "cpu";
    case gbkFmx: return "fmx";
    default: return "auto";
    }
}

bool ParseGraphicsBackend(std::string_view AText, TGraphicsBackendKind& AKind)
{
    std::string text = Lower(Core::Trim(AText));
    // Set before the tests, so a refused text also leaves a defined kind behind.
    AKind = gbkAuto;
    if (text.empty() || text == "auto")
        return true;
    if (text == "gpu" || text == "hardware" || text == "vulkan" || text == "metal" || text == "opengl") {
        AKind = gbkGpu;
        return true;
    }
    if (text == "cpu" || text == "raster" || text == "skia-cpu") {
        AKind = gbkCpu;
        return true;
    }
    if (text == "fmx" || text == "default" || text == "fmx-default") {
        AKind = gbkFmx;
        return true;
    }
    return false;
}

bool GraphicsBackendFromCommandLine(const std::vector<std::string>& AArguments, std::string& AValue)
{
    constexpr std::string_view Option = "--graphics-backend=";
    AValue.clear();
    for (const std::string& argument : AArguments) {
        std::string_view trimmed = Core::Trim(argument);
        // The length is tested first so that the prefix comparison sees a full-length piece. "
        // --Graphics-Backend=CPU" matches and gives "CPU", its case kept for the parser to handle.
        if (trimmed.size() >= Option.size() && Core::AsciiEqualsIgnoreCase(trimmed.substr(0, Option.size()), Option)) {
            AValue = std::string(trimmed.substr(Option.size()));
            return true;
        }
    }
    return false;
}

TGraphicsBackendChoice ChooseGraphicsBackend(const std::vector<std::string>& AArguments, const char* AEnvironmentValue)
{
    TGraphicsBackendChoice choice;
    std::string requested;
    // The environment counts only when the option is absent. With "--graphics-backend=" and a
    // variable set to "cpu", the request is empty, parses as auto and resolves to gbkGpu.
    if (!GraphicsBackendFromCommandLine(AArguments, requested))
        requested = AEnvironmentValue != nullptr ? AEnvironmentValue : "";
    TGraphicsBackendKind kind = gbkAuto;
    if (!ParseGraphicsBackend(requested, kind)) {
        // The refused text is kept as typed for the diagnostics. "foo" ends as Requested auto,
        // Resolved gpu and this note.
        choice.FallbackNote = "Unknown graphics backend \"" + requested + "\"; using auto";
        kind = gbkAuto;
    }
    choice.Requested = kind;
    choice.RequestedName = GraphicsBackendName(kind);
    choice.Resolved = kind == gbkAuto ? gbkGpu : kind;
    return choice;
}

void SelectGraphicsBackend(int AArgc, char** AArgv)
{
    TBackendState& state = State();
    if (state.Selected)
        return;
    std::vector<std::string> arguments;
    // Index 0 is the program name and is left out.
    for (int i = 1; i < AArgc; ++i)
        arguments.emplace_back(AArgv[i]);
    state.Choice = ChooseGraphicsBackend(arguments, std::getenv("VELHTML_GRAPHICS_BACKEND"));
    // Qt reads these when the application object is built.
    if (state.Choice.Resolved == gbkGpu) {
        // Both attributes are written in each branch, so the two are never left on together by
        // this function.
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, false);
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    } else {
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, false);
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
    }
    state.Selected = true;
}

std::string RequestedGraphicsBackend() { return State().Choice.RequestedName; }

std::string ActiveGraphicsBackend()
{
    // The platform name and the attribute say nothing about a running application until one
    // exists.
    if (QGuiApplication::instance() == nullptr)
        return "unavailable";
    // Widgets paint with Qt's raster engine; only an OpenGL surface on a platform that
    // offers one is the GPU.
    QString platform = QGuiApplication::platformName();
    bool openGlPlatform = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))
        || platform == QLatin1String("eglfs");
    // Both conditions are needed: a gpu request on "offscreen" still reports "qt-raster-cpu".
    if (QCoreApplication::testAttribute(Qt::AA_UseDesktopOpenGL) && openGlPlatform)
        return "qt-opengl-gpu";
    return "qt-raster-cpu";
}

bool GraphicsBackendUsesGpu()
{
    std::string active = ActiveGraphicsBackend();
    // Relies on the names from ActiveGraphicsBackend: "qt-opengl-gpu" ends in "-gpu", while
    // "qt-raster-cpu" and "unavailable" do not. A new GPU name must keep that ending.
    return active.size() >= 4 && Core::AsciiEqualsIgnoreCase(std::string_view(active).substr(active.size() - 4), "-gpu");
}

std::string GraphicsBackendDiagnosticText()
{
    std::string text = "requested=" + RequestedGraphicsBackend() + " active=" + ActiveGraphicsBackend()
        + " gpu=" + (GraphicsBackendUsesGpu() ? "True" : "False");
    std::string_view note = Core::Trim(State().Choice.FallbackNote);
    if (!note.empty())
        text += " fallback=" + std::string(note);
    return text;
}

void WriteGraphicsDiagnosticFile()
{
    // Swallows every exception, including those from path handling and folder creation, so a bad
    // path in the variable cannot stop the caller.
    try {
        const char* value = std::getenv("VELHTML_GRAPHICS_DIAGNOSTIC_FILE");
        if (value == nullptr || Core::Trim(value).empty())
            return;
        // Replaced through a new file and a rename: a link in its place is replaced, never
        // followed, and no other file is cut short.
        std::filesystem::path file = std::filesystem::absolute(std::string(Core::Trim(value)));
        Core::CreatePrivateFolders(file.parent_path().string());
        Core::ReplaceFileAtomically(file.string(), "\xEF\xBB\xBF" + GraphicsBackendDiagnosticText() + "\r\n");
    } catch (...) {
    }
}

}
