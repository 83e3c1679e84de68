// The compose window's writing assistance: dictation, reading aloud, the web translator,
// the local phrase completion and the spelling check.

#include "UI/Compose/ComposeForm.h"

#include "Core/Localization.h"
#include "Core/Utf8.h"
#include "Infrastructure/Assist/WritingAssist.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Dialogs/PromptDialog.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <set>

namespace Velmora::UI {

namespace {

// The spell checker as the spelling-language choice asks it.
class TComposeEnchantLanguages final : public IComposeSpellChecker {
public:
    // Holds a reference only, so the checker must outlive this adapter. DefaultSpellCheckLanguage
    // meets that by building the adapter on the stack around the checker the form keeps.
    explicit TComposeEnchantLanguages(Infrastructure::TSpellChecker& AChecker) : FChecker(AChecker) {}
    bool IsLanguageSupported(const std::string& ALanguageTag) override { return FChecker.IsLanguageSupported(ALanguageTag); }

private:
    Infrastructure::TSpellChecker& FChecker;
};

// One finding the user is asked about. Start and Length count UTF-16 units in the body text as it
// was before any replacement. Replacement starts as the checker's suggestion and is then
// overwritten by the user's answer; empty means skip.
struct TComposeSpellingCorrection {
    int32_t Start = 0;
    int32_t Length = 0;
    QString Found;
    QString Replacement;
};

}

std::string TVelComposeForm::DefaultSpellCheckLanguage()
{
    // Created on first use and kept. SpellingButtonClick dereferences FSpellChecker without a test
    // of its own, so it has to call this method first.
    if (!FSpellChecker)
        FSpellChecker = std::make_shared<Infrastructure::TSpellChecker>();
    TComposeEnchantLanguages languages(*FSpellChecker);
    // The callback wins, then the catalog's current tag, and "de" when neither is there.
    const std::string interfaceLanguage = FInterfaceLanguage ? FInterfaceLanguage()
                                                             : (LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : "de");
    // QLocale names use an underscore, so "de_AT" becomes the tag "de-AT". A set FSystemLanguage
    // is taken as it stands.
    const std::string system = !FSystemLanguage.empty() ? FSystemLanguage : QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
    // The UI:: qualifier is needed: inside the class the plain name finds this member, which takes
    // no arguments, and hides the free function.
    return UI::DefaultSpellCheckLanguage(languages, interfaceLanguage, system);
}

void TVelComposeForm::DictationButtonClick()
{
    // Focus moves first, because Windows dictation types into whichever control has the focus.
    FocusBody();
    SetStatus(Infrastructure::StartDictation()
            ? LocalizedQText("compose.dictation.started", "Windows-Spracheingabe wurde gestartet.")
            : LocalizedQText("compose.dictation.unavailable", "Spracheingabe ist auf diesem System nicht verfügbar."));
}

void TVelComposeForm::ReadAloudButtonClick()
{
    // A body still parsed has no text to read yet: the command follows the parse.
    if (BodyParsePending()) {
        // The whole handler runs again later, so the selection and the language are read at that
        // time and not at the click.
        AfterBodyParse([this] { ReadAloudButtonClick(); });
        return;
    }
    const std::string language = FInterfaceLanguage ? FInterfaceLanguage() : (LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : "de");
    // A body of only blanks (no-break spaces included) has nothing to read.
    const QString text = SelectedOrAllBodyText();
    // The blank test comes first and short-circuits, so SpeakText is not called for such a body.
    // Trimming serves the test only; the text itself is passed on with its outer blanks.
    SetStatus(!text.trimmed().isEmpty() && Infrastructure::SpeakText(text.toStdString(), language)
            ? LocalizedQText("compose.readAloud.started", "Der ausgewählte Text wird vorgelesen.")
            : LocalizedQText("compose.readAloud.unavailable", "Vorlesen ist nicht verfügbar oder es wurde kein Text gefunden."));
}

void TVelComposeForm::StopReadAloudButtonClick()
{
    Infrastructure::StopSpeaking();
    SetStatus(LocalizedQText("compose.readAloud.stopped", "Vorlesen wurde beendet."));
}

void TVelComposeForm::TranslateButtonClick()
{
    // A body still parsed has no text to read yet: the command follows the parse.
    if (BodyParsePending()) {
        AfterBodyParse([this] { TranslateButtonClick(); });
        return;
    }
    const std::string language = FInterfaceLanguage ? FInterfaceLanguage() : (LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : "de");
    // An empty setting falls back to the built-in host.
    const std::string host = FTranslatorHost.empty() ? std::string(Infrastructure::kDefaultWebTranslatorHost) : FTranslatorHost;
    const QString text = SelectedOrAllBodyText();
    SetStatus(!text.trimmed().isEmpty() && Infrastructure::OpenWebTranslator(host, text.toStdString(), language)
            ? LocalizedQText("compose.translation.opened", "Der ausgewählte Text wurde zur Übersetzung im Browser geöffnet.")
            : LocalizedQText("compose.translation.unavailable", "Übersetzen ist nicht verfügbar oder es wurde kein Text gefunden."));
}

void TVelComposeForm::TextPredictionButtonClick()
{
    // A body still parsed has no text to read yet: the command follows the parse.
    if (BodyParsePending()) {
        AfterBodyParse([this] { TextPredictionButtonClick(); });
        return;
    }
    const std::string language = FInterfaceLanguage ? FInterfaceLanguage() : (LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : "de");
    const std::string completion = Infrastructure::PredictPhraseCompletion(BodyDocumentText().toStdString(), language);
    // An empty completion means there is no suggestion. Leaving here keeps the body and the
    // draft's dirty state as they were.
    if (completion.empty()) {
        SetStatus(LocalizedQText("compose.prediction.none", "Für die aktuelle Textstelle liegt kein lokaler Vorschlag vor."));
        return;
    }
    ReplaceBodySelection(QString::fromStdString(completion));
    MarkDraftDirty();
    SetStatus(LocalizedQText("compose.prediction.inserted", "Der lokale Textvorschlag wurde eingefügt."));
}

void TVelComposeForm::SpellingButtonClick()
{
    // A body still parsed has no text to read yet: the command follows the parse.
    if (BodyParsePending()) {
        AfterBodyParse([this] { SpellingButtonClick(); });
        return;
    }
    // This snapshot is the reference for every offset below. The check covers the whole body, even
    // when part of it is selected.
    const QString text = BodyDocumentText();
    const QString clean = LocalizedQText("compose.spelling.clean", "Keine Rechtschreibfehler gefunden.");
    if (text.trimmed().isEmpty()) {
        SetStatus(clean);
        return;
    }
    const std::string language = DefaultSpellCheckLanguage();
    if (language.empty()) {
        SetStatus(LocalizedQText("compose.spelling.unavailable", "Für diese Sprache ist keine Rechtschreibprüfung installiert."));
        return;
    }
    std::vector<TComposeSpellingCorrection> corrections;
    std::set<std::pair<int32_t, int32_t>> seen;
    // The text goes in as UTF-16 so that the offsets match QString positions. In "für feler" the
    // second word starts at 4 in UTF-16 but at 5 in UTF-8.
    for (const Infrastructure::TSpellingFinding& finding : FSpellChecker->Check(language, text.toStdU16String())) {
        // Keeps only ranges inside the text and drops repeats of the same start and length. With
        // 10 units of text, start 8 and length 2 passes, while length 3 would end at 11 and is
        // skipped. The insert runs last, so rejected ranges are not remembered.
        if (finding.Start < 0 || finding.Start >= text.size() || finding.Length <= 0 || finding.Start + finding.Length > text.size()
            || !seen.insert({ finding.Start, finding.Length }).second)
            continue;
        corrections.push_back({ finding.Start, finding.Length, text.mid(finding.Start, finding.Length), QString::fromStdString(finding.Suggestion) });
    }
    if (corrections.empty()) {
        SetStatus(clean);
        return;
    }
    // Ascending order lets the prompts follow the text from top to bottom, and the replacement
    // loops below rely on it when they walk backwards.
    std::stable_sort(corrections.begin(), corrections.end(), [](const auto& A, const auto& B) { return A.Start < B.Start; });
    const std::string title = LocalizedText("compose.spelling.title", "Rechtschreibprüfung");
    // All questions are asked before the body is touched, so cancelling at any prompt discards the
    // earlier answers too and leaves the text unchanged.
    for (TComposeSpellingCorrection& correction : corrections) {
        const std::string prompt = LocalizedFormat("compose.spelling.prompt", "„%s“ ersetzen (leer lassen zum Überspringen):",
            { correction.Found.toStdString() });
        // Goes into the prompt as the suggested answer and comes back as what the user entered.
        std::string value = correction.Replacement.toStdString();
        if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, false)))
            return;
        correction.Replacement = QString::fromStdString(value);
    }
    int count = 0;
    if (FPlainTextMode) {
        // Groups the replacements into one document change. The catch block commits as well before
        // rethrowing, so the change is not left open when a replacement fails.
        FBodyEditor->BeginDocumentChange();
        try {
            // Works from the end so that earlier offsets stay valid. With findings at 0 and 8,
            // making the first word two units longer would move the second to 10; replacing at 8
            // first leaves 0 where it was.
            for (auto each = corrections.rbegin(); each != corrections.rend(); ++each) {
                if (each->Replacement.isEmpty() || each->Replacement == each->Found)
                    continue;
                FBodyEditor->ReplaceText(each->Start, each->Length, each->Replacement);
                ++count;
            }
        } catch (...) {
            FBodyEditor->CommitDocumentChange();
            throw;
        }
        FBodyEditor->CommitDocumentChange();
    } else {
        for (auto each = corrections.rbegin(); each != corrections.rend(); ++each) {
            if (each->Replacement.isEmpty() || each->Replacement == each->Found)
                continue;
            // The HTML editor replaces through its selection, so a correction counts only when
            // both selecting the range and replacing it succeed. The order is back to front here
            // for the same reason.
            if (FBodyHtmlEditor->SelectDocumentTextRange(each->Start, each->Length) && FBodyHtmlEditor->ReplaceSelectionText(each->Replacement))
                ++count;
        }
    }
    // When every finding was skipped the draft stays as it was, though the status below still
    // reports 0 corrections.
    if (count > 0) {
        RefreshEditorState();
        MarkDraftDirty();
    }
    SetStatus(QString::fromStdString(LocalizedFormat("compose.spelling.complete", "%d Korrektur(en) übernommen.", { count })));
    FocusBody();
}

}
