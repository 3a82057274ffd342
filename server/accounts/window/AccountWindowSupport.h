#pragma once
// What the account-set windows share: named buttons and fields, the message of a tool's result,
// and database failures outside the tools' own steps, which are logged and shown.
#include "core/MaintenanceResult.h"

#include "ui/Interaction.h"

#include <functional>

class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kv::accounts {

// The dialog's name, frame and caption; its layout, top to bottom.
QVBoxLayout* frameDialog(QDialog& dialog, const char* name, const QString& caption);
// A warning the dialog shows above its fields.
void addNote(QBoxLayout* layout, const QString& text, QWidget* parent);
QPushButton* addButton(QBoxLayout* row, const QString& text, const char* name, QWidget* parent);
QLineEdit* namedLineEdit(const char* name, QWidget* parent);

// Success with a text: inform; failure: error.
void showResult(Prompter& prompter, const server::MaintenanceResult& result);

// Runs work; a database failure is recorded in the exception log and shown. False then.
bool reportingDatabaseErrors(Prompter& prompter, const std::function<void()>& work);

} // namespace kv::accounts
