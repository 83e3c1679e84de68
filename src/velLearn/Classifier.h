#pragma once

// The suite's own model: a multi-class classifier over hashed features that learns
// online, one example at a time, or in epochs over a list. Two shapes: softmax
// regression over the buckets (linear) and one hidden layer of rectified linear units.
// Saved in a little-endian binary form (VLM1/VLM2) and in a verbose or compact JSON
// form (ClassifierFormats.cpp).

#include "velLearn/LearnTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velLearn {

// Upper limits of what a reader accepts; a model the program builds stays far below.
inline constexpr int32_t MaxModelDimension = 16777216;
inline constexpr int32_t MaxModelClasses = 10000;
inline constexpr int32_t MaxModelText = 1048576;
inline constexpr int32_t MaxModelHidden = 1024;
inline constexpr uint64_t MaxFirstLayerBytes = 256ull << 20; // D x H x 4
inline constexpr uint64_t MaxOutputBytes = 1ull << 30;      // C x R x 8
// A JSON model's arrays together (D x H x 4, H x 4 and C x R x 8) take at most this much
// plus MaxModelJsonBytesPerByte for each byte of its text: the caps above would let a
// hundred bytes ask for a gigabyte, while a model of the program's own (65,536 buckets,
// no hidden layer) needs half a mebibyte a class.
inline constexpr uint64_t MaxModelJsonBaseBytes = 64ull << 20;
inline constexpr uint64_t MaxModelJsonBytesPerByte = 1024;

class TvlClassifier {
public:
    // D = ADimension when above 15, else 65536; H = AHidden limited to 0 .. 1024.
    TvlClassifier(int32_t ADimension, int32_t AHidden);

    int32_t Dimension() const { return FDimension; }
    int32_t Hidden() const { return FHidden; }
    int64_t Steps() const { return FSteps; }
    double LearningRate() const { return FLearningRate; }
    void SetLearningRate(double AValue) { FLearningRate = AValue; }
    double L2() const { return FL2; }
    void SetL2(double AValue) { FL2 = AValue; }
    double GradientFloor() const { return FGradientFloor; }
    void SetGradientFloor(double AValue) { FGradientFloor = AValue; }
    const std::string& Name() const { return FName; }
    void SetName(std::string AValue) { FName = std::move(AValue); }
    const std::string& Version() const { return FVersion; }
    void SetVersion(std::string AValue) { FVersion = std::move(AValue); }

    void AddClass(const std::string& AName) { EnsureClass(AName); }
    int32_t ClassIndex(std::string_view AName) const;
    std::vector<std::string> ClassNames() const { return FClasses; }
    int32_t ClassCount() const { return static_cast<int32_t>(FClasses.size()); }

    TvlPrediction Predict(const std::vector<TvlFeature>& AFeatures) const;
    TvlPrediction PredictHashed(const std::vector<TvlHashedFeature>& AFeatures) const;
    void Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight);
    void LearnHashed(const std::vector<TvlHashedFeature>& AFeatures, const std::string& AClassName, double AWeight);
    void Train(const std::vector<TvlExample>& AExamples, int32_t AEpochs, uint32_t ASeed);
    double Evaluate(const std::vector<TvlExample>& AExamples) const;
    std::vector<TvlContribution> Explain(const std::vector<TvlFeature>& AFeatures, std::string_view AClassName) const;
    // Forgets what was learned; keeps classes, rates, name, version and the replay memory.
    void Reset();
    std::unique_ptr<TvlClassifier> Clone() const;

    std::string SaveToBytes() const;
    // Refusals raise EvlError; on any failure the classifier is left as it was.
    void LoadFromBytes(std::string_view ABytes);
    std::string ToJson(bool ACompact) const;
    void LoadFromJson(std::string_view AText);

    // Replay memory of the hidden shape (examples kept for rehearsal), for inspection.
    int32_t ReplayCount() const { return FReplayFill; }
    // The visiting order the last Train used in its last epoch.
    const std::vector<int32_t>& LastTrainOrder() const { return FLastTrainOrder; }
    double OutputWeight(int32_t AClass, int32_t AInput) const;

private:
    struct ReplaySlot {
        std::vector<TvlHashedFeature> Features;
        int32_t ClassIndex = 0;
    };

    int32_t RowLength() const { return FHidden == 0 ? FDimension + 1 : FHidden + 1; }
    double InitialWeight(int32_t AClass, int32_t AUnit) const;
    void InitLayer1();
    void EnsureClass(const std::string& AName);
    // Appends a class known to be new (its row of weights at their start values).
    void AppendClass(const std::string& AName);
    std::vector<double> Activations(const std::vector<TvlHashedFeature>& AFeatures) const;
    std::vector<double> Probabilities(const std::vector<TvlHashedFeature>& AFeatures) const;
    std::vector<double> ProbabilitiesFrom(const std::vector<TvlHashedFeature>& AFeatures,
        const std::vector<double>& AActivations) const;
    void TrainStep(const std::vector<TvlHashedFeature>& AFeatures, int32_t AClass, double ARate);
    void Remember(const std::vector<TvlHashedFeature>& AFeatures, int32_t AClass);
    // Takes shape, classes and weights of ASource; keeps replay memory and gradient floor.
    void TakeModel(TvlClassifier&& ASource);

    int32_t FDimension = 65536;
    int32_t FHidden = 0;
    std::vector<std::string> FClasses;
    std::vector<double> FWeights;  // C x R
    std::vector<float> FLayer1;     // D x H
    std::vector<float> FLayer1Bias; // H
    int64_t FSteps = 0;
    double FLearningRate = 0.1;
    double FL2 = 1e-6;
    double FGradientFloor = 1e-9;
    std::string FName;
    std::string FVersion = "velLearn/1";
    std::vector<ReplaySlot> FReplay;
    int32_t FReplayNext = 0;
    int32_t FReplayFill = 0;
    uint32_t FReplayState = 0;
    std::vector<int32_t> FLastTrainOrder;

    friend class TvlClassifierFormats;
};

// IEEE 754 binary16 conversions and the base64 packing of the compact JSON form.
uint16_t SingleToHalf(float AValue);
float HalfToSingle(uint16_t AHalf);
std::string EncodeIndexList(const std::vector<int32_t>& AIndexes);
std::string EncodeHalfList(const std::vector<float>& AValues);
std::string DecodeBase64Text(std::string_view AText);

using TvlLearnedEvent = std::function<void(TvlClassifier& AModel, const std::vector<TvlFeature>& AFeatures,
    const std::string& AClassName, double AWeight, const std::string& ASource)>;

// A classifier as a learner; reports every lesson to the callback (also one that changed nothing).
class TvlClassifierLearner : public IvlLearner {
public:
    TvlClassifierLearner(std::shared_ptr<TvlClassifier> AModel, TvlLearnedEvent AOnLearned = {});

    TvlClassifier* Model() const { return FModel.get(); }
    // Cuts the learner off its model and callback (a learner kept after its owner closed).
    void Detach();

    TvlPrediction Predict(const std::vector<TvlFeature>& AFeatures) override;
    void Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
        const std::string& ASource) override;
    std::vector<TvlContribution> Explain(const std::vector<TvlFeature>& AFeatures,
        const std::string& AClassName) override;
    std::vector<std::string> ClassNames() override;
    bool Ready() override;

private:
    std::shared_ptr<TvlClassifier> FModel;
    TvlLearnedEvent FOnLearned;
};

}
