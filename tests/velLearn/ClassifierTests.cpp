/*
 * Tests how TvlClassifier behaves in memory: construction limits, single lessons, seeded training,
 * prediction, explanation, reset, cloning and the learner wrapper. Most tests build a small model,
 * teach it through Learn or Train and compare Predict, OutputWeight or saved bytes with
 * hand-computed numbers or a second model. Several expectations depend on the order in which
 * classes are added, because the class index enters the start weights of the hidden shape.
 */
#include "velLearn/Classifier.h"

#include "LearnTestSupport.h"

#include <cmath>

using namespace velLearn;

namespace {

std::vector<TvlFeature> OneFeature(const char* AKey, double AValue = 1)
{
    return {MakeFeature(AKey, AValue)};
}

TEST(LearnClassifier, CreateClampsShapeAndPicksRate)
{
    struct Case {
        int32_t Dimension, Hidden;
        int32_t WantDimension, WantHidden;
        double WantRate;
    };
    // A dimension below 16 falls back to 65536 instead of being raised to 16, while the hidden
    // size is clamped to 0 to 1024. The rate follows the clamped size: -3 becomes 0 and gets the
    // linear rate 0.1, and hidden shapes get 0.05.
    const Case cases[] = {
        {10, 0, 65536, 0, 0.1},
        {16, 0, 16, 0, 0.1},
        {1000, 5000, 1000, 1024, 0.05},
        {1000, -3, 1000, 0, 0.1},
        {1000, 8, 1000, 8, 0.05},
    };
    for (const Case& c : cases) {
        TvlClassifier model(c.Dimension, c.Hidden);
        EXPECT_EQ(model.Dimension(), c.WantDimension);
        EXPECT_EQ(model.Hidden(), c.WantHidden);
        EXPECT_EQ(model.LearningRate(), c.WantRate);
        EXPECT_EQ(model.L2(), 1e-6);
        EXPECT_EQ(model.Version(), "velLearn/1");
    }
}

TEST(LearnClassifier, NewModelKnowsNothing)
{
    auto model = std::make_shared<TvlClassifier>(1000, 0);
    const TvlPrediction prediction = model->Predict(OneFeature("x"));
    EXPECT_EQ(prediction.Best, "");
    EXPECT_EQ(prediction.Confidence, 0);
    EXPECT_TRUE(prediction.Scores.empty());
    EXPECT_TRUE(model->Explain(OneFeature("x"), "a").empty());
    // The learner shares the model through the shared_ptr, so lessons given to the model directly
    // change what Ready returns.
    TvlClassifierLearner learner(model);
    EXPECT_FALSE(learner.Ready());
    // An empty class name is ignored altogether. Weight 0, as in the next lesson, registers the
    // class but counts no step, and that is enough for Ready.
    model->Learn(OneFeature("x"), "", 1);
    EXPECT_EQ(model->ClassCount(), 0);
    model->Learn(OneFeature("x"), "a", 0);
    EXPECT_EQ(model->ClassNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(model->Steps(), 0);
    EXPECT_TRUE(learner.Ready());
}

TEST(LearnClassifier, WorkedExampleOfTwoLessons)
{
    TvlClassifier model(65536, 0);
    model.Learn(OneFeature("x"), "a", 1);
    // One class: its gradient is 0, nothing moves.
    EXPECT_EQ(model.OutputWeight(0, HashFeatureKey("x", 65536)), 0);
    model.Learn(OneFeature("x"), "b", 1);
    EXPECT_EQ(model.Steps(), 2);
    const TvlPrediction prediction = model.Predict(OneFeature("x"));
    EXPECT_EQ(prediction.Best, "b");
    // After the second lesson "b" has 0.05 on the feature and 0.05 on the bias, and "a" the same
    // with a minus sign. The scores are 0.1 and -0.1, and 1 / (1 + exp(-0.2)) = 0.549834.
    EXPECT_NEAR(prediction.Probability("b"), 0.549834, 5e-7);
    EXPECT_NEAR(prediction.Probability("a"), 0.450166, 5e-7);
    ASSERT_EQ(prediction.Scores.size(), 2u);
    EXPECT_EQ(prediction.Scores[0].ClassName, "b");
    const std::vector<TvlContribution> explained = model.Explain(OneFeature("x"), "b");
    // Explain lists the feature but not the bias, so the contribution is 0.05 although the score
    // of "b" is 0.1.
    ASSERT_EQ(explained.size(), 1u);
    EXPECT_EQ(explained[0].Key, "x");
    EXPECT_NEAR(explained[0].Weight, 0.05, 1e-12);
    EXPECT_NEAR(explained[0].Contribution, 0.05, 1e-12);
}

TEST(LearnClassifier, EqualScoresShareTheProbability)
{
    for (int32_t hidden : {0, 4}) {
        TvlClassifier model(64, hidden);
        for (const char* name : {"a", "b", "c"})
            model.AddClass(name);
        // Linear: all zero. Hidden: the features of an unknown bucket give the same
        // activations, but the start weights differ, so only the linear shape ties.
        if (hidden != 0)
            continue;
        const TvlPrediction prediction = model.Predict(OneFeature("anything"));
        ASSERT_EQ(prediction.Scores.size(), 3u);
        for (const TvlClassScore& score : prediction.Scores)
            EXPECT_DOUBLE_EQ(score.Probability, 1.0 / 3);
    }
}

TEST(LearnClassifier, HiddenStartWeightsFollowTheFormula)
{
    TvlClassifier model(64, 4);
    model.AddClass("a");
    model.AddClass("b");
    // Slot j of class c starts at (((j + 1) x 7919 + (c + 1) x 104729) % 1000 / 1000 - 0.5) x 0.2.
    // For j = 3 and c = 0 the sum is 136405, so (0.405 - 0.5) x 0.2 = -0.019. Saved files leave
    // such values to be rebuilt, so a changed formula would alter models already written.
    const double want0[] = {0.0296, 0.0134, -0.0028, -0.019};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(model.OutputWeight(0, j), want0[j], 1e-12);
    EXPECT_NEAR(model.OutputWeight(1, 0), -0.0246, 1e-12);
    EXPECT_NEAR(model.OutputWeight(1, 1), -0.0408, 1e-12);
    EXPECT_EQ(model.OutputWeight(1, 4), 0); // bias
}

// Five examples in four classes: "druck" occurs twice, the second time with weight 2. The tests
// below rely on the count and on the order in which the classes first appear.
std::vector<TvlExample> SmallLearnSet()
{
    return {
        MakeExample({MakeFeature("w:drucken", 1)}, "druck", 1, "t"),
        MakeExample({MakeFeature("w:senden", 1)}, "senden", 1, "t"),
        MakeExample({MakeFeature("w:konto", 1), MakeFeature("s:postfach", 0.5)}, "konto", 1, "t"),
        MakeExample({MakeFeature("w:drucker", 1)}, "druck", 2, "t"),
        MakeExample({MakeFeature("w:filter", 1)}, "regeln", 1, "t"),
    };
}

TEST(LearnClassifier, TrainingKeepsTheRateAndTheSeedFixesTheOrder)
{
    for (int32_t hidden : {0, 8}) {
        TvlClassifier model(4096, hidden);
        const double rate = model.LearningRate();
        model.Train(SmallLearnSet(), 0, 7);
        EXPECT_EQ(model.LearningRate(), rate);
        // Five steps for five examples: the weight of 2 scales a lesson but does not count as a
        // second step.
        EXPECT_EQ(model.Steps(), 5); // epochs 0 run one epoch
        const std::vector<int32_t> order = model.LastTrainOrder();
        TvlClassifier again(4096, hidden);
        again.Train(SmallLearnSet(), 0, 7);
        EXPECT_EQ(again.LastTrainOrder(), order);
        EXPECT_EQ(again.SaveToBytes(), model.SaveToBytes());
        TvlClassifier other(4096, hidden);
        other.Train(SmallLearnSet(), 0, 8);
        // Five examples have just 120 orders, so two seeds can coincide. After a change to the
        // list or the shuffle, seeds 7 and 8 may need replacing.
        EXPECT_NE(other.LastTrainOrder(), order);
    }
}

TEST(LearnClassifier, TrainedModelsAnswerTheirExamples)
{
    for (int32_t hidden : {0, 16}) {
        TvlClassifier model(4096, hidden);
        // Each call decays the rate over its epochs and restores it, so repeated calls
        // keep learning.
        for (uint32_t seed = 1; seed <= 30; ++seed)
            model.Train(SmallLearnSet(), 3, seed);
        EXPECT_EQ(model.Evaluate(SmallLearnSet()), 1.0) << "hidden " << hidden;
        // Names are expected in the order of the example list, not in the shuffled order of
        // training.
        EXPECT_EQ(model.ClassNames(), (std::vector<std::string>{"druck", "senden", "konto", "regeln"}));
    }
}

TEST(LearnClassifier, EvaluateCountsRightAnswers)
{
    TvlClassifier model(1000, 0);
    // An empty list yields 0, not a division by zero.
    EXPECT_EQ(model.Evaluate({}), 0);
    model.Learn(OneFeature("x"), "a", 1);
    model.Learn(OneFeature("x"), "b", 1);
    const std::vector<TvlExample> two
        = {MakeExample(OneFeature("x"), "b", 1, ""), MakeExample(OneFeature("x"), "a", 1, "")};
    // Both examples ask about "x" and the model answers "b" after the two lessons, so one of two
    // is right.
    EXPECT_EQ(model.Evaluate(two), 0.5);
}

TEST(LearnClassifier, ResetKeepsClassesAndReplayMemory)
{
    TvlClassifier model(256, 4);
    TvlClassifier fresh(256, 4);
    // Added in the same order in which the model learns them below, since the start weights depend
    // on the class index.
    for (const char* name : {"a", "b"}) {
        fresh.AddClass(name);
    }
    model.Learn(OneFeature("x"), "a", 1);
    model.Learn(OneFeature("y"), "b", 1);
    model.Learn(OneFeature("x"), "a", 1);
    // The repeated lesson for "x" is kept as an entry of its own, so three lessons count as 3.
    EXPECT_EQ(model.ReplayCount(), 3);
    model.Reset();
    EXPECT_EQ(model.Steps(), 0);
    EXPECT_EQ(model.ReplayCount(), 3);
    EXPECT_EQ(model.ClassNames(), fresh.ClassNames());
    const TvlPrediction a = model.Predict(OneFeature("x"));
    const TvlPrediction b = fresh.Predict(OneFeature("x"));
    ASSERT_EQ(a.Scores.size(), b.Scores.size());
    // Exact equality is intended: Reset has to restore the very start weights of a new model, not
    // values close to them.
    for (size_t i = 0; i < a.Scores.size(); ++i)
        EXPECT_EQ(a.Probability(a.Scores[i].ClassName), b.Probability(a.Scores[i].ClassName));
}

TEST(LearnClassifier, LearnerReportsEveryLesson)
{
    auto model = std::make_shared<TvlClassifier>(1000, 0);
    // Declared before the learner because the callback holds it by reference and must not outlive
    // it.
    std::vector<std::string> seen;
    TvlClassifierLearner learner(model,
        [&](TvlClassifier&, const std::vector<TvlFeature>& features, const std::string& name, double weight,
            const std::string& source) {
            seen.push_back(name + "/" + FormatInvariantFloat(weight) + "/" + source + "/"
                + std::to_string(features.size()));
        });
    learner.Learn(OneFeature("x"), "a", 1, "chat");
    learner.Learn(OneFeature("x"), "a", 0, "chat"); // teaches nothing, still reported
    EXPECT_EQ(seen, (std::vector<std::string>{"a/1/chat/1", "a/0/chat/1"}));
}

TEST(LearnClassifier, CloneIsIndependent)
{
    TvlClassifier model(512, 4);
    model.Train(SmallLearnSet(), 3, 2);
    std::unique_ptr<TvlClassifier> copy = model.Clone();
    EXPECT_EQ(copy->SaveToBytes(), model.SaveToBytes());
    // The replay memory is not copied, so a clone has the same weights but starts without
    // remembered lessons.
    EXPECT_EQ(copy->ReplayCount(), 0);
    copy->Learn(OneFeature("w:neu"), "neu", 1);
    // -1 means the class is unknown. The new class went into the copy's own tables, and the
    // original must not see it.
    EXPECT_EQ(model.ClassIndex("neu"), -1);
}

}
