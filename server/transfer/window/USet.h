#pragma once
// TFrmSet "系统设置": the page "自动传输设置", one row per scheduled item (enable, run at start
// where there is one, interval), over the first row of sysinf, read when the window opens.
// "保存" stores it and loads the schedule again.
#include "transfer/core/TransferController.h"

#include "ui/Interaction.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace kv::server::transfer {

class TFrmSet : public QDialog {
    Q_OBJECT
public:
    TFrmSet(TransferController& transfer, Prompter& prompter, QWidget* parent = nullptr);

    QCheckBox* enabledBox(ScheduleItem item) const { return m_rows[size_t(item)].enabled; }
    QCheckBox* runAtStartBox(ScheduleItem item) const { return m_rows[size_t(item)].runAtStart; }
    QSpinBox* intervalBox(ScheduleItem item) const { return m_rows[size_t(item)].interval; }

    void load();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QCheckBox* enabled = nullptr;
        QCheckBox* runAtStart = nullptr;
        QSpinBox* interval = nullptr;
    };

    QWidget* buildSchedulePage();

    TransferController& m_transfer;
    Prompter& m_prompter;
    std::array<Row, ScheduleItems.size()> m_rows{};
    QSpinBox* m_port = nullptr;   // iProt, hidden
    bool m_loaded = false;
};

} // namespace kv::server::transfer
