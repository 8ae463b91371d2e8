#include "partjoin/Module1.h"

#include "segcore/copy/ChunkedCopy.h"
#include "segcore/files/FailureTrap.h"
#include "segcore/files/FileServices.h"
#include "segcore/naming/SegmentNaming.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/RuntimeFailure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace partjoin {

using namespace segcore;

ResultCode JoinSegments(const std::string& path, ProgressSink& progress, EventPump& pump,
                        std::int16_t& segmentCount) {
    return RunTrapped({"merge", "into"}, [&](std::string& named) -> ResultCode {
        const bool found = FileExists(path);
        if (!found || path.empty()) {
            return 1;
        }
        const SegmentBase base = DecomposePath(path);
        const std::string merged = MergedFileName(base);
        named = merged;

        // Count the consecutive segments from 1 up and the bytes they hold.
        std::int16_t segments = 0;
        std::int32_t total = 0;
        std::vector<std::int32_t> lengths;
        while (segments < MaxSegments) {
            const auto next = static_cast<std::int16_t>(segments + 1); // at most 999
            const std::string name = SegmentFileName(base, next);
            if (!FileExists(name)) {
                break;
            }
            lengths.push_back(FileLength(name));
            if (lengths.back() > INT32_MAX - total) {
                throw RuntimeFailure("cannot join '" + path +
                                     "': its set holds more than 2147483647 bytes");
            }
            total += lengths.back();
            segments = next;
        }
        if (segments == 0) {
            return 2;
        }
        // The exclusive create also refuses a name that appeared since the test, or that the
        // test does not see (a dangling symlink, a folder).
        if (FileExists(merged) || !CreateForWriting(FirstFile, merged)) {
            return 3;
        }

        ReserveSpace(FirstFile, total);
        std::int32_t moved = 0;
        for (std::int16_t j = 1; j <= segments; ++j) {
            const std::string name = SegmentFileName(base, j);
            OpenForReading(SecondFile, name);
            // Each segment as long as counted, so the join moves the total; one that shrinks
            // while it is read ends early, and one that grows is read as counted.
            const std::int32_t length = OpenFileLength(SecondFile);
            if (length != lengths[static_cast<std::size_t>(j - 1)]) {
                throw RuntimeFailure("cannot read '" + name +
                                     "': its length changed since the set was counted");
            }
            CopyChunked(SecondFile, FirstFile, length, moved, total, progress, pump);
            CloseFile(SecondFile, pump);
            pump.Pump();
        }
        CloseFile(FirstFile, pump);
        segmentCount = segments;
        return 0;
    });
}

} // namespace partjoin
