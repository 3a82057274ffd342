/*
 * Shows every row of the room table B_XFRoom in a list window, sorted by R_ID, and opens the room
 * editor for a chosen row. listConfig builds the grid description that the ListWindow base
 * receives at construction: thirteen columns, three groupings and an Excel export of the same
 * table. FormShow lets the base run first and then maximizes the MDI frame. createEditor hands the
 * base an editor that is already set to the row's key.
 */
#include "frontdesk/rooms/UBaseRoom.h"

#include "frontdesk/rooms/UBaseRoomEdit.h"
#include "schema/TypeKinds.h"

#include <QMdiSubWindow>

namespace kv {

TFrmBaseRoom::TFrmBaseRoom(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, listConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseRoom"));
    setWindowTitle(QStringLiteral("手牌(房号)资料"));
}

// Static, so the constructor can build the configuration and pass it to the ListWindow base before
// the derived object exists.
ListWindow::Config TFrmBaseRoom::listConfig()
{
    Config config;
    config.table = QStringLiteral("B_XFRoom");
    config.orderBy = QStringLiteral("R_ID");
    // Each entry is a B_XFRoom field, its column caption and a width.
    config.columns = {{QStringLiteral("R_ID"), QStringLiteral("手牌(房号)"), 80},
                      {QStringLiteral("R_Name"), QStringLiteral("名称"), 100},
                      {QStringLiteral("RType"), QStringLiteral("类型"), 70},
                      {QStringLiteral("RFloor"), QStringLiteral("楼层"), 70},
                      {QStringLiteral("JFType"), QStringLiteral("计费方式"), 80},
                      {QStringLiteral("MNum"), QStringLiteral("人数"), 50},
                      {QStringLiteral("InITotal"), QStringLiteral("开房费"), 70},
                      {QStringLiteral("MPrice"), QStringLiteral("每人价格"), 70},
                      {QStringLiteral("TPrice"), QStringLiteral("每小时价格"), 80},
                      {QStringLiteral("MinTotal"), QStringLiteral("最低消费"), 70},
                      {QStringLiteral("RTime"), QStringLiteral("计时(分钟)"), 70},
                      {QStringLiteral("EFD"), QStringLiteral("分店"), 70},
                      {QStringLiteral("RMemo"), QStringLiteral("备注"), 120}};
    // The first two groupings take their choices from type lists, by the captions of the room type
    // and floor kinds. The third takes them from the dictionary key JFtype. Each grouping ends
    // with the B_XFRoom column it groups on.
    config.groupings = {typeListGrouping("CBRType", QStringLiteral("类型"), schema::typeKindCaption(schema::TypeKind::RoomType),
                                         QStringLiteral("RType")),
                        typeListGrouping("CBRFloor", QStringLiteral("楼层"), schema::typeKindCaption(schema::TypeKind::Floor),
                                         QStringLiteral("RFloor")),
                        dictionaryGrouping("CBJFType", QStringLiteral("计费方式"), QStringLiteral("JFtype"),
                                           QStringLiteral("JFtype"))};
    config.excelTable = QStringLiteral("B_XFRoom");
    return config;
}

void TFrmBaseRoom::FormShow()
{
    ListWindow::FormShow();
    // mdiSubWindow can return null, for example when the window is not in an MDI area. The window
    // is then left at its own size.
    if (QMdiSubWindow* frame = mdiSubWindow())
        frame->showMaximized();
}

std::unique_ptr<TFrmBase> TFrmBaseRoom::createEditor(const QVariant& key)
{
    auto editor = std::make_unique<TFrmBaseRoomEdit>(m_session, m_dm, this);
    // The key is read as a 64-bit record id. A QVariant that does not convert gives 0.
    editor->setEditAutId(key.toLongLong());
    return editor;
}

} // namespace kv
