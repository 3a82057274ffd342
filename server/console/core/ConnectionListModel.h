#pragma once
// The console's connection list: one row per client connection of every listener, with the local
// port, the client's address, its host name and the time the row was added.
#include "appserver/AppServer.h"

#include <QAbstractTableModel>

namespace kv::server {

class ConnectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PortColumn, AddressColumn, HostColumn, ActivityColumn, ColumnCount };

    struct Row {
        const AppServer* server = nullptr;
        quint64 id = 0;
        quint16 port = 0;
        QHostAddress address;
        QString host;
        QDateTime activity;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void add(const AppServer* server, const ConnectionInfo& info, const QString& host);
    void remove(const AppServer* server, quint64 id);
    void removeAll(const AppServer* server);
    // False when the row has gone meanwhile.
    bool setHost(const AppServer* server, quint64 id, const QString& host);

    int indexOf(const AppServer* server, quint64 id) const;   // -1 when absent
    const Row& row(int index) const { return m_rows.at(index); }
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};

} // namespace kv::server
