/*
 * Small helpers the account-set dialogs are built with: named widgets, a red note, and two ways of
 * turning results and database failures into messages through a Prompter.
 */
#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"
#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "pg/PgError.h"
#include "ui/ChineseDesktop.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv::accounts {

QVBoxLayout* frameDialog(QDialog& dialog, const char* name, const QString& caption)
{
    dialog.setObjectName(QString::fromLatin1(name));
    useDialogFrame(dialog);
    dialog.setWindowTitle(caption);
    // Passing the dialog makes the new layout the dialog's own top-level layout.
    return new QVBoxLayout(&dialog);
}

void addNote(QBoxLayout* layout, const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(note);
}

QPushButton* addButton(QBoxLayout* row, const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter in a field does not press whichever button last had focus.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

QLineEdit* namedLineEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

void showResult(Prompter& prompter, const server::MaintenanceResult& result)
{
    // A success with an empty message shows nothing.
    if (!result.succeeded)
        prompter.error(server::texts::ApplicationTitle, result.message);
    else if (!result.message.isEmpty())
        prompter.inform(server::texts::ApplicationTitle, result.message);
}

bool reportingDatabaseErrors(Prompter& prompter, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const pg::PgError& error) {
        server::ExceptionLog::record(error.message());
        prompter.error(server::texts::ApplicationTitle, texts::DatabaseError.arg(error.message()));
    }
    return false;
}

} // namespace kv::accounts
