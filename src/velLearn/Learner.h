#pragma once

// The one object through which an application uses the learning suite: configured with
// a store file, a password, a model name and a few switches, it opens store and model
// either inside the program (the classifier over TvlStore) or through the native
// library, and offers prediction, learning and explanation; every lesson is stored as
// an example and the model is saved after it. Belongs to one thread.

#include "velLearn/Classifier.h"
#include "velLearn/LearnTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velLearn {

class TvlStore;
class TvlRemoteStore;
class TvlRemoteModel;

class TvlLearner {
public:
    using TvlErrorEvent = std::function<void(TvlLearner& ASender, const std::string& AMessage)>;

    TvlLearner();
    ~TvlLearner();
    TvlLearner(const TvlLearner&) = delete;
    TvlLearner& operator=(const TvlLearner&) = delete;

    std::string StoreFile;
    std::string Password;  // empty: a plain store
    std::string ModelName = "modell";
    int32_t Dimension = 65536;
    bool UseLibrary = true; // the native library; false: the program's own classifier and store
    std::string LibraryPath;
    std::string Installation;
    TvlErrorEvent OnError;

    // A base JSON model seeds a store that holds no model of that name yet.
    void Open(const std::string& ABaseJson = {});
    void Close();
    bool IsOpen() const { return FOpen; }
    // The open learner; null when closed. It stops working when the facade closes.
    IvlLearnerRef Learner() const { return FLearner; }

    TvlPrediction Predict(const std::vector<TvlFeature>& AFeatures);
    void Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
        const std::string& ASource);
    std::vector<TvlContribution> Explain(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName);
    std::vector<std::string> ClassNames();
    // Deletes the model with its examples and statistics, then closes.
    void Reset();

private:
    // OnError when set, otherwise EvlError.
    void DoError(const std::string& AMessage);

    std::unique_ptr<TvlStore> FStore;
    std::unique_ptr<TvlRemoteStore> FRemoteStore;
    std::shared_ptr<TvlClassifierLearner> FLocalLearner;
    std::shared_ptr<TvlRemoteModel> FRemoteModel;
    IvlLearnerRef FLearner;
    bool FOpen = false;
};

}
