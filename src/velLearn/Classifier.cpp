/*
 * Scores classes from hashed features and corrects the model lesson by lesson. FWeights holds one
 * row per class, its input weights followed by its bias, and a class's place in FClasses is its
 * row number. Predicting hashes the features, runs them through Activations if there is a hidden
 * layer, and turns the class scores into probabilities. Learning makes the same forward pass and
 * then moves the weights against the error; with a hidden layer, lessons are also remembered and
 * rehearsed. The learner at the end forwards to a shared model and reports its lessons, until it
 * is detached.
 */
#include "velLearn/Classifier.h"

#include <algorithm>
#include <cmath>

namespace velLearn {

namespace {

// The unsigned arithmetic wraps at 32 bits, so a given state leads to the same sequence on every
// platform. Callers shift out the low 8 bits, which repeat in short cycles, before taking a
// remainder.
uint32_t NextClassifierRandom(uint32_t AState)
{
    return AState * 1664525u + 1013904223u;
}

}

// FHidden is declared before FLearningRate, so the rate follows the limited value: a negative
// AHidden counts as linear and gets 0.1.
TvlClassifier::TvlClassifier(int32_t ADimension, int32_t AHidden)
    : FDimension(ADimension > 15 ? ADimension : 65536)
    , FHidden(std::clamp(AHidden, 0, MaxModelHidden))
    , FLearningRate(FHidden == 0 ? 0.1 : 0.05)
{
    InitLayer1();
}

// Spreads the start weights from -0.1 to just under 0.1 without a random source, so equal shapes
// start equal. The units must differ here: the first layer starts at zero for all of them, and
// units with equal output weights would receive equal corrections and stay alike. Class 0, unit 0
// gives 7919 + 104729 = 112648, remainder 648, hence (0.648 - 0.5) * 0.2 = 0.0296.
double TvlClassifier::InitialWeight(int32_t AClass, int32_t AUnit) const
{
    if (FHidden == 0)
        return 0;
    const int32_t mixed = (AUnit + 1) * 7919 + (AClass + 1) * 104729;
    return ((mixed % 1000) / 1000.0 - 0.5) * 0.2;
}

void TvlClassifier::InitLayer1()
{
    FLayer1.assign(static_cast<size_t>(FDimension) * static_cast<size_t>(FHidden), 0.0f);
    // The small positive bias makes every unit active at first. With 0 here no unit would pass the
    // a > 0 test in TrainStep, and the first layer could never start to learn.
    FLayer1Bias.assign(static_cast<size_t>(FHidden), 0.01f);
}

// Returns -1 for an unknown name; otherwise the result doubles as the row number in FWeights.
int32_t TvlClassifier::ClassIndex(std::string_view AName) const
{
    for (size_t i = 0; i < FClasses.size(); ++i)
        if (FClasses[i] == AName)
            return static_cast<int32_t>(i);
    return -1;
}

void TvlClassifier::EnsureClass(const std::string& AName)
{
    if (AName.empty() || ClassIndex(AName) >= 0)
        return;
    AppendClass(AName);
}

void TvlClassifier::AppendClass(const std::string& AName)
{
    // Taken before the push, so it is the new row's number. The table grows at its end, which
    // leaves the earlier rows in place, and the new bias starts at 0.
    const int32_t c = ClassCount();
    FClasses.push_back(AName);
    const size_t row = static_cast<size_t>(c) * static_cast<size_t>(RowLength());
    FWeights.resize(row + static_cast<size_t>(RowLength()), 0.0);
    for (int32_t j = 0; j < FHidden; ++j)
        FWeights[row + static_cast<size_t>(j)] = InitialWeight(c, j);
}

// AInput is a bucket in the linear shape and a hidden unit otherwise; RowLength() - 1 gives the
// bias. An offset beyond the table throws std::out_of_range.
double TvlClassifier::OutputWeight(int32_t AClass, int32_t AInput) const
{
    return FWeights.at(static_cast<size_t>(AClass) * static_cast<size_t>(RowLength()) + static_cast<size_t>(AInput));
}

std::vector<double> TvlClassifier::Activations(const std::vector<TvlHashedFeature>& AFeatures) const
{
    std::vector<double> a(static_cast<size_t>(FHidden));
    for (int32_t j = 0; j < FHidden; ++j)
        a[static_cast<size_t>(j)] = FLayer1Bias[static_cast<size_t>(j)];
    for (const TvlHashedFeature& f : AFeatures) {
        if (f.Index < 0 || f.Index >= FDimension)
            continue;
        const float* row = FLayer1.data() + static_cast<size_t>(f.Index) * static_cast<size_t>(FHidden);
        for (int32_t j = 0; j < FHidden; ++j)
            a[static_cast<size_t>(j)] += static_cast<double>(row[j]) * f.Value;
    }
    // Rectification: a unit whose sum is negative outputs 0 and so adds nothing to any class
    // score.
    for (double& value : a)
        if (value < 0)
            value = 0;
    return a;
}

// AActivations is read only when there is a hidden layer, so the linear shape may pass an empty
// list. Buckets outside the dimension are skipped, as they are in training.
std::vector<double> TvlClassifier::ProbabilitiesFrom(const std::vector<TvlHashedFeature>& AFeatures,
    const std::vector<double>& AActivations) const
{
    const int32_t classes = ClassCount();
    std::vector<double> p(static_cast<size_t>(classes));
    if (classes == 0)
        return p;
    const size_t r = static_cast<size_t>(RowLength());
    for (int32_t c = 0; c < classes; ++c) {
        const double* row = FWeights.data() + static_cast<size_t>(c) * r;
        double score = row[r - 1];
        if (FHidden == 0) {
            for (const TvlHashedFeature& f : AFeatures)
                if (f.Index >= 0 && f.Index < FDimension)
                    score += row[f.Index] * f.Value;
        } else {
            for (int32_t j = 0; j < FHidden; ++j)
                score += row[j] * AActivations[static_cast<size_t>(j)];
        }
        p[static_cast<size_t>(c)] = score;
    }
    double m = -1e300;
    for (double score : p)
        m = std::max(m, score);
    double sum = 0;
    for (double& value : p) {
        // Only differences between scores matter, so the largest is moved to 0 to keep exp from
        // overflowing. The floor of -700 stops a far weaker class from underflowing to 0.
        value = std::exp(std::max(-700.0, value - m));
        sum += value;
    }
    if (sum > 0)
        for (double& value : p)
            value /= sum;
    return p;
}

std::vector<double> TvlClassifier::Probabilities(const std::vector<TvlHashedFeature>& AFeatures) const
{
    if (FHidden == 0)
        return ProbabilitiesFrom(AFeatures, {});
    return ProbabilitiesFrom(AFeatures, Activations(AFeatures));
}

TvlPrediction TvlClassifier::Predict(const std::vector<TvlFeature>& AFeatures) const
{
    return PredictHashed(HashFeatures(AFeatures, FDimension));
}

TvlPrediction TvlClassifier::PredictHashed(const std::vector<TvlHashedFeature>& AFeatures) const
{
    TvlPrediction prediction;
    const std::vector<double> p = Probabilities(AFeatures);
    // Names are attached before the sort because p is ordered by class index. Without classes the
    // list stays empty, and Best and Confidence keep their defaults.
    for (size_t c = 0; c < p.size(); ++c)
        prediction.Scores.push_back(TvlClassScore{FClasses[c], p[c]});
    std::sort(prediction.Scores.begin(), prediction.Scores.end(),
        [](const TvlClassScore& a, const TvlClassScore& b) { return a.Probability > b.Probability; });
    if (!prediction.Scores.empty()) {
        prediction.Best = prediction.Scores.front().ClassName;
        prediction.Confidence = prediction.Scores.front().Probability;
    }
    return prediction;
}

void TvlClassifier::Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight)
{
    LearnHashed(HashFeatures(AFeatures, FDimension), AClassName, AWeight);
}

void TvlClassifier::LearnHashed(const std::vector<TvlHashedFeature>& AFeatures, const std::string& AClassName,
    double AWeight)
{
    if (AClassName.empty())
        return;
    EnsureClass(AClassName);
    // A weight of 0 or less registers the class but moves no weights and counts no step.
    const double rate = FLearningRate * std::max(0.0, AWeight);
    if (!(rate > 0))
        return;
    const int32_t t = ClassIndex(AClassName);
    if (FHidden == 0) {
        // Computed once before any row changes, so the order in which the classes are updated does
        // not matter.
        const std::vector<double> p = Probabilities(AFeatures);
        const size_t r = static_cast<size_t>(RowLength());
        for (int32_t c = 0; c < ClassCount(); ++c) {
            const double g = p[static_cast<size_t>(c)] - (c == t ? 1.0 : 0.0);
            if (std::abs(g) < FGradientFloor)
                continue;
            double* row = FWeights.data() + static_cast<size_t>(c) * r;
            // Only the buckets of this example shrink by FL2, so apart from the forward pass a
            // lesson costs no more than its own features. The bias does not shrink.
            for (const TvlHashedFeature& f : AFeatures)
                if (f.Index >= 0 && f.Index < FDimension)
                    row[f.Index] = row[f.Index] * (1 - rate * FL2) - rate * g * f.Value;
            row[r - 1] -= rate * g;
        }
    } else {
        TrainStep(AFeatures, t, rate);
        // Rehearses two remembered examples, at the plain rate without AWeight, so that a new
        // lesson does not simply overwrite older ones. The test also keeps the remainder below
        // from dividing by zero on the first lesson.
        if (FReplayFill > 0) {
            for (int k = 0; k < 2; ++k) {
                FReplayState = NextClassifierRandom(FReplayState);
                const uint32_t slot = (FReplayState >> 8) % static_cast<uint32_t>(FReplayFill);
                // Copy: the step must not see the slot change under it.
                const ReplaySlot rehearsal = FReplay[slot];
                TrainStep(rehearsal.Features, rehearsal.ClassIndex, FLearningRate);
            }
        }
        // Stored after the rehearsal, so that the draws above come from earlier lessons only.
        Remember(AFeatures, t);
    }
    ++FSteps;
}

// One step of gradient descent through both layers. The forward pass is finished before anything
// changes, the output rows are corrected first, and the error they gather in e then corrects the
// first layer.
void TvlClassifier::TrainStep(const std::vector<TvlHashedFeature>& AFeatures, int32_t AClass, double ARate)
{
    const std::vector<double> a = Activations(AFeatures);
    const std::vector<double> p = ProbabilitiesFrom(AFeatures, a);
    std::vector<double> e(static_cast<size_t>(FHidden), 0.0);
    const size_t r = static_cast<size_t>(RowLength());
    for (int32_t c = 0; c < ClassCount(); ++c) {
        const double g = p[static_cast<size_t>(c)] - (c == AClass ? 1.0 : 0.0);
        if (std::abs(g) < FGradientFloor)
            continue;
        double* row = FWeights.data() + static_cast<size_t>(c) * r;
        for (int32_t j = 0; j < FHidden; ++j) {
            // Gathers the error from row[j] before the next statement changes it, since the
            // gradient belongs to the weights that made the prediction. A unit at 0 passes no
            // error down. With row[j] = 0.03 and g = -0.5 it adds -0.015, which raises the unit's
            // bias below.
            if (a[static_cast<size_t>(j)] > 0)
                e[static_cast<size_t>(j)] += row[j] * g;
            row[j] = row[j] * (1 - ARate * FL2) - ARate * g * a[static_cast<size_t>(j)];
        }
        row[r - 1] -= ARate * g;
    }
    for (int32_t j = 0; j < FHidden; ++j) {
        const double ej = e[static_cast<size_t>(j)];
        if (ej == 0)
            continue;
        FLayer1Bias[static_cast<size_t>(j)] = static_cast<float>(FLayer1Bias[static_cast<size_t>(j)] - ARate * ej);
        for (const TvlHashedFeature& f : AFeatures) {
            if (f.Index < 0 || f.Index >= FDimension)
                continue;
            float& w = FLayer1[static_cast<size_t>(f.Index) * static_cast<size_t>(FHidden) + static_cast<size_t>(j)];
            w = static_cast<float>(static_cast<double>(w) * (1 - ARate * FL2) - ARate * ej * f.Value);
        }
    }
}

// A ring of 4096 slots: after slot 4095 the next one is 0, so a full memory loses its oldest
// example first. It is allocated on first use, which spares the linear shape the space. The size
// appears in three statements here that must agree.
void TvlClassifier::Remember(const std::vector<TvlHashedFeature>& AFeatures, int32_t AClass)
{
    if (FReplay.empty())
        FReplay.resize(4096);
    FReplay[static_cast<size_t>(FReplayNext)] = ReplaySlot{AFeatures, AClass};
    FReplayNext = (FReplayNext + 1) % 4096;
    FReplayFill = std::min(FReplayFill + 1, 4096);
}

void TvlClassifier::Train(const std::vector<TvlExample>& AExamples, int32_t AEpochs, uint32_t ASeed)
{
    if (AExamples.empty())
        return;
    // All classes are registered before the first step, so that each step weighs every class and
    // the row order follows the list rather than the shuffle.
    for (const TvlExample& example : AExamples)
        EnsureClass(example.ClassName);
    std::vector<std::vector<TvlHashedFeature>> hashed;
    hashed.reserve(AExamples.size());
    for (const TvlExample& example : AExamples)
        hashed.push_back(HashFeatures(example.Features, FDimension));
    const int32_t n = static_cast<int32_t>(AExamples.size());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    uint32_t state = ASeed;
    const double savedRate = FLearningRate;
    // The decay has to go through the member because LearnHashed reads its rate there. The
    // destructor puts the old rate back even when a step throws.
    struct RateRestore {
        double& Rate;
        double Saved;
        ~RateRestore() { Rate = Saved; }
    } restore{FLearningRate, savedRate};
    const int32_t epochs = std::max(1, AEpochs);
    for (int32_t epoch = 0; epoch < epochs; ++epoch) {
        // Shuffles on from the previous epoch's order, and the same seed and number of examples
        // give the same visiting order again.
        for (int32_t i = n - 1; i >= 1; --i) {
            state = NextClassifierRandom(state);
            const uint32_t j = (state >> 8) % static_cast<uint32_t>(i + 1);
            std::swap(order[static_cast<size_t>(i)], order[j]);
        }
        for (int32_t k : order) {
            const TvlExample& example = AExamples[static_cast<size_t>(k)];
            if (FHidden == 0) {
                LearnHashed(hashed[static_cast<size_t>(k)], example.ClassName, example.Weight);
                continue;
            }
            const int32_t t = ClassIndex(example.ClassName);
            if (t < 0 || !(example.Weight > 0))
                continue;
            // Calls TrainStep directly, without rehearsal, as the epochs themselves come back to
            // every example.
            TrainStep(hashed[static_cast<size_t>(k)], t, FLearningRate * example.Weight);
            // Remembered in the first epoch only; otherwise each further epoch would fill the ring
            // with copies.
            if (epoch == 0)
                Remember(hashed[static_cast<size_t>(k)], t);
            ++FSteps;
        }
        // Each epoch takes smaller steps: a rate of 0.1 goes on to 0.08 and then 0.064.
        FLearningRate *= 0.8;
    }
    FLastTrainOrder = order;
}

// The share of examples whose best class is the expected one, so 3 of 4 gives 0.75. An empty list
// gives 0.
double TvlClassifier::Evaluate(const std::vector<TvlExample>& AExamples) const
{
    if (AExamples.empty())
        return 0;
    size_t right = 0;
    for (const TvlExample& example : AExamples)
        if (Predict(example.Features).Best == example.ClassName)
            ++right;
    return static_cast<double>(right) / static_cast<double>(AExamples.size());
}

// Gives each feature its weight towards one class, and an empty list for an unknown class. Biases
// have no entry, so the contributions do not add up to the class score.
std::vector<TvlContribution> TvlClassifier::Explain(const std::vector<TvlFeature>& AFeatures,
    std::string_view AClassName) const
{
    std::vector<TvlContribution> result;
    const int32_t c = ClassIndex(AClassName);
    if (c < 0)
        return result;
    const size_t r = static_cast<size_t>(RowLength());
    const double* row = FWeights.data() + static_cast<size_t>(c) * r;
    std::vector<double> a;
    if (FHidden > 0)
        a = Activations(HashFeatures(AFeatures, FDimension));
    for (const TvlFeature& f : AFeatures) {
        const int32_t bucket = HashFeatureKey(f.Key, FDimension);
        double weight = 0;
        if (FHidden == 0) {
            weight = row[bucket];
        } else {
            const float* first = FLayer1.data() + static_cast<size_t>(bucket) * static_cast<size_t>(FHidden);
            // The weight is summed over the paths through active units. Which units are active
            // depends on all the features together, so the figure holds for this list only.
            for (int32_t j = 0; j < FHidden; ++j)
                if (a[static_cast<size_t>(j)] > 0)
                    weight += static_cast<double>(first[j]) * row[j];
        }
        result.push_back(TvlContribution{f.Key, f.Value, weight, f.Value * weight});
    }
    // Sorted by size regardless of sign, so -0.4 comes before 0.3 and strong evidence against the
    // class shows up early.
    std::sort(result.begin(), result.end(), [](const TvlContribution& x, const TvlContribution& y) {
        return std::abs(x.Contribution) > std::abs(y.Contribution);
    });
    return result;
}

void TvlClassifier::Reset()
{
    // Clears the biases along with the weights. The hidden shape then needs its uneven start
    // values again, or its units could not learn apart.
    std::fill(FWeights.begin(), FWeights.end(), 0.0);
    if (FHidden > 0) {
        InitLayer1();
        const size_t r = static_cast<size_t>(RowLength());
        for (int32_t c = 0; c < ClassCount(); ++c)
            for (int32_t j = 0; j < FHidden; ++j)
                FWeights[static_cast<size_t>(c) * r + static_cast<size_t>(j)] = InitialWeight(c, j);
    }
    FSteps = 0;
}

std::unique_ptr<TvlClassifier> TvlClassifier::Clone() const
{
    auto copy = std::make_unique<TvlClassifier>(FDimension, FHidden);
    copy->LoadFromBytes(SaveToBytes());
    return copy;
}

// Shape, classes and weights must change together, because RowLength() is worked out from the
// shape and every row offset depends on it.
void TvlClassifier::TakeModel(TvlClassifier&& ASource)
{
    FDimension = ASource.FDimension;
    FHidden = ASource.FHidden;
    FClasses = std::move(ASource.FClasses);
    FWeights = std::move(ASource.FWeights);
    FLayer1 = std::move(ASource.FLayer1);
    FLayer1Bias = std::move(ASource.FLayer1Bias);
    FSteps = ASource.FSteps;
    FLearningRate = ASource.FLearningRate;
    FL2 = ASource.FL2;
    FName = std::move(ASource.FName);
    FVersion = std::move(ASource.FVersion);
}

TvlClassifierLearner::TvlClassifierLearner(std::shared_ptr<TvlClassifier> AModel, TvlLearnedEvent AOnLearned)
    : FModel(std::move(AModel))
    , FOnLearned(std::move(AOnLearned))
{
}

// Afterwards Predict, Explain and ClassNames return empty results, Learn does nothing and Ready is
// false.
void TvlClassifierLearner::Detach()
{
    FModel.reset();
    FOnLearned = nullptr;
}

TvlPrediction TvlClassifierLearner::Predict(const std::vector<TvlFeature>& AFeatures)
{
    return FModel ? FModel->Predict(AFeatures) : TvlPrediction{};
}

void TvlClassifierLearner::Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName,
    double AWeight, const std::string& ASource)
{
    if (!FModel)
        return;
    FModel->Learn(AFeatures, AClassName, AWeight);
    // Runs after the lesson, so the callback sees the updated model. ASource goes only to the
    // callback; the model does not receive it.
    if (FOnLearned)
        FOnLearned(*FModel, AFeatures, AClassName, AWeight, ASource);
}

std::vector<TvlContribution> TvlClassifierLearner::Explain(const std::vector<TvlFeature>& AFeatures,
    const std::string& AClassName)
{
    return FModel ? FModel->Explain(AFeatures, AClassName) : std::vector<TvlContribution>{};
}

std::vector<std::string> TvlClassifierLearner::ClassNames()
{
    return FModel ? FModel->ClassNames() : std::vector<std::string>{};
}

bool TvlClassifierLearner::Ready()
{
    return FModel && FModel->ClassCount() > 0;
}

}
