#include "partcut/window/Form1.h"
#include "partjoin/window/Form1.h"
#include "segqt/testing/WindowTest.h"

#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace segqt::testing;

// What the shared behaviours need to know of each program's window.
struct SplitterTraits {
    using Form = partcut::Form1;
    static constexpr const char* CodeLabel = "Label4";
};
struct MergeTraits {
    using Form = partjoin::Form1;
    static constexpr const char* CodeLabel = "Label3";
};

template <typename Traits> class WindowBehaviourTest : public WindowTest<typename Traits::Form> {
protected:
    QAccessibleInterface* Accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }
};

using Programs = ::testing::Types<SplitterTraits, MergeTraits>;
TYPED_TEST_SUITE(WindowBehaviourTest, Programs);

TYPED_TEST(WindowBehaviourTest, ScreenReaderSeesAWindow) {
    QAccessibleInterface* window = this->Accessible(&this->form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), this->form.windowTitle());
}

// The code is the only way to tell failures apart, so a screen reader hears it with its
// caption. (That the reader is told of each change is seen on the real bus.)
TYPED_TEST(WindowBehaviourTest, ScreenReaderHearsTheCode) {
    auto* code = this->template Find<QLabel>(TypeParam::CodeLabel);
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code:");
    this->Click("Command1"); // the empty path
    EXPECT_EQ(code->text(), "1");
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code: 1");
    this->form.Form_Load();
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code:");
}

} // namespace
