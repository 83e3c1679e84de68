// Reading the report file: the stopping checks, then the forgiving reading of the
// document's parts, each problem one message line.

#include "velReport/Storage/ReportStorage.h"

#include "velReport/Objects/ModelJson.h"
#include "velReport/Objects/Registry.h"

#include "Core/OrderedJson.h"
#include "Core/Utf8.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace velReport {

using json = nlohmann::ordered_json;

namespace {

// Builds a TvrReport from report JSON given as text, a file or a store entry. All three routes end
// in LoadInternal, which throws while the document as a whole is unusable and afterwards mostly
// notes a problem and carries on with a default or without the part. A document that names a base
// first loads that base through the same route, with AChain carrying the names already visited so
// that a ring is found. Its own entries are then merged into the loaded base by name. ReadPage,
// ReadBand and ReadObject nest in that order, and pasting from the clipboard reuses ReadObject.
constexpr double VrReadMinFontSize = 1;
constexpr double VrReadMaxFontSize = 400;

// The message list is optional. Without one the same repairs and skips happen silently, so no
// reading decision may depend on the list.
void VrReadNote(TvrMessageList* AMessages, const std::string& ALine)
{
    if (AMessages != nullptr)
        AMessages->push_back(ALine);
}

// A member that is a JSON number, read as a length; AFound says whether it was one.
bool VrReadRawLength(const json& AObject, const char* AName, double& AValue)
{
    auto it = AObject.find(AName);
    if (it == AObject.end() || !it->is_number())
        return false;
    // Unsigned has to be asked first, because is_number_integer is also true for unsigned values.
    // Read as int64_t, 18446744073709551615 would turn into -1.
    if (it->is_number_unsigned())
        AValue = static_cast<double>(it->get<uint64_t>());
    else if (it->is_number_integer())
        AValue = static_cast<double>(it->get<int64_t>());
    else
        AValue = it->get<double>();
    return std::isfinite(AValue);
}

// A length member clamped to the range, with a line when it was outside.
TvrLength VrReadLength(const json& AObject, const char* AName, TvrLength ADefault, TvrLength AMin, TvrLength AMax,
                       const std::string& AContext, TvrMessageList* AMessages)
{
    // A missing or non-numeric member yields the default without a line; only a number outside the
    // range is reported.
    double value = 0;
    if (!VrReadRawLength(AObject, AName, value))
        return ADefault;
    // The comparison is made on the double, before rounding, so that a huge value never reaches
    // llround, whose result is undefined outside its range. With AMin 0, a value of -0.4 already
    // counts as outside and gives 0 with a note.
    if (value < static_cast<double>(AMin) || value > static_cast<double>(AMax)) {
        VrReadNote(AMessages, AContext + ": \"" + AName + "\" liegt außerhalb des erlaubten Bereichs und wurde begrenzt.");
        return value < static_cast<double>(AMin) ? AMin : AMax;
    }
    return static_cast<TvrLength>(std::llround(value));
}

TvrColor VrReadColor(const json& AObject, const char* AName, TvrColor ADefault)
{
    TvrColor color = ADefault;
    // A missing member arrives here as empty text. The reset after a failed parse makes the
    // default hold whatever the parser left in the variable.
    if (!VrTryTextToColor(VrJsonText(AObject, AName, ""), color))
        color = ADefault;
    return color;
}

// Four lengths, or false when the member is not exactly four numbers.
bool VrReadFour(const json& AObject, const char* AName, TvrLength AValues[4])
{
    auto it = AObject.find(AName);
    if (it == AObject.end() || !it->is_array() || it->size() != 4)
        return false;
    // Values are collected locally and copied out only when all four are good, so a bad fourth
    // number leaves the caller's array untouched. ReadPage relies on this to keep its default
    // margins. Numbers beyond VrMaxLength are clamped here without a message, unlike in
    // VrReadLength.
    TvrLength values[4];
    for (size_t i = 0; i < 4; ++i) {
        const json& item = (*it)[i];
        if (!item.is_number())
            return false;
        double value = item.is_number_unsigned() ? static_cast<double>(item.get<uint64_t>())
                       : item.is_number_integer() ? static_cast<double>(item.get<int64_t>())
                                                  : item.get<double>();
        if (!std::isfinite(value))
            return false;
        values[i] = static_cast<TvrLength>(std::llround(std::clamp(value, -double(VrMaxLength), double(VrMaxLength))));
    }
    std::copy(values, values + 4, AValues);
    return true;
}

// The setter's value text of a member: compact JSON for arrays and objects, else the
// plain value.
std::string VrReadValueText(const json& AValue)
{
    // Strings come back without quotes, and null becomes empty text, so a null member sets its
    // property to empty instead of being skipped.
    switch (AValue.type()) {
    case json::value_t::string: return AValue.get<std::string>();
    case json::value_t::boolean: return AValue.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return std::to_string(AValue.get<int64_t>());
    case json::value_t::number_unsigned: return std::to_string(AValue.get<uint64_t>());
    case json::value_t::number_float: return VrFloatToText(AValue.get<double>());
    case json::value_t::null: return "";
    default: return VrJsonToCompactAscii(AValue);
    }
}

// Hands each member to the setter (never the interactive entry); failures become lines.
template <typename Setter>
void VrReadApplyPairs(const json& AMembers, const std::string& AContext, TvrMessageList* AMessages, Setter ASet)
{
    if (!AMembers.is_object())
        return;
    // The ordered JSON type keeps the members as written, so the setters run in file order. The
    // try sits inside the loop: a property that throws costs only itself, and the following ones
    // are still applied.
    for (auto it = AMembers.begin(); it != AMembers.end(); ++it) {
        try {
            if (!ASet(it.key(), VrReadValueText(it.value())))
                VrReadNote(AMessages, AContext + ": unbekannte Eigenschaft \"" + it.key() + "\" übersprungen.");
        } catch (const std::exception& e) {
            VrReadNote(AMessages, AContext + ": " + e.what());
        }
    }
}

// The callers run this after the fixed members of an element, so a property in "ext" has the last
// word over a fixed member that sets the same thing.
void VrReadExt(TvrElement& AElement, const json& AEntry, const std::string& AContext, TvrMessageList* AMessages)
{
    auto it = AEntry.find("ext");
    if (it == AEntry.end())
        return;
    VrReadApplyPairs(*it, AContext, AMessages,
                     [&](const std::string& AKey, const std::string& AValue) { return AElement.SetProperty(AKey, AValue); });
}

// The entry's name, or empty (a new one) when the report has it already.
std::string VrReadName(TvrReport& AReport, const json& AEntry, const char* AWhat, TvrMessageList* AMessages)
{
    // The lookup covers the whole report as it stands at this moment. An empty name is passed on
    // to the Add method, and the caller's messages should then use the name the element really
    // received.
    std::string name = VrJsonText(AEntry, "name", "");
    if (!name.empty() && AReport.FindElement(name) != nullptr) {
        VrReadNote(AMessages, "Schlüssel \"" + name + "\" ist im Basisbericht schon vergeben; " + AWhat +
                                  " erhält einen neuen.");
        name.clear();
    }
    return name;
}

// The four built-in types are compared first and exactly, so a registered class cannot take their
// place, and "Text" with a capital goes on to the registry. The nullptr at the end makes
// ReadObject skip the entry with a note.
std::unique_ptr<TvrObject> VrReadNewObject(const std::string& AType)
{
    if (AType == "text")
        return std::make_unique<TvrTextObject>();
    if (AType == "line")
        return std::make_unique<TvrLineObject>();
    if (AType == "rect")
        return std::make_unique<TvrRectObject>();
    if (AType == "image")
        return std::make_unique<TvrImageObject>();
    if (TvrObjectClass cls = TvrObjectRegistry::FindByKey(AType))
        return cls->Create();
    return nullptr;
}

template <typename Enum, typename Parser>
Enum VrReadEnum(const json& AEntry, const char* AName, Enum ACurrent, Parser AParse)
{
    // The parser works on a copy, so when it fails the caller gets ACurrent back, even if the
    // parser has already written to its argument. A missing member is parsed as empty text.
    Enum value = ACurrent;
    if (!AParse(VrJsonText(AEntry, AName, ""), value))
        return ACurrent;
    return value;
}

// Nearly every member is assigned even when the entry lacks it, so the defaults given here replace
// those of the constructor. Font size and padding are the exceptions: they keep the constructed
// value unless the entry holds a usable one. That suits a newly made object, not the patching of
// an inherited one.
void VrReadTextObject(TvrTextObject& AText, const json& AEntry, TvrMessageList* AMessages)
{
    AText.SetText(VrJsonText(AEntry, "text", ""));
    AText.WordWrap = VrJsonBool(AEntry, "wordWrap", true);
    AText.FontFamily = VrJsonText(AEntry, "fontFamily", "Roboto");
    auto size = AEntry.find("fontSize");
    if (size != AEntry.end() && size->is_number()) {
        double value = size->get<double>();
        // Zero and negative sizes are ignored without a line and leave the existing size. Positive
        // ones are clamped and reported: 0.5 becomes 1 and 500 becomes 400.
        if (std::isfinite(value) && value > 0) {
            if (value < VrReadMinFontSize || value > VrReadMaxFontSize) {
                VrReadNote(AMessages, AText.Name() + ": Schriftgröße " + VrFloatToText(value) +
                                          " pt liegt außerhalb von 1 bis 400 pt und wurde begrenzt.");
                value = std::clamp(value, VrReadMinFontSize, VrReadMaxFontSize);
            }
            AText.FontSize = value;
        }
    }
    AText.Bold = VrJsonBool(AEntry, "bold", false);
    AText.Italic = VrJsonBool(AEntry, "italic", false);
    AText.Underline = VrJsonBool(AEntry, "underline", false);
    AText.Color = VrReadColor(AEntry, "color", VrColorBlack);
    AText.Align = VrReadEnum(AEntry, "align", haLeft, VrTryParseHAlign);
    AText.VAlign = VrReadEnum(AEntry, "vAlign", vaCenter, VrTryParseVAlign);
    AText.FillColor = VrReadColor(AEntry, "fillColor", VrColorTransparentWhite);
    TvrBorderSides sides = 0;
    // A failed parse gives no borders at all, not the sides that may have been recognised before
    // the failure.
    AText.BorderSides = VrTryParseBorderSides(VrJsonText(AEntry, "borderSides", ""), sides) ? sides : 0;
    AText.BorderColor = VrReadColor(AEntry, "borderColor", VrColorBlack);
    AText.BorderWidth = VrReadLength(AEntry, "borderWidth", 200, 0, VrMaxLength, AText.Name(), AMessages);
    TvrLineStyle style = lsSolid;
    VrTryParseLineStyle(VrJsonText(AEntry, "borderStyle", "solid"), style);
    AText.BorderStyle = style;
    TvrLength padding[4];
    // The order is left, top, right, bottom. VrReadFour lets negative numbers through, so they are
    // raised to 0 here: [-500, 1000, 0, 0] gives a left padding of 0 and a top padding of 1000.
    if (VrReadFour(AEntry, "padding", padding)) {
        AText.PaddingLeft = std::max<TvrLength>(0, padding[0]);
        AText.PaddingTop = std::max<TvrLength>(0, padding[1]);
        AText.PaddingRight = std::max<TvrLength>(0, padding[2]);
        AText.PaddingBottom = std::max<TvrLength>(0, padding[3]);
    }
    AText.DisplayFormat = VrJsonText(AEntry, "displayFormat", "");
    AText.CanGrow = VrJsonBool(AEntry, "canGrow", false);
    AText.CanShrink = VrJsonBool(AEntry, "canShrink", false);
    AText.TextDirection = Velmora::Core::AsciiEqualsIgnoreCase(VrJsonText(AEntry, "textDirection", ""), "rtl")
                              ? tdRightToLeft
                              : tdLeftToRight;
    AText.Hyperlink = VrJsonText(AEntry, "hyperlink", "");
    AText.Anchor = VrJsonText(AEntry, "anchor", "");
    AText.Html = VrJsonBool(AEntry, "html", false);
}

// Each font passes through Base64, then optional inflating, then EmbedFont. A failure at any of
// these stages is noted and drops that font alone; the rest of the list is still read.
void VrReadFonts(TvrReport& AReport, const json& AFonts, TvrMessageList* AMessages)
{
    if (!AFonts.is_array())
        return;
    for (const json& font : AFonts) {
        if (!font.is_object())
            continue;
        std::string bytes;
        if (!VrTryDecodeBase64(VrJsonText(font, "data", ""), bytes)) {
            VrReadNote(AMessages, "Eingebettete Schrift beschädigt: die Daten sind kein gültiges Base64.");
            continue;
        }
        if (Velmora::Core::AsciiEqualsIgnoreCase(VrJsonText(font, "compression", ""), "zlib")) {
            std::string inflated, error;
            // The limit is enforced during inflating, so a small compressed entry cannot unfold
            // beyond the permitted font size in memory.
            if (!VrZlibInflate(bytes, VrMaxEmbeddedFontSize, inflated, error)) {
                VrReadNote(AMessages, "Eingebettete Schrift beschädigt: " + error);
                continue;
            }
            bytes = std::move(inflated);
        }
        try {
            AReport.EmbedFont(VrJsonText(font, "file", "schrift.ttf"), bytes);
        } catch (const EvrError& e) {
            VrReadNote(AMessages, std::string("Eingebettete Schrift übersprungen: ") + e.what());
        }
    }
}

// Entries of a type other than csv or sql are passed over without a message. An SQL source refused
// with EvrError is noted and the next source is read.
void VrReadSources(TvrReport& AReport, const json& ASources, TvrMessageList* AMessages)
{
    if (!ASources.is_array())
        return;
    for (const json& source : ASources) {
        if (!source.is_object())
            continue;
        std::string type = VrJsonText(source, "type", "");
        std::string name = VrJsonText(source, "name", "");
        if (Velmora::Core::AsciiEqualsIgnoreCase(type, "csv"))
            AReport.AddCsvSource(name, VrJsonText(source, "file", ""));
        else if (Velmora::Core::AsciiEqualsIgnoreCase(type, "sql")) {
            try {
                AReport.AddSqlSource(name, VrJsonText(source, "connection", ""), VrJsonText(source, "sql", ""));
            } catch (const EvrError& e) {
                VrReadNote(AMessages, std::string("SQL-Datenquelle übersprungen: ") + e.what());
            }
        }
    }
}

void VrReadPrint(TvrReport& AReport, const json& APrint, TvrMessageList* AMessages)
{
    if (!APrint.is_object())
        return;
    // Pairs the member name in the file with the property name of the report, because the two
    // differ.
    static const std::pair<const char*, const char*> keys[] = {
        {"printer", "printerName"}, {"sourceFirst", "paperSourceFirst"}, {"sourceOther", "paperSourceOther"}};
    // One try covers the whole block, so the first refused value also ends the settings after it:
    // a rejected "duplex" leaves "copies" as it was. Printer, paper sources and duplex are written
    // even when their member is missing, while "copies" is touched only when present, so a derived
    // report can keep the base's number.
    try {
        for (const auto& [member, property] : keys)
            AReport.SetProperty(property, VrJsonText(APrint, member, ""));
        AReport.SetProperty("duplex", VrJsonText(APrint, "duplex", "none"));
        auto copies = APrint.find("copies");
        if (copies != APrint.end())
            AReport.SetProperty("copies", VrReadValueText(*copies));
    } catch (const EvrError& e) {
        VrReadNote(AMessages, std::string("Druckvorgaben: ") + e.what());
    }
}


// LoadFileInChain compares this with the chain entries that start with "/", before it adds its
// own. Sixteen nested files can therefore be open, and the seventeenth throws.
constexpr size_t VrReadMaxChain = 16;

// The props of a difference entry through the element's setter.
void VrReadApplyDifference(TvrElement& AElement, const json& AEntry, TvrMessageList* AMessages)
{
    // A difference entry lists only what deviates, so properties it does not mention keep the
    // base's value. Only EvrError is turned into a note here; other exceptions end the load,
    // unlike in VrReadApplyPairs.
    auto props = AEntry.find("props");
    if (props == AEntry.end() || !props->is_object())
        return;
    for (auto it = props->begin(); it != props->end(); ++it) {
        try {
            if (!AElement.SetProperty(it.key(), VrReadValueText(it.value())))
                VrReadNote(AMessages, AElement.Name() + ": Eigenschaft \"" + it.key() + "\" unbekannt, übersprungen.");
        } catch (const EvrError& e) {
            VrReadNote(AMessages, AElement.Name() + ": " + e.what());
        }
    }
}

// Only the JSON value true counts. The text "true" or the number 1 makes the entry a new element,
// which is then read in full.
bool VrReadIsInherited(const json& AEntry)
{
    auto it = AEntry.find("inherited");
    return it != AEntry.end() && it->is_boolean() && it->get<bool>();
}

// The cast checks the kind as well as the name: if the name belongs to a band while a page is
// wanted, the result is nullptr and the caller reports the page as missing.
template <typename T> T* VrReadFindNamed(TvrReport& AReport, const json& AEntry)
{
    return dynamic_cast<T*>(AReport.FindElement(VrJsonText(AEntry, "name", "")));
}

// At each of the three levels an entry is either inherited, so its differences go to the existing
// element, or new, so it is read in full into the parent found so far. An unflagged object inside
// an inherited band is thus added to the base's band. Nothing is removed here: base elements the
// document does not mention stay as they are.
void VrReadMergePages(TvrReport& AReport, const json& APages, TvrMessageList* AMessages)
{
    for (const json& pageEntry : APages) {
        if (!pageEntry.is_object())
            continue;
        if (!VrReadIsInherited(pageEntry)) {
            TvrReportStorage::ReadPage(AReport, pageEntry, AMessages);
            continue;
        }
        TvrPage* page = VrReadFindNamed<TvrPage>(AReport, pageEntry);
        // Skipping a missing page also skips everything below its entry, including bands and
        // objects that are new. The same holds for a missing band further down.
        if (page == nullptr) {
            VrReadNote(AMessages, "Seite \"" + VrJsonText(pageEntry, "name", "") +
                                      "\" fehlt im Basisbericht; Abweichungen übersprungen.");
            continue;
        }
        VrReadApplyDifference(*page, pageEntry, AMessages);
        auto bands = pageEntry.find("bands");
        if (bands == pageEntry.end() || !bands->is_array())
            continue;
        for (const json& bandEntry : *bands) {
            if (!bandEntry.is_object())
                continue;
            if (!VrReadIsInherited(bandEntry)) {
                TvrReportStorage::ReadBand(*page, bandEntry, AMessages);
                continue;
            }
            // The search runs over the whole report, not just this page, so the band's name alone
            // decides which band gets the differences and new objects.
            TvrBand* band = VrReadFindNamed<TvrBand>(AReport, bandEntry);
            if (band == nullptr) {
                VrReadNote(AMessages, "Band \"" + VrJsonText(bandEntry, "name", "") +
                                          "\" fehlt im Basisbericht; Abweichungen übersprungen.");
                continue;
            }
            VrReadApplyDifference(*band, bandEntry, AMessages);
            auto objects = bandEntry.find("objects");
            if (objects == bandEntry.end() || !objects->is_array())
                continue;
            for (const json& objectEntry : *objects) {
                if (!objectEntry.is_object())
                    continue;
                if (!VrReadIsInherited(objectEntry)) {
                    TvrReportStorage::ReadObject(*band, objectEntry, AMessages);
                    continue;
                }
                TvrObject* object = VrReadFindNamed<TvrObject>(AReport, objectEntry);
                if (object == nullptr) {
                    VrReadNote(AMessages, "Objekt \"" + VrJsonText(objectEntry, "name", "") +
                                              "\" fehlt im Basisbericht; Abweichungen übersprungen.");
                    continue;
                }
                VrReadApplyDifference(*object, objectEntry, AMessages);
            }
        }
    }
}

// The real path of a file that exists; otherwise the normalised absolute path.
std::string VrReadFullPath(const std::string& AFileName)
{
    // Resolving links gives one file a single spelling, which the ring check depends on, since it
    // compares paths as text. The error_code form reports a missing file without throwing, and the
    // fallback then only tidies the path.
    std::error_code error;
    std::filesystem::path full = std::filesystem::canonical(AFileName, error);
    if (error)
        full = std::filesystem::absolute(AFileName, error).lexically_normal();
    return full.string();
}

// The base report named by the document, marked inherited; nullptr without a base.
std::unique_ptr<TvrReport> VrReadBase(const json& ADoc, TvrMessageList* AMessages, const std::string& ABaseFolder,
                                      std::vector<std::string>& AChain)
{
    auto base = ADoc.find("base");
    if (base == ADoc.end() || !base->is_object())
        return nullptr;
    std::string file = VrJsonText(*base, "file", "");
    if (file.empty())
        return nullptr;
    // When a store is set, the base name is looked up there only, and the file system is not
    // consulted for it.
    if (std::shared_ptr<IvrReportStore> store = TvrReportStorage::Store()) {
        // Lower-casing makes the ring check ignore ASCII case, so "Basis" and "basis" count as one
        // report. The store itself is still asked with the name as written.
        std::string key = Velmora::Core::AsciiLowerCase(file);
        if (std::find(AChain.begin(), AChain.end(), key) != AChain.end())
            throw EvrFormatError("Ringbezug bei der Vererbung: " + file);
        std::string text;
        if (!store->ReadReport(file, text) || Velmora::Core::Trim(text).empty())
            throw EvrFormatError("Basisbericht nicht gefunden: " + file);
        AChain.push_back(key);
        // Everything in the report at this point comes from the base, so it can be marked as a
        // whole. This must happen before LoadInternal adds the derived document's own elements, or
        // those would be marked too.
        std::unique_ptr<TvrReport> report = TvrReportStorage::LoadInternal(text, AMessages, ABaseFolder, AChain);
        report->MarkAllInherited(file);
        return report;
    }
    // A relative base is taken from the folder of the document that names it. If ABaseFolder is
    // empty, the path ends up relative to the current directory.
    std::filesystem::path path(file);
    if (!path.is_absolute())
        path = std::filesystem::path(ABaseFolder) / path;
    std::error_code error;
    std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
    // Checked ahead of the load so that the message says it is the base report that was not found.
    if (!std::filesystem::is_regular_file(full, error))
        throw EvrFormatError("Basisbericht nicht gefunden: " + full);
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFileInChain(full, AMessages, AChain);
    report->MarkAllInherited(VrReadFullPath(full));
    return report;
}

// Yields JSON null for anything that is not an objects document, which serves IsClipboardObjects
// as a plain no and ObjectsFromClipboard as the reason to throw. Looking at the first character
// spares parsing ordinary copied text.
json VrReadClipboardDoc(std::string_view AText)
{
    std::string_view text = Velmora::Core::TrimLeft(AText);
    if (text.empty() || text.front() != '{')
        return nullptr;
    json doc = Velmora::Core::ParseOrderedJson(text);
    if (doc.is_discarded() || !doc.is_object() || VrJsonText(doc, "format", "") != "velReport.objects/1")
        return nullptr;
    return doc;
}
}

// On success AOut holds the complete data; on every failure it is empty and AError says why. The
// input must be exactly one whole zlib stream: a cut-off stream, an oversized result and bytes
// after the end are all refused.
bool VrZlibInflate(std::string_view AData, size_t AMaxSize, std::string& AOut, std::string& AError)
{
    AOut.clear();
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        AError = "zlib lässt sich nicht starten.";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
    stream.avail_in = static_cast<uInt>(AData.size());
    char buffer[65536];
    int status = Z_OK;
    // Output is fetched in pieces of at most 64 KiB until zlib reports the end of the stream. If
    // the input runs out earlier, a further call can make no progress and returns Z_BUF_ERROR, so
    // a truncated or empty input leaves through the error branch instead of looping forever.
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // The text has to be copied before inflateEnd releases the stream's state. Z_BUF_ERROR
            // then gets its own wording, because it means missing input, not damaged data.
            AError = stream.msg != nullptr ? stream.msg : "kein gültiger zlib-Datenstrom";
            if (status == Z_BUF_ERROR)
                AError = "der zlib-Datenstrom ist unvollständig";
            inflateEnd(&stream);
            AOut.clear();
            return false;
        }
        size_t produced = sizeof buffer - stream.avail_out;
        // Tested before appending, so AOut never grows past AMaxSize; a result of exactly that
        // size is accepted. The message shows whole MiB rounded down.
        if (AOut.size() + produced > AMaxSize) {
            AError = "entpackt größer als " + std::to_string(AMaxSize / (1024 * 1024)) + " MiB";
            inflateEnd(&stream);
            AOut.clear();
            return false;
        }
        AOut.append(buffer, produced);
    }
    // Input that zlib has not consumed at the end of the stream is foreign data behind it.
    bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing) {
        AError = "Daten hinter dem zlib-Datenstrom";
        AOut.clear();
        return false;
    }
    return true;
}

// The band owns the new object, and the returned pointer only refers to it. An unknown type is
// noted and gives nullptr, so the other objects of the band are still read.
TvrObject* TvrReportStorage::ReadObject(TvrBand& ABand, const json& AEntry, TvrMessageList* AMessages)
{
    std::string type = VrJsonText(AEntry, "type", "");
    std::unique_ptr<TvrObject> fresh = VrReadNewObject(type);
    if (!fresh) {
        VrReadNote(AMessages, "Objekt \"" + VrJsonText(AEntry, "name", "") + "\" mit unbekanntem Typ \"" + type +
                                  "\" übersprungen.");
        return nullptr;
    }
    // The check for a name already in use needs a report. For a band without a page, or whose
    // owner is not a TvrReport, the entry's name is used as it is.
    TvrReport* report = ABand.Page() != nullptr ? dynamic_cast<TvrReport*>(ABand.Report()) : nullptr;
    std::string name = report != nullptr ? VrReadName(*report, AEntry, "das Objekt", AMessages)
                                         : VrJsonText(AEntry, "name", "");
    TvrObject* object = ABand.AddObject(std::move(fresh), name);
    // Taken after AddObject, because the object may have received a name other than the one in the
    // entry. As a copy it stays the same in all later notes, even if a property changes the name.
    const std::string context = object->Name();
    // C++ does not fix the order in which these four arguments are evaluated, so notes about
    // several clamped bounds may come in any order.
    object->SetBounds(VrReadLength(AEntry, "left", 0, -VrMaxLength, VrMaxLength, context, AMessages),
                      VrReadLength(AEntry, "top", 0, -VrMaxLength, VrMaxLength, context, AMessages),
                      VrReadLength(AEntry, "width", 40000, 0, VrMaxLength, context, AMessages),
                      VrReadLength(AEntry, "height", 6000, 0, VrMaxLength, context, AMessages));
    object->SetVisible(VrJsonBool(AEntry, "visible", true));
    std::string event = VrJsonText(AEntry, "onBeforePrint", "");
    // The handler goes through the setter, whose refusal becomes a note while the object stays.
    // Empty text is not passed on.
    if (!event.empty()) {
        try {
            object->SetProperty("onBeforePrint", event);
        } catch (const EvrError& e) {
            VrReadNote(AMessages, context + ": " + e.what());
        }
    }
    if (auto* text = dynamic_cast<TvrTextObject*>(object))
        VrReadTextObject(*text, AEntry, AMessages);
    else if (auto* line = dynamic_cast<TvrLineObject*>(object)) {
        line->Thickness = VrReadLength(AEntry, "thickness", 300, 0, 20000, context, AMessages);
        line->Color = VrReadColor(AEntry, "color", VrColorBlack);
        TvrLineStyle style = lsSolid;
        VrTryParseLineStyle(VrJsonText(AEntry, "style", "solid"), style);
        line->Style = style;
    } else if (auto* image = dynamic_cast<TvrImageObject*>(object)) {
        image->Mode = VrReadEnum(AEntry, "imageMode", imFit, VrTryParseImageMode);
        image->FillColor = VrReadColor(AEntry, "fillColor", VrColorTransparentWhite);
        std::string encoded = VrJsonText(AEntry, "image", "");
        if (!encoded.empty()) {
            std::string bytes;
            try {
                // Throwing inside the local try sends undecodable Base64 the same way as an image
                // LoadFromBytes refuses: one note naming the object, which remains in the band.
                if (!VrTryDecodeBase64(encoded, bytes))
                    throw EvrError("Die Bilddaten sind kein gültiges Base64.");
                image->LoadFromBytes(bytes, VrJsonText(AEntry, "imageFile", ""));
            } catch (const EvrError& e) {
                VrReadNote(AMessages, "Bild \"" + context + "\": " + e.what());
            }
        }
    } else if (auto* rect = dynamic_cast<TvrRectObject*>(object)) {
        rect->FillColor = VrReadColor(AEntry, "fillColor", VrColorTransparentWhite);
        rect->StrokeColor = VrReadColor(AEntry, "strokeColor", VrColorBlack);
        rect->StrokeWidth = VrReadLength(AEntry, "strokeWidth", 300, 0, 20000, context, AMessages);
        TvrLineStyle style = lsSolid;
        VrTryParseLineStyle(VrJsonText(AEntry, "strokeStyle", "solid"), style);
        rect->StrokeStyle = style;
        rect->CornerRadius = VrReadLength(AEntry, "cornerRadius", 0, 0, 100000, context, AMessages);
    }
    // "props" is read only when the type is a key in the registry; otherwise the member is
    // ignored. "ext" follows, so it wins where both set the same property.
    if (auto props = AEntry.find("props"); props != AEntry.end() && TvrObjectRegistry::FindByKey(type) != nullptr)
        VrReadApplyPairs(*props, context, AMessages, [&](const std::string& AKey, const std::string& AValue) {
            return object->SetProperty(AKey, AValue);
        });
    VrReadExt(*object, AEntry, context, AMessages);
    return object;
}

// Unlike an unknown object type, an unknown band kind throws and ends the whole load, since
// AddBand cannot make a band without a kind.
void TvrReportStorage::ReadBand(TvrPage& APage, const json& AEntry, TvrMessageList* AMessages)
{
    std::string kindText = VrJsonText(AEntry, "kind", "");
    TvrBandKind kind = bkMasterData;
    if (!VrTryParseBandKind(kindText, kind))
        throw EvrFormatError("Band \"" + VrJsonText(AEntry, "name", "") + "\" hat eine unbekannte Art \"" + kindText +
                             "\".");
    TvrReport* report = dynamic_cast<TvrReport*>(APage.Report());
    std::string name = report != nullptr ? VrReadName(*report, AEntry, "das Band", AMessages) : VrJsonText(AEntry, "name", "");
    // The band does not exist yet, so a range note uses the entry's name, or the kind when there
    // is none.
    TvrLength height = VrReadLength(AEntry, "height", 10000, 0, VrMaxLength, name.empty() ? kindText : name, AMessages);
    TvrBand* band = APage.AddBand(kind, height, name);
    band->Visible = VrJsonBool(AEntry, "visible", true);
    // The band's own abilities come before the file: a new-page flag on a kind that cannot start a
    // page is dropped silently. In the same way data source, filter and parent band are read only
    // for kinds that have them.
    band->StartNewPage = band->CanStartNewPage() && VrJsonBool(AEntry, "startNewPage", false);
    if (band->HasDataSource()) {
        band->DataSource = VrJsonText(AEntry, "dataSource", "");
        band->Filter = VrJsonText(AEntry, "filter", "");
    }
    if (kind == bkGroupHeader) {
        band->Condition = VrJsonText(AEntry, "condition", "");
        band->KeepTogether = VrJsonBool(AEntry, "keepTogether", false);
    }
    // Page headers and footers are never splittable, whatever the file says.
    band->AllowSplit = kind != bkPageHeader && kind != bkPageFooter && VrJsonBool(AEntry, "allowSplit", false);
    if (band->HasParentBand())
        band->ParentBand = VrJsonText(AEntry, "parentBand", "");
    band->KeepWithData = VrJsonBool(AEntry, "keepWithData", true);
    band->OnBeforePrint = VrJsonText(AEntry, "onBeforePrint", "");
    band->OnAfterPrint = VrJsonText(AEntry, "onAfterPrint", "");
    VrReadExt(*band, AEntry, band->Name(), AMessages);
    if (auto objects = AEntry.find("objects"); objects != AEntry.end() && objects->is_array())
        for (const json& entry : *objects)
            if (entry.is_object())
                ReadObject(*band, entry, AMessages);
}

void TvrReportStorage::ReadPage(TvrReport& AReport, const json& AEntry, TvrMessageList* AMessages)
{
    TvrPage* page = AReport.AddPage(VrReadName(AReport, AEntry, "die Seite", AMessages));
    // The new page's default margins are saved before they are zeroed below, and they stay in
    // force unless "margins" holds four numbers.
    TvrLength margins[4] = {page->MarginLeft, page->MarginTop, page->MarginRight, page->MarginBottom};
    VrReadFour(AEntry, "margins", margins);
    try {
        // With the margins at 0, SetSize does not meet the default margins of the new page while
        // the size changes; the wanted margins follow once the final size stands. If either call
        // refuses its values, the EvrError becomes a format error naming the page, and the load
        // stops.
        page->MarginLeft = page->MarginTop = page->MarginRight = page->MarginBottom = 0;
        double width = 210000, height = 297000;
        VrReadRawLength(AEntry, "width", width);
        VrReadRawLength(AEntry, "height", height);
        // The clamp only keeps llround within its range: a width of 1e30 becomes 1e12, and SetSize
        // is left to judge it.
        auto asLength = [](double AValue) {
            return static_cast<TvrLength>(std::llround(std::clamp(AValue, -1e12, 1e12)));
        };
        page->SetSize(asLength(width), asLength(height));
        page->SetMargins(margins[0], margins[1], margins[2], margins[3]);
    } catch (const EvrError& e) {
        throw EvrFormatError("Seite \"" + page->Name() + "\": " + e.what());
    }
    // "custom" is the one paper name acted on here. The dimensions come from width and height in
    // any case.
    if (Velmora::Core::AsciiEqualsIgnoreCase(VrJsonText(AEntry, "paper", ""), "custom"))
        page->SetPaperSize("custom", page->Orientation());
    TvrOrientation orientation = orPortrait;
    // Unequal sides already show which way the page lies, as 297000 by 210000 does, so the stored
    // orientation matters only for a square page.
    if (page->Width() == page->Height() && VrTryParseOrientation(VrJsonText(AEntry, "orientation", ""), orientation))
        page->SetOrientation(orientation);
    VrReadExt(*page, AEntry, page->Name(), AMessages);
    if (auto bands = AEntry.find("bands"); bands != AEntry.end() && bands->is_array())
        for (const json& entry : *bands)
            if (entry.is_object())
                ReadBand(*page, entry, AMessages);
}

std::unique_ptr<TvrReport> TvrReportStorage::LoadFromString(std::string_view AText, TvrMessageList* AMessages,
                                                            const std::string& ABaseFolder)
{
    // An empty chain starts an independent load; it fills up only if the document names a base.
    std::vector<std::string> chain;
    return LoadInternal(AText, AMessages, ABaseFolder, chain);
}

std::unique_ptr<TvrReport> TvrReportStorage::LoadInternal(std::string_view AText, TvrMessageList* AMessages,
                                                          const std::string& ABaseFolder, std::vector<std::string>& AChain)
{
    json doc = Velmora::Core::ParseOrderedJson(AText);
    if (doc.is_discarded() || !doc.is_object())
        throw EvrFormatError("Die Reportdatei ist kein gültiges JSON-Objekt.");
    std::string format = VrJsonText(doc, "format", "");
    if (format != "velReport.Report")
        throw EvrFormatError("Unbekanntes Dateiformat \"" + format + "\".");
    auto version = doc.find("version");
    // Version 7.0 written as a decimal number is refused too, since only integers count.
    if (version == doc.end() || !version->is_number_integer())
        throw EvrFormatError("Reportdatei ohne \"version\".");
    // Very large versions are caught while still unsigned. Converted to int64_t first,
    // 18446744073709551615 would become -1 and be reported as invalid instead of too new.
    if (version->is_number_unsigned() && version->get<uint64_t>() > 7)
        throw EvrFormatError("Reportversion " + std::to_string(version->get<uint64_t>()) +
                             " ist neuer als die unterstützte Version 7.");
    int64_t number = version->get<int64_t>();
    if (number > 7)
        throw EvrFormatError("Reportversion " + std::to_string(number) + " ist neuer als die unterstützte Version 7.");
    if (number < 1)
        throw EvrFormatError("Ungültige Reportversion " + std::to_string(number) + ".");

    // The base is loaded only after the format and version checks, so an unusable document opens
    // no other report. A failure in the base also ends this load.
    std::unique_ptr<TvrReport> report = VrReadBase(doc, AMessages, ABaseFolder, AChain);
    const bool derived = report != nullptr;
    if (!derived)
        report = std::make_unique<TvrReport>();
    report->BeginUpdate();
    // The destructor closes the update on every way out, including an exception from ReadPage. It
    // refers to the report itself, not to the unique_ptr, so it still works when the return has
    // already moved the pointer out, and being declared later it runs before the report could be
    // destroyed.
    struct EndBatch {
        TvrReport& Report;
        ~EndBatch() { Report.EndUpdate(); }
    } endBatch {*report};
    // Identity, title, author and description always come from this document and become empty when
    // missing, even over a base. The script differs: without a "script" member the base's script
    // stays.
    report->SetIdentity(VrJsonText(doc, "id", ""), VrJsonText(doc, "createdUtc", ""), VrJsonText(doc, "modifiedUtc", ""));
    report->SetTitle(VrJsonText(doc, "title", ""));
    report->Author = VrJsonText(doc, "author", "");
    report->Description = VrJsonText(doc, "description", "");
    if (doc.contains("script"))
        report->Script = VrJsonText(doc, "script", "");
    if (auto print = doc.find("print"); print != doc.end())
        VrReadPrint(*report, *print, AMessages);
    if (auto ext = doc.find("ext"); ext != doc.end())
        VrReadApplyPairs(*ext, "Bericht", AMessages, [&](const std::string& AKey, const std::string& AValue) {
            return report->SetProperty(AKey, AValue);
        });
    if (auto sources = doc.find("dataSources"); sources != doc.end())
        VrReadSources(*report, *sources, AMessages);
    if (auto fonts = doc.find("fonts"); fonts != doc.end())
        VrReadFonts(*report, *fonts, AMessages);
    if (auto pages = doc.find("pages"); pages != doc.end() && pages->is_array()) {
        // Without a base the "inherited" flag is not consulted, and every page entry that is an
        // object is read in full.
        if (derived)
            VrReadMergePages(*report, *pages, AMessages);
        else
            for (const json& entry : *pages)
                if (entry.is_object())
                    ReadPage(*report, entry, AMessages);
    }
    return report;
}

std::unique_ptr<TvrReport> TvrReportStorage::LoadFromFile(const std::string& AFileName, TvrMessageList* AMessages)
{
    std::vector<std::string> chain;
    return LoadFileInChain(AFileName, AMessages, chain);
}

std::unique_ptr<TvrReport> TvrReportStorage::LoadFileInChain(const std::string& AFileName, TvrMessageList* AMessages,
                                                             std::vector<std::string>& AChain)
{
    // The resolved path is what gets compared and stored, so a file reached through a link is
    // recognised as the same one.
    const std::string full = VrReadFullPath(AFileName);
    if (std::find(AChain.begin(), AChain.end(), full) != AChain.end())
        throw EvrFormatError("Zyklische Vererbung: \"" + std::filesystem::path(full).filename().string() +
                             "\" ist bereits Basis dieses Berichts.");
    if (std::count_if(AChain.begin(), AChain.end(), [](const std::string& AEntry) { return AEntry.rfind('/', 0) == 0; }) >=
        static_cast<std::ptrdiff_t>(VrReadMaxChain))
        throw EvrFormatError("Vererbung zu tief (mehr als 16 Stufen).");
    std::string text;
    if (!VrReadRegularFile(full, VrMaxReportFileSize, text))
        throw EvrFormatError("Reportdatei nicht lesbar: " + full);
    // Removes a UTF-8 byte order mark before parsing. A file holding nothing else becomes empty
    // text, which LoadInternal refuses as not being a JSON object.
    if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    AChain.push_back(full);
    // The file leaves the chain again however its load ends.
    struct ChainEntry {
        std::vector<std::string>& Chain;
        const std::string& Path;
        ~ChainEntry()
        {
            // Searches from the back for this path and removes just that entry, wherever it
            // stands. A reverse iterator's base() points one element further on, hence the
            // std::next to hit the found one.
            auto it = std::find(Chain.rbegin(), Chain.rend(), Path);
            if (it != Chain.rend())
                Chain.erase(std::next(it).base());
        }
    } entry {AChain, full};
    // The folder comes from the resolved path, so a relative base of a linked file is looked for
    // beside the link's target.
    return LoadInternal(text, AMessages, std::filesystem::path(full).parent_path().string(), AChain);
}

std::unique_ptr<TvrReport> TvrReportStorage::NewFromBase(const std::string& ABaseFile, TvrMessageList* AMessages)
{
    // The base is loaded like any report and thus carries the base's own identity. Marking
    // everything as inherited and then calling NewIdentity turns it into a separate derived report
    // that still has no deviations.
    std::unique_ptr<TvrReport> report = LoadFromFile(ABaseFile, AMessages);
    report->MarkAllInherited(VrReadFullPath(ABaseFile));
    report->NewIdentity();
    return report;
}

bool TvrReportStorage::IsClipboardObjects(std::string_view AText) { return !VrReadClipboardDoc(AText).is_null(); }

// The returned pointers refer to objects the band owns. A missing band or object list gives an
// empty result, while text that is no objects document throws, so IsClipboardObjects can be asked
// beforehand.
std::vector<TvrObject*> TvrReportStorage::ObjectsFromClipboard(TvrBand* ABand, std::string_view AText,
                                                               TvrMessageList* AMessages)
{
    std::vector<TvrObject*> result;
    if (ABand == nullptr)
        return result;
    json doc = VrReadClipboardDoc(AText);
    if (doc.is_null())
        throw EvrError("Die Zwischenablage enthält keine velReport-Objekte.");
    auto objects = doc.find("objects");
    if (objects == doc.end() || !objects->is_array())
        return result;
    for (json& entry : *objects) {
        if (!entry.is_object())
            continue;
        // Without its name the pasted object gets a new one, and the note about a name already
        // taken does not appear, so the same text can be pasted repeatedly.
        entry.erase("name");
        int before = ABand->Count();
        ReadObject(*ABand, entry, AMessages);
        // Entries of unknown type leave the count unchanged and are left out of the result. If the
        // band had 3 objects and now has 4, the new one is at index 3.
        if (ABand->Count() == before + 1)
            result.push_back(ABand->GetObject(ABand->Count() - 1));
    }
    return result;
}

std::unique_ptr<TvrReport> TvrReportStorage::LoadFromStore(const std::string& AName, TvrMessageList* AMessages)
{
    std::shared_ptr<IvrReportStore> store = Store();
    if (!store)
        throw EvrError("Es ist keine Berichtsablage gesetzt.");
    std::string text;
    // Blank stored text counts as not saved, the same rule VrReadBase applies to a base from the
    // store.
    if (!store->ReadReport(AName, text) || Velmora::Core::Trim(text).empty())
        throw EvrFormatError("Bericht \"" + AName + "\" ist nicht gespeichert.");
    return LoadFromString(text, AMessages);
}

}
