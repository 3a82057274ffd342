#pragma once
// The buttons beside an editable grid that add, delete, confirm and cancel rows of its dataset.
#include <QWidget>

namespace kv {

class ClientDataset;

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    RecordNavigator(ClientDataset& rows, QWidget* parent = nullptr);

private:
    ClientDataset& m_rows;
};

} // namespace kv
