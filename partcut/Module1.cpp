#include "partcut/Module1.h"

#include "segcore/copy/ChunkedCopy.h"
#include "segcore/files/FailureTrap.h"
#include "segcore/files/FileServices.h"
#include "segcore/naming/CheckedMath.h"
#include "segcore/naming/SegmentNaming.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/RuntimeFailure.h"

#include <algorithm>

namespace partcut {
namespace {

using namespace segcore;

// Writing a segment over the source would destroy it: refuse when any name the split will
// write is the source's own, or reaches the same file through another link.
void RefuseSourceAmongSegments(const std::string& path, const SegmentBase& base,
                               std::int16_t segments) {
    for (std::int16_t n = 1; n <= segments; ++n) {
        const std::string name = SegmentFileName(base, n);
        if (SameFile(name, path)) {
            throw RuntimeFailure("cannot write '" + name + "': it is the source '" + path +
                                 "' itself");
        }
    }
}

} // namespace

ResultCode SplitIntoSegments(const std::string& path, std::int32_t size, ProgressSink& progress,
                             EventPump& pump, std::int16_t& segmentCount) {
    return RunTrapped({"split", "of"}, [&](std::string& named) -> ResultCode {
        named = path;
        const bool found = FileExists(path);
        if (!found || path.empty()) {
            return 1;
        }
        if (size < 1) {
            return 2;
        }
        const SegmentBase base = DecomposePath(path);
        const std::int32_t length = FileLength(path);
        if (static_cast<double>(length) / static_cast<double>(size) > MaxSegments) {
            return 3;
        }
        // At most 999 by the test above; an empty source still makes one segment.
        const auto segments =
            static_cast<std::int16_t>(std::max<std::int32_t>(1, (length - 1) / size + 1));
        RefuseSourceAmongSegments(path, base, segments);

        OpenForReading(FirstFile, path);
        std::int32_t offset = 0;
        std::int16_t n = 1;
        for (;; n = CheckedAdd<std::int16_t>(n, 1)) {
            OpenForWriting(SecondFile, SegmentFileName(base, n));
            const std::int32_t count = std::min(CheckedSub(length, offset), size);
            ReserveSpace(SecondFile, count);
            CopyChunked(FirstFile, SecondFile, count, offset, length, progress, pump);
            CloseFile(SecondFile, pump);
            pump.Pump();
            if (offset == length) {
                break;
            }
        }
        CloseFile(FirstFile, pump);
        segmentCount = n;
        return 0;
    });
}

} // namespace partcut
