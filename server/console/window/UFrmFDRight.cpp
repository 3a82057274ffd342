#include "UFrmFDRight.h"

#include "core/ExceptionLog.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "db/Database.h"
#include "ui/ChineseDesktop.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::server {

TFrmFDRight::TFrmFDRight(QString databasePath, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_databasePath(std::move(databasePath)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmFDRight"));
    useDialogFrame(*this);
    setWindowTitle(texts::BranchRightsCaption);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(&m_model);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid);

    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(texts::SaveBranchRightsCommand, this);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    auto* close = new QPushButton(texts::CloseButton, this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, &TFrmFDRight::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 320);
}

TFrmFDRight::~TFrmFDRight() = default;

bool TFrmFDRight::load()
{
    try {
        auto database = std::make_unique<db::Database>(db::Database::open(m_databasePath, db::OpenMode::ReadWrite));
        m_model.setRows(readBranchRights(*database));
        m_database = std::move(database);
        return true;
    } catch (const db::DbError& error) {
        ExceptionLog::record(error.message());
        return false;
    }
}

void TFrmFDRight::save()
{
    if (!m_database || m_model.rowCount() == 0)
        return;
    const MaintenanceResult result = saveBranchRights(*m_database, m_model.changedRows());
    if (!result.succeeded) {
        m_prompter.error(texts::ApplicationTitle, result.message);
        return;
    }
    m_model.markStored();
    m_prompter.inform(texts::ApplicationTitle, result.message);
}

} // namespace kv::server
