#include "dataset/DatasetTransaction.h"

#include "dataset/DatasetErrors.h"

#include <QDebug>

namespace kv {

DatasetTransaction::DatasetTransaction(remote::Connection& connection) : m_connection(&connection)
{
    m_connection->dbTran();
    m_active = true;
}

DatasetTransaction::~DatasetTransaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (const std::exception& error) {
        qWarning("DatasetTransaction: rollback on leaving the scope failed: %s", error.what());
    }
}

int DatasetTransaction::apply(ClientDataset& dataset, int maxErrors)
{
    if (!m_active)
        throw DatasetStateError(QStringLiteral("%1: the transaction has already ended").arg(dataset.label()));
    if (dataset.connection() != m_connection)
        throw DatasetStateError(
            QStringLiteral("%1: the dataset uses another connection than its transaction").arg(dataset.label()));
    const int errors = dataset.sendUpdates(maxErrors);
    if (dataset.m_sent)
        m_applied.append(&dataset);
    return errors;
}

void DatasetTransaction::commit()
{
    if (!m_active)
        throw DatasetStateError(QStringLiteral("the transaction has already ended"));
    m_active = false;
    try {
        m_connection->dbComit();
    } catch (...) {
        releaseDatasets(false);
        throw;
    }
    releaseDatasets(true);
}

void DatasetTransaction::rollback()
{
    if (!m_active)
        throw DatasetStateError(QStringLiteral("the transaction has already ended"));
    m_active = false;
    releaseDatasets(false);
    m_connection->dbRoll();
}

void DatasetTransaction::releaseDatasets(bool merge)
{
    const auto applied = std::exchange(m_applied, {});
    for (const QPointer<ClientDataset>& dataset : applied) {
        if (!dataset)
            continue;
        if (merge)
            dataset->mergeSentUpdates();
        else
            dataset->discardSentUpdates();
    }
}

} // namespace kv
