/*
 * Restores one account set from a backup file, using the shared BackupFileDialog layout. askFile
 * offers an open-file dialog in the BackUp folder. act refuses an empty box, asks for
 * confirmation, settles the source file and runs AccountSets::restore under a wait cursor. A
 * successful restore sets m_restored and accepts, and the accounts window reads that flag to end
 * the program.
 */
#include "UReStroe.h"

#include "AccountWindowSupport.h"

#include "core/AccountSetNames.h"
#include "core/AccountTexts.h"
#include "core/ServerTexts.h"

#include "ui/WaitCursor.h"

#include <QFileInfo>

namespace kv::accounts {

TFrmReStroe::TFrmReStroe(const AccountSets& sets, QString database, const Interaction& interaction, QWidget* parent)
    : BackupFileDialog(sets, std::move(database), interaction, parent)
{
    build("FrmReStroe", texts::RestoreCaption, texts::RestoreNote, texts::RestoreDataButton);
}

QString TFrmReStroe::askFile(const QString& folder)
{
    return m_interaction.fileDialogs->openFileName(this, texts::BackupFileCaption, folder, texts::BackupFileFilter);
}

void TFrmReStroe::act()
{
    Prompter& prompter = *m_interaction.prompter;
    if (file().isEmpty()) {
        prompter.inform(server::texts::ApplicationTitle, texts::NoBackupFile);
        return;
    }
    if (!prompter.askYesNo(server::texts::ApplicationTitle, texts::RestoreQuestion))
        return;
    // A name typed as it was typed for the backup finds the file the backup wrote.
    const QString source = QFileInfo::exists(file()) ? file() : backupFileName(file());
    // The box is updated to show the file actually used before the restore runs.
    showFile(source);
    const MaintenanceResult result = withWaitCursor([&] { return m_sets.restore(m_database, source); });
    showResult(prompter, result);
    // On failure the dialog stays open with the path shown, so the file can be changed and the
    // restore tried again.
    if (result.succeeded) {
        m_restored = true;
        accept();
    }
}

} // namespace kv::accounts
