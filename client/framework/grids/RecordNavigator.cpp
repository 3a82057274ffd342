/*
 * Builds a row of four named buttons that call append, deleteRecord, post and cancel on the given
 * dataset. Only a reference is kept, so the dataset must outlive the widget.
 */
#include "framework/grids/RecordNavigator.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/NamedWidget.h"

#include <QHBoxLayout>

namespace kv {

RecordNavigator::RecordNavigator(ClientDataset& rows, QWidget* parent)
    : QWidget(parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("DBNavigator1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](const char* name, const QString& text, auto action) {
        QPushButton* button = namedButton(name, text, this);
        connect(button, &QPushButton::clicked, this, action);
        layout->addWidget(button);
    };
    add("nbInsert", QStringLiteral("新增"), [this] { m_rows.append(); });
    add("nbDelete", QStringLiteral("删除"), [this] {
        // Delete is skipped on a closed or empty dataset, where there is no current row.
        if (m_rows.isOpen() && !m_rows.isEmpty())
            m_rows.deleteRecord();
    });
    // Post and cancel are passed on unchecked, whatever state the dataset is in.
    add("nbPost", QStringLiteral("确认"), [this] { m_rows.post(); });
    add("nbCancel", QStringLiteral("取消"), [this] { m_rows.cancel(); });
    layout->addStretch();
}

} // namespace kv
