// The validator's embedded-file, language and logical-structure groups.

#include <algorithm>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/NameTree.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// Nested direct objects are never entered in FVisited, so this depth is what bounds them in
// CollectAssociated. Resolving a reference costs no level of its own; stepping into a dictionary
// value or array item costs one.
constexpr int ValidatorAssociatedDepth = 40;
// Counts items taken from the stack, repeated references and non-structure items included. At the
// limit a walk in CheckStructure ends without an issue, so whatever is still on the stack goes
// unjudged.
constexpr int ValidatorStructureItems = 200000;
// Ends role maps that lead in a circle, such as A to B to A; the name reached after 20 steps is
// then judged like any other.
constexpr int ValidatorRoleSteps = 20;

constexpr std::string_view ValidatorStandardTypes =
    ",Document,Part,Art,Sect,Div,BlockQuote,Caption,TOC,TOCI,Index,NonStruct,Private,P,H,H1,H2,H3,H4,H5,H6,L,LI,Lbl,LBody,"
    "Table,TR,TH,TD,THead,TBody,TFoot,Span,Quote,Note,Reference,BibEntry,Code,Link,Annot,Ruby,RB,RT,RP,Warichu,WT,WP,"
    "Figure,Formula,Form,";

}

// Walks everything below AObject and appends the targets of each /AF array it meets to
// FAssociated. The caller clears FVisited first, since marks from another walk would hide objects.
// FAssociated only grows here and may hold the same object twice when two /AF arrays name it.
void TValidator::CollectAssociated(TpdfObject* AObject, int ADepth)
{
    if (!AObject || ADepth > ValidatorAssociatedDepth)
        return;
    // Indirect objects are entered once, which is what ends cycles between them; a second arrival
    // returns before its /AF is collected again.
    if (AObject->Kind() == okRef) {
        AObject = FDoc->Resolve(AObject);
        if (!AObject || !FVisited.insert(AObject).second)
            return;
    }
    TpdfDict* dict = PdfAs<TpdfDict>(AObject);
    if (auto* s = PdfAs<TpdfStream>(AObject))
        dict = s->Dict();
    if (dict) {
        if (auto* af = PdfAs<TpdfArray>(dict->Get("AF")))
            for (int i = 0; i < af->Count(); ++i)
                FAssociated.push_back(FDoc->Resolve(af->Items(i)));
        // /Parent and /P lead back up the tree. Following them would spend the depth allowance on
        // ancestors instead of on what lies below.
        for (int i = 0; i < dict->Count(); ++i)
            if (dict->Keys(i) != "Parent" && dict->Keys(i) != "P")
                CollectAssociated(dict->Values(i), ADepth + 1);
    } else if (auto* a = PdfAs<TpdfArray>(AObject)) {
        for (int i = 0; i < a->Count(); ++i)
            CollectAssociated(a->Items(i), ADepth + 1);
    }
}

// Judges one file specification by the rules of the current part. The name tree, attachment
// annotations and /AF arrays can all lead to the same dictionary, and FChecked lets only the first
// arrival through. FAssociated must therefore be complete before the first call, or part 3 would
// report an associated file with no second chance.
void TValidator::CheckFileSpec(TpdfDict* ASpec)
{
    if (!ASpec || !FChecked.insert(ASpec).second)
        return;
    TpdfDict* ef = DictOf(ASpec->Get("EF"));
    if (!ef)
        return;
    // In part 1 the presence of /EF is already the violation, so the finer rules below are not
    // applied.
    if (FPart == 1) {
        AddIssue(11, "Dateispezifikation mit /EF in PDF/A-1.");
        return;
    }
    if (!ASpec->Has("F") || !ASpec->Has("UF"))
        AddIssue(131, "Dateispezifikation ohne /F und /UF.");
    // /UF is tried only when /EF has no /F key at all. An /F that yields no stream leaves this
    // null: the MIME check then gets an empty type, and the embedded-PDF/A test is skipped.
    TpdfStream* stream = FDoc->ResolveStream(ef->Get("F"));
    if (!stream && !ef->Has("F"))
        stream = FDoc->ResolveStream(ef->Get("UF"));
    if (FPart >= 3) {
        if (!PdfIsMimeType(stream ? stream->Dict()->NameValue("Subtype") : std::string()))
            AddIssue(133, "Eingebettete Datei ohne gültigen MIME-Typ (/Subtype).");
        if (!ASpec->Has("AFRelationship"))
            AddIssue(134, "Eingebettete Datei ohne /AFRelationship.");
        // Compares by address, so the specification counts as associated only if it is the very
        // dictionary an /AF entry resolved to, not an equal copy.
        if (FPart == 3 && std::find(FAssociated.begin(), FAssociated.end(), ASpec) == FAssociated.end())
            AddIssue(135, "Eingebettete Datei ist keine zugeordnete Datei (/AF).");
    }
    // Applies to part 2 and to part 4 without a level letter. The embedded file is judged by the
    // flavour it declares, not validated itself: parts 1 and 2 are accepted, part 4 only inside
    // part 4, so a file declaring part 3 raises 132.
    if ((FPart == 2 || (FPart == 4 && FLevel == 0)) && stream) {
        bool accepted = false;
        try {
            auto inner = TpdfDocument::LoadFromBytes(FDoc->DecodeStream(stream).Data);
            TpdfAFlavour declared;
            accepted = PdfADeclaredFlavour(inner.get(), declared) &&
                       (declared.Part == 1 || declared.Part == 2 || (FPart == 4 && declared.Part == 4));
        } catch (const std::exception&) {
            // An embedded file that cannot be decoded or loaded counts as not being PDF/A; the
            // error does not end the outer validation.
            accepted = false;
        }
        if (!accepted)
            AddIssue(132, "Eingebettete Datei ist kein passendes PDF/A.");
    }
}

// Collects all associated files first, then checks specifications from the name tree, from page
// annotations and finally from FAssociated. The first step has to stay first because CheckFileSpec
// looks its argument up in that list.
void TValidator::CheckEmbeddedFiles()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    FVisited.clear();
    CollectAssociated(catalog, 0);
    TpdfDict* names = DictOf(catalog->Get("Names"));
    TpdfDict* files = names && names->Has("EmbeddedFiles") ? DictOf(names->Get("EmbeddedFiles")) : nullptr;
    if (files) {
        if (FPart == 1)
            AddIssue(12, "Namensverzeichnis mit /EmbeddedFiles in PDF/A-1.");
        for (const TpdfNameEntry& entry : PdfReadNameTree(FDoc, files))
            CheckFileSpec(DictOf(entry.Value));
    } else if (FPart == 4 && FLevel == u'F') {
        // Level F asks only that the /EmbeddedFiles dictionary exists; a name tree without entries
        // does not raise this.
        AddIssue(136, "PDF/A-4f ohne eingebettete Dateien (/EmbeddedFiles).");
    }
    for (int p = 0; p < FDoc->PageCount(); ++p) {
        TpdfArray* annots = FDoc->ResolveArray(FDoc->GetPage(p)->Dict()->Get("Annots"));
        for (int i = 0; annots && i < annots->Count(); ++i) {
            TpdfDict* annot = DictOf(annots->Items(i));
            // A popup is replaced by the annotation it belongs to. That may reach the same
            // attachment twice, which FChecked absorbs.
            if (annot && annot->NameValue("Subtype") == "Popup")
                annot = DictOf(annot->Get("Parent"));
            if (annot && annot->NameValue("Subtype") == "FileAttachment")
                CheckFileSpec(DictOf(annot->Get("FS")));
        }
    }
    // Picks up specifications that only an /AF array names; those already judged above return at
    // once.
    for (TpdfObject* o : std::vector<TpdfObject*>(FAssociated))
        if (auto* d = PdfAs<TpdfDict>(o))
            CheckFileSpec(d);
}

// Splits the tag at hyphens and accepts pieces of one to eight characters. "en-US" gives "en" and
// "US" and passes; "en-" fails because its last piece is empty. An empty text counts as valid.
bool TValidator::IsValidLang(const std::string& AText) const
{
    if (AText.empty())
        return true;
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t dash = AText.find('-', start);
        const std::string piece = AText.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
        if (piece.empty() || piece.size() > 8)
            return false;
        for (char c : piece) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            // Digits are allowed only after the first piece and only from part 2 on, so "de-1996"
            // passes there and fails in part 1.
            if (!letter && !(digit && !first && FPart >= 2))
                return false;
        }
        if (dash == std::string::npos)
            return true;
        start = dash + 1;
        first = false;
    }
}

// Fills FPageActualMcids with the MCIDs of the page whose structure element, or an ancestor of it,
// has /ActualText. The set is emptied first, so outside level A of parts 2 and 3, or without
// /StructParents, it stays empty rather than keeping the previous page's values.
void TValidator::CollectActualMcids(TpdfDict* APage)
{
    FPageActualMcids.clear();
    if (FLevel != u'A' || (FPart != 2 && FPart != 3) || !APage || !APage->Has("StructParents"))
        return;
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* root = catalog ? DictOf(catalog->Get("StructTreeRoot")) : nullptr;
    if (!root)
        return;
    const int64_t key = PdfARoundNumber(FDoc->ResolveNumber(APage->Get("StructParents"), -1));
    // The page's entry of the parent tree: an array of structure elements by MCID.
    TpdfArray* parents = nullptr;
    std::vector<std::pair<TpdfDict*, int>> nodes;
    if (TpdfDict* tree = DictOf(root->Get("ParentTree")))
        nodes.emplace_back(tree, 0);
    std::unordered_set<TpdfDict*> seen;
    // Searches the number tree depth-first without using /Limits, so wrong limits cannot hide the
    // entry. The seen set and the depth bound stop trees whose /Kids loop.
    while (!nodes.empty() && !parents) {
        auto [node, depth] = nodes.back();
        nodes.pop_back();
        if (!seen.insert(node).second || depth > 32)
            continue;
        if (TpdfArray* nums = FDoc->ResolveArray(node->Get("Nums")))
            for (int i = 0; i + 1 < nums->Count(); i += 2)
                if (PdfARoundNumber(FDoc->ResolveNumber(nums->Items(i), -1)) == key)
                    parents = FDoc->ResolveArray(nums->Items(i + 1));
        if (TpdfArray* kids = FDoc->ResolveArray(node->Get("Kids")))
            for (int i = 0; i < kids->Count(); ++i)
                if (TpdfDict* kid = DictOf(kids->Items(i)))
                    nodes.emplace_back(kid, depth + 1);
    }
    for (int i = 0; parents && i < parents->Count(); ++i) {
        TpdfDict* element = DictOf(parents->Items(i));
        // A replacement text covers everything below its element, hence the climb through /P. If
        // entry 3 is a Span without one inside a P that has it, MCID 3 is recorded. The 64 steps
        // end a circular parent chain.
        for (int up = 0; element && up < 64; ++up, element = DictOf(element->Get("P")))
            if (element->Has("ActualText")) {
                FPageActualMcids.insert(i);
                break;
            }
    }
}

bool TValidator::ActualTextHasPrivateUse(TpdfDict* ADict) const
{
    auto* text = ADict ? PdfAs<TpdfString>(FDoc->Resolve(ADict->Get("ActualText"))) : nullptr;
    if (!text)
        return false;
    return PdfAHasPrivateUse(text->AsText());
}

// Runs two separate walks over the structure tree: one for part 4 that looks only at replacement
// texts, and one for level A that checks languages and role mapping.
void TValidator::CheckStructure()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    // PDF/A-4: the replacement texts of structure elements are real characters.
    if (TpdfDict* root = FPart == 4 ? DictOf(catalog->Get("StructTreeRoot")) : nullptr) {
        std::set<TpdfObject*> seen;
        std::vector<TpdfObject*> stack;
        if (TpdfObject* k = root->Get("K"))
            stack.push_back(k);
        for (int taken = 0; !stack.empty() && taken < ValidatorStructureItems; ++taken) {
            TpdfObject* item = stack.back();
            stack.pop_back();
            if (item->Kind() == okRef) {
                item = FDoc->Resolve(item);
                if (!item || !seen.insert(item).second)
                    continue;
            }
            if (auto* a = PdfAs<TpdfArray>(item)) {
                for (int i = 0; i < a->Count(); ++i)
                    stack.push_back(a->Items(i));
            } else if (auto* d = PdfAs<TpdfDict>(item)) {
                if (ActualTextHasPrivateUse(d))
                    AddIssue(160, PdfARuleRow(160).Message);
                if (TpdfObject* k = d->Get("K"))
                    stack.push_back(k);
            }
        }
    }
    if (FLevel != u'A')
        return;
    if (catalog->Has("Lang")) {
        const std::string lang = catalog->TextValue("Lang");
        if (!IsValidLang(lang))
            AddIssue(130, "Ungültige Sprachangabe /Lang: " + lang);
    }
    TpdfDict* mark = DictOf(catalog->Get("MarkInfo"));
    // A missing /Marked, one that is not a boolean and a false one are all reported alike.
    auto* marked = mark ? PdfAs<TpdfBool>(FDoc->Resolve(mark->Get("Marked"))) : nullptr;
    if (!marked || !marked->Value())
        AddIssue(127, "MarkInfo /Marked true fehlt.");
    TpdfDict* root = DictOf(catalog->Get("StructTreeRoot"));
    if (!root) {
        AddIssue(128, "Strukturbaum (/StructTreeRoot) fehlt.");
        return;
    }
    TpdfDict* roleMap = DictOf(root->Get("RoleMap"));
    std::vector<std::string> types;
    // CollectAssociated uses the same set and can reach the structure tree from the catalog; with
    // its marks left in, this walk would skip those elements.
    FVisited.clear();
    std::vector<TpdfObject*> stack;
    if (TpdfObject* k = root->Get("K"))
        stack.push_back(k);
    int taken = 0;
    while (!stack.empty() && taken < ValidatorStructureItems) {
        TpdfObject* item = stack.back();
        stack.pop_back();
        ++taken;
        if (item->Kind() == okRef) {
            item = FDoc->Resolve(item);
            if (!item || !FVisited.insert(item).second)
                continue;
        }
        if (auto* a = PdfAs<TpdfArray>(item)) {
            for (int i = 0; i < a->Count(); ++i)
                stack.push_back(a->Items(i));
        } else if (auto* d = PdfAs<TpdfDict>(item)) {
            const std::string type = d->NameValue("Type");
            // These are references to marked content or to objects, not structure elements, so
            // they carry no structure type to judge.
            if (type == "MCR" || type == "OBJR")
                continue;
            const std::string s = d->NameValue("S");
            if (!s.empty() && std::find(types.begin(), types.end(), s) == types.end())
                types.push_back(s);
            if (d->Has("Lang") && !IsValidLang(d->TextValue("Lang")))
                AddIssue(130, "Ungültige Sprachangabe /Lang im Strukturelement.");
            if (TpdfObject* k = d->Get("K"))
                stack.push_back(k);
        }
    }
    for (const std::string& type : types) {
        std::string mapped = type;
        // The standard list is tested before each lookup, so a standard name is never remapped.
        // With /Absatz mapped to /Text and /Text to /P, two steps reach P and the type passes.
        for (int step = 0; !PdfAListHas(ValidatorStandardTypes, mapped) && roleMap && roleMap->Has(mapped) && step < ValidatorRoleSteps; ++step)
            mapped = FDoc->ResolveName(roleMap->Get(mapped));
        if (!PdfAListHas(ValidatorStandardTypes, mapped))
            AddIssue(129, "Strukturtyp ohne Zuordnung zu einem Standardtyp: " + type);
    }
}

}
