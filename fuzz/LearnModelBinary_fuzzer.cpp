// Fuzz target of the classifier's binary model reader. Contract: no sanitizer report;
// only the suite's refusals (EvlError) and the short-read error (Core::Exception) escape;
// nothing above the reader's caps is allocated (run with -malloc_limit_mb=1100: a first
// layer is at most 256 MiB, the output table at most 1 GiB); what loads saves and loads
// again, and from the second save on the bytes stay the same (the first may still
// change: a hidden unit weight of exactly 0 is not written, and a reader gives an
// unlisted unit weight its start value).
//
//   build-fuzz/bin/LearnModelBinaryFuzzer -max_total_time=120 -malloc_limit_mb=1100 -rss_limit_mb=2600 /tmp/fuzz-learn-binary fuzz/corpus/LearnModelBinary

#include "FuzzSupport.h"

#include "velLearn/Classifier.h"

using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    velLearn::TvlClassifier model(16, 0);
    try {
        model.LoadFromBytes(VelmoraFuzz::Text(AData, ASize));
    } catch (const Velmora::Core::Exception&) {
        Check(model.Dimension() == 16 && model.ClassCount() == 0);
        return 0;
    }
    Check(model.ClassCount() <= velLearn::MaxModelClasses);
    velLearn::TvlClassifier again(16, 0);
    again.LoadFromBytes(model.SaveToBytes());
    const std::string saved = again.SaveToBytes();
    velLearn::TvlClassifier third(16, 0);
    third.LoadFromBytes(saved);
    Check(third.SaveToBytes() == saved);
    Check(third.ClassNames() == model.ClassNames());
    (void)model.Predict({velLearn::MakeFeature("w:hilfe", 1)});
    return 0;
}
