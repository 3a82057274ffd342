#include "ConnectionListModel.h"

#include "ServerTexts.h"

namespace kv::server {

void ConnectionListModel::add(const AppServer* server, const ConnectionInfo& info, const QString& host)
{
    const int position = int(m_rows.size());
    beginInsertRows({}, position, position);
    m_rows.append({server, info.id, info.localPort, info.peerAddress, host, info.lastActivity});
    endInsertRows();
}

void ConnectionListModel::remove(const AppServer* server, quint64 id)
{
    const int position = indexOf(server, id);
    if (position < 0)
        return;
    beginRemoveRows({}, position, position);
    m_rows.removeAt(position);
    endRemoveRows();
}

void ConnectionListModel::removeAll(const AppServer* server)
{
    for (int position = int(m_rows.size()) - 1; position >= 0; --position) {
        if (m_rows[position].server == server) {
            beginRemoveRows({}, position, position);
            m_rows.removeAt(position);
            endRemoveRows();
        }
    }
}

bool ConnectionListModel::setHost(const AppServer* server, quint64 id, const QString& host)
{
    const int position = indexOf(server, id);
    if (position < 0)
        return false;
    m_rows[position].host = host;
    const QModelIndex cell = index(position, HostColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

int ConnectionListModel::indexOf(const AppServer* server, quint64 id) const
{
    for (int position = 0; position < m_rows.size(); ++position) {
        if (m_rows[position].server == server && m_rows[position].id == id)
            return position;
    }
    return -1;
}

int ConnectionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ConnectionListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConnectionListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (index.column()) {
    case PortColumn: return QString::number(row.port);
    case AddressColumn: return row.address.toString();
    case HostColumn: return row.host;
    case ActivityColumn: return row.activity.toString(texts::ActivityFormat);
    default: return {};
    }
}

QVariant ConnectionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case PortColumn: return QStringLiteral("端口");
    case AddressColumn: return QStringLiteral("IP地址");
    case HostColumn: return QStringLiteral("机器名");
    case ActivityColumn: return QStringLiteral("活动时间");
    default: return {};
    }
}

} // namespace kv::server
