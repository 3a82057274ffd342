#pragma once
// The registration dialog "注册分店": the branch number and registration password the head office
// gave out, for this server's new identity (in the caption and as the dialog's hint).
#include "transfer/core/BranchRegistration.h"

#include "ui/Interaction.h"

#include <QDialog>

class QLineEdit;

namespace kv::server::transfer {

class TFrmRegFD : public QDialog {
    Q_OBJECT
public:
    TFrmRegFD(const QString& guid, const RegistrationEntry& previous, Prompter& prompter, QWidget* parent = nullptr);

    // What was typed, once "注册" accepted it.
    RegistrationEntry entry() const;
    // "注册": the dialog's own checks, in order; accepted when they pass.
    void registerBranch();

private:
    QString m_guid;
    Prompter& m_prompter;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace kv::server::transfer
