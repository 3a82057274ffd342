#pragma once
// "数据恢复" of one set; closes once the set was restored (the program must end then).
#include "BackupFileDialog.h"

namespace kv::accounts {

class TFrmReStroe : public BackupFileDialog {
    Q_OBJECT
public:
    TFrmReStroe(const AccountSets& sets, QString database, const Interaction& interaction, QWidget* parent = nullptr);
    // "恢复数据".
    void act() override;
    bool restored() const { return m_restored; }

protected:
    QString askFile(const QString& folder) override;

private:
    bool m_restored = false;
};

} // namespace kv::accounts
