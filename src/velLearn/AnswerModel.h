#pragma once

// A small softmax regression over named features: every distinct feature key gets its own
// row of weights (no hashing), and training is one deterministic batch call from a seed.
// Sums are computed in double precision and stored back in single precision.

#include "velLearn/LearnTypes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velLearn {

class TvlAnswerModel {
public:
    // A negative class count gives a model of no classes.
    explicit TvlAnswerModel(int32_t AClasses);

    // One target and one weight per example; a target outside 0 .. C - 1 or a weight of 0
    // or less skips the example (it still takes its place in the shuffle).
    void Train(const std::vector<std::vector<TvlFeature>>& AExamples, const std::vector<int32_t>& ATargets,
        const std::vector<double>& AWeights, int32_t AEpochs, double ARate, uint32_t ASeed);
    // One probability per class; features of keys never met in training are ignored.
    std::vector<double> Predict(const std::vector<TvlFeature>& AFeatures) const;

    int32_t Classes() const { return FClasses; }
    int32_t Rows() const { return static_cast<int32_t>(FRows.size()); }

private:
    int32_t FClasses = 0;
    std::unordered_map<std::string, int32_t> FRows;
    std::vector<float> FW; // row r, class c at r * C + c
    std::vector<float> FBias;
};

}
