#include "partjoin/window/Form1.h"

#include "segcore/testing/fixtures/FileBytes.h"
#include "segcore/testing/fixtures/FolderState.h"
#include "segcore/testing/fixtures/SegmentSets.h"
#include "segqt/testing/WindowTest.h"

#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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

// On another set the nested one cannot create its joined file as file 1 and fails; the first
// then fails at its next chunk; each says so in the user's words.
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
    testing::internal::CaptureStderr();
    Click("Command1");
    codes << Code();
    const std::string me = program_invocation_short_name;
    const std::string other = dir / "other.src";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              me + ": cannot start a merge into '" + other +
                  "' while another merge is under way\n" + me +
                  ": the merge was interrupted by another merge into '" + other + "'\n");

    EXPECT_EQ(codes, QStringList({"4", "4"}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage);
    EXPECT_EQ(messages.shown[1].text, ErrorMessage);
    EXPECT_FALSE(fs::exists(dir.Path() / "other.src"));
    EXPECT_FALSE(AnyFileNumberOpen());
}

} // namespace
