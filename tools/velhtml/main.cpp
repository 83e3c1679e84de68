// velhtml: the HTML engine from the command line.
//
//   velhtml tree [--light] FILE       prints the tree: one node per line, indented by
//                                     depth, with id, kind, tag, attributes, text and
//                                     source tokens (JSON-escaped strings)
//   velhtml serialize [--light] FILE  writes the tree back as HTML (full fidelity: the
//                                     document's ToHtml; light: the regenerated tree)
//   velhtml styles [--width W] FILE   the cascade: for every element in document order
//                                     one JSON line {"id":node id,"tag":...,"cmp":the
//                                     data-cmp attribute when present, then the resolved
//                                     properties in CSS terms}; W is the viewport width
//                                     in CSS px (default 800)
//   velhtml layout [--width W] FILE   the layout blocks of the file at width W (default
//                                     800), as the viewer builds them: one line per block
//                                     with its box, then its runs and cells (table
//                                     rows: their table, grid and slots)
//   velhtml layout --source-html FILE the light tree written back with the layout's
//                                     source-id markers, as nested HTML carries them
//   velhtml kernel [--width W] FILE   the layout kernel of those blocks at width W: one
//                                     JSON object with the constraint spaces, fragments
//                                     and block-to-fragment map as the scene dump
//                                     writes them
//   velhtml repair [--generic] FILE   the mail markup repair (e-mail profile unless
//                                     --generic) as the mail preparation runs it
//   velhtml fallback FILE             the plain fallback document shown when a mail's
//                                     HTML cannot be prepared
//   velhtml tables [--width W] FILE   the tables of the file's layout at width W (default
//                                     800) as the scene dump writes a table paint item:
//                                     column widths, cell and row rectangles, cell
//                                     records, the solver trace and the row records
//                                     (JSON, two-space indentation)
//   velhtml prepare [--generic] [--width W] FILE
//                                     the whole preparation pipeline: the prepared
//                                     document, and its block and hint counts on stderr
//   velhtml scene [--width W] FILE    the paint items of the file's scene at width W
//                                     (default 800) as JSON, text measured with the
//                                     pinned fonts on the offscreen platform; table
//                                     items carry their solved table (column widths,
//                                     cell and row rects, cell records, solver trace)
//   velhtml render [--width W] [--height H] FILE OUT.png
//                                     the file as the viewer shows a mail: prepared,
//                                     laid out at width W (default 800), painted
//                                     offscreen with the pinned fonts and remote
//                                     content blocked; H cuts the picture (default:
//                                     the whole document)
//   velhtml script [--width W] [--delay MS] [--engine none|internal|N] FILE
//                                     the prepare-time script pass with the engine
//                                     switched on (default: internal, 1200 ms; N a raw
//                                     engine ordinal): Applied, EngineName and
//                                     DiagnosticText lines, then "OutputHtml:" and
//                                     the HTML to continue with
//   velhtml eval [--event NAME] [--type T] [--detail KIND:TEXT] [--let STATEMENT]... EXPR
//                                     evaluates one listener expression: the statements
//                                     run first as binding statements (let, const, var,
//                                     assignments); the event has type T (default
//                                     "input") and a detail of kind undefined, null,
//                                     boolean, number or string. Prints the value's kind,
//                                     its text and its source text, tab-separated, or
//                                     "fails" (exit code 3)
//   velhtml listen [--type T] [--bubbles] [--cancelable] [--detail KIND:TEXT] [--event NAME]
//                  [--options TEXT] BODY
//                                     runs a listener body on a one-node document (an
//                                     input) for one event (default "input", neither
//                                     bubbling nor cancelable) and prints the dispatch
//                                     result as JSON: invocations, flags, validity
//                                     changes and diagnostic
//   velhtml load [--dispatch TYPE@ID[:bubbles][:cancelable]]... FILE
//                                     loads the file's scripts into the event runtime
//                                     as a page with script events on and prints the
//                                     registry and the start-up results as JSON, then
//                                     the result of each trusted dispatch after load
//                                     (ID an element id, "window" or "document")
//   velhtml dump [--width W] [--texts] FILE
//                                     the scene dump of the viewer showing the file as
//                                     render does (JSON, two-space indentation);
//                                     --texts prints instead every text the viewer
//                                     draws, nested cells and nested scenes included,
//                                     one a line, in the order drawn
//
// FILE "-" reads standard input. Exit codes: 0 done, 1 unreadable file, 2 bad usage.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlTokenizer.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Scene/TableSceneDump.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Scene/LayoutKernelJson.h"
#include "HtmlViewer/Script/EventRuntime.h"
#include "HtmlViewer/Script/LoadedScriptDump.h"
#include "HtmlViewer/Script/ScriptBindings.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleDump.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneItemsDump.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"

#include <QApplication>
#include <cstdlib>

using namespace HtmlViewer;

namespace {

const char* KindName(THtmlNodeKind kind)
{
    switch (kind) {
    case hnDocument:
        return "document";
    case hnElement:
        return "element";
    case hnText:
        return "text";
    case hnComment:
        return "comment";
    case hnDoctype:
        return "doctype";
    case hnRawText:
        return "rawtext";
    }
    return "?";
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void PrintTree(const THtmlNode* root, std::ostream& out)
{
    struct TItem {
        const THtmlNode* Node;
        int Depth;
    };
    std::vector<TItem> pending { { root, 0 } };
    while (!pending.empty()) {
        const TItem item = pending.back();
        pending.pop_back();
        const THtmlNode* node = item.Node;
        // A declaration that is no doctype (a processing instruction, CDATA in HTML
        // content, "<!...>") is a comment of the standard's tree, kept as written.
        const bool comment = node->Kind == hnDoctype && !THtmlTokenizer::IsDoctype(node->Text);
        out << std::string(static_cast<size_t>(item.Depth) * 2, ' ') << node->NodeId << ' '
            << (comment ? "comment" : KindName(node->Kind));
        if (node->Kind == hnElement) {
            out << ' ' << node->TagName;
            for (const auto& attribute : node->Attributes)
                out << ' ' << attribute.Name << '=' << Quoted(attribute.Value);
            if (!node->SourceOpenToken().empty())
                out << " open=" << Quoted(node->SourceOpenToken());
            if (!node->SourceCloseToken().empty())
                out << " close=" << Quoted(node->SourceCloseToken());
        } else if (node->Kind != hnDocument) {
            out << ' ' << Quoted(node->Text);
            if (!node->SourceText().empty() && node->SourceText() != node->Text)
                out << " source=" << Quoted(node->SourceText());
        }
        out << '\n';
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], item.Depth + 1 });
    }
}

void PrintStyles(const std::string& html, float width, std::ostream& out)
{
    const auto document = THtmlDomDocument::Parse(html);
    const auto sheet = BuildDocumentStylesheet(html, width);
    THtmlResolvedStyle base = DefaultResolvedStyle();
    base.WidthPx = width;
    THtmlComputedStyleMap map;
    map.Build(document->Root(), base, sheet.get());
    WalkPreOrder(document->Root(), [&](THtmlNode* node) {
        if (!node->IsElement())
            return true;
        THtmlResolvedStyle style;
        map.TryGetStyle(node, base, style);
        out << "{\"id\":" << node->NodeId << ",\"tag\":" << Quoted(node->TagName);
        if (node->Attributes.Has("data-cmp"))
            out << ",\"cmp\":" << Quoted(node->Attributes.Value("data-cmp"));
        for (const std::string& property : StyleDumpProperties())
            out << ',' << Quoted(property) << ':' << Quoted(ComputedCssValue(style, property));
        out << "}\n";
        return true;
    });
}

int Usage();

bool DetailFromText(const std::string& ADetail, HtmlViewer::THtmlViewerDomEventResult& AEvent)
{
    using namespace HtmlViewer;
    const size_t colon = ADetail.find(':');
    const std::string kind = ADetail.substr(0, colon);
    AEvent.DetailText = colon == std::string::npos ? std::string() : ADetail.substr(colon + 1);
    if (kind == "undefined")
        AEvent.DetailKind = hdedUndefined;
    else if (kind == "null")
        AEvent.DetailKind = hdedNull;
    else if (kind == "boolean")
        AEvent.DetailKind = hdedBoolean;
    else if (kind == "number")
        AEvent.DetailKind = hdedNumber;
    else if (kind == "string")
        AEvent.DetailKind = hdedString;
    else
        return false;
    return true;
}

int ListenVerb(const std::vector<std::string>& AArgs)
{
    using namespace HtmlViewer;
    THtmlViewerDomEventResult event;
    event.EventType = "input";
    std::string eventName = "e";
    std::string options;
    std::string body;
    bool haveBody = false;
    for (size_t i = 1; i < AArgs.size(); ++i) {
        const std::string& arg = AArgs[i];
        const bool hasValue = i + 1 < AArgs.size();
        if (arg == "--type" && hasValue)
            event.EventType = AArgs[++i];
        else if (arg == "--event" && hasValue)
            eventName = AArgs[++i];
        else if (arg == "--options" && hasValue)
            options = AArgs[++i];
        else if (arg == "--bubbles")
            event.Bubbles = true;
        else if (arg == "--cancelable")
            event.Cancelable = true;
        else if (arg == "--detail" && hasValue) {
            if (!DetailFromText(AArgs[++i], event))
                return Usage();
        } else if (!haveBody) {
            body = arg;
            haveBody = true;
        } else
            return Usage();
    }
    if (!haveBody)
        return Usage();
    auto document = THtmlDomDocument::Parse("<input id=target>");
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadDocument("<input id=target>", document->Root());
    uint64_t target = 0;
    runtime.TryFindElementNodeId("target", target);
    runtime.AddListener(target, event.EventType, "listener", eventName, body, options, "", 0);
    THtmlViewerDomEventResult result;
    const bool accepted = runtime.DispatchEventCore(event.EventType, target, event.Bubbles, event.Cancelable, false,
        true, event.DetailKind, event.DetailText, result);
    static const char* phases[] = {"capturing", "at-target", "bubbling"};
    auto flag = [](bool AValue) { return AValue ? "true" : "false"; };
    std::cout << "{\"accepted\":" << flag(accepted) << ",\"invocations\":[";
    for (size_t i = 0; i < result.Invocations.size(); ++i)
        std::cout << (i ? "," : "") << "{\"phase\":\"" << phases[result.Invocations[i].Phase]
                  << "\",\"sequence\":" << result.Invocations[i].ListenerSequence
                  << ",\"capture\":" << flag(result.Invocations[i].Capture) << "}";
    std::cout << "],\"defaultPrevented\":" << flag(result.DefaultPrevented)
              << ",\"propagationStopped\":" << flag(result.PropagationStopped)
              << ",\"immediatePropagationStopped\":" << flag(result.ImmediatePropagationStopped)
              << ",\"dispatchReturnValue\":" << flag(result.DispatchReturnValue) << ",\"validity\":[";
    for (size_t i = 0; i < result.CustomValidityChanges.size(); ++i)
        std::cout << (i ? "," : "") << Quoted(result.CustomValidityChanges[i].MessageText);
    std::cout << "],\"diagnostic\":" << Quoted(result.DiagnosticText) << "}\n";
    return 0;
}

int LoadScriptsVerb(const std::vector<std::string>& AArgs)
{
    using namespace HtmlViewer;
    struct TAfterLoadDispatch {
        std::string Type;
        std::string Target;
        bool Bubbles = false;
        bool Cancelable = false;
    };
    std::vector<TAfterLoadDispatch> dispatches;
    std::string file;
    for (size_t i = 1; i < AArgs.size(); ++i) {
        if (AArgs[i] == "--dispatch" && i + 1 < AArgs.size()) {
            const std::string spec = AArgs[++i];
            const size_t at = spec.find('@');
            if (at == std::string::npos || at == 0)
                return Usage();
            TAfterLoadDispatch dispatch;
            dispatch.Type = spec.substr(0, at);
            std::string rest = spec.substr(at + 1);
            for (const char* flag : { ":cancelable", ":bubbles" }) {
                for (size_t found; (found = rest.find(flag)) != std::string::npos;) {
                    (flag[1] == 'b' ? dispatch.Bubbles : dispatch.Cancelable) = true;
                    rest.erase(found, std::string(flag).size());
                }
            }
            dispatch.Target = rest;
            dispatches.push_back(dispatch);
        } else if (file.empty()) {
            file = AArgs[i];
        } else {
            return Usage();
        }
    }
    if (file.empty())
        return Usage();
    std::string html;
    if (file == "-") {
        html.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "velhtml: cannot read " << file << '\n';
            return 1;
        }
        html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml(html);
    std::string state = DumpLoadedScriptState(runtime);
    state.pop_back();
    std::cout << state << ",\"dispatches\":[";
    for (size_t i = 0; i < dispatches.size(); ++i) {
        uint64_t target = 0;
        if (dispatches[i].Target == "window")
            target = WindowNodeId;
        else if (dispatches[i].Target == "document")
            target = runtime.DocumentNodeId();
        else
            runtime.TryFindElementNodeId(dispatches[i].Target, target);
        THtmlViewerDomEventResult result;
        runtime.DispatchEvent(dispatches[i].Type, target, dispatches[i].Bubbles, dispatches[i].Cancelable, result);
        std::cout << (i ? "," : "") << DumpScriptDispatchResult(runtime, result);
    }
    std::cout << "]}\n";
    return 0;
}

int EvalExpressionVerb(const std::vector<std::string>& AArgs)
{
    using namespace HtmlViewer;
    THtmlViewerDomEventResult event;
    event.EventType = "input";
    event.IsTrusted = true;
    std::string eventName = "event";
    std::string statements;
    std::string expression;
    bool haveExpression = false;
    for (size_t i = 1; i < AArgs.size(); ++i) {
        const std::string& arg = AArgs[i];
        const bool hasValue = i + 1 < AArgs.size();
        if (arg == "--event" && hasValue)
            eventName = AArgs[++i];
        else if (arg == "--type" && hasValue)
            event.EventType = AArgs[++i];
        else if (arg == "--let" && hasValue)
            statements += AArgs[++i] + "\n";
        else if (arg == "--detail" && hasValue) {
            if (!DetailFromText(AArgs[++i], event))
                return Usage();
        } else if (!haveExpression) {
            expression = arg;
            haveExpression = true;
        } else
            return Usage();
    }
    if (!haveExpression)
        return Usage();
    TSimpleEventEnvironment environment;
    TScriptWorkBudget budget;
    TScriptEvaluationContext context;
    context.Budget = &budget;
    if (!HoistListenerDeclarations(statements, &environment)) {
        std::cout << "fails\n";
        return 3;
    }
    size_t at = 0;
    std::string statement;
    size_t next = 0;
    while (ReadStatement(statements, at, statement, next)) {
        at = next;
        bool failed = false;
        if (!ExecuteBindingStatement(statement, eventName, event, &environment, failed, &context) || failed) {
            std::cout << "fails\n";
            return 3;
        }
    }
    TSimpleEventValue value;
    if (!EvaluateExpressionValue(expression, eventName, event, &environment, value, &context)) {
        std::cout << "fails\n";
        return 3;
    }
    std::cout << ScriptValueKindName(value.Kind) << '\t' << ValueToText(value) << '\t' << ValueToSourceText(value)
              << '\n';
    return 0;
}

int Usage()
{
    std::cerr << "usage: velhtml tree [--light] FILE\n       velhtml serialize [--light] FILE\n"
                 "       velhtml styles [--width W] FILE\n       velhtml layout [--width W | --source-html] FILE\n"
                 "       velhtml kernel [--width W] FILE\n"
                 "       velhtml repair [--generic] FILE\n       velhtml fallback FILE\n"
                 "       velhtml tables [--width W] FILE\n"
                 "       velhtml prepare [--generic] [--width W] FILE\n"
                 "       velhtml scene [--width W] FILE\n"
                 "       velhtml render [--width W] [--height H] FILE OUT.png\n"
                 "       velhtml script [--width W] [--delay MS] [--engine none|internal|N] FILE\n"
                 "       velhtml eval [--event NAME] [--type T] [--detail KIND:TEXT] [--let STATEMENT]... EXPR\n"
                 "       velhtml listen [--type T] [--bubbles] [--cancelable] [--detail KIND:TEXT] [--event NAME] "
                 "[--options TEXT] BODY\n"
                 "       velhtml load [--dispatch TYPE@ID[:bubbles][:cancelable]]... FILE\n"
                 "       velhtml dump [--width W] [--texts] FILE\n";
    return 2;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::string verb = args[0];
    if (verb == "eval")
        return EvalExpressionVerb(args);
    if (verb == "listen")
        return ListenVerb(args);
    if (verb == "load")
        return LoadScriptsVerb(args);
    bool light = false;
    bool generic = false;
    bool sourceHtml = false;
    bool textsOnly = false;
    float width = 800;
    int height = 0;
    int32_t delayMs = 1200;
    int engine = hjseInternal;
    std::string file;
    std::string output;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--light")
            light = true;
        else if (args[i] == "--generic")
            generic = true;
        else if (args[i] == "--source-html" && verb == "layout")
            sourceHtml = true;
        else if (args[i] == "--texts" && verb == "dump")
            textsOnly = true;
        else if (args[i] == "--width" && i + 1 < args.size()) {
            try {
                width = std::stof(args[++i]);
            } catch (const std::exception&) {
                return Usage();
            }
            if (!(width > 0))
                return Usage();
        }
        else if (args[i] == "--height" && verb == "render" && i + 1 < args.size()) {
            try {
                height = std::stoi(args[++i]);
            } catch (const std::exception&) {
                return Usage();
            }
            if (height <= 0)
                return Usage();
        }
        else if (args[i] == "--delay" && verb == "script" && i + 1 < args.size()) {
            try {
                delayMs = std::stoi(args[++i]);
            } catch (const std::exception&) {
                return Usage();
            }
        }
        else if (args[i] == "--engine" && verb == "script" && i + 1 < args.size()) {
            const std::string name = args[++i];
            if (name == "none")
                engine = hjseNone;
            else if (name == "internal")
                engine = hjseInternal;
            else {
                try {
                    engine = std::stoi(name);
                } catch (const std::exception&) {
                    return Usage();
                }
                if (engine < 0 || engine > 255)
                    return Usage();
            }
        }
        else if (file.empty())
            file = args[i];
        else if (verb == "render" && output.empty())
            output = args[i];
        else
            return Usage();
    }
    if (file.empty() || (verb != "tree" && verb != "serialize" && verb != "styles" && verb != "layout"
                             && verb != "kernel" && verb != "repair" && verb != "fallback" && verb != "prepare"
                             && verb != "tables" && verb != "scene" && verb != "render" && verb != "dump"
                             && verb != "script")
        || (verb == "render" && output.empty()))
        return Usage();

    std::string html;
    if (file == "-") {
        html.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "velhtml: cannot read " << file << '\n';
            return 1;
        }
        html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    if (verb == "repair") {
        std::cout << RepairHtmlMarkup(html, generic);
        return 0;
    }
    if (verb == "prepare") {
        // The whole preparation of a mail (or, with --generic, a page): the prepared
        // document on standard output, its block and hint counts on standard error.
        try {
            THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(width);
            if (generic)
                options.ContentProfile = hvcpGeneric;
            const THtmlPreparedDocument document = PrepareHtmlDocumentWithOptions(html, options);
            std::cout << document.PreparedHtml;
            std::cerr << "blocks=" << document.Blocks.size() << " hints=" << document.PreloadHints.size()
                      << " fallback=" << (document.UsedFallback ? "true" : "false") << '\n';
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (verb == "script") {
        THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(width);
        options.EnableJavaScriptEngine = true;
        options.JavaScriptEngine = static_cast<THtmlViewerJavaScriptEngine>(engine);
        options.JavaScriptDelayMs = delayMs;
        THtmlViewerJavaScriptResult result;
        ApplyJavaScriptRuntime(html, options, result);
        std::cout << "Applied: " << (result.Applied ? "true" : "false") << "\nEngineName: " << result.EngineName
                  << "\nDiagnosticText: " << result.DiagnosticText << "\nOutputHtml:\n"
                  << result.OutputHtml;
        return 0;
    }
    if (verb == "fallback") {
        std::cout << BuildFallbackHtmlDocument(html);
        return 0;
    }
    if (verb == "layout" && sourceHtml) {
        std::cout << SerializeNodeHtml(ParseHtmlTreeLight(html).get());
        return 0;
    }
    if (verb == "layout") {
        try {
            std::cout << DumpLayoutBlocks(*BuildHtmlLayoutCached(html, width));
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (verb == "tables") {
        // Text is measured with the pinned font set, as the viewer measures it.
        UsePinnedFontConfiguration();
        EnsureOffscreenGuiApplication();
        InstallQtTextBackend();
        try {
            std::cout << DumpLayoutSceneTables(*BuildHtmlLayoutCached(html, width), width);
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (verb == "kernel") {
        try {
            THtmlLayoutKernel kernel;
            BuildLayoutKernel(kernel, *BuildHtmlLayoutCached(html, width), width);
            std::cout << LayoutKernelToJsonText(kernel, 1) << '\n';
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (verb == "scene") {
        try {
            UsePinnedFontConfiguration();
            EnsureOffscreenGuiApplication();
            InstallQtTextBackend();
            const auto blocks = BuildHtmlLayoutCached(html, width);
            const THtmlLayoutKernel kernel = BuildLayoutKernel(*blocks, width);
            std::vector<THtmlPaintItem> items;
            const float height = BuildSceneItems(*blocks, width, true, nullptr, kernel, items);
            std::cout << DumpSceneItemsJson(items, height);
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (verb == "render" || verb == "dump") {
        // Widgets need a QApplication, made before anything creates a GUI application.
        UsePinnedFontConfiguration();
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int qtArgc = 1;
        static char qtName[] = "velhtml";
        static char* qtArgv[] = { qtName, nullptr };
        QApplication application(qtArgc, qtArgv);
        InstallQtTextBackend();
        try {
            if (verb == "dump" && textsOnly) {
                for (const std::string& text : MailSceneTextsOffscreen(html, static_cast<int>(width)))
                    std::cout << text << '\n';
                return 0;
            }
            if (verb == "dump") {
                std::cout << DumpMailSceneOffscreen(html, static_cast<int>(width));
                return 0;
            }
            const THtmlBitmap image = RenderMailOffscreen(html, static_cast<int>(width), height);
            if (!image.SavePng(output)) {
                std::cerr << "velhtml: cannot write " << output << '\n';
                return 1;
            }
        } catch (const std::exception& error) {
            std::cerr << "velhtml: " << error.what() << '\n';
            return 1;
        }
        return 0;
    }
    // The dumps go out as they are written: one of a long mail is hundreds of times its
    // size, and held whole (then copied once more) it took more memory than the tree.
    if (verb == "styles") {
        PrintStyles(html, width, std::cout);
        return 0;
    }

    // A light tree stands on its own: light parses run no id counter, so the root and
    // implied elements keep id 0.
    if (light) {
        const auto root = ParseHtmlTreeLight(html);
        if (verb == "tree") {
            PrintTree(root.get(), std::cout);
        } else {
            std::cout << NodeToHtml(root.get());
        }
        return 0;
    }
    const auto document = THtmlDomDocument::Parse(html);
    if (verb == "tree") {
        PrintTree(document->Root(), std::cout);
    } else {
        std::cout << document->ToHtml();
    }
    return 0;
}
