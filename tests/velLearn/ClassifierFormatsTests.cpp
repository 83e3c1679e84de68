/*
 * Pins the byte and JSON formats of TvlClassifier from three sides: files the model writes are
 * decoded by Python scripts, hand-built files and JSON texts are loaded to check refusals, and
 * saved models are loaded back and compared. ModelFileBuilder chains raw fields into a byte string
 * that goes to LoadFromBytes, so a test can break one field and leave those before it valid. The
 * Python scripts take the path of a written file as their first argument and print text that the
 * test compares or parses. Half-precision conversion is tested apart from the model, first on
 * fixed values and then against Python's struct module.
 */
#include "velLearn/Classifier.h"

#include "LearnTestSupport.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using namespace velLearn;

namespace {

// Builds binary model files field by field, for the refusal cases.
class ModelFileBuilder {
public:
    // Takes exactly four bytes and no terminator, so AMagic must point to at least four
    // characters.
    ModelFileBuilder& Magic(const char* AMagic)
    {
        FBytes.append(AMagic, 4);
        return *this;
    }
    // Appends the value's memory as it stands. The template argument therefore fixes the field
    // width, which is why callers spell out Put<int32_t> or Put<float>, and the byte order is the
    // host's, which has to be little-endian to match the '<' layouts in the scripts.
    template <typename T> ModelFileBuilder& Put(T AValue)
    {
        FBytes.append(reinterpret_cast<const char*>(&AValue), sizeof AValue);
        return *this;
    }
    // A text is a 32-bit byte count followed by the bytes without a terminator. The count is in
    // bytes, not characters, so a two-byte UTF-8 letter counts as 2.
    ModelFileBuilder& Text(const std::string& AText)
    {
        Put<int32_t>(static_cast<int32_t>(AText.size()));
        FBytes += AText;
        return *this;
    }
    // Magic, D, C, steps, rate, L2, name and version.
    ModelFileBuilder& Head(const char* AMagic, int32_t ADimension, int32_t AClasses)
    {
        // The fixed part takes 4 + 4 + 4 + 8 + 8 + 8 = 36 bytes, the empty name 4 and the version
        // 4 + 10, so whatever a test appends starts at offset 54. That is the hidden size for VLM2
        // and the first class block for VLM1.
        return Magic(AMagic).Put<int32_t>(ADimension).Put<int32_t>(AClasses).Put<int64_t>(0).Put<double>(0.1)
            .Put<double>(1e-6).Text("").Text("velLearn/1");
    }
    // Returns a reference into the builder. On a temporary builder the result must be copied into
    // a std::string within the same statement, as the tests here do.
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

TEST(LearnModelFormats, EmptyLinearModelIsFiftyFourBytesPythonCanRead)
{
    TvlClassifier model(16, 0);
    const std::string bytes = model.SaveToBytes();
    // 36 bytes of fixed fields, 4 for the length of the empty name, and 4 + 10 for "velLearn/1".
    // With no classes nothing follows.
    EXPECT_EQ(bytes.size(), 54u);
    const std::filesystem::path file = LearnTest::LearnTempFolder("fifty-four") / "m.vlm";
    LearnTest::WriteLearnFile(file, bytes);
    // The script walks the file with its own offsets and prints where it ended next to the file
    // length. The two 54s in the expected line show that the fields fill the file exactly, which
    // the size check alone would not prove.
    const std::string output = LearnTest::RunLearnPython(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, d, c, steps, rate, l2 = struct.unpack_from('<4siiqdd', data, 0)
at = 36
n, = struct.unpack_from('<i', data, at); name = data[at + 4:at + 4 + n]; at += 4 + n
n, = struct.unpack_from('<i', data, at); version = data[at + 4:at + 4 + n]; at += 4 + n
print(magic.decode(), d, c, steps, repr(rate), repr(l2), repr(name.decode()), version.decode(), at, len(data))
)", "'" + file.string() + "'");
    EXPECT_EQ(output, "VLM1 16 0 0 0.1 1e-06 '' velLearn/1 54 54\n");
}

TEST(LearnModelFormats, WorkedExampleWritesItsFourWeights)
{
    TvlClassifier model(65536, 0);
    model.Learn({MakeFeature("x", 1)}, "a", 1);
    // The first lesson moves nothing, because a single class already has probability 1. Here both
    // classes score 0 and get 0.5 each, so with rate 0.1 the step is 0.1 x 0.5 = 0.05: up for "b",
    // down for "a", on the feature's bucket and on the bias alike.
    model.Learn({MakeFeature("x", 1)}, "b", 1);
    const std::string bytes = model.SaveToBytes();
    const std::filesystem::path file = LearnTest::LearnTempFolder("worked") / "m.vlm";
    LearnTest::WriteLearnFile(file, bytes);
    // After the 36 fixed bytes the script skips name and version, then reads two class blocks:
    // name, entry count, and 12 bytes per entry (32-bit index, 64-bit weight). Printing with 12
    // digits hides rounding noise in the last places of a double.
    const std::string output = LearnTest::RunLearnPython(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 36
for _ in range(2):
    n, = struct.unpack_from('<i', data, at); at += 4 + n
for _ in range(2):
    n, = struct.unpack_from('<i', data, at); name = data[at + 4:at + 4 + n].decode(); at += 4 + n
    k, = struct.unpack_from('<i', data, at); at += 4
    entries = []
    for _ in range(k):
        j, w = struct.unpack_from('<id', data, at); at += 12
        entries.append('%d:%.12g' % (j, w))
    print(name, ' '.join(entries))
)", "'" + file.string() + "'");
    const std::string k = std::to_string(HashFeatureKey("x", 65536));
    // Index 65536 equals the dimension and is the bias slot, one past the last feature bucket.
    // Entries are expected in rising index order, so the bias comes last.
    EXPECT_EQ(output, "a " + k + ":-0.05 65536:-0.05\nb " + k + ":0.05 65536:0.05\n");

    // The target starts with another dimension on purpose: loading has to replace the shape as
    // well as the weights.
    TvlClassifier back(16, 0);
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.Dimension(), 65536);
    EXPECT_EQ(back.Steps(), 2);
    const TvlPrediction p = back.Predict({MakeFeature("x", 1)});
    EXPECT_EQ(p.Best, "b");
    // Compared without tolerance, since weights are stored as 64-bit doubles and must come back
    // bit for bit.
    EXPECT_EQ(p.Confidence, model.Predict({MakeFeature("x", 1)}).Confidence);
}

TEST(LearnModelFormats, PythonRecomputesTheHiddenShapeSoftmax)
{
    TvlClassifier model(512, 6);
    const std::vector<TvlExample> examples = {
        MakeExample({MakeFeature("w:drucken", 1), MakeFeature("ww:seite_drucken", 1)}, "druck", 1, ""),
        MakeExample({MakeFeature("w:senden", 1), MakeFeature("s:verschicken", 0.5)}, "senden", 1, ""),
        MakeExample({MakeFeature("w:konto", 1)}, "konto", 2, ""),
    };
    model.Train(examples, 5, 3);
    model.Learn({MakeFeature("w:konto", 1), MakeFeature("w:neu", 1)}, "konto", 1);
    // "w:drucken" stands twice, so the comparison covers a repeated key too. The script sums index
    // times value over the pairs it is given, which gives the same result whether the pairs arrive
    // merged or separate.
    const std::vector<TvlFeature> question
        = {MakeFeature("w:drucken", 1), MakeFeature("w:konto", 0.5), MakeFeature("w:drucken", 1)};
    const std::filesystem::path file = LearnTest::LearnTempFolder("vlm2") / "m.vlm";
    LearnTest::WriteLearnFile(file, model.SaveToBytes());
    // Hashing stays on the C++ side. The script receives finished "index:value" pairs as further
    // arguments and needs no copy of the hash function.
    std::string features;
    for (const TvlHashedFeature& f : HashFeatures(question, model.Dimension()))
        features += " " + std::to_string(f.Index) + ":" + FormatInvariantFloat(f.Value);
    // In VLM2 the hidden size, the first-layer bias and the sparse first-layer rows stand between
    // the version and the class blocks. An output row has h + 1 slots with the bias at h. Slots
    // missing from the file keep their start value, not 0, so the script rebuilds them by formula
    // before applying the entries: for the first class and j = 0, (7919 + 104729) % 1000 = 648
    // gives (0.648 - 0.5) x 0.2 = 0.0296.
    const std::string output = LearnTest::RunLearnPython(R"(
import struct, sys, math
data = open(sys.argv[1], 'rb').read()
magic, d, c, steps, rate, l2 = struct.unpack_from('<4siiqdd', data, 0)
assert magic == b'VLM2'
at = 36
for _ in range(2):
    n, = struct.unpack_from('<i', data, at); at += 4 + n
h, = struct.unpack_from('<i', data, at); at += 4
b1 = list(struct.unpack_from('<%df' % h, data, at)); at += 4 * h
rows, = struct.unpack_from('<i', data, at); at += 4
w1 = {}
for _ in range(rows):
    r, = struct.unpack_from('<i', data, at); at += 4
    w1[r] = struct.unpack_from('<%df' % h, data, at); at += 4 * h
names, out = [], []
for _ in range(c):
    n, = struct.unpack_from('<i', data, at); names.append(data[at + 4:at + 4 + n].decode()); at += 4 + n
    k, = struct.unpack_from('<i', data, at); at += 4
    row = [0.0] * (h + 1)
    for j in range(h):  # start values of the unit weights
        row[j] = ((((j + 1) * 7919 + (len(names)) * 104729) % 1000) / 1000 - 0.5) * 0.2
    for _ in range(k):
        j, w = struct.unpack_from('<id', data, at); at += 12
        row[j] = w
    out.append(row)
assert at == len(data)
feats = [(int(p.split(':')[0]), float(p.split(':')[1])) for p in sys.argv[2:]]
a = [b1[j] + sum(w1.get(i, [0.0] * h)[j] * v for i, v in feats) for j in range(h)]
a = [max(0.0, x) for x in a]
scores = [out[k][h] + sum(out[k][j] * a[j] for j in range(h)) for k in range(c)]
m = max(scores)
e = [math.exp(max(-700.0, s - m)) for s in scores]
for name, x in zip(names, e):
    print(name, repr(x / sum(e)))
)", "'" + file.string() + "'" + features);
    const TvlPrediction prediction = model.Predict(question);
    std::istringstream lines(output);
    std::string name;
    double probability = 0;
    int seen = 0;
    while (lines >> name >> probability) {
        EXPECT_NEAR(prediction.Probability(name), probability, 1e-9) << name;
        ++seen;
    }
    // Without this count, empty or unparsable script output would end the loop at once and the
    // test would pass without comparing anything.
    EXPECT_EQ(seen, 3);
}

TEST(LearnModelFormats, BinaryRefusalsNameTheirField)
{
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Message;
    };
    // The return type is deduced as a value, so the builder is copied before the temporary behind
    // Head's reference is destroyed. Returning a reference here would leave it dangling.
    auto head = [](const char* magic, int32_t d, int32_t c) { return ModelFileBuilder().Head(magic, d, c); };
    // Each entry is well formed up to the field it breaks, so the message tells which check
    // stopped the load. Limits are hit one step outside: 15 and 16777217 around the dimension
    // range 16 to 2^24, 10001 classes, a text of 2^20 + 1 bytes, hidden sizes 0 and 1025. "largest
    // layers" asks for 2^24 x 1024 x 4 = 2^36 bytes, whose low 32 bits are 0, so a product taken
    // in 32 bits would slip under the cap. "entries above R" counts 18 for a row of 16 + 1 slots.
    const std::vector<Case> cases = {
        {"magic", head("VLM3", 16, 0).Bytes(), "velLearn: keine Modelldatei (Kennung)."},
        {"dimension 15", head("VLM1", 15, 0).Bytes(), "velLearn: Modelldatei beschädigt (Dimension)."},
        {"dimension too large", head("VLM1", 16777217, 0).Bytes(), "velLearn: Modelldatei beschädigt (Dimension)."},
        {"10001 classes", head("VLM1", 16, 10001).Bytes(), "velLearn: Modelldatei beschädigt (Klassen)."},
        {"negative classes", head("VLM1", 16, -1).Bytes(), "velLearn: Modelldatei beschädigt (Klassen)."},
        {"text too long",
            ModelFileBuilder().Magic("VLM1").Put<int32_t>(16).Put<int32_t>(0).Put<int64_t>(0).Put<double>(0.1)
                .Put<double>(1e-6).Put<int32_t>(1048577).Bytes(),
            "velLearn: Modelldatei beschädigt (Text)."},
        {"negative text", head("VLM1", 16, 1).Put<int32_t>(-1).Bytes(), "velLearn: Modelldatei beschädigt (Text)."},
        {"hidden 0", head("VLM2", 16, 0).Put<int32_t>(0).Bytes(), "velLearn: Modelldatei beschädigt (Neuronen)."},
        {"hidden 1025", head("VLM2", 16, 0).Put<int32_t>(1025).Bytes(), "velLearn: Modelldatei beschädigt (Neuronen)."},
        // 65537 x 1024 x 4 bytes is just above 256 MiB; refused before anything is allocated.
        {"first layer too large", head("VLM2", 65537, 0).Put<int32_t>(1024).Bytes(),
            "velLearn: Modelldatei beschädigt (Neuronen)."},
        {"largest layers", head("VLM2", 16777216, 1).Put<int32_t>(1024).Bytes(),
            "velLearn: Modelldatei beschädigt (Neuronen)."},
        // 64 classes x (16777216 + 1) x 8 bytes is above 1 GiB.
        {"output table too large", head("VLM1", 16777216, 64).Bytes(), "velLearn: Modelldatei beschädigt (Klassen)."},
        {"row count above D", head("VLM2", 16, 0).Put<int32_t>(1).Put<float>(0).Put<int32_t>(17).Bytes(),
            "velLearn: Modelldatei beschädigt (Schicht 1)."},
        {"row bucket D", head("VLM2", 16, 0).Put<int32_t>(1).Put<float>(0).Put<int32_t>(1).Put<int32_t>(16).Bytes(),
            "velLearn: Modelldatei beschädigt (Schicht 1, Zeile)."},
        {"entries above R", head("VLM1", 16, 1).Text("a").Put<int32_t>(18).Bytes(),
            "velLearn: Modelldatei beschädigt (Gewichte)."},
    };
    for (const Case& c : cases) {
        TvlClassifier model(16, 0);
        // Gives the model a class of its own, so that a load that clears or overwrites fields
        // before it has checked the file shows up below.
        model.Learn({MakeFeature("x", 1)}, "kept", 1);
        try {
            model.LoadFromBytes(c.Bytes);
            ADD_FAILURE() << c.What << " was accepted";
        } catch (const EvlError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message) << c.What;
        }
        // A refused file leaves the model as it was.
        EXPECT_EQ(model.ClassNames(), std::vector<std::string>{"kept"}) << c.What;
    }
    TvlClassifier model(16, 0);
    // Announces one weight entry but ends after the count, so even the uncut 63 bytes are too
    // short.
    const std::string full = ModelFileBuilder().Head("VLM1", 16, 1).Text("a").Put<int32_t>(1).Bytes();
    // The cuts fall before the magic, inside it, and at offset 20 between steps and rate. A short
    // file may raise another exception type than EvlError, so the check names
    // Velmora::Core::Exception.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), full.size()})
        EXPECT_THROW(model.LoadFromBytes(full.substr(0, cut)), Velmora::Core::Exception) << cut;
}

TEST(LearnModelFormats, OutputEntriesOutsideTheRowAreSkipped)
{
    // With dimension 16 a row has slots 0 to 16, so indices -1 and 17 lie just outside on either
    // side, while the count of 3 is within the limit of 17. The entry for slot 16 comes last: it
    // is read correctly only if the skipped entries still consume their 12 bytes.
    const std::string bytes = ModelFileBuilder()
                                  .Head("VLM1", 16, 1)
                                  .Text("a")
                                  .Put<int32_t>(3)
                                  .Put<int32_t>(-1).Put<double>(5)
                                  .Put<int32_t>(17).Put<double>(6)
                                  .Put<int32_t>(16).Put<double>(0.25)
                                  .Bytes();
    TvlClassifier model(16, 0);
    model.LoadFromBytes(bytes);
    ASSERT_EQ(model.ClassCount(), 1);
    EXPECT_EQ(model.OutputWeight(0, 16), 0.25);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(model.OutputWeight(0, j), 0);
}

TEST(LearnModelFormats, RepeatedOrEmptyClassNamesAreSkipped)
{
    // Blocks "a", "a" and "" name one class; the second and third are read and dropped,
    // so nothing is written past the one row.
    const std::string bytes = ModelFileBuilder()
                                  .Head("VLM1", 16, 3)
                                  .Text("a").Put<int32_t>(1).Put<int32_t>(2).Put<double>(1.5)
                                  .Text("a").Put<int32_t>(1).Put<int32_t>(3).Put<double>(7)
                                  .Text("").Put<int32_t>(2).Put<int32_t>(16).Put<double>(8).Put<int32_t>(0).Put<double>(9)
                                  .Bytes();
    TvlClassifier model(16, 0);
    model.LoadFromBytes(bytes);
    ASSERT_EQ(model.ClassNames(), std::vector<std::string>{"a"});
    // Slot 3 would hold 7 if the second "a" were merged into the first, and slots 16 and 0 would
    // hold 8 and 9 if the unnamed block were written to the row.
    EXPECT_EQ(model.OutputWeight(0, 2), 1.5);
    EXPECT_EQ(model.OutputWeight(0, 3), 0);
    EXPECT_EQ(model.OutputWeight(0, 16), 0);
    EXPECT_EQ(model.OutputWeight(0, 0), 0);
}

TEST(LearnModelFormats, JsonRefusalsAndClamps)
{
    struct Case {
        const char* What;
        std::string Json;
        const char* Message;
    };
    // JSON refusals share one message, apart from the missing format mark, so the What text tells
    // the cases apart. The format mark is case-sensitive: "VelLearn/1" does not count. The
    // seven-class case asks for 7 x 16777217 x 8 bytes, about 940 MB, from a text of some hundred
    // bytes, and 1e39 lies above the largest float of about 3.4e38.
    const std::vector<Case> refused = {
        {"array", "[]", "velLearn: Modell-JSON ungültig."},
        {"no JSON", "{", "velLearn: Modell-JSON ungültig."},
        {"no format", "{}", "velLearn: Modell-JSON ohne Formatkennung."},
        {"other format", R"({"format":"VelLearn/1"})", "velLearn: Modell-JSON ohne Formatkennung."},
        {"dimension too large", R"({"format":"velLearn/1","dimension":16777217})", "velLearn: Modell-JSON ungültig."},
        {"first layer too large", R"({"format":"velLearn/1","dimension":65537,"hidden":1024})",
            "velLearn: Modell-JSON ungültig."},
        {"output table too large", R"({"format":"velLearn/1","dimension":16777216,"classes":[)"
                + [] {
                      // Writes "c0" to "c63" with a comma before each name but the first. The
                      // names have to differ, because repeated ones are dropped and would shrink
                      // the table below its limit.
                      std::string names;
                      for (int i = 0; i < 64; ++i)
                          names += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
                      return names;
                  }() + "]}",
            "velLearn: Modell-JSON ungültig."},
        {"10001 classes", R"({"format":"velLearn/1","dimension":16,"classes":[)"
                + [] {
                      // At dimension 16 the table for 10001 classes is 10001 x 17 x 8 = 1360136
                      // bytes, far below the size cap, so this case rests on the number of
                      // classes.
                      std::string names;
                      for (int i = 0; i < 10001; ++i)
                          names += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
                      return names;
                  }() + "]}",
            "velLearn: Modell-JSON ungültig."},
        // Within the caps, but a gigabyte of arrays asked for by a hundred bytes.
        {"arrays beyond the text", R"({"format":"velLearn/1","dimension":16777216,"classes":["a","b","c","d","e","f","g"]})",
            "velLearn: Modell-JSON ungültig."},
        {"first layer beyond the text", R"({"format":"velLearn/1","dimension":65536,"hidden":1024})", "velLearn: Modell-JSON ungültig."},
        {"long name", R"({"format":"velLearn/1","name":")" + std::string(1048577, 'n') + "\"}",
            "velLearn: Modell-JSON ungültig."},
        // JSON holds finite numbers only: a first-layer value beyond single precision and
        // a packed infinity or NaN have nothing to be written back as.
        {"first-layer overflow", R"({"format":"velLearn/1","dimension":16,"hidden":2,"w1":{"3":[0.5,1e39]}})",
            "velLearn: Modell-JSON ungültig."},
        {"bias overflow", R"({"format":"velLearn/1","dimension":16,"hidden":2,"b1":[-1e300]})",
            "velLearn: Modell-JSON ungültig."},
        {"packed infinity", R"({"format":"velLearn/2","dimension":16,"classes":["a"],)"
                R"("weights":{"a":{"idx":"AQAAAA==","half":"AHw="}}})",
            "velLearn: Modell-JSON ungültig."},
    };
    for (const Case& c : refused) {
        TvlClassifier model(16, 0);
        try {
            model.LoadFromJson(c.Json);
            ADD_FAILURE() << c.What << " was accepted";
        } catch (const EvlError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message) << c.What;
        }
    }
    // A model of the program's own shape with a hundred classes loads from a small text.
    {
        // The counterpart to the refusals for short texts: 100 rows of 65537 doubles are about 52
        // MB, yet the text stays under 4096 bytes. A stricter ratio between text and arrays would
        // make a freshly created model impossible to reload.
        TvlClassifier own(65536, 0);
        for (int i = 0; i < 100; ++i)
            own.AddClass("c" + std::to_string(i));
        const std::string text = own.ToJson(true);
        EXPECT_LT(text.size(), size_t(4096));
        TvlClassifier again(16, 0);
        again.LoadFromJson(text);
        EXPECT_EQ(again.ClassCount(), 100);
        EXPECT_EQ(again.Dimension(), 65536);
    }
    TvlClassifier model(16, 0);
    // The digit after "velLearn/" may be unknown, here 9. A dimension below 16 becomes the default
    // 65536 rather than 16, and a missing hidden size means 0.
    model.LoadFromJson(R"({"format":"velLearn/9","dimension":8})");
    EXPECT_EQ(model.Dimension(), 65536);
    EXPECT_EQ(model.Hidden(), 0);
    // Too many hidden units are cut to 1024, whereas the binary format refuses 1025. A rate that
    // is no number gives 0.1, even though a model constructed with hidden units starts at 0.05.
    model.LoadFromJson(R"({"format":"velLearn/1","dimension":16,"hidden":2000,"learning_rate":"x"})");
    EXPECT_EQ(model.Hidden(), 1024);
    EXPECT_EQ(model.LearningRate(), 0.1);
    // Empty and repeated names are passed over, and the rest keep the order of first appearance,
    // which fixes the class indices.
    model.LoadFromJson(R"({"format":"velLearn/1","dimension":16,"classes":["a","","a","b"]})");
    EXPECT_EQ(model.ClassNames(), (std::vector<std::string>{"a", "b"}));
    // Empty packed lists (a class without weights) load as nothing.
    model.LoadFromJson(R"({"format":"velLearn/2","dimension":16,"hidden":2,"classes":["a"],)"
                       R"("w1":{"rows":"","half":""},"weights":{"a":{"idx":"","half":""}}})");
    EXPECT_EQ(model.ClassCount(), 1);
    // With two hidden units slot 2 is the bias, whose start value is 0; slots 0 and 1 hold the
    // non-zero start weights.
    EXPECT_EQ(model.OutputWeight(0, 2), 0);
}

TEST(LearnModelFormats, HalfPrecisionTable)
{
    EXPECT_EQ(HalfToSingle(0x3C00), 1.0f);
    EXPECT_EQ(HalfToSingle(0xC000), -2.0f);
    EXPECT_EQ(HalfToSingle(0x0001), std::ldexp(1.0f, -24));
    // 0x7C00 is infinity in IEEE half precision, but this function reads it as NaN.
    EXPECT_TRUE(std::isnan(HalfToSingle(0x7C00)));
    // Values too large for a half saturate at 0x7BFF (65504) instead of becoming infinity, which
    // matters because LoadFromJson refuses a packed infinity. 65519 rounds down to 65504 anyway,
    // and 1e-9 is far below the smallest half, 2^-24 or about 6e-8, and becomes 0.
    const std::pair<float, uint16_t> writes[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {70000.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {1e-9f, 0x0000}, {-0.5f, 0xB800}};
    for (auto [value, half] : writes)
        EXPECT_EQ(SingleToHalf(value), half) << value;
}

TEST(LearnModelFormats, HalfPrecisionAgreesWithPythonStruct)
{
    // The fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<uint32_t> singles;
    // The loop counts accepted values, not draws, so the filter below never leaves the list short
    // of 10000.
    while (singles.size() < 10000) {
        // Normal halves only (the subnormal range truncates), no ties, no overflow.
        const uint32_t e = 113 + random() % 30;
        const uint32_t m = random() & 0x7FFFFF;
        // A half keeps 10 of the 23 mantissa bits. The 13 dropped bits equal 0x1000 exactly at a
        // tie. With exponent 142 and the top 11 mantissa bits all set, the value is 65520 or more
        // and would round past 65504, where Python's struct raises an error instead of saturating.
        if ((m & 0x1FFF) == 0x1000 || (e == 142 && (m >> 12) >= 0x7FF))
            continue;
        singles.push_back((random() & 1u) << 31 | e << 23 | m);
    }
    std::string input;
    // The bit patterns travel as decimal integers, so no float is printed or parsed on the way and
    // the script sees exactly the same value.
    for (uint32_t bits : singles)
        input += std::to_string(bits) + "\n";
    const std::filesystem::path file = LearnTest::LearnTempFolder("halves") / "singles.txt";
    LearnTest::WriteLearnFile(file, input);
    const std::string output = LearnTest::RunLearnPython(R"(
import struct, sys
for line in open(sys.argv[1]):
    f, = struct.unpack('<f', struct.pack('<I', int(line)))
    print(struct.unpack('<H', struct.pack('<e', f))[0])
# Every half that is not infinity or NaN, read back as single precision.
print(' '.join(str(struct.unpack('<I', struct.pack('<f', struct.unpack('<e', struct.pack('<H', h))[0]))[0])
               for h in range(65536) if (h >> 10) & 31 != 31))
)", "'" + file.string() + "'");
    std::istringstream lines(output);
    for (uint32_t bits : singles) {
        // If the output ends early, expected stays 0 and the comparison fails, since a normal half
        // never has the bit pattern 0.
        unsigned expected = 0;
        lines >> expected;
        ASSERT_EQ(SingleToHalf(std::bit_cast<float>(bits)), expected) << bits;
    }
    for (uint32_t h = 0; h < 65536; ++h) {
        // Must skip the same patterns as the script's last line, infinities and NaNs with exponent
        // 31. Otherwise the two sequences would run out of step and each later comparison would
        // pair the wrong values.
        if (((h >> 10) & 31) == 31)
            continue;
        uint32_t expected = 0;
        lines >> expected;
        ASSERT_EQ(std::bit_cast<uint32_t>(HalfToSingle(static_cast<uint16_t>(h))), expected) << h;
    }
}

TEST(LearnModelFormats, JsonRoundTrips)
{
    TvlClassifier model(256, 5);
    // Holds a two-byte letter, quotes and a line break, and a class name below ends in a four-byte
    // character, to cover each kind of escape checked further down.
    model.SetName("hilfe \"\xC3\xA4\"\n");
    model.Train({MakeExample({MakeFeature("w:drucken", 1)}, "druck", 1, ""),
                    MakeExample({MakeFeature("w:senden", 1)}, "senden\xF0\x9F\x98\x80", 1, ""),
                    MakeExample({MakeFeature("w:konto", 1)}, "konto", 1, "")},
        4, 9);
    const std::string verbose = model.ToJson(false);
    const std::string compact = model.ToJson(true);
    for (const std::string* text : {&verbose, &compact})
        for (unsigned char c : *text)
            ASSERT_TRUE(c >= 32 && c < 127) << "not pure ASCII";
    EXPECT_NE(verbose.find("\"name\":\"hilfe \\\"\\u00E4\\\"\\n\""), std::string::npos) << verbose.substr(0, 80);
    // A character beyond U+FFFF needs two escapes in JSON: U+1F600 is written as the surrogate
    // pair D83D and DE00.
    EXPECT_NE(verbose.find("\\uD83D\\uDE00"), std::string::npos);
    // rfind with position 0 tests the start of the text, so "format" has to be the first key and
    // "name" the second.
    EXPECT_EQ(verbose.rfind("{\"format\":\"velLearn/1\",\"name\":", 0), 0u);
    // Pins the key order and the number style, including the capital E in 1E-6. The 0.05 also
    // shows that Train put the rate back after its epochs.
    EXPECT_NE(verbose.find("\"learning_rate\":0.05,\"l2\":1E-6,\"classes\":"), std::string::npos);

    const std::string bytes = model.SaveToBytes();
    TvlClassifier fromVerbose(16, 0);
    fromVerbose.LoadFromJson(verbose);
    TvlClassifier fromCompact(16, 0);
    fromCompact.LoadFromJson(compact);
    for (TvlClassifier* back : {&fromVerbose, &fromCompact}) {
        EXPECT_EQ(back->ClassNames(), model.ClassNames());
        EXPECT_EQ(back->Dimension(), 256);
        EXPECT_EQ(back->Hidden(), 5);
        EXPECT_EQ(back->Steps(), model.Steps());
        EXPECT_EQ(back->Name(), model.Name());
    }
    // Same order as the two models in the loop: verbose text first, then compact. Rounding to half
    // precision costs up to 2^-11, about 0.0005 of the value, and 2e-3 leaves room for that. The
    // added 1e-7 covers tiny weights, where halves lie 2^-24, about 6e-8, apart.
    const double tolerance[] = {1e-14, 2e-3};
    int which = 0;
    for (TvlClassifier* back : {&fromVerbose, &fromCompact}) {
        for (int32_t c = 0; c < model.ClassCount(); ++c)
            for (int32_t j = 0; j <= 5; ++j) {
                const double want = model.OutputWeight(c, j);
                // A weight must not turn into 0 or appear from 0 through rounding, which the
                // tolerance below would let pass for tiny values.
                EXPECT_EQ(back->OutputWeight(c, j) == 0, want == 0) << c << "," << j;
                EXPECT_NEAR(back->OutputWeight(c, j), want, std::abs(want) * tolerance[which] + 1e-7);
            }
        ++which;
    }
    // Verbose keeps the first layer to five decimals: the bytes of a reload differ from
    // ours only within that rounding; the rows present stay the same.
    const nlohmann::json a = nlohmann::json::parse(verbose);
    const nlohmann::json b = nlohmann::json::parse(fromVerbose.ToJson(false));
    EXPECT_EQ(a["w1"], b["w1"]);
    EXPECT_EQ(a["b1"], b["b1"]);
    EXPECT_EQ(a["weights"], b["weights"]);
    // For the compact text this compares just the packed list of row indices: rounding may change
    // the values, but not which rows are present.
    const nlohmann::json c = nlohmann::json::parse(fromCompact.ToJson(true));
    EXPECT_EQ(nlohmann::json::parse(compact)["w1"]["rows"], c["w1"]["rows"]);
    (void)bytes;
}

}
