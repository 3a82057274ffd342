#pragma once
// The repair dialog: a log of the tables being carried over and two gauges, for the tables and
// for the rows of the current one.
#include "ui/Interaction.h"

#include "core/DatabaseRepair.h"

#include <QDialog>

class QPushButton;

namespace kv::server {

class RepairProgressView;

class TFrmFixAccount : public QDialog {
    Q_OBJECT
public:
    TFrmFixAccount(RepairFiles files, Prompter& prompter, QWidget* parent = nullptr);

    // "修复帐套": repairs, and closes once the live data was replaced.
    void repair();

private:
    RepairFiles m_files;
    Prompter& m_prompter;
    RepairProgressView* m_progress = nullptr;
    QPushButton* m_repairButton = nullptr;
};

} // namespace kv::server
