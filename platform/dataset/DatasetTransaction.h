#pragma once
// Saves several datasets as one unit on one connection (DBTran, the applies in a fixed order,
// then DBComit or DBRoll). The datasets merge their applied changes only when the transaction
// commits: after a rollback every dataset still holds all its changes, so the operator can
// correct and save again without losing the datasets that had applied without errors.
#include "dataset/ClientDataset.h"

#include <QPointer>

namespace kv {

class DatasetTransaction {
public:
    // Begins the transaction (DBTran); throws RemoteError.
    explicit DatasetTransaction(remote::Connection& connection);
    // Rolls back when neither commit() nor rollback() ran; a failure then is only logged.
    ~DatasetTransaction();
    DatasetTransaction(const DatasetTransaction&) = delete;
    DatasetTransaction& operator=(const DatasetTransaction&) = delete;

    // Applies the dataset's changes inside the transaction and returns the error count; the
    // merge waits for commit(). Until the transaction ends the dataset refuses further edits.
    // Throws DatasetStateError for a dataset on another connection and RemoteError.
    int apply(ClientDataset& dataset, int maxErrors = 0);
    // DBComit, then every applied dataset merges. Throws RemoteError (the datasets keep their
    // changes; the server has rolled the transaction back or will when the connection closes).
    void commit();
    // DBRoll; every applied dataset keeps its changes. Throws RemoteError after releasing them.
    void rollback();
    bool isActive() const { return m_active; }

private:
    void releaseDatasets(bool merge);

    remote::Connection* m_connection = nullptr;
    QList<QPointer<ClientDataset>> m_applied;
    bool m_active = false;
};

} // namespace kv
