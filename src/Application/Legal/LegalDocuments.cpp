/*
 * Finds the shipped legal texts, fills in their placeholders and keeps track of whether the user
 * has accepted their current versions. "version.json" in the assets folder supplies both the
 * versions and the placeholder values. The versions are joined into one string, and comparing it
 * with the one stored in the ini file decides whether acceptance is due. Saving reads the ini file
 * into lines, changes single keys in memory and writes everything back at once. Unreadable files
 * count as empty text, while a failed write raises.
 */
#include "Application/Legal/LegalDocuments.h"

#include "Core/SafeFiles.h"
#include "Core/DateTime.h"
#include "Core/Digest.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace Velmora::Application {

namespace fs = std::filesystem;

namespace {

struct TDocumentFiles {
    const char* Key;
    const char* German;
    const char* English;
};

// The order has to follow TVelmoraLegalDocument, since LegalDocumentDigests uses the enum value as
// index: vldTermsOfSale is 1 and finds "agb". It also fixes the order inside the version string,
// so swapping the rows would make stored acceptances due again.
constexpr TDocumentFiles Documents[] = {
    {"lizenzbedingungen", "de/lizenzbedingungen.md", "en/license-terms.md"},
    {"agb", "de/agb.md", "en/terms-of-sale.md"},
};

constexpr std::string_view AcceptanceSection = "Acceptance";

std::string ReadFile(const fs::path& APath)
{
    std::ifstream file(APath, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // Without this a UTF-8 byte order mark would end up in the document text and in its digest.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

std::string ReadLegalAsset(const TLegalDocumentPlaces& APlaces, std::string_view ARelativePath)
{
    return ReadFile(fs::path(LegalAssetsFolder(APlaces)) / ARelativePath);
}

// The version file's object, or null when it is missing or not an object.
nlohmann::json LoadLegalVersionJson(const TLegalDocumentPlaces& APlaces)
{
    const std::string text = ReadLegalAsset(APlaces, "version.json");
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return nullptr;
    return document;
}

// Gives an empty string as soon as a step on the way is missing or has the wrong type; a version
// written as the number 2 instead of "2" counts as missing.
std::string LegalDocumentVersion(const nlohmann::json& AVersions, const char* AKey)
{
    auto documents = AVersions.find("documents");
    if (documents == AVersions.end() || !documents->is_object())
        return {};
    auto entry = documents->find(AKey);
    if (entry == documents->end() || !entry->is_object())
        return {};
    auto version = entry->find("version");
    return version != entry->end() && version->is_string() ? version->get<std::string>() : std::string();
}

// The first two letters decide, in either case: "de-AT" and "DE" give "de", while "fr" and an
// empty string give "en".
std::string LegalLanguageTag(std::string_view ALanguage)
{
    return Core::AsciiStartsWithIgnoreCase(ALanguage, "de") ? "de" : "en";
}

std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo)
{
    // An empty search text is found again at the same position, so the loop below would never end.
    if (AFrom.empty())
        return AText;
    std::string out;
    size_t copied = 0;
    // The search goes on behind the match in the source text, so a replacement that itself
    // contains AFrom is not replaced again.
    for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + AFrom.size())) {
        out.append(AText, copied, at - copied);
        out += ATo;
        copied = at + AFrom.size();
    }
    out.append(AText, copied);
    return out;
}

std::string ApplyLegalPlaceholders(std::string AText, const nlohmann::json& AVersions)
{
    if (!AVersions.is_object())
        return AText;
    auto placeholders = AVersions.find("placeholders");
    if (placeholders == AVersions.end() || !placeholders->is_object())
        return AText;
    for (auto it = placeholders->begin(); it != placeholders->end(); ++it) {
        const std::string value = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
        // Each pass works on the result of the one before, in sorted key order. With the keys "a"
        // and "b", a "{{b}}" inside the value of "a" is therefore filled in, but an "{{a}}" inside
        // the value of "b" stays.
        AText = ReplaceAll(std::move(AText), "{{" + it.key() + "}}", value);
    }
    return AText;
}

// ---- A small ini file: sections and "key=value" lines, other lines kept as they are.

struct TIniLine {
    std::string Section;
    std::string Key; // empty for lines that are no key
    std::string Text;
};

// The acceptance file of the data root: read only as a regular file of this user of at
// most 1 MiB, never through a link and never blocked by a FIFO; anything else reads as
// no acceptance.
std::string ReadAcceptanceFile(const fs::path& APath)
{
    std::string text;
    if (!Core::ReadRegularFileBounded(APath.string(), 1024 * 1024, text).Ok())
        return {};
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

std::vector<TIniLine> ReadIni(const fs::path& APath)
{
    std::vector<TIniLine> lines;
    std::istringstream input(ReadAcceptanceFile(APath));
    std::string line, section;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string_view trimmed = Core::Trim(line);
        TIniLine entry {section, {}, line};
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            section = std::string(Core::Trim(trimmed.substr(1, trimmed.size() - 2)));
            entry.Section = section;
        } else if (size_t equals = trimmed.find('='); equals != std::string_view::npos && !trimmed.starts_with(';')) {
            // Lines starting with ";" are comments and get no key, even with a "=" in them; they
            // are kept through Text.
            entry.Key = std::string(Core::Trim(trimmed.substr(0, equals)));
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

// The first match wins. The value is cut from Text behind the first "=", because the version
// string holds "=" itself: "Versions=lizenzbedingungen=3;agb=1" gives "lizenzbedingungen=3;agb=1".
std::string IniValue(const std::vector<TIniLine>& ALines, std::string_view ASection, std::string_view AKey)
{
    for (const auto& line : ALines)
        if (!line.Key.empty() && Core::AsciiEqualsIgnoreCase(line.Section, ASection) && Core::AsciiEqualsIgnoreCase(line.Key, AKey))
            return std::string(Core::Trim(std::string_view(line.Text).substr(line.Text.find('=') + 1)));
    return {};
}

void SetIniValue(std::vector<TIniLine>& ALines, std::string_view ASection, std::string_view AKey, const std::string& AValue)
{
    const std::string text = std::string(AKey) + "=" + AValue;
    size_t sectionEnd = std::string::npos;
    for (size_t i = 0; i < ALines.size(); ++i) {
        if (!Core::AsciiEqualsIgnoreCase(ALines[i].Section, ASection))
            continue;
        if (!ALines[i].Key.empty() && Core::AsciiEqualsIgnoreCase(ALines[i].Key, AKey)) {
            ALines[i].Text = text;
            return;
        }
        // Blank and comment lines belong to the section above them, so a new key lands behind
        // these too: with the header at index 0, a key at 1 and a blank line at 2, sectionEnd is
        // 3.
        sectionEnd = i + 1;
    }
    if (sectionEnd == std::string::npos) {
        ALines.push_back({std::string(ASection), {}, "[" + std::string(ASection) + "]"});
        sectionEnd = ALines.size();
    }
    ALines.insert(ALines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), TIniLine {std::string(ASection), std::string(AKey), text});
}

void WriteIni(const fs::path& APath, const std::vector<TIniLine>& ALines)
{
    std::string text;
    for (const auto& line : ALines)
        text += line.Text + "\r\n";
    // A temporary file renamed over the old one: never written through a link, never half.
    if (Core::ReplaceFileAtomically(APath.string(), text) != 0)
        throw Core::EInvalidOperation("The acceptance file " + APath.string() + " cannot be written.");
}

}

TLegalDocumentPlaces CurrentLegalDocumentPlaces(std::string ADataRoot)
{
    TLegalDocumentPlaces places;
    std::error_code error;
    // When the link cannot be read, ProgramFolder stays empty and the first two candidates of
    // LegalAssetsFolder become relative to the working directory.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        places.ProgramFolder = program.parent_path().string();
    places.CurrentDirectory = fs::current_path(error).string();
    places.DataRoot = std::move(ADataRoot);
    return places;
}

std::string LegalAssetsFolder(const TLegalDocumentPlaces& APlaces)
{
    const fs::path below = fs::path("Assets") / "Rechtliches" / "Velmora";
    const fs::path candidates[] = {
        fs::path(APlaces.ProgramFolder) / below,
        fs::path(APlaces.ProgramFolder) / ".." / ".." / ".." / below,
        fs::path(APlaces.CurrentDirectory) / below,
    };
    std::error_code error;
    // With the error code, a candidate that cannot be examined is passed over instead of raising.
    // Normalising resolves the "..": "/src/out/x64/bin/../../../Assets" becomes "/src/Assets".
    for (const auto& candidate : candidates)
        if (fs::is_directory(candidate, error))
            return candidate.lexically_normal().string();
    return candidates[0].lexically_normal().string();
}

std::string LegalDocumentVersions(const TLegalDocumentPlaces& APlaces)
{
    const auto versions = LoadLegalVersionJson(APlaces);
    if (!versions.is_object())
        return {};
    std::string result;
    for (const auto& document : Documents) {
        const std::string version = LegalDocumentVersion(versions, document.Key);
        if (version.empty())
            return {};
        if (!result.empty())
            result += ';';
        result += std::string(document.Key) + "=" + version;
    }
    return result;
}

std::string LoadLegalDocument(const TLegalDocumentPlaces& APlaces, TVelmoraLegalDocument ADocument, std::string_view ALanguage)
{
    const auto& files = Documents[ADocument == vldTermsOfSale ? 1 : 0];
    std::string text = ReadLegalAsset(APlaces, LegalLanguageTag(ALanguage) == "de" ? files.German : files.English);
    if (text.empty())
        text = ReadLegalAsset(APlaces, files.German);
    return ApplyLegalPlaceholders(std::move(text), LoadLegalVersionJson(APlaces));
}

std::string LegalAcceptanceIniPath(const TLegalDocumentPlaces& APlaces)
{
    return (fs::path(APlaces.DataRoot) / "velmora-legal.ini").string();
}

bool IsLegalAcceptanceRequired(const TLegalDocumentPlaces& APlaces)
{
    const std::string versions = LegalDocumentVersions(APlaces);
    if (versions.empty())
        return false;
    const std::string accepted = IniValue(ReadIni(LegalAcceptanceIniPath(APlaces)), AcceptanceSection, "Versions");
    // A change of one version makes both documents due: a stored "lizenzbedingungen=1;agb=1"
    // differs from "lizenzbedingungen=1;agb=2". A missing ini file gives an empty string, which
    // differs as well.
    return !Core::AsciiEqualsIgnoreCase(accepted, versions);
}

// Hashes the texts with their placeholders filled in, so a changed placeholder value changes the
// digest even when the Markdown file stays the same. The German text is hashed beside the one in
// the user's language, as in "agb=<German>/en:<English>;"; for "de" both digests are equal.
std::string LegalDocumentDigests(const TLegalDocumentPlaces& APlaces, std::string_view ALanguage)
{
    const std::string tag = LegalLanguageTag(ALanguage);
    std::string result;
    for (auto document : {vldLicenseTerms, vldTermsOfSale}) {
        result += Documents[document].Key;
        result += "=" + Core::Sha256Hex(LoadLegalDocument(APlaces, document, "de")) + "/" + tag + ":"
            + Core::Sha256Hex(LoadLegalDocument(APlaces, document, tag)) + ";";
    }
    return result;
}

void SaveLegalAcceptance(const TLegalDocumentPlaces& APlaces, std::string_view ALanguage)
{
    const fs::path path = LegalAcceptanceIniPath(APlaces);
    Core::CreatePrivateFolders(path.parent_path().string());
    auto lines = ReadIni(path);
    // On a new file the list is empty, so this first call adds the "[Acceptance]" header with
    // "Versions" below it, and the next three calls append their keys there. Nothing reaches the
    // disk before WriteIni.
    SetIniValue(lines, AcceptanceSection, "Versions", LegalDocumentVersions(APlaces));
    SetIniValue(lines, AcceptanceSection, "Language", LegalLanguageTag(ALanguage));
    SetIniValue(lines, AcceptanceSection, "AcceptedUtc", Core::TDateTime::Now().ToIso8601());
    SetIniValue(lines, AcceptanceSection, "Sha256", LegalDocumentDigests(APlaces, ALanguage));
    WriteIni(path, lines);
}

}
