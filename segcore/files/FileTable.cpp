#include "segcore/files/FileTable.h"

#include "segcore/files/PathLookups.h"
#include "segcore/files/SpaceReservation.h"
#include "segcore/files/WrittenFileChecks.h"
#include "segcore/report/FirstError.h"
#include "segcore/report/RuntimeFailure.h"
#include "segcore/sys/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace segcore {

OpenFile& FileTable::Slot(FileNumber number) {
    runs_.Forget(); // noted only when the close-all is the next call
    if (number != FirstFile && number != SecondFile) {
        Fail("bad file number");
    }
    return files_[static_cast<std::size_t>(number - 1)];
}

OpenFile& FileTable::OpenSlot(FileNumber number, Mode mode) {
    OpenFile& file = Slot(number);
    FailIfInterrupted(file);
    if (file.mode != mode) {
        Fail("file number " + std::to_string(number) + " is not open for this");
    }
    return file;
}

// Whatever the name led to is judged once it is open (OpenTimeChecks.h), so a name swapped
// since any earlier look cannot slip past: only a regular file that is not open under the other
// number is taken.
bool FileTable::Open(FileNumber number, const std::string& path, int flags, Mode mode) {
    OpenFile& file = Slot(number);
    if (file.mode != Mode::Closed) {
        runs_.Refuse(path);
    }
    int fd = system::Open(CheckedPath(path), OpenFlags(flags));
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // The files waiting for their flushes hold descriptors: made durable and closed first,
        // and the open tried once more.
        if (const Failure failed = Named(durability_.FlushAll(nullptr))) {
            Fail(failed);
        }
        fd = system::Open(path.c_str(), OpenFlags(flags));
    }
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST && (flags & O_EXCL) != 0) {
            return false;
        }
        FailOpen(path, flags, error);
    }
    const struct stat info = Judge(fd, path, flags, mode, files_);
    file.fd = fd;
    file.mode = mode;
    file.begin = file.end = 0;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.path = path;
    file.writeback = {};
    file.checked = file.reserved = file.planned = 0;
    MarkDropped(file, false);
    file.orphanError = {};
    if (mode == Mode::Writing) {
        file.folder = FolderOf(path);
        FitToFileSystem(file, types_.Of(fd, info.st_dev));
    }
    return true;
}

void FileTable::Write(FileNumber number, std::span<const std::byte> bytes, EventPump* pump) {
    while (!bytes.empty()) {
        OpenFile& file = OpenSlot(number, Mode::Writing);
        if (BlockFull(file)) {
            if (const Failure failed = Flush(file)) {
                Fail(failed);
            }
            if (const Failure failed = WaitForRanges(pump)) {
                Fail(failed);
            }
            continue;
        }
        bytes = TakeIntoBlock(file, bytes);
    }
}

Failure FileTable::Flush(OpenFile& file) noexcept {
    if (file.end == 0) {
        return {};
    }
    if (Failure changed = CheckLengthWhenDue(file)) {
        file.end = 0;
        return changed;
    }
    if (const int error = WritePending(file)) {
        return {"cannot write", file.path, error};
    }
    ReserveAheadOf(file);
    return Named(durability_.StartWriteBack(file.fd, file.path, file.writeback, false));
}

Failure FileTable::Named(Failure failure) const noexcept {
    for (const OpenFile& file : files_) {
        if (failure.path.empty() && file.fd >= 0 && file.fd == failure.fd) {
            failure.path = file.path;
        }
    }
    return failure;
}

Failure FileTable::Release(OpenFile& file, bool vouch) noexcept {
    FirstError error;
    bool wait = false;
    if (file.mode == Mode::Writing) {
        error.Keep(Flush(file));
        if (!error && vouch) {
            error.Keep(CheckStillNamed(file));
        } else if (file.reserved > file.writeback.written) {
            CheckLength(file); // a file changed behind our back keeps what it holds
        }
        GiveBackUnused(file);
        if (!error && vouch) {
            error.Keep(Named(durability_.StartWriteBack(file.fd, file.path, file.writeback, true)));
            wait = !error;
        }
    }
    const int fd = std::exchange(file.fd, -1);
    file.mode = Mode::Closed;
    file.begin = file.end = 0;
    if (wait) {
        durability_.HoldUntilDurable(fd, std::move(file.path), std::move(file.folder),
                                     file.writeback.written, !file.writeback.flushWhileWriting);
    } else if (fd >= 0) {
        error.Keep(durability_.Close(fd, std::move(file.path)));
    }
    file.path.clear();
    file.folder.clear();
    return std::move(error.First());
}

void FileTable::Close(FileNumber number, EventPump* pump) {
    OpenFile& file = Slot(number);
    Failure failed;
    if (file.mode == Mode::Reading || file.mode == Mode::Writing) {
        failed = Release(file, true);
    } else if (file.orphaned) {
        runs_.FailIfDropped(file);
        failed = TakeOrphanError(file);
    } else {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    if (failed) {
        Fail(failed);
    }
    const bool last = std::all_of(files_.begin(), files_.end(), [](const OpenFile& f) {
        return f.mode != Mode::Reading && f.mode != Mode::Writing;
    });
    if (!last) {
        failed = Named(durability_.CommitDueGroups(pump));
    } else {
        file.mode = Mode::Closing;
        struct Released {
            OpenFile& file;
            ~Released() {
                file.mode = Mode::Closed;
                file.orphaned = false;
            }
        } released{file};
        types_.Forget();
        failed = durability_.FlushAllAndEndOperation(pump);
    }
    if (failed) {
        Fail(failed);
    }
}

void FileTable::CloseAll(const std::string* nestedRun) noexcept {
    const bool inside = runs_.CloseAllInside();
    const bool dropped = nestedRun != nullptr && !inside;
    if (dropped) {
        runs_.FailedInside(*nestedRun);
    }
    for (OpenFile& file : files_) {
        if (file.mode == Mode::Reading || file.mode == Mode::Writing) {
            MarkOrphaned(file, inside, Release(file, inside));
            if (dropped) {
                MarkDropped(file, true);
            }
        } else if (file.mode == Mode::Closing) {
            file.mode = Mode::Closed;
            MarkOrphaned(file, inside, {});
        } else if (!inside) {
            MarkDropped(file, false);
        }
    }
    if (!inside) {
        types_.Forget();
        durability_.Abandon();
    }
}

FileTable& Table() {
    static FileTable table;
    return table;
}

} // namespace segcore
