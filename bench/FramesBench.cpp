// Cost of the frame work done for every command and reply: check values of both framings, building a
// request and reading it back, and the largest write this program sends.
#include <benchmark/benchmark.h>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"

using namespace brellis;

namespace {

Bytes Filler(std::size_t size) {
    Bytes bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 37 + 11);
    return bytes;
}

void BM_Crc16(benchmark::State& state, FramingKind kind) {
    ScopedFraming framing(kind);
    const Bytes bytes = Filler(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_Crc16, Native, FramingKind::Native)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Crc16, Modbus, FramingKind::Modbus)->Arg(16)->Arg(64)->Arg(256);

void BM_ReadRequestRoundTrip(benchmark::State& state, FramingKind kind) {
    const Framing& framing = FramingOf(kind);
    for (auto _ : state) {
        const Bytes frame = framing.BuildReadFrame(1, kItemRtuClock, {});
        benchmark::DoNotOptimize(framing.ItemOfFrame(frame));
        benchmark::DoNotOptimize(framing.PayloadOfFrame(frame));
    }
}
BENCHMARK_CAPTURE(BM_ReadRequestRoundTrip, Native, FramingKind::Native);
BENCHMARK_CAPTURE(BM_ReadRequestRoundTrip, Modbus, FramingKind::Modbus);

// 228 bytes: the three themes of a 16-loop controller written together.
void BM_LargestWriteRoundTrip(benchmark::State& state, FramingKind kind) {
    const Framing& framing = FramingOf(kind);
    const Bytes payload = Filler(228);
    for (auto _ : state) {
        const Bytes frame = framing.BuildWriteFrame(1, kItemOnOffTimes, payload);
        benchmark::DoNotOptimize(framing.ItemOfFrame(frame));
        benchmark::DoNotOptimize(framing.PayloadOfFrame(frame));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 228);
}
BENCHMARK_CAPTURE(BM_LargestWriteRoundTrip, Native, FramingKind::Native);
BENCHMARK_CAPTURE(BM_LargestWriteRoundTrip, Modbus, FramingKind::Modbus);

} // namespace

BENCHMARK_MAIN();
