#pragma once

// The index of installed TrueType and OpenType fonts: finds the file, and the face within
// a collection, that best serves a family name and style, with substitute families for
// the common PDF font families.
//
// The folders are fontconfig's configured font directories followed by the XDG user font
// folder ($XDG_DATA_HOME/fonts, default ~/.local/share/fonts), each walked with its
// subfolders in name order, so every run scans the same files in the same order. Only
// names and style bits are read from each face; loading a face is TpdfTrueType's job.
//
// The first lookup scans, once per instance, safely when several threads make it at once;
// afterwards the face list never changes, so lookups may run on any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velPdf {

struct TpdfFontFace {
    std::string Family;
    std::string LegacyFamily;
    bool Bold = false;
    bool Italic = false;
    std::string FileName;
    int32_t Index = 0;
    std::string PostScriptName;
};

class TpdfSystemFonts {
public:
    // Scans the configured folders on first use.
    TpdfSystemFonts();
    // Scans exactly the given folders, in this order (tests, callers with their own fonts).
    explicit TpdfSystemFonts(std::vector<std::string> AFolders);

    bool Find(const std::string& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace);
    bool FindWithFallback(const std::string& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace);
    std::vector<std::string> Families();
    const std::vector<TpdfFontFace>& Faces();

    // fontconfig's configured font directories, then the XDG user font folder: absolute,
    // existing as names only when set, each once.
    static std::vector<std::string> FontFolders();

private:
    void Scan();
    void ScanFolder(const std::string& AFolder);
    void AddFile(const std::string& AFileName);
    bool LatinFace(const TpdfFontFace& AFace) const;

    std::optional<std::vector<std::string>> FFolders;
    std::vector<TpdfFontFace> FFaces;
    std::once_flag FScanned;
    std::once_flag FLastResortFound;
    int FLastResort = -1;
};

// The process-wide index, created on first use (thread-safe) and scanned once.
TpdfSystemFonts& PdfSystemFonts();

}
