// A substitute for the native learning library, for the binding's tests only: the 40
// "vl_" functions over the suite's own classifier and (plain) store. Built three times:
// complete, without vl_predict (VL_SUBSTITUTE_NO_PREDICT) and answering interface
// version 2 (VL_SUBSTITUTE_ABI=2).
//
// Test hooks: the class name "probe:explain" explains with one line of four fields and
// one of three; a store opened under the file name "fail" gives no handle and the error
// "substitute: store refused".

#include "Core/Utf8.h"
#include "velLearn/Classifier.h"
#include "velLearn/LearnStore.h"

#include <algorithm>
#include <cstring>
#include <memory>

#ifndef VL_SUBSTITUTE_ABI
// Applies when the build sets no version; the build that answers 2 passes its own value.
#define VL_SUBSTITUTE_ABI 1
#endif

// C linkage keeps the function names unmangled, so they can be looked up by their plain text. The
// visibility keeps them exported even when the rest is built hidden.
#define VL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace velLearn;

namespace {

// One text per thread: vl_last_error has to be called on the thread whose call failed.
thread_local std::u16string SubstituteError;

// What a store handle points to. It owns the store, so deleting the holder ends the store as well.
struct SubstituteStore {
    std::unique_ptr<TvlStore> Store;
};

// The same arrangement for models; the three ways to load one and the two ways to create one all
// end in this holder.
struct SubstituteModel {
    std::unique_ptr<TvlClassifier> Model;
};

using SubstituteFeatures = std::vector<TvlFeature>;

// Callers may pass null for a text; it counts as empty.
std::string SubstituteUtf8(const char16_t* AText)
{
    return AText != nullptr ? Velmora::Core::Utf16ToUtf8(AText) : std::string();
}

// The two-call text protocol: the length without terminator, the text when it fits.
int32_t SubstituteText(const std::string& AText, char16_t* ABuffer, int32_t ACapacity)
{
    // The length counts UTF-16 units, not bytes: "ä" takes two bytes in UTF-8 but counts as 1.
    const std::u16string text = Velmora::Core::Utf8ToUtf16(AText);
    const int32_t length = static_cast<int32_t>(text.size());
    // The capacity must exceed the length to leave room for the terminator. A text of 3 units
    // needs 4; with 3 nothing is written, and the returned 3 tells the caller what to provide.
    if (ABuffer != nullptr && ACapacity > length) {
        std::copy(text.begin(), text.end(), ABuffer);
        ABuffer[length] = u'\0';
    }
    return length;
}

int32_t SubstituteBytes(const std::string& ABytes, void* ABuffer, int32_t ACapacity)
{
    const int32_t length = static_cast<int32_t>(ABytes.size());
    // Bytes have no terminator, so a capacity equal to the length is enough. Here too nothing is
    // copied in part.
    if (ABuffer != nullptr && ACapacity >= length && length > 0)
        std::memcpy(ABuffer, ABytes.data(), ABytes.size());
    return length;
}

// Runs the work and turns an exception into the failure value plus a stored message, so that it
// does not cross the C interface. The failure value takes its type from what the work returns,
// which is why even work without a result returns 1.
template <typename Work> auto SubstituteGuard(Work AWork, decltype(AWork()) AFailure)
{
    try {
        // Clearing first ties the message to the latest guarded call: an empty text after a
        // failure value means that nothing was thrown.
        SubstituteError.clear();
        return AWork();
    } catch (const std::exception& error) {
        SubstituteError = Velmora::Core::Utf8ToUtf16(error.what());
        return AFailure;
    }
}

// The handle must come from vl_store_open and not be closed yet; the cast cannot check either.
TvlStore& S(void* AStore)
{
    return *static_cast<SubstituteStore*>(AStore)->Store;
}

TvlClassifier& M(void* AModel)
{
    return *static_cast<SubstituteModel*>(AModel)->Model;
}

// A feature handle is the list itself, without a holder, so it must not be mixed up with store or
// model handles.
SubstituteFeatures& F(void* AFeatures)
{
    return *static_cast<SubstituteFeatures*>(AFeatures);
}

}

VL_EXPORT int32_t vl_abi()
{
    return VL_SUBSTITUTE_ABI;
}

// Left outside the guard on purpose of its result: the guard would clear the message before it is
// read. This way it can be asked twice, first for the length, then for the text.
VL_EXPORT int32_t vl_last_error(char16_t* ABuffer, int32_t ACapacity)
{
    return SubstituteText(Velmora::Core::Utf16ToUtf8(SubstituteError), ABuffer, ACapacity);
}

VL_EXPORT void* vl_store_open(const char16_t* AFile, const char16_t*, const char16_t* AInstallation)
{
    return SubstituteGuard(
        [&]() -> void* {
            // The whole file name must be "fail"; a path that merely ends in it is opened
            // normally.
            if (SubstituteUtf8(AFile) == "fail")
                throw std::runtime_error("substitute: store refused");
            // The holder owns the store until the end, so an exception from Open frees both.
            auto holder = std::make_unique<SubstituteStore>();
            // The substitute keeps its files plain; the password is not its business.
            holder->Store = std::make_unique<TvlStore>(SubstituteUtf8(AFile), "");
            holder->Store->SetInstallation(SubstituteUtf8(AInstallation));
            holder->Store->Open();
            // Ownership passes to the caller, who gives it back through vl_store_close.
            return holder.release();
        },
        nullptr);
}

VL_EXPORT void vl_store_close(void* AStore)
{
    delete static_cast<SubstituteStore*>(AStore);
}

// A length of 0 is an empty value; -1 means that reading failed and the message is set.
VL_EXPORT int32_t vl_store_get_meta(void* AStore, const char16_t* AKey, char16_t* ABuffer, int32_t ACapacity)
{
    return SubstituteGuard([&] { return SubstituteText(S(AStore).GetMeta(SubstituteUtf8(AKey)), ABuffer, ACapacity); }, -1);
}

VL_EXPORT int32_t vl_store_set_meta(void* AStore, const char16_t* AKey, const char16_t* AValue)
{
    // The calls without a result of their own answer 1 for done and 0 for failed.
    return SubstituteGuard([&] { S(AStore).SetMeta(SubstituteUtf8(AKey), SubstituteUtf8(AValue)); return 1; }, 0);
}

VL_EXPORT int32_t vl_store_delete_model(void* AStore, const char16_t* AName)
{
    return SubstituteGuard([&] { S(AStore).DeleteModel(SubstituteUtf8(AName)); return 1; }, 0);
}

// The store gets the model together with the example, so both handles must be alive, besides the
// feature list.
VL_EXPORT int32_t vl_store_add_example(void* AStore, void* AModel, const char16_t* AName, const char16_t* AClass,
    void* AFeatures, double AWeight, const char16_t* ASource)
{
    return SubstituteGuard(
        [&] {
            S(AStore).AddExample(SubstituteUtf8(AName), M(AModel),
                MakeExample(F(AFeatures), SubstituteUtf8(AClass), AWeight, SubstituteUtf8(ASource)));
            return 1;
        },
        0);
}

VL_EXPORT int32_t vl_store_example_count(void* AStore, const char16_t* AName)
{
    // 0 is a real answer, no examples; failure is therefore -1.
    return SubstituteGuard([&] { return static_cast<int32_t>(S(AStore).ExampleCount(SubstituteUtf8(AName))); }, -1);
}

VL_EXPORT int32_t vl_store_replay(void* AStore, void* AModel, const char16_t* AName, int32_t AEpochs)
{
    // Teaches the stored examples to the model behind the handle, which is changed in place.
    return SubstituteGuard([&] { return S(AStore).Replay(SubstituteUtf8(AName), M(AModel), AEpochs); }, -1);
}

VL_EXPORT int32_t vl_store_clear_examples(void* AStore, const char16_t* AName)
{
    return SubstituteGuard([&] { S(AStore).ClearExamples(SubstituteUtf8(AName)); return 1; }, 0);
}

VL_EXPORT void vl_store_note(void* AStore, const char16_t* AName, const char16_t* AClass, uint8_t ACorrected)
{
    // The interface returns nothing here, so a failure shows only in vl_last_error.
    SubstituteGuard([&] { S(AStore).NotePrediction(SubstituteUtf8(AName), SubstituteUtf8(AClass), ACorrected != 0); return 1; }, 0);
}

VL_EXPORT int32_t vl_store_put_doc(void* AStore, const char16_t* AKind, const char16_t* AKey, const void* AData,
    int32_t ALength)
{
    return SubstituteGuard(
        [&] {
            // Null data stores an empty document, whatever length is given. Otherwise the length
            // decides, so zero bytes inside the data are kept.
            const std::string bytes
                = AData != nullptr ? std::string(static_cast<const char*>(AData), static_cast<size_t>(ALength)) : std::string();
            S(AStore).PutDocument(SubstituteUtf8(AKind), SubstituteUtf8(AKey), bytes);
            return 1;
        },
        0);
}

VL_EXPORT int32_t vl_store_get_doc(void* AStore, const char16_t* AKind, const char16_t* AKey, void* ABuffer,
    int32_t ACapacity)
{
    return SubstituteGuard(
        [&] {
            std::string bytes;
            // A document that is not there gives -1 with an empty message, a failed read gives -1
            // with a message, and an empty document gives 0.
            if (!S(AStore).GetDocument(SubstituteUtf8(AKind), SubstituteUtf8(AKey), bytes))
                return -1;
            return SubstituteBytes(bytes, ABuffer, ACapacity);
        },
        -1);
}

VL_EXPORT int32_t vl_store_delete_doc(void* AStore, const char16_t* AKind, const char16_t* AKey)
{
    return SubstituteGuard([&] { S(AStore).DeleteDocument(SubstituteUtf8(AKind), SubstituteUtf8(AKey)); return 1; }, 0);
}

VL_EXPORT int32_t vl_store_list_docs(void* AStore, const char16_t* AKind, char16_t* ABuffer, int32_t ACapacity)
{
    return SubstituteGuard(
        [&] {
            std::string text;
            // Every key ends with a line feed, the last one too: the keys "a" and "b" give 4 units
            // and need a capacity of 5.
            for (const std::string& key : S(AStore).ListDocuments(SubstituteUtf8(AKind)))
                text += key + "\n";
            return SubstituteText(text, ABuffer, ACapacity);
        },
        -1);
}

VL_EXPORT void* vl_model_create(int32_t ADimension)
{
    // The second argument is the number of hidden units; 0 makes a model without a hidden layer.
    return new SubstituteModel{std::make_unique<TvlClassifier>(ADimension, 0)};
}

VL_EXPORT void* vl_model_create_net(int32_t ADimension, int32_t AHidden)
{
    return new SubstituteModel{std::make_unique<TvlClassifier>(ADimension, AHidden)};
}

VL_EXPORT int32_t vl_model_hidden(void* AModel)
{
    return M(AModel).Hidden();
}

VL_EXPORT void vl_model_free(void* AModel)
{
    delete static_cast<SubstituteModel*>(AModel);
}

VL_EXPORT void* vl_model_load(void* AStore, const char16_t* AName)
{
    return SubstituteGuard(
        [&]() -> void* {
            std::unique_ptr<TvlClassifier> model = S(AStore).LoadModel(SubstituteUtf8(AName));
            // A name without a stored model gives null without a message; null with a message
            // means that loading threw.
            return model ? new SubstituteModel{std::move(model)} : nullptr;
        },
        nullptr);
}

VL_EXPORT int32_t vl_model_save(void* AStore, void* AModel, const char16_t* AName, const char16_t* ABase)
{
    return SubstituteGuard([&] { S(AStore).SaveModel(M(AModel), SubstituteUtf8(AName), SubstituteUtf8(ABase)); return 1; }, 0);
}

VL_EXPORT void* vl_model_from_json(const char16_t* AJson)
{
    return SubstituteGuard(
        [&]() -> void* {
            // The dimension here is only a starting value for the empty classifier that the JSON
            // is loaded into. If loading throws, the classifier is freed and no handle is made.
            auto model = std::make_unique<TvlClassifier>(65536, 0);
            model->LoadFromJson(SubstituteUtf8(AJson));
            return new SubstituteModel{std::move(model)};
        },
        nullptr);
}

VL_EXPORT int32_t vl_model_to_json(void* AModel, char16_t* ABuffer, int32_t ACapacity)
{
    // The text is built anew in each call, so the model must not change between asking for the
    // length and fetching it.
    return SubstituteText(M(AModel).ToJson(false), ABuffer, ACapacity);
}

VL_EXPORT void* vl_model_from_bytes(const void* AData, int32_t ALength)
{
    return SubstituteGuard(
        [&]() -> void* {
            auto model = std::make_unique<TvlClassifier>(65536, 0);
            // The view reads the caller's memory directly, so the data must stay valid until this
            // call returns.
            model->LoadFromBytes(std::string_view(static_cast<const char*>(AData), static_cast<size_t>(ALength)));
            return new SubstituteModel{std::move(model)};
        },
        nullptr);
}

VL_EXPORT int32_t vl_model_to_bytes(void* AModel, void* ABuffer, int32_t ACapacity)
{
    return SubstituteBytes(M(AModel).SaveToBytes(), ABuffer, ACapacity);
}

VL_EXPORT int32_t vl_model_class_count(void* AModel)
{
    return M(AModel).ClassCount();
}

VL_EXPORT int32_t vl_model_class_name(void* AModel, int32_t AIndex, char16_t* ABuffer, int32_t ACapacity)
{
    const std::vector<std::string> names = M(AModel).ClassNames();
    // The range is checked before the index becomes unsigned, where -1 would turn into a huge
    // number.
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(names.size()))
        return -1;
    return SubstituteText(names[static_cast<size_t>(AIndex)], ABuffer, ACapacity);
}

VL_EXPORT int64_t vl_model_steps(void* AModel)
{
    return M(AModel).Steps();
}

VL_EXPORT int32_t vl_model_version(void* AModel, char16_t* ABuffer, int32_t ACapacity)
{
    return SubstituteText(M(AModel).Version(), ABuffer, ACapacity);
}

VL_EXPORT void vl_model_set_version(void* AModel, const char16_t* AVersion)
{
    M(AModel).SetVersion(SubstituteUtf8(AVersion));
}

VL_EXPORT void vl_model_set_rate(void* AModel, double ARate)
{
    M(AModel).SetLearningRate(ARate);
}

VL_EXPORT void* vl_features_create()
{
    return new SubstituteFeatures();
}

VL_EXPORT void vl_features_free(void* AFeatures)
{
    delete static_cast<SubstituteFeatures*>(AFeatures);
}

VL_EXPORT void vl_features_clear(void* AFeatures)
{
    // The handle stays valid, so one list can be filled again for the next question.
    F(AFeatures).clear();
}

VL_EXPORT void vl_features_add(void* AFeatures, const char16_t* AKey, double AValue)
{
    // Features are appended in call order, and a key added twice stays in the list twice.
    F(AFeatures).push_back(MakeFeature(SubstituteUtf8(AKey), AValue));
}

#ifndef VL_SUBSTITUTE_NO_PREDICT
// The confidence is the return value, so the length of the class name is not reported: a buffer
// that is too small simply stays unwritten. The name is cut to 200 bytes.
VL_EXPORT double vl_predict(void* AModel, void* AFeatures, char16_t* ABuffer, int32_t ACapacity)
{
    const TvlPrediction prediction = M(AModel).Predict(F(AFeatures));
    SubstituteText(prediction.Best.substr(0, 200), ABuffer, ACapacity);
    return prediction.Confidence;
}
#endif

VL_EXPORT double vl_predict_prob(void* AModel, void* AFeatures, const char16_t* AClass)
{
    // Makes a complete prediction for this one number; a class the model does not know gives 0.
    return M(AModel).Predict(F(AFeatures)).Probability(SubstituteUtf8(AClass));
}

VL_EXPORT int32_t vl_learn(void* AModel, void* AFeatures, const char16_t* AClass, double AWeight)
{
    return SubstituteGuard([&] { M(AModel).Learn(F(AFeatures), SubstituteUtf8(AClass), AWeight); return 1; }, 0);
}

VL_EXPORT int32_t vl_explain(void* AModel, void* AFeatures, const char16_t* AClass, char16_t* ABuffer, int32_t ACapacity)
{
    const std::string name = SubstituteUtf8(AClass);
    std::string text;
    // The probe is answered without asking the model, so the reader of these lines can be tested
    // with a short one.
    if (name == "probe:explain") {
        text = "k\t1\t0.5\t0.5\nx\t1\t0.5\n";
    } else {
        // One line per contribution with tabs between key, value, weight and contribution. The
        // numbers use the invariant format, so a decimal comma in the locale does not change them.
        for (const TvlContribution& c : M(AModel).Explain(F(AFeatures), name))
            text += c.Key + "\t" + FormatInvariantFloat(c.Value) + "\t" + FormatInvariantFloat(c.Weight) + "\t"
                + FormatInvariantFloat(c.Contribution) + "\n";
    }
    return SubstituteText(text, ABuffer, ACapacity);
}
