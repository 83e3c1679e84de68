#pragma once

// The learning suite's shared vocabulary: the records that carry features, examples,
// predictions and explanations, the learner interface, the suite's error class, the
// FNV-1a bucket hashing of named features and the text form in which hashed features
// are stored.

#include "Core/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velLearn {

// Every failure of the suite itself; the message begins "velLearn: ".
class EvlError : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

// A store file that cannot be used because it is damaged: its structure is malformed, a
// page fails its check, or a plain store file is no database. Not raised when another
// key might open the file (an encrypted file whose first page this key does not open).
class EvlStoreDamaged : public EvlError {
public:
    using EvlError::EvlError;
};

struct TvlFeature {
    std::string Key; // hashed exactly as given (UTF-8), case and accents included
    double Value = 0;
};

struct TvlHashedFeature {
    int32_t Index = 0; // consumers skip an index outside 0 .. bucket count - 1
    double Value = 0;
    bool operator==(const TvlHashedFeature&) const = default;
};

struct TvlExample {
    std::vector<TvlFeature> Features;
    std::string ClassName;
    double Weight = 1; // scales the learning rate; 0 or less teaches nothing
    std::string Source;
};

struct TvlClassScore {
    std::string ClassName;
    double Probability = 0;
};

struct TvlPrediction {
    std::string Best; // empty when the learner knows no class
    double Confidence = 0;
    std::vector<TvlClassScore> Scores; // most probable first

    // The probability of the first score named exactly AClassName, 0 when there is none.
    double Probability(std::string_view AClassName) const;
};

struct TvlContribution {
    std::string Key;
    double Value = 0;
    double Weight = 0;
    double Contribution = 0; // Value x Weight
};

// Every learner: the program's own classifier and a model of the native library.
class IvlLearner {
public:
    virtual ~IvlLearner() = default;
    virtual TvlPrediction Predict(const std::vector<TvlFeature>& AFeatures) = 0;
    virtual void Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
        const std::string& ASource) = 0;
    virtual std::vector<TvlContribution> Explain(const std::vector<TvlFeature>& AFeatures,
        const std::string& AClassName) = 0;
    virtual std::vector<std::string> ClassNames() = 0;
    // Usable and knows at least one class.
    virtual bool Ready() = 0;
};
using IvlLearnerRef = std::shared_ptr<IvlLearner>;

TvlFeature MakeFeature(std::string AKey, double AValue);
TvlExample MakeExample(std::vector<TvlFeature> AFeatures, std::string AClassName, double AWeight, std::string ASource);

// 64-bit FNV-1a over the key's bytes, modulo the bucket count (0 or less means 65536).
int32_t HashFeatureKey(std::string_view AKey, int32_t ABucketCount);
// One entry per feature, in order; equal keys and shared buckets stay separate entries.
std::vector<TvlHashedFeature> HashFeatures(const std::vector<TvlFeature>& AFeatures, int32_t ABucketCount);

// "index=value" pieces joined by one space.
std::string HashedFeaturesToText(const std::vector<TvlHashedFeature>& AFeatures);
// Fails with EConvertError when a value is no number.
std::vector<TvlHashedFeature> HashedFeaturesFromText(std::string_view AText);

// Locale-independent numbers: "." as decimal point, up to 15 significant digits, an
// integral value without a point, the exponent form "1E-5" below 1e-4 and from 1e15.
std::string FormatInvariantFloat(double AValue);
// Fails with EConvertError on text that is no number.
double ParseInvariantFloat(std::string_view AText);

}
