/*
 * Connects a report to its Pascal script. A TvrReportScript wraps the report and its bands and
 * objects in proxies, registers them by name next to a few functions, and compiles the script
 * text. A pass then runs the main block through RunMain, and BeforePrint and AfterPrint call the
 * routines that the elements name. Property rows turn script reads and writes into the elements'
 * own text properties, and two converters carry values between the report and the script. Script
 * failures surface as EvrError with the script position where there is one. CheckScript and
 * EventRoutines build a bridge without running the script.
 */
#include "velReport/Rendering/Script.h"

#include "velReport/Objects/Model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velReport {

using namespace velPascalScript;

namespace {

// Goes to SetMaxSteps in the bridge constructor, next to a time limit.
constexpr int64_t VrScriptStepLimit = 50000000;

TvpsHostValue ScriptHostString(const std::string& AText)
{
    TvpsHostValue v;
    v.Type = VpsHostType(htString);
    v.S = VpsFromUtf8(AText);
    return v;
}

TvpsHostValue ScriptHostBool(bool AValue)
{
    TvpsHostValue v;
    v.Type = VpsHostType(htBool);
    v.I = AValue ? 1 : 0;
    return v;
}

TvpsHostValue ScriptHostFloat(double AValue)
{
    TvpsHostValue v;
    v.Type = VpsHostType(htFloat);
    v.F = AValue;
    return v;
}

TvpsHostValue ScriptHostInt(int64_t AValue)
{
    TvpsHostValue v;
    v.Type = VpsHostType(htInt32);
    v.I = AValue;
    return v;
}

// The cast is unchecked. It holds because the rows and methods that use it belong to
// ScriptElementClass, the class info that TvrScriptElement returns.
TvrScriptElement& ScriptSelf(TvpsObject& AObject) { return static_cast<TvrScriptElement&>(AObject); }

// A property kept as a text row, read and written as a string.
TvpsPropertyInfo ScriptTextRow(const char16_t* AName, std::string AKey)
{
    TvpsPropertyInfo p;
    p.Name = AName;
    p.Type = VpsHostType(htString);
    // The key is captured by copy, since these functions are kept in a static class info and
    // outlive this call.
    p.Read = [AKey](TvpsObject& o) { return ScriptHostString(ScriptSelf(o).GetProp(AKey)); };
    p.Write = [AKey](TvpsObject& o, const TvpsHostValue& v) { ScriptSelf(o).SetProp(AKey, VpsToUtf8(v.S)); };
    return p;
}

// Just the exact text "true" reads as true; writing stores "true" or "false".
TvpsPropertyInfo ScriptBoolRow(const char16_t* AName, std::string AKey)
{
    TvpsPropertyInfo p;
    p.Name = AName;
    p.Type = VpsHostType(htBool);
    p.Read = [AKey](TvpsObject& o) { return ScriptHostBool(ScriptSelf(o).GetProp(AKey) == "true"); };
    p.Write = [AKey](TvpsObject& o, const TvpsHostValue& v) { ScriptSelf(o).SetProp(AKey, v.I != 0 ? "true" : "false"); };
    return p;
}

// Lengths: the row holds whole micrometres, scripts see millimetres.
TvpsPropertyInfo ScriptLengthRow(const char16_t* AName, std::string AKey)
{
    TvpsPropertyInfo p;
    p.Name = AName;
    p.Type = VpsHostType(htFloat);
    p.Read = [AKey](TvpsObject& o) {
        std::string text = ScriptSelf(o).GetProp(AKey);
        int64_t micrometres = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), micrometres);
        // The whole text must be an integer, so an empty value or one with a unit raises an error
        // instead of reading as 0. "12500" gives 12.5.
        if (ec != std::errc() || end != text.data() + text.size())
            throw EvrError("\"" + text + "\" ist keine Länge.");
        return ScriptHostFloat(static_cast<double>(micrometres) / 1000.0);
    };
    p.Write = [AKey](TvpsObject& o, const TvpsHostValue& v) {
        // 12.3456 mm scales to 12345.6 and is stored as "12346". The bound of 9.0e18 stays under
        // the 64-bit limit of about 9.22e18, so the rounded value fits.
        double scaled = v.F * 1000.0;
        // Checked before the conversion, which is undefined for such values.
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
            throw EvrError(ScriptSelf(o).Element().Name() + ": " + VpsToUtf8(VpsFloatToText(v.F)) +
                           " ist keine gültige Länge.");
        ScriptSelf(o).SetProp(AKey, std::to_string(std::llround(scaled)));
    };
    return p;
}

// Built once, on the first call, and shared by all element proxies, bands and objects alike. A
// property whose key the element lacks is still listed and raises an error when used, through
// GetProp or SetProp. The static keeps the address that ClassInfo hands out valid.
const TvpsClassInfo& ScriptElementClass()
{
    static const TvpsClassInfo info = [] {
        TvpsClassInfo c;
        c.Name = u"TvrScriptElement";
        TvpsPropertyInfo name;
        // Name gets no write function here, unlike Text below.
        name.Name = u"Name";
        name.Type = VpsHostType(htString);
        name.Read = [](TvpsObject& o) { return ScriptHostString(ScriptSelf(o).Element().Name()); };
        TvpsPropertyInfo text;
        text.Name = u"Text";
        text.Type = VpsHostType(htString);
        text.Read = [](TvpsObject& o) {
            // Elements that are not text objects read as an empty text, but writing to them is an
            // error.
            auto* t = dynamic_cast<TvrTextObject*>(&ScriptSelf(o).Element());
            return ScriptHostString(t ? t->Text() : std::string());
        };
        text.Write = [](TvpsObject& o, const TvpsHostValue& v) {
            auto* t = dynamic_cast<TvrTextObject*>(&ScriptSelf(o).Element());
            if (!t) throw EvrError(ScriptSelf(o).Element().Name() + " hat keinen Text.");
            t->SetText(VpsToUtf8(v.S));
        };
        TvpsPropertyInfo fontSize;
        fontSize.Name = u"FontSize";
        fontSize.Type = VpsHostType(htFloat);
        fontSize.Read = [](TvpsObject& o) {
            std::string text = ScriptSelf(o).GetProp("fontSize");
            double value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // Same rule as for lengths: a text that is not a number to its last character is
            // refused.
            if (ec != std::errc() || end != text.data() + text.size())
                throw EvrError("\"" + text + "\" ist keine Zahl.");
            return ScriptHostFloat(value);
        };
        fontSize.Write = [](TvpsObject& o, const TvpsHostValue& v) {
            ScriptSelf(o).SetProp("fontSize", VrFloatToText(v.F));
        };
        c.Properties = {name,
                        ScriptBoolRow(u"Visible", "visible"),
                        text,
                        ScriptLengthRow(u"Left", "left"),
                        ScriptLengthRow(u"Top", "top"),
                        ScriptLengthRow(u"Width", "width"),
                        ScriptLengthRow(u"Height", "height"),
                        fontSize,
                        ScriptTextRow(u"FontFamily", "fontFamily"),
                        ScriptBoolRow(u"Bold", "bold"),
                        ScriptBoolRow(u"Italic", "italic"),
                        ScriptBoolRow(u"Underline", "underline"),
                        ScriptTextRow(u"Color", "color"),
                        ScriptTextRow(u"FillColor", "fillColor"),
                        ScriptTextRow(u"DisplayFormat", "displayFormat")};
        // GetProp and SetProp reach a property by its key, which also covers keys that have no
        // property of their own above.
        TvpsMethodInfo getProp;
        getProp.Name = u"GetProp";
        getProp.Params = {{u"AKey", VpsHostType(htString), hpmConst}};
        getProp.ResultType = VpsHostType(htString);
        getProp.Invoke = [](TvpsObject& o, std::vector<TvpsHostValue>& a) {
            return ScriptHostString(ScriptSelf(o).GetProp(VpsToUtf8(a.at(0).S)));
        };
        TvpsMethodInfo setProp;
        setProp.Name = u"SetProp";
        setProp.Params = {{u"AKey", VpsHostType(htString), hpmConst}, {u"AValue", VpsHostType(htString), hpmConst}};
        // No ResultType is set, so the empty value returned here is just a filler.
        setProp.Invoke = [](TvpsObject& o, std::vector<TvpsHostValue>& a) {
            ScriptSelf(o).SetProp(VpsToUtf8(a.at(0).S), VpsToUtf8(a.at(1).S));
            return TvpsHostValue();
        };
        c.Methods = {getProp, setProp};
        return c;
    }();
    return info;
}

const TvpsClassInfo& ScriptReportClass()
{
    static const TvpsClassInfo info = [] {
        TvpsClassInfo c;
        c.Name = u"TvrScriptReport";
        // The lambda captures nothing, so the functions below can keep copies of it for as long as
        // the static info lives. Its cast holds because TvrScriptReport alone returns this class
        // info.
        auto self = [](TvpsObject& o) -> TvrScriptReport& { return static_cast<TvrScriptReport&>(o); };
        TvpsPropertyInfo title;
        title.Name = u"Title";
        title.Type = VpsHostType(htString);
        title.Read = [self](TvpsObject& o) { return ScriptHostString(self(o).FReport.Title()); };
        title.Write = [self](TvpsObject& o, const TvpsHostValue& v) { self(o).FReport.SetTitle(VpsToUtf8(v.S)); };
        TvpsPropertyInfo page;
        // Page and PageCount have no write function and show what SetPage stored last.
        page.Name = u"Page";
        page.Type = VpsHostType(htInt32);
        page.Read = [self](TvpsObject& o) { return ScriptHostInt(self(o).FPage); };
        TvpsPropertyInfo pageCount;
        pageCount.Name = u"PageCount";
        pageCount.Type = VpsHostType(htInt32);
        pageCount.Read = [self](TvpsObject& o) { return ScriptHostInt(self(o).FPageCount); };
        c.Properties = {title, page, pageCount};
        return c;
    }();
    return info;
}

// Bytes up to the space, so tabs and line breaks too, count as blank. The loop variable is
// unsigned because UTF-8 bytes from 0x80 up could be negative as plain char and would then pass as
// blank.
bool ScriptBlank(const std::string& AText)
{
    for (unsigned char ch : AText)
        if (ch > ' ') return false;
    return true;
}

} // namespace

const TvpsClassInfo* TvrScriptElement::ClassInfo() const { return &ScriptElementClass(); }
const TvpsClassInfo* TvrScriptReport::ClassInfo() const { return &ScriptReportClass(); }

// Asks the element for its full property list on each call and takes the first row with exactly
// this key, case included.
std::string TvrScriptElement::GetProp(const std::string& AKey) const
{
    TvrPropertyList rows;
    FElement.GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Key == AKey) return row.Value;
    throw EvrError(FElement.Name() + " hat keine Eigenschaft \"" + AKey + "\".");
}

void TvrScriptElement::SetProp(const std::string& AKey, const std::string& AValue)
{
    // The non-interactive entry: a script is no person at the designer, so a "file:" value
    // reads no local file.
    if (!FElement.SetProperty(AKey, AValue))
        throw EvrError(FElement.Name() + " hat keine Eigenschaft \"" + AKey + "\".");
}

// Decimals cross over as the raw integer, without scaling. Dates become plain day numbers, so a
// date that goes through the script comes back from VrFromScriptValue as a float.
TvpsValue VrToScriptValue(const TvrValue& AValue)
{
    TvpsValue v;
    switch (AValue.Kind) {
    case vkBool: VpsBool(v, AValue.B); break;
    case vkInt: VpsInt(v, AValue.I); break;
    case vkDecimal: VpsCurr(v, AValue.D); break;
    case vkFloat: VpsFloat(v, AValue.F); break;
    case vkString: VpsStr(v, VpsFromUtf8(AValue.S)); break;
    case vkDate: VpsFloat(v, AValue.T); break;
    // Null and kinds not named above leave the value as it was constructed.
    default: break;
    }
    return v;
}

TvrValue VrFromScriptValue(const TvpsValue& AValue)
{
    switch (AValue.Kind) {
    case vskNull: return TvrValue::Null();
    case vskBool: return TvrValue::FromBool(AValue.I != 0);
    case vskInt: return TvrValue::FromInt(AValue.I);
    case vskFloat: return TvrValue::FromFloat(AValue.F);
    case vskCurr: return TvrValue::FromDecimal(AValue.C);
    case vskString: return TvrValue::FromString(VpsToUtf8(AValue.S));
    // Other kinds come back as the text the script engine gives for them.
    default: return TvrValue::FromString(VpsToUtf8(VpsToText(AValue)));
    }
}

// A routine name on a band or object is enough, even when the script text itself is blank; the
// search stops at the first hit.
bool VrReportUsesScript(const TvrReport& AReport)
{
    if (!ScriptBlank(AReport.Script)) return true;
    for (int p = 0; p < AReport.PageCount(); ++p) {
        TvrPage* page = AReport.GetPage(p);
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            if (!band->OnBeforePrint.empty() || !band->OnAfterPrint.empty()) return true;
            for (int o = 0; o < band->Count(); ++o)
                if (!band->GetObject(o)->OnBeforePrint().empty()) return true;
        }
    }
    return false;
}

// The final true makes the constructor compile, so a script with errors throws here, before the
// first page.
TvrBridgeRenderScript::TvrBridgeRenderScript(TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks)
    : FBridge(ACopy, ACallbacks.Value, ACallbacks.Page, ACallbacks.Line, ACallbacks.PageCount, true)
{
}

std::unique_ptr<IvrRenderScript> VrCreateBridgeRenderScript(TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks)
{
    return std::make_unique<TvrBridgeRenderScript>(ACopy, ACallbacks);
}

// The callbacks are stored before the functions that use them are registered, and the script text
// is set and compiled last, when all names are known.
TvrReportScript::TvrReportScript(TvrReport& AReport, TvrScriptValueFunc AValue, TvrScriptIntFunc APage,
                                 TvrScriptIntFunc ALine, TvrScriptIntFunc /*APageCount*/, bool ACompile)
    : FValue(std::move(AValue)), FPage(std::move(APage)), FLine(std::move(ALine))
{
    // Created before it is registered, as the script gets a raw pointer to it; the bridge owns the
    // proxy.
    FReportProxy = std::make_unique<TvrScriptReport>(AReport);
    FScript.SetMaxSteps(VrScriptStepLimit);
    FScript.StartTimeLimit(DefaultTimeLimitMs);
    FScript.RegisterObject(u"Report", FReportProxy.get());
    for (int p = 0; p < AReport.PageCount(); ++p) {
        TvrPage* page = AReport.GetPage(p);
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            // Proxy creates the wrapper on first use. The map holds it through a unique_ptr, so
            // the address given to the script stays the same while the map grows.
            FScript.RegisterObject(VpsFromUtf8(band->Name()), &Proxy(*band));
            for (int o = 0; o < band->Count(); ++o) {
                TvrObject* object = band->GetObject(o);
                FScript.RegisterObject(VpsFromUtf8(object->Name()), &Proxy(*object));
            }
        }
    }
    // The argument is turned into text and evaluated as a report expression through the callback.
    // The lambda captures this, so the bridge must stay at its address while the script can call
    // it.
    FScript.RegisterFunction(u"Value", 1, 1, [this](const TvpsArgs& a) {
        return VrToScriptValue(FValue(VpsToUtf8(VpsToText(a.at(0)))));
    });
    // Asks the callback at the moment of the call, whereas Report.Page shows the number that
    // SetPage stored.
    FScript.RegisterFunction(u"Page", 0, 0, [this](const TvpsArgs&) {
        TvpsValue v;
        VpsInt(v, FPage());
        return v;
    });
    FScript.RegisterFunction(u"Line", 0, 0, [this](const TvpsArgs&) {
        TvpsValue v;
        VpsInt(v, FLine());
        return v;
    });
    // Gives a color text with a fixed FF in front: RGB(255, 128, 0) is "#FFFF8000". Each part is
    // cut to its low eight bits, so 256 becomes 0 and -1 becomes 255. The nine characters and the
    // terminator fit the buffer.
    FScript.RegisterFunction(u"RGB", 3, 3, [](const TvpsArgs& a) {
        char text[16];
        std::snprintf(text, sizeof text, "#FF%02X%02X%02X", static_cast<unsigned>(VpsToInt(a.at(0)) & 0xFF),
                      static_cast<unsigned>(VpsToInt(a.at(1)) & 0xFF), static_cast<unsigned>(VpsToInt(a.at(2)) & 0xFF));
        TvpsValue v;
        VpsStr(v, VpsFromUtf8(text));
        return v;
    });
    FScript.SetScriptText(VpsFromUtf8(AReport.Script));
    // Callers that pass false compile by themselves and can look at the error without an
    // exception.
    if (ACompile && !FScript.Compile()) RaiseReportError("Berichtsskript");
}

TvrReportScript::~TvrReportScript() = default;

TvrScriptElement& TvrReportScript::Proxy(TvrElement& AElement)
{
    auto& slot = FProxies[&AElement];
    if (!slot) {
        slot = std::make_unique<TvrScriptElement>(AElement);
        // Keeps a pointer to the element's own routine name, not a copy, so a later change to the
        // name takes effect. The element must outlive its proxy.
        if (auto* object = dynamic_cast<TvrObject*>(&AElement))
            slot->BeforePrintRoutine = &object->OnBeforePrint();
        else if (auto* band = dynamic_cast<TvrBand*>(&AElement))
            slot->BeforePrintRoutine = &band->OnBeforePrint;
    }
    return *slot;
}

// Always throws, and callers count on it not returning. It reads LastError, so it has to come
// right after the call that failed.
void TvrReportScript::RaiseReportError(const std::string& AContext) const
{
    const TvpsErrorInfo& e = FScript.LastError();
    // A line of 0 or less means the error has no position, and the text then leaves out line and
    // column.
    std::string text = e.Line <= 0 ? AContext + ": Skript: " + VpsToUtf8(e.Message)
                                   : AContext + ": Skript Zeile " + std::to_string(e.Line) + ", Spalte " +
                                         std::to_string(e.Col) + ": " + VpsToUtf8(e.Message);
    if (!e.CallStack.empty()) text += " (" + VpsToUtf8(e.CallStack) + ")";
    throw EvrError(text);
}

// The main block runs on the same script instance that the event calls use later.
void TvrReportScript::RunMain()
{
    if (!FScript.Run()) RaiseReportError("Berichtsskript");
}

void TvrReportScript::CallEvent(const std::string& ARoutine, TvrScriptElement& AProxy, const char* AWhen)
{
    TvrElement& element = AProxy.Element();
    // The routine behind a name is looked up once per bridge: the program does not change
    // during a pass, and a pass makes tens of thousands of event calls.
    auto cached = FRoutineCache.find(ARoutine);
    if (cached == FRoutineCache.end()) {
        TvpsText name = VpsFromUtf8(ARoutine);
        // Stays without a name when no routine fits; that empty entry is cached too and marks the
        // name as unknown below.
        TvpsRoutineInfo match;
        // Names are compared with VpsSameName, the script engine's own rule, and the first match
        // wins.
        for (const TvpsRoutineInfo& r : FScript.Routines())
            if (VpsSameName(r.Name, name)) {
                match = r;
                break;
            }
        cached = FRoutineCache.emplace(ARoutine, std::move(match)).first;
    }
    const TvpsRoutineInfo* found = cached->second.Name.empty() ? nullptr : &cached->second;
    if (!found) throw EvrError(element.Name() + AWhen + ": Die Skriptroutine \"" + ARoutine + "\" gibt es nicht.");
    TvpsArgs args;
    // A routine without parameters is called with none; otherwise the proxy of the printing
    // element is passed as the one argument.
    if (found->ParamCount >= 1) {
        TvpsValue sender;
        VpsObject(sender, &AProxy);
        args.push_back(sender);
    }
    // Required by the call; its content is dropped.
    TvpsValue result;
    // The name as the call starts: the event may rename its element.
    const std::string name = element.Name();
    if (!FScript.TryCallAt(found->Index, args, result)) RaiseReportError(name + AWhen);
}

void TvrReportScript::BeforePrint(TvrElement& AElement)
{
    // Every band and object of the pass has its proxy from the start, which knows where
    // the element keeps its routine; another element gets none made for it here.
    auto known = FProxies.find(&AElement);
    TvrScriptElement* proxy = known != FProxies.end() ? known->second.get() : nullptr;
    if (!proxy) {
        // Elements that are neither object nor band have no routine to call, so they are passed
        // over without an error.
        if (!dynamic_cast<TvrObject*>(&AElement) && !dynamic_cast<TvrBand*>(&AElement)) return;
        proxy = &Proxy(AElement);
    }
    const std::string* routine = proxy->BeforePrintRoutine;
    // An empty name is normal here, since page headers and footers arrive whether or not they name
    // a routine.
    if (!routine || routine->empty()) return;
    CallEvent(*routine, *proxy, " (Vor der Ausgabe)");
}

// Reads the routine name from the band itself, as the proxy keeps just the one for before
// printing.
void TvrReportScript::AfterPrint(TvrBand& ABand)
{
    if (ABand.OnAfterPrint.empty()) return;
    CallEvent(ABand.OnAfterPrint, Proxy(ABand), " (Nach der Ausgabe)");
}

// On false AValue is left untouched, so the null that ResolveName set beforehand stays in place.
bool TvrReportScript::TryGetVariable(const std::string& AName, TvrValue& AValue) const
{
    TvpsValue value;
    if (!FScript.TryGetVariable(VpsFromUtf8(AName), value)) return false;
    AValue = VrFromScriptValue(value);
    return true;
}

// Updates what scripts read as Report.Page and Report.PageCount; the Page function does not use
// these values.
void TvrReportScript::SetPage(int32_t APage, int32_t APageCount)
{
    FReportProxy->FPage = APage;
    FReportProxy->FPageCount = APageCount;
}

// Registers the same names as a real pass, with callbacks that return null or 0, so that names
// resolve as they will when printing. The script is compiled but not run. AError is filled on
// success as well, so the return value decides.
bool TvrReportScript::CheckScript(TvrReport& AReport, TvpsErrorInfo& AError)
{
    TvrReportScript bridge(
        AReport, [](const std::string&) { return TvrValue::Null(); }, [] { return 0; }, [] { return 0; },
        [] { return 0; }, false);
    bool ok = bridge.FScript.Compile();
    AError = bridge.FScript.LastError();
    return ok;
}

std::vector<std::string> TvrReportScript::EventRoutines(TvrReport& AReport)
{
    std::vector<std::string> names;
    if (ScriptBlank(AReport.Script)) return names;
    TvrReportScript bridge(
        AReport, [](const std::string&) { return TvrValue::Null(); }, [] { return 0; }, [] { return 0; },
        [] { return 0; }, false);
    if (bridge.FScript.Compile()) {
        // Offers procedures with no parameter or one, which are the shapes that CallEvent can
        // serve.
        for (const TvpsRoutineInfo& r : bridge.FScript.Routines())
            if (!r.IsFunction && r.ParamCount <= 1) names.push_back(VpsToUtf8(r.Name));
        return names;
    }
    // A script being edited that does not compile yet still offers its procedures.
    size_t start = 0;
    const std::string& text = AReport.Script;
    // The scan goes line by line. From "  Procedure Foo(Sender: TObject);" it cuts the indent,
    // matches the first ten characters in lower case and yields "Foo". Parameters are not looked
    // at here.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t i = 0;
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
        line.erase(0, i);
        // "procedure " with its blank has ten characters, so a shorter line cannot hold it.
        if (line.size() < 10) continue;
        std::string head = line.substr(0, 10);
        for (char& ch : head)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (head != "procedure ") continue;
        std::string rest = line.substr(10);
        size_t b = 0;
        while (b < rest.size() && static_cast<unsigned char>(rest[b]) <= ' ') ++b;
        // The name ends at the first character that is no letter, digit or underscore. The cast
        // matters because isalnum is undefined for negative values.
        size_t e = b;
        while (e < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[e])) || rest[e] == '_')) ++e;
        // A line with the keyword but no name yet, as happens while typing, adds nothing.
        if (e > b) names.push_back(rest.substr(b, e - b));
    }
    return names;
}

} // namespace velReport
