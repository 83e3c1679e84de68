/*
 * Turns a loaded document into one that follows a chosen PDF/A part and level, editing it in place
 * and collecting a text note for what was removed or replaced. Callers come in through
 * PdfAConvert, PdfAConvertPart or PdfAConvertDocument, which build one TConverter and call Run.
 * Run calls the Fix steps in a set order, because later steps use what earlier ones gathered or
 * added, and ends with a sweep that brings numbers, names and strings within the part's limits.
 * The steps share the note list, the action verdicts, the set of finished streams and the cached
 * ICC profiles. The free functions at the top hold rules that need no converter state.
 */
#include "velPdf/PdfA/Converter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "velPdf/Document.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/Filters.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// Bounds the recursion of CheckAction along /Next chains; an action deeper than this is kept
// unchecked.
const int ConverterActionDepth = 32;
// Upper bound on the outline items FixOutlines visits; items beyond it stay as they are.
const int ConverterOutlineItems = 100000;
const int ConverterClampDepth = 60;
const int ConverterColourDepth = 30;

// Builds the key by which AddNote recognises a repeated note. Folding works per code point, so two
// notes that differ only in case, umlauts included, count as one.
std::string ConverterNoteKey(const std::string& AText)
{
    std::string key;
    for (char32_t c : PdfUtf8ToCodePoints(AText))
        PdfAppendUtf8(key, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    return key;
}

// Changes only A to Z, independent of the locale; bytes of UTF-8 sequences pass through unchanged.
std::string ConverterLowerAscii(std::string_view AText)
{
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ConverterIsLetter(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z');
}

}

// --- shared routines ---

bool PdfAListHas(std::string_view AList, std::string_view AName)
{
    // An empty name would be framed as two commas, so it is answered before the search.
    if (AName.empty())
        return false;
    // The commas on both sides force a whole-entry match: "GoTo" becomes ",GoTo,", which is not
    // found inside ",GoToR,". The list must therefore begin and end with a comma too.
    const std::string framed = "," + std::string(AName) + ",";
    return AList.find(framed) != std::string_view::npos;
}

// Compares the whole URI, including its closing slash or hash. An unknown URI gives an empty view;
// a known one gives a view of a literal, which stays valid for the whole run.
std::string_view PdfAExtensionPrefix(std::string_view AUri)
{
    static const std::pair<std::string_view, std::string_view> fixed[] = {
        {"http://www.aiim.org/pdfa/ns/extension/", "pdfaExtension"},
        {"http://www.aiim.org/pdfa/ns/schema#", "pdfaSchema"},
        {"http://www.aiim.org/pdfa/ns/property#", "pdfaProperty"},
        {"http://www.aiim.org/pdfa/ns/type#", "pdfaType"},
        {"http://www.aiim.org/pdfa/ns/field#", "pdfaField"},
    };
    for (const auto& [uri, prefix] : fixed)
        if (AUri == uri)
            return prefix;
    return {};
}

// Tests the three private use ranges of Unicode: the one in the basic plane and planes 15 and 16
// without their last two code points, which are noncharacters.
bool PdfAHasPrivateUse(std::string_view AText)
{
    for (char32_t c : PdfUtf8ToCodePoints(AText))
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
            return true;
    return false;
}

// Acts for part 4 alone. The result tells whether the entry was removed; a null dictionary, a
// missing entry or one that is not a string gives false.
bool TConverter::DropPrivateUseActualText(TpdfDict* ADict)
{
    auto* text = FPart == 4 && ADict ? PdfAs<TpdfString>(FDoc->Resolve(ADict->Get("ActualText"))) : nullptr;
    if (!text || !PdfAHasPrivateUse(text->AsText()))
        return false;
    ADict->Remove("ActualText");
    AddNote("Ersatztexte (/ActualText) mit Zeichen für private Nutzung entfernt.");
    return true;
}

// Reads the writing mode out of the text of a CMap program without interpreting it. "/WMode 1 def"
// gives 1; a missing key, or one not followed by a digit, gives 0, which is horizontal writing.
int64_t PdfACMapProgramWMode(const TBytes& AProgram)
{
    const std::string_view text(reinterpret_cast<const char*>(AProgram.data()), AProgram.size());
    size_t at = text.find("/WMode");
    if (at == std::string_view::npos)
        return 0;
    // Steps over the six characters of "/WMode", then over white space, to reach the value.
    at += 6;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at < text.size() && text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : 0;
}

bool PdfAMatchesAny(const std::vector<std::string>& ATexts, std::string_view AText)
{
    return std::find(ATexts.begin(), ATexts.end(), AText) != ATexts.end();
}

// Looks only at the last extension of the last path component: "a.b/readme" has none and
// "x.tar.gz" is looked up as ".gz", so both give the general octet-stream type. Case does not
// matter.
std::string PdfMimeTypeOf(std::string_view AFileName)
{
    const size_t slash = AFileName.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? AFileName : AFileName.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    const std::string ext = ConverterLowerAscii(base.substr(dot));
    static const std::pair<const char*, const char*> types[] = {
        {".xml", "text/xml"},
        {".pdf", "application/pdf"},
        {".txt", "text/plain"},
        {".csv", "text/csv"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".gif", "image/gif"},
        {".zip", "application/zip"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    for (const auto& [e, type] : types)
        if (ext == e)
            return type;
    return "application/octet-stream";
}

// Accepts exactly one slash with text on both sides and no space: "text/xml" passes, while
// "text/", "/xml" and "a/b/c" fail. The type need not be a registered one.
bool PdfIsMimeType(std::string_view AText)
{
    const size_t slash = AText.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == AText.size())
        return false;
    return AText.find('/', slash + 1) == std::string_view::npos && AText.find(' ') == std::string_view::npos;
}

// Brings a language text into the form of a tag: underscores become hyphens, other characters that
// do not fit are dropped, and subtags are cut to eight characters. "de_DE" gives "de-DE". The
// result is empty when nothing usable is left.
std::string PdfNormalizeLanguage(std::string_view AText)
{
    std::string text(AText);
    std::replace(text.begin(), text.end(), '_', '-');
    std::string out;
    size_t start = 0;
    bool first = true;
    // The bound includes the size itself, so the piece after a trailing hyphen is visited as well;
    // it is empty and adds nothing.
    while (start <= text.size()) {
        size_t end = text.find('-', start);
        if (end == std::string::npos)
            end = text.size();
        std::string sub;
        for (size_t i = start; i < end; ++i) {
            const char c = text[i];
            // Digits are allowed from the second subtag on: "es-419" stays as it is, while the
            // "12" of "12-de" vanishes and leaves "de".
            if (ConverterIsLetter(c) || (!first && c >= '0' && c <= '9'))
                sub += c;
        }
        first = false;
        if (!sub.empty()) {
            if (!out.empty())
                out += '-';
            out += sub.substr(0, 8);
        }
        start = end + 1;
    }
    return out;
}

// A text counts as a tag when normalizing leaves it unchanged. Empty text is accepted, as it
// states that the language is unknown.
bool PdfIsLanguageTag(std::string_view AText)
{
    return AText.empty() || PdfNormalizeLanguage(AText) == AText;
}

// Judges a profile by its header alone. AColorSpace is filled even when the answer is false, and
// FixIccProfiles uses that to choose a replacement; it stays empty only for data shorter than the
// header.
bool PdfAProfileUsable(const TBytes& AProfile, int32_t APart, bool AForOutputIntent, std::string& AColorSpace)
{
    AColorSpace.clear();
    // An ICC header is 128 bytes long, so this check also covers the fixed offsets read below.
    if (AProfile.size() < 128)
        return false;
    const std::string cls(AProfile.begin() + 12, AProfile.begin() + 16);
    AColorSpace.assign(AProfile.begin() + 16, AProfile.begin() + 20);
    // An output intent takes printer and monitor profiles only; colour spaces in content may also
    // use scanner and colour space conversion profiles.
    bool classOk = cls == "prtr" || cls == "mntr";
    if (!AForOutputIntent)
        classOk = classOk || cls == "scnr" || cls == "spac";
    // Signatures are four bytes padded with blanks, hence the trailing space in "RGB " and "Lab ".
    bool spaceOk = AColorSpace == "RGB " || AColorSpace == "CMYK" || AColorSpace == "GRAY";
    if (!AForOutputIntent)
        spaceOk = spaceOk || AColorSpace == "Lab ";
    // Byte 8 is the major version of the profile: part 1 takes up to version 2, the other parts up
    // to version 4.
    const bool versionOk = AProfile[8] < (APart == 1 ? 3 : 5);
    return classOk && spaceOk && versionOk;
}

// --- entry points ---

std::vector<std::string> PdfAConvertDocument(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions)
{
    // Raised before a converter exists, so an invalid flavour leaves the document untouched.
    if (!AOptions.Flavour.IsValid())
        throw EpdfError("Ungültige PDF/A-Variante.");
    TConverter converter(ADocument, AOptions);
    return converter.Run();
}

void PdfAConvert(TpdfDocument* ADocument, const TpdfAOptions& AOptions)
{
    // Only the first character of the conformance text counts. When it is empty, part 4 keeps
    // level 0, meaning no level, and the other parts get B.
    char16_t level = 0;
    if (!AOptions.Conformance.empty())
        level = static_cast<unsigned char>(AOptions.Conformance[0]);
    else if (AOptions.Part != 4)
        level = u'B';
    TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(AOptions.Part, level));
    options.XmpExtra = AOptions.XmpExtra;
    options.Producer = AOptions.Producer;
    PdfAConvertDocument(ADocument, options);
}

void PdfAConvertPart(TpdfDocument* ADocument, int32_t APart)
{
    TpdfAOptions options = TpdfAOptions::Default();
    options.Part = APart;
    // Part 4 has a plain form without a level, so PdfAConvert must see an empty conformance here
    // rather than the default one.
    if (APart == 4)
        options.Conformance.clear();
    PdfAConvert(ADocument, options);
}

// --- the converter ---

TConverter::TConverter(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions)
    : FDoc(ADocument), FOpt(AOptions), FPart(AOptions.Flavour.Part), FLevel(AOptions.Flavour.Level),
      FFontCache(std::make_unique<TpdfFontCache>(ADocument))
{
}

TConverter::~TConverter() = default;

// Created on first use, so a conversion that needs no writer fonts does not build them. The
// converter keeps ownership of the result.
TpdfWriterFonts* TConverter::WriterFonts()
{
    if (!FWriterFonts)
        FWriterFonts = std::make_unique<TpdfWriterFonts>();
    return FWriterFonts.get();
}

void TConverter::AddNote(const std::string& AText)
{
    // insert reports false for a key already present, so the list keeps the first spelling and the
    // order of first occurrence.
    if (FNoteKeys.insert(ConverterNoteKey(AText)).second)
        FNotes.push_back(AText);
}

std::vector<std::string> TConverter::Run()
{
    // A file without a page tree that can be walked is no document: nothing is converted.
    PdfACheckPageTree(FDoc);
    if (FOpt.FontsOnly) {
        // The page walk collects fonts and codes without changing content; then the font
        // step is the only one of this mode, and its notes are the only ones kept.
        FixPages();
        // Both containers must be emptied together: a key left in the set would make AddNote
        // swallow the same note when FixFonts reports it.
        FNotes.clear();
        FNoteKeys.clear();
        FixFonts();
        return FNotes;
    }
    // Encryption goes first, so that the steps after it work on a document that is no longer
    // encrypted.
    FixEncryptionAndVersion();
    FixCatalog();
    FixOutputIntents();
    FixAllObjects();
    FixOutlines();
    FixAcroForm();
    FixAnnotations();
    FixPages();
    DropUnusedGraphicsStates();
    // Runs after FixPages, whose walk collects the fonts and the codes used with them.
    FixFonts();
    FindMissingGlyphs();
    RemoveNotdefReferences();
    AddDefaultColorSpaces();
    FixOptionalContent();
    FixEmbeddedFiles();
    RemoveOrphanPopups();
    FixStructure();
    // The XMP packet repeats the Info texts: they are cut to the string limit first, so both
    // say the same.
    ClampLimits(FDoc->InfoDict(false), 0);
    WriteMetadata();
    // Read after the last step that adds objects, so the sweep also covers the profiles, metadata
    // and other objects made above.
    const int32_t last = FDoc->MaxObjectNumber();
    for (int32_t num = 1; num <= last; ++num) {
        TpdfObject* object = nullptr;
        try {
            object = FDoc->GetObject(num);
        } catch (const std::exception&) {
            // An object that cannot be read is left out of the sweep instead of ending the whole
            // conversion.
            continue;
        }
        // ClampLimits edits containers and strings in place but cannot exchange the object it is
        // given. A number or name that is an indirect object of its own is therefore replaced here
        // under its number.
        if (auto* number = PdfAs<TpdfNumber>(object)) {
            if (TpdfObjectPtr clamped = PdfAClampNumber(number, FPart))
                FDoc->ReplaceObject(num, std::move(clamped));
            continue;
        }
        if (TpdfObjectPtr name = ShortenName(object)) {
            FDoc->ReplaceObject(num, std::move(name));
            continue;
        }
        ClampLimits(object, 0);
    }
    // The trailer has no object number, so the loop above does not reach it.
    ClampLimits(FDoc->Trailer(), 0);
    return FNotes;
}

void TConverter::FixEncryptionAndVersion()
{
    // The trailer is tested as well, so a leftover /Encrypt entry is enough to trigger the
    // removal.
    if (FDoc->IsEncrypted() || (FDoc->Trailer() && FDoc->Trailer()->Has("Encrypt"))) {
        FDoc->RemoveEncryption();
        AddNote("Verschlüsselung entfernt.");
    }
    if (FPart == 4) {
        FDoc->SetVersion("2.0");
    } else {
        const std::string& version = FDoc->Version();
        // Versions 1.0 to 1.7 stay; an empty version or one such as "2.0" becomes 1.7.
        if (version.empty() || version[0] != '1' || version > "1.7")
            FDoc->SetVersion("1.7");
    }
    // A /Version in the catalog can override the one in the file header, so it would undo the
    // choice made above.
    if (TpdfDict* catalog = FDoc->Catalog())
        catalog->Remove("Version");
}

void TConverter::FixCatalog()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    if (catalog->Has("AA")) {
        catalog->Remove("AA");
        AddNote("Zusatzaktionen (/AA) entfernt.");
    }
    // /OpenAction may also be a destination, which is an array or a name; only a dictionary is an
    // action and gets checked.
    if (TpdfObject* open = catalog->Get("OpenAction"))
        if (FDoc->ResolveDict(open) && !CheckAction(open, 0))
            catalog->Remove("OpenAction");
    if (TpdfDict* names = FDoc->DictDict(catalog, "Names")) {
        if (FPart <= 3 && names->Has("JavaScript")) {
            names->Remove("JavaScript");
            AddNote("JavaScript entfernt.");
        }
        if (names->Has("AlternatePresentations")) {
            names->Remove("AlternatePresentations");
            AddNote("Alternative Darstellungen entfernt.");
        }
    }
    catalog->Remove("Requirements");
    catalog->Remove("NeedsRendering");
    if (TpdfDict* perms = FDoc->DictDict(catalog, "Perms")) {
        // The predicate names what to take out, so all permissions except UR3 and DocMDP go; the
        // extracted entries are discarded.
        perms->ExtractWhere([](const std::string& AKey, TpdfObject*) { return AKey != "UR3" && AKey != "DocMDP"; });
        // A certifying signature's references name no digest data of their own.
        TpdfDict* signature = FDoc->ResolveDict(perms->Get("DocMDP"));
        if (TpdfArray* references = signature ? FDoc->ResolveArray(signature->Get("Reference")) : nullptr)
            for (int i = 0; i < references->Count(); ++i)
                if (TpdfDict* reference = FDoc->ResolveDict(references->Items(i)))
                    for (const char* key : {"DigestLocation", "DigestMethod", "DigestValue"})
                        reference->Remove(key);
    }
    if (FPart == 1 && catalog->Has("OCProperties")) {
        catalog->Remove("OCProperties");
        AddNote("Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar.");
    }
}

// Returns whether the caller may keep the action; the caller removes the entry, since only it
// knows where the action hangs. Actions further down a /Next chain are removed here. Anything that
// is not a dictionary counts as kept.
bool TConverter::CheckAction(TpdfObject* AAction, int ADepth)
{
    TpdfDict* action = FDoc->ResolveDict(AAction);
    if (!action || ADepth > ConverterActionDepth)
        return true;
    // An action met before keeps its first verdict; one met again while its own /Next
    // chain is being walked stays, as the depth limit would leave it.
    if (auto known = FActionVerdicts.find(action); known != FActionVerdicts.end())
        return known->second != TActionVerdict::Remove;
    // Set before the walk down /Next, so a chain that leads back here ends: with A to B to A, the
    // second visit of A finds this mark and returns true.
    FActionVerdicts[action] = TActionVerdict::InProgress;
    const auto decide = [&](bool AKeep) {
        FActionVerdicts[action] = AKeep ? TActionVerdict::Keep : TActionVerdict::Remove;
        return AKeep;
    };
    // An action without /S is not judged by type, but its /Next is still checked.
    if (action->Has("S")) {
        const std::string type = FDoc->ResolveName(action->Get("S"));
        // The lists are framed by commas as PdfAListHas needs. Part 1 lacks GoToE, and only part 4
        // allows JavaScript, RichMediaExecute and GoToDp.
        const char* allowed = FPart == 1   ? ",GoTo,GoToR,Thread,URI,Named,SubmitForm,"
                              : FPart == 4 ? ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,"
                                           : ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,";
        if (!PdfAListHas(allowed, type)) {
            AddNote("Unzulässige Aktionen (" + type + ") entfernt.");
            return decide(false);
        }
        if (type == "Named") {
            const std::string name = FDoc->ResolveName(action->Get("N"));
            // Of the named actions, only the four page movements are allowed.
            if (name != "NextPage" && name != "PrevPage" && name != "FirstPage" && name != "LastPage") {
                AddNote("Unzulässige benannte Aktion (" + name + ") entfernt.");
                return decide(false);
            }
        }
    }
    // /Next holds one action or an array of them. The type of this action has already passed, so
    // from here on its own verdict is Keep whatever its followers get. A removed follower takes
    // the rest of its own chain with it.
    if (TpdfObject* next = FDoc->Resolve(action->Get("Next"))) {
        if (auto* list = PdfAs<TpdfArray>(next)) {
            // Runs backwards, so deleting an entry does not shift those still to be checked.
            for (int i = list->Count() - 1; i >= 0; --i)
                if (!CheckAction(list->Items(i), ADepth + 1))
                    list->Delete(i);
            if (list->Count() == 0)
                action->Remove("Next");
        } else if (PdfAs<TpdfDict>(next) && !CheckAction(next, ADepth + 1)) {
            action->Remove("Next");
        }
    }
    return decide(true);
}

// Walks the outline tree with its own stack, not by recursion, so neither long sibling lists nor
// deep nesting can exhaust the call stack.
void TConverter::FixOutlines()
{
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* outlines = catalog ? FDoc->DictDict(catalog, "Outlines") : nullptr;
    if (!outlines)
        return;
    std::vector<TpdfDict*> stack;
    if (TpdfDict* first = FDoc->DictDict(outlines, "First"))
        stack.push_back(first);
    std::unordered_set<const TpdfDict*> visited;
    while (!stack.empty() && static_cast<int>(visited.size()) < ConverterOutlineItems) {
        TpdfDict* item = stack.back();
        stack.pop_back();
        // Items already seen are skipped, which ends loops in damaged /Next or /First links.
        if (!visited.insert(item).second)
            continue;
        if (item->Has("A") && !CheckAction(item->Get("A"), 0))
            item->Remove("A");
        item->Remove("AA");
        if (TpdfDict* next = FDoc->DictDict(item, "Next"))
            stack.push_back(next);
        // Pushed after the sibling and so taken first: children are visited before the next item,
        // in the order of reading.
        if (TpdfDict* child = FDoc->DictDict(item, "First"))
            stack.push_back(child);
    }
}

// Returns the replacement, or nullptr when the number can stay. Part 4 sets no limits here. For
// the other parts the integer 3000000000 becomes 2147483647.
TpdfObjectPtr PdfAClampNumber(const TpdfNumber* ANumber, int32_t APart)
{
    if (APart == 4)
        return nullptr;
    const double value = ANumber->Value();
    // A LongInt does not fit into 64 bits, so its sign is taken from the real value.
    if (ANumber->IsLongInt() || (ANumber->IsInt() && (ANumber->IntValue() > 2147483647LL || ANumber->IntValue() < -2147483648LL)))
        return TpdfNumber::CreateInt(value > 0 ? 2147483647LL : -2147483647LL);
    if (ANumber->IsInt())
        return nullptr;
    // Part 1 limits reals to 32767 either way, so 40000.5 becomes 32767. Integers have returned
    // above and are not held to this range.
    if (APart == 1)
        return std::fabs(value) > 32767.0 ? TpdfNumber::CreateReal(std::clamp(value, -32767.0, 32767.0)) : nullptr;
    return PdfAClampReal(value);
}

// Handles both ends of the range for reals: too large a value is cut to the maximum with its sign
// kept, and one too close to zero becomes 0. An exact zero needs no replacement and gives nullptr.
TpdfObjectPtr PdfAClampReal(double AValue)
{
    const double magnitude = std::fabs(AValue);
    if (magnitude > PdfARealMaximum)
        return TpdfNumber::CreateReal(AValue > 0 ? PdfARealMaximum : -PdfARealMaximum);
    if (AValue != 0 && magnitude < PdfARealMinimum)
        return TpdfNumber::CreateReal(0);
    return nullptr;
}

// Returns nullptr for anything but a name over 127 bytes, so callers can use it as the test too. A
// name of exactly 127 bytes stays.
TpdfObjectPtr TConverter::ShortenName(TpdfObject* AObject)
{
    auto* name = PdfAs<TpdfName>(AObject);
    if (FPart == 4 || !name || name->Value().size() <= 127)
        return nullptr;
    AddNote("Namen über 127 Bytes gekürzt.");
    return std::make_unique<TpdfName>(PdfAShortName(name->Value()));
}

// References are not followed: they fall to the default case, and their targets are reached by the
// loop in Run under their own numbers. The depth limit therefore only concerns objects nested
// directly in each other.
void TConverter::ClampLimits(TpdfObject* AObject, int ADepth)
{
    if (FPart == 4 || !AObject || ADepth > ConverterClampDepth)
        return;
    switch (AObject->Kind()) {
    case okString: {
        auto* text = static_cast<TpdfString*>(AObject);
        // The string limit is 65535 bytes in part 1 and 32767 in parts 2 and 3.
        const size_t limit = FPart == 1 ? 65535 : 32767;
        if (text->Bytes().size() > limit) {
            TBytes cut(text->Bytes().begin(), text->Bytes().begin() + static_cast<std::ptrdiff_t>(limit));
            text->SetBytes(std::move(cut));
            AddNote("Überlange Zeichenketten gekürzt.");
        }
        break;
    }
    case okArray: {
        auto* list = static_cast<TpdfArray*>(AObject);
        for (int i = 0; i < list->Count(); ++i) {
            // Numbers and names are exchanged through their container; strings and nested
            // containers are changed in place by the recursive call.
            if (auto* number = PdfAs<TpdfNumber>(list->Items(i))) {
                if (TpdfObjectPtr clamped = PdfAClampNumber(number, FPart))
                    list->Put(i, std::move(clamped));
            } else if (TpdfObjectPtr name = ShortenName(list->Items(i))) {
                list->Put(i, std::move(name));
            } else {
                ClampLimits(list->Items(i), ADepth + 1);
            }
        }
        break;
    }
    case okDict: {
        auto* dict = static_cast<TpdfDict*>(AObject);
        // A long key takes the short name its uses in content get (a resource's name).
        // Short names are never long ones: putting them after all long keys are taken out
        // gives the order of taking each out and putting it in turn.
        std::vector<TpdfDictEntry> longKeys = dict->ExtractWhere([](const std::string& AKey, TpdfObject*) { return AKey.size() > 127; });
        for (TpdfDictEntry& entry : longKeys)
            dict->Put(PdfAShortName(entry.Key), std::move(entry.Value));
        if (!longKeys.empty())
            AddNote("Namen über 127 Bytes gekürzt.");
        for (int i = 0; i < dict->Count(); ++i) {
            if (auto* number = PdfAs<TpdfNumber>(dict->Values(i))) {
                if (TpdfObjectPtr clamped = PdfAClampNumber(number, FPart))
                    dict->Put(std::string(dict->Keys(i)), std::move(clamped));
            } else if (TpdfObjectPtr name = ShortenName(dict->Values(i))) {
                dict->Put(std::string(dict->Keys(i)), std::move(name));
            } else {
                ClampLimits(dict->Values(i), ADepth + 1);
            }
        }
        break;
    }
    case okStream:
        // Only the dictionary has limits to keep here; the data of the stream is not touched.
        ClampLimits(static_cast<TpdfStream*>(AObject)->Dict(), ADepth + 1);
        break;
    default:
        break;
    }
}

// Keeps one deflated profile for each component count: 1 gives gray, 4 CMYK and any other count
// sRGB. The result refers to the cache slot, so callers copy from it and must not change it.
const TBytes& TConverter::CompressedProfile(int AComponents)
{
    TBytes& slot = FProfiles[AComponents];
    if (slot.empty()) {
        ++FProfileBuilds;
        slot = PdfDeflate(AComponents == 1 ? PdfAGrayProfile() : AComponents == 4 ? PdfACmykProfile() : PdfASrgbProfile(), 6);
    }
    return slot;
}

// The data is already compressed when it is set, so /Filter has to name FlateDecode and /Length is
// the compressed size, taken after SetData.
std::unique_ptr<TpdfStream> TConverter::NewProfileStream(int AComponents)
{
    auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    stream->Dict()->PutInt("N", AComponents);
    stream->Dict()->PutName("Filter", "FlateDecode");
    stream->SetData(CompressedProfile(AComponents));
    stream->Dict()->PutInt("Length", static_cast<int64_t>(stream->Data().size()));
    return stream;
}

// Leaves the document with one output profile that all intents share, and FOutputCS with its
// colour space signature. A usable existing profile is preferred; otherwise an own sRGB profile is
// added.
void TConverter::FixOutputIntents()
{
    FOutputCS.clear();
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    TpdfArray* intents = FDoc->DictArray(catalog, "OutputIntents");
    int32_t profileNum = 0;
    // Stops at the first PDF/A intent with a usable profile. The profile must be held by a
    // reference, because its object number is what the other intents are pointed to at the end.
    if (intents)
        for (int i = 0; i < intents->Count() && profileNum == 0; ++i) {
            TpdfDict* intent = FDoc->ResolveDict(intents->Items(i));
            if (!intent || FDoc->ResolveName(intent->Get("S")) != "GTS_PDFA1")
                continue;
            auto* ref = PdfAs<TpdfRef>(intent->Get("DestOutputProfile"));
            TpdfStream* profile = ref ? FDoc->ResolveStream(ref) : nullptr;
            std::string space;
            if (profile && PdfAProfileUsable(FDoc->StreamData(profile), FPart, true, space)) {
                profileNum = ref->Num();
                FOutputCS = space;
                // /N is written from the profile's own header, so a wrong count in the file is
                // corrected: "CMYK" gives 4.
                profile->Dict()->PutInt("N", space == "RGB " ? 3 : space == "CMYK" ? 4 : 1);
            }
        }
    if (profileNum == 0) {
        // No PDF/A intent had a usable profile, so they all go, along with entries that are no
        // dictionaries. Intents of other kinds stay.
        if (intents)
            for (int i = intents->Count() - 1; i >= 0; --i) {
                TpdfDict* intent = FDoc->ResolveDict(intents->Items(i));
                if (!intent || FDoc->ResolveName(intent->Get("S")) == "GTS_PDFA1")
                    intents->Delete(i);
            }
        profileNum = FDoc->AddObject(NewProfileStream(3));
        auto intent = std::make_unique<TpdfDict>();
        intent->PutName("Type", "OutputIntent");
        intent->PutName("S", "GTS_PDFA1");
        intent->PutText("OutputConditionIdentifier", "sRGB IEC61966-2.1");
        intent->PutText("Info", "sRGB IEC61966-2.1");
        intent->PutText("RegistryName", "http://www.color.org");
        intent->PutRef("DestOutputProfile", profileNum, 0);
        if (!intents)
            intents = static_cast<TpdfArray*>(catalog->Put("OutputIntents", std::make_unique<TpdfArray>()));
        intents->Insert(0, std::move(intent));
        FOutputCS = "RGB ";
    }
    // PDF/A asks that all intents with a profile name the same one. An intent without
    // /DestOutputProfile gets none added.
    for (int i = 0; i < intents->Count(); ++i)
        if (TpdfDict* intent = FDoc->ResolveDict(intents->Items(i))) {
            intent->Remove("DestOutputProfileRef");
            if (intent->Has("DestOutputProfile"))
                intent->PutRef("DestOutputProfile", profileNum, 0);
        }
}

// Searches an object for ICCBased colour spaces and checks their profiles. References are not
// followed, except the one from the array to its profile stream.
void TConverter::FixIccProfiles(TpdfObject* AObject, int ADepth)
{
    if (!AObject || ADepth > ConverterColourDepth)
        return;
    switch (AObject->Kind()) {
    case okArray: {
        auto* list = static_cast<TpdfArray*>(AObject);
        auto* family = list->Count() >= 2 ? PdfAs<TpdfName>(list->Items(0)) : nullptr;
        if (family && family->Value() == "ICCBased") {
            TpdfStream* profile = FDoc->ResolveStream(list->Items(1));
            // A profile shared by several colour spaces is checked once; later visits find it in
            // the set and leave.
            if (!profile || !FStreamDone.insert(profile).second)
                return;
            const int64_t n = profile->Dict()->IntValue("N", 0);
            std::string space;
            bool usable = PdfAProfileUsable(FDoc->StreamData(profile), FPart, false, space);
            // The component count must also fit the colour space in the header: /N 3 with a CMYK
            // profile is rejected although the profile alone would pass.
            if (usable)
                usable = (n == 1 && space == "GRAY") || (n == 3 && (space == "RGB " || space == "Lab ")) || (n == 4 && space == "CMYK");
            if (!usable) {
                // A valid /N wins over the header, because the colours in content are written with
                // that many components. With /N 3 and a CMYK profile the count stays 3 and sRGB is
                // used; with /N missing and a GRAY header it is 1, and with neither usable it is
                // 3.
                const int count = n == 1 || n == 3 || n == 4 ? static_cast<int>(n) : space == "GRAY" ? 1 : space == "CMYK" ? 4 : 3;
                TpdfDict* dict = profile->Dict();
                // The stream is rewritten in place, so all references to it get the new profile.
                // Entries about the old data must go: /DecodeParms would make a reader decode the
                // new bytes with the wrong parameters, and /Alternate and /Range described the old
                // profile.
                dict->Remove("DecodeParms");
                dict->Remove("DL");
                dict->PutName("Filter", "FlateDecode");
                profile->SetData(CompressedProfile(count));
                dict->PutInt("Length", static_cast<int64_t>(profile->Data().size()));
                dict->PutInt("N", count);
                dict->Remove("Alternate");
                dict->Remove("Range");
                AddNote("Ungültige oder unpassende ICC-Profile durch eigene ersetzt.");
            }
            return;
        }
        for (int i = 0; i < list->Count(); ++i)
            FixIccProfiles(list->Items(i), ADepth + 1);
        break;
    }
    case okDict: {
        auto* dict = static_cast<TpdfDict*>(AObject);
        for (int i = 0; i < dict->Count(); ++i)
            FixIccProfiles(dict->Values(i), ADepth + 1);
        break;
    }
    case okStream:
        FixIccProfiles(static_cast<TpdfStream*>(AObject)->Dict(), ADepth + 1);
        break;
    default:
        break;
    }
}

// The profile stream is added to the document on first use and its number kept, 0 meaning not
// added yet. Each call returns a new array, which the caller owns, pointing to that one stream.
std::unique_ptr<TpdfArray> TConverter::IccColorSpace(int AComponents)
{
    if (FIccNum[AComponents] == 0)
        FIccNum[AComponents] = FDoc->AddObject(NewProfileStream(AComponents));
    auto space = std::make_unique<TpdfArray>();
    space->AddName("ICCBased");
    space->Add(std::make_unique<TpdfRef>(FIccNum[AComponents], 0));
    return space;
}

// Notes which device colour families are in use. The short names are those of inline images. Other
// names are ignored, and a flag once set is not cleared here.
void TConverter::FlagDeviceSpace(std::string_view AName)
{
    if (AName == "DeviceRGB" || AName == "RGB")
        FUseRGB = true;
    else if (AName == "DeviceCMYK" || AName == "CMYK")
        FUseCMYK = true;
    else if (AName == "DeviceGray" || AName == "G")
        FUseGray = true;
}

// Finds device spaces at any place inside a colour space or resource, for example as the alternate
// in [/Separation /Spot /DeviceCMYK ...], which sets FUseCMYK. Dictionary keys and the targets of
// references are not looked at.
void TConverter::ScanDeviceSpaces(TpdfObject* AObject, int ADepth)
{
    if (!AObject || ADepth > ConverterColourDepth)
        return;
    switch (AObject->Kind()) {
    case okName: {
        const std::string& name = static_cast<TpdfName*>(AObject)->Value();
        // Only the long names count here, since a short one such as /G may mean something else in
        // a dictionary. /DeviceN passes this test but sets no flag; the spaces inside its array
        // are found by the recursion.
        if (name.compare(0, 6, "Device") == 0)
            FlagDeviceSpace(name);
        break;
    }
    case okArray: {
        auto* list = static_cast<TpdfArray*>(AObject);
        for (int i = 0; i < list->Count(); ++i)
            ScanDeviceSpaces(list->Items(i), ADepth + 1);
        break;
    }
    case okDict: {
        auto* dict = static_cast<TpdfDict*>(AObject);
        for (int i = 0; i < dict->Count(); ++i)
            ScanDeviceSpaces(dict->Values(i), ADepth + 1);
        break;
    }
    case okStream:
        ScanDeviceSpaces(static_cast<TpdfStream*>(AObject)->Dict(), ADepth + 1);
        break;
    default:
        break;
    }
}

}
