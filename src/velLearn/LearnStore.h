#pragma once

// A learner's store: its models, the examples it was taught, per-class prediction
// statistics, free metadata and opaque documents in one SQLite file, encrypted page by
// page (the "velmora-aes" VFS) when a password is given. Table and column names are
// German and fixed, since other tools read the files:
//   meta (schluessel, wert), modelle (name, version, basis_version, dimension, klassen,
//   schritte, gewichte, geaendert), beispiele (id, modell, klasse, merkmale, gewicht,
//   quelle, installation, zeit), statistik (modell, klasse, vorhersagen, korrekturen),
//   dokumente (art, schluessel, daten, version, geaendert).
// A store object and its connection belong to one thread.

#include "velLearn/Classifier.h"
#include "velLearn/LearnTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velLearn {

struct TvlExampleRow {
    int64_t Id = 0;
    std::string ModelName;
    std::string ClassName;
    std::vector<TvlHashedFeature> Features;
    double Weight = 1;
    std::string Source;
    std::string Installation;
    // Milliseconds since 1970 in UTC; none when the stored text is no ISO 8601 time.
    std::optional<int64_t> TimeMs;
};

struct TvlClassStat {
    std::string ClassName;
    int32_t Predictions = 0;
    int32_t Corrections = 0;
    bool operator==(const TvlClassStat&) const = default;
};

class TvlStore {
public:
    // Nothing is opened; an empty password means a plain file.
    TvlStore(std::string AFileName, std::string APassword);
    ~TvlStore();
    TvlStore(const TvlStore&) = delete;
    TvlStore& operator=(const TvlStore&) = delete;

    const std::string& FileName() const { return FFileName; }
    const std::string& Installation() const { return FInstallation; }
    void SetInstallation(std::string AValue) { FInstallation = std::move(AValue); }

    // Creates the folder and the file when missing and the schema; every failure raises
    // EvlError "velLearn: Ablage kann nicht geöffnet werden (<reason>)" and leaves the
    // store closed.
    void Open();
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    // The connection's last failure came from a damaged file (malformed, or a page that
    // fails its check).
    bool LastFailureWasDamage() const;

    std::string GetMeta(const std::string& AKey, const std::string& ADefault = {});
    void SetMeta(const std::string& AKey, const std::string& AValue);

    // The stored model, or null when there is none (or its blob is empty).
    std::unique_ptr<TvlClassifier> LoadModel(const std::string& AName);
    // An empty base version keeps the one stored for that name.
    void SaveModel(const TvlClassifier& AModel, const std::string& AName, const std::string& ABaseVersion);
    std::vector<std::string> ModelNames();
    bool HasModel(const std::string& AName);
    std::string BaseVersion(const std::string& AName);
    // Examples, statistics and the model row, in one transaction.
    void DeleteModel(const std::string& AName);

    void AddExample(const std::string& AModelName, const TvlClassifier& AModel, const TvlExample& AExample);
    void AddHashedExample(const std::string& AModelName, const std::string& AClassName,
        const std::vector<TvlHashedFeature>& AFeatures, double AWeight, const std::string& ASource);
    int64_t ExampleCount(const std::string& AModelName);
    // In id order; AMaximum of 0 or less means all.
    std::vector<TvlExampleRow> Examples(const std::string& AModelName, int32_t AMaximum = 0);
    // Teaches the stored examples again in id order, AEpochs times (at least once), the
    // rate shrinking by 0.8 per epoch and restored afterwards. Returns the example count.
    int32_t Replay(const std::string& AModelName, TvlClassifier& AModel, int32_t AEpochs);
    void ClearExamples(const std::string& AModelName);

    void NotePrediction(const std::string& AModelName, const std::string& AClassName, bool ACorrected);
    std::vector<TvlClassStat> Stats(const std::string& AModelName);

    void PutDocument(const std::string& AKind, const std::string& AKey, const std::string& ABytes);
    bool GetDocument(const std::string& AKind, const std::string& AKey, std::string& ABytes);
    void DeleteDocument(const std::string& AKind, const std::string& AKey);
    std::vector<std::string> ListDocuments(const std::string& AKind);

    // True for a file of 16 bytes or more that does not begin with the plain SQLite header.
    static bool LooksEncrypted(const std::string& AFileName);

private:
    sqlite3* Db();
    void Execute(const char* ASql);

    std::string FFileName;
    std::string FPassword;
    std::string FInstallation;
    sqlite3* FDb = nullptr;
};

// The current UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string LearnNowText();

}
