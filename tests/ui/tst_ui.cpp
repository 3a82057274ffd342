#include "common/MessageBoxProbe.h"
#include "ui/Interaction.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCursor>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;
using namespace kv::test;

namespace {

Qt::CursorShape overrideShape()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

TEST(MessageBoxPrompterTest, EachMessageShowsItsCaptionTextAndIcon)
{
    const struct {
        const char* name;
        void (Prompter::*show)(const QString&, const QString&);
        QMessageBox::Icon icon;
    } cases[] = {
        {"inform", &Prompter::inform, QMessageBox::Information},
        {"warn", &Prompter::warn, QMessageBox::Warning},
        {"error", &Prompter::error, QMessageBox::Critical},
    };
    MessageBoxPrompter prompter;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto seen = pressEnterOnNextMessageBox();
        (prompter.*test.show)(QStringLiteral("提示"), QStringLiteral("保存成功！"));
        ASSERT_TRUE(seen->seen);
        EXPECT_EQ(seen->caption, QStringLiteral("提示"));
        EXPECT_EQ(seen->text, QStringLiteral("保存成功！"));
        EXPECT_EQ(seen->icon, test.icon);
    }
}

TEST(MessageBoxPrompterTest, EnterGivesThePreselectedAnswer)
{
    const struct {
        const char* name;
        MessageBoxPrompter::Preselected preselected;
        QMessageBox::StandardButton button;
        bool answer;
    } cases[] = {
        {"Yes first", MessageBoxPrompter::Preselected::Yes, QMessageBox::Yes, true},
        {"No first", MessageBoxPrompter::Preselected::No, QMessageBox::No, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MessageBoxPrompter prompter(test.preselected);
        const auto seen = pressEnterOnNextMessageBox();
        EXPECT_EQ(prompter.askYesNo(QStringLiteral("确认"), QStringLiteral("断开连接吗？")), test.answer);
        ASSERT_TRUE(seen->seen);
        EXPECT_EQ(seen->preselected, test.button);
        EXPECT_EQ(seen->icon, QMessageBox::Question);
        EXPECT_EQ(seen->caption, QStringLiteral("确认"));
    }
}

TEST(WaitCursorTest, TheHourglassLastsAsLongAsTheWorkEvenWhenItThrows)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(withWaitCursor([] { return overrideShape(); }), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_THROW(withWaitCursor([]() -> int { throw std::runtime_error("disk full"); }), std::runtime_error);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    {
        WaitCursor outer;
        withWaitCursor([] { return 0; });
        EXPECT_EQ(overrideShape(), Qt::WaitCursor) << "an inner scope leaves the outer hourglass";
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
