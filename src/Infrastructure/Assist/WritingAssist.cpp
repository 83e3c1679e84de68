/*
 * Offers writing help: reading text aloud with eSpeak NG, opening a web translator, completing
 * stock phrases and checking spelling with Enchant. Speech runs through one process-wide engine
 * that starts on first use and keeps its output mode until it is stopped. Spell checking belongs
 * to each TSpellChecker, which splits text with ICU and keeps the dictionaries it has opened.
 * Speech, translator and phrase functions share ReduceLanguageTag, while the spell checker keeps
 * the region of a locale.
 */
#include "Infrastructure/Assist/WritingAssist.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/BrowserLauncher.h"

#include <enchant.h>
#include <espeak-ng/speak_lib.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

namespace Velmora::Infrastructure {

namespace {

// The stretches of the text that are links ("scheme://" up to the next white space): their
// pieces are no words to check.
std::vector<std::pair<int32_t, int32_t>> SpellingLinkStretches(const std::u16string& AText)
{
    std::vector<std::pair<int32_t, int32_t>> stretches;
    const auto isSpace = [&AText](size_t AIndex) { return u_isUWhiteSpace(AText[AIndex]) != 0; };
    size_t from = 0;
    for (size_t mark = AText.find(u"://", from); mark != std::u16string::npos; mark = AText.find(u"://", from)) {
        size_t start = mark;
        while (start > 0 && !isSpace(start - 1))
            --start;
        // Starts behind the three characters of the mark, so each pass moves forward and the loop
        // ends. A second "://" in the same stretch is skipped, since the search resumes at its
        // end.
        size_t end = mark + 3;
        while (end < AText.size() && !isSpace(end))
            ++end;
        stretches.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end));
        from = end;
    }
    return stretches;
}

// The speech engine: started once, in playback mode unless a test asked for retrieval.
struct TSpeechEngine {
    // True only between a successful espeak_Initialize and espeak_Terminate; the other speech
    // functions test it before they call the library.
    bool Started = false;
    bool Failed = false;
    // Empty means playback. Whether it is set is looked at when the engine starts, so a change
    // needs a stop first.
    std::function<void(int)> Retrieval;
    std::mutex RetrievalLock;
};

// One engine for the process, built on first use, because eSpeak NG itself keeps global state.
TSpeechEngine& SpeechEngine()
{
    static TSpeechEngine engine;
    return engine;
}

// Returning 0 tells eSpeak NG to go on with the synthesis. Retrieval runs while the lock is held,
// so it must not call SetSpeechRetrievalForTesting, which takes the same non-recursive mutex.
// Calls without samples are not passed on.
int SpeechSynthCallback(short*, int ASamples, espeak_EVENT*)
{
    TSpeechEngine& engine = SpeechEngine();
    std::lock_guard<std::mutex> lock(engine.RetrievalLock);
    if (engine.Retrieval && ASamples > 0)
        engine.Retrieval(ASamples);
    return 0;
}

bool EnsureSpeechEngine()
{
    TSpeechEngine& engine = SpeechEngine();
    if (engine.Started)
        return true;
    const bool retrieval = static_cast<bool>(engine.Retrieval);
    // The result is the sample rate in Hz, or a negative value on failure. Started then stays
    // false, so the next call tries again.
    const int rate = espeak_Initialize(retrieval ? AUDIO_OUTPUT_RETRIEVAL : AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0);
    if (rate <= 0)
        return false;
    if (retrieval)
        espeak_SetSynthCallback(&SpeechSynthCallback);
    engine.Started = true;
    return true;
}

// Clearing Started makes the next SpeakText initialise the library anew, which is also how a
// changed output mode takes effect.
void StopSpeechEngine()
{
    TSpeechEngine& engine = SpeechEngine();
    if (!engine.Started)
        return;
    espeak_Cancel();
    espeak_Terminate();
    engine.Started = false;
}

// The voice of the interface language; English for a language the engine has no voice of.
void ChooseSpeechVoice(const std::string& ALanguageTag)
{
    std::string language = ReduceLanguageTag(ALanguageTag);
    if (language.empty())
        language = "en";
    // The structure only borrows the pointer, so language has to live until the call returns. The
    // other fields stay zero, so the language is the only criterion given.
    espeak_VOICE wanted {};
    wanted.languages = language.c_str();
    if (espeak_SetVoiceByProperties(&wanted) != EE_OK) {
        wanted.languages = "en";
        espeak_SetVoiceByProperties(&wanted);
    }
}

bool IsUnreservedUrlCharacter(unsigned char AChar)
{
    // These are the characters a URL may carry unescaped; every other byte is written as a percent
    // escape by WebTranslatorAddress.
    return std::isalnum(AChar) || AChar == '-' || AChar == '_' || AChar == '.' || AChar == '~';
}

// The length of the UTF-8 sequence that starts with the byte (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char ALead)
{
    // Tested from the highest range down: 0xF0 gives 4, 0xE2 gives 3 and 0xC3 gives 2. ASCII,
    // continuation bytes and values from 0xF8 up give 1, so a caller always advances.
    if (ALead >= 0xF0 && ALead < 0xF8)
        return 4;
    if (ALead >= 0xE0)
        return ALead < 0xF0 ? 3 : 1;
    if (ALead >= 0xC0)
        return 2;
    return 1;
}

// The endings and completions of one language, tested in order.
using TPhraseList = std::vector<std::pair<std::string_view, std::string_view>>;

const TPhraseList& PhraseListOf(const std::string& ALanguage)
{
    // Endings must be in lower case, since they are compared with lowered text. Completions carry
    // their own leading blank because they are appended to the trimmed text. A language without a
    // list gets the German one.
    static const std::map<std::string, TPhraseList> lists {
        { "en", { { "thank you", " for your message." }, { "i look forward", " to hearing from you." }, { "kind", " regards" } } },
        { "fr", { { "merci", " pour votre message." }, { "cordialement", "," } } },
        { "es", { { "gracias", " por su mensaje." }, { "un cordial", " saludo" } } },
        { "it", { { "grazie", " per il messaggio." }, { "cordiali", " saluti" } } },
        { "de", { { "vielen dank", " für Ihre Nachricht." }, { "ich freue mich", " auf Ihre Rückmeldung." },
                    { "mit freundlichen", " Grüßen" } } },
    };
    const auto found = lists.find(ALanguage);
    return found != lists.end() ? found->second : lists.at("de");
}

// Turns "de-DE" into "de_DE", the form used for dictionary names. IsLanguageSupported and Check
// both use it, so they ask for the same dictionary.
std::string EnchantTag(const std::string& ALocale)
{
    std::string tag = Core::TrimCopy(ALocale);
    std::replace(tag.begin(), tag.end(), '-', '_');
    return tag;
}

}

bool StartDictation() { return false; }

// True means that the text was accepted for speaking, not that it has been spoken to the end. A
// new call cuts off the speech before it.
bool SpeakText(const std::string& AText, const std::string& ALanguageTag)
{
    if (Core::Trim(AText).empty())
        return false;
    try {
        if (!EnsureSpeechEngine())
            return false;
        espeak_Cancel();
        ChooseSpeechVoice(ALanguageTag);
        // The size includes the terminating zero, as the library expects. An end position of 0
        // sets no end, so the whole text is read.
        if (espeak_Synth(AText.c_str(), AText.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) != EE_OK) {
            // The engine is shut down after a failure, so the next attempt begins with a fresh
            // start.
            StopSpeechEngine();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        StopSpeechEngine();
        return false;
    }
}

void StopSpeaking()
{
    if (SpeechEngine().Started)
        espeak_Cancel();
}

void SetSpeechRetrievalForTesting(std::function<void(int ASamples)> ASamples)
{
    // The output mode is fixed at initialisation, so the engine has to stop before the function is
    // exchanged. It stops before the lock is taken, so a running callback is not kept waiting for
    // that lock during shutdown. An empty function brings playback back.
    StopSpeechEngine();
    TSpeechEngine& engine = SpeechEngine();
    std::lock_guard<std::mutex> lock(engine.RetrievalLock);
    engine.Retrieval = std::move(ASamples);
}

void SynchronizeSpeechForTesting()
{
    if (SpeechEngine().Started)
        espeak_Synchronize();
}

// Gives "de" for " de-AT ". Only a hyphen ends the language part, and an empty tag stays empty, so
// callers choose their own fallback.
std::string ReduceLanguageTag(std::string_view ATag)
{
    std::string tag = Core::TrimCopy(ATag);
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char AChar) { return static_cast<char>(std::tolower(AChar)); });
    if (const size_t dash = tag.find('-'); dash != std::string::npos)
        tag.resize(dash);
    return tag;
}

std::string WebTranslatorAddress(std::string_view AHost, const std::string& AText, const std::string& ALanguageTag)
{
    std::string target = ReduceLanguageTag(ALanguageTag);
    // The target is limited to these five languages: "pt-BR" is reduced to "pt" and then replaced
    // by "en".
    if (target != "de" && target != "en" && target != "fr" && target != "es" && target != "it")
        target = "en";
    std::string address = "https://" + std::string(Core::Trim(AHost)) + "/translator#auto/" + target + "/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Whole characters only, as long as the address stays under the limit.
    for (size_t i = 0; i < AText.size();) {
        // The minimum keeps a sequence that is cut off at the end of the text from reading past
        // it.
        const size_t length = std::min(Utf8SequenceLength(static_cast<unsigned char>(AText[i])), AText.size() - i);
        std::string piece;
        for (size_t j = i; j < i + length; ++j) {
            const auto byte = static_cast<unsigned char>(AText[j]);
            if (IsUnreservedUrlCharacter(byte)) {
                piece += static_cast<char>(byte);
            } else {
                piece += '%';
                // The high half of the byte comes first: "ä" is C3 A4 in UTF-8 and becomes
                // "%C3%A4".
                piece += kHex[byte >> 4];
                piece += kHex[byte & 0x0F];
            }
        }
        // The address stays strictly shorter than the limit. Stopping, instead of skipping one
        // long character, means that what is sent is an unbroken beginning of the text.
        if (address.size() + piece.size() >= kWebTranslatorAddressLimit)
            break;
        address += piece;
        i += length;
    }
    return address;
}

bool OpenWebTranslator(std::string_view AHost, const std::string& AText, const std::string& ALanguageTag)
{
    if (Core::Trim(AText).empty())
        return false;
    try {
        OpenExternalLink(WebTranslatorAddress(AHost, AText, ALanguageTag));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PredictPhraseCompletion(const std::string& AText, const std::string& ALanguageTag)
{
    std::string text = AText;
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    // ICU lowers letters outside ASCII as well. Trailing blanks and line breaks are gone by now,
    // so "Thank you " in English still gives " for your message.". The first matching entry wins.
    const icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(text).toLower();
    std::string lower;
    lowered.toUTF8String(lower);
    for (const auto& [ending, completion] : PhraseListOf(ReduceLanguageTag(ALanguageTag)))
        if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            return std::string(completion);
    return {};
}

struct TSpellChecker::TImpl {
    EnchantBroker* Broker = nullptr;
    // Null entries are kept too, so a missing dictionary is looked up only once per checker.
    std::map<std::string, EnchantDict*> Dictionaries;

    EnchantDict* Dictionary(const std::string& ATag)
    {
        if (Broker == nullptr || ATag.empty())
            return nullptr;
        const auto found = Dictionaries.find(ATag);
        if (found != Dictionaries.end())
            return found->second;
        EnchantDict* dictionary = enchant_broker_dict_exists(Broker, ATag.c_str()) ? enchant_broker_request_dict(Broker, ATag.c_str()) : nullptr;
        Dictionaries.emplace(ATag, dictionary);
        return dictionary;
    }
};

TSpellChecker::TSpellChecker()
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Broker = enchant_broker_init();
}

TSpellChecker::~TSpellChecker()
{
    // Dictionaries are handed back before the broker they came from. Without a broker the map is
    // empty, because Dictionary returns before it stores anything.
    for (const auto& [tag, dictionary] : FImpl->Dictionaries)
        if (dictionary != nullptr)
            enchant_broker_free_dict(FImpl->Broker, dictionary);
    if (FImpl->Broker != nullptr)
        enchant_broker_free(FImpl->Broker);
}

bool TSpellChecker::IsLanguageSupported(const std::string& ALocale)
{
    const std::string tag = EnchantTag(ALocale);
    return FImpl->Broker != nullptr && !tag.empty() && enchant_broker_dict_exists(FImpl->Broker, tag.c_str()) != 0;
}

std::vector<TSpellingFinding> TSpellChecker::Check(const std::string& ALocale, const std::u16string& AText)
{
    std::vector<TSpellingFinding> findings;
    const std::string tag = EnchantTag(ALocale);
    EnchantDict* dictionary = FImpl->Dictionary(tag);
    // An empty result can therefore also mean that there is no dictionary; IsLanguageSupported
    // tells the two cases apart.
    if (dictionary == nullptr || AText.empty())
        return findings;
    UErrorCode status = U_ZERO_ERROR;
    std::string icuLocale = tag;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale(icuLocale.c_str()), status));
    if (U_FAILURE(status) || !words)
        return findings;
    // This constructor borrows the characters instead of copying them, and false says that they
    // need not end in a zero. AText must stay unchanged while text and words are in use.
    const icu::UnicodeString text(false, AText.data(), static_cast<int32_t>(AText.size()));
    words->setText(text);
    const std::vector<std::pair<int32_t, int32_t>> links = SpellingLinkStretches(AText);
    int32_t start = words->first();
    // Each pass looks at the piece between two neighbouring boundaries. For "Helo 42" the pieces
    // are 0 to 4, 4 to 5 and 5 to 7, and only the first is a word, reported with start 0 and
    // length 4.
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        // Only runs of letters (no numbers, spaces or punctuation), and neither an e-mail
        // address (one word to the word breaks) nor a piece of a link.
        const int32_t kind = words->getRuleStatus();
        // The status describes the piece that ends at the current boundary. The range takes in
        // letters, kana and ideographs; numbers lie below it.
        if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_IDEO_LIMIT)
            continue;
        if (std::find(AText.begin() + start, AText.begin() + end, u'@') != AText.begin() + end)
            continue;
        if (std::any_of(links.begin(), links.end(), [&](const auto& ALink) { return start >= ALink.first && end <= ALink.second; }))
            continue;
        std::string word;
        text.tempSubStringBetween(start, end).toUTF8String(word);
        // Zero means that the word is correct. The length is in UTF-8 bytes, whereas the reported
        // offsets count UTF-16 units.
        if (enchant_dict_check(dictionary, word.c_str(), static_cast<ssize_t>(word.size())) == 0)
            continue;
        TSpellingFinding& finding = findings.emplace_back();
        finding.Start = start;
        finding.Length = end - start;
        size_t count = 0;
        // Only the first suggestion is used. The list belongs to the library and has to be
        // returned through the same dictionary, after the suggestion has been taken from it.
        if (char** suggestions = enchant_dict_suggest(dictionary, word.c_str(), static_cast<ssize_t>(word.size()), &count)) {
            if (count > 0 && suggestions[0] != nullptr)
                finding.Suggestion = suggestions[0];
            enchant_dict_free_string_list(dictionary, suggestions);
        }
    }
    return findings;
}

}
