/*
 * Builds a list of installed font faces and answers lookups by family and style from it. The first
 * lookup triggers the scan: folders are walked into an ordered file list, the files are opened,
 * and names and style bits are read straight from the font tables. Lookups then score that list,
 * which no longer changes, so a position in it can be kept between calls. When no face carries the
 * wanted name, substitute families are tried, and after them one face that covers the Latin
 * letters, searched for once and remembered.
 */
#include "velPdf/Draw/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "Core/Utf8.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

using Velmora::Core::AsciiLowerCase;

// These limits bound what a length or count taken from a font file can make the reader allocate or
// loop over. A face with a larger name table is dropped, and a collection claiming more faces is
// passed over whole.
constexpr uint32_t KMaxNameTable = 1000000;
constexpr uint32_t KMaxCollectionFaces = 64;

// Folds case for ASCII letters only; other bytes, such as those of an accented letter in UTF-8,
// have to match exactly. Comparing the sizes first keeps the index valid for both strings.
bool SysFontsSameName(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (Velmora::Core::AsciiToLower(A[i]) != Velmora::Core::AsciiToLower(B[i]))
            return false;
    return true;
}

// Font tables are big-endian: the bytes 04 09 give 4 * 256 + 9 = 1033. The casts to uint8_t keep a
// byte above 7F from being sign-extended into the high bits. There is no bounds check, so callers
// make sure two bytes exist at APos.
uint16_t SysFontsU16(const std::string& AData, size_t APos)
{
    return static_cast<uint16_t>((uint8_t(AData[APos]) << 8) | uint8_t(AData[APos + 1]));
}

uint32_t SysFontsU32(const std::string& AData, size_t APos)
{
    // The high half is widened before the shift, because a uint16_t would be promoted to int and
    // could overflow there.
    return (uint32_t(SysFontsU16(AData, APos)) << 16) | SysFontsU16(AData, APos + 2);
}

// Bytes of one font file at a position: empty when the file is shorter.
class TSysFontFile {
public:
    explicit TSysFontFile(const std::string& AFileName) : FIn(AFileName, std::ios::binary)
    {
        if (!FIn)
            throw std::system_error(errno, std::generic_category(), AFileName);
        FIn.seekg(0, std::ios::end);
        FSize = static_cast<int64_t>(FIn.tellg());
    }

    bool ReadAt(int64_t APos, uint32_t ACount, std::string& AOut)
    {
        // The sum is formed in 64 bits, so a 32-bit offset near its maximum cannot wrap round and
        // pass the test. An FSize left negative by a failed tellg refuses every read.
        if (APos < 0 || FSize < 0 || APos + int64_t(ACount) > FSize)
            return false;
        AOut.resize(ACount);
        // An earlier short read leaves the stream in a failed state in which seeking and reading
        // do nothing, so the flags are reset before each read.
        FIn.clear();
        FIn.seekg(APos);
        FIn.read(AOut.data(), ACount);
        return static_cast<uint32_t>(FIn.gcount()) == ACount;
    }

private:
    std::ifstream FIn;
    int64_t FSize = -1;
};

// Converts big-endian UTF-16 to UTF-8. A stray last byte of an odd length is ignored, and a length
// of 0 or 1 gives an empty name.
std::string SysFontsUtf16Name(const std::string& AData, size_t APos, size_t ALength)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < ALength; i += 2)
        text.push_back(static_cast<char16_t>(SysFontsU16(AData, APos + i)));
    return Velmora::Core::Utf16ToUtf8(text);
}

// One face at AOffset of the file (ISO/IEC 14496-22 §5.1 table directory, §5.2.8 name).
bool SysFontsReadFace(TSysFontFile& AFile, const std::string& AFileName, int64_t AOffset, int32_t AIndex, TpdfFontFace& AFace)
{
    std::string header;
    if (!AFile.ReadAt(AOffset, 12, header))
        return false;
    const uint16_t tableCount = SysFontsU16(header, 4);
    std::string records;
    // The 16-bit table count limits this read to 65535 * 16 = 1048560 bytes. Each 16-byte record
    // holds the tag at 0, the table's offset at 8 and its length at 12. The offsets count from the
    // start of the file, also within a collection, so AOffset is not added to them later.
    if (!AFile.ReadAt(AOffset + 12, 16u * tableCount, records))
        return false;
    uint32_t nameOffset = 0, nameLength = 0, os2Offset = 0, headOffset = 0;
    bool hasOs2 = false, hasHead = false;
    for (uint32_t i = 0; i < tableCount; ++i) {
        const std::string tag = records.substr(16 * i, 4);
        const uint32_t offset = SysFontsU32(records, 16 * i + 8);
        if (tag == "name") {
            nameOffset = offset;
            nameLength = SysFontsU32(records, 16 * i + 12);
        } else if (tag == "OS/2") {
            os2Offset = offset;
            hasOs2 = true;
        } else if (tag == "head") {
            headOffset = offset;
            hasHead = true;
        }
    }
    std::string name;
    // Offset and length are still zero when the directory has no name table, and a face without
    // names could not be looked up, so it is rejected here.
    if (nameOffset == 0 || nameLength == 0 || nameLength > KMaxNameTable || !AFile.ReadAt(nameOffset, nameLength, name))
        return false;
    std::string family, typographic, subfamily, postscript;
    bool hasFamily = false, hasTypographic = false;
    // A table too short for its 6-byte header holds no records.
    if (name.size() >= 6) {
        const uint16_t count = SysFontsU16(name, 2);
        const uint32_t storage = SysFontsU16(name, 4);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = 6 + 12 * size_t(i);
            if (at + 12 > name.size())
                break;
            const uint16_t platform = SysFontsU16(name, at);
            const uint16_t language = SysFontsU16(name, at + 4);
            const uint16_t id = SysFontsU16(name, at + 6);
            const uint32_t length = SysFontsU16(name, at + 8);
            const uint32_t offset = SysFontsU16(name, at + 10);
            // Platform 3 is Windows, whose names are stored as UTF-16. The sum of three 16-bit
            // values cannot overflow 32 bits, and a record pointing outside the table is skipped
            // while the others still count.
            if (platform != 3 || storage + offset + length > name.size())
                continue;
            const size_t start = storage + offset;
            if (id == 1 || id == 16) {
                bool& has = id == 1 ? hasFamily : hasTypographic;
                std::string& value = id == 1 ? family : typographic;
                // Language 1033 is US English and replaces a name taken earlier; any other
                // language is used only while nothing has been found. With German first and
                // English second the English name stays, and in the reverse order the German one
                // is ignored.
                if (language == 1033 || !has) {
                    value = SysFontsUtf16Name(name, start, length);
                    has = true;
                }
            } else if (id == 2) {
                subfamily = SysFontsUtf16Name(name, start, length);
            } else if (id == 6) {
                postscript = SysFontsUtf16Name(name, start, length);
            }
        }
    }
    // The caller passes the same object for each face of a collection, so it is reset to keep
    // values of the previous face out of this one.
    AFace = TpdfFontFace();
    // Name 16 groups all styles of a family, while name 1 may carry the weight as well. A face
    // with "Demo" as 16 and "Demo Light" as 1 can be found under both, since the second is kept as
    // LegacyFamily.
    AFace.Family = typographic.empty() ? family : typographic;
    AFace.LegacyFamily = family;
    AFace.PostScriptName = postscript;
    AFace.FileName = AFileName;
    AFace.Index = AIndex;
    if (AFace.Family.empty())
        return false;
    // Regular weight and no style bits stand in when a table is absent or too short, so such a
    // face is still listed, as upright unless its subfamily name says otherwise.
    uint32_t weight = 400, selection = 0, macStyle = 0;
    std::string bytes;
    if (hasOs2 && AFile.ReadAt(os2Offset, 64, bytes)) {
        weight = SysFontsU16(bytes, 4);
        selection = uint8_t(bytes[63]);
    }
    if (hasHead && AFile.ReadAt(headOffset, 54, bytes))
        macStyle = uint8_t(bytes[45]);
    // Any one source is enough: a weight from 600 (semi-bold) up, bit 5 of the OS/2 selection, or
    // bit 0 of the head style. Italic likewise uses selection bit 0, head style bit 1 or the
    // subfamily name, where Oblique counts too.
    AFace.Bold = weight >= 600 || (selection & 0x20) != 0 || (macStyle & 1) != 0;
    AFace.Italic = (selection & 1) != 0 || (macStyle & 2) != 0 || subfamily.find("Italic") != std::string::npos ||
                   subfamily.find("Oblique") != std::string::npos;
    return true;
}

bool SysFontsIsFontFile(const std::filesystem::path& APath)
{
    const std::string ext = AsciiLowerCase(APath.extension().string());
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// A folder's entries in name order, subfolders walked at their place; a folder already
// walked (a symbolic link back up, or a second name for it) is passed over.
void SysFontsListFolder(const std::filesystem::path& AFolder, std::set<std::pair<dev_t, ino_t>>& AVisited, std::vector<std::string>& AFiles,
                        int ADepth)
{
    struct stat st {};
    // Because stat follows symbolic links, device and inode identify the real folder whatever path
    // led to it. The insert both tests and records the folder, and the depth limit bounds the
    // recursion on its own.
    if (ADepth > 32 || ::stat(AFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !AVisited.insert({st.st_dev, st.st_ino}).second)
        return;
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(AFolder))
        entries.push_back(e.path());
    // The iterator's order is unspecified. Sorting makes the face order repeatable, and with it
    // the winner among equal scores in Find.
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) {
        std::error_code ec;
        if (std::filesystem::is_directory(e, ec))
            SysFontsListFolder(e, AVisited, AFiles, ADepth + 1);
        else if (SysFontsIsFontFile(e))
            AFiles.push_back(e.string());
    }
}

// Latin letters are what ordinary text needs of a last-resort face.
bool SysFontsCoversLatin(const TpdfTrueType& AFont)
{
    // The lower-case letter lies 32 above the upper-case one, as with 'A' 65 and 'a' 97. One
    // missing letter of the 52 rejects the face.
    for (char32_t c = 'A'; c <= 'Z'; ++c)
        if (!AFont.HasChar(c) || !AFont.HasChar(c + 32))
            return false;
    return true;
}

}

TpdfSystemFonts::TpdfSystemFonts() = default;

TpdfSystemFonts::TpdfSystemFonts(std::vector<std::string> AFolders) : FFolders(std::move(AFolders)) {}

std::vector<std::string> TpdfSystemFonts::FontFolders()
{
    std::vector<std::string> folders;
    // Keeps absolute paths only and cuts trailing slashes, so "/usr/share/fonts/" and
    // "/usr/share/fonts" count as one folder. The root "/" keeps its slash. Order of first
    // appearance is preserved, as it decides the scan order.
    auto add = [&folders](const std::string& AFolder) {
        if (AFolder.empty() || AFolder[0] != '/')
            return;
        std::string folder = AFolder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    // Only the directory list of the configuration (fonts not yet built, so without
    // subfolders): the fonts themselves are read here.
    if (FcConfig* config = FcInitLoadConfig()) {
        if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(dirs))
                add(reinterpret_cast<const char*>(dir));
            FcStrListDone(dirs);
        }
        FcConfigDestroy(config);
    }
    // XDG Base Directory: an unset, empty or relative XDG_DATA_HOME means ~/.local/share.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        add(std::string(dataHome) + "/fonts");
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        add(std::string(home) + "/.local/share/fonts");
    return folders;
}

void TpdfSystemFonts::Scan()
{
    // Threads arriving during the first scan wait here until it is complete, so none of them sees
    // a half-filled face list.
    std::call_once(FScanned, [this] {
        const std::vector<std::string> folders = FFolders ? *FFolders : FontFolders();
        for (const auto& folder : folders)
            ScanFolder(folder);
    });
}

void TpdfSystemFonts::ScanFolder(const std::string& AFolder)
{
    if (AFolder.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::is_directory(AFolder, ec))
        return;
    try {
        std::set<std::pair<dev_t, ino_t>> visited;
        std::vector<std::string> files;
        SysFontsListFolder(AFolder, visited, files, 0);
        for (const auto& f : files)
            AddFile(f);
    } catch (const std::exception&) {
        // A folder that cannot be listed or a file that cannot be read ends this folder's
        // scan; the faces found so far stay.
    }
}

// Adds the faces of one file. A file too short for a header is skipped quietly, but one that
// cannot be opened makes the TSysFontFile constructor throw, which ScanFolder catches.
void TpdfSystemFonts::AddFile(const std::string& AFileName)
{
    TSysFontFile file(AFileName);
    std::string header;
    if (!file.ReadAt(0, 12, header))
        return;
    TpdfFontFace face;
    if (header.compare(0, 4, "ttcf") == 0) {
        const uint32_t count = SysFontsU32(header, 8);
        std::string offsets;
        if (count < 1 || count > KMaxCollectionFaces || !file.ReadAt(12, 4 * count, offsets))
            return;
        // The index stored with a face is its position in the collection, not among the accepted
        // faces: if face 0 is rejected, the next one still gets 1. Loading the face later depends
        // on this number.
        for (uint32_t i = 0; i < count; ++i)
            if (SysFontsReadFace(file, AFileName, SysFontsU32(offsets, 4 * i), static_cast<int32_t>(i), face))
                FFaces.push_back(face);
        return;
    }
    if (SysFontsReadFace(file, AFileName, 0, 0, face))
        FFaces.push_back(face);
}

const std::vector<TpdfFontFace>& TpdfSystemFonts::Faces()
{
    Scan();
    return FFaces;
}

// Matches any of the three names and picks the highest score. A legacy family match weighs 8, more
// than the 5 points that both style bits and a .ttf extension give together. Asking for a bold
// family, its bold .ttf face scores 8 + 2 + 2 + 1 = 13 and its regular one 11. Without a match
// AFace is reset to an empty face.
bool TpdfSystemFonts::Find(const std::string& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace)
{
    Scan();
    int best = -1, bestScore = -1;
    for (size_t i = 0; i < FFaces.size(); ++i) {
        const TpdfFontFace& f = FFaces[i];
        const bool legacy = SysFontsSameName(f.LegacyFamily, AFamily);
        if (!legacy && !SysFontsSameName(f.Family, AFamily) && !SysFontsSameName(f.PostScriptName, AFamily))
            continue;
        int score = legacy ? 8 : 0;
        if (f.Bold == ABold)
            score += 2;
        if (f.Italic == AItalic)
            score += 2;
        if (AsciiLowerCase(std::filesystem::path(f.FileName).extension().string()) == ".ttf")
            score += 1;
        // Only a strictly higher score replaces the best, so among equals the face scanned first
        // wins.
        if (score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    AFace = best >= 0 ? FFaces[best] : TpdfFontFace();
    return best >= 0;
}

bool TpdfSystemFonts::FindWithFallback(const std::string& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace)
{
    if (Find(AFamily, ABold, AItalic, AFace))
        return true;
    std::string upper = AFamily;
    for (char& c : upper)
        c = Velmora::Core::AsciiToUpper(c);
    auto has = [&upper](const char* AWord) { return upper.find(AWord) != std::string::npos; };
    std::vector<std::string> substitutes;
    // The order of the tests matters. A name with both SANS and SERIF is kept out of the serif
    // list, and "DejaVu Sans Mono" reaches the monospaced list before the sans-serif default. The
    // substitutes are tried in order with the wanted style, but a family found in another style
    // still ends the search.
    if (has("TIMES") || (has("SERIF") && !has("SANS")))
        substitutes = {"Times New Roman", "Liberation Serif", "DejaVu Serif", "Noto Serif", "Times"};
    else if (has("COURIER") || has("MONO"))
        substitutes = {"Courier New", "Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono", "Courier"};
    else if (has("SYMBOL"))
        substitutes = {"Symbol", "Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols"};
    else if (has("DINGBATS"))
        substitutes = {"Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols2", "Wingdings"};
    else
        substitutes = {"Arial", "Liberation Sans", "Helvetica", "DejaVu Sans", "Noto Sans", "Segoe UI", "FreeSans"};
    for (const auto& s : substitutes)
        if (Find(s, ABold, AItalic, AFace))
            return true;
    // The last resort is the first scanned face that can write Latin text; an icon or
    // symbol face would turn every character into glyph 0.
    std::call_once(FLastResortFound, [this] {
        // Testing a face means loading its font, so the result is kept as an index and the loop
        // stops at the first hit. Find has already completed the scan by now, so the list is
        // filled.
        for (size_t i = 0; i < FFaces.size() && FLastResort < 0; ++i)
            if (LatinFace(FFaces[i]))
                FLastResort = static_cast<int>(i);
    });
    AFace = FLastResort >= 0 ? FFaces[FLastResort] : TpdfFontFace();
    return FLastResort >= 0;
}

// A font that cannot be loaded counts as unsuitable, so one damaged file does not end the search
// for a last resort.
bool TpdfSystemFonts::LatinFace(const TpdfFontFace& AFace) const
{
    try {
        return SysFontsCoversLatin(*TpdfTrueType::LoadFromFile(AFace.FileName, AFace.Index));
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> TpdfSystemFonts::Families()
{
    Scan();
    std::vector<std::string> names;
    std::set<std::string> seen;
    // Families differing only in ASCII case are listed once, in the spelling scanned first.
    for (const auto& f : FFaces)
        if (seen.insert(AsciiLowerCase(f.Family)).second)
            names.push_back(f.Family);
    // The names differ in lower case, so the order is total and std::sort stable enough.
    std::sort(names.begin(), names.end(), [](const std::string& A, const std::string& B) { return AsciiLowerCase(A) < AsciiLowerCase(B); });
    return names;
}

TpdfSystemFonts& PdfSystemFonts()
{
    // Function-local static: the first creation is thread-safe; the scan runs once
    // through the instance's own once flag.
    static TpdfSystemFonts instance;
    return instance;
}

}
