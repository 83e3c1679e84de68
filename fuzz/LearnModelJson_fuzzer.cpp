// Fuzz target of the classifier's JSON model reader. Contract: no sanitizer report; only
// the suite's refusals (EvlError) and conversion errors (Core::EConvertError) escape;
// nothing above the reader's caps is allocated (run with -malloc_limit_mb=1100); a loaded
// model writes verbose and compact JSON that load again with the same classes and shape.
//
//   build-fuzz/bin/LearnModelJsonFuzzer -max_total_time=120 -malloc_limit_mb=1100 -rss_limit_mb=2600 -dict=fuzz/LearnModelJson.dict /tmp/fuzz-learn-json fuzz/corpus/LearnModelJson

#include "FuzzSupport.h"

#include "velLearn/Classifier.h"

using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    velLearn::TvlClassifier model(16, 0);
    try {
        model.LoadFromJson(VelmoraFuzz::Text(AData, ASize));
    } catch (const Velmora::Core::Exception&) {
        return 0;
    }
    for (bool compact : {false, true}) {
        velLearn::TvlClassifier again(16, 0);
        again.LoadFromJson(model.ToJson(compact));
        Check(again.ClassNames() == model.ClassNames());
        Check(again.Dimension() == model.Dimension() && again.Hidden() == model.Hidden());
    }
    (void)model.Predict({velLearn::MakeFeature("w:hilfe", 1)});
    return 0;
}
