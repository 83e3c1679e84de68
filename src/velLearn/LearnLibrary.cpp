/*
 * Binds the native library once per process and wraps its raw handles as store and model objects.
 * The TvlRemoteStore constructor calls EnsureLearningLibrary, which fills the shared function
 * table; later calls go through LearnFn without another check, so a successful load must come
 * before them. Texts go in as UTF-16 and come back through LearnTwoCallText, while features travel
 * in a short-lived LearnNativeFeatures. The library reports failure by null, zero or a negative
 * number, depending on the function, and the wrappers that check for it throw EvlError with the
 * library's last error text. A model points back to its store, so that learning can save itself.
 */
#include "velLearn/LearnLibrary.h"

#include "Core/Utf8.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace velLearn {

namespace {

using vlText = const char16_t*;
using vlBuffer = char16_t*;

// The library's functions in binding order, with the signatures the program calls.
struct LearnLibraryFunctions {
    // The loader fills these members by position, so their order must match LearnLibraryNames
    // exactly. A swapped pair would still compile, but calls would reach the wrong function
    // through the wrong signature.
    int32_t (*abi)();
    int32_t (*last_error)(vlBuffer, int32_t);
    void* (*store_open)(vlText, vlText, vlText);
    void (*store_close)(void*);
    int32_t (*store_get_meta)(void*, vlText, vlBuffer, int32_t);
    int32_t (*store_set_meta)(void*, vlText, vlText);
    int32_t (*store_delete_model)(void*, vlText);
    // Store, model and feature set are all void*, so the compiler cannot notice swapped handles.
    // The order here is store, model, model name, class, features, weight, source.
    int32_t (*store_add_example)(void*, void*, vlText, vlText, void*, double, vlText);
    int32_t (*store_example_count)(void*, vlText);
    int32_t (*store_replay)(void*, void*, vlText, int32_t);
    int32_t (*store_clear_examples)(void*, vlText);
    void (*store_note)(void*, vlText, vlText, uint8_t);
    int32_t (*store_put_doc)(void*, vlText, vlText, const void*, int32_t);
    int32_t (*store_get_doc)(void*, vlText, vlText, void*, int32_t);
    int32_t (*store_delete_doc)(void*, vlText, vlText);
    int32_t (*store_list_docs)(void*, vlText, vlBuffer, int32_t);
    void* (*model_create)(int32_t);
    void* (*model_create_net)(int32_t, int32_t);
    int32_t (*model_hidden)(void*);
    void (*model_free)(void*);
    void* (*model_load)(void*, vlText);
    int32_t (*model_save)(void*, void*, vlText, vlText);
    void* (*model_from_json)(vlText);
    int32_t (*model_to_json)(void*, vlBuffer, int32_t);
    void* (*model_from_bytes)(const void*, int32_t);
    int32_t (*model_to_bytes)(void*, void*, int32_t);
    int32_t (*model_class_count)(void*);
    int32_t (*model_class_name)(void*, int32_t, vlBuffer, int32_t);
    int64_t (*model_steps)(void*);
    int32_t (*model_version)(void*, vlBuffer, int32_t);
    void (*model_set_version)(void*, vlText);
    void (*model_set_rate)(void*, double);
    void* (*features_create)();
    void (*features_free)(void*);
    void (*features_clear)(void*);
    void (*features_add)(void*, vlText, double);
    double (*predict)(void*, void*, vlBuffer, int32_t);
    double (*predict_prob)(void*, void*, vlText);
    int32_t (*learn)(void*, void*, vlText, double);
    int32_t (*explain)(void*, void*, vlText, vlBuffer, int32_t);
};

// Entry i names the function for member i of LearnLibraryFunctions: entry 2, "vl_store_open", ends
// up in the third member, store_open. A new function needs its place in both lists, and the count
// in the asserts and in the binding loop raised.
const char* const LearnLibraryNames[] = {"vl_abi", "vl_last_error", "vl_store_open", "vl_store_close",
    "vl_store_get_meta", "vl_store_set_meta", "vl_store_delete_model", "vl_store_add_example",
    "vl_store_example_count", "vl_store_replay", "vl_store_clear_examples", "vl_store_note", "vl_store_put_doc",
    "vl_store_get_doc", "vl_store_delete_doc", "vl_store_list_docs", "vl_model_create", "vl_model_create_net",
    "vl_model_hidden", "vl_model_free", "vl_model_load", "vl_model_save", "vl_model_from_json", "vl_model_to_json",
    "vl_model_from_bytes", "vl_model_to_bytes", "vl_model_class_count", "vl_model_class_name", "vl_model_steps",
    "vl_model_version", "vl_model_set_version", "vl_model_set_rate", "vl_features_create", "vl_features_free",
    "vl_features_clear", "vl_features_add", "vl_predict", "vl_predict_prob", "vl_learn", "vl_explain"};
// These two catch a missing or surplus entry and any padding in the struct, which would break the
// view of it as an array of pointers. They do not catch a wrong order.
static_assert(sizeof(LearnLibraryNames) / sizeof(LearnLibraryNames[0]) == 40);
static_assert(sizeof(LearnLibraryFunctions) == 40 * sizeof(void*));

// The state of the one load attempt. Fn may be called only while Module is set; LoadFailure holds
// the reason of the last failed attempt and is cleared by a successful one.
struct LearnLibraryBinding {
    // Set as the last step but one of a load, after all symbols and the interface version have
    // passed, and not closed or reset afterwards.
    void* Module = nullptr;
    // Set before the attempt starts, so a failure is answered from LoadFailure instead of
    // searching the disk on each call.
    bool Attempted = false;
    std::string OverridePath;
    std::string LoadFailure;
    LearnLibraryFunctions Fn{};
};

// A static inside the function is built on first use, so code that runs during static
// initialisation also finds a finished object.
LearnLibraryBinding& TheLearnLibrary()
{
    static LearnLibraryBinding binding;
    return binding;
}

// Hands out the table unchecked: until a load has succeeded its entries are null, and calling one
// would crash.
const LearnLibraryFunctions& LearnFn()
{
    return TheLearnLibrary().Fn;
}

// Callers mostly pass c_str() of this temporary directly. It lives until the full call expression
// ends, so the pointer is valid during the library call and dangles after it.
std::u16string ToLearnUtf16(const std::string& AText)
{
    return Velmora::Core::Utf8ToUtf16(AText);
}

// A text result by the two-call protocol; empty when the first call gives 0 or less.
template <typename Call> std::string LearnTwoCallText(Call ACall)
{
    // The length does not count the terminator. For 5 the buffer gets 6 units and the second call
    // is told capacity 6.
    const int32_t length = ACall(nullptr, 0);
    if (length <= 0)
        return {};
    std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
    const int32_t written = ACall(buffer.data(), length + 1);
    // The second result may differ from the first, so it is held between 0 and length: with length
    // 5, a result of 9 keeps 5 units and -1 gives an empty text. This also drops the terminator.
    buffer.resize(static_cast<size_t>(std::clamp(written, 0, length)));
    return Velmora::Core::Utf16ToUtf8(buffer);
}

// A feature set of the library, freed when it leaves scope.
class LearnNativeFeatures {
public:
    explicit LearnNativeFeatures(const std::vector<TvlFeature>& AFeatures)
        : FHandle(LearnFn().features_create())
    {
        // Throwing here means the destructor does not run, so the null handle is not passed to
        // features_free.
        if (FHandle == nullptr)
            throw EvlError(LearningLibraryError());
        for (const TvlFeature& feature : AFeatures)
            LearnFn().features_add(FHandle, ToLearnUtf16(feature.Key).c_str(), feature.Value);
    }
    ~LearnNativeFeatures() { LearnFn().features_free(FHandle); }
    // A copy would hold the same handle, and both destructors would free it.
    LearnNativeFeatures(const LearnNativeFeatures&) = delete;
    LearnNativeFeatures& operator=(const LearnNativeFeatures&) = delete;
    void* Handle() const { return FHandle; }

private:
    void* FHandle;
};

std::string LearnProgramFolder()
{
    // The link names the running program's file, so the result does not depend on the working
    // directory. readlink writes no terminating zero, which is why the string below is built from
    // the returned length; on failure the current folder stands in.
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path().string();
}

}

std::string LearningLibraryPath()
{
    const LearnLibraryBinding& binding = TheLearnLibrary();
    if (!binding.OverridePath.empty())
        return binding.OverridePath;
    return (std::filesystem::path(LearnProgramFolder()) / "libvelLearn.so").string();
}

// Affects only loads still to come: once a library is bound, LoadLearningLibrary returns before it
// looks at the path. An empty path goes back to the default beside the program.
void SetLearningLibraryPath(const std::string& APath)
{
    TheLearnLibrary().OverridePath = APath;
    TheLearnLibrary().Attempted = false;
}

// Three cases in order: already bound gives true, a remembered failure gives its stored reason,
// and otherwise one attempt runs. The shared table is written only when every check has passed.
bool LoadLearningLibrary(std::string& AReason)
{
    LearnLibraryBinding& binding = TheLearnLibrary();
    AReason.clear();
    if (binding.Module != nullptr)
        return true;
    if (binding.Attempted) {
        AReason = binding.LoadFailure;
        return false;
    }
    binding.Attempted = true;
    const std::string path = LearningLibraryPath();
    // Stores the reason for later calls and for LearningLibraryError, and hands it to the present
    // caller as well.
    auto fail = [&](std::string reason) {
        binding.LoadFailure = std::move(reason);
        AReason = binding.LoadFailure;
        return false;
    };
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // found.
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        return fail("velLearn: Bibliothek nicht gefunden: " + path);
    // RTLD_LOCAL: the library's own symbols stay its own.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail("velLearn: Bibliothek lässt sich nicht laden: " + path);
    // Symbols are gathered in a local table, so a load that stops halfway leaves the shared one
    // untouched.
    LearnLibraryFunctions functions{};
    // Treats the struct as an array of 40 pointers. That relies on the size assert above and on
    // POSIX, where a function address from dlsym fits in a void*.
    void** slots = reinterpret_cast<void**>(&functions);
    for (size_t i = 0; i < 40; ++i) {
        slots[i] = ::dlsym(module, LearnLibraryNames[i]);
        if (slots[i] == nullptr) {
            ::dlclose(module);
            return fail(std::string("velLearn: Funktion fehlt: ") + LearnLibraryNames[i]);
        }
    }
    // Matching names do not prove matching signatures, so the interface number is read before any
    // other function is called. A library that answers 2 is closed again and refused.
    const int32_t abi = functions.abi();
    if (abi != 1) {
        ::dlclose(module);
        return fail("velLearn: Bibliothek hat ABI " + std::to_string(abi) + ", erwartet 1");
    }
    binding.Fn = functions;
    binding.Module = module;
    binding.LoadFailure.clear();
    return true;
}

// Before any load attempt this is empty. When bound, the text comes from the library itself, so
// read it right after the failed call, before another call can replace it.
std::string LearningLibraryError()
{
    const LearnLibraryBinding& binding = TheLearnLibrary();
    if (binding.Module == nullptr)
        return binding.LoadFailure;
    return LearnTwoCallText([](vlBuffer buffer, int32_t capacity) { return LearnFn().last_error(buffer, capacity); });
}

// Turns a failed load into an exception, for callers that cannot go on without the library.
void EnsureLearningLibrary()
{
    std::string reason;
    if (!LoadLearningLibrary(reason))
        throw EvlError(reason);
}

TvlRemoteStore::TvlRemoteStore(const std::string& AFileName, const std::string& APassword,
    const std::string& AInstallation)
    : FFileName(AFileName)
{
    // Must come first: without a bound library store_open is a null pointer. If either step
    // throws, the destructor does not run and there is no handle to close.
    EnsureLearningLibrary();
    FHandle = LearnFn().store_open(
        ToLearnUtf16(AFileName).c_str(), ToLearnUtf16(APassword).c_str(), ToLearnUtf16(AInstallation).c_str());
    if (FHandle == nullptr)
        throw EvlError(LearningLibraryError());
}

TvlRemoteStore::~TvlRemoteStore()
{
    if (FHandle != nullptr)
        LearnFn().store_close(FHandle);
}

std::string TvlRemoteStore::GetMeta(const std::string& AKey, const std::string& ADefault)
{
    const std::u16string key = ToLearnUtf16(AKey);
    // The default is returned for a result of 0 or less, so an entry with an empty value is
    // treated like an absent one. Otherwise the helper asks for the length again and then fetches
    // the text.
    if (LearnFn().store_get_meta(FHandle, key.c_str(), nullptr, 0) <= 0)
        return ADefault;
    return LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) {
        return LearnFn().store_get_meta(FHandle, key.c_str(), buffer, capacity);
    });
}

void TvlRemoteStore::SetMeta(const std::string& AKey, const std::string& AValue)
{
    LearnFn().store_set_meta(FHandle, ToLearnUtf16(AKey).c_str(), ToLearnUtf16(AValue).c_str());
}

// Gives the handle to a new model, whose destructor frees it. The model keeps this store as a
// plain pointer, so it must be detached before it is used beyond the store's life.
std::shared_ptr<TvlRemoteModel> TvlRemoteStore::WrapModel(void* AHandle, const std::string& AName)
{
    if (AHandle == nullptr)
        throw EvlError(LearningLibraryError());
    return std::make_shared<TvlRemoteModel>(AHandle, this, AName);
}

std::shared_ptr<TvlRemoteModel> TvlRemoteStore::LoadModel(const std::string& AName)
{
    void* handle = LearnFn().model_load(FHandle, ToLearnUtf16(AName).c_str());
    if (handle == nullptr) {
        // A null handle can mean "no such model" or a real failure; only the error text tells them
        // apart, so it is read at once.
        const std::string error = LearningLibraryError();
        if (error.empty())
            return nullptr;
        throw EvlError(error);
    }
    return std::make_shared<TvlRemoteModel>(handle, this, AName);
}

std::shared_ptr<TvlRemoteModel> TvlRemoteStore::ModelFromJson(const std::string& AName, const std::string& AJson)
{
    return WrapModel(LearnFn().model_from_json(ToLearnUtf16(AJson).c_str()), AName);
}

std::shared_ptr<TvlRemoteModel> TvlRemoteStore::ModelFromBytes(const std::string& AName, const std::string& ABytes)
{
    if (ABytes.empty())
        throw EvlError(LearningLibraryError());
    return WrapModel(LearnFn().model_from_bytes(ABytes.data(), static_cast<int32_t>(ABytes.size())), AName);
}

std::shared_ptr<TvlRemoteModel> TvlRemoteStore::NewModel(const std::string& AName, int32_t ADimension, int32_t AHidden)
{
    // AHidden of 0 or less makes a model without a hidden size: (1024, 0) calls
    // model_create(1024), while (1024, 16) calls model_create_net(1024, 16).
    return WrapModel(
        AHidden <= 0 ? LearnFn().model_create(ADimension) : LearnFn().model_create_net(ADimension, AHidden), AName);
}

// The model is stored under its own Name, and a result of 0 means failure.
void TvlRemoteStore::SaveModel(TvlRemoteModel& AModel, const std::string& ABaseVersion)
{
    if (LearnFn().model_save(FHandle, AModel.Handle(), ToLearnUtf16(AModel.Name()).c_str(),
            ToLearnUtf16(ABaseVersion).c_str())
        == 0)
        throw EvlError(LearningLibraryError());
}

void TvlRemoteStore::DeleteModel(const std::string& AName)
{
    if (LearnFn().store_delete_model(FHandle, ToLearnUtf16(AName).c_str()) == 0)
        throw EvlError(LearningLibraryError());
}

void TvlRemoteStore::AddExample(TvlRemoteModel& AModel, const std::vector<TvlFeature>& AFeatures,
    const std::string& AClassName, double AWeight, const std::string& ASource)
{
    // Builds a feature set for this one call; it is freed on return and also when the throw below
    // leaves the method.
    LearnNativeFeatures features(AFeatures);
    if (LearnFn().store_add_example(FHandle, AModel.Handle(), ToLearnUtf16(AModel.Name()).c_str(),
            ToLearnUtf16(AClassName).c_str(), features.Handle(), AWeight, ToLearnUtf16(ASource).c_str())
        == 0)
        throw EvlError(LearningLibraryError());
}

int32_t TvlRemoteStore::ExampleCount(const std::string& AName)
{
    return LearnFn().store_example_count(FHandle, ToLearnUtf16(AName).c_str());
}

int32_t TvlRemoteStore::Replay(TvlRemoteModel& AModel, int32_t AEpochs)
{
    const int32_t count
        = LearnFn().store_replay(FHandle, AModel.Handle(), ToLearnUtf16(AModel.Name()).c_str(), AEpochs);
    // Unlike in SaveModel, 0 is a valid result here and only a negative number is an error.
    if (count < 0)
        throw EvlError(LearningLibraryError());
    return count;
}

void TvlRemoteStore::ClearExamples(const std::string& AName)
{
    LearnFn().store_clear_examples(FHandle, ToLearnUtf16(AName).c_str());
}

void TvlRemoteStore::NotePrediction(const std::string& AName, const std::string& AClassName, bool ACorrected)
{
    LearnFn().store_note(FHandle, ToLearnUtf16(AName).c_str(), ToLearnUtf16(AClassName).c_str(), ACorrected ? 1 : 0);
}

// The bytes go over with their length and no conversion, so they may contain zeros. Empty content
// is sent as a null pointer with length 0.
void TvlRemoteStore::PutDocument(const std::string& AKind, const std::string& AKey, const std::string& ABytes)
{
    if (LearnFn().store_put_doc(FHandle, ToLearnUtf16(AKind).c_str(), ToLearnUtf16(AKey).c_str(),
            ABytes.empty() ? nullptr : ABytes.data(), static_cast<int32_t>(ABytes.size()))
        == 0)
        throw EvlError(LearningLibraryError());
}

bool TvlRemoteStore::GetDocument(const std::string& AKind, const std::string& AKey, std::string& ABytes)
{
    ABytes.clear();
    const std::u16string kind = ToLearnUtf16(AKind);
    const std::u16string key = ToLearnUtf16(AKey);
    // A negative size means the document cannot be had, while 0 means it exists and is empty,
    // hence false and true below.
    const int32_t n = LearnFn().store_get_doc(FHandle, kind.c_str(), key.c_str(), nullptr, 0);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    ABytes.resize(static_cast<size_t>(n));
    const int32_t m = LearnFn().store_get_doc(FHandle, kind.c_str(), key.c_str(), ABytes.data(), n);
    if (m < 0) {
        ABytes.clear();
        return false;
    }
    // The second call may deliver less than announced: with n = 100 and m = 80 the last 20 filler
    // bytes are cut off.
    if (m < n)
        ABytes.resize(static_cast<size_t>(m));
    return true;
}

void TvlRemoteStore::DeleteDocument(const std::string& AKind, const std::string& AKey)
{
    LearnFn().store_delete_doc(FHandle, ToLearnUtf16(AKind).c_str(), ToLearnUtf16(AKey).c_str());
}

// The keys arrive as one text separated by line feeds, so a key that contained one would come back
// as two.
std::vector<std::string> TvlRemoteStore::ListDocuments(const std::string& AKind)
{
    const std::u16string kind = ToLearnUtf16(AKind);
    const std::string text = LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) {
        return LearnFn().store_list_docs(FHandle, kind.c_str(), buffer, capacity);
    });
    std::vector<std::string> keys;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // Skips empty pieces: "a", an empty line and "b" give two keys. An empty text passes
        // through the loop once and gives none.
        if (end > at)
            keys.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return keys;
}

// Takes over AHandle, which the destructor frees; no other object may free it.
TvlRemoteModel::TvlRemoteModel(void* AHandle, TvlRemoteStore* AStore, std::string AName)
    : FHandle(AHandle)
    , FStore(AStore)
    , FName(std::move(AName))
{
}

TvlRemoteModel::~TvlRemoteModel()
{
    if (FHandle != nullptr)
        LearnFn().model_free(FHandle);
}

TvlPrediction TvlRemoteModel::Predict(const std::vector<TvlFeature>& AFeatures)
{
    TvlPrediction prediction;
    LearnNativeFeatures features(AFeatures);
    char16_t best[256] = {};
    const double confidence = LearnFn().predict(FHandle, features.Handle(), best, 256);
    if (confidence < 0)
        throw EvlError(LearningLibraryError());
    // The conversion below reads up to the first zero, so the last unit is forced to zero in case
    // a name fills all 256.
    best[255] = u'\0';
    prediction.Confidence = confidence;
    prediction.Best = Velmora::Core::Utf16ToUtf8(best);
    // The library's class order, not sorted.
    for (const std::string& name : ClassNames())
        prediction.Scores.push_back(
            TvlClassScore{name, LearnFn().predict_prob(FHandle, features.Handle(), ToLearnUtf16(name).c_str())});
    return prediction;
}

// Trains the model in memory first. With auto-save on and a store attached, the example is then
// recorded and the whole model saved, so each call costs a full save; if training fails, nothing
// is written.
void TvlRemoteModel::Learn(const std::vector<TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
    const std::string& ASource)
{
    {
        // The inner block frees this feature set before AddExample builds its own from the same
        // features.
        LearnNativeFeatures features(AFeatures);
        if (LearnFn().learn(FHandle, features.Handle(), ToLearnUtf16(AClassName).c_str(), AWeight) == 0)
            throw EvlError(LearningLibraryError());
    }
    if (FAutoSave && FStore != nullptr) {
        FStore->AddExample(*this, AFeatures, AClassName, AWeight, ASource);
        FStore->SaveModel(*this, "");
    }
}

std::vector<TvlContribution> TvlRemoteModel::Explain(const std::vector<TvlFeature>& AFeatures,
    const std::string& AClassName)
{
    std::vector<TvlContribution> result;
    LearnNativeFeatures features(AFeatures);
    const std::u16string name = ToLearnUtf16(AClassName);
    // Nothing to explain is an empty list, not an exception.
    if (LearnFn().explain(FHandle, features.Handle(), name.c_str(), nullptr, 0) < 1)
        return result;
    const std::string text = LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) {
        return LearnFn().explain(FHandle, features.Handle(), name.c_str(), buffer, capacity);
    });
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        size_t from = 0;
        // Cuts the line at its tabs. "word", 0.5, 2 and 1 separated by tabs give four fields, the
        // key and three numbers; lines with fewer than four are skipped and fields beyond the
        // fourth ignored.
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.push_back(line.substr(from));
        if (fields.size() < 4)
            continue;
        result.push_back(TvlContribution{fields[0], ParseInvariantFloat(fields[1]), ParseInvariantFloat(fields[2]),
            ParseInvariantFloat(fields[3])});
    }
    return result;
}

// Index order is the library's own class order, and Predict lists its scores in the same order.
std::vector<std::string> TvlRemoteModel::ClassNames()
{
    std::vector<std::string> names;
    const int32_t count = LearnFn().model_class_count(FHandle);
    for (int32_t i = 0; i < count; ++i)
        names.push_back(LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) {
            return LearnFn().model_class_name(FHandle, i, buffer, capacity);
        }));
    return names;
}

// A model without any class has nothing to predict yet, so it counts as not ready.
bool TvlRemoteModel::Ready()
{
    return FHandle != nullptr && LearnFn().model_class_count(FHandle) > 0;
}

int32_t TvlRemoteModel::Hidden()
{
    return LearnFn().model_hidden(FHandle);
}

int64_t TvlRemoteModel::Steps()
{
    return LearnFn().model_steps(FHandle);
}

std::string TvlRemoteModel::Version()
{
    return LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) { return LearnFn().model_version(FHandle, buffer, capacity); });
}

void TvlRemoteModel::SetVersion(const std::string& AVersion)
{
    LearnFn().model_set_version(FHandle, ToLearnUtf16(AVersion).c_str());
}

void TvlRemoteModel::SetLearningRate(double ARate)
{
    LearnFn().model_set_rate(FHandle, ARate);
}

std::string TvlRemoteModel::ToJson()
{
    return LearnTwoCallText([&](vlBuffer buffer, int32_t capacity) { return LearnFn().model_to_json(FHandle, buffer, capacity); });
}

// The same two calls as for texts, but bytes have no terminator, so the buffer is exactly n long.
// A shorter second result trims it and a negative one empties it.
std::string TvlRemoteModel::ToBytes()
{
    const int32_t n = LearnFn().model_to_bytes(FHandle, nullptr, 0);
    if (n <= 0)
        return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    const int32_t m = LearnFn().model_to_bytes(FHandle, bytes.data(), n);
    bytes.resize(static_cast<size_t>(std::clamp(m, 0, n)));
    return bytes;
}

// A model without a store, or one detached from it, does nothing here and reports no error.
void TvlRemoteModel::Save(const std::string& ABaseVersion)
{
    if (FStore != nullptr)
        FStore->SaveModel(*this, ABaseVersion);
}

}
