// Fuzz target of report expressions and bracketed texts. Input: an expression text, then
// (after a 0x00 byte) a template text. Contract: no sanitizer report and no stack
// exhaustion; compiling and evaluating raise nothing but EvrExpressionError; a template
// never raises, and a text without "[" comes back unchanged.

#include "FuzzSupport.h"

#include "velReport/Data/Expressions.h"

#include <string>

using namespace velReport;
using VelmoraFuzz::Check;

namespace {

// Answers every name with a value of a kind chosen by its length, and aggregates by
// evaluating their argument once.
class TFuzzContext : public TvrExpressionContext {
 public:
  bool ResolveName(const std::string& name, TvrValue& value) override {
    switch (name.size() % 7) {
      case 0: value = TvrValue::Null(); break;
      case 1: value = TvrValue::FromBool(name.size() % 2 == 0); break;
      case 2: value = TvrValue::FromInt(INT64_MIN); break;
      case 3: value = TvrValue::FromDecimal(INT64_MAX); break;
      case 4: value = TvrValue::FromFloat(name.size() > 20 ? 1e308 : -0.0); break;
      case 5: value = TvrValue::FromString(name); break;
      default: value = TvrValue::FromDate(name.size() > 30 ? 3e6 : 45356.5); break;
    }
    return name.size() % 11 != 10;
  }
  bool Aggregate(TvrAggregate, const TvrExprNode* argument, TvrValue& value) override {
    value = argument ? argument->Evaluate(this) : TvrValue::FromInt(3);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = VelmoraFuzz::Fields(VelmoraFuzz::Text(data, size));
    const std::string expression(fields[0]);
    TFuzzContext context;
    try {
        TvrExpression compiled(expression);
        std::vector<std::string> names;
        compiled.CollectNames(names);
        (void)compiled.HasAggregate();
        try {
            TvrValue value = compiled.Evaluate(&context);
            (void)value.AsText();
            (void)VrFormatValue(value, "#,##0.00");
        } catch (const EvrExpressionError&) {
        }
        try {
            (void)compiled.Evaluate(nullptr);
        } catch (const EvrExpressionError&) {
        }
    } catch (const EvrExpressionError&) {
    }
    const std::string text(fields.size() > 1 ? fields[1] : fields[0]);
    std::vector<std::string> messages;
    const std::string expanded = VrEvaluateTemplate(text, &context, fields.size() > 2 ? fields[2] : "", &messages);
    if (text.find('[') == std::string::npos)
        Check(expanded == text && messages.empty());
    return 0;
}
