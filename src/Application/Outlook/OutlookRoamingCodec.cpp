/*
 * Writes the roaming settings as one JSON text and reads them back. Encoding filters two of the
 * lists, then nested TObjectWriter objects append directly to one shared string. Decoding parses
 * the whole payload into a tree first, then takes each member through the Member helpers and fills
 * the caller's lists item by item. Most helpers turn a scalar into text before interpreting it, so
 * a number or boolean may also arrive as a string. Odd scalars fall back to defaults, while a bad
 * id, a missing name or an oversized list ends the import with an exception.
 */
#include "Application/Outlook/OutlookRoamingCodec.h"

#include "Application/SearchFolders/SearchFolderQuery.h"
#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "Core/JsonText.h"
#include "Core/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

namespace Velmora::Application {

namespace {

// Applies to each array separately and is checked on reading; exactly 10000 items still pass.
constexpr size_t MaxListItems = 10000;
// Template bodies are limited in UTF-16 code units, the unit of the program the
// documents are exchanged with.
constexpr size_t MaxTemplateBodyUnits = 524288;

// ---- Writing ------------------------------------------------------------------------

// Appends members of one object; the caller writes the braces.
class TObjectWriter {
public:
    // The writer keeps a reference, so the string must outlive it.
    explicit TObjectWriter(std::string& AOut) : FOut(AOut) {}

    TObjectWriter& Text(std::string_view AName, std::string_view AValue)
    {
        Name(AName);
        Core::AppendAsciiJsonString(FOut, AValue);
        return *this;
    }
    // The 64-bit parameter takes int32_t fields and the enum fields Scope and Kind through
    // implicit conversion, so enums travel as their numeric values.
    TObjectWriter& Number(std::string_view AName, int64_t AValue)
    {
        Name(AName);
        FOut += std::to_string(AValue);
        return *this;
    }
    TObjectWriter& Boolean(std::string_view AName, bool AValue)
    {
        Name(AName);
        FOut += AValue ? "true" : "false";
        return *this;
    }
    // Writes the name; the caller appends the value.
    std::string& Raw(std::string_view AName)
    {
        // The caller must append exactly one complete JSON value to the returned string before
        // writing the next member; otherwise the name is left without a value.
        Name(AName);
        return FOut;
    }

private:
    void Name(std::string_view AName)
    {
        // The comma goes in front of every member but the first, so two members give "a":1,"b":2
        // and nothing has to be removed at the end.
        if (!FFirst)
            FOut += ',';
        FFirst = false;
        Core::AppendAsciiJsonString(FOut, AName);
        FOut += ':';
    }

    std::string& FOut;
    // Comma state belongs to one writer, so every nested object needs its own writer even though
    // all of them append to the same string.
    bool FFirst = true;
};

// Writes every item as an object whose members AWrite supplies; an empty list gives []. It does no
// filtering, so unwanted items must be removed beforehand.
template <typename TItem, typename TWrite>
void AppendArray(std::string& AOut, const std::vector<TItem>& AItems, TWrite AWrite)
{
    AOut += '[';
    bool first = true;
    for (const TItem& item : AItems) {
        if (!first)
            AOut += ',';
        first = false;
        AOut += '{';
        TObjectWriter members(AOut);
        AWrite(members, item);
        AOut += '}';
    }
    AOut += ']';
}

// ---- Reading ------------------------------------------------------------------------

using TJson = nlohmann::json;

// A string's text, a number's JSON text, "true"/"false"; empty for a missing member,
// null, an object or an array.
std::string MemberText(const TJson& AObject, const char* AName)
{
    auto it = AObject.find(AName);
    if (it == AObject.end())
        return {};
    // Numbers come back as their JSON text: 12 gives 12, but 3.0 gives 3.0, which MemberInt then
    // refuses as an integer.
    switch (it->type()) {
    case TJson::value_t::string: return it->get<std::string>();
    case TJson::value_t::boolean: return it->get<bool>() ? "true" : "false";
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float: return it->dump();
    default: return {};
    }
}

// Accepts 42 and "42" alike. Missing or non-numeric text, and a value outside 32 bits, give
// ADefault instead of an error.
int32_t MemberInt(const TJson& AObject, const char* AName, int32_t ADefault)
{
    const std::string text = MemberText(AObject, AName);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check demands that the whole text was consumed: "12a" stops after 12 and 3.0 stops
    // at the point, so both yield the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return ADefault;
    return value;
}

// The default is clamped too, so it must lie within the bounds to survive. Clamping follows the
// 32-bit parse: for syncDays, 99999 becomes 36500, but 3000000000 does not parse and becomes the
// default -1.
int32_t MemberIntClamped(const TJson& AObject, const char* AName, int32_t ADefault, int32_t ALow, int32_t AHigh)
{
    return std::clamp(MemberInt(AObject, AName, ADefault), ALow, AHigh);
}

// Missing, null or blank gives ADefault. true, "TRUE", 1 and "1" give true; anything else, such as
// "yes" or 2, gives false even where the default is true.
bool MemberBool(const TJson& AObject, const char* AName, bool ADefault)
{
    const std::string text = MemberText(AObject, AName);
    std::string_view trimmed = Core::Trim(text);
    if (trimmed.empty())
        return ADefault;
    return Core::AsciiEqualsIgnoreCase(trimmed, "true") || trimmed == "1";
}

// The array member AName, null when it is missing or of another type.
const TJson* MemberArray(const TJson& AObject, const char* AName, const char* ATooMany)
{
    auto it = AObject.find(AName);
    if (it == AObject.end() || !it->is_array())
        return nullptr;
    if (it->size() > MaxListItems)
        throw Core::EConvertError(ATooMany);
    // Points into the parsed document, so it is valid only while that document lives unchanged.
    return &*it;
}

// Code points above U+FFFF need a surrogate pair and count as two. The byte size would not do: the
// euro sign is three UTF-8 bytes but one unit.
size_t Utf16Length(std::string_view AText)
{
    size_t units = 0;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (Core::NextCodePoint(AText, offset, codePoint))
        units += codePoint > 0xFFFF ? 2 : 1;
    return units;
}

// The entity id of "id"-like members, the name trimmed: both required.
struct TRequiredMembers {
    std::string Id;
    std::string Name;
};

// Shared check for quick steps, search folders and writing templates; the caller supplies the
// messages. The first failing item ends the whole import, not just that item.
TRequiredMembers ReadRequired(const TJson& AItem, const char* AInvalid, const char* ABadId, const char* ANoName)
{
    if (!AItem.is_object())
        throw Core::EConvertError(AInvalid);
    TRequiredMembers result;
    result.Id = MemberText(AItem, "id");
    if (!Core::IsEntityId(result.Id))
        throw Core::EConvertError(ABadId);
    // Trimming comes before the empty check, so a name of blanks counts as missing.
    result.Name = Core::TrimCopy(MemberText(AItem, "name"));
    if (result.Name.empty())
        throw Core::EConvertError(ANoName);
    return result;
}

}

std::string EncodeRoamingSettings(std::string_view AAccountAddress, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps,
    const std::vector<Domain::TOutlookSearchFolder>& ASearchFolders,
    const std::vector<Domain::TConversationPreference>& AConversationPreferences,
    const std::vector<Domain::TWritingTemplate>& AWritingTemplates, int32_t ASyncDays, int32_t ASyncLimit)
{
    // Filtered into copies first because AppendArray writes whatever it is given.
    std::vector<Domain::TOutlookSearchFolder> folders;
    for (const auto& folder : ASearchFolders)
        if (!Core::IsEmptyEntityId(folder.AccountId))
            folders.push_back(folder);
    std::vector<Domain::TConversationPreference> conversations;
    for (const auto& preference : AConversationPreferences)
        if (preference.IsIgnored)
            conversations.push_back(preference);

    std::string out = "{";
    TObjectWriter top(out);
    // The reader tests schema and version but does not look at generatedUtc or accountAddress. As
    // generatedUtc comes from the clock, two encodings of equal data can differ as text.
    top.Text("schema", "velmora-roaming")
        .Number("version", 2)
        .Text("generatedUtc", Core::TDateTime::Now().ToIso8601())
        .Text("accountAddress", Core::AsciiLowerCase(Core::Trim(AAccountAddress)));
    // The account id is not written; decoding stamps the receiving account instead. ActionsJson
    // goes out as an escaped string, not as nested JSON, because MemberText would read an object
    // or array back as empty.
    AppendArray(top.Raw("quickSteps"), AQuickSteps, [](TObjectWriter& AOut, const Domain::TOutlookQuickStep& AItem) {
        AOut.Text("id", AItem.Id)
            .Text("name", AItem.Name)
            .Number("sortOrder", AItem.SortOrder)
            .Text("shortcut", AItem.Shortcut)
            .Text("actions", AItem.ActionsJson)
            .Boolean("confirm", AItem.RequiresConfirmation);
    });
    AppendArray(top.Raw("searchFolders"), folders, [](TObjectWriter& AOut, const Domain::TOutlookSearchFolder& AItem) {
        AOut.Text("id", AItem.Id)
            .Text("name", AItem.Name)
            .Text("query", AItem.QueryText)
            .Number("scope", AItem.Scope)
            .Text("rootFolderId", AItem.RootFolderId)
            .Boolean("includeAttachments", AItem.IncludeAttachments)
            .Boolean("includeProperties", AItem.IncludeProperties)
            .Boolean("enabled", AItem.IsEnabled)
            .Number("sortOrder", AItem.SortOrder)
            .Text("serverId", AItem.ServerId)
            .Text("provider", AItem.Provider)
            .Boolean("roaming", AItem.IsRoaming);
    });
    AppendArray(top.Raw("conversationPreferences"), conversations,
        [](TObjectWriter& AOut, const Domain::TConversationPreference& AItem) {
            // The constant true is right because the filter above kept ignored conversations only.
            AOut.Text("conversationId", AItem.ConversationId).Boolean("ignored", true);
            // A default-constructed time counts as unset and its member is omitted; the reader
            // then leaves the field untouched.
            if (AItem.UpdatedUtc > Core::TDateTime())
                AOut.Text("updatedUtc", AItem.UpdatedUtc.ToIso8601());
        });
    AppendArray(top.Raw("writingTemplates"), AWritingTemplates, [](TObjectWriter& AOut, const Domain::TWritingTemplate& AItem) {
        AOut.Text("id", AItem.Id)
            .Number("kind", AItem.Kind)
            .Text("name", AItem.Name)
            .Text("bodyHtml", AItem.BodyHtml)
            .Text("bodyText", AItem.BodyText)
            .Boolean("default", AItem.IsDefault)
            .Number("sortOrder", AItem.SortOrder);
    });
    // This is the same string as out, so the inner object must be closed before the outer brace is
    // appended.
    std::string& settings = top.Raw("settings");
    settings += '{';
    TObjectWriter(settings).Number("syncDays", ASyncDays).Number("syncLimit", ASyncLimit);
    settings += '}';
    out += '}';
    return out;
}

// Each section is read independently, and a missing one simply leaves its list empty. For quick
// steps, search folders and conversations the caller cannot tell a missing array from an empty
// one. Duplicate ids are not merged: each accepted item yields one row.
void DecodeRoamingSettings(std::string_view APayload, const Core::TEntityId& AAccountId,
    std::vector<Domain::TOutlookQuickStep>& AQuickSteps, std::vector<Domain::TOutlookSearchFolder>& ASearchFolders,
    std::vector<Domain::TConversationPreference>& AConversationPreferences,
    std::vector<Domain::TWritingTemplate>& AWritingTemplates, bool& AHasWritingTemplates, int32_t& ASyncDays,
    int32_t& ASyncLimit)
{
    AQuickSteps.clear();
    ASearchFolders.clear();
    AConversationPreferences.clear();
    AWritingTemplates.clear();
    AHasWritingTemplates = false;
    // -1 tells the caller that the document gave no usable value, and it stays when "settings" is
    // missing.
    ASyncDays = -1;
    ASyncLimit = -1;

    if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Roaming import requires an account GUID.");
    // With exceptions switched off, malformed JSON gives a discarded value, which the next check
    // turns into this module's own error.
    const TJson document = TJson::parse(APayload.begin(), APayload.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw Core::EConvertError("Roaming settings are not a JSON object.");
    // The default -1 matches no supported version, so a missing or unreadable version is refused.
    const int32_t version = MemberInt(document, "version", -1);
    if (!Core::AsciiEqualsIgnoreCase(MemberText(document, "schema"), "velmora-roaming") || (version != 1 && version != 2))
        throw Core::EConvertError("Unsupported roaming-settings schema.");

    if (const TJson* items = MemberArray(document, "quickSteps", "Roaming settings contain too many QuickSteps.")) {
        for (const TJson& item : *items) {
            auto required = ReadRequired(item, "A roaming QuickStep is invalid.", "A roaming QuickStep ID is invalid.",
                "A roaming QuickStep has no name.");
            Domain::TOutlookQuickStep step;
            step.Id = required.Id;
            // The row is bound to the account being imported into, whatever address the document
            // names.
            step.AccountId = AAccountId;
            step.Name = required.Name;
            step.SortOrder = MemberInt(item, "sortOrder", 0);
            step.Shortcut = MemberText(item, "shortcut");
            step.ActionsJson = MemberText(item, "actions");
            step.RequiresConfirmation = MemberBool(item, "confirm", false);
            AQuickSteps.push_back(std::move(step));
        }
    }

    if (const TJson* items = MemberArray(document, "searchFolders", "Roaming settings contain too many search folders.")) {
        for (const TJson& item : *items) {
            auto required = ReadRequired(item, "A roaming search folder is invalid.",
                "A roaming search-folder ID is invalid.", "A roaming search folder has no name.");
            Domain::TOutlookSearchFolder folder;
            folder.Id = required.Id;
            folder.AccountId = AAccountId;
            folder.Name = required.Name;
            folder.QueryText = MemberText(item, "query");
            // Clamping before the cast keeps the enum within its known values: a scope of 99
            // becomes sfsAllMailboxes, a negative one sfsCurrentFolder.
            folder.Scope = static_cast<Domain::TSearchFolderScope>(
                MemberIntClamped(item, "scope", 0, Domain::sfsCurrentFolder, Domain::sfsAllMailboxes));
            folder.RootFolderId = MemberText(item, "rootFolderId");
            folder.IncludeAttachments = MemberBool(item, "includeAttachments", false);
            folder.IncludeProperties = MemberBool(item, "includeProperties", false);
            // Enabled and roaming default to true, unlike the other flags, so a document that
            // omits them yields an active roaming folder.
            folder.IsEnabled = MemberBool(item, "enabled", true);
            folder.SortOrder = MemberInt(item, "sortOrder", 0);
            folder.ServerId = MemberText(item, "serverId");
            folder.Provider = MemberText(item, "provider");
            folder.IsRoaming = MemberBool(item, "roaming", true);
            ASearchFolders.push_back(std::move(folder));
        }
    }

    if (const TJson* items = MemberArray(
            document, "conversationPreferences", "Roaming settings contain too many conversation preferences.")) {
        for (const TJson& item : *items) {
            // Entries that are not objects are skipped here, whereas the other lists reject them.
            // An object with a bad conversation id still ends the import.
            if (!item.is_object())
                continue;
            Domain::TConversationPreference preference;
            preference.ConversationId = MemberText(item, "conversationId");
            if (!Core::IsEntityId(preference.ConversationId))
                throw Core::EConvertError("A roaming conversation ID is invalid.");
            preference.AccountId = AAccountId;
            // An entry without "ignored" is still added, with false, so callers must look at the
            // flag rather than treat every entry as ignored.
            preference.IsIgnored = MemberBool(item, "ignored", false);
            const std::string updated = MemberText(item, "updatedUtc");
            if (!updated.empty())
                preference.UpdatedUtc = ParseSearchFolderDate(updated);
            AConversationPreferences.push_back(std::move(preference));
        }
    }

    auto templates = document.find("writingTemplates");
    // Set before any item is read, so it is already true if a later template or the size check
    // throws.
    AHasWritingTemplates = templates != document.end() && templates->is_array();
    if (const TJson* items = MemberArray(document, "writingTemplates", "Roaming settings contain too many writing templates.")) {
        for (const TJson& item : *items) {
            auto required = ReadRequired(item, "A roaming writing template is invalid.",
                "A roaming writing-template ID is invalid.", "A roaming writing template has no name.");
            Domain::TWritingTemplate writingTemplate;
            writingTemplate.Id = required.Id;
            writingTemplate.AccountId = AAccountId;
            writingTemplate.Kind = static_cast<Domain::TWritingTemplateKind>(
                MemberIntClamped(item, "kind", 0, Domain::wtkQuickPart, Domain::wtkStationery));
            writingTemplate.Name = required.Name;
            writingTemplate.BodyHtml = MemberText(item, "bodyHtml");
            writingTemplate.BodyText = MemberText(item, "bodyText");
            // The two bodies are measured separately, and exactly 524288 units still pass. One
            // larger body rejects the whole document.
            if (Utf16Length(writingTemplate.BodyHtml) > MaxTemplateBodyUnits
                || Utf16Length(writingTemplate.BodyText) > MaxTemplateBodyUnits)
                throw Core::EConvertError("A roaming writing template is too large.");
            writingTemplate.IsDefault = MemberBool(item, "default", false);
            writingTemplate.SortOrder = MemberInt(item, "sortOrder", 0);
            AWritingTemplates.push_back(std::move(writingTemplate));
        }
    }

    auto settings = document.find("settings");
    if (settings != document.end() && settings->is_object()) {
        // Anything below -1 becomes -1 and so reads as not given; 0 is kept as a real value.
        ASyncDays = MemberIntClamped(*settings, "syncDays", -1, -1, 36500);
        ASyncLimit = MemberIntClamped(*settings, "syncLimit", -1, -1, 10000);
    }
}

}
