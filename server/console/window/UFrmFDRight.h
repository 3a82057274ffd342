#pragma once
// The branch rights dialog: the branch rows in a grid where only the rights flag can change.
#include "ui/Interaction.h"

#include "core/BranchRights.h"

#include <QDialog>

#include <memory>

class QTableView;

namespace kv::db {
class Database;
}

namespace kv::server {

class TFrmFDRight : public QDialog {
    Q_OBJECT
public:
    TFrmFDRight(QString databasePath, Prompter& prompter, QWidget* parent = nullptr);
    ~TFrmFDRight() override;

    // Connects and reads the branch rows; false (logged) when the database cannot be read.
    bool load();
    BranchRightsModel& model() { return m_model; }

    // "保存权限": writes the changed flags.
    void save();

private:
    QString m_databasePath;
    Prompter& m_prompter;
    std::unique_ptr<db::Database> m_database;
    BranchRightsModel m_model;
    QTableView* m_grid = nullptr;
};

} // namespace kv::server
