/*
 * Converts text to and from HTML entities and maps a text id to its spelled name, each call
 * working only on its own argument and constant tables.
 */
#include "velHelp/HelpTypes.h"

namespace velHelp {

namespace {

void HelpTypesReplaceAll(std::string& AText, std::string_view AFrom, std::string_view ATo)
{
    size_t at = 0;
    while ((at = AText.find(AFrom, at)) != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
        // Resumes behind the inserted text, so a replacement containing AFrom is not matched
        // again; AFrom must not be empty, or the search would never run out.
        at += ATo.size();
    }
}

}

std::string HelpEscapeHtml(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() + 16);
    // One pass over the input, so the "&" of an entity just written is not escaped again.
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string HelpUnescapeHtml(std::string_view AText)
{
    std::string out(AText);
    HelpTypesReplaceAll(out, "&quot;", "\"");
    HelpTypesReplaceAll(out, "&lt;", "<");
    HelpTypesReplaceAll(out, "&gt;", ">");
    // Decoded earlier, "&amp;lt;" would turn into "&lt;" and then "<"; here it correctly ends as
    // "&lt;".
    HelpTypesReplaceAll(out, "&amp;", "&");
    return out;
}

}

namespace velHelp {

std::string HelpTextName(TVelHelpText AId)
{
    static const char* const names[] = {"vtGreetNight", "vtGreetMorning", "vtGreetDay", "vtGreetEvening",
        "vtHowCanIHelp", "vtWhatToDo", "vtGreetHi", "vtGreetIntro", "vtGreetMoin", "vtGreetNice", "vtGreetExamples",
        "vtContextHint", "vtOpenManual", "vtNameReply", "vtNameKnown", "vtNameUnknown", "vtOffline", "vtTime",
        "vtDate", "vtDivZero", "vtCalc", "vtThanks", "vtBye", "vtInsulted", "vtSorry", "vtLaugh", "vtOkay",
        "vtChapterOpened", "vtNoMore", "vtMaybeThis", "vtHelped", "vtNoMoreSuggestions", "vtAskAlso", "vtNotFound",
        "vtFollowUpHint", "vtNotUnderstood", "vtUnsure", "vtRunCommand", "vtMoreInHelp", "vtWholeChapter",
        "vtRather", "vtLearned", "vtKnowledgeTitle", "vtSource", "vtAskButton", "vtInputPrompt", "vtDocFact",
        "vtDocMissing", "vtDocSummary", "vtDocAllOk", "vtDocWarnings"};
    // Compares only the counts: a new id needs its name at the same position here.
    static_assert(sizeof(names) / sizeof(names[0]) == vtDocWarnings + 1);
    if (AId < vtGreetNight || AId > vtDocWarnings)
        return {};
    return names[AId];
}

}
