#include "partjoin/Module1.h"

#include "segcore/CheckedMath.h"
#include "segcore/ChunkedCopy.h"
#include "segcore/EventPump.h"
#include "segcore/FileServices.h"
#include "segcore/RuntimeFailure.h"
#include "segcore/SegmentNaming.h"

namespace partjoin {

using namespace segcore;

ResultCode JoinSegments(const std::string& path, ProgressSink& progress, EventPump& pump,
                        std::int16_t& segmentCount) {
    try {
        const bool found = FileExists(path);
        if (!found || path.empty()) {
            return 1;
        }
        const SegmentBase base = DecomposePath(path);

        // Count the consecutive segments from 1 up and the bytes they hold.
        std::int16_t segments = 0;
        std::int32_t total = 0;
        while (segments < MaxSegments) {
            const auto next = static_cast<std::int16_t>(segments + 1); // at most 999
            const std::string name = SegmentFileName(base, next);
            if (!FileExists(name)) {
                break;
            }
            total = CheckedAdd(total, FileLength(name));
            segments = next;
        }
        if (segments == 0) {
            return 2;
        }
        // The exclusive create also refuses a name that appeared since the test, or that the
        // test does not see (a dangling symlink, a folder).
        const std::string merged = MergedFileName(base);
        if (FileExists(merged) || !CreateForWriting(FirstFile, merged)) {
            return 3;
        }

        ReserveSpace(FirstFile, total);
        std::int32_t moved = 0;
        for (std::int16_t j = 1; j <= segments; ++j) {
            OpenForReading(SecondFile, SegmentFileName(base, j));
            CopyChunked(SecondFile, FirstFile, OpenFileLength(SecondFile), moved, total, progress,
                        pump);
            CloseFile(SecondFile, pump);
            pump.Pump();
        }
        // The copy refuses to pass the total; falling short of it means a segment shrank.
        if (moved != total) {
            throw RuntimeFailure("the segments changed while they were joined");
        }
        CloseFile(FirstFile, pump);
        segmentCount = segments;
        return 0;
    } catch (...) {
        CloseAllFiles();
        return 4;
    }
}

} // namespace partjoin
