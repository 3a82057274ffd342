#pragma once
// The clear-data dialog: the groups of tables to empty, cleared after the administrator check.
#include "core/ClearData.h"

#include "ui/Interaction.h"

#include <QDialog>
#include <QMap>

class QCheckBox;

namespace kv::server {

class TFrmClearDB : public QDialog {
    Q_OBJECT
public:
    // dialogs runs the administrator check.
    TFrmClearDB(QString databasePath, Prompter& prompter, ModalRunner& dialogs, QWidget* parent = nullptr);

    QCheckBox* groupBox(ClearGroup group) const { return m_boxes.value(group); }
    QList<ClearGroup> checkedGroups() const;

    // "清空数据": connects, asks for the administrator, clears the checked groups and closes.
    void clearChecked();

private:
    QString m_databasePath;
    Prompter& m_prompter;
    ModalRunner& m_dialogs;
    QMap<ClearGroup, QCheckBox*> m_boxes;
};

} // namespace kv::server
