#include "segcore/files/FileServices.h"

#include "segcore/files/BlockBuffers.h"
#include "segcore/files/FileTable.h"
#include "segcore/files/PathLookups.h"
#include "segcore/files/SpaceReservation.h"
#include "segcore/report/Failure.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

// The services over the table of the two numbers (FileTable.h), which holds the parts.
namespace segcore {

void OpenForReading(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_RDONLY, Mode::Reading);
}

void OpenForWriting(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, Mode::Writing);
}

bool CreateForWriting(FileNumber number, const std::string& path) {
    return Table().Open(number, path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, Mode::Writing);
}

std::int32_t OpenFileLength(FileNumber number) {
    OpenFile& file = Table().Slot(number);
    Table().FailIfInterrupted(file);
    if (file.mode != Mode::Reading && file.mode != Mode::Writing) {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    struct stat info;
    if (system::Fstat(file.fd, &info) != 0) {
        const int error = errno;
        Fail("cannot look up", file.path, error);
    }
    return LengthOf(info, file.path);
}

void ReserveSpace(FileNumber number, std::int32_t length) {
    PlanReservation(Table().OpenSlot(number, Mode::Writing), length);
}

void ReadExact(FileNumber number, std::span<std::byte> bytes) {
    ReadBuffered(Table().OpenSlot(number, Mode::Reading), bytes);
}

void WriteExact(FileNumber number, std::span<const std::byte> bytes) {
    Table().Write(number, bytes, nullptr);
}

void WriteExact(FileNumber number, std::span<const std::byte> bytes, EventPump& pump) {
    Table().Write(number, bytes, &pump);
}

void CloseFile(FileNumber number) {
    Table().Close(number, nullptr);
}

void CloseFile(FileNumber number, EventPump& pump) {
    Table().Close(number, &pump);
}

void CloseAllFiles() noexcept {
    Table().CloseAll(nullptr);
}

void CloseAllFilesOfInterruptedRun(const std::string& path) noexcept {
    Table().CloseAll(&path);
}

} // namespace segcore
