// The row at the foot of every dialog: where each button stands, what the two own buttons do, and
// that Enter on them does not confirm behind the operator's back.
#include "client/ClientTestSupport.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/UFrmBase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The names of the row's items from left to right; the stretch is "|".
QStringList rowNames(const QHBoxLayout& row)
{
    QStringList names;
    for (int i = 0; i < row.count(); ++i) {
        QLayoutItem* item = row.itemAt(i);
        names << (item->widget() ? item->widget()->objectName() : QStringLiteral("|"));
    }
    return names;
}

struct Dialog : TFrmBase {
    Dialog()
        : buttons(*this, [this] { ++confirmed; }, okText(QStringLiteral("保存")), closeText(QStringLiteral("取消")))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(named(new QLabel(QStringLiteral("内容"), this), "Label1"));
        layout->addLayout(buttons.row());
    }

    int confirmed = 0;
    DialogButtons buttons;
};

} // namespace

TEST(DialogButtons, OwnButtonsRightExtraButtonsWhereTheyAreAsked)
{
    Dialog dialog;
    dialog.buttons.addLeft(namedButton("btnNew", QStringLiteral("新增"), &dialog));
    dialog.buttons.addLeft(named(new QLabel(&dialog), "lblMemo"), 1);
    dialog.buttons.addBeforeOk(namedButton("btnField", QStringLiteral("显示列"), &dialog));
    QPushButton* print = namedButton("btnPrint", QStringLiteral("打印"), &dialog);
    dialog.buttons.addBeforeClose(print);

    EXPECT_EQ(rowNames(*dialog.buttons.row()),
              (QStringList{"btnNew", "lblMemo", "|", "btnField", "btnOK", "btnPrint", "btnClose"}));
    EXPECT_EQ(dialog.buttons.row()->stretch(1), 1);
    EXPECT_EQ(dialog.buttons.ok()->text(), QStringLiteral("保存"));
    EXPECT_EQ(dialog.buttons.close()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")), dialog.buttons.ok());
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnClose")), dialog.buttons.close());
    // A button made after the two is reached between them with Tab, as it stands.
    EXPECT_EQ(dialog.buttons.ok()->nextInFocusChain(), print);
    EXPECT_EQ(print->nextInFocusChain(), dialog.buttons.close());
}

TEST(DialogButtons, OkConfirmsCloseRejectsAndEnterPressesNeither)
{
    test::ClientSession client;   // a shown window takes its captions from the session's files
    Dialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    for (QPushButton* button : {dialog.buttons.ok(), dialog.buttons.close()}) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
    }
    EXPECT_EQ(dialog.confirmed, 0);
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.buttons.ok(), Qt::LeftButton);
    EXPECT_EQ(dialog.confirmed, 1);
    EXPECT_TRUE(dialog.isVisible()) << "confirming is the dialog's own business";

    QTest::mouseClick(dialog.buttons.close(), Qt::LeftButton);
    EXPECT_EQ(dialog.confirmed, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
