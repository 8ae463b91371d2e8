#include "partjoin/window/Form1.h"

#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/FileBytes.h"
#include "segcore/testing/FolderState.h"
#include "segcore/testing/RoutineTest.h"
#include "segcore/testing/SegmentSets.h"
#include "segqt/testing/WindowTest.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

class MergeWindowTest : public WindowTest<partjoin::Form1> {
protected:
    static QString Success(int segments) {
        return QStringLiteral("The process completed successfully.\n%1 file segments were merged.")
            .arg(segments);
    }

    QString Code() { return LabelText("Label3"); }
    void Merge(const std::string& path) {
        Box("Text1")->setText(Name(path));
        Click("Command1");
    }
};

TEST_F(MergeWindowTest, MergeShowsItsCodeAndMessage) {
    const Bytes source = MakeSet(dir, "film", Cut(Pattern(20000, 4), 5000));
    WriteFile(dir / "notes.txt", Pattern(3));
    const std::pair<std::string, const char*> cases[] = {
        {dir / "film.003", "0"},            // joined: four segments
        {dir / "film.001", "3"},            // film.src exists now
        {"", "1"},                          // an empty box
        {dir / "none.001", "1"},            // no such file
        {dir / "notes.txt", "2"},           // no notes.001
        {dir / std::string(300, 'n'), "4"}, // a name the system refuses
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        messages.shown.clear();
        Merge(path);
        EXPECT_EQ(Code(), code);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Kalvoro Merge");
        EXPECT_EQ(messages.shown[0].text, std::string(code) == "0" ? Success(4) : ErrorMessage);
    }
    EXPECT_EQ(ReadFile(dir / "film.src"), source);
    EXPECT_EQ(Find<QProgressBar>(form, "ProgressBar1")->value(), 100);
}

// "Merge" pressed while a merge runs, on the same set: the nested one finds base.src and shows
// 3, the first goes on to a whole base.src.
TEST_F(MergeWindowTest, NestedMergeOnTheSameSetShowsThreeAndTheFirstGoesOn) {
    const Bytes source = MakeSet(dir, "film", Cut(Pattern(120000, 4), 40000));
    Box("Text1")->setText(Name(dir / "film.001"));
    QTimer::singleShot(0, [&] { Click("Command1"); });
    Click("Command1");

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage);
    EXPECT_EQ(messages.shown[1].text, Success(3));
    EXPECT_EQ(Code(), "0");
    EXPECT_EQ(ReadFile(dir / "film.src"), source);
    EXPECT_FALSE(AnyFileNumberOpen());
}

// On another set the nested one cannot create its joined file as file 1 and fails; the first
// then fails at its next chunk.
TEST_F(MergeWindowTest, NestedMergeOnAnotherSetFailsAndSoDoesTheFirst) {
    MakeSet(dir, "film", Cut(Pattern(120000, 4), 40000));
    MakeSet(dir, "other", Cut(Pattern(20, 5), 10));
    Box("Text1")->setText(Name(dir / "film.001"));
    QStringList codes;
    QTimer::singleShot(0, [&] {
        Box("Text1")->setText(Name(dir / "other.001"));
        Click("Command1");
        codes << Code();
    });
    Click("Command1");
    codes << Code();

    EXPECT_EQ(codes, QStringList({"4", "4"}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage);
    EXPECT_EQ(messages.shown[1].text, ErrorMessage);
    EXPECT_FALSE(fs::exists(dir.Path() / "other.src"));
    EXPECT_FALSE(AnyFileNumberOpen());
}

// "Merge" pressed again on another set once the first merge has moved its last chunk, at every
// pump from the one right after it to the very last: the nested one cannot create its joined
// file as file 1 and fails; the first, with nothing left to move, ends as it would have, with
// 0, its segment count and its joined file flushed although the nested close-all closed it. A
// flush that fails after the nested close-all still reaches the first as 4, with its reason.
TEST_F(MergeWindowTest, NestedMergeAfterTheLastChunkLetsTheFirstEndAsItWouldHave) {
    const Bytes source = MakeSet(dir, "film", Cut(Pattern(120000, 4), 40000));
    MakeSet(dir, "other", Cut(Pattern(20, 5), 10));
    const bool queued = segcore::FaultSeam::FlushQueueGranted();
    const auto flushKind =
        queued ? segcore::SystemCall::FlushSubmit : segcore::SystemCall::Fdatasync;
    const long flushes = queued ? 1 + 1 : 1; // the joined file, and its folder's
    int lastChunk = 0;
    auto* bar = Find<QProgressBar>(form, "ProgressBar1");
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        if (v == 100) {
            lastChunk = pump.Calls(); // the pump right after the last chunk came first
        }
    });
    Merge(dir / "film.001");
    ASSERT_EQ(Code(), "0");
    fs::remove(dir.Path() / "film.src");
    const int pumps = pump.Calls();
    ASSERT_GT(lastChunk, 0);
    ASSERT_GT(pumps, lastChunk);

    for (int k = lastChunk; k <= pumps; ++k) {
        for (const bool failing : {false, true}) {
            if (failing && k != lastChunk) {
                continue; // only before the last close is a flush still to come
            }
            SCOPED_TRACE("nested at pump " + std::to_string(k) +
                         (failing ? ", a flush fails" : ""));
            partjoin::Form1* window = nullptr;
            QStringList codes;
            TestPump nesting(k, [&] {
                Find<QLineEdit>(*window, "Text1")->setText(Name(dir / "other.001"));
                Find<QPushButton>(*window, "Command1")->click();
                codes << Find<QLabel>(*window, "Label3")->text();
            });
            partjoin::Form1 shown{dialog, messages, nesting};
            window = &shown;
            Find<QLineEdit>(shown, "Text1")->setText(Name(dir / "film.001"));
            messages.shown.clear();
            if (failing) {
                segcore::FaultSeam::FailCall(1, EIO,
                                             queued ? segcore::SystemCall::FlushDone
                                                    : segcore::SystemCall::Fdatasync);
            } else {
                segcore::FaultSeam::FailCall(0, 0, flushKind);
            }
            QTest::mouseClick(Find<QPushButton>(shown, "Command1"), Qt::LeftButton);
            const long counted = segcore::FaultSeam::Calls();
            segcore::FaultSeam::Reset();
            codes << Find<QLabel>(shown, "Label3")->text();

            EXPECT_EQ(codes, QStringList({"4", failing ? "4" : "0"}));
            ASSERT_EQ(messages.shown.size(), 2u);
            EXPECT_EQ(messages.shown[0].text, ErrorMessage) << "the nested merge";
            EXPECT_EQ(messages.shown[1].text, failing ? ErrorMessage : Success(3));
            if (failing) {
                ExpectReasonWithin(dir.Path(), EIO); // the joined file's flush or its folder's
            } else {
                EXPECT_EQ(counted, flushes) << "the joined file flushed";
                EXPECT_EQ(ReadFile(dir / "film.src"), source);
            }
            EXPECT_FALSE(fs::exists(dir.Path() / "other.src"));
            EXPECT_FALSE(AnyFileNumberOpen());
            fs::remove(dir.Path() / "film.src");
        }
    }
}

} // namespace
