// A text box that stops at its column's width says so, once per slip, naming the field and the
// width, and keeps the head it took: grid cells, record editors and pasted text alike.
#include "grids/GridTestSupport.h"
#include "grids/TestWindows.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/EditorBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Builds three kinds of bounded boxes: the Name cell editor of a cell-editing grid over a sample
// packet, the partner record dialog's fields, and two plain line edits on a form, bounded by
// boundText.
class TextWidthTest : public GridSessionTest {
protected:
    void SetUp() override
    {
        GridSessionTest::SetUp();
        rows.loadPacket(samplePacket(3));   // its texts are 50 wide
        // Column 1 is Name, the 50-wide text that cellEditor opens.
        grid.setColumns({{QStringLiteral("Code"), QStringLiteral("单号"), 80}, {QStringLiteral("Name"), QStringLiteral("名称"), 120}});
        grid.setDataset(&rows);
        grid.setCellEditing(true);
        grid.show();
        partner.setEditAutId(-1);
        partner.show();

        // A window's own box beside its label in a grid, the way most entry forms lay them out.
        auto* layout = new QGridLayout(&form);
        layout->addWidget(new QLabel(QStringLiteral("备注:"), &form), 0, 0);
        layout->addWidget(remark, 0, 1);
        // Given no name, this box is named in the refusal by the label beside it, as 备注 without
        // the colon, as the cases below expect.
        boundText(*remark, 5);
        // This validator accepts digits only. It lets a case check that a key refused while there
        // is room produces no message.
        digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), digits));
        layout->addWidget(digits, 1, 1);
        // Given a name explicitly, so no label is needed.
        boundText(*digits, 5, QStringLiteral("人数"));
    }

    // Opens the editor on column 1 of the given row. qobject_cast gives nullptr if the editor is
    // not a QLineEdit, which the case loop asserts against.
    QLineEdit* cellEditor(int row)
    {
        const QModelIndex cell = grid.view()->model()->index(row, 1);
        grid.view()->edit(cell);
        return qobject_cast<QLineEdit*>(grid.view()->indexWidget(cell));
    }

    // Reads the width from the dataset's field definition, so the expectations follow whatever
    // width the partner table declares.
    int partnerWidth(const char* field) const
    {
        const ClientDataset& record = partner.dataset();
        return record.fieldDef(record.fieldIndex(QString::fromLatin1(field))).width;
    }

    // rows is declared before grid, so it is destroyed after grid, and the grid never outlives the
    // dataset it was given. remark and digits are children of form and are deleted with it.
    ClientDataset rows;
    DataGrid grid;
    TestPartnerDialog partner{client.session, client.dm};
    QWidget form;
    QLineEdit* remark = new QLineEdit(&form);
    QLineEdit* digits = new QLineEdit(&form);
};

// Goes through the system clipboard and Ctrl+V, so the box receives the text the way a user's
// paste delivers it.
void paste(QLineEdit& editor, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
}

TEST_F(TextWidthTest, ABoxPastItsWidthSaysSoOnceAndKeepsTheHead)
{
    // 160 characters, longer than every width used here, as the assertions below require.
    const QString letters = QStringLiteral("abcdefghij").repeated(16);   // 160 characters
    const QString words = QStringLiteral("甲乙丙丁戊己庚辛壬癸").repeated(16);
    const int nameWidth = partnerWidth("VCName");
    const int codeWidth = partnerWidth("VCID");
    ASSERT_GT(nameWidth, 0);
    ASSERT_LT(nameWidth, letters.size());
    ASSERT_LT(codeWidth, letters.size());
    // The message template takes the field's name and then the width.
    const QString tooLong = message("9435");
    enum class Input { Typed, Composed, Pasted };
    const struct {
        const char* intent;
        std::function<QLineEdit*()> box;
        Input input;
        // Case 4 shows how before counts. With P already in place, the kept text is P followed by
        // codeWidth − 1 letters, which is codeWidth characters in all.
        QString before;   // already in the box, the cursor after it
        QString text;
        QString kept;
        QString said;     // empty: nothing
    } cases[] = {
        {"a grid cell typed into", [this] { return cellEditor(1); }, Input::Typed, {}, letters, letters.left(50),
         tooLong.arg(QStringLiteral("名称")).arg(50)},
        {"a grid cell pasted into", [this] { return cellEditor(2); }, Input::Pasted, {}, words, words.left(50),
         tooLong.arg(QStringLiteral("名称")).arg(50)},
        {"a record editor's field typed into through the input method", [this] { return partner.name; },
         Input::Composed, {}, words, words.left(nameWidth), tooLong.arg(QStringLiteral("名称")).arg(nameWidth)},
        {"a record editor's field pasted behind its text", [this] { return partner.code; }, Input::Pasted,
         QStringLiteral("P"), letters, u'P' + letters.left(codeWidth - 1), tooLong.arg(QStringLiteral("编号")).arg(codeWidth)},
        {"a window's box named by the label beside it", [this] { return remark; }, Input::Pasted, {},
         QStringLiteral("一二三四五六"), QStringLiteral("一二三四五"), tooLong.arg(QStringLiteral("备注")).arg(5)},
        {"a text within its width", [this] { return partner.name; }, Input::Typed, {}, letters.left(nameWidth),
         letters.left(nameWidth), {}},
        {"a key the box's own rule refuses while there is room", [this] { return digits; }, Input::Typed, {},
         QStringLiteral("12a"), QStringLiteral("12"), {}},
    };
    // Each case checks only the messages added since it began, so cases do not see each other's
    // messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intent);
        QLineEdit* box = c.box();
        ASSERT_NE(box, nullptr);
        // Setting the text leaves the cursor at its end, so typed or pasted text goes after it.
        box->setText(c.before);
        const qsizetype before = messages().size();
        if (c.input == Input::Typed)
            QTest::keyClicks(box, c.text);
        else if (c.input == Input::Composed)
            typeText(box, c.text);
        else
            paste(*box, c.text);
        // Lets anything the box posts in response to the input, such as its message, happen before
        // the checks.
        QApplication::processEvents();
        EXPECT_EQ(box->text(), c.kept);
        // A slip gives exactly one message, and a text that fits gives none.
        EXPECT_EQ(messages().mid(before), c.said.isEmpty() ? QStringList() : QStringList{c.said});
    }
}

// The head a cell kept is what its row takes; the next slip is said again.
TEST_F(TextWidthTest, ACellKeepsTheHeadItTookAndEachSlipIsSaid)
{
    // 60 characters, 10 more than the 50-wide Name column.
    const QString letters(60, u'x');
    QLineEdit* cell = cellEditor(0);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, letters);
    QApplication::processEvents();
    // Return commits the editor, so the cut text must be what the row holds.
    QTest::keyClick(cell, Qt::Key_Return);
    rows.first();
    EXPECT_EQ(rows.field(QStringLiteral("Name")).asString(), letters.left(50));

    // The sixth letter is refused, giving the first 备注 message. The single g that follows is a new
    // slip and is reported again, so the three messages are the cell's and then two for the box.
    QTest::keyClicks(remark, QStringLiteral("abcdef"));
    QApplication::processEvents();
    QTest::keyClicks(remark, QStringLiteral("g"));
    QApplication::processEvents();
    EXPECT_EQ(remark->text(), QStringLiteral("abcde"));
    const QString said = message("9435").arg(QStringLiteral("名称")).arg(50);
    const QString saidAgain = message("9435").arg(QStringLiteral("备注")).arg(5);
    EXPECT_EQ(messages(), (QStringList{said, saidAgain, saidAgain}));
}

} // namespace
