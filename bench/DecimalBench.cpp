// TeiDecimal arithmetic and text conversion in nanoseconds per operation, beside the
// plain int64 operation on the same mantissas in the same run:
//   Add, Multiply          a + b, a * b              goal: at most 10x the int64 time
//   Round(2)               a / 10^k                  goal: at most 40 ns
//   Divide(b, 2)           a / b                     goal: at most 40 ns
//   TryParse               std::from_chars
//   ToString(2)            std::to_chars
// on random amounts of 1 to 18 digits (products and quotients drawn so that they fit).
// Every allocation through operator new is counted: the arithmetic allocates nothing,
// only text conversion may.
//
//   cmake --preset release && cmake --build build-release --target DecimalBench
//   build-release/bin/DecimalBench

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velEInvoice/Decimal.h"

using velEInvoice::TeiDecimal;

#include "CountingAllocator.h"

namespace {

constexpr size_t Count = 1 << 14;
constexpr int Passes = 40;

struct TCases {
    std::vector<TeiDecimal> A, B;
    std::vector<int64_t> MA, MB;
    std::vector<int64_t> Pow; // 10^(scale - 2) of A, for the plain rounding
    std::vector<std::string> Texts;
};

int64_t Digits(std::mt19937_64& ARandom, int ACount)
{
    int64_t low = 1, high = 9;
    for (int i = 1; i < ACount; ++i) {
        low *= 10;
        high = high * 10 + 9;
    }
    if (ACount == 1)
        low = 0;
    int64_t m = std::uniform_int_distribution<int64_t>(low, high)(ARandom);
    return ARandom() & 1 ? -m : m;
}

// AFirst and ASecond: digit counts of the two operands (ASecond may depend on AFirst).
template <typename F>
TCases Make(uint64_t ASeed, F&& ADigits, int AMinScaleA, int AMaxScaleA, int AMaxScaleB)
{
    std::mt19937_64 random(ASeed);
    TCases c;
    for (size_t i = 0; i < Count; ++i) {
        auto [da, db] = ADigits(random);
        int sa = std::uniform_int_distribution<int>(AMinScaleA, AMaxScaleA)(random);
        // A negative AMaxScaleB: B at A's scale.
        int sb = AMaxScaleB < 0 ? sa : std::uniform_int_distribution<int>(0, AMaxScaleB)(random);
        int64_t ma = Digits(random, da), mb = Digits(random, db);
        if (mb == 0)
            mb = 7;
        c.A.push_back(TeiDecimal::Create(ma, sa));
        c.B.push_back(TeiDecimal::Create(mb, sb));
        c.MA.push_back(ma);
        c.MB.push_back(mb);
        int64_t pow = 1;
        for (int k = 2; k < sa; ++k)
            pow *= 10;
        c.Pow.push_back(pow);
        c.Texts.push_back(c.A.back().ToString());
    }
    return c;
}

struct TResult {
    double Nanoseconds;
    uint64_t AllocationsPerPass;
};

// The best of several runs of Passes passes over the cases, per operation.
template <typename F>
TResult Measure(F&& AOperation)
{
    double best = 1e30;
    uint64_t allocations = 0;
    for (int run = 0; run < 5; ++run) {
        uint64_t before = BenchAllocator::Count();
        auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < Passes; ++pass)
            for (size_t i = 0; i < Count; ++i)
                AOperation(i);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        allocations = (BenchAllocator::Count() - before) / Passes;
    }
    return {best * 1e9 / (double(Passes) * double(Count)), allocations};
}

void Row(const char* AName, TResult AOurs, TResult APlain, const char* AGoal)
{
    std::printf("%-14s %10.2f %10.2f %8.1fx %10llu   %s\n", AName, AOurs.Nanoseconds, APlain.Nanoseconds,
        AOurs.Nanoseconds / APlain.Nanoseconds, static_cast<unsigned long long>(AOurs.AllocationsPerPass), AGoal);
}

}

int main()
{
    // Sums: both of 1 to 18 digits at scale 2, and of 1 to 16 digits at scales 0 to 2
    // (aligned first). Products: the digits split so the product fits. Quotients:
    // dividends of 1 to 16 digits at scale 2, divisors of 1 to 9.
    TCases sums = Make(
        1, [](std::mt19937_64& r) { return std::pair<int, int>(int(r() % 18) + 1, int(r() % 18) + 1); }, 2, 2, -1);
    TCases mixed = Make(
        5, [](std::mt19937_64& r) { return std::pair<int, int>(int(r() % 16) + 1, int(r() % 16) + 1); }, 0, 2, 2);
    TCases products = Make(
        2,
        [](std::mt19937_64& r) {
            int a = int(r() % 17) + 1;
            return std::pair<int, int>(a, int(r() % (18 - a)) + 1);
        },
        0, 4, 4);
    TCases quotients = Make(
        3, [](std::mt19937_64& r) { return std::pair<int, int>(int(r() % 16) + 1, int(r() % 9) + 1); }, 2, 2, 2);
    // Dividends of 17 and 18 digits: the scaled dividend needs 128 bits.
    TCases large = Make(
        6, [](std::mt19937_64& r) { return std::pair<int, int>(int(r() % 2) + 17, int(r() % 7) + 3); }, 2, 2, 2);
    TCases rounding = Make(
        4, [](std::mt19937_64& r) { return std::pair<int, int>(int(r() % 18) + 1, 1); }, 3, 8, 0);

    std::printf("%-14s %10s %10s %9s %10s   %s\n", "operation", "ns/op", "int64 ns", "ratio", "allocs", "goal");

    Row("Add",
        Measure([&](size_t i) { benchmark::DoNotOptimize(sums.A[i] + sums.B[i]); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(sums.MA[i] + sums.MB[i]); }), "ratio <= 10");
    Row("Add (aligned)",
        Measure([&](size_t i) { benchmark::DoNotOptimize(mixed.A[i] + mixed.B[i]); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(mixed.MA[i] + mixed.MB[i]); }), "ratio <= 10");
    Row("Multiply",
        Measure([&](size_t i) { benchmark::DoNotOptimize(products.A[i] * products.B[i]); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(products.MA[i] * products.MB[i]); }), "ratio <= 10");
    Row("Round(2)",
        Measure([&](size_t i) { benchmark::DoNotOptimize(rounding.A[i].Round(2)); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(rounding.MA[i] / rounding.Pow[i]); }), "<= 40 ns");
    Row("Divide(b, 2)",
        Measure([&](size_t i) { benchmark::DoNotOptimize(quotients.A[i].Divide(quotients.B[i], 2)); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(quotients.MA[i] / quotients.MB[i]); }), "<= 40 ns");
    Row("Divide (large)",
        Measure([&](size_t i) { benchmark::DoNotOptimize(large.A[i].Divide(large.B[i], 2)); }),
        Measure([&](size_t i) { benchmark::DoNotOptimize(large.MA[i] / large.MB[i]); }), "<= 40 ns");
    Row("TryParse",
        Measure([&](size_t i) {
            TeiDecimal v;
            benchmark::DoNotOptimize(TeiDecimal::TryParse(sums.Texts[i], v));
            benchmark::DoNotOptimize(v);
        }),
        Measure([&](size_t i) {
            int64_t v = 0;
            const std::string& t = sums.Texts[i];
            benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), v));
            benchmark::DoNotOptimize(v);
        }),
        "");
    Row("ToString(2)",
        Measure([&](size_t i) { benchmark::DoNotOptimize(sums.A[i].ToString(2)); }),
        Measure([&](size_t i) {
            char buffer[24];
            benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, sums.MA[i]));
            benchmark::DoNotOptimize(buffer);
        }),
        "text: allocates");
    std::printf("(allocs: allocations per pass over %zu cases)\n", Count);
    return 0;
}
