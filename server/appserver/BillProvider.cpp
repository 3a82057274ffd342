#include "appserver/BillProvider.h"

#include "appserver/PacketReader.h"

namespace kv::server {

namespace {

// The header columns of a bill: the payment columns are filled only at checkout, by other windows.
const QStringList& billFieldNames()
{
    static const QStringList names = {
        "Aut_ID",  "BCAut_ID", "BNo",      "OpenDate", "XFBeginDate", "P_VIP",    "VIPAut_ID", "Discount",
        "CName",   "CTel",     "R_ID",     "RType",    "JFType",      "XFMnum",   "InITotal",  "MPrice",
        "TPrice",  "MinTotal", "RTime",    "Total",    "YJTotal",     "GTotal",   "RMemo",     "isFinish",
        "GType",   "OpenUser", "GathUser", "GathDate", "GathRemark",  "EFD"};
    return names;
}

// Every room column but GWay.
const QStringList& roomFieldNames()
{
    static const QStringList names = billFieldNames().mid(0, 29) + QStringList{
        "VIPType",   "RTotal",      "XFTotal",       "TimeTotal",  "YHTotal",        "EFD",
        "QEID",      "QEName",      "HotelID",       "CashTotal",  "TicketTotal",    "TicketNo",
        "BankCardTotal", "BankCardNo", "CriedCardTotal", "CriedCardNo", "isCal"};
    return names;
}

// The named fields of a packet, in the order given.
remote::DataPacket selectFields(const remote::DataPacket& packet, const QStringList& names, QStringView what)
{
    QList<remote::FieldDef> fields;
    std::vector<remote::Column> columns;
    for (const QString& name : names) {
        const int position = packet.fieldIndex(name);
        if (position < 0)
            throw db::DbError(0, QStringLiteral("the %1 have no field %2").arg(what, name));
        fields.append(packet.fields.at(position));
        columns.push_back(packet.column(position));
    }
    return remote::DataPacket::fromColumns(std::move(fields), std::move(columns));
}

PacketOptions keyedFields()
{
    PacketOptions options;
    options.keyFields = true;
    return options;
}

remote::DataPacket roomsOf(db::Statement& rooms, const QVariant& billNumber)
{
    // A bill without a number has no rooms: NULL matches nothing.
    rooms.bind(1, billNumber);
    return selectFields(readPacket(rooms, keyedFields()), roomFieldNames(), u"bill's rooms");
}

} // namespace

remote::DataPacket readBills(db::Database& db, db::Statement& bills)
{
    const remote::DataPacket read = selectFields(readPacket(bills, keyedFields()), billFieldNames(), u"bills");
    db::Statement rooms = db.prepare(u"SELECT * FROM \"D_XFMasterRoom\" WHERE \"BNo\" = ? ORDER BY \"Aut_ID\"");

    remote::FieldDef nested;
    nested.name = BillRoomsField;
    nested.type = remote::FieldType::Dataset;
    nested.flags = 0;
    nested.detailFields = roomsOf(rooms, QVariant()).fields;
    remote::Column roomsColumn(remote::FieldType::Dataset);
    const int billNumber = read.fieldIndex(u"BNo");
    for (qsizetype row = 0; row < read.rowCount(); ++row)
        roomsColumn.appendPacket(roomsOf(rooms, read.value(row, billNumber)));

    QList<remote::FieldDef> fields = read.fields;
    std::vector<remote::Column> columns;
    for (int field = 0; field < fields.size(); ++field)
        columns.push_back(read.column(field));
    fields.append(nested);
    columns.push_back(std::move(roomsColumn));
    return remote::DataPacket::fromColumns(std::move(fields), std::move(columns));
}

} // namespace kv::server
