// Writing the report file: the document in its member order and the two JSON text forms.

#include "velReport/Storage/ReportStorage.h"

#include "Core/Base64.h"
#include "Core/JsonText.h"
#include "Core/OrderedJson.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velReport {

using json = nlohmann::ordered_json;

namespace {

// A string for the indented form: the quotation mark, the backslash and the five short
// escapes, every other character below U+0020 as \u00XX; everything else as it is.
void VrFileAppendString(std::string& AOut, std::string_view AText)
{
    static const char hex[] = "0123456789ABCDEF";
    AOut += '"';
    // The loop works on single bytes, so the bytes of a multi-byte UTF-8 character go out one
    // after the other, unescaped.
    for (char c : AText) {
        switch (c) {
        case '"': AOut += "\\\""; break;
        case '\\': AOut += "\\\\"; break;
        case '\b': AOut += "\\b"; break;
        case '\t': AOut += "\\t"; break;
        case '\n': AOut += "\\n"; break;
        case '\f': AOut += "\\f"; break;
        case '\r': AOut += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                AOut += "\\u00";
                AOut += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                AOut += hex[static_cast<unsigned char>(c) & 0xF];
            } else
                AOut += c;
        }
    }
    AOut += '"';
}

// Expects a value that is neither object nor array, which VrFileWriteJson ensures. With AAscii the
// string goes to AppendAsciiJsonString, otherwise to VrFileAppendString; the numbers look the same
// in both forms.
void VrFileAppendScalar(std::string& AOut, const json& AValue, bool AAscii)
{
    switch (AValue.type()) {
    case json::value_t::string:
        if (AAscii)
            Velmora::Core::AppendAsciiJsonString(AOut, AValue.get_ref<const std::string&>());
        else
            VrFileAppendString(AOut, AValue.get_ref<const std::string&>());
        break;
    case json::value_t::boolean: AOut += AValue.get<bool>() ? "true" : "false"; break;
    case json::value_t::number_integer: AOut += std::to_string(AValue.get<int64_t>()); break;
    case json::value_t::number_unsigned: AOut += std::to_string(AValue.get<uint64_t>()); break;
    case json::value_t::number_float: {
        double value = AValue.get<double>();
        // JSON has no notation for infinity or NaN, so such a value is written as 0 to keep the
        // document parseable.
        AOut += std::isfinite(value) ? VrFloatToText(value) : "0";
        break;
    }
    // Takes null and also the kinds of value JSON text cannot express, such as binary.
    default: AOut += "null"; break;
    }
}

// Iterative over the nesting, so a deep value cannot exhaust the stack.
void VrFileWriteJson(std::string& AOut, const json& ARoot, bool AIndent, bool AAscii)
{
    // One open container: the next item to write and whether a comma is due before it. The
    // iterators point into the caller's tree, which must stay unchanged while writing.
    struct Frame {
        const json* Container;
        json::const_iterator Next;
        bool First;
    };
    // Writes a scalar or an empty container at once and pushes a frame only for a container with
    // items. It may grow the stack and so move the frames, which makes a reference to a frame
    // invalid after the call.
    auto open = [&](const json& AValue, std::vector<Frame>& AStack) {
        if (!AValue.is_structured()) {
            VrFileAppendScalar(AOut, AValue, AAscii);
            return;
        }
        // Empty containers stay on one line even in the indented form, and the loop below can
        // count on a frame having at least one item.
        if (AValue.empty()) {
            AOut += AValue.is_object() ? "{}" : "[]";
            return;
        }
        AOut += AValue.is_object() ? '{' : '[';
        AStack.push_back({&AValue, AValue.begin(), true});
    };
    std::vector<Frame> stack;
    open(ARoot, stack);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.Next == top.Container->end()) {
            bool isObject = top.Container->is_object();
            stack.pop_back();
            if (AIndent) {
                AOut += '\n';
                // The frame is already popped, so the stack size is the depth of the container
                // being closed. An array directly inside the root closes with size 1 and gets two
                // spaces; the root closes with size 0 and gets none.
                AOut.append(stack.size() * 2, ' ');
            }
            AOut += isObject ? '}' : ']';
            continue;
        }
        if (!top.First)
            AOut += ',';
        top.First = false;
        if (AIndent) {
            AOut += '\n';
            // Here the container's own frame still counts, so its items stand one level deeper
            // than its brackets: two spaces for the members of the root.
            AOut.append(stack.size() * 2, ' ');
        }
        // The frame moves on before the item is written, because opening the item may push a frame
        // and leave "top" dangling. The copied iterator stays usable, and on return to this frame
        // the next item is due.
        json::const_iterator item = top.Next++;
        if (top.Container->is_object()) {
            if (AAscii)
                Velmora::Core::AppendAsciiJsonString(AOut, item.key());
            else
                VrFileAppendString(AOut, item.key());
            AOut += AIndent ? ": " : ":";
        }
        open(*item, stack);
    }
}

// An "ext" value: JSON when the text begins with "[" or "{" and parses, else the text.
json VrFileExtValue(const std::string& AText)
{
    // Only the first character decides whether parsing is tried. The text 12 or true therefore
    // stays a string and does not turn into a number or boolean, and a broken text such as [1 is
    // kept as it stands.
    if (!AText.empty() && (AText[0] == '[' || AText[0] == '{')) {
        json parsed = Velmora::Core::ParseOrderedJson(AText);
        if (!parsed.is_discarded())
            return parsed;
    }
    return json(AText);
}

// Adds the stored ext values that say something beyond the default. Without any, the entry gets no
// "ext" member at all.
void VrFileAddExt(json& AEntry, const TvrElement& AElement, const TvrElement* ADefault)
{
    json ext = json::object();
    for (const std::string& key : AElement.StoredExtKeys()) {
        std::string value = AElement.GetPropertyValue(key);
        // With a default element the test is equality, so a value that was emptied while the
        // default has text is still written, as an empty string. Without a default element, empty
        // values are the ones left out.
        if (ADefault != nullptr ? value == ADefault->GetPropertyValue(key) : value.empty())
            continue;
        ext[key] = VrFileExtValue(value);
    }
    if (!ext.empty())
        AEntry["ext"] = std::move(ext);
}

// The array carries no names, so the order left, top, right, bottom is part of the format. Page
// margins and text padding both use it.
json VrFileMargins(TvrLength ALeft, TvrLength ATop, TvrLength ARight, TvrLength ABottom)
{
    return json::array({ALeft, ATop, ARight, ABottom});
}

// Decides in ObjectToJSON how the rest of an object is written: these four types get "ext", any
// other type key gets "props".
bool VrFileIsBuiltIn(const std::string& AKey)
{
    return AKey == "text" || AKey == "line" || AKey == "rect" || AKey == "image";
}

// The overrides of an inherited element as its "props" member, when it has any.
bool VrFileAddOverrides(json& AEntry, const TvrElement& AElement)
{
    TvrKeyValueList overrides;
    AElement.GetOverrides(overrides);
    // The result tells the caller whether the entry holds more than its head. An entry without
    // overrides is left untouched, so the caller can drop it.
    if (overrides.empty())
        return false;
    json props = json::object();
    for (const auto& [key, value] : overrides)
        props[key] = value;
    AEntry["props"] = std::move(props);
    return true;
}

// The common start of the difference entries. The name is the only thing in it that tells which
// inherited element is meant.
json VrFileInheritedHead(const TvrElement& AElement)
{
    json entry = json::object();
    entry["name"] = AElement.Name();
    entry["inherited"] = true;
    return entry;
}

// Declared ahead because VrFilePageDifference writes a page's own bands in full and stands before
// the definition.
json VrFileBand(const TvrBand& ABand);

// The difference entry of an inherited band; null when it has none.
json VrFileBandDifference(const TvrBand& ABand)
{
    json entry = VrFileInheritedHead(ABand);
    bool changed = VrFileAddOverrides(entry, ABand);
    json objects = json::array();
    // Own objects are written in full, inherited ones only with their overrides. For an unchanged
    // inherited A, an inherited B with an override and an own C the array holds B's difference and
    // then C, so a position in it is not an index in the band.
    for (int i = 0; i < ABand.Count(); ++i) {
        const TvrObject* object = ABand.GetObject(i);
        if (!object->IsInherited())
            objects.push_back(TvrReportStorage::ObjectToJSON(*object));
        else {
            json difference = VrFileInheritedHead(*object);
            if (VrFileAddOverrides(difference, *object))
                objects.push_back(std::move(difference));
        }
    }
    // One own or changed object is enough to keep the band entry, even if the band itself has no
    // overrides. A band with overrides but no such objects is written with an empty "objects"
    // array.
    if (!changed && objects.empty())
        return nullptr;
    entry["objects"] = std::move(objects);
    return entry;
}

// Works like VrFileBandDifference one level up: null means that neither the page nor its bands
// have anything to save, and SaveToJSON then leaves the page out.
json VrFilePageDifference(const TvrPage& APage)
{
    json entry = VrFileInheritedHead(APage);
    bool changed = VrFileAddOverrides(entry, APage);
    json bands = json::array();
    for (int i = 0; i < APage.Count(); ++i) {
        const TvrBand* band = APage.GetBand(i);
        // Only the difference of an inherited band can be null; a band of the page's own is always
        // written, even when it is empty.
        json difference = band->IsInherited() ? VrFileBandDifference(*band) : VrFileBand(*band);
        if (!difference.is_null())
            bands.push_back(std::move(difference));
    }
    if (!changed && bands.empty())
        return nullptr;
    entry["bands"] = std::move(bands);
    return entry;
}

// Writes a band with all its objects in full. Optional texts appear only when they are set, so a
// missing member means an empty text.
json VrFileBand(const TvrBand& ABand)
{
    json entry = json::object();
    entry["name"] = ABand.Name();
    entry["kind"] = VrBandKindKey(ABand.Kind());
    entry["height"] = ABand.Height();
    entry["visible"] = ABand.Visible;
    entry["startNewPage"] = ABand.StartNewPage;
    if (!ABand.DataSource.empty())
        entry["dataSource"] = ABand.DataSource;
    if (!ABand.Condition.empty())
        entry["condition"] = ABand.Condition;
    if (!ABand.Filter.empty())
        entry["filter"] = ABand.Filter;
    entry["allowSplit"] = ABand.AllowSplit;
    if (!ABand.ParentBand.empty())
        entry["parentBand"] = ABand.ParentBand;
    // The two flags are left out at opposite values: a missing "keepTogether" stands for false, a
    // missing "keepWithData" for true.
    if (ABand.KeepTogether)
        entry["keepTogether"] = true;
    if (!ABand.KeepWithData)
        entry["keepWithData"] = false;
    if (!ABand.OnBeforePrint.empty())
        entry["onBeforePrint"] = ABand.OnBeforePrint;
    if (!ABand.OnAfterPrint.empty())
        entry["onAfterPrint"] = ABand.OnAfterPrint;
    // The ext values are compared with those of a new band of the same kind, so the kind must be
    // set before the comparison.
    TvrBand fresh;
    fresh.SetKind(ABand.Kind());
    VrFileAddExt(entry, ABand, &fresh);
    json objects = json::array();
    for (int i = 0; i < ABand.Count(); ++i)
        objects.push_back(TvrReportStorage::ObjectToJSON(*ABand.GetObject(i)));
    entry["objects"] = std::move(objects);
    return entry;
}

// Writes the page and its bands in full. SaveToJSON uses it for pages that are not inherited.
json VrFilePage(const TvrPage& APage)
{
    json entry = json::object();
    entry["name"] = APage.Name();
    entry["paper"] = APage.Paper();
    entry["orientation"] = VrOrientationKey(APage.Orientation());
    entry["width"] = APage.Width();
    entry["height"] = APage.Height();
    entry["margins"] = VrFileMargins(APage.MarginLeft, APage.MarginTop, APage.MarginRight, APage.MarginBottom);
    TvrPage fresh;
    VrFileAddExt(entry, APage, &fresh);
    json bands = json::array();
    for (int i = 0; i < APage.Count(); ++i)
        bands.push_back(VrFileBand(*APage.GetBand(i)));
    entry["bands"] = std::move(bands);
    return entry;
}

// Guards the slot returned by VrStoreSlot. As a local static the mutex is created on first use, in
// a thread-safe way, so it is ready even for calls made during static initialisation.
std::mutex& VrStoreLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared slot without locking, so a caller must hold VrStoreLock for
// as long as it uses the reference.
std::shared_ptr<IvrReportStore>& VrStoreSlot()
{
    static std::shared_ptr<IvrReportStore> store;
    return store;
}

}

std::string VrJsonToIndentedText(const json& AValue)
{
    std::string out;
    VrFileWriteJson(out, AValue, true, false);
    return out;
}

std::string VrJsonToCompactAscii(const json& AValue)
{
    std::string out;
    VrFileWriteJson(out, AValue, false, true);
    return out;
}

std::string VrZlibCompress(std::string_view AData)
{
    // compressBound gives the largest size the result can have, so the buffer is big enough for
    // data that does not shrink. compress2 then replaces "size" with the length really used, and
    // the resize below cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(AData.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(AData.data()),
                  static_cast<uLong>(AData.size()), 9) != Z_OK)
        throw EvrError("Schrift lässt sich nicht komprimieren.");
    out.resize(size);
    return out;
}

// Writes the common members, then those of the class found by dynamic_cast, then "props" or "ext"
// depending on the type key. The class and the key are tested separately: an object derived from
// TvrTextObject with a key of its own gets the text members and "props" as well.
json TvrReportStorage::ObjectToJSON(const TvrObject& AObject)
{
    json entry = json::object();
    const std::string type = AObject.TypeKey();
    entry["type"] = type;
    entry["name"] = AObject.Name();
    entry["left"] = AObject.Left();
    entry["top"] = AObject.Top();
    entry["width"] = AObject.Width();
    entry["height"] = AObject.Height();
    entry["visible"] = AObject.Visible();
    if (!AObject.OnBeforePrint().empty())
        entry["onBeforePrint"] = AObject.OnBeforePrint();
    if (const auto* text = dynamic_cast<const TvrTextObject*>(&AObject)) {
        entry["text"] = text->Text();
        entry["wordWrap"] = text->WordWrap;
        entry["fontFamily"] = text->FontFamily;
        entry["fontSize"] = text->FontSize;
        entry["bold"] = text->Bold;
        entry["italic"] = text->Italic;
        entry["underline"] = text->Underline;
        entry["color"] = VrColorToText(text->Color);
        entry["align"] = VrHAlignKey(text->Align);
        entry["vAlign"] = VrVAlignKey(text->VAlign);
        entry["fillColor"] = VrColorToText(text->FillColor);
        entry["borderSides"] = VrBorderSidesToText(text->BorderSides);
        entry["borderColor"] = VrColorToText(text->BorderColor);
        entry["borderWidth"] = text->BorderWidth;
        entry["borderStyle"] = VrLineStyleKey(text->BorderStyle);
        entry["padding"] = VrFileMargins(text->PaddingLeft, text->PaddingTop, text->PaddingRight, text->PaddingBottom);
        entry["displayFormat"] = text->DisplayFormat;
        entry["canGrow"] = text->CanGrow;
        entry["canShrink"] = text->CanShrink;
        // From here on the text members are written only when they differ from the plain case:
        // left to right, no link, no anchor, no HTML.
        if (text->TextDirection == tdRightToLeft)
            entry["textDirection"] = "rtl";
        if (!text->Hyperlink.empty())
            entry["hyperlink"] = text->Hyperlink;
        if (!text->Anchor.empty())
            entry["anchor"] = text->Anchor;
        if (text->Html)
            entry["html"] = true;
    } else if (const auto* line = dynamic_cast<const TvrLineObject*>(&AObject)) {
        entry["thickness"] = line->Thickness;
        entry["color"] = VrColorToText(line->Color);
        entry["style"] = VrLineStyleKey(line->Style);
    } else if (const auto* image = dynamic_cast<const TvrImageObject*>(&AObject)) {
        entry["imageMode"] = VrImageModeKey(image->Mode);
        entry["imageFile"] = image->FileName();
        entry["fillColor"] = VrColorToText(image->FillColor);
        // The image bytes themselves go into the document, so "imageFile" is only a name beside
        // them.
        entry["image"] = Velmora::Core::Base64Encode(image->Data());
    } else if (const auto* rect = dynamic_cast<const TvrRectObject*>(&AObject)) {
        entry["fillColor"] = VrColorToText(rect->FillColor);
        entry["strokeColor"] = VrColorToText(rect->StrokeColor);
        entry["strokeWidth"] = rect->StrokeWidth;
        entry["strokeStyle"] = VrLineStyleKey(rect->StrokeStyle);
        entry["cornerRadius"] = rect->CornerRadius;
    }
    if (!VrFileIsBuiltIn(type)) {
        // These keys already stand at the top level of the entry; the list keeps them from
        // appearing a second time in "props".
        static const char* const common[] = {"name", "type", "visible", "left", "top", "width", "height", "onBeforePrint"};
        TvrPropertyList rows;
        AObject.GetProperties(rows);
        json props = json::object();
        for (const TvrProperty& row : rows) {
            if (row.Kind == pkReadOnly || row.Kind == pkName || row.Kind == pkEvent)
                continue;
            if (std::find(std::begin(common), std::end(common), row.Key) != std::end(common))
                continue;
            props[row.Key] = row.Value;
        }
        // "props" is written even when it is empty, and the return skips "ext" for these types.
        entry["props"] = std::move(props);
        return entry;
    }
    // The new object used for comparison is a temporary that lives until the end of this full
    // expression, so the pointer is valid throughout the call but must not be kept by it.
    VrFileAddExt(entry, AObject, AObject.NewOfSameClass().get());
    return entry;
}

// Builds the whole document. The JSON type keeps members in the order of insertion, so the order
// of the statements here is the order in the file, and moving one changes the saved text.
json TvrReportStorage::SaveToJSON(const TvrReport& AReport, const std::string& ABaseFolder)
{
    json doc = json::object();
    doc["format"] = "velReport.Report";
    doc["version"] = 7;
    if (!AReport.BaseFile.empty()) {
        // A file path relative to the folder the document goes to; store names as they are.
        std::filesystem::path base(AReport.BaseFile);
        std::string file = AReport.BaseFile;
        // Both paths are compared as text only, without looking at the disk: base /r/base/a and
        // folder /r/out give ../base/a. Symbolic links are not resolved here, so the caller has to
        // pass a folder in the same form as the base path.
        if (!ABaseFolder.empty() && base.is_absolute())
            file = base.lexically_normal().lexically_relative(std::filesystem::path(ABaseFolder).lexically_normal()).string();
        json reference = json::object();
        // The relative form is empty when there is none, for example for an absolute base and a
        // relative folder. The path is then written as it was given.
        reference["file"] = file.empty() ? AReport.BaseFile : file;
        doc["base"] = std::move(reference);
    }
    doc["id"] = AReport.Id();
    doc["title"] = AReport.Title();
    doc["author"] = AReport.Author;
    doc["description"] = AReport.Description;
    doc["script"] = AReport.Script;
    json print = json::object();
    print["printer"] = AReport.PrinterName;
    print["sourceFirst"] = AReport.PaperSourceFirst;
    print["sourceOther"] = AReport.PaperSourceOther;
    print["duplex"] = AReport.PrintDuplex;
    print["copies"] = AReport.PrintCopies;
    doc["print"] = std::move(print);
    json sources = json::array();
    for (const std::string& name : AReport.CsvSourceNames()) {
        // Sources that come from the base report are left out, so the document holds only the
        // report's own.
        if (AReport.IsBaseCsvSource(name))
            continue;
        json source = json::object();
        source["name"] = name;
        source["type"] = "csv";
        source["file"] = AReport.CsvSourceFile(name);
        sources.push_back(std::move(source));
    }
    for (const std::string& name : AReport.SqlSourceNames()) {
        TvrSqlSource sql;
        // Fills "sql" when the name is found; a name without a definition is skipped rather than
        // written with empty members.
        if (!AReport.FindSqlSource(name, sql))
            continue;
        json source = json::object();
        source["name"] = sql.Name;
        source["type"] = "sql";
        source["connection"] = sql.Connection;
        source["sql"] = sql.Sql;
        sources.push_back(std::move(source));
    }
    doc["dataSources"] = std::move(sources);
    json fonts = json::array();
    for (int i = 0; i < AReport.EmbeddedFontCount(); ++i) {
        const TvrEmbeddedFont& font = AReport.EmbeddedFont(i);
        // As with the CSV sources, a font that belongs to the base is not copied into this
        // document.
        if (AReport.IsBaseFont(font.FileName))
            continue;
        json entry = json::object();
        entry["file"] = font.FileName;
        entry["family"] = font.Family;
        entry["compression"] = "zlib";
        // Compression comes first, then Base64, which turns the binary result into text that a
        // JSON string can hold. Reading has to undo the steps in reverse order.
        entry["data"] = Velmora::Core::Base64Encode(VrZlibCompress(font.Data));
        fonts.push_back(std::move(entry));
    }
    doc["fonts"] = std::move(fonts);
    doc["createdUtc"] = AReport.CreatedUtc();
    doc["modifiedUtc"] = AReport.ModifiedUtc();
    json ext = json::object();
    for (const std::string& key : AReport.StoredExtKeys()) {
        std::string value = AReport.GetPropertyValue(key);
        // The report is not compared with a default: only empty values are dropped, the same rule
        // VrFileAddExt follows without a default element.
        if (!value.empty())
            ext[key] = VrFileExtValue(value);
    }
    if (!ext.empty())
        doc["ext"] = std::move(ext);
    json pages = json::array();
    for (int i = 0; i < AReport.PageCount(); ++i) {
        const TvrPage* page = AReport.GetPage(i);
        // Own pages are written in full. An inherited page without changes gives null and does not
        // appear, so "pages" can be shorter than the page count.
        json entry = page->IsInherited() ? VrFilePageDifference(*page) : VrFilePage(*page);
        if (!entry.is_null())
            pages.push_back(std::move(entry));
    }
    doc["pages"] = std::move(pages);
    return doc;
}

std::string TvrReportStorage::SaveToString(const TvrReport& AReport, const std::string& ABaseFolder)
{
    // The JSON writer ends at the last bracket, so the closing line break is added here.
    return VrJsonToIndentedText(SaveToJSON(AReport, ABaseFolder)) + "\n";
}

// Writes to a temporary file beside the target and renames it at the end. If a step fails, an
// existing target keeps its old content and EvrError is thrown.
void TvrReportStorage::SaveToFile(const TvrReport& AReport, const std::string& AFileName)
{
    namespace fs = std::filesystem;
    fs::path target = fs::absolute(AFileName);
    std::error_code error;
    // The error is not checked here: a folder that could not be created shows up when mkstemp
    // fails below.
    fs::create_directories(target.parent_path(), error);
    // Base paths are real paths, so the folder they are made relative to is one too.
    fs::path folder = fs::weakly_canonical(target.parent_path(), error);
    // The text is complete before a file is created, so an exception while building it leaves
    // nothing behind on disk. If the folder could not be resolved, its unresolved path is used.
    std::string text = SaveToString(AReport, error ? target.parent_path().string() : folder.string());
    // The temporary file must lie in the target's folder, because rename cannot move a file to
    // another file system.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the six X in place, so "temp" holds the real name afterwards for rename and
    // unlink. It creates the file with access for the owner only, which is why the mode is set
    // later.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw EvrError("Bericht lässt sich nicht speichern: " + target.string() + " (" + std::strerror(errno) + ")");
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take fewer bytes than asked for, so the loop goes on with the rest. A call
    // interrupted by a signal before writing anything is simply repeated.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The calls that follow can overwrite errno, so the cause is saved for the message. Later
    // steps replace it only when they are the first to fail.
    int savedErrno = errno;
    // The data is forced to disk before the rename, so that the target name does not come to point
    // to content that a power failure could still lose.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // The descriptor is closed even after an earlier failure. An error from close counts too,
    // since some file systems report a failed write only then.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    // Replaces the target in one step: another process opening it sees the old report or the new
    // one, never a half-written file.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw EvrError("Bericht lässt sich nicht speichern: " + target.string() + " (" + std::strerror(savedErrno) + ")");
    }
}

// Writes the objects in full and in the given order, inherited ones too. Null pointers are
// skipped, and an empty list still gives a document with an empty "objects" array.
std::string TvrReportStorage::ObjectsToClipboard(const std::vector<const TvrObject*>& AObjects)
{
    json doc = json::object();
    doc["format"] = "velReport.objects/1";
    json objects = json::array();
    for (const TvrObject* object : AObjects)
        if (object != nullptr)
            objects.push_back(ObjectToJSON(*object));
    doc["objects"] = std::move(objects);
    return VrJsonToCompactAscii(doc);
}

void TvrReportStorage::SaveToStore(const TvrReport& AReport, const std::string& AName)
{
    // The local shared_ptr keeps the store alive during the write, even if another thread calls
    // SetStore meanwhile. The lock is already released by then, so a slow store does not block
    // others.
    std::shared_ptr<IvrReportStore> store = Store();
    if (!store)
        throw EvrError("Es ist keine Berichtsablage gesetzt.");
    store->WriteReport(AName, SaveToString(AReport));
}

// A null pointer removes the store, after which SaveToStore throws.
void TvrReportStorage::SetStore(std::shared_ptr<IvrReportStore> AStore)
{
    std::lock_guard<std::mutex> guard(VrStoreLock());
    VrStoreSlot() = std::move(AStore);
}

// Returns a copy made under the lock, so the caller owns a share and needs no lock to use it. The
// result is null as long as no store is set.
std::shared_ptr<IvrReportStore> TvrReportStorage::Store()
{
    std::lock_guard<std::mutex> guard(VrStoreLock());
    return VrStoreSlot();
}

}
