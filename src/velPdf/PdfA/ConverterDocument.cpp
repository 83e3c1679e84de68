// The document-level steps of the converter: default colour spaces, optional content,
// embedded files, structure and language, and the rebuilt metadata.

#include "velPdf/PdfA/Converter.h"

#include <algorithm>
#include <map>

#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Metadata.h"

namespace velPdf {

namespace {

const int DocStepOrderDepth = 20;
const int DocStepNameTreeDepth = 30;
const int DocStepStructItems = 200000;
const int DocStepRoleMapSteps = 20;

const char* const DocStepStandardTypes =
    ",Document,Part,Art,Sect,Div,BlockQuote,Caption,TOC,TOCI,Index,NonStruct,Private,P,H,H1,H2,H3,H4,H5,H6,L,LI,Lbl,LBody,"
    "Table,TR,TH,TD,THead,TBody,TFoot,Span,Quote,Note,Reference,BibEntry,Code,Link,Annot,Ruby,RB,RT,RP,Warichu,WT,WP,Figure,"
    "Formula,Form,";

// Schemas the rebuilt packet writes itself: a block using one of them cannot be kept.
const char* const DocStepRebuiltNamespaces[] = {
    "http://purl.org/dc/elements/1.1/",
    "http://ns.adobe.com/xap/1.0/",
    "http://ns.adobe.com/pdf/1.3/",
    "http://www.aiim.org/pdfa/ns/id/",
};

// Schemas PDF/A accepts without an extension-schema declaration.
const char* const DocStepPredefinedNamespaces[] = {
    "http://ns.adobe.com/xap/1.0/rights/",
    "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
    "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/",
    "http://www.aiim.org/pdfa/ns/extension/",
    "http://www.aiim.org/pdfa/ns/schema#",
    "http://www.aiim.org/pdfa/ns/property#",
    "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#",
    "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
    "http://ns.adobe.com/xap/1.0/t/",
    "http://www.aiim.org/pdfua/ns/id/",
    "http://ns.adobe.com/xmp/note/",
};

const char* const DocStepRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

bool DocStepIsBlankOrControl(char AChar)
{
    return static_cast<unsigned char>(AChar) <= 0x20;
}

std::string DocStepTrim(std::string_view AText)
{
    size_t start = 0, end = AText.size();
    while (start < end && DocStepIsBlankOrControl(AText[start]))
        ++start;
    while (end > start && DocStepIsBlankOrControl(AText[end - 1]))
        --end;
    return std::string(AText.substr(start, end - start));
}

// The namespace URIs of xmlns:prefix="..." attributes in ABlock, without RDF's.
std::vector<std::string> DocStepBlockNamespaces(std::string_view ABlock)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = ABlock.find("xmlns:", pos)) != std::string_view::npos) {
        size_t p = pos + 6;
        const size_t nameStart = p;
        while (p < ABlock.size() && std::string_view("= \t\r\n>\"'/").find(ABlock[p]) == std::string_view::npos)
            ++p;
        pos += 6;
        if (p == nameStart || p + 1 >= ABlock.size() || ABlock[p] != '=' || ABlock[p + 1] != '"')
            continue;
        const size_t close = ABlock.find('"', p + 2);
        if (close == std::string_view::npos)
            break;
        std::string uri(ABlock.substr(p + 2, close - p - 2));
        if (uri != DocStepRdfNamespace)
            out.push_back(std::move(uri));
        pos = close + 1;
    }
    return out;
}

// ABlock with the namespaces of the extension schemas' descriptions bound to their fixed
// prefixes: the declaration, element tags and attributes of another prefix are renamed.
std::string DocStepFixedPrefixes(std::string ABlock)
{
    for (size_t pos = ABlock.find("xmlns:"); pos != std::string::npos; pos = ABlock.find("xmlns:", pos + 6)) {
        const size_t eq = ABlock.find('=', pos + 6);
        if (eq == std::string::npos || eq + 1 >= ABlock.size())
            break;
        const size_t close = ABlock.find(ABlock[eq + 1], eq + 2);
        if (close == std::string::npos)
            break;
        const std::string prefix = ABlock.substr(pos + 6, eq - pos - 6);
        const std::string fixed(PdfAExtensionPrefix(std::string_view(ABlock).substr(eq + 2, close - eq - 2)));
        if (fixed.empty() || prefix == fixed || prefix.empty())
            continue;
        std::string renamed;
        for (size_t at = 0; at < ABlock.size();) {
            if (ABlock.compare(at, prefix.size() + 7, "xmlns:" + prefix + "=") == 0) {
                renamed += "xmlns:" + fixed + "=";
                at += prefix.size() + 7;
                continue;
            }
            const bool starts = ABlock.compare(at, prefix.size() + 1, prefix + ":") == 0 && at > 0 &&
                                (ABlock[at - 1] == '<' || ABlock[at - 1] == '/' || DocStepIsBlankOrControl(ABlock[at - 1]));
            if (starts) {
                renamed += fixed + ":";
                at += prefix.size() + 1;
            } else {
                renamed += ABlock[at++];
            }
        }
        ABlock = std::move(renamed);
        pos = 0;
    }
    return ABlock;
}

// A language tag as the part accepts it: PDF/A-1 takes letters only, so its subtags with
// digits go.
std::string DocStepLanguage(std::string_view AText, int32_t APart)
{
    const std::string normal = PdfNormalizeLanguage(AText);
    if (APart != 1)
        return normal;
    std::string out;
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find('-', start);
        if (end == std::string::npos)
            end = normal.size();
        const std::string_view sub = std::string_view(normal).substr(start, end - start);
        if (!sub.empty() && sub.find_first_of("0123456789") == std::string_view::npos)
            out += (out.empty() ? "" : "-") + std::string(sub);
        start = end + 1;
    }
    return out;
}

bool DocStepListed(const char* const* AList, size_t ACount, const std::string& AUri)
{
    for (size_t i = 0; i < ACount; ++i)
        if (AUri == AList[i])
            return true;
    return false;
}

}

// --- metadata descriptions worth keeping ---

std::string PdfAKeptXmpDescriptions(const std::string& APacket, const std::string& AExtra)
{
    if (APacket.empty())
        return {};
    // The namespaces the packet declares through its extension schemas.
    std::vector<std::string> declared;
    for (size_t pos = APacket.find("namespaceURI"); pos != std::string::npos; pos = APacket.find("namespaceURI", pos + 12)) {
        const size_t gt = APacket.find('>', pos + 12);
        if (gt == std::string::npos)
            continue;
        const size_t lt = APacket.find('<', gt + 1);
        if (lt == std::string::npos)
            continue;
        std::string uri = DocStepTrim(std::string_view(APacket).substr(gt + 1, lt - gt - 1));
        if (!uri.empty())
            declared.push_back(std::move(uri));
    }

    std::string result;
    size_t pos = 0;
    while (true) {
        const size_t start = APacket.find("<rdf:Description", pos);
        if (start == std::string::npos)
            break;
        const size_t tagEnd = APacket.find('>', start);
        if (tagEnd == std::string::npos)
            break;
        size_t end = std::string::npos;
        if (APacket[tagEnd - 1] == '/') {
            end = tagEnd;
        } else {
            int depth = 1;
            size_t p = tagEnd + 1;
            while (true) {
                const size_t hit = APacket.find("rdf:Description", p);
                if (hit == std::string::npos)
                    break;
                const char before = APacket[hit - 1];
                if (before == '/') {
                    if (--depth == 0) {
                        end = APacket.find('>', hit);
                        break;
                    }
                } else if (before == '<') {
                    const size_t gt = APacket.find('>', hit);
                    if (gt == std::string::npos || APacket[gt - 1] != '/')
                        ++depth;
                }
                p = hit + 1;
            }
            if (end == std::string::npos)
                break;
        }
        const std::string_view block = std::string_view(APacket).substr(start, end - start + 1);
        pos = end + 1;

        const std::vector<std::string> spaces = DocStepBlockNamespaces(block);
        bool keep = !spaces.empty();
        for (const std::string& uri : spaces) {
            if (!keep)
                break;
            if (DocStepListed(DocStepRebuiltNamespaces, std::size(DocStepRebuiltNamespaces), uri))
                keep = false;
            else if (!DocStepListed(DocStepPredefinedNamespaces, std::size(DocStepPredefinedNamespaces), uri)
                     && std::find(declared.begin(), declared.end(), uri) == declared.end())
                keep = false;
            else if (AExtra.find(uri) != std::string::npos)
                keep = false;
        }
        if (keep) {
            result += "  ";
            result += DocStepFixedPrefixes(std::string(block));
            result += '\n';
        }
    }
    while (!result.empty() && DocStepIsBlankOrControl(result.back()))
        result.pop_back();
    return result;
}

// --- default colour spaces ---

void TConverter::AddDefaultColorSpaces()
{
    const bool rgb = FUseRGB && FOutputCS != "RGB ";
    const bool cmyk = FUseCMYK && FOutputCS != "CMYK";
    if (!rgb && !cmyk)
        return;
    for (TpdfDict* resources : FResList) {
        TpdfDict* spaces = FDoc->ResolveDict(resources->Get("ColorSpace"));
        if (!spaces)
            spaces = static_cast<TpdfDict*>(resources->Put("ColorSpace", std::make_unique<TpdfDict>()));
        if (rgb && !spaces->Has("DefaultRGB"))
            spaces->Put("DefaultRGB", IccColorSpace(3));
        if (cmyk && !spaces->Has("DefaultCMYK"))
            spaces->Put("DefaultCMYK", IccColorSpace(4));
    }
    if (cmyk)
        AddNote("Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden.");
    if (rgb)
        AddNote("Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden.");
}

// --- optional content ---

void TConverter::CollectOrderGroups(TpdfArray* AArray, std::unordered_set<const TpdfDict*>& AGroups,
                                    std::unordered_set<const TpdfArray*>& AEntered, int ADepth)
{
    // Each array is entered once: an /Order that holds itself, or the same sub-array many
    // times, is read in one pass.
    if (!AArray || ADepth > DocStepOrderDepth || !AEntered.insert(AArray).second)
        return;
    for (int i = 0; i < AArray->Count(); ++i) {
        TpdfObject* item = FDoc->Resolve(AArray->Items(i));
        if (auto* list = PdfAs<TpdfArray>(item))
            CollectOrderGroups(list, AGroups, AEntered, ADepth + 1);
        else if (auto* group = PdfAs<TpdfDict>(item))
            AGroups.insert(group);
    }
}

void TConverter::FixOCConfig(TpdfDict* AConfig, const std::string& ABaseName, std::unordered_set<std::string>& AUsedNames,
                             TpdfArray* AGroups)
{
    auto* own = PdfAs<TpdfString>(FDoc->Resolve(AConfig->Get("Name")));
    const std::string ownName = own ? own->AsText() : std::string();
    std::string name = own ? ownName : ABaseName;
    for (int n = 2; AUsedNames.count(name); ++n)
        name = ABaseName + " " + std::to_string(n);
    if (!own || name != ownName)
        AConfig->PutText("Name", name);
    AUsedNames.insert(name);
    AConfig->Remove("AS");
    TpdfArray* order = FDoc->DictArray(AConfig, "Order");
    if (!order || !AGroups)
        return;
    std::unordered_set<const TpdfDict*> listed;
    std::unordered_set<const TpdfArray*> entered;
    CollectOrderGroups(order, listed, entered, 0);
    for (int i = 0; i < AGroups->Count(); ++i) {
        TpdfDict* group = FDoc->ResolveDict(AGroups->Items(i));
        if (group && !listed.count(group))
            order->Add(AGroups->Items(i)->Clone());
    }
}

void TConverter::FixOptionalContent()
{
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* properties = FPart == 1 || !catalog ? nullptr : FDoc->DictDict(catalog, "OCProperties");
    if (!properties)
        return;
    TpdfArray* groups = FDoc->DictArray(properties, "OCGs");
    if (groups)
        for (int i = 0; i < groups->Count(); ++i)
            if (TpdfDict* group = FDoc->ResolveDict(groups->Items(i)); group && !group->Has("Name"))
                group->PutText("Name", "Ebene " + std::to_string(i + 1));
    std::unordered_set<std::string> used;
    TpdfDict* standard = FDoc->DictDict(properties, "D");
    if (!standard)
        standard = static_cast<TpdfDict*>(properties->Put("D", std::make_unique<TpdfDict>()));
    FixOCConfig(standard, "Standard", used, groups);
    if (TpdfArray* configs = FDoc->DictArray(properties, "Configs"))
        for (int i = 0; i < configs->Count(); ++i)
            if (TpdfDict* config = FDoc->ResolveDict(configs->Items(i)))
                FixOCConfig(config, "Konfiguration", used, groups);
}

// --- embedded files ---

bool TConverter::IsPdfAFile(const TBytes& AData)
{
    try {
        std::unique_ptr<TpdfDocument> nested = TpdfDocument::LoadFromBytes(AData);
        TpdfAFlavour flavour;
        if (!PdfADeclaredFlavour(nested.get(), flavour))
            return false;
        return flavour.Part == 1 || flavour.Part == 2 || (FPart == 4 && flavour.Part == 4);
    } catch (const std::exception&) {
        return false;
    }
}

void TConverter::FixFileSpec(TpdfDict* AFileSpec)
{
    TpdfDict* files = AFileSpec ? FDoc->DictDict(AFileSpec, "EF") : nullptr;
    if (!files)
        return;
    if (!AFileSpec->Has("UF"))
        if (auto* f = PdfAs<TpdfString>(FDoc->Resolve(AFileSpec->Get("F"))))
            AFileSpec->PutText("UF", f->AsText());
    auto* uf = PdfAs<TpdfString>(FDoc->Resolve(AFileSpec->Get("UF")));
    const std::string name = uf ? uf->AsText() : std::string("Anhang");
    if (!AFileSpec->Has("F"))
        AFileSpec->PutText("F", name);
    if (!AFileSpec->Has("UF"))
        AFileSpec->PutText("UF", name);
    if (FPart == 3 || FPart == 4) {
        if (!AFileSpec->Has("AFRelationship"))
            AFileSpec->PutName("AFRelationship", "Unspecified");
        TpdfStream* stream = FDoc->ResolveStream(files->Get("F"));
        if (!stream)
            stream = FDoc->ResolveStream(files->Get("UF"));
        if (stream) {
            TpdfDict* dict = stream->Dict();
            if (!PdfIsMimeType(FDoc->ResolveName(dict->Get("Subtype"))))
                dict->PutName("Subtype", PdfMimeTypeOf(name));
            TpdfDict* params = FDoc->DictDict(dict, "Params");
            if (!params)
                params = static_cast<TpdfDict*>(dict->Put("Params", std::make_unique<TpdfDict>()));
            if (!params->Has("ModDate"))
                params->Put("ModDate", TpdfString::FromAscii(PdfEncodeDate(PdfNowUtc())));
        }
    }
    if (FPart == 3) {
        TpdfDict* catalog = FDoc->Catalog();
        TpdfArray* af = FDoc->DictArray(catalog, "AF");
        if (!af)
            af = static_cast<TpdfArray*>(catalog->Put("AF", std::make_unique<TpdfArray>()));
        const int32_t num = FDoc->ObjectNumber(AFileSpec);
        if (num > 0) {
            bool listed = false;
            for (int i = 0; i < af->Count() && !listed; ++i)
                listed = FDoc->ResolveDict(af->Items(i)) == AFileSpec;
            if (!listed)
                af->Add(std::make_unique<TpdfRef>(num, FDoc->Slot(num).Gen));
        }
    }
}

void TConverter::MakeNameTreeValuesIndirect(TpdfDict* ANode, int ADepth)
{
    std::unordered_set<const TpdfDict*> visited;
    MakeNameTreeValuesIndirect(ANode, ADepth, visited);
}

void TConverter::MakeNameTreeValuesIndirect(TpdfDict* ANode, int ADepth, std::unordered_set<const TpdfDict*>& AVisited)
{
    // A node is treated once: a /Kids array naming a node twice, or a node above it,
    // would otherwise double the work on every level.
    if (!ANode || ADepth > DocStepNameTreeDepth || !AVisited.insert(ANode).second)
        return;
    if (TpdfArray* names = FDoc->DictArray(ANode, "Names"))
        for (int i = 1; i < names->Count(); i += 2)
            if (auto* value = PdfAs<TpdfDict>(names->Items(i)))
                names->Put(i, FDoc->AddRef(value->Clone()));
    if (TpdfArray* kids = FDoc->DictArray(ANode, "Kids"))
        for (int i = 0; i < kids->Count(); ++i)
            MakeNameTreeValuesIndirect(FDoc->ResolveDict(kids->Items(i)), ADepth + 1, AVisited);
}

void TConverter::FixEmbeddedFiles()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    const std::string part1Note = "Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine).";
    if (FPart == 1) {
        if (TpdfDict* names = FDoc->DictDict(catalog, "Names"); names && names->Has("EmbeddedFiles")) {
            names->Remove("EmbeddedFiles");
            AddNote(part1Note);
        }
        catalog->Remove("AF");
        const int32_t last = FDoc->MaxObjectNumber();
        for (int32_t num = 1; num <= last; ++num) {
            TpdfObject* object = nullptr;
            try {
                object = FDoc->GetObject(num);
            } catch (const std::exception&) {
                continue;
            }
            if (auto* dict = PdfAs<TpdfDict>(object); dict && dict->Has("EF")) {
                dict->Remove("EF");
                AddNote(part1Note);
            }
        }
        return;
    }
    if (TpdfDict* names = FDoc->DictDict(catalog, "Names"))
        MakeNameTreeValuesIndirect(FDoc->DictDict(names, "EmbeddedFiles"), 0);
    const int pages = FDoc->PageCount();
    for (int p = 0; p < pages; ++p) {
        TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
        for (int i = 0; annots && i < annots->Count(); ++i)
            if (TpdfDict* annot = FDoc->ResolveDict(annots->Items(i)))
                if (PdfAs<TpdfDict>(annot->Get("FS")))
                    annot->Put("FS", FDoc->AddRef(annot->Extract("FS")));
    }
    const bool onlyPdfA = FPart == 2 || (FPart == 4 && FLevel == 0);
    for (const TpdfAttachment& attachment : PdfListAttachments(FDoc)) {
        if (onlyPdfA) {
            TBytes data;
            if (!PdfExtractAttachment(FDoc, attachment.Key, data) || !IsPdfAFile(data)) {
                PdfRemoveAttachment(FDoc, attachment.Key);
                if (FPart == 2)
                    AddNote("Eingebettete Datei \"" + attachment.FileName
                            + "\" entfernt (PDF/A-2 erlaubt nur PDF/A-Dateien; für beliebige Anhänge PDF/A-3 wählen).");
                else
                    AddNote("Eingebettete Datei \"" + attachment.FileName
                            + "\" entfernt (PDF/A-4 erlaubt nur PDF/A-Dateien; für beliebige Anhänge PDF/A-4f wählen).");
                continue;
            }
        }
        FixFileSpec(attachment.FileSpec);
    }
    for (int p = 0; p < pages; ++p) {
        TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
        for (int i = annots ? annots->Count() - 1 : -1; i >= 0; --i) {
            TpdfDict* annot = FDoc->ResolveDict(annots->Items(i));
            if (!annot || FDoc->ResolveName(annot->Get("Subtype")) != "FileAttachment")
                continue;
            TpdfDict* spec = FDoc->DictDict(annot, "FS");
            if (!spec)
                continue;
            if (FPart == 2)
                if (TpdfDict* files = FDoc->DictDict(spec, "EF")) {
                    TpdfStream* stream = FDoc->ResolveStream(files->Get("F"));
                    if (!stream || !IsPdfAFile(FDoc->StreamData(stream))) {
                        annots->Delete(i);
                        AddNote("Dateianhang-Anmerkungen ohne PDF/A-Datei entfernt (PDF/A-2).");
                        continue;
                    }
                }
            FixFileSpec(spec);
        }
    }
    if (FPart == 4 && FLevel == u'F' && PdfListAttachments(FDoc).empty())
        AddNote("PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine.");
}

void TConverter::MoveAnnotFileToAttachments(TpdfDict* AAnnotation)
{
    TpdfDict* spec = AAnnotation ? FDoc->DictDict(AAnnotation, "FS") : nullptr;
    TpdfDict* files = spec ? FDoc->DictDict(spec, "EF") : nullptr;
    if (!files)
        return;
    TpdfStream* stream = FDoc->ResolveStream(files->Get("F"));
    if (!stream)
        stream = FDoc->ResolveStream(files->Get("UF"));
    if (!stream)
        return;
    std::string name = "Anhang";
    if (auto* uf = PdfAs<TpdfString>(FDoc->Resolve(spec->Get("UF"))))
        name = uf->AsText();
    else if (auto* f = PdfAs<TpdfString>(FDoc->Resolve(spec->Get("F"))))
        name = f->AsText();
    std::string mime = FDoc->ResolveName(stream->Dict()->Get("Subtype"));
    if (!PdfIsMimeType(mime))
        mime = PdfMimeTypeOf(name);
    std::string description;
    if (auto* desc = PdfAs<TpdfString>(FDoc->Resolve(spec->Get("Desc"))))
        description = desc->AsText();
    PdfAddAttachment(FDoc, name, FDoc->StreamData(stream), mime, description, afrUnspecified, true);
    AddNote("Datei der Anmerkung \"" + name + "\" als Dokumentanhang übernommen.");
}

// --- structure and language ---

void TConverter::FixStructure()
{
    TpdfDict* catalog = FDoc->Catalog();
    if (!catalog)
        return;
    if (catalog->Has("Lang")) {
        auto* lang = PdfAs<TpdfString>(FDoc->Resolve(catalog->Get("Lang")));
        const std::string text = lang ? lang->AsText() : std::string();
        if (!lang || DocStepLanguage(text, FPart) != text) {
            const std::string fixed = DocStepLanguage(text, FPart);
            if (fixed.empty())
                catalog->Remove("Lang");
            else
                catalog->PutText("Lang", fixed);
            AddNote("Ungültige Sprachangabe korrigiert.");
        }
    }
    TpdfDict* root = FDoc->DictDict(catalog, "StructTreeRoot");
    if (!root) {
        if (FLevel == u'A')
            AddNote("Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. Bitte Stufe B bzw. U wählen "
                    "oder das Dokument vorher taggen.");
        return;
    }
    TpdfDict* mark = FDoc->DictDict(catalog, "MarkInfo");
    if (!mark)
        mark = static_cast<TpdfDict*>(catalog->Put("MarkInfo", std::make_unique<TpdfDict>()));
    mark->PutBool("Marked", true);

    // Type names sorted without regard to case. PDF names are case-sensitive, so two
    // spellings of one type are two types: each needs its own mapping.
    std::map<std::pair<std::string, std::string>, std::string> types;
    const auto foldKey = [](const std::string& AName) {
        std::string key = AName;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return std::make_pair(key, AName);
    };
    std::vector<TpdfObject*> stack;
    if (TpdfObject* kids = root->Get("K"))
        stack.push_back(kids);
    std::unordered_set<const TpdfObject*> visited;
    int taken = 0;
    while (!stack.empty() && taken < DocStepStructItems) {
        TpdfObject* item = stack.back();
        stack.pop_back();
        ++taken;
        if (PdfAs<TpdfRef>(item)) {
            item = FDoc->Resolve(item);
            if (!item || !visited.insert(item).second)
                continue;
        }
        if (auto* list = PdfAs<TpdfArray>(item)) {
            for (int i = 0; i < list->Count(); ++i)
                stack.push_back(list->Items(i));
        } else if (auto* element = PdfAs<TpdfDict>(item)) {
            const std::string type = element->NameValue("Type");
            if (type == "MCR" || type == "OBJR")
                continue;
            if (auto* s = PdfAs<TpdfName>(FDoc->Resolve(element->Get("S"))))
                types.emplace(foldKey(s->Value()), s->Value());
            if (element->Has("Lang")) {
                auto* lang = PdfAs<TpdfString>(FDoc->Resolve(element->Get("Lang")));
                const std::string text = lang ? lang->AsText() : std::string();
                if (!lang || DocStepLanguage(text, FPart) != text) {
                    const std::string fixed = DocStepLanguage(text, FPart);
                    if (fixed.empty())
                        element->Remove("Lang");
                    else
                        element->PutText("Lang", fixed);
                }
            }
            if (TpdfObject* kids = element->Get("K"))
                stack.push_back(kids);
        }
    }
    TpdfDict* roles = FDoc->DictDict(root, "RoleMap");
    for (const auto& [key, type] : types) {
        std::string name = type;
        for (int step = 0; step < DocStepRoleMapSteps && !PdfAListHas(DocStepStandardTypes, name) && roles && roles->Has(name); ++step)
            name = FDoc->ResolveName(roles->Get(name));
        if (PdfAListHas(DocStepStandardTypes, name))
            continue;
        if (!roles)
            roles = static_cast<TpdfDict*>(root->Put("RoleMap", std::make_unique<TpdfDict>()));
        roles->PutName(type, "NonStruct");
        AddNote("Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet.");
    }
}

// --- metadata ---

void TConverter::WriteMetadata()
{
    const std::string kept = PdfAKeptXmpDescriptions(TpdfMetadata::XmpOf(FDoc), FOpt.XmpExtra);
    TpdfMetadata metadata;
    metadata.Load(FDoc);
    metadata.PdfAPart = FPart;
    metadata.PdfAConformance = FLevel ? std::string(1, static_cast<char>(FLevel)) : std::string();
    if (metadata.Producer.empty() && !FOpt.Producer.empty())
        metadata.Producer = FOpt.Producer;
    metadata.XmpExtra = kept;
    if (!FOpt.XmpExtra.empty()) {
        if (!kept.empty())
            metadata.XmpExtra += '\n';
        metadata.XmpExtra += FOpt.XmpExtra;
    }
    metadata.Save(FDoc, true);
    if (FPart != 4)
        return;
    TpdfDict* info = FDoc->InfoDict(false);
    if (!info)
        return;
    TpdfDict* catalog = FDoc->Catalog();
    if (catalog && catalog->Has("PieceInfo")) {
        TpdfObjectPtr modDate = info->Has("ModDate") ? info->Get("ModDate")->Clone() : nullptr;
        info->Clear();
        if (modDate)
            info->Put("ModDate", std::move(modDate));
    } else if (FDoc->Trailer()) {
        FDoc->Trailer()->Remove("Info");
    }
}

}
