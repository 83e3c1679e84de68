/*
 * Checks a loaded document against one PDF/A flavour and returns the findings as a list of issues.
 * PdfAValidate picks the flavour, PdfAValidateFlavour rejects an invalid one, and TValidator::Run
 * calls the check groups in a fixed order. The checks report through AddIssue, which looks the
 * rule number up in the rule table's column for the part, drops rules that column leaves empty and
 * merges repeats. FVisited, FChecked and sets local to the walks keep shared or cyclic objects
 * from being entered again. Damaged cross-references throw instead of adding an issue.
 */
#include "velPdf/PdfA/Validator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "velPdf/Document.h"
#include "velPdf/Font.h"
#include "velPdf/NameTree.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

// The checks name rules by their row index here, so rows must keep their positions; a moved row
// would report under another clause.
const TpdfARuleRow ValidatorRuleTable[PdfARuleCount] = {
#include "velPdf/PdfA/RuleTable.inc"
};

// Each bound ends a walk early on very deep or long structures; what lies beyond it is not
// examined.
constexpr int ValidatorObjectDepth = 64;
constexpr int ValidatorActionDepth = 32;
constexpr int ValidatorOrderDepth = 20;
constexpr int ValidatorOutlineItems = 100000;
constexpr int ValidatorFieldPops = 100000;

// Every name sits between two commas, the ends included, so that a search for a name with its
// commas cannot match part of a longer one; new entries must keep that form.
constexpr std::string_view ValidatorFiltersAllowed =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,JPXDecode,";

// Part 1 has the shortest list: parts 2 and 3 add GoToE, part 4 also JavaScript, RichMediaExecute
// and GoToDp, and its level E SetOCGState and GoTo3DView.
std::string_view ValidatorActionList(int32_t APart, char16_t ALevel)
{
    if (APart == 1)
        return ",GoTo,GoToR,Thread,URI,Named,SubmitForm,";
    // PDF/A-4e keeps the actions of its optional-content and 3D views.
    if (APart == 4 && ALevel == u'E')
        return ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,SetOCGState,GoTo3DView,";
    if (APart == 4)
        return ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,";
    return ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,";
}

size_t ValidatorUtf8Length(const std::string& AText)
{
    // Names are kept as their raw bytes, which is their UTF-8 form.
    return AText.size();
}

std::string ValidatorAnsi(const TBytes& AData, size_t AFrom, size_t ACount)
{
    size_t to = std::min(AData.size(), AFrom + ACount);
    return AFrom >= to ? std::string() : std::string(AData.begin() + AFrom, AData.begin() + to);
}

}

const TpdfARuleRow& PdfARuleRow(int ARule)
{
    if (ARule < 0 || ARule >= PdfARuleCount)
        throw EpdfError("Unbekannte PDF/A-Regel.");
    return ValidatorRuleTable[ARule];
}

bool PdfARuleChecked(int ARule)
{
    // Every group of the table runs.
    return ARule >= 0 && ARule < PdfARuleCount;
}

std::string PdfAFormatReal(double AValue)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", AValue);
    return buf;
}

// Starts from level B, or from no level in part 4. The document's own declaration replaces that
// only if it is valid and names the requested part: a file declaring 2U is checked as 2U for APart
// 2, but as 3B for APart 3.
std::vector<TpdfAIssue> PdfAValidate(TpdfDocument* ADocument, int32_t APart)
{
    TpdfAFlavour flavour = TpdfAFlavour::Make(APart, APart == 4 ? char16_t(0) : u'B');
    TpdfAFlavour declared;
    if (flavour.IsValid() && PdfADeclaredFlavour(ADocument, declared) && declared.Part == APart)
        flavour = declared;
    return PdfAValidateFlavour(ADocument, flavour);
}

std::vector<TpdfAIssue> PdfAValidateFlavour(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour)
{
    if (!AFlavour.IsValid())
        throw EpdfError("Unbekannte PDF/A-Variante.");
    TValidator validator(ADocument, AFlavour);
    return validator.Run();
}

// The part doubles as the one-based table column, which RuleCell turns into a zero-based cell.
TValidator::TValidator(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour)
    : FDoc(ADocument), FPart(AFlavour.Part), FLevel(AFlavour.Level), FRuleCol(AFlavour.Part),
      FFontCache(std::make_unique<TpdfFontCache>(ADocument))
{
}

TValidator::~TValidator() = default;

// A throw on the way discards all issues found so far, since the list is returned only at the end.
std::vector<TpdfAIssue> TValidator::Run()
{
    // Reading the pages checks every entry of the cross-reference data against its object.
    FDoc->PageCount();
    CheckCrossReference();
    CheckFileStructure();
    CheckLexical();
    CheckSyntaxLimits();
    CheckCatalog();
    CheckOutputIntents();
    CheckMetadata();
    CheckInfoOfPart4();
    CheckPages();
    CheckAnnotations();
    CheckFonts();
    CheckDocumentActions();
    CheckAcroForm();
    CheckEmbeddedFiles();
    CheckOptionalContent();
    CheckStructure();
    // An object met later can still find the table damaged.
    CheckCrossReference();
    return FIssues;
}

void TValidator::CheckCrossReference() const
{
    // Cross-reference data that does not lead to the file's objects is damage a reader
    // repairs by scanning the file: that file is not the one a conforming reader reads,
    // and the validation ends with the reason, as for content that does not decode.
    if (FDoc->Repaired())
        throw EpdfError("Querverweise beschädigt: die Datei ist nur repariert lesbar.");
}

// Part 1 reads cell 0 and part 4 cell 3; an empty cell means the rule does not apply to the part.
std::string TValidator::RuleCell(int ARule) const
{
    return PdfARuleRow(ARule).Cells[FRuleCol - 1];
}

// Issues are merged by rule id, not by row: the first message is kept and later hits only raise
// Count. For an id such as 6.1.2-1 the clause becomes 6.1.2 and the test 1; without a dash the
// whole id is the clause and the test is 0.
void TValidator::AddIssue(int ARule, const std::string& AMessage)
{
    std::string id = RuleCell(ARule);
    if (id.empty())
        return;
    auto it = FIndex.find(id);
    if (it != FIndex.end()) {
        ++FIssues[it->second].Count;
        return;
    }
    TpdfAIssue issue;
    size_t dash = id.rfind('-');
    issue.Clause = id.substr(0, dash);
    // Five characters at most keep the number within the range of atoi.
    std::string test = dash == std::string::npos ? std::string() : id.substr(dash + 1, 5);
    bool digits = !test.empty() && std::all_of(test.begin(), test.end(), [](char c) { return c >= '0' && c <= '9'; });
    issue.Test = digits ? std::atoi(test.c_str()) : 0;
    issue.Message = AMessage;
    issue.Count = 1;
    // The index is stored before push_back, while size() still equals the position the new issue
    // gets.
    FIndex.emplace(id, FIssues.size());
    FIssues.push_back(std::move(issue));
}

// A stream answers with its own dictionary; an object of another kind gives null.
TpdfDict* TValidator::DictOf(TpdfObject* AObject) const
{
    TpdfObject* o = FDoc->Resolve(AObject);
    if (auto* d = PdfAs<TpdfDict>(o))
        return d;
    if (auto* s = PdfAs<TpdfStream>(o))
        return s->Dict();
    return nullptr;
}

void TValidator::CheckFileStructure()
{
    const TBytes& data = FDoc->OriginalData();
    if (data.size() > 16) {
        // Header line: up to the first CR or LF, within the first 1024 bytes.
        size_t limit = std::min<size_t>(data.size(), 1024), end = 0;
        while (end < limit && data[end] != '\r' && data[end] != '\n')
            ++end;
        std::string header = ValidatorAnsi(data, 0, end);
        bool valid;
        std::string message;
        // Part 1 accepts any %PDF-d.d and further text on the line; the other parts want exactly
        // eight characters, so %PDF-1.7 passes in parts 2 and 3 but not with a trailing blank.
        if (FPart == 1) {
            valid = header.size() > 7 && header.compare(0, 5, "%PDF-") == 0 && header[5] >= '0' && header[5] <= '9' &&
                    header[6] == '.' && header[7] >= '0' && header[7] <= '9';
            message = "Dateikopf ungültig: ";
        } else if (FPart == 4) {
            valid = header.size() == 8 && header.compare(0, 7, "%PDF-2.") == 0 && header[7] >= '0' && header[7] <= '9';
            message = "Dateikopf muss %PDF-2.n sein: ";
        } else {
            valid = header.size() == 8 && header.compare(0, 7, "%PDF-1.") == 0 && header[7] >= '0' && header[7] <= '7';
            message = "Dateikopf muss %PDF-1.0 bis %PDF-1.7 sein: ";
        }
        if (!valid)
            AddIssue(0, message + header);

        // Steps over CR, LF or the CR LF pair, so p stands on the first byte of the second line.
        size_t p = end;
        if (p < data.size() && data[p] == '\r')
            ++p;
        if (p < data.size() && data[p] == '\n')
            ++p;
        // The bound p + 4 < size covers the four bytes read in the loop. Bytes above 127 there
        // make transfer programs treat the file as binary.
        bool binary = p + 4 < data.size() && data[p] == '%';
        for (size_t i = 1; binary && i <= 4; ++i)
            binary = data[p + i] > 127;
        if (!binary)
            AddIssue(1, "Zweite Zeile ohne Binärkommentar (% und vier Bytes > 127).");

        size_t from = data.size() > 2048 ? data.size() - 2048 : 0;
        std::string tail = ValidatorAnsi(data, from, data.size() - from);
        size_t eof = tail.rfind("%%EOF");
        if (eof != std::string::npos) {
            std::string after = tail.substr(eof + 5);
            // One line end after the marker is allowed; rfind takes the last marker, so those of
            // earlier incremental updates do not count.
            if (!after.empty() && after != "\n" && after != "\r" && after != "\r\n")
                AddIssue(4, "Daten nach dem letzten %%EOF.");
        }

        if (FPart == 1) {
            std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
            // The quick search comes first because the blank-free copy can be as large as the
            // file; that copy lets /Type /XRef and /Type/XRef match the same text.
            if (all.find("/XRef") != std::string_view::npos) {
                std::string packed;
                packed.reserve(all.size());
                for (char c : all)
                    if (c != ' ')
                        packed.push_back(c);
                if (packed.find("/Type/XRef") != std::string::npos)
                    AddIssue(7, "Querverweisströme sind in PDF/A-1 nicht erlaubt.");
            }
        }
    }

    // The identifier is a pair of byte strings in the last trailer of the file, or in a
    // linearized file in its first-page trailer: the object model merges trailers, so that one
    // is read from the file's bytes (the keyword at the start of a line, its dictionary up to
    // the next startxref).
    TpdfDict* trailer = FDoc->Trailer();
    TpdfArray* id = trailer ? FDoc->ResolveArray(trailer->Get("ID")) : nullptr;
    // Both of the first two entries must be non-empty strings.
    bool idMissing = !id || id->Count() < 2;
    for (int i = 0; id && i < id->Count() && i < 2; ++i) {
        const auto* part = PdfAs<TpdfString>(FDoc->Resolve(id->Items(i)));
        idMissing = idMissing || !part || part->Bytes().empty();
    }
    if (data.size() > 16) {
        std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
        std::vector<std::string_view> trailers;
        for (size_t at = all.find("trailer"); at != std::string_view::npos; at = all.find("trailer", at + 7)) {
            if (at > 0 && all[at - 1] != '\n' && all[at - 1] != '\r' && all[at - 1] != ' ')
                continue;
            const size_t end = all.find("startxref", at);
            trailers.push_back(all.substr(at + 7, end == std::string_view::npos ? std::string_view::npos : end - at - 7));
        }
        const bool linearized = all.substr(0, std::min<size_t>(all.size(), 1024)).find("/Linearized") != std::string_view::npos;
        if (!trailers.empty()) {
            // A linearized file carries its first-page trailer near the start, so there the first
            // trailer alone decides and overrides the merged result. Otherwise the last trailer
            // must have /ID and the merged pair must have passed too. With no trailer keyword, as
            // in a file with only cross-reference streams, the merged result stands.
            const std::string_view decisive = linearized ? trailers.front() : trailers.back();
            idMissing = idMissing || decisive.find("/ID") == std::string_view::npos;
            if (linearized && decisive.find("/ID") != std::string_view::npos)
                idMissing = false;
        }
    }
    if (idMissing)
        AddIssue(2, "Trailer ohne /ID.");
    if (FDoc->IsEncrypted() || (trailer && trailer->Has("Encrypt")))
        AddIssue(3, "Das Dokument ist verschlüsselt.");
    if (FDoc->ObjectCount() > 8388607)
        AddIssue(19, "Mehr als 8388607 indirekte Objekte.");
}

void TValidator::CheckSyntaxLimits()
{
    FVisited.clear();
    TpdfDict* catalog = FDoc->Catalog();
    if (catalog) {
        // The catalog is passed by pointer and not by reference, so it is marked here by hand;
        // otherwise a reference back to it would walk it again.
        FVisited.insert(catalog);
        CheckObject(catalog, 0);
    }
    if (TpdfDict* info = FDoc->InfoDict(false))
        CheckObject(info, 0);
}

// Only objects reached by reference enter FVisited: a direct one belongs to a single container,
// whereas references can share objects or form cycles. The depth test comes first, so an object
// refused for its depth is not marked and can still be reached by a shorter path.
void TValidator::CheckObject(TpdfObject* AObject, int ADepth)
{
    if (!AObject || ADepth > ValidatorObjectDepth)
        return;
    if (AObject->Kind() == okRef) {
        AObject = FDoc->Resolve(AObject);
        if (!AObject || !FVisited.insert(AObject).second)
            return;
    }
    switch (AObject->Kind()) {
    case okNumber: {
        auto* n = static_cast<TpdfNumber*>(AObject);
        if (n->IsLongInt()) {
            // The token as written: the real it reads as has lost its lower digits.
            AddIssue(13, "Ganzzahl außerhalb des Bereichs: " + (n->LongText().empty() ? n->ToPdfString() : n->LongText()));
        } else if (n->IsInt()) {
            if (n->IntValue() > 2147483647LL || n->IntValue() < -2147483648LL)
                AddIssue(13, "Ganzzahl außerhalb des Bereichs: " + std::to_string(n->IntValue()));
        } else {
            // Zero is exempt from the lower bound, since its magnitude is below any positive
            // minimum. Part 4 has no limit on reals here, nor on string length below.
            double v = n->Value(), a = std::fabs(v);
            if (FPart == 1 && a > 32767)
                AddIssue(14, "Gleitzahl größer als 32767: " + PdfAFormatReal(v));
            else if ((FPart == 2 || FPart == 3) && (a > PdfARealMaximum || (v != 0 && a < PdfARealMinimum)))
                AddIssue(14, "Gleitzahl außerhalb des Bereichs: " + PdfAFormatReal(v));
        }
        break;
    }
    case okString: {
        size_t n = static_cast<TpdfString*>(AObject)->Bytes().size();
        if (FPart == 1 && n > 65535)
            AddIssue(15, "Zeichenkette länger als 65535 Bytes.");
        else if ((FPart == 2 || FPart == 3) && n > 32767)
            AddIssue(15, "Zeichenkette länger als 32767 Bytes.");
        break;
    }
    case okName:
        // No part is tested here, nor for the array and dictionary sizes below; the rule table
        // decides where these limits count.
        if (ValidatorUtf8Length(static_cast<TpdfName*>(AObject)->Value()) >= 128)
            AddIssue(16, "Name länger als 127 Bytes.");
        break;
    case okArray: {
        auto* a = static_cast<TpdfArray*>(AObject);
        if (a->Count() > 8191)
            AddIssue(17, "Feld mit mehr als 8191 Elementen.");
        for (int i = 0; i < a->Count(); ++i)
            CheckObject(a->Items(i), ADepth + 1);
        break;
    }
    case okStream:
    case okDict: {
        TpdfDict* d;
        if (AObject->Kind() == okStream) {
            d = static_cast<TpdfStream*>(AObject)->Dict();
            if (d->Has("F") || d->Has("FFilter") || d->Has("FDecodeParms"))
                AddIssue(8, "Strom mit externen Daten (/F, /FFilter oder /FDecodeParms).");
            std::vector<std::string> names;
            TpdfObject* filter = FDoc->Resolve(d->Get("Filter"));
            if (auto* name = PdfAs<TpdfName>(filter))
                names.push_back(name->Value());
            else if (auto* list = PdfAs<TpdfArray>(filter))
                for (int i = 0; i < list->Count(); ++i) {
                    auto* item = PdfAs<TpdfName>(FDoc->Resolve(list->Items(i)));
                    names.push_back(item ? item->Value() : std::string());
                }
            // LZWDecode is refused in each part; from part 2 on a filter must also be in the list,
            // so an unlisted Crypt goes to AddIssue there but not in part 1.
            for (const std::string& name : names)
                if (name == "LZWDecode" || (FPart >= 2 && !PdfAListHas(ValidatorFiltersAllowed, name)))
                    AddIssue(9, "Filter nicht erlaubt: " + name);
        } else {
            d = static_cast<TpdfDict*>(AObject);
        }
        if (d->Count() > 4095)
            AddIssue(18, "Verzeichnis mit mehr als 4095 Einträgen.");
        for (int i = 0; i < d->Count(); ++i) {
            if (ValidatorUtf8Length(d->Keys(i)) >= 128)
                AddIssue(16, "Name länger als 127 Bytes.");
            CheckObject(d->Values(i), ADepth + 1);
        }
        break;
    }
    default:
        break;
    }
}

void TValidator::CheckCatalog()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    if (FPart == 1 && catalog->Has("OCProperties"))
        AddIssue(23, "Optionale Inhalte (/OCProperties) sind in PDF/A-1 nicht erlaubt.");
    if (FPart == 4 && catalog->Has("Version")) {
        std::string v = FDoc->ResolveName(catalog->Get("Version"));
        // Exactly three characters, so 2.0 passes while 2.10 and 1.7 do not.
        if (!(v.size() == 3 && v[0] == '2' && v[1] == '.' && v[2] >= '0' && v[2] <= '9'))
            AddIssue(25, "Katalog /Version muss 2.n sein.");
    }
    if (catalog->Has("AA")) {
        // The /AA entry is an issue by itself, and its actions are still checked one by one for
        // forbidden types.
        AddIssue(102, "Zusatzaktionen (/AA) im Katalog.");
        CheckAdditionalActions(catalog->Get("AA"), TActionOwner::Catalog);
    }
    TpdfObject* rendering = FDoc->Resolve(catalog->Get("NeedsRendering"));
    if (auto* b = PdfAs<TpdfBool>(rendering); b && b->Value())
        AddIssue(107, "Katalog /NeedsRendering true.");
    if (catalog->Has("Requirements"))
        AddIssue(143, "Katalog /Requirements.");
    if (TpdfDict* names = DictOf(catalog->Get("Names")); names && names->Has("AlternatePresentations"))
        AddIssue(141, "/AlternatePresentations im Namensverzeichnis.");
    if (TpdfDict* perms = DictOf(catalog->Get("Perms"))) {
        for (int i = 0; i < perms->Count(); ++i)
            if (perms->Keys(i) != "UR3" && perms->Keys(i) != "DocMDP")
                AddIssue(24, "Unzulässiger Eintrag in /Perms: " + perms->Keys(i));
        // The references of a certifying signature must not name digest data of their own.
        TpdfDict* signature = DictOf(perms->Get("DocMDP"));
        if (TpdfArray* references = signature ? FDoc->ResolveArray(signature->Get("Reference")) : nullptr)
            for (int i = 0; i < references->Count(); ++i)
                if (TpdfDict* reference = DictOf(references->Items(i));
                    reference && (reference->Has("DigestLocation") || reference->Has("DigestMethod") || reference->Has("DigestValue")))
                    AddIssue(152, PdfARuleRow(152).Message);
    }
}

void TValidator::CheckInfoOfPart4()
{
    if (FPart != 4)
        return;
    TpdfDict* info = FDoc->InfoDict(false);
    if (!info)
        return;
    // Both findings can arise for one dictionary: /Info needs /PieceInfo in the catalog, and even
    // then may hold nothing but /ModDate.
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog || !catalog->Has("PieceInfo"))
        AddIssue(5, "Info-Verzeichnis in PDF/A-4 ohne /PieceInfo.");
    if (info->Count() != 1 || !info->Has("ModDate"))
        AddIssue(6, "Info-Verzeichnis darf nur /ModDate enthalten.");
}

// FChecked is a member, so an action reached from several places is examined once. The depth test
// stands before the insert, so an action cut off by depth is not marked as done.
void TValidator::CheckAction(TpdfObject* AAction, int ADepth)
{
    TpdfDict* action = DictOf(AAction);
    if (!action || ADepth > ValidatorActionDepth || !FChecked.insert(action).second)
        return;
    std::string s = action->NameValue("S");
    if (!s.empty()) {
        if (!PdfAListHas(ValidatorActionList(FPart, FLevel), s)) {
            AddIssue(97, "Aktion nicht erlaubt: " + s);
        } else if (s == "Named") {
            std::string n = FDoc->ResolveName(action->Get("N"));
            if (n != "NextPage" && n != "PrevPage" && n != "FirstPage" && n != "LastPage")
                AddIssue(98, "Benannte Aktion nicht erlaubt: " + n);
        }
    }
    TpdfObject* next = action->Get("Next");
    // /Next holds one action or an array of them; it is followed even if this action is itself
    // forbidden or has no /S.
    if (TpdfArray* list = FDoc->ResolveArray(next)) {
        for (int i = 0; i < list->Count(); ++i)
            CheckAction(list->Items(i), ADepth + 1);
    } else if (next) {
        CheckAction(next, ADepth + 1);
    }
}

void TValidator::CheckAdditionalActions(TpdfObject* AObject, TActionOwner AOwner)
{
    TpdfDict* aa = DictOf(AObject);
    if (!aa)
        return;
    // Form fields are exempt from the part 4 key list. The break leaves one issue per dictionary,
    // whatever the number of foreign keys.
    if (FPart == 4 && AOwner != TActionOwner::FormField) {
        static const char* const allowed[] = {"E", "X", "D", "U", "Fo", "Bl"};
        for (int i = 0; i < aa->Count(); ++i) {
            const std::string& key = aa->Keys(i);
            if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* k) { return key == k; })) {
                AddIssue(104, "Unzulässige Zusatzaktion /" + key);
                break;
            }
        }
    }
    for (int i = 0; i < aa->Count(); ++i)
        CheckAction(aa->Values(i), 0);
}

void TValidator::CheckDocumentActions()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    // An /OpenAction can also be a destination array, which holds no action to check.
    if (TpdfDict* open = FDoc->ResolveDict(catalog->Get("OpenAction")))
        CheckAction(open, 0);
    if (TpdfDict* names = DictOf(catalog->Get("Names")))
        if (TpdfDict* js = DictOf(names->Get("JavaScript")))
            for (const TpdfNameEntry& entry : PdfReadNameTree(FDoc, js))
                CheckAction(entry.Value, 0);
    TpdfDict* outlines = DictOf(catalog->Get("Outlines"));
    if (!outlines)
        return;
    // An explicit stack replaces recursion, because a long /Next chain would nest one call per
    // sibling.
    std::vector<TpdfDict*> stack;
    std::unordered_set<const TpdfDict*> visited;
    if (TpdfDict* first = DictOf(outlines->Get("First")))
        stack.push_back(first);
    while (!stack.empty() && static_cast<int>(visited.size()) < ValidatorOutlineItems) {
        TpdfDict* item = stack.back();
        stack.pop_back();
        if (!visited.insert(item).second)
            continue;
        if (item->Has("A"))
            CheckAction(item->Get("A"), 0);
        // /Next is pushed before /First, so the children are popped first and items come in
        // reading order; AddIssue keeps the first message of a rule, so this order shows in the
        // result.
        if (TpdfDict* next = DictOf(item->Get("Next")))
            stack.push_back(next);
        if (TpdfDict* first = DictOf(item->Get("First")))
            stack.push_back(first);
    }
}

void TValidator::CheckAcroForm()
{
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* form = catalog ? DictOf(catalog->Get("AcroForm")) : nullptr;
    FFieldPops = 0;
    if (!form)
        return;
    if (auto* b = PdfAs<TpdfBool>(FDoc->Resolve(form->Get("NeedAppearances"))); b && b->Value())
        AddIssue(105, "NeedAppearances ist true.");
    if (form->Has("XFA"))
        AddIssue(106, "Formular mit XFA.");
    TpdfArray* fields = FDoc->ResolveArray(form->Get("Fields"));
    if (!fields)
        return;
    // Each field dictionary is entered once: a /Kids array that names a field (or one of
    // its ancestors) again adds nothing, so a cyclic or heavily shared tree stays cheap.
    std::unordered_set<const TpdfDict*> entered;
    std::vector<TpdfDict*> stack;
    // Marking happens on push, not on pop, so a field waits on the stack at most once.
    auto push = [&](TpdfObject* AItem) {
        if (TpdfDict* d = DictOf(AItem); d && entered.insert(d).second)
            stack.push_back(d);
    };
    for (int i = 0; i < fields->Count(); ++i)
        push(fields->Items(i));
    while (!stack.empty() && FFieldPops < ValidatorFieldPops) {
        TpdfDict* field = stack.back();
        stack.pop_back();
        ++FFieldPops;
        if (field->Has("AA")) {
            // A field merged with its only widget carries /Subtype /Widget, and its /AA is not
            // reported under this rule; the actions inside are checked in both cases.
            if (field->NameValue("Subtype") != "Widget")
                AddIssue(101, "Formularfeld mit /AA.");
            CheckAdditionalActions(field->Get("AA"), TActionOwner::FormField);
        }
        if (field->Has("A"))
            CheckAction(field->Get("A"), 0);
        if (TpdfArray* kids = FDoc->ResolveArray(field->Get("Kids")))
            for (int i = 0; i < kids->Count(); ++i)
                push(kids->Items(i));
    }
}

// ANames collects the names across /D and /Configs, so a clash between any two configurations is
// found. A repeated name is not added again: three configurations named alike give two hits.
void TValidator::CheckConfiguration(TpdfDict* AConfig, TpdfArray* AOCGs, std::vector<std::string>& ANames)
{
    if (!AConfig)
        return;
    // An empty /Name is a name all the same; only a missing one is refused.
    std::string name = AConfig->TextValue("Name");
    if (!AConfig->Has("Name"))
        AddIssue(137, "Konfiguration optionaler Inhalte ohne /Name.");
    else if (std::find(ANames.begin(), ANames.end(), name) != ANames.end())
        AddIssue(138, "Name einer Konfiguration optionaler Inhalte doppelt: " + name);
    else
        ANames.push_back(name);
    if (AConfig->Has("AS"))
        AddIssue(140, "Konfiguration optionaler Inhalte mit /AS.");
    TpdfArray* order = FDoc->ResolveArray(AConfig->Get("Order"));
    // A configuration without /Order is accepted; only an existing list must be complete.
    if (!order || !AOCGs)
        return;
    // Each array is entered once, so an /Order that holds itself (or shares sub-lists) is
    // walked in time linear in its size; the depth limit stays.
    std::unordered_set<const TpdfObject*> listed;
    std::unordered_set<const TpdfArray*> arrays;
    struct TOrderLevel {
        TpdfArray* Array;
        int Depth;
    };
    std::vector<TOrderLevel> stack{{order, 1}};
    arrays.insert(order);
    while (!stack.empty()) {
        TOrderLevel level = stack.back();
        stack.pop_back();
        ++FOrderArrays;
        for (int i = 0; i < level.Array->Count(); ++i) {
            TpdfObject* item = FDoc->Resolve(level.Array->Items(i));
            // Groups are compared by the address of the resolved object, so references to the same
            // group match however deep they are nested.
            if (auto* d = PdfAs<TpdfDict>(item))
                listed.insert(d);
            else if (auto* sub = PdfAs<TpdfArray>(item); sub && level.Depth < ValidatorOrderDepth && arrays.insert(sub).second)
                stack.push_back({sub, level.Depth + 1});
        }
    }
    // With groups A, B and C and an /Order of [A [B]], listed holds A and B, so C gives one issue;
    // the break keeps it to one per configuration.
    for (int i = 0; i < AOCGs->Count(); ++i)
        if (!listed.count(FDoc->Resolve(AOCGs->Items(i)))) {
            AddIssue(139, "/Order enthält nicht alle Ebenen.");
            break;
        }
}

void TValidator::CheckOptionalContent()
{
    FOrderArrays = 0;
    // Part 1 forbids /OCProperties altogether, which CheckCatalog reports, so its configurations
    // are not examined.
    if (FPart < 2)
        return;
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* oc = catalog ? DictOf(catalog->Get("OCProperties")) : nullptr;
    if (!oc)
        return;
    TpdfArray* ocgs = FDoc->ResolveArray(oc->Get("OCGs"));
    std::vector<std::string> names;
    // /D is checked first, so when a name repeats, the /Configs entry is the one reported.
    CheckConfiguration(DictOf(oc->Get("D")), ocgs, names);
    if (TpdfArray* configs = FDoc->ResolveArray(oc->Get("Configs")))
        for (int i = 0; i < configs->Count(); ++i)
            CheckConfiguration(DictOf(configs->Items(i)), ocgs, names);
}

}
