#pragma once
// Stand-ins for the session's numbering, value checks and template printing that the list pattern
// calls, with the same arguments and results, until the session object offers them itself.
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kv {

class ClientDataset;
class TCanYinPublic;

namespace standin {

QString NewBillNo(TCanYinPublic& session, const QString& key, const QString& table, const QString& column);
QString NextFreeCode(TCanYinPublic& session, const QString& start, const QString& table, const QString& column);
bool ValueExists(TCanYinPublic& session, const QString& keyFieldName, const QVariant& keyValue, const QString& table,
                 const QString& extra, const QString& value, const QString& column);

struct PrintRequest {
    QString templateNumber;
    QWidget* sourceWindow = nullptr;
    std::vector<std::pair<QString, const ClientDataset*>> datasets;
};
// The print template window; nothing prints while it is empty.
inline std::function<void(const PrintRequest&)> PrintWithTemplate;

} // namespace standin
} // namespace kv
