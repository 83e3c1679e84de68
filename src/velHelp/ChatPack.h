#pragma once

// Chat packs: everything of the help chat that depends on the conversation's language (the
// answer engine's vocabulary, knowledge entries, extra sample questions, small-talk
// patterns and the scripted small talk), one JSON text per language. The cache loads packs
// through a reader function, falls back to English and then German, and fills in small
// talk from those languages when a pack has none.

#include "Core/Exceptions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velHelp {

class EVelHelpChatPack : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

struct TVelHelpKnowledge {
    std::string Questions; // every question followed by ";"
    std::string Title;
    std::string Answer; // HTML
    std::string Topic;
    std::string Source;
};

struct TVelHelpTalk {
    std::string Id;
    std::vector<std::string> Questions;
    std::vector<std::string> Answers;
    std::string After;
    std::vector<std::string> Next;
};

class TVelHelpChatPack {
public:
    // Fails with EVelHelpChatPack when the text is no JSON object or names another format.
    static std::unique_ptr<TVelHelpChatPack> Parse(const std::string& AJson, const std::string& ALanguage);

    std::string Language; // empty in the empty fallback pack
    std::vector<TVelHelpKnowledge> Knowledge;
    std::vector<std::pair<std::string, std::string>> Questions; // section key -> "q1;q2;"
    std::vector<std::string> Synonyms;
    std::vector<std::pair<std::string, std::string>> Compounds; // pattern -> replacement
    std::string Stopwords;
    std::string DefinePattern;
    std::string BasicWords;
    std::map<std::string, std::string> Smalltalk; // intent key -> regular expression
    std::vector<TVelHelpTalk> Talk;
    std::vector<std::pair<std::string, std::string>> DocQuestions; // document intent -> "q1;q2;"
};

// The pack's UTF-8 JSON bytes for a language tag; empty when there is none.
using TVelHelpPackReader = std::function<std::string(const std::string& ALanguageTag)>;

class TVelHelpChatPacks {
public:
    explicit TVelHelpChatPacks(TVelHelpPackReader AReader);

    // Never fails; the cache keeps the pack (exact tag, case-sensitive) until Clear.
    TVelHelpChatPack& Get(const std::string& ALanguageTag);
    void Clear();

private:
    std::unique_ptr<TVelHelpChatPack> Load(const std::string& ALanguageTag) const;
    std::unique_ptr<TVelHelpChatPack> TryLoad(const std::string& ALanguageTag) const;

    std::map<std::string, std::unique_ptr<TVelHelpChatPack>> FPacks;
    TVelHelpPackReader FReader;
};

}
