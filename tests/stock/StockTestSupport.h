#pragma once
// A session of branch 总店 on a real server with stock goods, a service, suppliers, a customer and an
// employee, and helpers that type a line into a stock document as the operator would.
#include "catalogues/CatalogueTestSupport.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/grids/AmountEdit.h"
#include "framework/lookup/LookupComboBox.h"
#include "stock/UBaseStockEdit.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace kv::test {

// A line as typed: goods code, quantity, price, tax rate and discount as texts.
struct TypedLine {
    TypedLine(QString goods, QString quantity = QStringLiteral("1"), QString price = {},
              QString taxRate = QStringLiteral("0"), QString discount = QStringLiteral("1"))
        : goods(std::move(goods)), quantity(std::move(quantity)), price(std::move(price)),
          taxRate(std::move(taxRate)), discount(std::move(discount))
    {
    }
    QString goods;
    QString quantity;
    QString price;              // empty: the goods' purchase price stays
    QString taxRate;
    QString discount;
};

class StockTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addType(schema::TypeKind::Branch, QStringLiteral("一分店"));
        addType(schema::TypeKind::PartnerCategory, QStringLiteral("饮料供应"));
        addStockGoods(QStringLiteral("G001"), QStringLiteral("矿泉水"), 1.2);
        addStockGoods(QStringLiteral("G002"), QStringLiteral("绿茶"), 2.5);
        serverSql(QStringLiteral("insert into B_Goods(G_ID,G_Name,GType,I_Price,S_Price,UseTime,isStore) "
                                 "values('S001','足疗60分钟','服务项目',0,128,60,0)"));
        addPartner(QStringLiteral("VC001"), QStringLiteral("示范饮料公司"), QStringLiteral("供应商"));
        addPartner(QStringLiteral("VC002"), QStringLiteral("青山茶业"), QStringLiteral("供应商"));
        addPartner(QStringLiteral("KH001"), QStringLiteral("示范科技"), QStringLiteral("客户"));
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,isJS) values('E001','赵小红','总店',0)"));
    }

    void addStockGoods(const QString& code, const QString& name, double purchasePrice, int maximum = 0,
                       int minimum = 0)
    {
        serverSql(QStringLiteral("insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,"
                                 "I_Price,S_Price,UseTime,isStore,MaxStoreNum,MinStoreNum) "
                                 "values(?,?,'酒水饮料','酒水','自营','瓶',?,?,?,8,0,-1,?,?)"),
                  {code, name, QStringLiteral("690") + code, code.toLower(), purchasePrice, maximum, minimum});
    }

    void addPartner(const QString& code, const QString& name, const QString& kind)
    {
        serverSql(QStringLiteral("insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel) values(?,?,?,'饮料供应','李先生','020-1')"),
                  {code, name, kind});
    }

    // The editor as its list opens it: command tag, number and kind of the document.
    template <typename Editor = TFrmBaseStockEdit>
    std::unique_ptr<Editor> openEditor(const QString& number = {}, const QString& kind = {})
    {
        auto editor = std::make_unique<Editor>(session(), client.dm);
        editor->setProperty(CommandTagProperty, editor->family().bid == stock::StockInFamily ? 2009 : 2010);
        editor->setDocumentNo(number);
        editor->setDocumentKind(kind);
        editor->show();
        // Active, so that Enter moves the focus on and a code box takes what was typed.
        QApplication::setActiveWindow(editor.get());
        return editor;
    }

    static void typeInto(QLineEdit& box, const QString& text)
    {
        box.selectAll();
        box.del();
        QTest::keyClicks(&box, text);
    }

    // Chooses the goods by typing its code, then types the amounts.
    static void typeLine(TFrmBaseStockEdit& editor, const TypedLine& line)
    {
        typeInto(editor.goodsCodeBox(), line.goods);
        QTest::keyClick(&editor.goodsCodeBox(), Qt::Key_Return);
        typeInto(editor.quantityBox(), line.quantity);
        if (!line.price.isEmpty())
            typeInto(editor.priceBox(), line.price);
        if (editor.family().withSupplier) {
            typeInto(editor.taxRateBox(), line.taxRate);
            typeInto(editor.discountBox(), line.discount);
        }
    }

    static void chooseKind(TFrmBaseStockEdit& editor, const QString& kind)
    {
        QComboBox& box = editor.kindBox();
        box.setCurrentIndex(box.findText(kind));
        emit box.activated(box.currentIndex());
    }

    // One column of the stored stock lines, in the order they were stored.
    QStringList stored(const QString& column)
    {
        return this->column(QStringLiteral("select %1 from D_YWStore order by Aut_ID").arg(column));
    }
};

} // namespace kv::test
