#pragma once
// A grid over a dataset's table model whose current row and the dataset's cursor follow each
// other, for the front desk's windows.
#include <QTableView>

namespace kv {

class ClientDataset;

QTableView* makeLineGrid(const char* name, QAbstractItemModel* model, ClientDataset& rows, QWidget* parent);

} // namespace kv
