/*
 * Checks where legal documents are found, how their text is chosen and filled in, and when the
 * user has to accept them again. Each test works in its own temporary tree, where the fixture lays
 * out program, working and data folders and writes the documents with a version.json. The versions
 * in that file are compared with those in the acceptance file that SaveLegalAcceptance writes to
 * the data root. A test therefore changes files between calls and asks again, since FPlaces
 * carries nothing but paths.
 */
#include "Application/Legal/LegalDocuments.h"

#include "Core/Digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Velmora;
using namespace Velmora::Application;
namespace fs = std::filesystem;

class LegalDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart; the removal below clears what an
        // earlier run with the same id may have left.
        FRoot = fs::temp_directory_path()
            / ("velmora-legal-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
        // Three levels below the root, so that going up from bin over velmora and opt ends in
        // FRoot, where AssetsFolderCandidates puts its second folder.
        FPlaces.ProgramFolder = (FRoot / "opt" / "velmora" / "bin").string();
        FPlaces.CurrentDirectory = (FRoot / "work").string();
        // Only named, not created: SaveLegalAcceptance has to make the folder itself. Tests that
        // place a file there first create it on their own.
        FPlaces.DataRoot = (FRoot / "data").string();
        fs::create_directories(FPlaces.ProgramFolder);
        fs::create_directories(FPlaces.CurrentDirectory);
        Assets = fs::path(FPlaces.ProgramFolder) / "Assets" / "Rechtliches" / "Velmora";
        // One placeholder occurs twice and one is not defined in version.json, to show that all
        // occurrences are replaced and unknown ones stay as written.
        Write("de/lizenzbedingungen.md", "Lizenz {{Firma}} und {{Firma}}, {{Unbekannt}}");
        Write("en/license-terms.md", "Licence of {{Firma}}");
        Write("de/agb.md", "AGB");
        Versions("1.0", "2024-01");
    }
    void TearDown() override { fs::remove_all(FRoot); }

    void Write(const std::string& ARelative, const std::string& AText) const
    {
        fs::create_directories((Assets / ARelative).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next call reads it.
        std::ofstream(Assets / ARelative, std::ios::binary) << AText;
    }
    void Versions(const std::string& ALicence, const std::string& ASale) const
    {
        // "Jahr" is a number on purpose of the format check: a placeholder value that is no string
        // must not spoil the others.
        Write("version.json",
            R"({"documents":{"lizenzbedingungen":{"version":")" + ALicence + R"("},"agb":{"version":")" + ASale
                + R"("}},"placeholders":{"Firma":"Velmora GmbH","Jahr":2024}})");
    }
    std::string Ini() const
    {
        std::ifstream file(LegalAcceptanceIniPath(FPlaces), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path FRoot;
    fs::path Assets;
    TLegalDocumentPlaces FPlaces;
};

TEST_F(LegalDocuments, AcceptanceIsDueAgainAfterAVersionChange)
{
    EXPECT_EQ(LegalDocumentVersions(FPlaces), "lizenzbedingungen=1.0;agb=2024-01");
    EXPECT_TRUE(IsLegalAcceptanceRequired(FPlaces));
    SaveLegalAcceptance(FPlaces, "de-AT");
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
    // Only the letter case differs: still accepted.
    Write("version.json",
        R"({"documents":{"lizenzbedingungen":{"version":"1.0"},"agb":{"version":"2024-01"}}})");
    {
        std::string ini = Ini();
        // 11 is the length of "agb=2024-01", so exactly that entry is exchanged.
        ini.replace(ini.find("agb=2024-01"), 11, "AGB=2024-01");
        std::ofstream(LegalAcceptanceIniPath(FPlaces), std::ios::binary) << ini;
    }
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
    Versions("1.1", "2024-01");
    EXPECT_TRUE(IsLegalAcceptanceRequired(FPlaces));
}

TEST_F(LegalDocuments, NothingToAcceptWithoutCompleteVersions)
{
    // One empty version empties the whole string instead of leaving the licence entry alone, and
    // with no versions there is nothing to accept. A root that is no object, as below, has the
    // same effect.
    Write("version.json", R"({"documents":{"lizenzbedingungen":{"version":"1.0"},"agb":{"version":""}}})");
    EXPECT_EQ(LegalDocumentVersions(FPlaces), "");
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
    Write("version.json", "[1]");
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
}

TEST_F(LegalDocuments, LanguagesFallbacksAndPlaceholders)
{
    // Language matching ignores letter case and region, so "DE-at" finds the "de" folder. A
    // language without documents, such as "fr", gets the English text.
    EXPECT_EQ(LoadLegalDocument(FPlaces, vldLicenseTerms, "DE-at"), "Lizenz Velmora GmbH und Velmora GmbH, {{Unbekannt}}");
    EXPECT_EQ(LoadLegalDocument(FPlaces, vldLicenseTerms, "fr"), "Licence of Velmora GmbH");
    // No English terms of sale: the German text.
    EXPECT_EQ(LoadLegalDocument(FPlaces, vldTermsOfSale, "en-GB"), "AGB");
}

TEST_F(LegalDocuments, SavedAcceptanceKeepsOtherSectionsAndRecordsDigests)
{
    fs::create_directories(FPlaces.DataRoot);
    // The old acceptance has a language that must be overwritten in place, while the foreign
    // section above it must survive byte for byte.
    std::ofstream(LegalAcceptanceIniPath(FPlaces), std::ios::binary) << "[Other]\r\nKeep=1\r\n[Acceptance]\r\nLanguage=xx\r\n";
    SaveLegalAcceptance(FPlaces, "de");
    const std::string ini = Ini();
    // Position 0 means the file begins with this text, which fixes the order of sections and keys
    // too.
    EXPECT_EQ(ini.find("[Other]\r\nKeep=1\r\n[Acceptance]\r\nLanguage=de\r\nVersions=lizenzbedingungen=1.0;agb=2024-01\r\n"), 0u) << ini;
    // The digest covers the text as shown, after the placeholders are filled in.
    const std::string licence = Core::Sha256Hex("Lizenz Velmora GmbH und Velmora GmbH, {{Unbekannt}}");
    const std::string sale = Core::Sha256Hex("AGB");
    EXPECT_NE(ini.find("Sha256=lizenzbedingungen=" + licence + "/de:" + licence + ";agb=" + sale + "/de:" + sale + ";\r\n"),
        std::string::npos)
        << ini;
    EXPECT_NE(ini.find("AcceptedUtc=20"), std::string::npos);
    // 12 is the length of "AcceptedUtc=" and 23 that of a time with milliseconds, such as
    // 2024-01-01T00:00:00.000, so the Z must follow directly.
    EXPECT_EQ(ini.find("Z\r\n", ini.find("AcceptedUtc=")), ini.find("AcceptedUtc=") + 12 + 23);

    SaveLegalAcceptance(FPlaces, "en");
    EXPECT_NE(Ini().find("/en:" + Core::Sha256Hex("Licence of Velmora GmbH") + ";"), std::string::npos);
}

TEST_F(LegalDocuments, AssetsFolderCandidates)
{
    EXPECT_EQ(LegalAssetsFolder(FPlaces), Assets.string());
    fs::remove_all(fs::path(FPlaces.ProgramFolder) / "Assets");
    const fs::path upThree = FRoot / "Assets" / "Rechtliches" / "Velmora";
    const fs::path current = fs::path(FPlaces.CurrentDirectory) / "Assets" / "Rechtliches" / "Velmora";
    fs::create_directories(current);
    // With the program folder's assets gone, the working directory is used, until the folder three
    // levels up exists and takes precedence.
    EXPECT_EQ(LegalAssetsFolder(FPlaces), current.string());
    fs::create_directories(upThree);
    EXPECT_EQ(LegalAssetsFolder(FPlaces), upThree.string());
    fs::remove_all(upThree);
    fs::remove_all(current);
    // If no candidate exists, the path in the program folder is returned anyway. No versions can
    // be read there, so no acceptance is asked for.
    EXPECT_EQ(LegalAssetsFolder(FPlaces), (fs::path(FPlaces.ProgramFolder) / "Assets" / "Rechtliches" / "Velmora").string());
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
}

// The acceptance file lives in the data root: a FIFO in its place does not block the
// check (it reads as no acceptance), and saving never writes through a link.
TEST_F(LegalDocuments, TheAcceptanceFileIsOnlyEverAPrivateRegularFile)
{
    fs::create_directories(FPlaces.DataRoot);
    const std::string file = LegalAcceptanceIniPath(FPlaces);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_TRUE(IsLegalAcceptanceRequired(FPlaces));
    fs::remove(file);
    const fs::path target = FRoot / "elsewhere.ini";
    std::ofstream(target, std::ios::binary) << "theirs";
    fs::create_symlink(target, file);
    SaveLegalAcceptance(FPlaces, "de");
    EXPECT_FALSE(IsLegalAcceptanceRequired(FPlaces));
    // symlink_status does not follow links, so a regular file here means the link itself was
    // replaced.
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

}
