// The template designer with the mouse and the keys: an item is chosen by a click in the
// preview, moved by dragging it or by the arrow keys, resized by its handles and removed with
// Delete; a band goes only when the user agrees, and the last change can be undone.
#include "client/ClientTestSupport.h"
#include "framework/printing/TemplateDesigner.h"
#include "report/template/TemplatePreview.h"

#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

using Selection = TemplateDesigner::Selection;

constexpr double Margin = 10;   // the page's margins, where the title band begins

PrintTemplate oneTitle()
{
    PrintTemplate result;
    result.page.size = QStringLiteral("custom");
    result.page.width = 80;
    result.page.height = 80;
    TemplateBand& title = result.addBand(BandKind::Title);
    title.height = 30;
    title.items.push_back(TemplateItem::makeText(QRectF(10, 10, 20, 5), QStringLiteral("标题")));
    title.items.push_back(TemplateItem::makeLine(QPointF(0, 25), QPointF(40, 25)));
    return result;
}

class DesignerMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.now = QDateTime(QDate(2024, 3, 5), QTime(21, 0));
        designer = std::make_unique<TemplateDesigner>(client.session, folder.filePath(QStringLiteral("t.kvt")), oneTitle(), data);
        designer->resize(1200, 800);
        designer->show();
    }

    QWidget& canvas() const { return *designer->preview().canvas(); }
    // A point of the first page, in millimetres from its corner.
    QPoint at(double x, double y) const { return designer->preview().canvasPoint(QPointF(x, y)); }
    QRectF box(int item = 0) const { return designer->printTemplate().band(BandKind::Title)->items.at(size_t(item)).box; }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(&canvas(), (from + to) / 2);
        QTest::mouseMove(&canvas(), to);
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, to);
    }

    ClientSession client;
    QTemporaryDir folder;
    ReportData data;
    std::unique_ptr<TemplateDesigner> designer;
};

} // namespace

TEST_F(DesignerMouse, AClickChoosesADragMovesAndTheHandlesResizeWithOneUndo)
{
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(Margin + 20, Margin + 12.5));
    EXPECT_EQ(designer->selection(), (Selection{Selection::Kind::Item, BandKind::Title, 0}));

    drag(at(Margin + 20, Margin + 12.5), at(Margin + 25, Margin + 14.5));
    EXPECT_EQ(box(), QRectF(15, 12, 20, 5));
    EXPECT_TRUE(designer->isModified());

    drag(at(Margin + 35, Margin + 17), at(Margin + 39, Margin + 18));   // the bottom-right handle
    EXPECT_EQ(box(), QRectF(15, 12, 24, 6));

    designer->undo();
    EXPECT_EQ(box(), QRectF(15, 12, 20, 5)) << "one step back";
    EXPECT_FALSE(designer->canUndo());
    designer->undo();
    EXPECT_EQ(box(), QRectF(15, 12, 20, 5)) << "only one level";

    // A line is caught near it and moved whole.
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(Margin + 20, Margin + 25.3));
    EXPECT_EQ(designer->selection(), (Selection{Selection::Kind::Item, BandKind::Title, 1}));
    drag(at(Margin + 20, Margin + 25), at(Margin + 20, Margin + 27));
    const TemplateItem& line = designer->printTemplate().band(BandKind::Title)->items.at(1);
    EXPECT_EQ(line.from, QPointF(0, 27));
    EXPECT_EQ(line.to, QPointF(40, 27));
}

// Closing asks to save only a template that differs from the stored one: a change undone is none.
TEST_F(DesignerMouse, AChangeUndoneLeavesNothingToSave)
{
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(Margin + 20, Margin + 12.5));
    drag(at(Margin + 20, Margin + 12.5), at(Margin + 25, Margin + 14.5));
    EXPECT_TRUE(designer->isModified());
    designer->undo();
    EXPECT_FALSE(designer->isModified());
}

// A value typed into a box key by key is one change: undo puts back what the box held before the
// typing (not its first key), so the window then closes without asking to save. A box typed after
// it is a step of its own.
TEST_F(DesignerMouse, WhatIsTypedIntoOneBoxIsOneStepToUndo)
{
    const auto margins = [this] { return designer->printTemplate().page.margins; };
    designer->select({});
    auto& left = child<QDoubleSpinBox>(*designer, "propMarginLeft");
    left.setFocus();
    left.selectAll();
    QTest::keyClicks(&left, "15");
    EXPECT_EQ(margins().left(), 15);
    designer->undo();
    EXPECT_EQ(margins().left(), Margin);
    EXPECT_FALSE(designer->isModified());

    designer->select({});
    auto& newLeft = child<QDoubleSpinBox>(*designer, "propMarginLeft");
    newLeft.setFocus();
    newLeft.selectAll();
    QTest::keyClicks(&newLeft, "15");
    QTest::keyClick(&newLeft, Qt::Key_Tab);
    auto& top = child<QDoubleSpinBox>(*designer, "propMarginTop");
    top.setFocus();
    top.selectAll();
    QTest::keyClicks(&top, "20");
    designer->undo();
    EXPECT_EQ(margins(), QMarginsF(15, Margin, Margin, Margin)) << "the top box's typing only";

    designer->select({Selection::Kind::Item, BandKind::Title, 0});
    auto& text = child<QPlainTextEdit>(*designer, "propText");
    text.setFocus();
    QTest::keyClicks(&text, "abc");
    designer->undo();
    EXPECT_EQ(designer->printTemplate().band(BandKind::Title)->items.front().text, QStringLiteral("标题"));

    designer->undo();   // one level only: the left margin's 15 stays, and is what the window asks to save
    EXPECT_EQ(margins().left(), 15);
    client.ui.prompter->answers = {false};
    designer->close();
    EXPECT_EQ(client.ui.prompter->questions().size(), 1);
}

TEST_F(DesignerMouse, ArrowsNudgeByHalfAMillimetreAndDeleteRemovesTheItem)
{
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(Margin + 20, Margin + 12.5));
    QTest::keyClick(&canvas(), Qt::Key_Right);
    QTest::keyClick(&canvas(), Qt::Key_Right);
    QTest::keyClick(&canvas(), Qt::Key_Up);
    EXPECT_EQ(box(), QRectF(11, 9.5, 20, 5));

    QTest::keyClick(&canvas(), Qt::Key_Delete);
    EXPECT_EQ(designer->printTemplate().band(BandKind::Title)->items.size(), 1u);
    designer->undo();
    EXPECT_EQ(designer->printTemplate().band(BandKind::Title)->items.size(), 2u);
}

TEST_F(DesignerMouse, ABandGoesOnlyWhenTheUserAgrees)
{
    designer->select({Selection::Kind::Band, BandKind::Title, -1});
    client.ui.prompter->answers = {false, true};

    designer->removeSelected();
    EXPECT_NE(designer->printTemplate().band(BandKind::Title), nullptr);
    designer->removeSelected();
    EXPECT_EQ(designer->printTemplate().band(BandKind::Title), nullptr);
    EXPECT_EQ(client.ui.prompter->questions(),
              QStringList(2, client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("9353"))));
}
