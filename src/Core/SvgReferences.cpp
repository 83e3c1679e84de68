/*
 * Scans an SVG once with a small tag reader of its own, then copies it with the references that
 * may not be followed blanked. The scan keeps a stack of open elements to learn which ids hold a
 * use element, and notes where each href value lies. References are judged only after the scan,
 * since one may name an element further down and the total of use elements is known only then. A
 * bound that is passed ends the scan at once with a refusal.
 */
#include "Core/SvgReferences.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

#include <cctype>
#include <unordered_map>
#include <vector>

namespace Velmora::Core {

namespace {

bool IsSvgNameByte(char AChar)
{
    const auto c = static_cast<unsigned char>(AChar);
    return std::isalnum(c) || c == ':' || c == '_' || c == '-' || c == '.' || c >= 0x80;
}

// Offsets are into ASvg and are noted in ascending order without overlap, which the copying at the
// end depends on.
struct TSvgReference {
    size_t ValueStart = 0; // the quoted value, quotes included
    size_t ValueEnd = 0;
    bool InImage = false;
    bool InUse = false;
    std::string Value; // unquoted, trimmed
};

}

// ASvg must not view AOut's own buffer, which is cleared while ASvg is still to be copied. On a
// refusal AOut is left as it was.
bool StripExternalSvgReferences(std::string_view ASvg, std::string& AOut, std::string& ARefusal)
{
    std::vector<TSvgReference> references;
    std::unordered_map<std::string, bool> targetHoldsUse; // by id
    struct TOpen {
        std::string Name;
        std::string Id;
        size_t UsesBefore = 0;
        size_t Namespaces = 0;
    };
    std::vector<TOpen> open;
    std::unordered_map<std::string, size_t> openByName; // how many of the open elements have each name
    size_t uses = 0;
    size_t namespacesInScope = 0; // declared by the open elements
    // An element holds a use when the count has grown since its start tag: a g with id "a" around
    // one use opens at 0 and closes at 1, so "a" maps to true. An element without an id cannot be
    // a target and is not noted.
    const auto closeElement = [&](const TOpen& AElement) {
        if (!AElement.Id.empty())
            targetHoldsUse.emplace(AElement.Id, uses > AElement.UsesBefore);
    };
    const auto popElement = [&] {
        closeElement(open.back());
        namespacesInScope -= open.back().Namespaces;
        --openByName[open.back().Name];
        open.pop_back();
    };
    size_t at = 0;
    const size_t size = ASvg.size();
    // Without the end mark the rest of the text counts as skipped, which ends the scan.
    const auto skipPast = [&](std::string_view AEnd) {
        const size_t end = ASvg.find(AEnd, at);
        at = end == std::string_view::npos ? size : end + AEnd.size();
    };
    while (at < size) {
        const size_t lt = ASvg.find('<', at);
        if (lt == std::string_view::npos)
            break;
        at = lt + 1;
        if (ASvg.compare(lt, 4, "<!--") == 0) {
            skipPast("-->");
            continue;
        }
        if (ASvg.compare(lt, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
            continue;
        }
        if (at < size && (ASvg[at] == '?' || ASvg[at] == '!')) {
            skipPast(">");
            continue;
        }
        const bool closing = at < size && ASvg[at] == '/';
        if (closing)
            ++at;
        const size_t nameStart = at;
        while (at < size && IsSvgNameByte(ASvg[at]))
            ++at;
        const std::string name = AsciiLowerCase(ASvg.substr(nameStart, at - nameStart));
        if (closing) {
            // Tolerant: closes up to the latest element of that name. Only a name that is
            // open is looked for, so that closing tags of names never opened cost nothing
            // however deep the open elements go.
            const auto found = openByName.find(name);
            // The elements passed over on the way down are the ones then popped, so the search
            // costs no more than the pops: with g, a, b open, a closing g pops b, a and g.
            for (size_t i = found == openByName.end() || found->second == 0 ? 0 : open.size(); i-- > 0;) {
                if (open[i].Name != name)
                    continue;
                while (open.size() > i)
                    popElement();
                break;
            }
            skipPast(">");
            continue;
        }
        if (name.empty())
            continue;
        const std::string local = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
        // UsesBefore is taken before the count goes up, so a use counts as holding one itself and
        // a reference from another use to it is dropped.
        TOpen element { name, {}, uses };
        if (local == "use")
            ++uses;
        bool selfClosing = false;
        size_t attributes = 0;
        // The attributes up to the end of the tag.
        while (at < size) {
            while (at < size && static_cast<unsigned char>(ASvg[at]) <= ' ')
                ++at;
            if (at >= size)
                break;
            if (ASvg[at] == '>') {
                ++at;
                break;
            }
            if (ASvg[at] == '/') {
                selfClosing = at + 1 < size && ASvg[at + 1] == '>';
                ++at;
                continue;
            }
            const size_t attributeStart = at;
            while (at < size && ASvg[at] != '=' && ASvg[at] != '>' && ASvg[at] != '/'
                && static_cast<unsigned char>(ASvg[at]) > ' ')
                ++at;
            const std::string attribute = AsciiLowerCase(ASvg.substr(attributeStart, at - attributeStart));
            // Only a stray '=' gets here with an empty name; without the step over it the loop
            // would never move on.
            if (attribute.empty()) {
                ++at;
                continue;
            }
            if (++attributes > MaxSvgElementAttributes) {
                ARefusal = "an element of more than " + std::to_string(MaxSvgElementAttributes) + " attributes";
                return false;
            }
            if (attribute == "xmlns" || attribute.compare(0, 6, "xmlns:") == 0) {
                ++element.Namespaces;
                // The element's own declarations are added to those in scope because it is not on
                // the stack yet; with 60 in scope its fifth is refused.
                if (namespacesInScope + element.Namespaces > MaxSvgNamespacesInScope) {
                    ARefusal = "more than " + std::to_string(MaxSvgNamespacesInScope) + " namespace declarations in scope";
                    return false;
                }
            }
            size_t look = at;
            while (look < size && static_cast<unsigned char>(ASvg[look]) <= ' ')
                ++look;
            if (look >= size || ASvg[look] != '=')
                continue;
            at = look + 1;
            while (at < size && static_cast<unsigned char>(ASvg[at]) <= ' ')
                ++at;
            size_t valueStart = at;
            size_t valueEnd = at;
            std::string_view value;
            if (at < size && (ASvg[at] == '"' || ASvg[at] == '\'')) {
                const size_t end = ASvg.find(ASvg[at], at + 1);
                valueEnd = end == std::string_view::npos ? size : end + 1;
                value = ASvg.substr(at + 1, (end == std::string_view::npos ? size : end) - at - 1);
            } else {
                while (valueEnd < size && ASvg[valueEnd] != '>' && static_cast<unsigned char>(ASvg[valueEnd]) > ' ')
                    ++valueEnd;
                value = ASvg.substr(valueStart, valueEnd - valueStart);
            }
            at = valueEnd;
            if (attribute == "id")
                element.Id = std::string(Trim(value));
            else if (attribute == "href" || (attribute.size() > 5 && attribute.compare(attribute.size() - 5, 5, ":href") == 0))
                references.push_back({ valueStart, valueEnd, local == "image", local == "use", std::string(Trim(value)) });
        }
        // A self-closing element never goes on the stack, so it adds nothing to the depth or to
        // the namespaces in scope.
        if (selfClosing) {
            closeElement(element);
        } else {
            if (open.size() >= MaxSvgNestingDepth) {
                ARefusal = "elements nested more than " + std::to_string(MaxSvgNestingDepth) + " deep";
                return false;
            }
            namespacesInScope += element.Namespaces;
            ++openByName[element.Name];
            open.push_back(std::move(element));
        }
    }
    // Elements never closed end with the text; their ids must be noted before the references are
    // judged.
    while (!open.empty())
        popElement();
    CountScanWork(size);
    std::string& out = AOut;
    out.clear();
    out.reserve(size);
    size_t copied = 0;
    for (const TSvgReference& reference : references) {
        const bool data = AsciiStartsWithIgnoreCase(reference.Value, "data:");
        bool keep = data;
        if (!keep && !reference.InImage && reference.Value.size() > 1 && reference.Value[0] == '#') {
            keep = true;
            if (reference.InUse) {
                const auto target = targetHoldsUse.find(reference.Value.substr(1));
                // A target id that was not found drops the reference, and one use above the limit
                // drops the "#id" references of all use elements.
                keep = uses <= MaxSvgUseElements && target != targetHoldsUse.end() && !target->second;
            }
        }
        if (keep)
            continue;
        // The value goes but the attribute stays: href="#a" becomes href="" and the tag keeps its
        // form.
        out.append(ASvg.substr(copied, reference.ValueStart - copied));
        out.append("\"\"");
        copied = reference.ValueEnd;
    }
    out.append(ASvg.substr(copied));
    return true;
}

}
