/*
 * Drives TvlLearner through its whole life: closed, opened on a store file, taught, asked, reset
 * and failing to open. Most tests work in a temporary folder of their own and turn the library
 * off, so that the local classifier and store answer. What reached the disk is checked by opening
 * the same file with a separate TvlStore. Errors are expected in two ways: as a call of OnError
 * when a handler is set, otherwise as a thrown EvlError.
 */
#include "velLearn/Learner.h"

#include "velLearn/LearnLibrary.h"
#include "velLearn/LearnStore.h"

#include "LearnTestSupport.h"

using namespace velLearn;

namespace {

// Teaching and asking use these same two features, so a learner that has had one lesson must
// recognise the question.
std::vector<TvlFeature> LearnerQuestion()
{
    return {MakeFeature("w:drucken", 1), MakeFeature("ww:seite_drucken", 1)};
}

TEST(LearnFacade, DefaultsAndTheClosedLearner)
{
    TvlLearner learner;
    EXPECT_EQ(learner.ModelName, "modell");
    EXPECT_EQ(learner.Dimension, 65536);
    EXPECT_TRUE(learner.UseLibrary);
    EXPECT_FALSE(learner.IsOpen());
    EXPECT_EQ(learner.Learner(), nullptr);
    // The exception is caught by hand because its text is compared too; the failure line is
    // reached only when Predict returns normally.
    try {
        learner.Predict(LearnerQuestion());
        ADD_FAILURE() << "no error";
    } catch (const EvlError& error) {
        EXPECT_EQ(std::string(error.what()), "velLearn: nicht geöffnet.");
    }
    EXPECT_THROW(learner.Learn(LearnerQuestion(), "a", 1, ""), EvlError);
    // Class names and explanations are simply empty while closed; only Predict and Learn count as
    // errors.
    EXPECT_TRUE(learner.ClassNames().empty());
    EXPECT_TRUE(learner.Explain(LearnerQuestion(), "a").empty());
    std::vector<std::string> reported;
    // From here on the handler receives the message and the calls return normally, Predict with an
    // empty result.
    learner.OnError = [&](TvlLearner&, const std::string& message) { reported.push_back(message); };
    const TvlPrediction prediction = learner.Predict(LearnerQuestion());
    EXPECT_EQ(prediction.Best, "");
    EXPECT_TRUE(prediction.Scores.empty());
    learner.Learn(LearnerQuestion(), "a", 1, "");
    // Exactly two messages: one from Predict, one from Learn, none from the calls made before the
    // handler was set.
    EXPECT_EQ(reported, (std::vector<std::string>{"velLearn: nicht geöffnet.", "velLearn: nicht geöffnet."}));
}

TEST(LearnFacade, LocalLearnerStoresEveryLesson)
{
    // The folder "neu" does not exist yet, so Open has to create it before the store file can be
    // made.
    const std::filesystem::path file = LearnTest::LearnTempFolder("facade-local") / "neu" / "lern.db";
    TvlLearner learner;
    learner.StoreFile = file.string();
    learner.UseLibrary = false;
    learner.Installation = "inst";
    learner.Open();
    ASSERT_TRUE(learner.IsOpen());
    EXPECT_TRUE(learner.ClassNames().empty());
    // A new model has no classes and is not ready; the first lesson changes that.
    EXPECT_FALSE(learner.Learner()->Ready());
    learner.Learn(LearnerQuestion(), "a", 1, "test");
    EXPECT_TRUE(learner.Learner()->Ready());
    EXPECT_EQ(learner.Predict(LearnerQuestion()).Best, "a");

    // Opening again closes the first store; the learner handed out before stops working.
    IvlLearnerRef first = learner.Learner();
    learner.Open();
    EXPECT_NE(learner.Learner(), first);
    EXPECT_FALSE(first->Ready());
    // A lesson given to the old learner must neither throw nor arrive anywhere: class "b" is
    // missing below, and the store holds one example, not two.
    first->Learn(LearnerQuestion(), "b", 1, "alt");
    EXPECT_EQ(learner.ClassNames(), std::vector<std::string>{"a"});
    learner.Close();
    EXPECT_THROW(learner.Predict(LearnerQuestion()), EvlError);

    // The learner is closed by now, so these rows come from the file and not from its memory.
    TvlStore store(file.string(), "");
    store.Open();
    const std::vector<TvlExampleRow> rows = store.Examples("modell", 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Source, "test");
    EXPECT_EQ(rows[0].Installation, "inst");
    EXPECT_EQ(store.ModelNames(), std::vector<std::string>{"modell"});
}

TEST(LearnFacade, BaseModelSeedsOnlyAnEmptyStore)
{
    // The base model has a class and a version of its own, which makes it recognisable in the
    // store later.
    TvlClassifier base(1024, 0);
    base.SetVersion("basis/3");
    base.Learn({MakeFeature("x", 1)}, "basis", 1);
    const std::string json = base.ToJson(false);
    const std::filesystem::path file = LearnTest::LearnTempFolder("facade-base") / "lern.db";
    {
        // The inner block destroys the learner before the file is opened by others.
        TvlLearner learner;
        learner.StoreFile = file.string();
        learner.UseLibrary = false;
        learner.Open(json);
        // The class of the base model is known right after opening, before any lesson.
        EXPECT_EQ(learner.ClassNames(), std::vector<std::string>{"basis"});
        learner.Learn({MakeFeature("y", 1)}, "eigen", 1, "");
    }
    {
        TvlStore store(file.string(), "");
        store.Open();
        EXPECT_EQ(store.BaseVersion("modell"), "basis/3");
    }
    // A second base model with another class is offered to the store that is now filled. It must
    // be ignored: "anders" does not appear, while "basis" and the learned "eigen" are still there.
    TvlClassifier other(1024, 0);
    other.Learn({MakeFeature("x", 1)}, "anders", 1);
    TvlLearner learner;
    learner.StoreFile = file.string();
    learner.UseLibrary = false;
    learner.Open(other.ToJson(false));
    EXPECT_EQ(learner.ClassNames(), (std::vector<std::string>{"basis", "eigen"}));
}

TEST(LearnFacade, ResetRemovesModelExamplesAndStatistics)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("facade-reset") / "lern.db";
    TvlLearner learner;
    learner.StoreFile = file.string();
    learner.UseLibrary = false;
    learner.Open();
    learner.Learn(LearnerQuestion(), "a", 1, "");
    {
        // Reset has to remove statistics as well, so some are written here through a second store
        // on the same file. The row for "anderes" is the control: it belongs to another model and
        // must survive.
        TvlStore store(file.string(), "");
        store.Open();
        store.NotePrediction("modell", "a", false);
        store.NotePrediction("anderes", "a", false);
    }
    learner.Reset();
    // Reset also closes the learner, so it needs a new Open before it can be used again.
    EXPECT_FALSE(learner.IsOpen());
    TvlStore store(file.string(), "");
    store.Open();
    EXPECT_FALSE(store.HasModel("modell"));
    EXPECT_EQ(store.ExampleCount("modell"), 0);
    EXPECT_TRUE(store.Stats("modell").empty());
    EXPECT_EQ(store.Stats("anderes").size(), 1u);
    learner.Open();
    EXPECT_TRUE(learner.ClassNames().empty());
}

TEST(LearnFacade, FailedOpenIsReportedAndLeavesItClosed)
{
    const std::filesystem::path folder = LearnTest::LearnTempFolder("facade-fail");
    // 8192 equal bytes are no database, so the file exists but opening it as a store fails.
    LearnTest::WriteLearnFile(folder / "kaputt.db", std::string(8192, 'x'));
    TvlLearner learner;
    learner.StoreFile = (folder / "kaputt.db").string();
    learner.UseLibrary = false;
    std::string reported;
    learner.OnError = [&](TvlLearner&, const std::string& message) { reported = message; };
    learner.Open();
    EXPECT_FALSE(learner.IsOpen());
    // rfind with position 0 tests the beginning only; the text in the brackets gives the cause and
    // is left open.
    EXPECT_EQ(reported.rfind("velLearn: Ablage kann nicht geöffnet werden (", 0), 0u) << reported;
    // The same failure without a handler must throw, and the learner stays closed in both cases.
    learner.OnError = nullptr;
    EXPECT_THROW(learner.Open(), EvlError);
    EXPECT_FALSE(learner.IsOpen());
}

TEST(LearnFacadeDeathTest, LibraryModeWithoutTheLibraryStaysClosed)
{
    // In this style the child process starts the test program anew and runs only this test,
    // instead of going on from a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 only when the learner stayed closed and the
    // message names the expected path. Any other message goes to stderr, where the empty pattern
    // accepts it, so the code alone decides.
    EXPECT_EXIT(
        {
            const std::filesystem::path folder = LearnTest::LearnTempFolder("facade-nolib");
            TvlLearner learner;
            learner.StoreFile = (folder / "lern.db").string();
            std::string reported;
            learner.OnError = [&](TvlLearner&, const std::string& message) { reported = message; };
            learner.Open();
            const std::string expected = "velLearn: Bibliothek nicht gefunden: " + LearningLibraryPath();
            const bool closed = !learner.IsOpen() && reported == expected;
            if (!closed)
                std::fprintf(stderr, "%s\n", reported.c_str());
            // _Exit runs no destructors: the child removes its folder itself.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::_Exit(closed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LearnFacade, LibraryModeThroughTheSubstitute)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("facade-lib") / "lern.db";
    TvlLearner learner;
    learner.StoreFile = file.string();
    // UseLibrary keeps its default, true; the path leads to the complete build of the substitute.
    learner.LibraryPath = VELMORA_LEARN_SUBSTITUTES "/full/libvelLearn.so";
    learner.Open();
    ASSERT_TRUE(learner.IsOpen());
    learner.Learn(LearnerQuestion(), "a", 1, "test");
    learner.Learn({MakeFeature("w:senden", 1)}, "b", 1, "test");
    EXPECT_EQ(learner.ClassNames(), (std::vector<std::string>{"a", "b"}));
    learner.Learn(LearnerQuestion(), "a", 1, "test");
    // The substitute runs the suite's own classifier: the same lessons, the same answer.
    TvlClassifier same(65536, 0);
    // The lessons are repeated in the same order on a classifier with the learner's default
    // dimension, 65536.
    same.Learn(LearnerQuestion(), "a", 1);
    same.Learn({MakeFeature("w:senden", 1)}, "b", 1);
    same.Learn(LearnerQuestion(), "a", 1);
    EXPECT_EQ(learner.Predict(LearnerQuestion()).Best, "a");
    // The two numbers must be exactly equal, so features and weights have to cross the library
    // interface without rounding.
    EXPECT_EQ(learner.Predict(LearnerQuestion()).Confidence, same.Predict(LearnerQuestion()).Confidence);
    // In library mode too, Reset empties the store and closes the learner.
    learner.Reset();
    EXPECT_FALSE(learner.IsOpen());
    learner.Open();
    EXPECT_TRUE(learner.ClassNames().empty());
}

}
