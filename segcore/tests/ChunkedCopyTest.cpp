#include "segcore/copy/ChunkedCopy.h"

#include "segcore/report/RuntimeFailure.h"
#include "segcore/testing/fixtures/TestFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace segcore;
using namespace segcore::testing;

// Logs every pump ('P') and report ('R'), and the running total seen at each report,
// from which the chunk sizes follow.
struct Recorder : ProgressSink, EventPump {
    const std::int32_t* done = nullptr;
    std::string events;
    std::vector<std::int32_t> doneAtReport;
    std::vector<int> percents;

    void Report(int percent) override {
        events += 'R';
        doneAtReport.push_back(*done);
        percents.push_back(percent);
    }
    void Pump() override { events += 'P'; }

    std::vector<std::int32_t> Chunks(std::int32_t start) const {
        std::vector<std::int32_t> chunks;
        for (std::int32_t d : doneAtReport) {
            chunks.push_back(d - start);
            start = d;
        }
        return chunks;
    }
};

class ChunkedCopyTest : public ::testing::Test {
protected:
    void SetUp() override { recorder.done = &done; }
    void TearDown() override { CloseAllFiles(); }

    void OpenPair(const Bytes& content) {
        WriteFile(dir / "in", content);
        OpenForReading(FirstFile, dir / "in");
        OpenForWriting(SecondFile, dir / "out");
    }

    TempDir dir;
    std::int32_t done = 0;
    Recorder recorder;
};

std::vector<std::int32_t> Repeat(std::vector<std::int32_t> head, std::int32_t chunk, int times) {
    head.insert(head.end(), static_cast<std::size_t>(times), chunk);
    return head;
}

struct LadderCase {
    std::int32_t count;
    std::vector<std::int32_t> chunks;
};
void PrintTo(const LadderCase& c, std::ostream* os) {
    *os << c.count << " bytes";
}

class LadderTest : public ChunkedCopyTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LadderTest, MovesExactChunkSequenceWithOneReportAndTwoPumpsEach) {
    const auto& c = GetParam();
    const Bytes content = Pattern(static_cast<std::size_t>(c.count));
    OpenPair(content);

    CopyChunked(FirstFile, SecondFile, c.count, done, c.count, recorder, recorder);
    CloseFile(FirstFile);
    CloseFile(SecondFile);

    EXPECT_EQ(recorder.Chunks(0), c.chunks);
    std::string perChunk;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        perChunk += "PRP";
    }
    EXPECT_EQ(recorder.events, perChunk);
    EXPECT_EQ(done, c.count);
    EXPECT_TRUE(std::is_sorted(recorder.percents.begin(), recorder.percents.end()));
    if (c.count > 0) {
        EXPECT_EQ(recorder.percents.back(), 100);
    }
    EXPECT_EQ(ReadFile(dir / "out"), content);
}

const std::vector<std::int32_t> Tail{25, 25, 25, 5, 5, 5, 5, 1, 1, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Counts, LadderTest,
    ::testing::Values(LadderCase{12000, {12000}}, LadderCase{12001, {12000, 1}},
                      LadderCase{25000, {12000, 12000, 500, 500}},
                      LadderCase{11999,
                                 [] {
                                     auto v = Repeat({6000, 3000, 1500, 500, 500}, 100, 4);
                                     v.insert(v.end(), Tail.begin(), Tail.end());
                                     return v;
                                 }()},
                      LadderCase{1499,
                                 [] {
                                     auto v = Repeat({500, 500}, 100, 4);
                                     v.insert(v.end(), Tail.begin(), Tail.end());
                                     return v;
                                 }()},
                      LadderCase{4, {1, 1, 1, 1}}, LadderCase{0, {}}),
    [](const auto& info) { return "of_" + std::to_string(info.param.count); });

TEST_F(ChunkedCopyTest, PercentageIsOfTheWholeOperationAcrossCalls) {
    const Bytes content = Pattern(30000);
    OpenPair(content);

    CopyChunked(FirstFile, SecondFile, 10000, done, 30000, recorder, recorder);
    EXPECT_EQ(recorder.percents.back(), 33);
    CopyChunked(FirstFile, SecondFile, 20000, done, 30000, recorder, recorder);
    CloseFile(FirstFile);
    CloseFile(SecondFile);

    EXPECT_EQ(done, 30000);
    EXPECT_EQ(recorder.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(recorder.percents.begin(), recorder.percents.end()));
    EXPECT_EQ(ReadFile(dir / "out"), content);
}

TEST_F(ChunkedCopyTest, RefusesToMovePastTotal) {
    OpenPair(Pattern(100));
    done = 50;
    EXPECT_THROW(CopyChunked(FirstFile, SecondFile, 51, done, 100, recorder, recorder),
                 RuntimeFailure);
    EXPECT_THROW(CopyChunked(FirstFile, SecondFile, -1, done, 100, recorder, recorder),
                 RuntimeFailure);
    EXPECT_EQ(recorder.events, "");
}

TEST_F(ChunkedCopyTest, SourceEndingEarlyIsAFailure) {
    OpenPair(Pattern(100));
    EXPECT_THROW(CopyChunked(FirstFile, SecondFile, 101, done, 101, recorder, recorder),
                 RuntimeFailure);
}

} // namespace
