/*
 * Turns the JSON text of a chat pack into a TVelHelpChatPack and caches one pack per requested
 * tag. Get looks in the cache first, then runs TryLoad for up to three tags; that goes through
 * Load, which fetches the bytes from the reader and hands them to Parse. Parse is lenient about
 * content: a section of the wrong type stays empty and an incomplete entry is dropped, while a
 * root that is no object or a foreign format name fails the whole pack.
 */
#include "velHelp/ChatPack.h"

#include <nlohmann/json.hpp>

namespace velHelp {

namespace {

using PackJson = nlohmann::ordered_json;

const char* const kChatPackFormat = "velHelp/chat-pack/1";

// A value taken as text: strings as they are, numbers in their JSON form, the literals as
// their words, objects and arrays as nothing.
std::string ChatPackText(const PackJson& AValue)
{
    // Strings are taken directly because dump() would put them in quotes.
    if (AValue.is_string())
        return AValue.get<std::string>();
    if (AValue.is_number() || AValue.is_boolean() || AValue.is_null())
        return AValue.dump();
    return {};
}

// Null both for a missing member and for one of another type, so callers need a single test. The
// pointer leads into AObject's own tree and is valid only as long as that document lives.
const PackJson* ChatPackMember(const PackJson& AObject, const char* AName, PackJson::value_t AType)
{
    auto it = AObject.find(AName);
    if (it == AObject.end() || it->type() != AType)
        return nullptr;
    return &*it;
}

// A null member counts as missing here, whereas ChatPackText would turn it into the word "null".
// The number 3 gives "3".
std::string ChatPackString(const PackJson& AObject, const char* AName)
{
    auto it = AObject.find(AName);
    if (it == AObject.end() || it->is_null())
        return {};
    return ChatPackText(*it);
}

std::vector<std::string> ChatPackStrings(const PackJson& AObject, const char* AName)
{
    std::vector<std::string> out;
    if (const PackJson* array = ChatPackMember(AObject, AName, PackJson::value_t::array))
        for (const PackJson& element : *array)
            out.push_back(ChatPackText(element));
    return out;
}

// The elements a and b give "a;b;", with a semicolon after the last one as well.
std::string ChatPackQuestionList(const PackJson& AArray)
{
    std::string out;
    for (const PackJson& element : AArray)
        out += ChatPackText(element) + ";";
    return out;
}

// Groups keep the order of the JSON text, because ordered_json does not sort its keys and the
// result is a vector. A group whose value is no array is left out.
std::vector<std::pair<std::string, std::string>> ChatPackQuestionGroups(const PackJson& AObject, const char* AName)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (const PackJson* object = ChatPackMember(AObject, AName, PackJson::value_t::object))
        for (const auto& [key, value] : object->items())
            if (value.is_array())
                out.emplace_back(key, ChatPackQuestionList(value));
    return out;
}

}

std::unique_ptr<TVelHelpChatPack> TVelHelpChatPack::Parse(const std::string& AJson, const std::string& ALanguage)
{
    std::string_view text(AJson);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // With exceptions switched off, malformed JSON gives a discarded value, which is no object, so
    // the next test catches syntax errors too.
    const PackJson root = PackJson::parse(text, nullptr, false);
    if (!root.is_object())
        throw EVelHelpChatPack("Chat-Sprachpaket " + ALanguage + ": kein JSON-Objekt");
    // A pack without a format name is accepted.
    const std::string format = ChatPackString(root, "format");
    if (!format.empty() && format != kChatPackFormat)
        throw EVelHelpChatPack("Chat-Sprachpaket " + ALanguage + ": unbekanntes Format \u201E" + format + "\u201C");

    auto pack = std::make_unique<TVelHelpChatPack>();
    pack->Language = ALanguage;
    if (const PackJson* entries = ChatPackMember(root, "wissen", PackJson::value_t::array)) {
        for (const PackJson& entry : *entries) {
            if (!entry.is_object())
                continue;
            TVelHelpKnowledge knowledge;
            knowledge.Title = ChatPackString(entry, "titel");
            knowledge.Answer = ChatPackString(entry, "antwort");
            knowledge.Topic = ChatPackString(entry, "hilfe");
            knowledge.Source = ChatPackString(entry, "quelle");
            if (const PackJson* questions = ChatPackMember(entry, "fragen", PackJson::value_t::array))
                knowledge.Questions = ChatPackQuestionList(*questions);
            // Title and answer are required; topic, source and questions may stay empty.
            if (!knowledge.Title.empty() && !knowledge.Answer.empty())
                pack->Knowledge.push_back(std::move(knowledge));
        }
    }
    pack->Questions = ChatPackQuestionGroups(root, "fragen");
    pack->Synonyms = ChatPackStrings(root, "synonyme");
    if (const PackJson* pairs = ChatPackMember(root, "fachbegriffe", PackJson::value_t::array))
        for (const PackJson& pair : *pairs)
            if (pair.is_array() && pair.size() == 2)
                pack->Compounds.emplace_back(ChatPackText(pair[0]), ChatPackText(pair[1]));
    pack->Stopwords = ChatPackString(root, "stoppwoerter");
    pack->DefinePattern = ChatPackString(root, "wissensfragen");
    pack->BasicWords = ChatPackString(root, "grundwortschatz");
    if (const PackJson* intents = ChatPackMember(root, "smalltalk", PackJson::value_t::object))
        for (const auto& [key, value] : intents->items())
            pack->Smalltalk[key] = ChatPackText(value);
    pack->DocQuestions = ChatPackQuestionGroups(root, "belegfragen");
    if (const PackJson* entries = ChatPackMember(root, "plaudern", PackJson::value_t::array)) {
        for (const PackJson& entry : *entries) {
            if (!entry.is_object())
                continue;
            TVelHelpTalk talk;
            talk.Id = ChatPackString(entry, "id");
            talk.After = ChatPackString(entry, "nach");
            talk.Questions = ChatPackStrings(entry, "fragen");
            talk.Answers = ChatPackStrings(entry, "antworten");
            talk.Next = ChatPackStrings(entry, "weiter");
            if (!talk.Id.empty() && !talk.Questions.empty() && !talk.Answers.empty())
                pack->Talk.push_back(std::move(talk));
        }
    }
    return pack;
}

TVelHelpChatPacks::TVelHelpChatPacks(TVelHelpPackReader AReader)
    : FReader(std::move(AReader))
{
}

// Null means no reader or no bytes. Errors of the reader and of Parse pass through to TryLoad.
std::unique_ptr<TVelHelpChatPack> TVelHelpChatPacks::Load(const std::string& ALanguageTag) const
{
    if (!FReader)
        return nullptr;
    const std::string bytes = FReader(ALanguageTag);
    if (bytes.empty())
        return nullptr;
    return TVelHelpChatPack::Parse(bytes, ALanguageTag);
}

std::unique_ptr<TVelHelpChatPack> TVelHelpChatPacks::TryLoad(const std::string& ALanguageTag) const
{
    try {
        return Load(ALanguageTag);
    } catch (const std::exception&) {
        // A reader that fails or a broken pack counts as no pack for this tag.
        return nullptr;
    }
}

// The pack is stored under the requested tag, not under its own language: if "fr" has no pack, the
// English one is cached as "fr" with Language "en", and later calls do not ask the reader again.
TVelHelpChatPack& TVelHelpChatPacks::Get(const std::string& ALanguageTag)
{
    if (auto it = FPacks.find(ALanguageTag); it != FPacks.end())
        return *it->second;
    std::unique_ptr<TVelHelpChatPack> pack;
    for (const std::string& candidate : {ALanguageTag, std::string("en"), std::string("de")}) {
        pack = TryLoad(candidate);
        if (pack)
            break;
    }
    if (!pack)
        pack = std::make_unique<TVelHelpChatPack>();
    // Only the small talk is borrowed. The pack's own language is skipped, since loading it again
    // would bring the same empty list; once Talk is filled, the remaining candidate is skipped as
    // well.
    for (const char* candidate : {"en", "de"}) {
        if (!pack->Talk.empty() || pack->Language == candidate)
            continue;
        if (std::unique_ptr<TVelHelpChatPack> other = TryLoad(candidate))
            pack->Talk = std::move(other->Talk);
    }
    // Taken before the move: the pack itself stays where it is on the heap, only its owner
    // changes.
    TVelHelpChatPack& result = *pack;
    FPacks[ALanguageTag] = std::move(pack);
    return result;
}

// References handed out by Get are dangling after this.
void TVelHelpChatPacks::Clear() { FPacks.clear(); }

}
