// Tokenizes and parses the input as a report script, then frees the tree. Contract: no
// sanitizer report and no stack overflow; only EvpsCompileError may escape the parser.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "velPascalScript/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPascalScript;
    const TvpsText text = VpsFromUtf8(std::string(VelmoraFuzz::Text(data, size)));
    try {
        TvpsParser parser(text);
        auto program = parser.Parse();
        VelmoraFuzz::Check(program != nullptr);
    } catch (const EvpsCompileError& e) {
        VelmoraFuzz::Check(e.Line() > 0 && e.Col() > 0);
    }
    return 0;
}
