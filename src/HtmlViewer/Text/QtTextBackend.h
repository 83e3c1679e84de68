#pragma once

// The Qt 6 text back end. Measures offscreen with QTextLayout on a 96-dpi reference
// image: a run of size s px is laid out at the whole pixel size P = round(64 s) and its
// advances divided by P / s, so fractional sizes measure like unhinted shaping (Qt lays
// out whole pixel sizes only). Design metrics, no hinting, explicit direction. Widths
// of single runs in one face and script come from HarfBuzz over the face Qt resolved,
// at the same scale (see Text/Qt/HarfBuzzWidths.h); the rest from Qt's layout. Widths
// are memoised per thread. Safe on worker threads once a QGuiApplication exists.
//
// This header pulls in no Qt; callers compile without it.

#include "HtmlViewer/Text/TextBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace HtmlViewer {

// Needs a QGuiApplication (see EnsureOffscreenGuiApplication).
std::shared_ptr<IHtmlTextBackend> CreateQtTextBackend();

// How many widths the Qt back ends keep for the calling thread (for tests).
size_t QtCachedWidthCount();

// How many runs the calling thread measured with HarfBuzz rather than Qt's layout (for
// tests).
uint64_t QtHarfBuzzMeasuredCount();
// How many HarfBuzz shaping calls the calling thread made (for tests).
uint64_t QtHarfBuzzShapeCount();
// Turns off (and on again) the HarfBuzz measuring that skips the shaping call for a
// word whose glyphs the face's layout cannot touch (for tests that hold it against
// shaping; clear the measure cache after).
void QtSetHarfBuzzShortcuts(bool AEnabled);

// The advance of the glyphs DrawRun paints for the run, from Qt's own layout (no
// HarfBuzz, no cache): what tests hold the measured widths against.
float PaintedRunAdvance(std::string_view AText, float AFontSize, THtmlFontStyles AStyles, std::string_view AFamily,
    THtmlTextDirectionKind ADirection);

// Makes the Qt back end the process back end and forgets the family answers of the one
// before: where the program starts, once its QGuiApplication exists.
void InstallQtTextBackend();

// Creates a QGuiApplication on the offscreen platform when none exists (tools, tests,
// benchmarks). Call on the main thread before any other Qt use.
void EnsureOffscreenGuiApplication();

// The pinned font configuration (velmora-fonts.conf): only the Debian font packages the
// install script names, with the metric-compatible aliases. The file named by
// VELMORA_FONTCONFIG_FILE when that is set, else the one in the data folder beside the
// program's folder (../share/velmora/velmora-fonts.conf, installed or in the build
// tree). UsePinnedFontConfiguration points FONTCONFIG_FILE at it unless already set;
// call before Qt starts.
std::string PinnedFontConfigurationFile();
void UsePinnedFontConfiguration();

}
