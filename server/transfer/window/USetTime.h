#pragma once
// TFrmSetTime "传输时间": the last-transfer times of sysinf under the labels the console has always
// given them, read when the window opens; "保存" stores them when one was changed.
#include "ui/Interaction.h"

#include <QDialog>

class QDateTimeEdit;

namespace kv::server::transfer {

class TFrmSetTime : public QDialog {
    Q_OBJECT
public:
    TFrmSetTime(QString settingsDatabase, Prompter& prompter, QWidget* parent = nullptr);

    QDateTimeEdit* editor(const QString& column) const;
    void load();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_settingsDatabase;
    Prompter& m_prompter;
    QList<std::pair<QString, QDateTimeEdit*>> m_editors;
    bool m_loaded = false;
    bool m_changed = false;
};

} // namespace kv::server::transfer
