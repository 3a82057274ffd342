#include "UFrmFixAccount.h"

#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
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

// The repair runs in this thread: the window is repainted between its steps, but the operator
// cannot start anything meanwhile.
void showPendingPaints()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TFrmFixAccount::TFrmFixAccount(RepairFiles files, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_files(std::move(files)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmFixAccount"));
    useDialogFrame(*this);
    setWindowTitle(texts::RepairCaption);
    auto* layout = new QVBoxLayout(this);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->setReadOnly(true);
    layout->addWidget(m_log);
    m_tableGauge = gauge("Gauge1", this);
    m_rowGauge = gauge("Gauge2", this);
    layout->addWidget(m_tableGauge);
    layout->addWidget(m_rowGauge);

    auto* buttons = new QHBoxLayout;
    m_repairButton = new QPushButton(texts::RepairCommandButton, this);
    m_repairButton->setObjectName(QStringLiteral("btnRepair"));
    auto* close = new QPushButton(texts::CloseButton, this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(m_repairButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_repairButton, &QPushButton::clicked, this, &TFrmFixAccount::repair);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
}

void TFrmFixAccount::repair()
{
    m_repairButton->setEnabled(false);
    const MaintenanceResult result = withWaitCursor([this] { return repairDatabase(m_files, observer()); });
    m_repairButton->setEnabled(true);
    if (result.succeeded) {
        m_prompter.inform(texts::ApplicationTitle, result.message);
        accept();
    } else if (!result.message.isEmpty()) {
        m_prompter.error(texts::ApplicationTitle, result.message);
    }
}

RepairObserver TFrmFixAccount::observer()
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

void TFrmFixAccount::showProgress(QProgressBar* gauge, int done, int total)
{
    gauge->setRange(0, qMax(total, 1));
    gauge->setValue(done);
    showPendingPaints();
}

} // namespace kv::server
