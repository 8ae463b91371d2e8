#include "segcore/files/WrittenFileChecks.h"

#include "segcore/files/PathLookups.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <sys/stat.h>

namespace segcore {

namespace {

// Files are written at their end (O_APPEND), so one that another program cuts short or writes
// past the end of keeps a length other than what was written, whatever is written after: its
// length is looked at only this often, and at its close, which finds every such change all the
// same. A look is a round trip to the daemon of a FUSE file system (exFAT, NTFS sticks).
constexpr off_t LengthCheckEvery = off_t{16} << 20;

} // namespace

Failure CheckLengthWhenDue(OpenFile& file) noexcept {
    if (file.writeback.written - file.checked >= LengthCheckEvery) {
        file.checked = file.writeback.written;
        return CheckLength(file);
    }
    return {};
}

Failure CheckLength(OpenFile& file) noexcept {
    struct stat info;
    if (system::Fstat(file.fd, &info) != 0) {
        return {"cannot look up", file.path, errno};
    }
    if (info.st_size != file.writeback.written) {
        file.reserved = file.planned = 0;
        return {"cannot write", file.path, 0, "another program changed the file's length"};
    }
    return {};
}

Failure CheckStillNamed(OpenFile& file) noexcept {
    if (Failure changed = CheckLength(file)) {
        return changed;
    }
    struct stat named;
    if (system::Stat(file.path.c_str(), &named) != 0) {
        if (!MeansMissing(errno)) {
            return {"cannot look up", file.path, errno};
        }
        return {"cannot write", file.path, 0, "another program removed its name"};
    }
    if (named.st_dev != file.device || named.st_ino != file.inode) {
        return {"cannot write", file.path, 0, "another program put another file under its name"};
    }
    return {};
}

} // namespace segcore
