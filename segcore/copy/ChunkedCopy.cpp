#include "segcore/copy/ChunkedCopy.h"

#include "segcore/naming/CheckedMath.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/ProgressSink.h"
#include "segcore/report/RuntimeFailure.h"

#include <cmath>
#include <cstddef>
#include <span>

namespace segcore {
namespace {

// One buffer per ladder step, each exactly its chunk's size, alive as long as the program.
std::array<std::span<std::byte>, ChunkLadder.size()> TransferBuffers() {
    static std::byte b12000[12000], b6000[6000], b3000[3000], b1500[1500], b500[500], b100[100],
        b25[25], b5[5], b1[1];
    return {b12000, b6000, b3000, b1500, b500, b100, b25, b5, b1};
}

std::size_t StepFor(std::int32_t remaining) {
    std::size_t step = 0;
    while (ChunkLadder[step] > remaining) {
        ++step;
    }
    return step;
}

} // namespace

void CopyChunked(FileNumber source, FileNumber destination, std::int32_t count, std::int32_t& done,
                 std::int32_t total, ProgressSink& progress, EventPump& pump) {
    if (count < 0 || count > CheckedSub(total, done)) {
        throw RuntimeFailure("copy would pass its total");
    }
    static const auto buffers = TransferBuffers();
    for (std::int32_t remaining = count; remaining > 0;) {
        const std::size_t step = StepFor(remaining);
        const std::span<std::byte> chunk = buffers[step];
        ReadExact(source, chunk);
        WriteExact(destination, chunk, pump);
        remaining = CheckedSub(remaining, ChunkLadder[step]);
        done = CheckedAdd(done, ChunkLadder[step]);
        pump.Pump();
        progress.Report(static_cast<int>(
            std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0)));
        pump.Pump();
    }
}

} // namespace segcore
