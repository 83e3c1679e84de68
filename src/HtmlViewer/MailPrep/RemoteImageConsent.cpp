#include "HtmlViewer/MailPrep/RemoteImageConsent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Core/Base64.h"
#include "Core/Ids.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::TDateTime;
using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

constexpr std::string_view ConsentSection = "RemoteImageConsent";
constexpr std::string_view PolicySection = "RemoteImagePolicy";
constexpr std::string_view LegacyDoneSection = "RemoteImageLegacyConsentsDone";

std::mutex& ConsentLock()
{
    static std::mutex lock;
    return lock;
}

// The consent file holds one entry per consented message: it is read once into memory
// (and again only when its size, time or identity on disk changed), looked up through an
// index per section, and a new consent is appended to the file in one write when the
// consent section is the file's last. A consent that ends is appended the same way, as
// its two keys with empty values (the later entry wins, and an empty time stamp is no
// consent to any reader). Anything else rewrites the file in one pass, and so does a
// change once the lines that no longer carry a consent outnumber the live ones (and
// ConsentCompactionLines): the rewrite leaves them out.
constexpr size_t MaxConsentFileBytes = 64u * 1024 * 1024;
constexpr size_t ConsentCompactionLines = 4096;
// The settings file is read here only for older consents, with the settings' own bound.
constexpr size_t MaxLegacyFileBytes = 1024 * 1024;

// --- a small ini codec: whole file in, whole file out; names compared ignoring case;
// lines it does not change are written back as they were read. An entry written later
// replaces an earlier one of the same key (as other ini readers take the last), so a
// grant or a re-grant is two appended lines.
//
// A file of 200,000 consents has 400,000 lines: a line read from the file is a view into
// the file's text (kept whole by the file object), and only lines written since own their
// text; the section indexes hold views of the keys, hashed without regard to ASCII case.

struct TIniLine {
    std::string_view Raw;
    // The line's own text once written here (a stable address, so the views stay valid
    // when the line moves).
    std::unique_ptr<std::string> Own;
    // Where the trimmed key and value stand in Raw; an empty key for blank lines and
    // comments.
    uint32_t KeyAt = 0, KeyLength = 0, ValueAt = 0, ValueLength = 0;
    bool Removed = false;

    std::string_view Key() const { return Raw.substr(KeyAt, KeyLength); }
    std::string_view Value() const { return Raw.substr(ValueAt, ValueLength); }
    bool IsEntry() const { return KeyLength > 0; }
};

TIniLine ReadLine(std::string_view ARaw)
{
    TIniLine line;
    line.Raw = ARaw;
    return line;
}

TIniLine NewEntry(std::string_view AKey, std::string_view AValue)
{
    TIniLine line;
    line.Own = std::make_unique<std::string>();
    line.Own->reserve(AKey.size() + 1 + AValue.size());
    line.Own->append(AKey).append("=").append(AValue);
    line.Raw = *line.Own;
    line.KeyLength = static_cast<uint32_t>(AKey.size());
    line.ValueAt = line.KeyLength + 1;
    line.ValueLength = static_cast<uint32_t>(AValue.size());
    return line;
}

struct TAsciiCaseHash {
    size_t operator()(std::string_view AText) const
    {
        // FNV-1a over the lower-case bytes.
        uint64_t hash = 1469598103934665603ull;
        for (char c : AText) {
            const unsigned char b = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            hash = (hash ^ b) * 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

struct TAsciiCaseEqual {
    bool operator()(std::string_view A, std::string_view B) const { return AsciiEqualsIgnoreCase(A, B); }
};

struct TIniSection {
    std::string Name;
    std::string HeaderRaw;
    std::vector<TIniLine> Lines;
    // Key (a view into its line) → its line; the last of repeated keys wins (and the
    // others go).
    std::unordered_map<std::string_view, size_t, TAsciiCaseHash, TAsciiCaseEqual> Index;
};

struct TIniFile {
    // The text read from the file, which the lines read from it view.
    std::unique_ptr<std::string> Text;
    std::vector<TIniLine> Preamble;
    std::vector<TIniSection> Sections;
    bool Parsed = true; // false: a line was neither section, entry, comment nor blank
    // False when the text on disk does not end with a line break (or its cut last line
    // was dropped): the next write rewrites the file instead of appending to it.
    bool EndsWithLineBreak = true;
    // Lines of the consent section on disk that carry no consent any more: replaced by a
    // later entry, or an ended consent's empty entry.
    size_t StaleConsentLines = 0;

    TIniSection* Find(std::string_view AName)
    {
        for (auto& section : Sections)
            if (AsciiEqualsIgnoreCase(section.Name, AName))
                return &section;
        return nullptr;
    }

    const TIniLine* Line(std::string_view ASection, std::string_view AKey)
    {
        TIniSection* section = Find(ASection);
        if (section == nullptr)
            return nullptr;
        const auto found = section->Index.find(AKey);
        return found == section->Index.end() ? nullptr : &section->Lines[found->second];
    }

    std::string Read(std::string_view ASection, std::string_view AKey)
    {
        const TIniLine* line = Line(ASection, AKey);
        return line ? std::string(line->Value()) : std::string();
    }

    bool Has(std::string_view ASection, std::string_view AKey) { return Line(ASection, AKey) != nullptr; }

    bool IsLastSection(std::string_view AName) const
    {
        return !Sections.empty() && AsciiEqualsIgnoreCase(Sections.back().Name, AName);
    }

    void Write(std::string_view ASection, std::string_view AKey, std::string_view AValue)
    {
        TIniSection* section = Find(ASection);
        if (section == nullptr) {
            Sections.push_back({ std::string(ASection), "[" + std::string(ASection) + "]", {}, {} });
            section = &Sections.back();
        }
        TIniLine line = NewEntry(AKey, AValue);
        if (const auto found = section->Index.find(AKey); found != section->Index.end()) {
            const size_t at = found->second;
            // The index's key views the old line's text: it goes with it.
            section->Index.erase(found);
            section->Lines[at] = std::move(line);
            section->Index.emplace(section->Lines[at].Key(), at);
            return;
        }
        // After the last entry, so blank lines that separate sections stay at the end.
        size_t at = section->Lines.size();
        while (at > 0 && (section->Lines[at - 1].Removed || (!section->Lines[at - 1].IsEntry() && Trim(section->Lines[at - 1].Raw).empty())))
            --at;
        if (at != section->Lines.size())
            for (auto& [key, position] : section->Index)
                if (position >= at)
                    ++position;
        section->Lines.insert(section->Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        section->Index.emplace(section->Lines[at].Key(), at);
    }

    bool Delete(std::string_view ASection, std::string_view AKey)
    {
        TIniSection* section = Find(ASection);
        if (section == nullptr)
            return false;
        const auto found = section->Index.find(AKey);
        if (found == section->Index.end())
            return false;
        section->Lines[found->second].Removed = true;
        section->Index.erase(found);
        return true;
    }
};

void AddEntry(TIniFile& AFile, std::vector<TIniLine>& ATarget, TIniLine ALine)
{
    if (!AFile.Sections.empty() && &ATarget == &AFile.Sections.back().Lines) {
        TIniSection& section = AFile.Sections.back();
        const auto found = section.Index.find(ALine.Key());
        if (found != section.Index.end()) {
            section.Lines[found->second].Removed = true;
            section.Index.erase(found);
        }
        section.Index.emplace(ALine.Key(), ATarget.size());
    }
    ATarget.push_back(std::move(ALine));
}

// The number of lines under each section header, in order: the parse reserves its
// vectors and indexes once instead of growing them line by line.
std::vector<size_t> SectionLineCounts(std::string_view AText)
{
    std::vector<size_t> counts;
    for (size_t at = 0; at < AText.size();) {
        size_t end = AText.find('\n', at);
        if (end == std::string_view::npos)
            end = AText.size();
        const std::string_view line = Velmora::Core::TrimLeft(AText.substr(at, end - at));
        if (!line.empty() && line.front() == '[')
            counts.push_back(0);
        else if (!counts.empty())
            ++counts.back();
        at = end + 1;
    }
    return counts;
}

TIniFile ParseIni(std::string AText)
{
    TIniFile file;
    file.Text = std::make_unique<std::string>(std::move(AText));
    std::string_view all = *file.Text;
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        all.remove_prefix(3);
    file.EndsWithLineBreak = all.empty() || all.back() == '\n';
    const std::vector<size_t> counts = SectionLineCounts(all);
    file.Sections.reserve(counts.size());
    std::vector<TIniLine>* target = &file.Preamble;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        const bool lastFragment = end == std::string_view::npos;
        if (lastFragment)
            end = all.size();
        std::string_view raw = all.substr(at, end - at);
        at = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string_view text = Trim(raw);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            target->push_back(ReadLine(raw));
        } else if (text.front() == '[' && text.back() == ']') {
            file.Sections.push_back({ TrimCopy(text.substr(1, text.size() - 2)), std::string(raw), {}, {} });
            TIniSection& section = file.Sections.back();
            if (file.Sections.size() <= counts.size()) {
                section.Lines.reserve(counts[file.Sections.size() - 1]);
                section.Index.reserve(counts[file.Sections.size() - 1]);
            }
            target = &section.Lines;
        } else if (const size_t equals = text.find('='); equals != std::string_view::npos && equals > 0) {
            const std::string_view key = Trim(text.substr(0, equals));
            const std::string_view value = Trim(text.substr(equals + 1));
            TIniLine line = ReadLine(raw);
            line.KeyAt = static_cast<uint32_t>(key.data() - raw.data());
            line.KeyLength = static_cast<uint32_t>(key.size());
            line.ValueAt = static_cast<uint32_t>(value.empty() ? raw.size() : value.data() - raw.data());
            line.ValueLength = static_cast<uint32_t>(value.size());
            AddEntry(file, *target, std::move(line));
        } else if (lastFragment) {
            // A last line cut before its end (a write that did not finish): dropped; the
            // next write rewrites the file without it.
            file.EndsWithLineBreak = false;
        } else {
            file.Parsed = false;
            target->push_back(ReadLine(raw));
        }
    }
    return file;
}

void AppendLines(std::string& AOut, const std::vector<TIniLine>& ALines)
{
    for (const auto& line : ALines)
        if (!line.Removed) {
            AOut += line.Raw;
            AOut += '\n';
        }
}

std::string FormatIni(const TIniFile& AFile)
{
    size_t size = 0;
    for (const auto& section : AFile.Sections)
        for (const auto& line : section.Lines)
            size += line.Raw.size() + 1;
    std::string out;
    out.reserve(size + 4096);
    AppendLines(out, AFile.Preamble);
    for (const auto& section : AFile.Sections) {
        out += section.HeaderRaw;
        out += '\n';
        AppendLines(out, section.Lines);
    }
    return out;
}

// What identifies the file's content on disk without reading it.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::filesystem::path& APath)
{
    struct stat info {};
    if (::lstat(APath.c_str(), &info) != 0)
        return {};
    return { true, info.st_dev, info.st_ino, info.st_size,
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

struct TCachedIni {
    std::filesystem::path Path;
    TFileStamp Stamp;
    TIniFile File;
    bool Valid = false;
};

// Both under ConsentLock.
TCachedIni& ConsentCache()
{
    static TCachedIni cache;
    return cache;
}

TCachedIni& LegacyCache()
{
    static TCachedIni cache;
    return cache;
}

// The consent file, from memory when the file on disk is the one read last. A link or
// FIFO in its place is removed; a folder, a file above the bound or one that cannot be
// parsed is set aside (renamed with the date, so nothing of it is lost); then a new file
// begins.
// Nullptr when the file cannot be read, or when it could not be set aside (nothing may
// then be written over it).
TIniFile* LoadIni(const std::filesystem::path& APath)
{
    TCachedIni& cache = ConsentCache();
    const TFileStamp stamp = StampOf(APath);
    if (cache.Valid && cache.Path == APath && cache.Stamp == stamp)
        return &cache.File;
    cache.Valid = false;
    std::string text;
    const Velmora::Core::TSafeReadResult read = Velmora::Core::ReadRegularFileBounded(APath.string(), MaxConsentFileBytes, text);
    TIniFile file;
    if (read.Outcome == Velmora::Core::sroFailed)
        return nullptr;
    if (read.Outcome == Velmora::Core::sroNotRegular || read.Outcome == Velmora::Core::sroTooLarge) {
        if (!Velmora::Core::ClearFilePlace(APath.string(), Velmora::Core::SafeReadReason(read, MaxConsentFileBytes)))
            return nullptr;
    } else if (read.Ok()) {
        file = ParseIni(std::move(text));
        if (!file.Parsed) {
            if (Velmora::Core::SetAsideAndReport(APath.string(), "damaged consent file").empty())
                return nullptr;
            file = TIniFile {};
        }
        if (const TIniSection* section = file.Find(ConsentSection))
            for (const TIniLine& line : section->Lines)
                if (line.IsEntry() && (line.Removed || line.ValueLength == 0))
                    ++file.StaleConsentLines;
    }
    cache.Path = APath;
    cache.File = std::move(file);
    cache.Stamp = StampOf(APath);
    cache.Valid = true;
    return &cache.File;
}

// The settings file's older consents: only read, never set aside or written here.
TIniFile* LoadLegacyIni(const std::filesystem::path& APath)
{
    TCachedIni& cache = LegacyCache();
    const TFileStamp stamp = StampOf(APath);
    if (!(cache.Valid && cache.Path == APath && cache.Stamp == stamp)) {
        std::string text;
        const bool read = Velmora::Core::ReadRegularFileBounded(APath.string(), MaxLegacyFileBytes, text).Ok();
        cache.Path = APath;
        cache.File = read ? ParseIni(std::move(text)) : TIniFile {};
        cache.Stamp = stamp;
        cache.Valid = true;
    }
    return &cache.File;
}

void RememberWritten(const std::filesystem::path& APath)
{
    TCachedIni& cache = ConsentCache();
    if (cache.Valid && cache.Path == APath)
        cache.Stamp = StampOf(APath);
}

void ForgetCache(const std::filesystem::path& APath)
{
    TCachedIni& cache = ConsentCache();
    if (cache.Path == APath)
        cache.Valid = false;
}

// Writes the whole file under a temporary name in its folder, flushes it to disk and
// renames it over the old one, then flushes the folder, so a crash at any moment leaves
// either the old or the new file. A file that could not be parsed is never replaced.
bool SaveIni(const std::filesystem::path& APath, TIniFile& AFile)
{
    if (!AFile.Parsed)
        return false;
    // The empty entries of ended consents have done their work once the file is whole.
    if (TIniSection* section = AFile.Find(ConsentSection); section != nullptr && AFile.StaleConsentLines > 0)
        for (TIniLine& line : section->Lines)
            if (!line.Removed && line.IsEntry() && line.ValueLength == 0) {
                if (const auto found = section->Index.find(line.Key());
                    found != section->Index.end() && &section->Lines[found->second] == &line)
                    section->Index.erase(found);
                line.Removed = true;
            }
    if (Velmora::Core::CreatePrivateFolders(APath.parent_path().string()) != 0
        || Velmora::Core::ReplaceFileAtomically(APath.string(), FormatIni(AFile)) != 0) {
        ForgetCache(APath);
        return false;
    }
    if (TCachedIni& cache = ConsentCache(); cache.Valid && cache.Path == APath && &cache.File == &AFile)
        cache.File.EndsWithLineBreak = true;
    AFile.StaleConsentLines = 0;
    RememberWritten(APath);
    return true;
}

// Appends whole lines in one write, flushed to disk; false (and the memory forgotten, so
// the next call reads the file again) when it fails.
bool AppendIni(const std::filesystem::path& APath, std::string_view ALines)
{
    if (Velmora::Core::AppendToRegularFile(APath.string(), ALines, true) != 0) {
        ForgetCache(APath);
        return false;
    }
    RememberWritten(APath);
    return true;
}

// Whether a change of the consent section can go to the end of the file as it is on
// disk: the consent section is its last (or absent), nothing is cut at its end, and the
// stale lines are not yet due to be left out by a rewrite.
bool CanAppendConsent(const std::filesystem::path& APath, TIniFile& AFile)
{
    const TIniSection* section = AFile.Find(ConsentSection);
    if (section != nullptr && AFile.StaleConsentLines > ConsentCompactionLines
        && AFile.StaleConsentLines > section->Index.size())
        return false;
    return AFile.EndsWithLineBreak && StampOf(APath).Exists && (section == nullptr || AFile.IsLastSection(ConsentSection));
}

// Stores a change of the consent section made in memory: ALines (whole lines, the
// section header first when AFile had no such section) appended when AAppend, else the
// file rewritten.
bool StoreConsentChange(const std::filesystem::path& APath, TIniFile& AFile, bool AAppend, const std::string& ALines)
{
    return AAppend ? AppendIni(APath, ALines) : SaveIni(APath, AFile);
}

// --- paths, lists, time stamps

std::filesystem::path FolderOf(const std::string& AStorePath)
{
    if (Trim(AStorePath).empty())
        return {};
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::string(Trim(AStorePath)), error);
    if (error)
        return {};
    return full.parent_path();
}

std::filesystem::path ConsentFile(const std::string& AStorePath)
{
    const auto folder = FolderOf(AStorePath);
    return folder.empty() ? std::filesystem::path() : folder / RemoteImageConsentFileName;
}

std::filesystem::path LegacyFile(const std::string& AStorePath)
{
    const auto folder = FolderOf(AStorePath);
    return folder.empty() ? std::filesystem::path() : folder / LegacyUiSettingsFileName;
}

std::string EncodeList(const std::vector<std::string>& AItems)
{
    std::string joined;
    for (size_t i = 0; i < AItems.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += AItems[i];
    }
    return joined.empty() ? std::string() : Velmora::Core::Base64Encode(joined);
}

// Strict Base64: only the alphabet with correct padding; nullopt otherwise.
std::optional<std::string> DecodeBase64Strict(std::string_view AText)
{
    const std::string_view text = Trim(AText);
    if (text.empty())
        return std::string();
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string decoded = Velmora::Core::Base64Decode(text);
    if (Velmora::Core::Base64Encode(decoded) != text || !Velmora::Core::IsValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::vector<std::string> SplitLines(std::string_view AText)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= AText.size()) {
        size_t end = AText.find('\n', at);
        if (end == std::string_view::npos)
            end = AText.size();
        items.emplace_back(AText.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

// Trimmed, blanks dropped, lower case, sorted, repeats dropped.
std::vector<std::string> NormalizePolicyList(std::vector<std::string> AItems)
{
    std::vector<std::string> items;
    for (auto& item : AItems) {
        std::string value = AsciiLowerCase(Trim(item));
        if (!value.empty())
            items.push_back(std::move(value));
    }
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

std::vector<std::string> DecodePolicyList(std::string_view AValue)
{
    const auto decoded = DecodeBase64Strict(AValue);
    if (!decoded)
        return {};
    return NormalizePolicyList(SplitLines(*decoded));
}

// Trimmed, blanks and repeats dropped (exact), order kept; nullopt when undecodable.
std::optional<std::vector<std::string>> DecodeResourceList(std::string_view AValue)
{
    const auto decoded = DecodeBase64Strict(AValue);
    if (!decoded)
        return std::nullopt;
    std::vector<std::string> items;
    std::unordered_set<std::string> seen;
    for (auto& item : SplitLines(*decoded)) {
        std::string value = TrimCopy(item);
        if (!value.empty() && seen.insert(value).second)
            items.push_back(std::move(value));
    }
    return items;
}

bool ReadFlag(const std::string& AValue)
{
    const std::string_view text = Trim(AValue);
    if (text.empty())
        return true;
    size_t i = text.front() == '-' || text.front() == '+' ? 1 : 0;
    if (i >= text.size())
        return true;
    bool zero = true;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return true;
        if (text[i] != '0')
            zero = false;
    }
    return !zero;
}

struct TPolicy {
    TRemoteImagePolicyFlags Flags;
    std::vector<std::string> Senders;
    std::vector<std::string> Domains;
};

TPolicy ReadPolicy(TIniFile& AFile)
{
    TPolicy policy;
    policy.Flags.BlockAutomaticDownloads = ReadFlag(AFile.Read(PolicySection, "BlockAutomaticDownloads"));
    policy.Flags.PermitTrustedSenders = ReadFlag(AFile.Read(PolicySection, "PermitTrustedSenders"));
    policy.Senders = DecodePolicyList(AFile.Read(PolicySection, "SafeSenders"));
    policy.Domains = DecodePolicyList(AFile.Read(PolicySection, "SafeDomains"));
    return policy;
}

bool WritePolicy(const std::filesystem::path& APath, TIniFile& AFile, const TPolicy& APolicy)
{
    AFile.Write(PolicySection, "BlockAutomaticDownloads", APolicy.Flags.BlockAutomaticDownloads ? "1" : "0");
    AFile.Write(PolicySection, "PermitTrustedSenders", APolicy.Flags.PermitTrustedSenders ? "1" : "0");
    AFile.Write(PolicySection, "SafeSenders", EncodeList(NormalizePolicyList(APolicy.Senders)));
    AFile.Write(PolicySection, "SafeDomains", EncodeList(NormalizePolicyList(APolicy.Domains)));
    return SaveIni(APath, AFile);
}

// Runs a read-modify-write of the policy under the lock.
template <typename F>
bool UpdatePolicy(const std::string& AStorePath, F&& AChange)
{
    const auto path = ConsentFile(AStorePath);
    if (path.empty())
        return false;
    std::lock_guard lock(ConsentLock());
    TIniFile* file = LoadIni(path);
    if (!file)
        return false;
    TPolicy policy = ReadPolicy(*file);
    if (!AChange(policy))
        return false;
    return WritePolicy(path, *file, policy);
}

std::string ResourcesKey(const std::string& AKey) { return AKey + ".resources"; }

// Whether the consent section holds a non-empty entry for the message.
bool HoldsConsentEntry(TIniFile& AFile, const std::string& AKey)
{
    const TIniLine* stamp = AFile.Line(ConsentSection, AKey);
    const TIniLine* resources = AFile.Line(ConsentSection, ResourcesKey(AKey));
    return (stamp != nullptr && stamp->ValueLength > 0) || (resources != nullptr && resources->ValueLength > 0);
}

// Ends the message's consent in memory and in the file: its two keys appended with empty
// values when the consent section allows an append, else the file rewritten without
// them. AMarkLegacyDone also lists the message as done with its legacy consent (a
// rewrite). Nothing is written when there is nothing to change.
void StoreEndedConsent(const std::filesystem::path& APath, TIniFile& AFile, const std::string& AKey, bool AMarkLegacyDone)
{
    const bool held = HoldsConsentEntry(AFile, AKey);
    const bool append = held && !AMarkLegacyDone && CanAppendConsent(APath, AFile);
    AFile.Delete(ConsentSection, AKey);
    AFile.Delete(ConsentSection, ResourcesKey(AKey));
    if (AMarkLegacyDone)
        AFile.Write(LegacyDoneSection, AKey, "1");
    if (!held && !AMarkLegacyDone)
        return;
    if (append) {
        // The two lines it ends and its own two.
        AFile.StaleConsentLines += 4;
        AppendIni(APath, ResourcesKey(AKey) + "=\n" + AKey + "=\n");
        return;
    }
    SaveIni(APath, AFile);
}

int ParseDigits(std::string_view AText, size_t AAt, size_t ACount, bool& AOk)
{
    int value = 0;
    for (size_t i = 0; i < ACount; ++i) {
        if (AAt + i >= AText.size() || AText[AAt + i] < '0' || AText[AAt + i] > '9') {
            AOk = false;
            return 0;
        }
        value = value * 10 + (AText[AAt + i] - '0');
    }
    return value;
}

}

TDateTime ParseIso8601Utc(std::string_view AText)
{
    const std::string_view text = Trim(AText);
    bool ok = text.size() >= 20 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == 't')
        && text[13] == ':' && text[16] == ':';
    const int year = ParseDigits(text, 0, 4, ok);
    const int month = ParseDigits(text, 5, 2, ok);
    const int day = ParseDigits(text, 8, 2, ok);
    const int hour = ParseDigits(text, 11, 2, ok);
    const int minute = ParseDigits(text, 14, 2, ok);
    const int second = ParseDigits(text, 17, 2, ok);
    if (!ok)
        return {};
    size_t at = 19;
    int millisecond = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (digits < 3)
                millisecond = millisecond * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0)
            return {};
        for (; digits < 3; ++digits)
            millisecond *= 10;
    }
    int64_t offsetMinutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
        offsetMinutes = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const int h = ParseDigits(text, at + 1, 2, ok);
        const int m = ParseDigits(text, at + 4, 2, ok);
        if (!ok || h > 23 || m > 59)
            return {};
        offsetMinutes = (text[at] == '-' ? -1 : 1) * (h * 60 + m);
    } else {
        return {};
    }
    try {
        return TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
    } catch (const std::exception&) {
        return {};
    }
}

std::string NormalizeSenderAddress(std::string_view ADisplayAddress)
{
    std::string_view text = Trim(ADisplayAddress);
    const size_t open = text.find('<');
    if (open != std::string_view::npos) {
        const size_t close = text.find('>');
        if (close != std::string_view::npos && close > open)
            text = Trim(text.substr(open + 1, close - open - 1));
    }
    if (Velmora::Core::AsciiStartsWithIgnoreCase(text, "mailto:"))
        text.remove_prefix(7);
    const std::string address = AsciiLowerCase(Trim(text));
    const size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size())
        return {};
    if (address.find_first_of(" \t\r\n") != std::string::npos)
        return {};
    return address;
}

std::string ExtractSenderDomain(std::string_view ADisplayAddress)
{
    const std::string address = NormalizeSenderAddress(ADisplayAddress);
    return address.empty() ? std::string() : address.substr(address.rfind('@') + 1);
}

bool GrantRemoteImageConsentAt(const std::string& AStorePath, const std::string& AMessageId,
    const std::vector<std::string>& AUrls, TDateTime AMoment)
{
    try {
        if (!Velmora::Core::IsEntityId(AMessageId))
            return false;
        std::vector<std::string> urls;
        std::unordered_set<std::string> seen;
        for (const auto& url : AUrls) {
            std::string value = TrimCopy(url);
            if (!value.empty() && seen.insert(value).second && HasPersistentImage(value))
                urls.push_back(std::move(value));
        }
        if (urls.empty())
            return false;
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return false;
        const std::string key = Velmora::Core::NormalizeEntityId(AMessageId);
        const std::string resources = EncodeList(urls);
        const std::string stamp = AMoment.ToIso8601();
        std::lock_guard lock(ConsentLock());
        TIniFile* file = LoadIni(path);
        if (!file)
            return false;
        // The consent goes at the end of the file in one write (a later entry replaces an
        // earlier one) when the consent section is last; otherwise the file is rewritten.
        const bool sectionMissing = file->Find(ConsentSection) == nullptr;
        const bool append = CanAppendConsent(path, *file);
        // A re-grant leaves the earlier two lines behind in the file.
        if (append && HoldsConsentEntry(*file, key))
            file->StaleConsentLines += 2;
        file->Write(ConsentSection, ResourcesKey(key), resources);
        file->Write(ConsentSection, key, stamp);
        std::string lines = sectionMissing ? "[" + std::string(ConsentSection) + "]\n" : std::string();
        lines += ResourcesKey(key) + "=" + resources + "\n" + key + "=" + stamp + "\n";
        return StoreConsentChange(path, *file, append, lines);
    } catch (const std::exception&) {
        return false;
    }
}

bool GrantRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId,
    const std::vector<std::string>& AUrls)
{
    return GrantRemoteImageConsentAt(AStorePath, AMessageId, AUrls, TDateTime::Now());
}

void RevokeRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId)
{
    try {
        if (!Velmora::Core::IsEntityId(AMessageId))
            return;
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return;
        const std::string key = Velmora::Core::NormalizeEntityId(AMessageId);
        std::lock_guard lock(ConsentLock());
        TIniFile* file = LoadIni(path);
        if (!file)
            return;
        // The legacy file is not ours to rewrite: its entries are marked as done here.
        bool markLegacy = false;
        if (TIniFile* legacy = LoadLegacyIni(LegacyFile(AStorePath));
            legacy && (legacy->Has(ConsentSection, key) || legacy->Has(ConsentSection, ResourcesKey(key)))
            && !file->Has(LegacyDoneSection, key))
            markLegacy = true;
        StoreEndedConsent(path, *file, key, markLegacy);
    } catch (const std::exception&) {
    }
}

bool HasRemoteImageConsentAt(const std::string& AStorePath, const std::string& AMessageId, TDateTime ANow)
{
    try {
        if (!Velmora::Core::IsEntityId(AMessageId))
            return false;
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return false;
        const std::string key = Velmora::Core::NormalizeEntityId(AMessageId);
        std::string stamp;
        std::string resources;
        bool fromLegacy = false;
        TDateTime moment;
        {
            std::lock_guard lock(ConsentLock());
            TIniFile* file = LoadIni(path);
            if (!file)
                return false;
            stamp = file->Read(ConsentSection, key);
            resources = file->Read(ConsentSection, ResourcesKey(key));
            if (stamp.empty() && resources.empty() && !file->Has(LegacyDoneSection, key)) {
                if (TIniFile* legacy = LoadLegacyIni(LegacyFile(AStorePath))) {
                    stamp = legacy->Read(ConsentSection, key);
                    resources = legacy->Read(ConsentSection, ResourcesKey(key));
                    fromLegacy = !stamp.empty() || !resources.empty();
                }
            }
            moment = ParseIso8601Utc(stamp);
            if (moment.IsNone() || moment.AddHours(RemoteImageConsentLifetimeHours) <= ANow) {
                StoreEndedConsent(path, *file, key, fromLegacy);
                return false;
            }
        }
        const auto urls = DecodeResourceList(resources);
        bool allowed = urls && !urls->empty();
        for (size_t i = 0; allowed && i < urls->size(); ++i)
            allowed = HasPersistentImage((*urls)[i]);
        if (!allowed) {
            RevokeRemoteImageConsent(AStorePath, AMessageId);
            return false;
        }
        if (fromLegacy)
            GrantRemoteImageConsentAt(AStorePath, AMessageId, *urls, moment);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool HasRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId)
{
    return HasRemoteImageConsentAt(AStorePath, AMessageId, TDateTime::Now());
}

TRemoteImagePolicyFlags ReadRemoteImagePolicyFlags(const std::string& AStorePath)
{
    try {
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return {};
        std::lock_guard lock(ConsentLock());
        TIniFile* file = LoadIni(path);
        return file ? ReadPolicy(*file).Flags : TRemoteImagePolicyFlags {};
    } catch (const std::exception&) {
        return {};
    }
}

bool WriteRemoteImagePolicyFlags(const std::string& AStorePath, const TRemoteImagePolicyFlags& AFlags)
{
    try {
        return UpdatePolicy(AStorePath, [&](TPolicy& APolicy) {
            APolicy.Flags = AFlags;
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool CanAutoLoadRemoteImages(const std::string& AStorePath, const std::string& ASender,
    TRemoteImageSenderVerification AVerification)
{
    try {
        const TRemoteImagePolicyFlags flags = ReadRemoteImagePolicyFlags(AStorePath);
        if (!flags.BlockAutomaticDownloads)
            return true;
        if (!flags.PermitTrustedSenders || AVerification != rsvVerified)
            return false;
        const std::string address = NormalizeSenderAddress(ASender);
        if (address.empty())
            return false;
        const std::string domain = address.substr(address.rfind('@') + 1);
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return false;
        std::lock_guard lock(ConsentLock());
        TIniFile* file = LoadIni(path);
        if (!file)
            return false;
        const TPolicy policy = ReadPolicy(*file);
        for (const auto& sender : policy.Senders)
            if (AsciiEqualsIgnoreCase(sender, address))
                return true;
        for (const auto& entry : policy.Domains)
            if (AsciiEqualsIgnoreCase(entry, domain))
                return true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool AddRemoteImageSafeSender(const std::string& AStorePath, const std::string& ASender)
{
    try {
        const std::string address = NormalizeSenderAddress(ASender);
        if (address.empty())
            return false;
        return UpdatePolicy(AStorePath, [&](TPolicy& APolicy) {
            APolicy.Senders.push_back(address);
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool AddRemoteImageSafeDomain(const std::string& AStorePath, const std::string& ASender)
{
    try {
        const std::string domain = ExtractSenderDomain(ASender);
        if (domain.empty())
            return false;
        return UpdatePolicy(AStorePath, [&](TPolicy& APolicy) {
            APolicy.Domains.push_back(domain);
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool ClearRemoteImageSafeEntries(const std::string& AStorePath)
{
    try {
        return UpdatePolicy(AStorePath, [](TPolicy& APolicy) {
            APolicy.Senders.clear();
            APolicy.Domains.clear();
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

TRemoteImageSafeEntryCounts CountRemoteImageSafeEntries(const std::string& AStorePath)
{
    try {
        const auto path = ConsentFile(AStorePath);
        if (path.empty())
            return {};
        std::lock_guard lock(ConsentLock());
        TIniFile* file = LoadIni(path);
        if (!file)
            return {};
        const TPolicy policy = ReadPolicy(*file);
        return { static_cast<int32_t>(policy.Senders.size()), static_cast<int32_t>(policy.Domains.size()) };
    } catch (const std::exception&) {
        return {};
    }
}

}
