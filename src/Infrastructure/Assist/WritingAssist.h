#pragma once

// Writing assistance of the compose window: dictation (no voice typing on this desktop,
// so it reports unavailable), reading aloud through libespeak-ng, the web translator in
// the browser, the local phrase completions, and the spell checker (Enchant 2 over the
// Hunspell dictionaries, words found by ICU's word breaks). Every routine runs on the
// main thread; none sends text anywhere itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// Voice typing for the focused control. There is no backend here: always false.
bool StartDictation();

// Reads the untrimmed text aloud in the voice of the language (its tag reduced; English
// when there is none), cutting off what is still being read. False for a blank text or
// when the speech engine is not available. Returns at once; speaking goes on inside the
// engine.
bool SpeakText(const std::string& AText, const std::string& ALanguageTag);
// Stops reading aloud; nothing when nothing is read.
void StopSpeaking();
// The engine in retrieval mode instead of the sound card (tests): ASamples gets the
// number of samples of each block it synthesises, from the engine's thread. An empty
// function goes back to playing (the next SpeakText starts the engine again).
void SetSpeechRetrievalForTesting(std::function<void(int ASamples)> ASamples);
// Waits until the engine has synthesised everything it was given.
void SynchronizeSpeechForTesting();

// "de-AT" "de": trimmed, lower case, the part before the first "-".
std::string ReduceLanguageTag(std::string_view ATag);
// The web translator page on AHost for the text: "https://" host "/translator#auto/"
// target "/" and the text in UTF-8 percent-encoding (a space as "%20", a plus sign as
// "%2B"), the target the reduced tag when it is de, en, fr, es or it and else "en". The
// text is cut at a whole character so that the address stays under 128 KiB.
std::string WebTranslatorAddress(std::string_view AHost, const std::string& AText, const std::string& ALanguageTag);
// Opens that address in the browser (OpenExternalLink); false for a blank text or when
// the browser could not be started.
bool OpenWebTranslator(std::string_view AHost, const std::string& AText, const std::string& ALanguageTag);
inline constexpr std::string_view kDefaultWebTranslatorHost = "www.deepl.com";
inline constexpr size_t kWebTranslatorAddressLimit = 128 * 1024;

// The completion of the text's last words in the language (the German list for every
// language without its own), or an empty text.
std::string PredictPhraseCompletion(const std::string& AText, const std::string& ALanguageTag);

// One misspelt word: start and length in UTF-16 code units of the checked text, and the
// first suggestion (empty when there is none).
struct TSpellingFinding {
    int32_t Start = 0;
    int32_t Length = 0;
    std::string Suggestion;
};

class TSpellChecker {
public:
    TSpellChecker();
    virtual ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // Whether a dictionary exists for the locale ("de-DE" and "de_DE" alike).
    virtual bool IsLanguageSupported(const std::string& ALocale);
    // The misspelt words of the UTF-16 text in order; none without a dictionary.
    virtual std::vector<TSpellingFinding> Check(const std::string& ALocale, const std::u16string& AText);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}
