#pragma once

// The signature of a text's shaping runs, as a token and the scene carry it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

// The signature of a token's shaping runs: a 128-bit digest held in place (a token
// carries one, and a heap string per token cost more than the rest of its shaping
// facts). Written as 32 lower-case hexadecimal digits; an unset one is written empty.
struct THtmlShapingRunSignature {
    std::array<uint8_t, 16> Bytes {};
    bool IsSet = false;

    bool Empty() const { return !IsSet; }
    void AppendHex(std::string& AOut) const
    {
        if (!IsSet)
            return;
        static constexpr char Digits[] = "0123456789abcdef";
        for (uint8_t b : Bytes) {
            AOut += Digits[b >> 4];
            AOut += Digits[b & 15];
        }
    }
    std::string Hex() const
    {
        std::string out;
        AppendHex(out);
        return out;
    }
    // The signature that 32 hexadecimal digits (either case) write; unset for anything else.
    static THtmlShapingRunSignature FromHex(std::string_view AHex)
    {
        THtmlShapingRunSignature result;
        if (AHex.size() != 32)
            return result;
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        for (size_t i = 0; i < 16; ++i) {
            const int high = digit(AHex[2 * i]);
            const int low = digit(AHex[2 * i + 1]);
            if (high < 0 || low < 0)
                return THtmlShapingRunSignature();
            result.Bytes[i] = static_cast<uint8_t>(high << 4 | low);
        }
        result.IsSet = true;
        return result;
    }
    bool operator==(const THtmlShapingRunSignature&) const = default;
};

}
