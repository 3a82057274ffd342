#pragma once
// The layout "数据备份" and "数据恢复" share: a note, the file field (typed, or filled by its button
// that opens a file dialog in the BackUp folder), the window's action and "关闭".
#include "core/AccountSets.h"

#include "ui/Interaction.h"

#include <QDialog>

class QLineEdit;

namespace kv::accounts {

class BackupFileDialog : public QDialog {
    Q_OBJECT
public:
    // The file in the box; a name typed without a folder lies in the BackUp folder.
    QString file() const;
    // The file button: the chosen file, or the old one when the dialog was cancelled.
    void chooseFile();
    // The action button.
    virtual void act() = 0;

protected:
    BackupFileDialog(const AccountSets& sets, QString database, const Interaction& interaction, QWidget* parent);
    // Builds the window; called by the subclass's constructor.
    void build(const char* name, const QString& caption, const QString& note, const QString& action);
    // The file dialog's answer for the BackUp folder; empty when cancelled.
    virtual QString askFile(const QString& folder) = 0;
    // The BackUp folder of the home, made when missing.
    static QString proposedFolder();
    // The box shows the whole path of the file the action used.
    void showFile(const QString& path);

    const AccountSets& m_sets;
    QString m_database;
    const Interaction& m_interaction;

private:
    QLineEdit* m_file = nullptr;
};

} // namespace kv::accounts
