/*
 * Holds the window that the backup and restore dialogs share. build lays out a note, a file box
 * with a "..." button, and the subclass's action button beside Close. file() reads the box and
 * puts a bare name in the home's BackUp folder. chooseFile fills the box from the subclass's
 * askFile, and showFile writes back the path the action settled on. The subclass must call build
 * from its constructor before file, chooseFile or showFile is used, because m_file stays null
 * until build runs.
 */
#include "BackupFileDialog.h"

#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"

#include "settings/Home.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::accounts {

// sets and interaction are kept as references, so both must outlive the dialog; the window itself
// is built later by the subclass through build.
BackupFileDialog::BackupFileDialog(const AccountSets& sets, QString database, const Interaction& interaction,
                                   QWidget* parent)
    : QDialog(parent), m_sets(sets), m_database(std::move(database)), m_interaction(interaction)
{
}

void BackupFileDialog::build(const char* name, const QString& caption, const QString& note, const QString& action)
{
    QVBoxLayout* layout = frameDialog(*this, name, caption);
    addNote(layout, note, this);
    auto* fileRow = new QHBoxLayout;
    // The path may be typed or pasted as well as chosen with "...".
    m_file = namedLineEdit("edtFile", this);
    m_file->setMinimumWidth(320);
    fileRow->addWidget(m_file);
    connect(addButton(fileRow, QStringLiteral("..."), "btnFile", this), &QPushButton::clicked, this,
            &BackupFileDialog::chooseFile);
    layout->addLayout(fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    connect(addButton(buttons, action, "btnAction", this), &QPushButton::clicked, this, &BackupFileDialog::act);
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

QString BackupFileDialog::proposedFolder()
{
    const QString folder = Home::pathForWriting(QStringLiteral("BackUp\\"));
    // The folder is made on every call, so it exists before a file dialog opens in it or a bare
    // name is joined to it.
    QDir().mkpath(folder);
    return folder;
}

QString BackupFileDialog::file() const
{
    // Example: "  set1 " is trimmed to "set1", which is not absolute, so it becomes "set1" inside
    // the BackUp folder. An empty box stays empty so the actions can refuse it.
    const QString typed = m_file->text().trimmed();
    // A name typed without a folder means the BackUp folder the file button proposes, not the
    // folder the server happened to start in.
    if (typed.isEmpty() || QFileInfo(typed).isAbsolute())
        return typed;
    // proposedFolder also creates the folder, so reading the file can make the BackUp folder as a
    // side effect.
    return QDir(proposedFolder()).filePath(typed);
}

void BackupFileDialog::showFile(const QString& path)
{
    // Separators are shown in the platform's native form; on Windows, forward slashes become
    // backslashes.
    m_file->setText(QDir::toNativeSeparators(path));
}

void BackupFileDialog::chooseFile()
{
    const QString chosen = askFile(proposedFolder());
    // An empty answer means the file dialog was cancelled, so the box keeps what it had.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

} // namespace kv::accounts
