#pragma once
// What a repair window shows while the repair runs in its thread: the log and two gauges, for
// the tables and for the rows of the current table, repainted between the repair's steps (the
// operator cannot start anything meanwhile).
#include "core/DatabaseRepair.h"

#include <QWidget>

class QPlainTextEdit;
class QProgressBar;

namespace kv::server {

class RepairProgressView : public QWidget {
    Q_OBJECT
public:
    // With labels, each gauge is captioned.
    explicit RepairProgressView(QWidget* parent, const QString& tablesLabel = {}, const QString& rowsLabel = {});

    RepairObserver observer();
    QPlainTextEdit* log() const { return m_log; }

private:
    static void showProgress(QProgressBar* gauge, int done, int total);

    QPlainTextEdit* m_log = nullptr;
    QProgressBar* m_tableGauge = nullptr;
    QProgressBar* m_rowGauge = nullptr;
};

} // namespace kv::server
