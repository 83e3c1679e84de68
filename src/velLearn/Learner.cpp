/*
 * Runs one learner over either the native library with its remote store or a local classifier with
 * a SQLite store, and sends predicting, learning and explaining through FLearner whichever was
 * chosen. Open picks the side and takes the stored model first, then the base JSON, then a new
 * model. Calls before a successful Open or after Close find FOpen false and reach no learner.
 * Failures in Open and Learn end in DoError, which calls the handler or throws.
 */
#include "velLearn/Learner.h"

#include "velLearn/LearnLibrary.h"
#include "velLearn/LearnStore.h"

namespace velLearn {

TvlLearner::TvlLearner() = default;

TvlLearner::~TvlLearner()
{
    Close();
}

// Also cleans up after an Open that failed half way, so members may still be null here, and a
// repeated call does nothing more.
void TvlLearner::Close()
{
    // A learner kept by a caller must not reach the store released here.
    if (FLocalLearner)
        FLocalLearner->Detach();
    if (FRemoteModel)
        FRemoteModel->DetachStore();
    FLearner.reset();
    FLocalLearner.reset();
    FRemoteModel.reset();
    FStore.reset();
    FRemoteStore.reset();
    FOpen = false;
}

void TvlLearner::Open(const std::string& ABaseJson)
{
    Close();
    try {
        if (UseLibrary) {
            if (!LibraryPath.empty())
                SetLearningLibraryPath(LibraryPath);
            EnsureLearningLibrary();
            FRemoteStore = std::make_unique<TvlRemoteStore>(StoreFile, Password, Installation);
            std::shared_ptr<TvlRemoteModel> model = FRemoteStore->LoadModel(ModelName);
            // The base JSON counts only while no model is stored under this name. It is saved at
            // once, so the next Open loads the stored model and ignores ABaseJson.
            if (!model && !ABaseJson.empty()) {
                model = FRemoteStore->ModelFromJson(ModelName, ABaseJson);
                FRemoteStore->SaveModel(*model, model->Version());
            }
            if (!model)
                model = FRemoteStore->NewModel(ModelName, Dimension, 0);
            FRemoteModel = model;
            FLearner = model;
        } else {
            auto store = std::make_unique<TvlStore>(StoreFile, Password);
            store->SetInstallation(Installation);
            store->Open();
            // Handed over only once open, so FStore stays null when the store's Open throws;
            // damage then shows only in the exception's type.
            FStore = std::move(store);
            std::shared_ptr<TvlClassifier> model(FStore->LoadModel(ModelName));
            if (!model && !ABaseJson.empty()) {
                model = std::make_shared<TvlClassifier>(65536, 0);
                model->LoadFromJson(ABaseJson);
                FStore->SaveModel(*model, ModelName, model->Version());
            }
            // This new model is not saved here; its first save comes from the callback below.
            if (!model)
                model = std::make_shared<TvlClassifier>(Dimension, 0);
            // The callback holds a plain pointer that does not keep the store alive, which is why
            // Close detaches the learner before releasing FStore. The name is copied, so changing
            // ModelName later does not redirect an open learner.
            TvlStore* store_ = FStore.get();
            const std::string name = ModelName;
            FLocalLearner = std::make_shared<TvlClassifierLearner>(model,
                [store_, name](TvlClassifier& AModel, const std::vector<TvlFeature>& AFeatures,
                    const std::string& AClassName, double AWeight, const std::string& ASource) {
                    store_->AddExample(name, AModel, MakeExample(AFeatures, AClassName, AWeight, ASource));
                    store_->SaveModel(AModel, name, "");
                });
            FLearner = FLocalLearner;
        }
        FOpen = true;
    } catch (const std::exception& error) {
        // Must be worked out before Close, which releases the store that is asked.
        const bool damaged = dynamic_cast<const EvlStoreDamaged*>(&error) != nullptr || (FStore && FStore->LastFailureWasDamage());
        Close();
        if (damaged && !OnError)
            throw EvlStoreDamaged(error.what());
        // With a handler set, Open returns normally after a failure and the learner stays closed.
        DoError(error.what());
    }
}

// Returns only when a handler is set, so callers need their own way out afterwards.
void TvlLearner::DoError(const std::string& AMessage)
{
    if (OnError)
        OnError(*this, AMessage);
    else
        throw EvlError(AMessage);
}

TvlPrediction TvlLearner::Predict(const std::vector<TvlFeature>& AFeatures)
{
    if (!FOpen) {
        DoError("velLearn: nicht geöffnet.");
        return {};
    }
    return FLearner->Predict(AFeatures);
}

void TvlLearner::Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
    const std::string& ASource)
{
    if (!FOpen) {
        DoError("velLearn: nicht geöffnet.");
        return;
    }
    // Without a handler, whatever standard exception the learner threw leaves here as EvlError
    // with the same text.
    try {
        FLearner->Learn(AFeatures, AClassName, AWeight, ASource);
    } catch (const std::exception& error) {
        DoError(error.what());
    }
}

std::vector<TvlContribution> TvlLearner::Explain(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName)
{
    // A closed learner yields an empty list without reporting an error, unlike Predict and Learn.
    return FOpen ? FLearner->Explain(AFeatures, AClassName) : std::vector<TvlContribution>{};
}

std::vector<std::string> TvlLearner::ClassNames()
{
    return FOpen ? FLearner->ClassNames() : std::vector<std::string>{};
}

// Deletes the stored model only while a store is open; on a closed learner nothing is deleted.
// Open must be called again before further use.
void TvlLearner::Reset()
{
    if (FStore)
        FStore->DeleteModel(ModelName);
    else if (FRemoteStore)
        FRemoteStore->DeleteModel(ModelName);
    Close();
}

}
