#include "Infrastructure/Ews/EwsXml.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <charconv>
#include <vector>

namespace Velmora::Infrastructure {

using Core::AsciiEqualsIgnoreCase;
using Core::Trim;

std::string XmlEscape(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() + AText.size() / 8);
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

bool ReadDigits(std::string_view AText, size_t& APos, size_t ACount, int& AValue)
{
    if (APos + ACount > AText.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < ACount; ++i) {
        char c = AText[APos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    APos += ACount;
    AValue = value;
    return true;
}

}

Core::TDateTime ParseEwsDateTime(std::string_view AText)
{
    std::string_view text = Trim(AText);
    if (text.empty())
        return {};
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, month)
        || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, day))
        return {};
    int64_t offsetMinutes = 0;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' || !ReadDigits(text, pos, 2, minute))
            return {};
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!ReadDigits(text, pos, 2, second))
                return {};
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                size_t start = pos;
                int scale = 100;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    ms += (text[pos] - '0') * scale;
                    scale /= 10;
                    ++pos;
                }
                if (pos == start)
                    return {};
            }
        }
        if (pos < text.size()) {
            char zone = text[pos];
            if (zone == 'Z' || zone == 'z') {
                ++pos;
            } else if (zone == '+' || zone == '-') {
                ++pos;
                int zh = 0, zm = 0;
                if (!ReadDigits(text, pos, 2, zh))
                    return {};
                if (pos < text.size() && text[pos] == ':')
                    ++pos;
                if (pos < text.size() && !ReadDigits(text, pos, 2, zm))
                    return {};
                offsetMinutes = (zh * 60 + zm) * (zone == '-' ? -1 : 1);
            }
        }
    }
    if (pos != text.size())
        return {};
    try {
        return Core::TDateTime::Encode(year, month, day, hour, minute, second, ms).AddMinutes(-offsetMinutes);
    } catch (const Core::Exception&) {
        return {};
    }
}

bool ParseEwsBool(std::string_view AText)
{
    std::string_view text = Trim(AText);
    return AsciiEqualsIgnoreCase(text, "true") || text == "1";
}

bool ParseEwsInt32(std::string_view AText, int32_t& AValue)
{
    std::string_view text = Trim(AText);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    AValue = value;
    return true;
}

Domain::TMailPriority ParseEwsImportance(std::string_view AText)
{
    std::string_view text = Trim(AText);
    if (AsciiEqualsIgnoreCase(text, "High"))
        return Domain::mpHigh;
    if (AsciiEqualsIgnoreCase(text, "Low"))
        return Domain::mpLow;
    return Domain::mpNormal;
}

void CheckEwsResponse(std::string_view AResponseText, std::string_view ALabel)
{
    TEwsXmlDocument document = LoadEwsXml(AResponseText);
    pugi::xml_node codeNode = FindXmlElement(*document, "ResponseCode");
    std::string code = codeNode ? EwsElementText(codeNode) : std::string();
    if (codeNode && AsciiEqualsIgnoreCase(code, "NoError"))
        return;
    std::string message = EwsChildText(*document, "MessageText");
    std::string field = EwsAttributeText(FindXmlElement(*document, "FieldURI"), "FieldURI");
    if (!field.empty()) {
        if (!message.empty())
            message += ' ';
        message += "[Eigenschaft: " + field + "]";
    }
    if (!message.empty())
        throw Core::EInvalidOperation(Core::FormatMessage("Exchange: %s fehlgeschlagen (%s): %s", {ALabel, code, message}));
    throw Core::EInvalidOperation(Core::FormatMessage("Exchange: %s fehlgeschlagen (%s).", {ALabel, code}));
}

std::string ReadCreatedFolderId(std::string_view AResponseText, std::string_view ALabel)
{
    CheckEwsResponse(AResponseText, ALabel);
    TEwsXmlDocument document = LoadEwsXml(AResponseText);
    std::string id = EwsAttributeText(FindXmlElement(*document, "FolderId"), "Id");
    if (id.empty())
        throw Core::EInvalidOperation(Core::FormatMessage("Exchange: %s lieferte keine Ordnerkennung.", {ALabel}));
    return id;
}

std::string SharedFolderSpecifier(std::string_view AMailbox, std::string_view AFolder)
{
    std::string_view mailbox = Trim(AMailbox);
    if (mailbox.empty())
        return std::string(Trim(AFolder));
    return "ews-shared:" + Core::AsciiLowerCase(mailbox) + "|" + Core::AsciiLowerCase(Trim(AFolder));
}

bool IsEwsServerFolderId(std::string_view ATrimmedReference)
{
    return ATrimmedReference.find('=') != std::string_view::npos || Core::CodePointCount(ATrimmedReference) > 64;
}

std::string EwsFolderIdXml(std::string_view AReference)
{
    std::string_view reference = Trim(AReference);
    constexpr std::string_view sharedPrefix = "ews-shared:";
    if (Core::AsciiStartsWithIgnoreCase(reference, sharedPrefix)) {
        std::string_view rest = reference.substr(sharedPrefix.size());
        size_t bar = rest.find('|');
        if (bar == std::string_view::npos || bar == 0)
            throw Core::EArgumentException("Ungültige freigegebene EWS-Ordnerkennung.");
        std::string mailbox(Trim(rest.substr(0, bar)));
        std::string folder(Trim(rest.substr(bar + 1)));
        return "<t:DistinguishedFolderId Id=\"" + XmlEscape(folder) + "\"><t:Mailbox><t:EmailAddress>" + XmlEscape(mailbox)
            + "</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId>";
    }
    if (IsEwsServerFolderId(reference))
        return "<t:FolderId Id=\"" + XmlEscape(reference) + "\" />";
    return "<t:DistinguishedFolderId Id=\"" + XmlEscape(reference) + "\" />";
}

namespace {

// Splits at "," outside double quotes; a quoted part keeps its text without the quotes,
// so a display name with a comma stays with the address that follows it.
std::vector<std::string> SplitRecipientEntries(std::string_view AText)
{
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false;
    for (char c : AText) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if ((c == ',' || c == ';') && !quoted) {
            entries.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    entries.push_back(std::move(current));
    return entries;
}

}

std::string EwsMailboxListXml(std::string_view AElementName, std::string_view AAddresses)
{
    std::string mailboxes;
    for (const std::string& raw : SplitRecipientEntries(AAddresses)) {
        std::string_view entry = Trim(raw);
        size_t open = entry.rfind('<'), close = entry.rfind('>');
        if (open != std::string_view::npos && close != std::string_view::npos && open < close)
            entry = Trim(entry.substr(open + 1, close - open - 1));
        if (Core::AsciiStartsWithIgnoreCase(entry, "mailto:"))
            entry = Trim(entry.substr(7));
        if (entry.empty())
            continue;
        mailboxes += "<t:Mailbox><t:EmailAddress>" + XmlEscape(entry) + "</t:EmailAddress></t:Mailbox>";
    }
    if (mailboxes.empty())
        return {};
    return "<t:" + std::string(AElementName) + ">" + mailboxes + "</t:" + std::string(AElementName) + ">";
}

bool IsMailboxRootName(std::string_view ADisplayName)
{
    std::string folded(Trim(Domain::MakePreviewText(ADisplayName, 256)));
    std::string compact;
    for (char c : folded) {
        if (c != '_' && c != '-' && c != ' ' && c != '.')
            compact += Core::AsciiToLower(c);
    }
    return compact == "ipmsubtree" || compact == "nonipmsubtree" || AsciiEqualsIgnoreCase(folded, "Top of Information Store")
        || AsciiEqualsIgnoreCase(folded, "Oberste Ebene des Informationsspeichers");
}

// ---- DOM readers

TEwsXmlDocument LoadEwsXml(std::string_view AText)
{
    std::string prepared = PrepareXmlForParser(AText);
    auto document = std::make_unique<pugi::xml_document>();
    // The text is UTF-8 already (DecodeXmlBytes); an encoding declaration must not make
    // the parser convert it again. No DOCTYPE is read and no entity is expanded.
    pugi::xml_parse_result result
        = document->load_buffer(prepared.data(), prepared.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw EXmlParseError(Core::FormatMessage("XML-Fehler: %s (Position %s)", {result.description(), std::to_string(result.offset)}));
    return document;
}

std::string_view XmlLocalName(pugi::xml_node ANode)
{
    std::string_view name = ANode.name();
    size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool HasXmlLocalName(pugi::xml_node ANode, std::string_view AName)
{
    return ANode.type() == pugi::node_element && AsciiEqualsIgnoreCase(XmlLocalName(ANode), AName);
}

void CountXmlWalkWork(uint64_t ANodes) { Core::CountScanWork(ANodes); }

namespace {

// AVisit returns false to stop.
template <typename TVisit>
void WalkXml(pugi::xml_node ARoot, TVisit&& AVisit)
{
    WalkXmlTree(ARoot, [&](pugi::xml_node ANode) { return AVisit(ANode) ? xwsEnter : xwsStop; });
}

}

pugi::xml_node FindXmlElement(pugi::xml_node ANode, std::string_view AName)
{
    pugi::xml_node found;
    WalkXml(ANode, [&](pugi::xml_node node) {
        if (HasXmlLocalName(node, AName)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<pugi::xml_node> FindXmlElements(pugi::xml_node ANode, std::string_view AName)
{
    std::vector<pugi::xml_node> found;
    WalkXml(ANode, [&](pugi::xml_node node) {
        if (HasXmlLocalName(node, AName))
            found.push_back(node);
        return true;
    });
    return found;
}

std::vector<pugi::xml_node> XmlChildElements(pugi::xml_node ANode, std::string_view AName)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : ANode.children()) {
        if (HasXmlLocalName(child, AName))
            found.push_back(child);
    }
    return found;
}

pugi::xml_node XmlChildElement(pugi::xml_node ANode, std::string_view AName)
{
    for (pugi::xml_node child : ANode.children()) {
        if (HasXmlLocalName(child, AName))
            return child;
    }
    return {};
}

std::string EwsElementText(pugi::xml_node ANode)
{
    // Nested joins with the same separator equal one join over the non-empty leaves.
    std::string text;
    WalkXml(ANode, [&](pugi::xml_node node) {
        if (!node.first_child()) {
            std::string value(Trim(RestoreAstralPlaceholders(node.value())));
            if (!value.empty()) {
                if (!text.empty())
                    text += ", ";
                text += value;
            }
        }
        return true;
    });
    return text;
}

std::string EwsChildText(pugi::xml_node ANode, std::string_view AName)
{
    pugi::xml_node found = FindXmlElement(ANode, AName);
    return found ? EwsElementText(found) : std::string();
}

std::string EwsAttributeText(pugi::xml_node ANode, std::string_view AName)
{
    if (!ANode)
        return {};
    for (pugi::xml_attribute attribute : ANode.attributes()) {
        if (AName == attribute.name())
            return std::string(Trim(RestoreAstralPlaceholders(attribute.value())));
    }
    return {};
}

std::string EwsDictionaryEntryText(pugi::xml_node ANode, std::string_view ADictionaryName, std::string_view AKey)
{
    pugi::xml_node dictionary = FindXmlElement(ANode, ADictionaryName);
    if (!dictionary)
        return {};
    for (pugi::xml_node entry : FindXmlElements(dictionary, "Entry")) {
        if (AsciiEqualsIgnoreCase(EwsAttributeText(entry, "Key"), AKey))
            return EwsElementText(entry);
    }
    return {};
}

std::string EwsExtendedPropertyByTag(pugi::xml_node ANode, std::string_view APropertyTag)
{
    for (pugi::xml_node property : FindXmlElements(ANode, "ExtendedProperty")) {
        pugi::xml_node uri = FindXmlElement(property, "ExtendedFieldURI");
        if (uri && AsciiEqualsIgnoreCase(EwsAttributeText(uri, "PropertyTag"), APropertyTag))
            return EwsChildText(property, "Value");
    }
    return {};
}

std::string EwsOwnChildText(pugi::xml_node ANode, std::string_view AName)
{
    pugi::xml_node found = XmlChildElement(ANode, AName);
    return found ? EwsElementText(found) : std::string();
}

std::string EwsOwnExtendedPropertyByTag(pugi::xml_node ANode, std::string_view APropertyTag)
{
    for (pugi::xml_node property : ANode.children()) {
        if (!HasXmlLocalName(property, "ExtendedProperty"))
            continue;
        pugi::xml_node uri = XmlChildElement(property, "ExtendedFieldURI");
        if (uri && AsciiEqualsIgnoreCase(EwsAttributeText(uri, "PropertyTag"), APropertyTag))
            return EwsOwnChildText(property, "Value");
    }
    return {};
}

}
