#pragma once
// Parts the small bill dialogs share: a bold title that names the bill, and the OK and close
// buttons at the foot.
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include <functional>

namespace kv::frontdesk {

inline DataLabel* billTitle(QWidget* parent)
{
    auto* title = named(new DataLabel(parent), "lblTitle");
    QFont big = title->font();
    big.setPointSize(12);
    big.setBold(true);
    title->setFont(big);
    return title;
}

// btnOK runs confirm; btnClose rejects the dialog.
inline QHBoxLayout* okAndClose(QDialog& dialog, const QString& okText, std::function<void()> confirm)
{
    QPushButton* ok = namedButton("btnOK", okText, &dialog);
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, std::move(confirm));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    return buttons;
}

} // namespace kv::frontdesk
