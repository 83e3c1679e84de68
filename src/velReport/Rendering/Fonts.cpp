/*
 * Turns font files and font bytes into families known to Qt and keeps the process-wide lists of
 * family names. Files, folders and embedded fonts all take the same path: the data is cut to a
 * single face, the face is hashed, and Qt gets it only if that hash is new. An empty family name
 * means failure throughout, and the counting functions rely on that. The lists and the hash table
 * sit in one shared state guarded by one lock.
 */
#include "velReport/Rendering/Fonts.h"

#include "Core/Digest.h"
#include "Core/LanguageLibrary.h"
#include "velReport/Document/Report.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QRecursiveMutex>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace velReport {

namespace {

// Font files beyond this size are not read.
constexpr uintmax_t FontsMaxFileSize = 64u << 20;

// Orders names through QString so that letters beyond ASCII are folded too. A set using it treats
// "Sans" and "SANS" as one entry and keeps the spelling inserted first.
struct FontsCaseLess {
    bool operator()(const std::string& A, const std::string& B) const
    {
        return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) < 0;
    }
};

// Hold Lock while touching the other members. It is recursive, so a thread that already holds it
// can take it again.
struct FontsState {
    QRecursiveMutex Lock;
    std::set<std::string, FontsCaseLess> Registered;
    // The family of each face handed to Qt, by the digest of its bytes: a face is
    // registered once per process however often a file or report brings it.
    std::map<std::string, std::string> FamilyOfDigest;
    // Set once the installed families have been read; Installed does not change after that.
    bool InstalledRead = false;
    std::set<std::string, FontsCaseLess> Installed;
};

FontsState& FontsShared()
{
    // A function-local static is built on first use, and the language guarantees that concurrent
    // first calls build it once.
    static FontsState state;
    return state;
}

uint32_t FontsBe32(std::string_view AData, size_t AAt)
{
    // Reads four bytes, highest first: 00 01 00 02 gives 65538. The casts through unsigned char
    // keep bytes from 0x80 up from being sign-extended into the higher bits. Nothing is
    // range-checked here, so the caller must make sure AAt + 3 lies inside the data.
    return (static_cast<uint32_t>(static_cast<unsigned char>(AData[AAt])) << 24) | (static_cast<uint32_t>(static_cast<unsigned char>(AData[AAt + 1])) << 16)
        | (static_cast<uint32_t>(static_cast<unsigned char>(AData[AAt + 2])) << 8) | static_cast<uint32_t>(static_cast<unsigned char>(AData[AAt + 3]));
}

uint16_t FontsBe16(std::string_view AData, size_t AAt)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(AData[AAt]) << 8) | static_cast<unsigned char>(AData[AAt + 1]));
}

void FontsPutBe32(std::string& AOut, size_t AAt, uint32_t AValue)
{
    // Overwrites four existing bytes, highest first, and never lengthens the string, so the place
    // must already be there.
    AOut[AAt] = static_cast<char>(AValue >> 24);
    AOut[AAt + 1] = static_cast<char>(AValue >> 16);
    AOut[AAt + 2] = static_cast<char>(AValue >> 8);
    AOut[AAt + 3] = static_cast<char>(AValue);
}

// Registers prepared bytes with Qt; the first family, empty when Qt takes none.
std::string FontsAddToQt(const std::string& ABytes)
{
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray(ABytes.data(), static_cast<qsizetype>(ABytes.size())));
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? std::string() : families.front().toStdString();
}

// Registers a face once per process; later calls give the family of the first.
std::string FontsRegisterFace(std::string_view AFace)
{
    // The hash covers the face after it was cut out, not the file. Collections that differ only in
    // their later faces therefore share one registration.
    const std::string digest = Velmora::Core::Sha256Hex(AFace);
    FontsState& state = FontsShared();
    // The lock spans lookup, registration and insertion; releasing it in between would let two
    // threads register the same face twice.
    QMutexLocker locker(&state.Lock);
    const auto known = state.FamilyOfDigest.find(digest);
    if (known != state.FamilyOfDigest.end())
        return known->second;
    const std::string family = FontsAddToQt(std::string(AFace));
    // A failure is not remembered, so the same bytes are offered to Qt again on the next call.
    if (family.empty())
        return {};
    state.FamilyOfDigest.emplace(digest, family);
    state.Registered.insert(family);
    return family;
}

bool FontsReadFile(const std::string& AFileName, std::string& AData)
{
    std::error_code error;
    // file_size returns the largest possible value on failure, which the size test rejects as
    // well. The limit is checked before any content is loaded into memory.
    if (!std::filesystem::is_regular_file(AFileName, error) || std::filesystem::file_size(AFileName, error) > FontsMaxFileSize || error)
        return false;
    std::ifstream in(AFileName, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    AData = buffer.str();
    return in.good() || in.eof();
}

} // namespace

// A collection stores table offsets counted from the start of the whole file. Copying one face out
// therefore means copying its directory, appending its tables and rewriting each offset to the new
// place. Every length read from the data is checked before it is used, and a failed check gives an
// empty string.
std::string VrFirstFaceOfCollection(std::string_view AData)
{
    if (AData.size() < 4 || AData.substr(0, 4) != "ttcf")
        return std::string(AData);
    // The header must reach the first face's offset in bytes 12 to 15; the offsets of further
    // faces are not read.
    if (AData.size() < 16)
        return {};
    const uint32_t faces = FontsBe32(AData, 8);
    if (faces == 0)
        return {};
    const size_t directory = FontsBe32(AData, 12);
    // The first test has to come first: the sizes are unsigned, so subtracting a larger directory
    // offset would wrap round to a huge number.
    if (directory > AData.size() || AData.size() - directory < 12)
        return {};
    const uint16_t tables = FontsBe16(AData, directory + 4);
    // 12 bytes of header plus 16 per table record: ten tables take 172 bytes. The sum is always a
    // multiple of 4, so the first table needs no padding.
    const size_t headerSize = 12 + 16 * static_cast<size_t>(tables);
    if (AData.size() - directory < headerSize)
        return {};
    // The face's table directory, then its tables (each 4-byte aligned) with new offsets.
    std::string out(AData.substr(directory, headerSize));
    for (uint16_t t = 0; t < tables; ++t) {
        const size_t record = directory + 12 + 16 * static_cast<size_t>(t);
        const size_t offset = FontsBe32(AData, record + 8), length = FontsBe32(AData, record + 12);
        // A face is no larger than its collection: records that repeat tables cannot make
        // the copy grow beyond the data.
        if (offset > AData.size() || AData.size() - offset < length || out.size() + length + 3 > AData.size() + headerSize)
            return {};
        while (out.size() % 4 != 0)
            out += '\0';
        // The offset field sits 8 bytes into the record. With a 172-byte header and a first table
        // of 54 bytes, the copy is 226 long, is padded to 228, and the second table is recorded at
        // 228. The padding must come before this line, or the recorded offset would miss the
        // table.
        FontsPutBe32(out, 12 + 16 * static_cast<size_t>(t) + 8, static_cast<uint32_t>(out.size()));
        out.append(AData.substr(offset, length));
    }
    return out;
}

std::string VrRegisterFontFile(const std::string& AFileName)
{
    std::string data;
    if (!FontsReadFile(AFileName, data))
        return {};
    const std::string face = VrFirstFaceOfCollection(data);
    if (face.empty())
        return {};
    return FontsRegisterFace(face);
}

std::string VrRegisterFontData(std::string_view AData)
{
    if (AData.empty())
        return {};
    const std::string face = VrFirstFaceOfCollection(AData);
    if (face.empty())
        return {};
    return FontsRegisterFace(face);
}

int VrRegisterReportFonts(const TvrReport* AReport)
{
    if (AReport == nullptr)
        return 0;
    int count = 0;
    // A font whose data was registered earlier still gives its family and is counted, so the
    // result is not the number of new faces.
    for (int i = 0; i < AReport->EmbeddedFontCount(); ++i)
        count += !VrRegisterFontData(AReport->EmbeddedFont(i).Data).empty();
    return count;
}

bool VrIsFontFile(const std::string& AFileName)
{
    std::string extension = std::filesystem::path(AFileName).extension().string();
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

int VrRegisterFontFolder(const std::string& AFolder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(AFolder, error))
        return 0;
    std::vector<std::string> files;
    // An error while advancing ends the walk without throwing; the files found up to then are
    // still registered.
    for (auto it = std::filesystem::recursive_directory_iterator(AFolder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && VrIsFontFile(it->path().string()))
            files.push_back(it->path().string());
    // Directory order is unspecified, so sorting makes the registration order repeatable.
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const std::string& file : files)
        count += !VrRegisterFontFile(file).empty();
    return count;
}

int VrRegisterAppFonts()
{
    return VrRegisterFontFolder((std::filesystem::path(Velmora::Core::ProgramDirectory()) / "Fonts").string());
}

std::vector<std::string> VrRegisteredFontFamilies()
{
    FontsState& state = FontsShared();
    QMutexLocker locker(&state.Lock);
    return {state.Registered.begin(), state.Registered.end()};
}

std::vector<std::string> VrAvailableFontFamilies()
{
    FontsState& state = FontsShared();
    QMutexLocker locker(&state.Lock);
    if (!state.InstalledRead) {
        // Families registered before this first read are kept out of Installed; later ones reach
        // the result through Registered, which is merged anew on each call.
        state.InstalledRead = true;
        // Qt's list includes the application fonts registered so far: those count as
        // registered, not installed.
        for (const QString& family : QFontDatabase::families()) {
            const std::string name = family.toStdString();
            if (!name.empty() && name[0] != '@' && state.Registered.count(name) == 0)
                state.Installed.insert(name);
        }
    }
    // Installed names go in first, so their spelling wins over a registered name that differs only
    // in case.
    std::set<std::string, FontsCaseLess> all = state.Installed;
    all.insert(state.Registered.begin(), state.Registered.end());
    return {all.begin(), all.end()};
}

} // namespace velReport
