/*
 * Builds a right-aligned row holding a default action button that runs the caller's callback and a
 * close button that rejects the dialog. The caller places the returned layout in the dialog.
 */
#include "transfer/window/DialogButtons.h"

#include "transfer/core/TransferTexts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kv::server::transfer {

QHBoxLayout* actionAndCloseButtons(QDialog& dialog, const QString& action, std::function<void()> onAction)
{
    // The layout is created without a parent, so the caller's layout takes it over when it is
    // added.
    auto* buttons = new QHBoxLayout;
    auto* actionButton = new QPushButton(action, &dialog);
    actionButton->setObjectName(QStringLiteral("bsSkinButton1"));
    actionButton->setDefault(true);
    // The connection's context is the dialog. onAction does not close the dialog; only the close
    // button does.
    QObject::connect(actionButton, &QPushButton::clicked, &dialog, [onAction = std::move(onAction)] { onAction(); });
    auto* close = new QPushButton(texts::CloseButton, &dialog);
    close->setObjectName(QStringLiteral("bsSkinButton2"));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(actionButton);
    buttons->addWidget(close);
    return buttons;
}

} // namespace kv::server::transfer
