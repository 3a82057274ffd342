#include "RepairProgressView.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kv::server {

namespace {

QProgressBar* gauge(const char* name, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 1);
    bar->setValue(0);
    return bar;
}

void showPendingPaints()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

RepairProgressView::RepairProgressView(QWidget* parent, const QString& tablesLabel, const QString& rowsLabel)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->setReadOnly(true);
    layout->addWidget(m_log);
    m_tableGauge = gauge("Gauge1", this);
    m_rowGauge = gauge("Gauge2", this);
    if (tablesLabel.isEmpty()) {
        layout->addWidget(m_tableGauge);
        layout->addWidget(m_rowGauge);
    } else {
        auto* gauges = new QFormLayout;
        gauges->addRow(tablesLabel, m_tableGauge);
        gauges->addRow(rowsLabel, m_rowGauge);
        layout->addLayout(gauges);
    }
}

RepairObserver RepairProgressView::observer()
{
    RepairObserver observer;
    observer.logCleared = [this] { m_log->clear(); };
    observer.logged = [this](const QString& line) {
        m_log->appendPlainText(line);
        showPendingPaints();
    };
    observer.tablesProgressed = [this](int done, int total) { showProgress(m_tableGauge, done, total); };
    observer.rowsProgressed = [this](int done, int total) { showProgress(m_rowGauge, done, total); };
    return observer;
}

void RepairProgressView::showProgress(QProgressBar* gauge, int done, int total)
{
    gauge->setRange(0, qMax(total, 1));
    gauge->setValue(done);
    showPendingPaints();
}

} // namespace kv::server
