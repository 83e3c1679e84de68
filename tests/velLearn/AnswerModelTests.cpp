/*
 * Trains the answer model, a linear softmax classifier over named features, and checks its
 * probabilities. The main test writes one generated training set and some probes to a text file,
 * lets a Python script repeat training and prediction step by step, and compares the numbers.
 * Classes, epochs, rate and seed must be the same on both sides, because the seed decides the
 * order of the examples. The other tests cover repeatability and degenerate input.
 */
#include "velLearn/AnswerModel.h"

#include "LearnTestSupport.h"

#include <cmath>
#include <cstdio>
#include <sstream>

using namespace velLearn;

namespace {

std::vector<TvlFeature> AnswerModelFeatures(std::initializer_list<const char*> AKeys)
{
    std::vector<TvlFeature> out;
    for (const char* key : AKeys)
        out.push_back(MakeFeature(key, 1));
    return out;
}

// Three parallel lists: entry e of each belongs to the same example, so they must keep equal
// length.
struct AnswerModelSet {
    std::vector<std::vector<TvlFeature>> Examples;
    std::vector<int32_t> Targets;
    std::vector<double> Weights;
};

// A few hundred examples over a small key pool; some targets out of range, some weights
// zero, values 1, 0.5 and an odd one that single precision must round.
AnswerModelSet AnswerModelTrainingSet(int32_t AClasses)
{
    AnswerModelSet set;
    // An own generator makes the set the same in each run. It relies on unsigned wrap-around and
    // uses the upper bits, since the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    auto next = [&state](uint32_t ABound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % ABound;
    };
    for (int e = 0; e < 320; ++e) {
        // The draw gives 0 to AClasses, and every 37th example is lowered by one. Targets
        // therefore run from -1 to AClasses, and both ends lie outside the valid classes.
        const int32_t target = static_cast<int32_t>(next(static_cast<uint32_t>(AClasses + 1))) - (e % 37 == 0 ? 1 : 0);
        std::vector<TvlFeature> features;
        const uint32_t count = 1 + next(6);
        for (uint32_t k = 0; k < count; ++k) {
            // Keys lean towards the target so that there is something to learn.
            const uint32_t key = next(3) == 0 ? next(40) : static_cast<uint32_t>(std::max(target, 0)) * 5 + next(5);
            // Every third value lies between 0.10 and 0.16 and has no exact binary form, so
            // rounding to single precision shows in the result. A target of 2 mostly gets the keys
            // t10 to t14.
            const double value = k % 3 == 2 ? 0.1 + 0.01 * (e % 7) : (k % 2 ? 0.5 : 1.0);
            features.push_back(MakeFeature("w:t" + std::to_string(key), value));
        }
        set.Examples.push_back(std::move(features));
        set.Targets.push_back(target);
        // Every eleventh example weighs nothing and must be skipped; the others alternate between
        // 1.0 and 0.6.
        set.Weights.push_back(e % 11 == 0 ? 0.0 : (e % 2 ? 1.0 : 0.6));
    }
    return set;
}

// Sums run in double precision, while values, weights and biases are rounded to single when
// stored. The shuffle includes examples that are skipped later, since leaving them out would shift
// all following draws. Gradients below a ten-thousandth of the rate are dropped. The rate shrinks
// by a fifth per epoch: 0.2, 0.16, 0.128. A change to any of these steps in the model has to be
// repeated here.
const char* const kAnswerModelPython = R"(
import math, struct, sys
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
lines = open(sys.argv[1]).read().split('\n')
C, epochs, rate, seed = int(lines[0].split()[0]), int(lines[0].split()[1]), float(lines[0].split()[2]), int(lines[0].split()[3])
examples, probes = [], []
for line in lines[1:]:
    if not line: continue
    parts = line.split(' ')
    feats = [(p.rsplit('=', 1)[0], float(p.rsplit('=', 1)[1])) for p in parts[3:] if p]
    if parts[0] == 'e': examples.append((int(parts[1]), float(parts[2]), feats))
    else: probes.append(feats)
rows = {}
cells = []
for t, w, feats in examples:
    cs = []
    for k, v in feats:
        if k not in rows: rows[k] = len(rows)
        cs.append((rows[k], f32(v)))
    cells.append(cs)
R = len(rows)
W = [0.0] * (R * C)
bias = [0.0] * C
def softmax(z):
    m = -1e300
    for x in z: m = max(m, x)
    ex = [math.exp(max(-700.0, x - m)) for x in z]
    s = sum(ex)
    return [x / s for x in ex] if s > 0 else z
n = len(examples)
order = list(range(n))
state = seed
def draw(k):
    global state
    state = (state * 1664525 + 1013904223) % (1 << 32)
    return (state >> 8) % max(k, 1)
for ep in range(max(epochs, 1)):
    for pos in range(n - 1, 0, -1):
        j = draw(pos + 1)
        order[pos], order[j] = order[j], order[pos]
    for e in order:
        t, w, _ = examples[e]
        if t < 0 or t >= C or w <= 0: continue
        z = []
        for c in range(C):
            acc = bias[c]
            for r, v in cells[e]: acc += W[r * C + c] * v
            z.append(acc)
        p = softmax(z)
        g = []
        for c in range(C):
            gc = ((p[c] - 1) if c == t else p[c]) * rate * w
            if abs(gc) < rate * 0.0001: gc = 0.0
            else: bias[c] = f32(bias[c] - gc)
            g.append(gc)
        for r, v in cells[e]:
            for c in range(C):
                if g[c] != 0: W[r * C + c] = f32(W[r * C + c] - g[c] * v)
    rate *= 0.8
for feats in probes:
    res = list(bias)
    for k, v in feats:
        if k in rows:
            for c in range(C): res[c] += W[rows[k] * C + c] * v
    print(' '.join(repr(x) for x in softmax(res)))
)";

std::string AnswerModelFeatureText(const std::vector<TvlFeature>& AFeatures)
{
    // Each pair starts with a blank, so the text can be appended directly to a line, and an empty
    // feature list adds nothing.
    std::string out;
    for (const TvlFeature& feature : AFeatures) {
        char value[64];
        std::snprintf(value, sizeof value, "%.17g", feature.Value);
        out += " " + feature.Key + "=" + value;
    }
    return out;
}

TEST(AnswerModel, AgreesWithPythonReferenceOfTrainAndPredict)
{
    const int32_t classes = 6;
    const AnswerModelSet set = AnswerModelTrainingSet(classes);
    TvlAnswerModel model(classes);
    model.Train(set.Examples, set.Targets, set.Weights, 12, 0.2, 7);

    // The probes include a key never trained, a key given twice, which adds its weights twice, and
    // no features at all, where the biases alone decide.
    std::vector<std::vector<TvlFeature>> probes = {AnswerModelFeatures({"w:t0", "w:t1"}),
        AnswerModelFeatures({"w:t12", "w:t13", "w:t14"}), AnswerModelFeatures({"w:t29", "w:unseen"}),
        AnswerModelFeatures({"w:t7", "w:t7"}), {}};
    probes.push_back(set.Examples[3]);
    probes.push_back(set.Examples[200]);

    // The header repeats the arguments of Train above; a change in one place needs the same change
    // in the other.
    std::string input = std::to_string(classes) + " 12 0.2 7\n";
    for (size_t e = 0; e < set.Examples.size(); ++e) {
        char weight[64];
        std::snprintf(weight, sizeof weight, "%.17g", set.Weights[e]);
        input += "e " + std::to_string(set.Targets[e]) + " " + weight + AnswerModelFeatureText(set.Examples[e]) + "\n";
    }
    // The two zeros fill the places of target and weight, so the features start at the fourth
    // field in both kinds of line.
    for (const auto& probe : probes)
        input += "p 0 0" + AnswerModelFeatureText(probe) + "\n";
    const std::filesystem::path file = LearnTest::LearnTempFolder("answer-model") / "set.txt";
    LearnTest::WriteLearnFile(file, input);
    const std::string output = LearnTest::RunLearnPython(kAnswerModelPython, file.string());

    std::istringstream lines(output);
    bool anyUneven = false;
    for (const auto& probe : probes) {
        const std::vector<double> ours = model.Predict(probe);
        ASSERT_EQ(ours.size(), static_cast<size_t>(classes));
        for (int32_t c = 0; c < classes; ++c) {
            double theirs = -1;
            lines >> theirs;
            EXPECT_NEAR(ours[static_cast<size_t>(c)], theirs, 1e-6) << "class " << c;
            // Six equal classes would each get about 0.167. At least one probability has to leave
            // that by more than 0.05, or two untrained models would agree just as well.
            anyUneven = anyUneven || std::fabs(ours[static_cast<size_t>(c)] - 1.0 / classes) > 0.05;
        }
    }
    ASSERT_FALSE(lines.fail()) << output;
    EXPECT_TRUE(anyUneven) << "training learnt nothing";
}

TEST(AnswerModel, SameSeedSameWeightsOtherSeedOtherWeights)
{
    const AnswerModelSet set = AnswerModelTrainingSet(4);
    TvlAnswerModel first(4), second(4), other(4);
    first.Train(set.Examples, set.Targets, set.Weights, 12, 0.2, 7);
    second.Train(set.Examples, set.Targets, set.Weights, 12, 0.2, 7);
    other.Train(set.Examples, set.Targets, set.Weights, 12, 0.2, 8);
    bool differs = false;
    for (const auto& probe : set.Examples) {
        // Exact comparison is meant here: the same seed gives the same order and so the same
        // rounding.
        EXPECT_EQ(first.Predict(probe), second.Predict(probe));
        // The seed only changes the order of the examples, so one probe with another result is
        // enough.
        differs = differs || first.Predict(probe) != other.Predict(probe);
    }
    EXPECT_TRUE(differs);
}

TEST(AnswerModel, EdgeCases)
{
    const std::vector<std::vector<TvlFeature>> examples = {AnswerModelFeatures({"a"}), AnswerModelFeatures({"b"})};

    // A negative class count becomes zero. Training is then accepted but stores no rows, and the
    // prediction is empty.
    TvlAnswerModel none(-3);
    EXPECT_EQ(none.Classes(), 0);
    none.Train(examples, {0, 1}, {1, 1}, 12, 0.2, 7);
    EXPECT_TRUE(none.Predict(AnswerModelFeatures({"a"})).empty());
    EXPECT_EQ(none.Rows(), 0);

    TvlAnswerModel single(1);
    single.Train(examples, {0, 0}, {1, 1}, 12, 0.2, 7);
    // With one class softmax always gives 1, so the gradient is 0 and training changes nothing.
    EXPECT_EQ(single.Predict(AnswerModelFeatures({"a"})), std::vector<double>{1.0});
    EXPECT_EQ(single.Predict({}), std::vector<double>{1.0});

    TvlAnswerModel untrained(4);
    // All weights and biases are still 0, so the four classes share the probability equally.
    for (double p : untrained.Predict(AnswerModelFeatures({"a", "zzz"})))
        EXPECT_DOUBLE_EQ(p, 0.25);

    // A key met only in prediction changes nothing.
    TvlAnswerModel trained(2);
    trained.Train(examples, {0, 1}, {1, 1}, 12, 0.2, 7);
    EXPECT_EQ(trained.Predict(AnswerModelFeatures({"a", "never"})), trained.Predict(AnswerModelFeatures({"a"})));
    EXPECT_GT(trained.Predict(AnswerModelFeatures({"a"}))[0], 0.5);

    // Target 5 of 5 classes is skipped, as is a weight of 0: nothing is learnt.
    TvlAnswerModel skipped(5);
    // Valid targets are 0 to 4. With the first example out of range and the second without weight,
    // the model must still answer like an untrained one, 1 / 5 per class.
    skipped.Train(examples, {5, 1}, {1, 0}, 12, 0.2, 7);
    for (double p : skipped.Predict(AnswerModelFeatures({"a"})))
        EXPECT_DOUBLE_EQ(p, 0.2);
    for (double p : skipped.Predict(AnswerModelFeatures({"b"})))
        EXPECT_DOUBLE_EQ(p, 0.2);
}

}
