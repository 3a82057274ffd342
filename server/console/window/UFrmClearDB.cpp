#include "UFrmClearDB.h"

#include "UFrmAdmin.h"

#include "core/ExceptionLog.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "db/Database.h"
#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace kv::server {

namespace {

constexpr int BoxColumns = 3;

std::optional<db::Database> openDatabase(const QString& path)
{
    try {
        return db::Database::open(path, db::OpenMode::ReadWrite);
    } catch (const db::DbError& error) {
        ExceptionLog::record(error.message());
        return std::nullopt;
    }
}

} // namespace

TFrmClearDB::TFrmClearDB(QString databasePath, Prompter& prompter, ModalRunner& dialogs, QWidget* parent)
    : QDialog(parent), m_databasePath(std::move(databasePath)), m_prompter(prompter), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FrmClearDB"));
    useDialogFrame(*this);
    setWindowTitle(texts::ClearDataCaption);
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QGridLayout;
    int position = 0;
    for (const ClearGroupDefinition& definition : clearGroupDefinitions()) {
        auto* box = new QCheckBox(definition.caption, this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(position + 1));
        boxes->addWidget(box, position / BoxColumns, position % BoxColumns);
        m_boxes.insert(definition.group, box);
        ++position;
    }
    layout->addLayout(boxes);
    auto* warning = new QLabel(texts::ClearWarning, this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(texts::ClearCommand, this);
    clear->setObjectName(QStringLiteral("btnClear"));
    auto* close = new QPushButton(texts::CloseButton, this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(clear, &QPushButton::clicked, this, &TFrmClearDB::clearChecked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QList<ClearGroup> TFrmClearDB::checkedGroups() const
{
    QList<ClearGroup> checked;
    for (auto box = m_boxes.cbegin(); box != m_boxes.cend(); ++box) {
        if (box.value()->isChecked())
            checked.append(box.key());
    }
    return checked;
}

void TFrmClearDB::clearChecked()
{
    std::optional<db::Database> database = openDatabase(m_databasePath);
    if (!database) {
        m_prompter.error(texts::ApplicationTitle, texts::CannotConnectDatabase);
        return;
    }
    TFrmAdmin administrator(*database, m_prompter, this);
    if (m_dialogs.run(administrator) != QDialog::Accepted)
        return;
    const MaintenanceResult result = withWaitCursor([&] { return clearData(*database, checkedGroups()); });
    if (!result.succeeded) {
        ExceptionLog::record(result.message);
        m_prompter.error(texts::ApplicationTitle, result.message);
        return;
    }
    m_prompter.inform(texts::ApplicationTitle, result.message);
    accept();
}

} // namespace kv::server
