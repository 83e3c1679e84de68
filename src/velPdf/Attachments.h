/*
 * Gives callers a plain record for each attachment and free functions that work on a document they
 * pass in. Records hold copies of the texts and values, but point back into the document for the
 * file specification.
 */
#pragma once

// Document-level embedded files (ISO 32000-1 §7.11.4, associated files of ISO 32000-2
// §14.13): list, extract, remove and add. Names match without regard to the case of
// ASCII letters.

#include <string>
#include <vector>

#include "velPdf/Metadata.h"
#include "velPdf/Objects.h"

namespace velPdf {

class TpdfDocument;

// The values 0 to 7 serve as table indexes, so new ones cannot simply be inserted.
enum TpdfAFRelationship : uint8_t {
    afrUnspecified, afrSource, afrData, afrAlternative, afrSupplement, afrEncryptedPayload, afrFormData, afrSchema
};

struct TpdfAttachment {
    std::string Key;
    std::string FileName;
    std::string Description;
    std::string MimeType;
    TpdfAFRelationship Relationship = afrUnspecified;
    bool HasRelationship = false;
    // Taken from the file's own Params entry, not measured; -1 when that entry gives no number.
    int64_t Size = 0;
    TDateTime ModDate = 0;
    TBytes Checksum;
    bool InAF = false;
    // Not owned; it must not be used after the document is gone or the dictionary is deleted.
    TpdfDict* FileSpec = nullptr;
};

std::vector<TpdfAttachment> PdfListAttachments(TpdfDocument* ADocument);
bool PdfExtractAttachment(TpdfDocument* ADocument, const std::string& AName, TBytes& AData);
bool PdfRemoveAttachment(TpdfDocument* ADocument, const std::string& AName);
void PdfAddAttachment(TpdfDocument* ADocument, const std::string& AFileName, const TBytes& AData, const std::string& AMimeType,
    const std::string& ADescription, TpdfAFRelationship ARelationship, bool AAddToAF);

std::string PdfFileSpecName(TpdfDocument* ADocument, TpdfDict* AFileSpec);
TpdfStream* PdfEmbeddedFileStream(TpdfDocument* ADocument, TpdfDict* AFileSpec);
TpdfAFRelationship PdfAFRelationshipFromName(const std::string& AName);
const char* PdfAFRelationshipName(TpdfAFRelationship ARelationship);

}
