#include "segcore/files/BlockBuffers.h"

#include "segcore/report/Failure.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <cstring>

namespace segcore {

void ReadBuffered(OpenFile& file, std::span<std::byte> bytes) {
    while (!bytes.empty()) {
        if (file.begin == file.end) {
            const ssize_t n = system::Read(file.fd, file.buffer, ReadBlock);
            if (n < 0) {
                const int error = errno;
                if (error == EINTR) {
                    continue;
                }
                Fail("cannot read", file.path, error);
            }
            if (n == 0) {
                Fail("cannot read", file.path, "the file ended early");
            }
            file.begin = 0;
            file.end = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(bytes.size(), file.end - file.begin);
        std::memcpy(bytes.data(), file.buffer + file.begin, n);
        file.begin += n;
        bytes = bytes.subspan(n);
    }
}

bool BlockFull(const OpenFile& file) noexcept {
    return file.end == WriteBlock;
}

std::span<const std::byte> TakeIntoBlock(OpenFile& file,
                                         std::span<const std::byte> bytes) noexcept {
    const std::size_t n = std::min(bytes.size(), WriteBlock - file.end);
    std::memcpy(file.buffer + file.end, bytes.data(), n);
    file.end += n;
    return bytes.subspan(n);
}

int WritePending(OpenFile& file) noexcept {
    std::size_t written = 0;
    int error = 0;
    while (written < file.end) {
        const ssize_t n = system::Write(file.fd, file.buffer + written, file.end - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n == 0) {
            error = ENOSPC;
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    file.end = 0;
    file.writeback.written += static_cast<off_t>(written);
    return error;
}

} // namespace segcore
