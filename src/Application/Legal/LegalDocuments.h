#pragma once

// The two legal documents the program ships (licence terms, terms of sale) as Markdown
// in German and English beside "version.json", and the record of the user's acceptance
// in "velmora-legal.ini" in the data root. A changed version in "version.json" makes the
// documents due again. Every call reads the files afresh; nothing is kept in memory.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Application {

enum TVelmoraLegalDocument : int32_t {
    vldLicenseTerms,
    vldTermsOfSale,
};

// Where the documents and the acceptance file are looked for. The assets folder is
// "Assets/Rechtliches/Velmora" below the first of: the program's folder, that folder
// three levels up, the current directory, that exists (else below the program's folder).
struct TLegalDocumentPlaces {
    std::string ProgramFolder;
    std::string CurrentDirectory;
    std::string DataRoot;
};

// The places of this process: the folder of /proc/self/exe, the working directory, and
// the given data root.
TLegalDocumentPlaces CurrentLegalDocumentPlaces(std::string ADataRoot);

std::string LegalAssetsFolder(const TLegalDocumentPlaces& APlaces);
// "lizenzbedingungen=<v>;agb=<v>", or empty when the version file or a version is missing.
std::string LegalDocumentVersions(const TLegalDocumentPlaces& APlaces);
// The document in the language ("de..." gives German, anything else English; a missing
// English file gives the German one), placeholders "{{name}}" filled in.
std::string LoadLegalDocument(const TLegalDocumentPlaces& APlaces, TVelmoraLegalDocument ADocument, std::string_view ALanguage);
bool IsLegalAcceptanceRequired(const TLegalDocumentPlaces& APlaces);
// Records versions, language tag, time (UTC) and digests of the accepted texts in the
// section "Acceptance", keeping the file's other sections and keys. Raises when the
// file cannot be written.
void SaveLegalAcceptance(const TLegalDocumentPlaces& APlaces, std::string_view ALanguage);

std::string LegalAcceptanceIniPath(const TLegalDocumentPlaces& APlaces);
std::string LegalDocumentDigests(const TLegalDocumentPlaces& APlaces, std::string_view ALanguage);

}
