/*
 * Checks the wrappers around the learning library, which is loaded at run time, against substitute
 * builds of libvelLearn.so. A path is set, LoadLearningLibrary binds the library found there, and
 * TvlRemoteStore and the TvlRemoteModel objects it hands out then work through it. Since a binding
 * lasts as long as the process, the refusals run in a child process, while the other tests first
 * bind the "full" substitute. Errors from the library reach the caller as EvlError with the
 * library's own text.
 */
#include "velLearn/LearnLibrary.h"

#include "LearnTestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

using namespace velLearn;

namespace {

// The macro is a string literal that the compiler joins with "/". The kinds in use are "full",
// "nopredict" and "abi2", each a folder holding a library of the same file name.
std::string SubstituteLibrary(const char* AKind)
{
    return VELMORA_LEARN_SUBSTITUTES "/" + std::string(AKind) + "/libvelLearn.so";
}

// May run in every test: once a library is bound, loading again succeeds and keeps it.
void BindFullSubstitute()
{
    SetLearningLibraryPath(SubstituteLibrary("full"));
    std::string reason;
    ASSERT_TRUE(LoadLearningLibrary(reason)) << reason;
}

// The binding is process-wide and a bound library stays bound, so the refusals are
// checked in a child process of their own (gtest re-runs this case there).
TEST(LearnLibraryDeathTest, LoadingRefusesWhatDoesNotFit)
{
    // In this style the child starts the test program afresh, so nothing is bound in it, whatever
    // ran before in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only after passing all steps in order; the empty pattern accepts
    // whatever it printed. The order matters: the full library comes near the end because no
    // refusal can be provoked after it is bound.
    EXPECT_EXIT(
        {
            auto fail = [](const std::string& what) {
                // Failures are reported through stderr and exit code 1, which is what the parent
                // gets to see of the child. _Exit ends it at once, without exit handlers or static
                // destructors.
                std::fprintf(stderr, "%s\n", what.c_str());
                std::_Exit(1);
            };
            char self[4096];
            const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
            self[length] = '\0';
            const std::string expected = std::filesystem::path(self).parent_path().string() + "/libvelLearn.so";
            if (LearningLibraryPath() != expected)
                fail("default path " + LearningLibraryPath());
            std::string reason;
            if (LoadLearningLibrary(reason) || reason != "velLearn: Bibliothek nicht gefunden: " + expected)
                fail("first: " + reason);
            if (LoadLearningLibrary(reason) || reason != "velLearn: Bibliothek nicht gefunden: " + expected)
                fail("second: " + reason);
            if (LearningLibraryError() != reason)
                fail("error text: " + LearningLibraryError());
            try {
                // At this point reason holds the text of the second failed load, and making a
                // store with no library bound has to raise that same text.
                TvlRemoteStore store("x", "", "");
                fail("store without library");
            } catch (const EvlError& error) {
                if (std::string(error.what()) != reason)
                    fail(std::string("store: ") + error.what());
            }
            const std::string noPredict = SubstituteLibrary("nopredict");
            SetLearningLibraryPath(noPredict);
            if (LoadLearningLibrary(reason) || reason != "velLearn: Funktion fehlt: vl_predict")
                fail("no predict: " + reason);
            // Refused libraries are unloaded again.
            if (::dlopen(noPredict.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
                fail("no predict library still loaded");
            const std::string abi2 = SubstituteLibrary("abi2");
            SetLearningLibraryPath(abi2);
            if (LoadLearningLibrary(reason) || reason != "velLearn: Bibliothek hat ABI 2, erwartet 1")
                fail("abi: " + reason);
            if (::dlopen(abi2.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
                fail("abi 2 library still loaded");
            SetLearningLibraryPath(SubstituteLibrary("full"));
            if (!LoadLearningLibrary(reason) || !reason.empty())
                fail("full: " + reason);
            SetLearningLibraryPath(abi2);
            if (!LoadLearningLibrary(reason))
                fail("a bound library stays bound");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LearnLibrary, TextAndByteProtocols)
{
    BindFullSubstitute();
    const std::filesystem::path file = LearnTest::LearnTempFolder("remote-texts") / "lern.db";
    TvlRemoteStore store(file.string(), "", "inst");
    // The samples take 0, 1, 2 and 4 bytes in UTF-8, then a mix. A length counted in characters
    // instead of bytes would cut the last three short.
    const std::string texts[] = {"", "a", "\xC3\xA4", "\xF0\x9F\x98\x80", "Hilfe \xF0\x9F\x98\x80 zum Drucken"};
    int i = 0;
    for (const std::string& text : texts) {
        const std::string key = "k" + std::to_string(i++);
        store.SetMeta(key, text);
        // An empty value reads as the default (the library gives length 0).
        EXPECT_EQ(store.GetMeta(key, "vorgabe"), text.empty() ? "vorgabe" : text);
    }
    // The explicit lengths keep the zero bytes: without the 3, the last sample would end after
    // "a". Unlike an empty meta value, an empty document counts as present, so GetDocument returns
    // true and clears the old text.
    const std::string documents[] = {"", std::string("\0", 1), std::string("a\0\xFF", 3)};
    i = 0;
    for (const std::string& bytes : documents) {
        const std::string key = "d" + std::to_string(i++);
        store.PutDocument("art", key, bytes);
        std::string back = "vorher";
        EXPECT_TRUE(store.GetDocument("art", key, back));
        EXPECT_EQ(back, bytes);
    }
    // A missing document also clears the output, so a caller that ignores the result does not go
    // on with stale bytes.
    std::string back = "vorher";
    EXPECT_FALSE(store.GetDocument("art", "fehlt", back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(store.ListDocuments("art"), (std::vector<std::string>{"d0", "d1", "d2"}));
    store.DeleteDocument("art", "d1");
    EXPECT_EQ(store.ListDocuments("art"), (std::vector<std::string>{"d0", "d2"}));
}

TEST(LearnLibrary, RemoteModelsLearnPredictAndExplain)
{
    BindFullSubstitute();
    const std::filesystem::path file = LearnTest::LearnTempFolder("remote-models") / "lern.db";
    TvlRemoteStore store(file.string(), "", "inst");
    EXPECT_EQ(store.LoadModel("unbekannt"), nullptr);
    std::shared_ptr<TvlRemoteModel> model = store.NewModel("m", 65536, 0);
    EXPECT_FALSE(model->Ready());
    EXPECT_EQ(model->Hidden(), 0);
    model->Learn({MakeFeature("x", 1)}, "a", 1, "test");
    model->Learn({MakeFeature("x", 1)}, "b\xF0\x9F\x98\x80", 1, "test");
    EXPECT_TRUE(model->Ready());
    EXPECT_EQ(model->Steps(), 2);
    // AutoSave stored both lessons and the model.
    EXPECT_EQ(store.ExampleCount("m"), 2);
    const TvlPrediction prediction = model->Predict({MakeFeature("x", 1)});
    EXPECT_EQ(prediction.Best, "b\xF0\x9F\x98\x80");
    // The tolerance 5e-7 is half a unit in the sixth decimal, so all six digits count. The two
    // probabilities add up to one: 0.549834 + 0.450166.
    EXPECT_NEAR(prediction.Confidence, 0.549834, 5e-7);
    // The library's class order, not sorted by probability.
    ASSERT_EQ(prediction.Scores.size(), 2u);
    // The less likely class stands first here, so callers must take the winner from Best and not
    // from Scores[0].
    EXPECT_EQ(prediction.Scores[0].ClassName, "a");
    EXPECT_NEAR(prediction.Scores[0].Probability, 0.450166, 5e-7);
    const std::vector<TvlContribution> explained = model->Explain({MakeFeature("x", 1)}, "a");
    ASSERT_EQ(explained.size(), 1u);
    EXPECT_EQ(explained[0].Key, "x");
    // The sign is negative because x speaks against "a" after the later lesson gave the same
    // feature to the other class.
    EXPECT_NEAR(explained[0].Weight, -0.05, 1e-12);
    // No features are passed in, so the row with key "k" is an answer built into the substitute.
    // It checks that each field of a contribution is read from its own place.
    const std::vector<TvlContribution> probe = model->Explain({}, "probe:explain");
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].Key, "k");
    EXPECT_EQ(probe[0].Value, 1);
    EXPECT_EQ(probe[0].Weight, 0.5);
    EXPECT_EQ(probe[0].Contribution, 0.5);
    // An unknown class gives an empty list, not an error.
    EXPECT_TRUE(model->Explain({MakeFeature("x", 1)}, "fehlt").empty());

    std::shared_ptr<TvlRemoteModel> loaded = store.LoadModel("m");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ClassNames(), (std::vector<std::string>{"a", "b\xF0\x9F\x98\x80"}));
    EXPECT_EQ(loaded->Version(), "velLearn/1");
    loaded->SetVersion("velLearn/7");
    EXPECT_EQ(loaded->Version(), "velLearn/7");
    // The result counts the stored examples, 2, and not examples times rounds, which would be 4.
    EXPECT_EQ(store.Replay(*loaded, 2), 2);
    std::shared_ptr<TvlRemoteModel> fromBytes = store.ModelFromBytes("copy", loaded->ToBytes());
    EXPECT_EQ(fromBytes->ClassNames(), loaded->ClassNames());
    std::shared_ptr<TvlRemoteModel> fromJson = store.ModelFromJson("json", loaded->ToJson());
    EXPECT_EQ(fromJson->Steps(), loaded->Steps());
    EXPECT_THROW(store.ModelFromBytes("leer", ""), EvlError);
    try {
        // "[]" is well-formed JSON but not an object, so the refusal concerns the shape of the
        // model and not the syntax.
        store.ModelFromJson("kaputt", "[]");
        ADD_FAILURE() << "bad JSON accepted";
    } catch (const EvlError& error) {
        EXPECT_EQ(std::string(error.what()), "velLearn: Modell-JSON ungültig.");
    }
    // Deleting a model takes its stored examples along.
    store.DeleteModel("m");
    EXPECT_EQ(store.LoadModel("m"), nullptr);
    EXPECT_EQ(store.ExampleCount("m"), 0);
}

TEST(LearnLibrary, StoreTheLibraryRefusesRaisesItsError)
{
    BindFullSubstitute();
    try {
        // The substitute refuses the path "fail". ADD_FAILURE is needed because a constructor that
        // did not throw would otherwise let the test pass.
        TvlRemoteStore store("fail", "", "");
        ADD_FAILURE() << "no store handle accepted";
    } catch (const EvlError& error) {
        EXPECT_EQ(std::string(error.what()), "substitute: store refused");
    }
}

}
