#pragma once

// The optional native learning library libvelLearn.so: loaded at run time from beside
// the program (or an override path), its 40 "vl_" functions bound with dlsym, its
// interface version checked, and wrapped as a store (TvlRemoteStore) and a model
// (TvlRemoteModel, a learner). Texts cross the interface as zero-terminated UTF-16;
// text and byte results use a two-call protocol (null buffer first for the length).
// The binding is process-wide and unguarded; it belongs to the thread that opens
// learners. A bound library stays loaded until the process ends.

#include "velLearn/LearnTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velLearn {

// The override when set, else libvelLearn.so in the folder of the program's own file.
std::string LearningLibraryPath();
// Sets the override and allows the next LoadLearningLibrary to try again.
void SetLearningLibraryPath(const std::string& APath);
// True when the library is bound; otherwise False with the reason. A failed attempt is
// not repeated until SetLearningLibraryPath.
bool LoadLearningLibrary(std::string& AReason);
// The library's last error text when bound, else the last load failure.
std::string LearningLibraryError();
void EnsureLearningLibrary();

class TvlRemoteModel;

class TvlRemoteStore {
public:
    TvlRemoteStore(const std::string& AFileName, const std::string& APassword, const std::string& AInstallation);
    ~TvlRemoteStore();
    TvlRemoteStore(const TvlRemoteStore&) = delete;
    TvlRemoteStore& operator=(const TvlRemoteStore&) = delete;

    const std::string& FileName() const { return FFileName; }
    void* Handle() const { return FHandle; }

    std::string GetMeta(const std::string& AKey, const std::string& ADefault = {});
    void SetMeta(const std::string& AKey, const std::string& AValue);
    // Null when the library holds no such model (and reports no error).
    std::shared_ptr<TvlRemoteModel> LoadModel(const std::string& AName);
    std::shared_ptr<TvlRemoteModel> ModelFromJson(const std::string& AName, const std::string& AJson);
    std::shared_ptr<TvlRemoteModel> ModelFromBytes(const std::string& AName, const std::string& ABytes);
    std::shared_ptr<TvlRemoteModel> NewModel(const std::string& AName, int32_t ADimension, int32_t AHidden);
    void SaveModel(TvlRemoteModel& AModel, const std::string& ABaseVersion);
    void DeleteModel(const std::string& AName);
    void AddExample(TvlRemoteModel& AModel, const std::vector<TvlFeature>& AFeatures, const std::string& AClassName,
        double AWeight, const std::string& ASource);
    int32_t ExampleCount(const std::string& AName);
    int32_t Replay(TvlRemoteModel& AModel, int32_t AEpochs);
    void ClearExamples(const std::string& AName);
    void NotePrediction(const std::string& AName, const std::string& AClassName, bool ACorrected);
    void PutDocument(const std::string& AKind, const std::string& AKey, const std::string& ABytes);
    bool GetDocument(const std::string& AKind, const std::string& AKey, std::string& ABytes);
    void DeleteDocument(const std::string& AKind, const std::string& AKey);
    std::vector<std::string> ListDocuments(const std::string& AKind);

private:
    std::shared_ptr<TvlRemoteModel> WrapModel(void* AHandle, const std::string& AName);

    std::string FFileName;
    void* FHandle = nullptr;
};

class TvlRemoteModel : public IvlLearner {
public:
    // AStore may be null (a model without a store); it is not owned.
    TvlRemoteModel(void* AHandle, TvlRemoteStore* AStore, std::string AName);
    ~TvlRemoteModel() override;
    TvlRemoteModel(const TvlRemoteModel&) = delete;
    TvlRemoteModel& operator=(const TvlRemoteModel&) = delete;

    void* Handle() const { return FHandle; }
    const std::string& Name() const { return FName; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool AValue) { FAutoSave = AValue; }
    // Cuts the model off its store (the store is going away).
    void DetachStore() { FStore = nullptr; }

    TvlPrediction Predict(const std::vector<TvlFeature>& AFeatures) override;
    void Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
        const std::string& ASource) override;
    std::vector<TvlContribution> Explain(const std::vector<TvlFeature>& AFeatures,
        const std::string& AClassName) override;
    std::vector<std::string> ClassNames() override;
    bool Ready() override;

    int32_t Hidden();
    int64_t Steps();
    std::string Version();
    void SetVersion(const std::string& AVersion);
    void SetLearningRate(double ARate);
    std::string ToJson();
    std::string ToBytes();
    void Save(const std::string& ABaseVersion);

private:
    void* FHandle;
    TvlRemoteStore* FStore;
    std::string FName;
    bool FAutoSave = true;
};

}
