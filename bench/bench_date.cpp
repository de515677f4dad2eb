#include "core/Date.h"

#include <benchmark/benchmark.h>

// Date conversions run once per row in every scan that reads a date field.
static void BM_DateFromDtos(benchmark::State &state)
{
    const std::string text = "20241231";
    for (auto _ : state)
        benchmark::DoNotOptimize(core::Date::fromDtos(text));
}
BENCHMARK(BM_DateFromDtos);

static void BM_DateDtos(benchmark::State &state)
{
    const core::Date d = core::Date::fromYmd(2024, 12, 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.dtos());
}
BENCHMARK(BM_DateDtos);

BENCHMARK_MAIN();
