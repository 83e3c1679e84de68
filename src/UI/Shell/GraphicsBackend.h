#pragma once

// The graphics back-end the program paints with, chosen once per process before the
// application object exists: from the command-line option "--graphics-backend=" (which
// wins, even with an empty value) or the variable VELHTML_GRAPHICS_BACKEND.
//
// The request kinds and their names are fixed (auto, gpu, cpu, fmx). The windows paint
// through Qt: a gpu request asks Qt for desktop OpenGL surfaces, cpu and fmx for
// software rendering. The active back-end is named after what Qt actually runs.

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

enum TGraphicsBackendKind : unsigned char { gbkAuto, gbkGpu, gbkCpu, gbkFmx };

std::string GraphicsBackendName(TGraphicsBackendKind AKind);
// Trimmed and lower-cased; empty or "auto" → auto; "gpu", "hardware", "vulkan", "metal",
// "opengl" → gpu; "cpu", "raster", "skia-cpu" → cpu; "fmx", "default", "fmx-default" →
// fmx. False (kind auto) for anything else.
bool ParseGraphicsBackend(std::string_view AText, TGraphicsBackendKind& AKind);
// The rest of the first argument (after the program name, each trimmed) that starts
// with "--graphics-backend=" (ASCII case ignored).
bool GraphicsBackendFromCommandLine(const std::vector<std::string>& AArguments, std::string& AValue);

// The decision of SelectGraphicsBackend, without side effects.
struct TGraphicsBackendChoice {
    TGraphicsBackendKind Requested = gbkAuto; // before auto is resolved
    TGraphicsBackendKind Resolved = gbkGpu;
    std::string RequestedName = "auto";
    std::string FallbackNote;
};
TGraphicsBackendChoice ChooseGraphicsBackend(const std::vector<std::string>& AArguments, const char* AEnvironmentValue);

// Once per process (later calls do nothing): chooses from the command line and the
// environment and sets Qt's attributes. Must run before the application object exists.
void SelectGraphicsBackend(int AArgc, char** AArgv);
std::string RequestedGraphicsBackend();
// "unavailable" before an application object exists; otherwise the name of what Qt
// runs: "qt-opengl-gpu" for desktop OpenGL surfaces, "qt-raster-cpu" for the raster
// engine on the platform plugin ("offscreen", "xcb", ...).
std::string ActiveGraphicsBackend();
bool GraphicsBackendUsesGpu();
// "requested=%s active=%s gpu=%s", with " fallback=<note>" when a request was refused.
std::string GraphicsBackendDiagnosticText();
// Replaces the file VELHTML_GRAPHICS_DIAGNOSTIC_FILE names (its folders created) with
// the diagnostic text and CR LF, UTF-8 with byte-order mark. Errors are swallowed.
void WriteGraphicsDiagnosticFile();

}
