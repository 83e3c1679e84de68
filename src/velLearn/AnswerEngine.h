#pragma once

// The offline answer engine: folds questions and help documents into a German-first normal
// form (umlauts spelt as two letters, accents folded, compound rewrites), cuts them into
// stemmed terms, corrects misspelt terms against its vocabulary, and ranks documents for
// a question by BM25 with title, required-word and knowledge bonuses, a small trained
// model and an optional learner. Text goes in and out as UTF-8; lengths and distances
// count UTF-16 units.

#include "velLearn/AnswerModel.h"
#include "velLearn/LearnTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velLearn {

enum class TvlAnswerKind { akHowTo = 0, akKnowledge = 1 };

struct TvlAnswerHit {
    int32_t Index = -1;
    std::string Key;
    double Score = 0; // above 0.05, at most 1
    bool Unsure = false; // first hit only
    std::string UnknownWords; // first hit only: „word“, „word“
    double Coverage = 0;
};

struct TvlWeightedTerm {
    std::string Term;
    double Weight = 0;
};

class TvlAnswerPattern;
class TvlAnswerEngine;

// A question as one engine reads it: its normal form, its terms as written, corrected
// against the vocabulary and widened by synonyms, the model's features, and (after the
// first Ask) every document's score before the learner. Asking the engine again with it
// ranks without reading the question again, with or without a learner, and gives what
// Ask of the question's text gives. It belongs to the engine that read it, until that
// engine's documents or vocabulary change; asked after that, the engine reads the text
// again.
class TvlAnswerQuery {
public:
    const std::string& Question() const { return FQuestion; }
    // What Normalize, Terms, Features and ExpandedTerms give for Question().
    const std::string& Normal() const { return FNormal; }
    const std::vector<std::string>& Terms() const { return FTerms; }
    const std::vector<TvlFeature>& Features() const { return FFeatures; }
    std::vector<TvlWeightedTerm> ExpandedTerms() const;

private:
    friend class TvlAnswerEngine;

    std::string FQuestion;
    std::string FNormal;
    std::vector<std::string> FTerms;
    std::vector<TvlFeature> FFeatures;
    std::vector<std::u16string> FWritten;
    std::vector<std::u16string> FCorrected;
    std::vector<std::pair<std::u16string, double>> FExpanded;
    bool FDefinition = false;
    // Blank question, or an engine without documents: no hits.
    bool FNothing = false;
    bool FScored = false;
    // Every document's score with its bonuses and the model, before the learner.
    std::vector<double> FScores;
    uint64_t FGeneration = 0;
};

class TvlAnswerEngine {
public:
    TvlAnswerEngine();
    ~TvlAnswerEngine();
    TvlAnswerEngine(const TvlAnswerEngine&) = delete;
    TvlAnswerEngine& operator=(const TvlAnswerEngine&) = delete;

    // Vocabulary.
    void ClearStopwords();
    // Words separated by spaces, taken exactly as written (so only normal forms match).
    void AddStopwords(const std::string& AWords);
    void AddSynonyms(const std::string& AGroup);
    void AddKnownWords(const std::string& AWords);
    // Fails with EvlError naming the pattern when it is no valid regular expression; the
    // rewrite is then not kept.
    void AddCompound(const std::string& APattern, const std::string& AReplacement);
    // An empty pattern recognises no definition question; an invalid one fails with
    // EvlError and the previous pattern stays.
    void SetDefinePattern(const std::string& APattern);
    const std::string& DefinePattern() const { return FDefinePatternText; }

    // Text side.
    std::string Normalize(const std::string& AText) const;
    std::vector<std::string> Terms(const std::string& AText) const;
    std::vector<std::string> CorrectedTerms(const std::string& AQuestion) const;
    // Term -> weight in the order the terms were first met: the question's own terms 1,
    // their synonyms 0.6.
    std::vector<TvlWeightedTerm> ExpandedTerms(const std::string& AQuestion) const;
    int32_t Vocabulary() const { return static_cast<int32_t>(FVocab.size()); }

    // Documents.
    int32_t AddDocument(const std::string& AKey, const std::string& AGroup, const std::string& ATitle,
        const std::string& AText, TvlAnswerKind AKind);
    // Questions separated by ";".
    void AddQuestions(const std::string& AKey, const std::string& AQuestions);
    void SetRequire(const std::string& AKey, const std::vector<std::string>& AWords);
    int32_t IndexOfKey(const std::string& AKey) const;
    int32_t Count() const { return static_cast<int32_t>(FDocs.size()); }
    // Fails with EArgumentOutOfRangeException outside 0 .. Count - 1.
    std::string GetKey(int32_t AIndex) const;
    void Clear();
    void Build();
    bool Built() const { return FBuilt; }
    int32_t Examples() const { return FExamples; }

    std::vector<TvlFeature> Features(const std::string& AQuestion) const;
    // The weighted BM25 score of every document for the question's expanded terms, before
    // any scaling or bonus; builds first when needed.
    std::vector<double> BaseScores(const std::string& AQuestion);
    std::vector<TvlAnswerHit> Ask(const std::string& AQuestion, int32_t AMax, IvlLearner* ALearner);
    // The question read once for the calls above (builds first when needed).
    TvlAnswerQuery Read(const std::string& AQuestion);
    // Ask(AQuery.Question(), AMax, ALearner); keeps the scores it computes in AQuery.
    std::vector<TvlAnswerHit> Ask(TvlAnswerQuery& AQuery, int32_t AMax, IvlLearner* ALearner);

private:
    struct TDoc {
        std::string Key;
        std::string Group;
        std::string Title;
        TvlAnswerKind Kind = TvlAnswerKind::akHowTo;
        std::vector<std::u16string> Require;
        std::map<std::u16string, int32_t> Terms;
        std::vector<std::u16string> TitleTerms;
        int32_t Len = 0;
    };
    struct TCompound {
        std::shared_ptr<TvlAnswerPattern> Pattern;
        std::u16string Replacement;
    };

    std::u16string NormalizeWide(const std::u16string& AText) const;
    std::vector<std::u16string> TermsWide(const std::string& AText) const;
    std::u16string Correct(const std::u16string& ATerm) const;
    std::vector<std::pair<std::u16string, double>> ExpandedWide(const std::string& AQuestion) const;
    void AddTermsTo(TDoc& ADoc, const std::string& AText, int32_t AWeight) const;
    std::vector<double> BaseScoresOf(const std::vector<std::pair<std::u16string, double>>& AQuery) const;
    std::vector<std::pair<std::u16string, double>> ExpandedOf(const std::vector<std::u16string>& ACorrected) const;
    std::vector<TvlFeature> FeaturesOf(const std::vector<std::u16string>& ACorrected,
        const std::vector<std::pair<std::u16string, double>>& AExpanded) const;
    void Score(TvlAnswerQuery& AQuery) const;
    bool Owns(const TvlAnswerQuery& AQuery) const { return AQuery.FGeneration == FGeneration; }

    std::vector<TDoc> FDocs;
    std::unordered_map<std::string, int32_t> FKeys;
    std::set<std::u16string> FStop;
    std::set<std::u16string> FKnown;
    std::vector<std::vector<std::u16string>> FSynonyms;
    std::vector<TCompound> FCompounds;
    std::vector<std::pair<int32_t, std::string>> FQuestions;
    std::map<std::u16string, int32_t> FDf;
    // Term -> (document, weighted count) of every document that holds it, by document.
    std::map<std::u16string, std::vector<std::pair<int32_t, int32_t>>> FPostings;
    std::map<std::u16string, int32_t> FVocab;
    bool FHasVocab = false;
    std::unique_ptr<TvlAnswerModel> FBase;
    double FAvgLen = 1;
    int32_t FExamples = 0;
    bool FBuilt = false;
    std::string FDefinePatternText;
    std::shared_ptr<TvlAnswerPattern> FDefinePattern;
    // Taken anew (unique over all engines) on every change of documents, vocabulary or
    // model; a query read under another one is read again.
    uint64_t FGeneration = 0;
    void Changed();
};

// Accented lower-case letters to their ASCII letter (æ to a, œ to o, þ to t ...).
std::u16string FoldAccents(const std::u16string& AText);
// Optimal-string-alignment distance over UTF-16 units; limit + 1 once it must exceed limit.
int32_t BoundedEditDistance(const std::u16string& A, const std::u16string& B, int32_t ALimit);
// The plain text of an HTML fragment for indexing: tags become spaces, the common
// entities are decoded ("&amp;" last), white space is collapsed and the ends trimmed.
std::string HtmlToIndexText(const std::string& AHtml);

}
