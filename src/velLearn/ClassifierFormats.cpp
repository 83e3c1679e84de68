/*
 * Turns a classifier model into bytes or JSON and back. The writers walk the same flat tables, the
 * first layer by bucket and the output weights by class, and leave out zero rows and zero weights,
 * so what remains carries its index. JSON has a plain form with decimal numbers and a compact one
 * with base64 lists of half-precision values, which is less exact. Both loaders check the sizes
 * before building a separate model, fill that, and hand it over with TakeModel as their last step,
 * so input refused halfway leaves the target as it was. The binary writer and reader must change
 * together, since nothing in the bytes names a field.
 */
#include "velLearn/Classifier.h"

#include "Core/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace velLearn {

// Binary form, all little-endian: magic "VLM1" (linear) or "VLM2" (hidden), D, C, steps,
// learning rate, L2, name, version; for VLM2 H, the H first-layer biases, N and N rows of
// (bucket, H floats) holding a weight that is not 0; then C class blocks of (name, K, K
// entries of (index, double)), an index of R - 1 being the bias. A text is a 32-bit byte
// count and UTF-8.

class TvlClassifierFormats {
public:
    static void Load(TvlClassifier& AModel, std::string_view ABytes);
    static void LoadJson(TvlClassifier& AModel, std::string_view AText);
};

namespace {

// Packs values one after another without padding or alignment, so the order of the calls is the
// file layout.
class ModelByteWriter {
public:
    void Bytes(const void* AData, size_t ALength) { FOut.append(static_cast<const char*>(AData), ALength); }
    template <typename T> void Value(T AValue)
    {
        // Values are copied as they lie in memory, so a big-endian target has to fail to build
        // instead of writing swapped bytes.
        static_assert(std::endian::native == std::endian::little);
        Bytes(&AValue, sizeof AValue);
    }
    // The length counts bytes, not characters: "ü" goes out as 2 followed by its two UTF-8 bytes.
    void Text(const std::string& AText)
    {
        Value<int32_t>(static_cast<int32_t>(AText.size()));
        Bytes(AText.data(), AText.size());
    }
    // Moves the buffer out, so this is the last call on a writer.
    std::string Take() { return std::move(FOut); }

private:
    std::string FOut;
};

// Walks over bytes it does not own; they must outlive the reader. FAt stays at or below the size
// of the data, which the subtractions below rely on.
class ModelByteReader {
public:
    explicit ModelByteReader(std::string_view AData)
        : FData(AData)
    {
    }
    void Bytes(void* ATarget, size_t ALength)
    {
        // Compared by subtraction, because FAt + ALength could wrap around for a huge length and
        // pass the test.
        if (FData.size() - FAt < ALength)
            throw Velmora::Core::Exception("Stream read error");
        // An empty text may come with a null pointer, which memcpy does not accept even for a
        // length of 0.
        if (ALength > 0)
            std::memcpy(ATarget, FData.data() + FAt, ALength);
        FAt += ALength;
    }
    template <typename T> T Value()
    {
        // Copied out instead of read through a cast pointer, since a value can start at an odd
        // offset, for instance after a name of 3 bytes.
        T value;
        Bytes(&value, sizeof value);
        return value;
    }
    size_t Remaining() const { return FData.size() - FAt; }
    std::string Text()
    {
        const int32_t length = Value<int32_t>();
        // Checked before the string is allocated: a negative length would turn into a huge size_t.
        if (length < 0 || length > MaxModelText)
            throw EvlError("velLearn: Modelldatei beschädigt (Text).");
        std::string text(static_cast<size_t>(length), '\0');
        Bytes(text.data(), text.size());
        return text;
    }

private:
    std::string_view FData;
    size_t FAt = 0;
};

void AppendModelJsonString(std::string& AOut, std::string_view AText)
{
    static const char hex[] = "0123456789ABCDEF";
    auto escape = [&](uint32_t unit) {
        AOut += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            AOut += hex[(unit >> shift) & 0xF];
    };
    AOut += '"';
    size_t i = 0;
    while (i < AText.size()) {
        const unsigned char c = static_cast<unsigned char>(AText[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"': AOut += "\\\""; break;
            case '\\': AOut += "\\\\"; break;
            case '\b': AOut += "\\b"; break;
            case '\t': AOut += "\\t"; break;
            case '\n': AOut += "\\n"; break;
            case '\f': AOut += "\\f"; break;
            case '\r': AOut += "\\r"; break;
            default:
                if (c < 32 || c == 127)
                    escape(c);
                else
                    AOut += static_cast<char>(c);
            }
            continue;
        }
        // UTF-8 to code point; a broken sequence becomes U+FFFD.
        int length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // Keeps the payload bits of the lead byte; the loop below adds six bits per following
        // byte. For the euro sign, E2 82 AC: 2, then 0x82, then 0x20AC.
        uint32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        // The length test comes first so that a sequence cut off at the end of the text is not
        // read past it.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= AText.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(AText[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF. Two-byte sequences need no
        // such test: their lead byte starts at 0xC2, so they give at least 0x80.
        if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000)))
                || (length == 4 && (code < 0x10000 || code > 0x10FFFF))))
            valid = false;
        if (!valid) {
            escape(0xFFFD);
            // One byte is skipped, not the presumed sequence, so that valid text after a broken
            // lead byte survives: E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        i += static_cast<size_t>(length);
        // Beyond 16 bits JSON needs a surrogate pair. U+1F600 leaves 0xF600, whose upper part 0x3D
        // gives D83D and whose lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            escape(0xD800 + (code >> 10));
            escape(0xDC00 + (code & 0x3FF));
        } else {
            escape(code);
        }
    }
    AOut += '"';
}

void AppendModelJsonNumber(std::string& AOut, double AValue)
{
    // JSON has no NaN or infinity; such a weight is left out by the reader anyway.
    if (!std::isfinite(AValue)) {
        AOut += "null";
        return;
    }
    std::string text = FormatInvariantFloat(AValue);
    // Keeps a whole number recognisable as floating point, "3" becoming "3.0". A text with an
    // exponent is left alone, since "1E20.0" would be no valid JSON.
    if (text.find('.') == std::string::npos && text.find('E') == std::string::npos)
        text += ".0";
    AOut += text;
}

// Rounds to five decimals: 0.1234567 becomes 0.12346, and 0.000004 becomes 0. ToJson uses it for
// the first layer, not for the output weights.
double RoundModelDecimals(double AValue)
{
    return std::nearbyint(AValue * 1e5) / 1e5;
}

// A member of a JSON object as an integer, or ADefault when missing, null or no integer.
int64_t ModelJsonInteger(const nlohmann::json& AObject, const char* AName, int64_t ADefault)
{
    auto it = AObject.find(AName);
    if (it == AObject.end())
        return ADefault;
    // Has to come before the test for integers, which is also true for unsigned values. Numbers
    // above INT64_MAX are capped there, as a plain conversion would turn them negative and slip
    // them under the upper limits checked later.
    if (it->is_number_unsigned())
        return it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(it->get<uint64_t>());
    if (it->is_number_integer())
        return it->get<int64_t>();
    // A number with a fraction part or exponent, even 3.0, counts as no integer here and gives the
    // default.
    return ADefault;
}

// Accepts integers too, so "l2":1 gives 1.0; a text or null gives the default.
double ModelJsonNumber(const nlohmann::json& AObject, const char* AName, double ADefault)
{
    auto it = AObject.find(AName);
    return it != AObject.end() && it->is_number() ? it->get<double>() : ADefault;
}

// A missing member and one of another type both give an empty text, so callers cannot tell them
// apart.
std::string ModelJsonString(const nlohmann::json& AObject, const char* AName)
{
    auto it = AObject.find(AName);
    return it != AObject.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The number a name of a JSON member stands for, -1 when it is no integer.
int64_t ModelMemberIndex(const std::string& AName)
{
    // Eighteen characters hold at most 999999999999999999, which fits into 64 bits, so the loop
    // below needs no overflow test.
    if (AName.empty() || AName.size() > 18)
        return -1;
    int64_t value = 0;
    size_t i = AName[0] == '-' || AName[0] == '+' ? 1 : 0;
    // A sign alone is no number.
    if (i == AName.size())
        return -1;
    for (; i < AName.size(); ++i) {
        if (AName[i] < '0' || AName[i] > '9')
            return -1;
        value = value * 10 + (AName[i] - '0');
    }
    // Negative numbers also give -1, since callers use the result as an index. "+7" and "007" both
    // give 7, so different names can mean the same entry.
    return AName[0] == '-' ? -1 : value;
}

// A first-layer value: a number that single precision can hold. Converting a larger one
// would be undefined, and the JSON form has no way to write what it would become.
float ModelJsonElementSingle(const nlohmann::json& AValue)
{
    if (!AValue.is_number())
        throw Velmora::Core::EConvertError("velLearn: Modell-JSON ungültig.");
    const double value = AValue.get<double>();
    // Written as a negated comparison so that NaN, for which <= is false, would be refused as
    // well.
    if (!(std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw EvlError("velLearn: Modell-JSON ungültig.");
    return static_cast<float>(value);
}

// A packed half value; infinities and NaN (exponent 31) have no JSON form to go back to.
float ModelJsonHalf(uint16_t AHalf)
{
    if (((AHalf >> 10) & 31) == 31)
        throw EvlError("velLearn: Modell-JSON ungültig.");
    return HalfToSingle(AHalf);
}

// Copies whole 4-byte entries in memory order, matching EncodeIndexList. Leftover bytes are
// dropped: 10 bytes give 2 entries. The indexes are unchecked here, so callers must test their
// range.
std::vector<int32_t> DecodeModelIndexList(const std::string& ABytes)
{
    std::vector<int32_t> result(ABytes.size() / 4);
    if (!result.empty())
        std::memcpy(result.data(), ABytes.data(), result.size() * 4);
    return result;
}

// As above with 2 bytes per entry, low byte first as EncodeHalfList writes them; an odd last byte
// is dropped.
std::vector<uint16_t> DecodeModelHalfList(const std::string& ABytes)
{
    std::vector<uint16_t> result(ABytes.size() / 2);
    if (!result.empty())
        std::memcpy(result.data(), ABytes.data(), result.size() * 2);
    return result;
}

}

// Narrows to half precision. The exponent bias drops from 127 to 15, hence the 112 below: 1.0 has
// exponent 127, giving 15 and the result 0x3C00. What is too large is clipped to 65504 (0x7BFF)
// with its sign kept, so the result is never an infinity or NaN, which ModelJsonHalf would refuse
// on loading.
uint16_t SingleToHalf(float AValue)
{
    const uint32_t bits = std::bit_cast<uint32_t>(AValue);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t e = (bits >> 23) & 0xFFu;
    const uint32_t m = bits & 0x7FFFFFu;
    // Exponent 143 stands for 65536 and up; infinity and NaN have 255 and end here too.
    if (e >= 143)
        return sign | 0x7BFFu;
    if (e >= 113) {
        uint32_t magnitude = ((e - 112) << 10) | (m >> 13);
        // Rounds by the highest bit cut off. A carry out of the mantissa runs into the exponent,
        // which is right: the value just below 2.0 becomes 2.0.
        if ((m >> 12) & 1u)
            ++magnitude;
        // Rounding can carry into the pattern of infinity, as it does for 65520, so the result is
        // clipped once more.
        if (magnitude >= 0x7C00u)
            magnitude = 0x7BFFu;
        return static_cast<uint16_t>(sign | magnitude);
    }
    // Below 2^-14 the implicit leading 1 has to be written out and shifted into place: 2^-15
    // (exponent 112) is shifted by 14 and gives 0x200. This range is cut off, not rounded.
    if (e >= 102)
        return static_cast<uint16_t>(sign | (((m | 0x800000u) >> (126 - e)) & 0x3FFu));
    // Anything smaller becomes zero with its sign kept.
    return sign;
}

// The widening is exact, as single precision holds each finite half value. 0xC200 has exponent 16
// and mantissa 512: -(1 + 0.5) * 2 = -3.
float HalfToSingle(uint16_t AHalf)
{
    const double s = (AHalf & 0x8000u) ? -1.0 : 1.0;
    const int e = (AHalf >> 10) & 0x1F;
    const int m = AHalf & 0x3FF;
    // Exponent 0 has no implicit 1; this covers zero and the smallest values.
    if (e == 0)
        return static_cast<float>(s * std::ldexp(m / 1024.0, -14));
    if (e == 31)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(s * std::ldexp(1.0 + m / 1024.0, e - 15));
}

std::string EncodeIndexList(const std::vector<int32_t>& AIndexes)
{
    std::string bytes(AIndexes.size() * 4, '\0');
    if (!bytes.empty())
        std::memcpy(bytes.data(), AIndexes.data(), bytes.size());
    return Velmora::Core::Base64Encode(bytes);
}

// The low byte goes first whatever the machine's order: 1.0 is 0x3C00 and gives the bytes 00 3C.
std::string EncodeHalfList(const std::vector<float>& AValues)
{
    std::string bytes;
    bytes.reserve(AValues.size() * 2);
    for (float value : AValues) {
        const uint16_t half = SingleToHalf(value);
        bytes += static_cast<char>(half & 0xFF);
        bytes += static_cast<char>(half >> 8);
    }
    return Velmora::Core::Base64Encode(bytes);
}

std::string DecodeBase64Text(std::string_view AText)
{
    return Velmora::Core::Base64Decode(AText);
}

std::string TvlClassifier::SaveToBytes() const
{
    ModelByteWriter out;
    // The magic tells the reader whether a hidden-layer section follows and how long a class row
    // is.
    out.Bytes(FHidden == 0 ? "VLM1" : "VLM2", 4);
    out.Value<int32_t>(FDimension);
    out.Value<int32_t>(ClassCount());
    out.Value<int64_t>(FSteps);
    out.Value<double>(FLearningRate);
    out.Value<double>(FL2);
    out.Text(FName);
    out.Text(FVersion);
    const size_t h = static_cast<size_t>(FHidden);
    if (FHidden > 0) {
        out.Value<int32_t>(FHidden);
        for (float bias : FLayer1Bias)
            out.Value<float>(bias);
        // Collected in a pass of their own because the number of rows has to stand before the
        // rows.
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < FDimension; ++i) {
            const float* row = FLayer1.data() + static_cast<size_t>(i) * h;
            for (size_t j = 0; j < h; ++j)
                if (row[j] != 0) { // NaN counts as not 0
                    rows.push_back(i);
                    break;
                }
        }
        out.Value<int32_t>(static_cast<int32_t>(rows.size()));
        for (int32_t i : rows) {
            out.Value<int32_t>(i);
            out.Bytes(FLayer1.data() + static_cast<size_t>(i) * h, h * 4);
        }
    }
    const size_t r = static_cast<size_t>(RowLength());
    for (int32_t c = 0; c < ClassCount(); ++c) {
        out.Text(FClasses[static_cast<size_t>(c)]);
        const double* row = FWeights.data() + static_cast<size_t>(c) * r;
        // Counting and writing must use the same test. If they differed, the reader would take the
        // rest of an entry for the next class name.
        int32_t count = 0;
        for (size_t j = 0; j < r; ++j)
            if (row[j] != 0)
                ++count;
        out.Value<int32_t>(count);
        for (size_t j = 0; j < r; ++j)
            if (row[j] != 0) {
                out.Value<int32_t>(static_cast<int32_t>(j));
                out.Value<double>(row[j]);
            }
    }
    return out.Take();
}

void TvlClassifier::LoadFromBytes(std::string_view ABytes)
{
    TvlClassifierFormats::Load(*this, ABytes);
}

void TvlClassifierFormats::Load(TvlClassifier& AModel, std::string_view ABytes)
{
    ModelByteReader in(ABytes);
    char magic[4];
    in.Bytes(magic, 4);
    const bool hidden = std::memcmp(magic, "VLM2", 4) == 0;
    if (!hidden && std::memcmp(magic, "VLM1", 4) != 0)
        throw EvlError("velLearn: keine Modelldatei (Kennung).");
    const int32_t d = in.Value<int32_t>();
    if (d < 16 || d > MaxModelDimension)
        throw EvlError("velLearn: Modelldatei beschädigt (Dimension).");
    const int32_t c = in.Value<int32_t>();
    if (c < 0 || c > MaxModelClasses)
        throw EvlError("velLearn: Modelldatei beschädigt (Klassen).");
    const int64_t steps = in.Value<int64_t>();
    const double rate = in.Value<double>();
    const double l2 = in.Value<double>();
    std::string name = in.Text();
    std::string version = in.Text();
    int32_t h = 0;
    if (hidden) {
        h = in.Value<int32_t>();
        if (h < 1 || h > MaxModelHidden)
            throw EvlError("velLearn: Modelldatei beschädigt (Neuronen).");
    }
    // Refuse what no model of ours needs before allocating it.
    if (static_cast<uint64_t>(d) * static_cast<uint64_t>(h) * 4 > MaxFirstLayerBytes)
        throw EvlError("velLearn: Modelldatei beschädigt (Neuronen).");
    // Weights per class, with one added for the bias: D = 65536 without a hidden layer gives
    // 65537, H = 32 gives 33. Held in 64 bits so that the size test below does not wrap at 32.
    const uint64_t r = h == 0 ? static_cast<uint64_t>(d) + 1 : static_cast<uint64_t>(h) + 1;
    if (static_cast<uint64_t>(c) * r * 8 > MaxOutputBytes)
        throw EvlError("velLearn: Modelldatei beschädigt (Klassen).");

    TvlClassifier fresh(d, h);
    fresh.FSteps = steps;
    fresh.FLearningRate = rate;
    fresh.FL2 = l2;
    fresh.FName = std::move(name);
    fresh.FVersion = std::move(version);
    if (hidden) {
        for (int32_t j = 0; j < h; ++j)
            fresh.FLayer1Bias[static_cast<size_t>(j)] = in.Value<float>();
        const int32_t rows = in.Value<int32_t>();
        if (rows < 0 || rows > d)
            throw EvlError("velLearn: Modelldatei beschädigt (Schicht 1).");
        for (int32_t k = 0; k < rows; ++k) {
            const int32_t bucket = in.Value<int32_t>();
            // The bucket becomes a write offset two lines on, so it must be in range first. A
            // bucket listed twice is no error; its later row replaces the earlier one.
            if (bucket < 0 || bucket >= d)
                throw EvlError("velLearn: Modelldatei beschädigt (Schicht 1, Zeile).");
            in.Bytes(fresh.FLayer1.data() + static_cast<size_t>(bucket) * static_cast<size_t>(h),
                static_cast<size_t>(h) * 4);
        }
    }
    // The table's exact size up front (growing it row by row could ask for twice the
    // cap), for no more blocks than the rest of the file can hold (8 bytes at least each).
    fresh.FWeights.reserve(std::min(static_cast<size_t>(c), in.Remaining() / 8) * static_cast<size_t>(r));
    // The names read so far, so that a file of many classes is not searched class by
    // class for each.
    std::unordered_set<std::string> names;
    for (int32_t block = 0; block < c; ++block) {
        const std::string className = in.Text();
        // A block whose name is empty or repeats an earlier one is read and skipped, so
        // its weights land nowhere.
        const bool fresh_name = !className.empty() && names.insert(className).second;
        if (fresh_name)
            fresh.AppendClass(className);
        const int32_t count = in.Value<int32_t>();
        // A row has r places, so a larger count cannot come from SaveToBytes.
        if (count < 0 || static_cast<uint64_t>(count) > r)
            throw EvlError("velLearn: Modelldatei beschädigt (Gewichte).");
        // The class just appended is the last one. For a skipped block this offset is meaningless,
        // and with no class yet it has wrapped around, so it may be used only where fresh_name
        // holds.
        const size_t row = static_cast<size_t>(fresh.ClassCount() - 1) * r;
        for (int32_t k = 0; k < count; ++k) {
            // Both values are read even when the entry is then dropped, since the next block
            // starts right behind them. An index out of range is passed over without an error.
            const int32_t j = in.Value<int32_t>();
            const double weight = in.Value<double>();
            if (fresh_name && j >= 0 && static_cast<uint64_t>(j) < r)
                fresh.FWeights[row + static_cast<size_t>(j)] = weight;
        }
    }
    AModel.TakeModel(std::move(fresh));
}

std::string TvlClassifier::ToJson(bool ACompact) const
{
    std::string out = "{\"format\":";
    AppendModelJsonString(out, ACompact ? "velLearn/2" : "velLearn/1");
    out += ",\"name\":";
    AppendModelJsonString(out, FName);
    out += ",\"version\":";
    AppendModelJsonString(out, FVersion);
    out += ",\"dimension\":" + std::to_string(FDimension);
    out += ",\"hidden\":" + std::to_string(FHidden);
    out += ",\"steps\":" + std::to_string(FSteps);
    out += ",\"learning_rate\":";
    AppendModelJsonNumber(out, FLearningRate);
    out += ",\"l2\":";
    AppendModelJsonNumber(out, FL2);
    // The order of the classes is kept by this array; the members of "weights" are looked up by
    // name and carry no order.
    out += ",\"classes\":[";
    for (size_t c = 0; c < FClasses.size(); ++c) {
        if (c > 0)
            out += ',';
        AppendModelJsonString(out, FClasses[c]);
    }
    out += ']';
    const size_t h = static_cast<size_t>(FHidden);
    if (FHidden > 0) {
        out += ",\"b1\":[";
        for (size_t j = 0; j < h; ++j) {
            if (j > 0)
                out += ',';
            AppendModelJsonNumber(out, RoundModelDecimals(FLayer1Bias[j]));
        }
        out += "],\"w1\":{";
        // For the compact form, gathered over all rows: entry i of rows owns the h values from i *
        // h on in halves.
        std::vector<int32_t> rows;
        std::vector<float> halves;
        bool first = true;
        for (int32_t i = 0; i < FDimension; ++i) {
            const float* row = FLayer1.data() + static_cast<size_t>(i) * h;
            bool used = false;
            // Tested on the unrounded values, so a row whose numbers all round to 0 is still
            // listed.
            for (size_t j = 0; j < h && !used; ++j)
                used = row[j] != 0;
            if (!used)
                continue;
            if (ACompact) {
                rows.push_back(i);
                halves.insert(halves.end(), row, row + h);
                continue;
            }
            if (!first)
                out += ',';
            first = false;
            out += '"' + std::to_string(i) + "\":[";
            for (size_t j = 0; j < h; ++j) {
                if (j > 0)
                    out += ',';
                AppendModelJsonNumber(out, RoundModelDecimals(row[j]));
            }
            out += ']';
        }
        // The lists can be written only after the loop has seen each row. With no row in use both
        // texts are empty.
        if (ACompact)
            out += "\"rows\":\"" + EncodeIndexList(rows) + "\",\"half\":\"" + EncodeHalfList(halves) + '"';
        out += '}';
    }
    out += ",\"weights\":{";
    const size_t r = static_cast<size_t>(RowLength());
    for (size_t c = 0; c < FClasses.size(); ++c) {
        if (c > 0)
            out += ',';
        AppendModelJsonString(out, FClasses[c]);
        out += ":{";
        const double* row = FWeights.data() + c * r;
        // Unlike the first layer, each class has its own pair of lists, with one half value per
        // index.
        std::vector<int32_t> indexes;
        std::vector<float> halves;
        bool first = true;
        for (size_t j = 0; j < r; ++j) {
            if (row[j] == 0)
                continue;
            if (ACompact) {
                indexes.push_back(static_cast<int32_t>(j));
                // Precision is lost here: 0.1 comes back as about 0.099976, and 70000 as 65504.
                halves.push_back(static_cast<float>(row[j]));
                continue;
            }
            if (!first)
                out += ',';
            first = false;
            out += '"' + std::to_string(j) + "\":";
            // Written unrounded, unlike the first layer. A NaN or infinite weight becomes null,
            // which LoadJson skips because it is no number.
            AppendModelJsonNumber(out, row[j]);
        }
        if (ACompact)
            out += "\"idx\":\"" + EncodeIndexList(indexes) + "\",\"half\":\"" + EncodeHalfList(halves) + '"';
        out += '}';
    }
    out += "}}";
    return out;
}

void TvlClassifier::LoadFromJson(std::string_view AText)
{
    TvlClassifierFormats::LoadJson(*this, AText);
}

void TvlClassifierFormats::LoadJson(TvlClassifier& AModel, std::string_view AText)
{
    // With exceptions switched off, a syntax error yields a discarded value, which the next line
    // turns into this unit's own error.
    const nlohmann::json json = nlohmann::json::parse(AText, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw EvlError("velLearn: Modell-JSON ungültig.");
    // A prefix test, so both versions pass. Which form is read depends on the members found below
    // ("rows", "idx"), not on the number after the slash.
    if (ModelJsonString(json, "format").rfind("velLearn/", 0) != 0)
        throw EvlError("velLearn: Modell-JSON ohne Formatkennung.");
    const char* invalid = "velLearn: Modell-JSON ungültig.";
    int64_t d = ModelJsonInteger(json, "dimension", 65536);
    // Too small a dimension falls back to the default, where the binary loader raises an error.
    if (d < 16)
        d = 65536;
    int64_t h = ModelJsonInteger(json, "hidden", 0);
    // Clamped to 0 to 1024 instead of refused: 5000 gives 1024, -3 gives 0.
    h = h > 1023 ? 1024 : h < 0 ? 0 : h;
    // The limits of the binary reader, checked before anything is allocated.
    // The classes once each, in their order; looked up by a set, so that many classes
    // are not searched one by one for each.
    std::vector<std::string> classes;
    std::unordered_set<std::string> seen;
    if (auto it = json.find("classes"); it != json.end() && it->is_array()) {
        for (const nlohmann::json& element : *it) {
            // An element that is no text becomes an empty name and is dropped below: ["a", 5, "b",
            // "a"] gives a, b.
            std::string name = element.is_string() ? element.get<std::string>() : std::string();
            if (name.size() > static_cast<size_t>(MaxModelText))
                throw EvlError(invalid);
            if (!name.empty() && seen.insert(name).second)
                classes.push_back(std::move(name));
        }
    }
    const std::string name = ModelJsonString(json, "name");
    const std::string version = ModelJsonString(json, "version");
    const uint64_t r = h == 0 ? static_cast<uint64_t>(d) + 1 : static_cast<uint64_t>(h) + 1;
    // The dimension is tested first: it can be as large as INT64_MAX here, and the products
    // further on could then wrap around and look small.
    if (d > MaxModelDimension || classes.size() > static_cast<size_t>(MaxModelClasses)
        || name.size() > static_cast<size_t>(MaxModelText) || version.size() > static_cast<size_t>(MaxModelText)
        || static_cast<uint64_t>(d) * static_cast<uint64_t>(h) * 4 > MaxFirstLayerBytes
        || classes.size() * r * 8 > MaxOutputBytes)
        throw EvlError(invalid);
    // Bytes the tables will take: D = 65536, H = 32 and two classes need 8388608 + 128 + 528. The
    // limit below grows with the length of the text, so that a few characters cannot claim the
    // largest tables allowed.
    const uint64_t arrays = static_cast<uint64_t>(d) * static_cast<uint64_t>(h) * 4 + static_cast<uint64_t>(h) * 4 + classes.size() * r * 8;
    if (arrays > MaxModelJsonBaseBytes + MaxModelJsonBytesPerByte * static_cast<uint64_t>(AText.size()))
        throw EvlError(invalid);

    TvlClassifier fresh(static_cast<int32_t>(d), static_cast<int32_t>(h));
    fresh.FName = name;
    fresh.FVersion = version;
    fresh.FSteps = ModelJsonInteger(json, "steps", 0);
    fresh.FLearningRate = ModelJsonNumber(json, "learning_rate", 0.1);
    fresh.FL2 = ModelJsonNumber(json, "l2", 1e-6);
    fresh.FWeights.reserve(classes.size() * static_cast<size_t>(r));
    // All classes are appended before any weight is set, so the table no longer grows while the
    // row pointers below are in use.
    for (const std::string& className : classes)
        fresh.AppendClass(className);
    const size_t hidden = static_cast<size_t>(h);
    if (h > 0) {
        // A longer list is cut at H; a shorter one leaves the remaining biases as the constructor
        // set them.
        if (auto it = json.find("b1"); it != json.end() && it->is_array())
            for (size_t j = 0; j < std::min(it->size(), hidden); ++j)
                fresh.FLayer1Bias[j] = ModelJsonElementSingle((*it)[j]);
        if (auto it = json.find("w1"); it != json.end() && it->is_object()) {
            if (it->contains("rows")) {
                const auto rowsValue = (*it)["rows"];
                // The lookup by contains is needed because operator[] on a const object must not
                // be given a missing name. Without "half" the list is empty and the rows are
                // skipped.
                const auto halfValue = it->contains("half") ? (*it)["half"] : nlohmann::json();
                const std::vector<int32_t> rows
                    = DecodeModelIndexList(DecodeBase64Text(rowsValue.is_string() ? rowsValue.get<std::string>() : ""));
                const std::vector<uint16_t> halves
                    = DecodeModelHalfList(DecodeBase64Text(halfValue.is_string() ? halfValue.get<std::string>() : ""));
                for (size_t i = 0; i < rows.size(); ++i) {
                    const int32_t row = rows[i];
                    // Row i needs the values up to (i + 1) * H: with H = 8, the third row takes 16
                    // to 23 and needs 24 in all. Skipped rows still count in i, so the rows after
                    // them keep their own values.
                    if (row < 0 || row >= d || halves.size() < (i + 1) * hidden)
                        continue;
                    for (size_t j = 0; j < hidden; ++j)
                        fresh.FLayer1[static_cast<size_t>(row) * hidden + j] = ModelJsonHalf(halves[i * hidden + j]);
                }
            } else {
                for (auto member = it->begin(); member != it->end(); ++member) {
                    // A name that is no number gives -1 and is skipped with the rows out of range.
                    const int64_t row = ModelMemberIndex(member.key());
                    if (row < 0 || row >= d || !member.value().is_array())
                        continue;
                    for (size_t j = 0; j < std::min(member.value().size(), hidden); ++j)
                        fresh.FLayer1[static_cast<size_t>(row) * hidden + j]
                            = ModelJsonElementSingle(member.value()[j]);
                }
            }
        }
    }
    if (auto it = json.find("weights"); it != json.end() && it->is_object()) {
        // Goes by the known classes, not by the members, so weights under a name missing from
        // "classes" are ignored, and a class without an entry keeps the row AppendClass gave it.
        for (size_t c = 0; c < fresh.FClasses.size(); ++c) {
            auto member = it->find(fresh.FClasses[c]);
            if (member == it->end() || !member->is_object())
                continue;
            double* row = fresh.FWeights.data() + c * r;
            if (member->contains("idx")) {
                const auto idxValue = (*member)["idx"];
                const auto halfValue = member->contains("half") ? (*member)["half"] : nlohmann::json();
                const std::vector<int32_t> indexes
                    = DecodeModelIndexList(DecodeBase64Text(idxValue.is_string() ? idxValue.get<std::string>() : ""));
                const std::vector<uint16_t> halves
                    = DecodeModelHalfList(DecodeBase64Text(halfValue.is_string() ? halfValue.get<std::string>() : ""));
                // Pairs index and value as far as both lists reach; a surplus in either is
                // ignored.
                for (size_t k = 0; k < std::min(indexes.size(), halves.size()); ++k)
                    if (indexes[k] >= 0 && static_cast<uint64_t>(indexes[k]) < r)
                        row[indexes[k]] = static_cast<double>(ModelJsonHalf(halves[k]));
            } else {
                for (auto entry = member->begin(); entry != member->end(); ++entry) {
                    const int64_t j = ModelMemberIndex(entry.key());
                    // Entries that are out of range or no number are skipped, where a first-layer
                    // element of the wrong type raises an error.
                    if (j >= 0 && static_cast<uint64_t>(j) < r && entry.value().is_number())
                        row[j] = entry.value().get<double>();
                }
            }
        }
    }
    AModel.TakeModel(std::move(fresh));
}

}
