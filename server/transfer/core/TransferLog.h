#pragma once
// The lines of the page's log "【传输记录】", kept in the console's thread whether or not a page
// shows them: the 60-second timer empties it once it holds more than 1000 lines.
#include <QObject>
#include <QStringList>

namespace kv::server::transfer {

class TransferLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int MaxLines = 1000;

    void append(const QString& line);
    void clear();
    const QStringList& lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }

signals:
    void appended(const QString& line);
    void cleared();

private:
    QStringList m_lines;
};

} // namespace kv::server::transfer
