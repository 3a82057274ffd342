#pragma once
// The clear-data dialog: the groups of tables to empty, cleared after the administrator check.
#include "MaintenanceInteraction.h"

#include "core/ClearData.h"

#include <QDialog>
#include <QMap>

class QCheckBox;

namespace kv::server {

class TFrmClearDB : public QDialog {
    Q_OBJECT
public:
    // runDialog shows the administrator check.
    TFrmClearDB(QString databasePath, Prompter& prompter, DialogRunner runDialog, QWidget* parent = nullptr);

    QCheckBox* groupBox(ClearGroup group) const { return m_boxes.value(group); }
    QList<ClearGroup> checkedGroups() const;

    // "清空数据": connects, asks for the administrator, clears the checked groups and closes.
    void clearChecked();

private:
    QString m_databasePath;
    Prompter& m_prompter;
    DialogRunner m_runDialog;
    QMap<ClearGroup, QCheckBox*> m_boxes;
};

} // namespace kv::server
