#include "common/MessageBoxProbe.h"
#include "ui/ChineseDesktop.h"
#include "ui/ChineseFileDialog.h"
#include "ui/Interaction.h"
#include "ui/Skin.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeView>
#include <QStyle>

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

TEST(MessageBoxPrompterTest, ItSaysWhileABoxIsOpen)
{
    MessageBoxPrompter prompter;
    bool showingWhileOpen = false;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        showingWhileOpen = prompter.isShowing();
        poll->deleteLater();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
    EXPECT_FALSE(prompter.isShowing());

    prompter.inform(QStringLiteral("提示"), QStringLiteral("保存成功！"));

    EXPECT_TRUE(showingWhileOpen);
    EXPECT_FALSE(prompter.isShowing());
}

// Button texts and dates are Chinese whatever the machine's language.
TEST(ChineseDesktopTest, QtsOwnButtonsAndDatesAreChinese)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(installChineseDesktop(*qApp)) << "Qt's Chinese translations (qt6-translations-l10n) are missing";

    const struct {
        QMessageBox::StandardButton button;
        const char16_t* text;
    } buttons[] = {
        {QMessageBox::Ok, u"确定"}, {QMessageBox::Cancel, u"取消"}, {QMessageBox::Yes, u"是"}, {QMessageBox::No, u"否"}};
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("确定要退出系统吗？"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.button);
        EXPECT_TRUE(box.button(expected.button)->text().startsWith(QString::fromUtf16(expected.text)))
            << box.button(expected.button)->text().toStdString();
    }
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().toString(QDate(2024, 5, 6), QStringLiteral("MMMM")), QStringLiteral("五月"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), programIcon().pixmap(32).toImage());
}

// The file dialog's kind and time columns come from texts Qt's Chinese translation lacks and from
// the machine's locale; the dialogs of the programs show them in Chinese.
TEST(ChineseDesktopTest, TheFileDialogListsKindAndTimeInChinese)
{
    ASSERT_TRUE(installChineseDesktop(*qApp));
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("BackUp")));
    QFile backup(folder.filePath(QStringLiteral("演示.cbt")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(QByteArray(2048, 'x'));
    backup.close();
    const QDateTime written = QFileInfo(backup).lastModified();

    QFileDialog dialog(nullptr, QStringLiteral("选择备份文件"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    useChineseFileColumns(dialog);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* rows = list->model();
    const auto rowNamed = [&](const QString& name) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < rows->rowCount(root); ++row) {
            if (rows->index(row, 0, root).data().toString() == name)
                return row;
        }
        return -1;
    };
    QTRY_VERIFY(rowNamed(QStringLiteral("演示.cbt")) >= 0 && rowNamed(QStringLiteral("BackUp")) >= 0);

    const QModelIndex root = list->rootIndex();
    const int file = rowNamed(QStringLiteral("演示.cbt"));
    const int subfolder = rowNamed(QStringLiteral("BackUp"));
    EXPECT_EQ(rows->index(file, 2, root).data().toString(), QStringLiteral("cbt 文件"));
    EXPECT_EQ(rows->index(subfolder, 2, root).data().toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(rows->index(file, 3, root).data().toString(), written.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(rows->index(file, 1, root).data().toString(), QStringLiteral("2.0 kB"));
    EXPECT_EQ(rows->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
}

TEST(ChineseDesktopTest, DialogFramesHaveOnlyACloseButtonAndTitlesFit)
{
    QDialog dialog;
    useDialogFrame(dialog);
    dialog.setWindowTitle(QStringLiteral("一个很长的标题，窗口原来的宽度放不下它的全部文字"));
    dialog.resize(120, 80);

    fitTitle(dialog);

    EXPECT_TRUE(dialog.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_GT(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()));
    const int fitted = dialog.width();
    dialog.resize(fitted + 200, 80);
    fitTitle(dialog);
    EXPECT_EQ(dialog.width(), fitted + 200) << "a window wide enough keeps its width";
}

TEST(SkinTest, TheSkinReplacesTheLookAndSwitchingOffBringsTheDesktopsBack)
{
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();

    applySkin(*qApp, true);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_NE(QApplication::palette().color(QPalette::Window), palette.color(QPalette::Window));

    applySkin(*qApp, false);
    EXPECT_EQ(QApplication::style()->name(), style);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.color(QPalette::Window));
}
