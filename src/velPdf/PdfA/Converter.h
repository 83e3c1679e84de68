#pragma once

// The PDF/A converter: one TConverter per conversion runs the repair steps over a loaded
// document in place and collects short German notes of what it changed. The entry points
// create it, run it once and free it.

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velPdf/Objects.h"
#include "velPdf/PdfA/Flavour.h"

namespace velPdf {

class TpdfArray;
class TpdfDocument;
class TpdfFont;
class TpdfPage;
class TpdfString;
class TpdfFontCache;
class TpdfFontProgram;
class TpdfTrueType;
class TpdfWriterFonts;
class TpdfSystemFonts;

// Converts in place and returns the notes; an invalid flavour raises "Ungültige
// PDF/A-Variante." before the document is touched.
std::vector<std::string> PdfAConvertDocument(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions);
void PdfAConvert(TpdfDocument* ADocument, const TpdfAOptions& AOptions);
void PdfAConvertPart(TpdfDocument* ADocument, int32_t APart);

// Shared routines of the converter's steps.
bool PdfAListHas(std::string_view AList, std::string_view AName);
// The prefix the namespace of an extension schema's own description must be bound to;
// empty for every other namespace.
std::string_view PdfAExtensionPrefix(std::string_view AUri);
// Whether a UTF-8 text holds a character of a private-use area.
bool PdfAHasPrivateUse(std::string_view AText);
// The writing mode that an embedded CMap's program sets (/WMode n def), 0 when it sets none.
int64_t PdfACMapProgramWMode(const TBytes& AProgram);
bool PdfAMatchesAny(const std::vector<std::string>& ATexts, std::string_view AText);
std::string PdfMimeTypeOf(std::string_view AFileName);
bool PdfIsMimeType(std::string_view AText);
std::string PdfNormalizeLanguage(std::string_view AText);
bool PdfIsLanguageTag(std::string_view AText);
// The embedded program of a font: a TrueType or OpenType file gives ATrueType (and
// AProgram from its "CFF " table when it has one), a Type 1, CFF or CID-keyed CFF file
// AProgram. Both stay null without an embedded file and when reading it fails.
void PdfLoadFontProgram(TpdfDocument* ADocument, TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                        std::unique_ptr<TpdfFontProgram>& AProgram);
// The range of reals from PDF/A-2 on: no magnitude above the maximum, none but 0 below
// the minimum.
inline constexpr double PdfARealMaximum = 3.403E38;
inline constexpr double PdfARealMinimum = 1.175E-38;
// A real beyond that range brought into it (to the maximum of its sign, or to 0); null for
// one within it.
TpdfObjectPtr PdfAClampReal(double AValue);
// A number beyond the limits of the part brought into them: an integer beyond the 32-bit
// range (however many digits it has) to the largest one of its sign, a real of part 1 to
// 32767 and one of parts 2 and 3 as PdfAClampReal; null for a number within them and
// for every number of part 4.
TpdfObjectPtr PdfAClampNumber(const TpdfNumber* ANumber, int32_t APart);
// A name of more than 127 bytes, which PDF/A-1 to 3 refuse, made short: its first whole
// UTF-8 characters (at most 100 bytes), a hyphen and eight hexadecimal digits of the
// lookup3 hash of the whole name. Every use of one name (a resource's key and the operand
// naming it in content, a font's /BaseFont and /FontName) gets the same short name, and
// two long names do not meet. Any other name unchanged.
std::string PdfAShortName(const std::string& AName);
// The glyph a character code shows in the loaded program, -1 when it is missing; AWidth
// its advance in thousandths of the em, -1 when missing.
int32_t PdfAGlyphOfCode(TpdfFont* AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode, double& AWidth);
// Whether a Type 0 font's CIDFont belongs to the Adobe Chinese, Japanese or Korean
// collections, whose character collection gives the text without a Unicode map; from
// PDF/A-2 on an embedded CMap must name the same collection and supplement.
bool PdfACjkCollectionFont(TpdfDocument* ADocument, TpdfDict* AType0, int32_t APart);
// Whether a profile's header fits PDF/A: device class, colour space and major version;
// the colour space (bytes 16 to 19) is reported whatever the outcome.
bool PdfAProfileUsable(const TBytes& AProfile, int32_t APart, bool AForOutputIntent, std::string& AColorSpace);
// The rdf:Description blocks of an old XMP packet that a rebuilt PDF/A packet can carry
// over: each with at least one namespace, none of the schemas the rebuilt packet writes,
// every other one predefined or declared by the packet's extension schemas, and none named
// in AExtra. Each block is indented by two blanks and ends a line.
std::string PdfAKeptXmpDescriptions(const std::string& APacket, const std::string& AExtra);
// Bob Jenkins' lookup3 hashlittle of ALength bytes.
uint32_t PdfALookup3Hash(const uint8_t* AKey, size_t ALength, uint32_t AInitial);
// Six capital letters from the lookup3 hash of the text's UTF-16LE code units: the same
// for the same text in every run.
std::string PdfASubsetTag(std::string_view AText);
// A complete cmap table with one (3,0) format-4 subtable mapping 0xF000 + code to the
// glyph of each code whose entry is not 0.
TBytes PdfABuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphs);
// The ToUnicode CMap text of a code-to-text map, in blocks of 100 codes.
// An annotation colour array (gray, RGB or CMYK) as RGB; false for another length or none.
bool PdfAColorToRgb(TpdfDocument* ADocument, TpdfObject* AArray, double& R, double& G, double& B);
std::string PdfAToUnicodeCMap(const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes);

class TConverter {
public:
    TConverter(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions);
    ~TConverter();
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    std::vector<std::string> Run();
    void AddNote(const std::string& AText);
    const std::vector<std::string>& Notes() const { return FNotes; }
    TpdfWriterFonts* WriterFonts();
    TpdfFontCache* FontCache() const { return FFontCache.get(); }

    // Document-level clean-up.
    void FixEncryptionAndVersion();
    void FixCatalog();
    bool CheckAction(TpdfObject* AAction, int ADepth);
    void FixOutlines();
    void ClampLimits(TpdfObject* AObject, int ADepth);

    // Output intent and colour spaces.
    void FixOutputIntents();
    void FixIccProfiles(TpdfObject* AObject, int ADepth);
    std::unique_ptr<TpdfArray> IccColorSpace(int AComponents);
    void FlagDeviceSpace(std::string_view AName);
    void ScanDeviceSpaces(TpdfObject* AObject, int ADepth);

    // The object sweep: streams, images and forms.
    void FixAllObjects();
    void FixStream(TpdfStream* AStream);
    void RecodeJpx(TpdfStream* AStream);
    // One inline image of a content stream; AChanged is set when it must be written back.
    void FixInlineImage(TpdfDict* ADict, TBytes& AData, bool& AChanged);
    void FixImage(TpdfStream* AStream);
    void FlattenSoftMask(TpdfStream* AStream);
    void FixForm(TpdfStream* AStream);

    // Content rewriting and the removal of codes without glyphs.
    void AddFont(TpdfDict* AFont);
    void RecordCodes(TpdfDict* AFont, TpdfObject* AOperand);
    void AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* AResources);
    TBytes RewriteContent(const TBytes& AData, TpdfDict* AResources, bool& AChanged);
    // Rebuilds AText into ATarget without the codes that have no glyph, each replaced by a
    // shift of its width plus ACharSpace (and AWordSpace for code 32), in thousandths of
    // text space.
    bool RemoveNotdefFromString(TpdfDict* AFont, TpdfString* AText, TpdfArray* ATarget, double ACharSpace = 0, double AWordSpace = 0);
    void FindMissingGlyphs();
    void RemoveNotdefReferences();
    // Pages, resources and graphics states.
    void FixPages();
    void ClampPageBoxes(TpdfPage* APage);
    void FixXObjectContent(TpdfStream* AStream, TpdfDict* AParentResources);
    // Every page and form gets a /Resources entry of its own. One that inherits (a page
    // from its page tree, a form without any from its parent) gets a reference to the
    // dictionary it inherits, not a copy: pages and forms that shared one dictionary share
    // one object, made indirect once if it was direct (ShareResources).
    TpdfDict* PageResources(TpdfPage* APage);
    // Records how AHolder's /Resources names AResources: by a reference, or directly.
    void NoteResourceHolder(TpdfDict* AHolder, TpdfDict* AResources);
    // A reference to AResources; null when it is held nowhere this run has seen.
    TpdfObjectPtr ShareResources(TpdfDict* AResources);
    void FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentResources);
    void FixResources(TpdfDict* AResources);
    // PDF/A-1: a graphics-state dictionary of more than 4095 entries loses those no content
    // reads.
    void DropUnusedGraphicsStates();
    void FixExtGState(TpdfDict* AState);
    // Drops a transparency group's device blending space that the output intent does not
    // match; the group then blends in the intent's space.
    void FixGroupSpace(TpdfDict* AGroup);
    // Gives a Separation array the alternate space and tint transform of the first one of
    // its colorant name where they differ: one name is one ink.
    void UnifySeparations(TpdfObject* AObject, int ADepth);

    // Interactive form and annotations.
    void FixAcroForm();
    void FixAnnotations();
    // Draws a normal appearance for the annotation and sets it; false when its box is
    // empty or drawing failed (with a note).
    bool BuildAnnotAppearance(TpdfDict* AAnnotation);
    // A button's normal appearance stream becomes the appearance of its state (/AS, else On).
    void ButtonAppearanceStates(TpdfDict* AAnnotation, TpdfDict* AAppearance);
    // PDF/A-4: drops an /ActualText of the dictionary that holds a private-use character.
    bool DropPrivateUseActualText(TpdfDict* ADict);
    void RemoveOrphanPopups();

    // The font step: repairs by kind and the substitution of fonts without a program.
    void FixFonts();
    void FixFont(TpdfDict* AFont);
    void FixEmbeddedFont(TpdfDict* AFont);
    void FixType3Font(TpdfDict* AFont);
    void FixCidFont(TpdfDict* AFont);
    bool SubstituteFont(TpdfDict* AFont);
    void WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes);
    // The installed fonts substitutes come from; the process-wide index unless set.
    void SetSystemFonts(TpdfSystemFonts* AFonts);
    const std::set<uint32_t>* UsedCodesOf(const TpdfDict* AFont) const;

    // Document-level steps: default colour spaces, optional content, embedded files,
    // structure and language, metadata.
    void AddDefaultColorSpaces();
    void FixOptionalContent();
    void FixOCConfig(TpdfDict* AConfig, const std::string& ABaseName, std::unordered_set<std::string>& AUsedNames, TpdfArray* AGroups);
    void CollectOrderGroups(TpdfArray* AArray, std::unordered_set<const TpdfDict*>& AGroups,
                            std::unordered_set<const TpdfArray*>& AEntered, int ADepth);
    void FixEmbeddedFiles();
    bool IsPdfAFile(const TBytes& AData);
    void FixFileSpec(TpdfDict* AFileSpec);
    void MakeNameTreeValuesIndirect(TpdfDict* ANode, int ADepth);
    // Turns the file of a file-attachment annotation into a document attachment listed in
    // the catalog's /AF; the annotation itself stays for the caller to remove.
    void MoveAnnotFileToAttachments(TpdfDict* AAnnotation);
    void FixStructure();
    void WriteMetadata();

    // The fonts met, in order of discovery, and the codes each showed.
    const std::vector<TpdfDict*>& Fonts() const { return FFontList; }
    const std::vector<std::pair<TpdfDict*, std::set<uint32_t>>>& UsedCodes() const { return FUsed; }
    const std::unordered_map<const TpdfDict*, std::set<uint32_t>>& MissingCodes() const { return FMissing; }
    // The most times one font's embedded program was read in this run.
    int MostProgramReads() const;
    void CountProgramRead(const TpdfDict* AFont) { ++FProgramReads[AFont]; }
    // How many content streams went through rewriting (pages count once each).
    int ContentOwners() const { return static_cast<int>(FOwners.size()); }

    const std::string& OutputColorSpace() const { return FOutputCS; }
    bool UsesRGB() const { return FUseRGB; }
    bool UsesCMYK() const { return FUseCMYK; }
    bool UsesGray() const { return FUseGray; }
    // How many times a built-in profile was built in this run (each at most once).
    int ProfileBuilds() const { return FProfileBuilds; }
    // How many action dictionaries CheckAction has examined (each at most once per run).
    int ActionWalks() const { return static_cast<int>(FActionVerdicts.size()); }

private:
    enum class TActionVerdict { InProgress, Keep, Remove };

    struct TContentOwner {
        TpdfPage* Page;
        TpdfStream* Stream;
        TpdfDict* Res;
    };
    void MakeNameTreeValuesIndirect(TpdfDict* ANode, int ADepth, std::unordered_set<const TpdfDict*>& AVisited);
    bool ClampOperand(TpdfObjectPtr& AOperand, bool AStringsToo, size_t AStringLimit, int ADepth);

    // The /Encoding of an unembedded TrueType font that shows no character made what the
    // font rules ask.
    void FixUnusedTrueTypeEncoding(TpdfDict* AFont, TpdfDict* ADescriptor);
    // The short name of a name over 127 bytes (parts 1 to 3, with a note); null for any
    // other object.
    TpdfObjectPtr ShortenName(TpdfObject* AObject);
    // The built-in profile for 1, 3 or 4 components, Flate-compressed, built once per run.
    const TBytes& CompressedProfile(int AComponents);
    std::unique_ptr<TpdfStream> NewProfileStream(int AComponents);

    TpdfDocument* FDoc;
    TpdfAConvertOptions FOpt;
    int32_t FPart;
    char16_t FLevel;
    std::vector<std::string> FNotes;
    std::unordered_set<std::string> FNoteKeys;
    std::unique_ptr<TpdfFontCache> FFontCache;
    std::unique_ptr<TpdfWriterFonts> FWriterFonts;
    std::string FOutputCS;
    std::unordered_map<std::string, TpdfArray*> FSeparations;
    std::array<int32_t, 5> FIccNum{};
    std::unordered_set<const TpdfStream*> FStreamDone;
    // The verdict of every action dictionary met, so that a second path to an action gets
    // the first answer without walking its /Next chain again.
    std::unordered_map<const TpdfDict*, TActionVerdict> FActionVerdicts;
    std::unordered_set<const TpdfDict*> FResDone;
    // The reference that names a resource dictionary, or the dictionary that holds a direct
    // one under /Resources (NoteResourceHolder).
    std::unordered_map<const TpdfDict*, std::pair<int32_t, int32_t>> FResourceRefs;
    std::unordered_map<const TpdfDict*, TpdfDict*> FResourceHolders;
    std::unordered_set<const TpdfDict*> FGSDone;
    std::vector<TpdfDict*> FResList;
    std::vector<TpdfDict*> FFontList;
    std::unordered_set<const TpdfDict*> FFontSet;
    std::vector<std::pair<TpdfDict*, std::set<uint32_t>>> FUsed;
    std::unordered_map<const TpdfDict*, size_t> FUsedIndex;
    std::vector<TContentOwner> FOwners;
    // The graphics-state names each resource dictionary's content reads with gs, and the
    // resource dictionaries of content that could not be read.
    std::unordered_map<const TpdfDict*, std::set<std::string>> FStatesUsed;
    std::unordered_set<const TpdfDict*> FStatesUnknown;
    std::unordered_map<const TpdfDict*, std::set<uint32_t>> FMissing;
    std::unordered_map<const TpdfDict*, std::unique_ptr<TpdfFont>> FFresh;
    // The vertical displacements of vertical composite fonts (DW2 and W2), in thousandths,
    // read once per font for the remove pass.
    struct TVerticalAdvances {
        double Default = -1000;
        std::unordered_map<uint32_t, double> ByCid;
    };
    std::unordered_map<const TpdfDict*, TVerticalAdvances> FVertical;
    double VerticalAdvance(TpdfFont* AFont, uint32_t ACode);
    bool NeedsToUnicode() const;
    TpdfSystemFonts* FSystemFonts = nullptr;
    std::unordered_map<const TpdfDict*, int> FProgramReads;
    bool FRemoveMode = false;
    int FContentDepth = 0;
    std::array<TBytes, 5> FProfiles;
    int FProfileBuilds = 0;
    bool FUseRGB = false, FUseCMYK = false, FUseGray = false;
};

}
