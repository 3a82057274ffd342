#pragma once
// "数据备份" of one set: pg_dump into a .cbt file.
#include "BackupFileDialog.h"

namespace kv::accounts {

class TFrmBackUp : public BackupFileDialog {
    Q_OBJECT
public:
    TFrmBackUp(const AccountSets& sets, QString database, const Interaction& interaction, QWidget* parent = nullptr);
    // "备份数据".
    void act() override;

protected:
    QString askFile(const QString& folder) override;
};

} // namespace kv::accounts
