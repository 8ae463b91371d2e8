#include "partjoin/window/Form1.h"

#include "segcore/testing/fixtures/FileBytes.h"
#include "segcore/testing/fixtures/FolderState.h"
#include "segcore/testing/fixtures/SegmentSets.h"
#include "segqt/testing/TestPump.h"
#include "segqt/testing/WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>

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

// "Merge" pressed while a merge runs: the nested merge fails, on another set because it cannot
// create its joined file as file 1, on a set over 2 GiB before it opens any; the first then
// fails at its next chunk as interrupted by it. Each says so in the user's words.
TEST_F(MergeWindowTest, NestedMergeOnAnotherSetFailsAndSoDoesTheFirst) {
    struct Nested {
        const char* what;
        const char* base; // of the nested merge's set
        bool opens;       // whether it gets as far as its open
    };
    const Nested rows[] = {{"another set", "other", true}, {"a set over 2 GiB", "big", false}};
    MakeSet(dir, "other", Cut(Pattern(20, 5), 10));
    for (const char* name : {"big.001", "big.002"}) {
        WriteFile(dir / name, {});
        ASSERT_EQ(::truncate((dir / name).c_str(), off_t{3} << 29), 0);
    }
    const std::string me = program_invocation_short_name;
    for (const Nested& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dir.Path() / "film.src");
        MakeSet(dir, "film", Cut(Pattern(120000, 4), 40000));
        const std::string first = std::string(row.base) + ".001";
        const std::string other = dir / (std::string(row.base) + ".src");
        const std::string nested =
            row.opens
                ? "cannot start a merge into '" + other + "' while another merge is under way"
                : "cannot join '" + (dir / first) + "': its set holds more than 2147483647 bytes";
        messages.shown.clear();
        // A window of its own, whose first pump is the first run's: the press is not left to
        // the pump's interval.
        partjoin::Form1* window = nullptr;
        QStringList codes;
        TestPump nesting(1, [&] {
            Find<QLineEdit>(*window, "Text1")->setText(Name(dir / first));
            Button(*window, "Command1")->click();
            codes << Find<QLabel>(*window, "Label3")->text();
        });
        partjoin::Form1 shown{dialog, messages, nesting};
        window = &shown;
        Find<QLineEdit>(shown, "Text1")->setText(Name(dir / "film.001"));
        testing::internal::CaptureStderr();
        Button(shown, "Command1")->click();
        codes << Find<QLabel>(shown, "Label3")->text();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  me + ": " + nested + "\n" + me +
                      ": the merge was interrupted by another merge into '" + other + "'\n");

        EXPECT_EQ(codes, QStringList({"4", "4"}));
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[0].text, ErrorMessage);
        EXPECT_EQ(messages.shown[1].text, ErrorMessage);
        EXPECT_FALSE(fs::exists(other));
        EXPECT_FALSE(AnyFileNumberOpen());
    }
}

} // namespace
