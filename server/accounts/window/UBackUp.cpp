#include "UBackUp.h"

#include "AccountWindowSupport.h"

#include "core/AccountSetNames.h"
#include "core/BackupFile.h"
#include "core/AccountTexts.h"
#include "core/ServerTexts.h"

#include "ui/WaitCursor.h"

namespace kv::accounts {

TFrmBackUp::TFrmBackUp(const AccountSets& sets, QString database, const Interaction& interaction, QWidget* parent)
    : BackupFileDialog(sets, std::move(database), interaction, parent)
{
    build("FrmBackUp", texts::BackupCaption, texts::BackupNote, texts::BackupDataButton);
    // What a backup killed before it finished left; none of this console's backups runs now.
    removeLeftPartials(proposedFolder());
}

QString TFrmBackUp::askFile(const QString& folder)
{
    return backupFileName(
        m_interaction.fileDialogs->saveFileName(this, texts::BackupFileCaption, folder, texts::BackupFileFilter));
}

void TFrmBackUp::act()
{
    if (file().isEmpty()) {
        m_interaction.prompter->inform(server::texts::ApplicationTitle, texts::NoBackupFile);
        return;
    }
    // A typed name gets its extension as a chosen one does.
    const QString target = backupFileName(file());
    showFile(target);
    showResult(*m_interaction.prompter, withWaitCursor([&] { return m_sets.backup(m_database, target); }));
}

} // namespace kv::accounts
