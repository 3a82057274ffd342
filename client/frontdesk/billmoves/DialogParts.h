#pragma once
// The bold title that names the bill in the small bill dialogs.
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"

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

} // namespace kv::frontdesk
