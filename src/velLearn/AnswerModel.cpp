/*
 * Trains a linear softmax model and scores features with it, keeping the weights in one flat table
 * with a row per feature key and a column per class. Train first gives every key a row, then walks
 * the shuffled examples epoch by epoch and corrects the weights after each one. Predict adds up
 * the same rows and the biases and shares the softmax with Train. Until Train has run no key has a
 * row, so every class gets the same probability.
 */
#include "velLearn/AnswerModel.h"

#include <algorithm>
#include <cmath>

namespace velLearn {

namespace {

struct AnswerModelCell {
    int32_t Row;
    float Value;
};

// Turns scores into probabilities in place; the largest always contributes exp(0).
void AnswerModelSoftmax(std::vector<double>& AScores)
{
    double largest = -1e300;
    for (double z : AScores)
        largest = std::max(largest, z);
    double sum = 0;
    std::vector<double> exps(AScores.size());
    for (size_t c = 0; c < AScores.size(); ++c) {
        // Subtracting the largest score keeps exp from overflowing, and the floor of -700 keeps it
        // above zero. Scores of 1000 and 999 become exp(0) = 1 and exp(-1) = 0.368, so about 0.731
        // and 0.269.
        exps[c] = std::exp(std::max(-700.0, AScores[c] - largest));
        sum += exps[c];
    }
    if (!(sum > 0))
        return;
    for (size_t c = 0; c < AScores.size(); ++c)
        AScores[c] = exps[c] / sum;
}

}

TvlAnswerModel::TvlAnswerModel(int32_t AClasses)
    : FClasses(std::max(0, AClasses))
    , FBias(static_cast<size_t>(FClasses), 0.0f)
{
}

void TvlAnswerModel::Train(const std::vector<std::vector<TvlFeature>>& AExamples,
    const std::vector<int32_t>& ATargets, const std::vector<double>& AWeights, int32_t AEpochs, double ARate,
    uint32_t ASeed)
{
    if (FClasses == 0 || AExamples.empty())
        return;
    const size_t classes = static_cast<size_t>(FClasses);
    std::vector<std::vector<AnswerModelCell>> cells(AExamples.size());
    for (size_t e = 0; e < AExamples.size(); ++e) {
        for (const TvlFeature& feature : AExamples[e]) {
            // The row number is the map's size before the insert, so new keys count up and a key
            // met again keeps its row.
            auto [it, added] = FRows.try_emplace(feature.Key, static_cast<int32_t>(FRows.size()));
            cells[e].push_back({it->second, static_cast<float>(feature.Value)});
        }
    }
    FW.assign(FRows.size() * classes, 0.0f);

    const size_t n = AExamples.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    uint32_t state = ASeed;
    auto draw = [&state](uint32_t ABound) {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat in short cycles, so they are shifted out
        // before the remainder is taken.
        return (state >> 8) % std::max<uint32_t>(ABound, 1);
    };

    double rate = ARate;
    std::vector<double> p(classes);
    std::vector<double> g(classes);
    for (int32_t epoch = 0; epoch < std::max(AEpochs, 1); ++epoch) {
        // Shuffles the order left by the epoch before. The unsigned n - 1 needs at least one
        // example, which the early return ensures.
        for (size_t pos = n - 1; pos >= 1; --pos) {
            const size_t j = draw(static_cast<uint32_t>(pos + 1));
            std::swap(order[pos], order[j]);
        }
        for (size_t e : order) {
            const int32_t t = e < ATargets.size() ? ATargets[e] : -1;
            const double weight = e < AWeights.size() ? AWeights[e] : 0;
            if (t < 0 || t >= FClasses || !(weight > 0))
                continue;
            for (size_t c = 0; c < classes; ++c) {
                double z = FBias[c];
                for (const AnswerModelCell& cell : cells[e])
                    z += static_cast<double>(FW[static_cast<size_t>(cell.Row) * classes + c]) * cell.Value;
                p[c] = z;
            }
            AnswerModelSoftmax(p);
            for (size_t c = 0; c < classes; ++c) {
                // With two classes at 0.5 each, target 0, rate 0.1 and weight 1, the steps are
                // -0.05 and 0.05, so the target's bias rises and the other falls.
                g[c] = (static_cast<int32_t>(c) == t ? p[c] - 1 : p[c]) * rate * weight;
                // A step this small is set to 0 so that the weight loop below skips the class too,
                // not only its bias.
                if (std::fabs(g[c]) < rate * 0.0001)
                    g[c] = 0;
                else
                    FBias[c] = static_cast<float>(FBias[c] - g[c]);
            }
            for (const AnswerModelCell& cell : cells[e]) {
                for (size_t c = 0; c < classes; ++c) {
                    if (g[c] == 0)
                        continue;
                    float& w = FW[static_cast<size_t>(cell.Row) * classes + c];
                    w = static_cast<float>(w - g[c] * cell.Value);
                }
            }
        }
        rate *= 0.8;
    }
}

std::vector<double> TvlAnswerModel::Predict(const std::vector<TvlFeature>& AFeatures) const
{
    const size_t classes = static_cast<size_t>(FClasses);
    std::vector<double> result(classes);
    for (size_t c = 0; c < classes; ++c)
        result[c] = FBias[c];
    for (const TvlFeature& feature : AFeatures) {
        auto it = FRows.find(feature.Key);
        if (it == FRows.end())
            continue;
        const double value = feature.Value;
        for (size_t c = 0; c < classes; ++c)
            result[c] += static_cast<double>(FW[static_cast<size_t>(it->second) * classes + c]) * value;
    }
    if (!result.empty())
        AnswerModelSoftmax(result);
    return result;
}

}
