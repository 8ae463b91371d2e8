#pragma once

#include "segcore/files/OpenFile.h"

#include <algorithm>
#include <cstddef>
#include <span>

// Inside the file services (segcore/files/FileServices.h): bytes move between the kernel and
// the program in blocks, whatever the chunk size of the caller: few system calls, yet small
// enough to stay in the processor's cache. Each number has one block for the program's life.
namespace segcore {

// Measured best: reads of 64 KiB, writes of 256 KiB (larger reads and smaller writes were
// slower).
inline constexpr std::size_t ReadBlock = std::size_t{64} << 10;
inline constexpr std::size_t WriteBlock = std::size_t{256} << 10;

// The two numbers' blocks.
class BlockBuffers {
public:
    std::byte* First() noexcept { return storage_; }
    std::byte* Second() noexcept { return storage_ + BufferBytes + Stagger; }

private:
    static constexpr std::size_t BufferBytes = std::max(ReadBlock, WriteBlock);
    // The second buffer starts off a page boundary from the first, so that copies between them
    // do not contend for the same cache sets. No measurement chose 2112 (33 lines of 64 bytes):
    // any multiple of the cache line keeps the second buffer aligned to lines, and any that is
    // not one of the page (4096) puts equal offsets of the two buffers in different sets.
    static constexpr std::size_t Stagger = 2112;

    alignas(4096) std::byte storage_[2 * BufferBytes + Stagger];
};

// Moves exactly `bytes.size()` bytes of a file open for reading into `bytes`, reading a block
// whenever the last is used up; running out of input is a failure.
void ReadBuffered(OpenFile& file, std::span<std::byte> bytes);

// Whether the block of a file open for writing holds a whole block to write out.
bool BlockFull(const OpenFile& file) noexcept;
// Takes into the block what fits of `bytes`; returns the rest.
std::span<const std::byte> TakeIntoBlock(OpenFile& file, std::span<const std::byte> bytes) noexcept;
// Writes out what the block holds; the block is empty afterwards, and what was written is
// counted in `file.writeback.written`. 0, or the errno that stopped it.
int WritePending(OpenFile& file) noexcept;

} // namespace segcore
