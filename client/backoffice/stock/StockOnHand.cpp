/*
 * Builds SQL text for quantities on hand; nothing here runs a query. stockOnHandSource is the
 * shared derived table, and stockListStatement and stockAlarmStatement each put goodsColumns in
 * front of it and append their own where clause.
 */
#include "stock/StockOnHand.h"

namespace kv::stock {

namespace {

QString goodsColumns()
{
    return QStringLiteral("EFD,G_ID,G_Name,G_Unit,TypeName,MarkName,G_BarCode,G_PY,Amount");
}

} // namespace

QString stockOnHandSource()
{
    return QStringLiteral("(select AG_ID,EFD,sum(Amount) as Amount from "
                          "(select  AG_ID, EFD,sum(Amount*IOType) as Amount from D_YWStore where IOType<>0  "
                          "group by AG_ID,EFD "
                          "union all "
                          "select AG_ID,MM.EFD,sum(-Amount) as Amount from D_XFMaster MM,D_XFDetail DD "
                          "where MM.BNo=DD.BNo and isStore=true group by AG_ID,MM.EFD) "
                          "Md group by AG_ID,EFD) M inner join B_Goods G on M.AG_ID=G.AG_ID");
}

QString stockListStatement(const QString& condition)
{
    // Only the list adds isCH; the alarm statement adds the limit column as Num instead.
    QString statement = QStringLiteral("select ") + goodsColumns() + QStringLiteral(",isCH from ") + stockOnHandSource();
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;
    return statement;
}

QString stockAlarmStatement(StockAlarm alarm)
{
    const bool over = alarm == StockAlarm::OverMaximum;
    const QString limit = over ? QStringLiteral("MaxStoreNum") : QStringLiteral("MinStoreNum");
    // For UnderMinimum the tail reads where G.MinStoreNum>0 and Amount<G.MinStoreNum; OverMaximum
    // uses MaxStoreNum and > instead.
    return QStringLiteral("select ") + goodsColumns() + u',' + limit + QStringLiteral(" as Num from ")
           + stockOnHandSource() + QStringLiteral(" where G.") + limit + QStringLiteral(">0 and Amount")
           + (over ? u'>' : u'<') + QStringLiteral("G.") + limit;
}

} // namespace kv::stock
