#pragma once
// TFrmFDStore "查询分店库存": every branch's stock as the head office holds it, found by a text
// ("查找"), narrowed to one branch by the tree "指定分店", its size columns titled by the branch's
// size groups, and exported whole ("导出": Excel, Word, web page, text). The transfer page holds
// TransferBusy while it is open; the head office is reached over a connection of its own.
#include "transfer/core/TransferController.h"

#include "dataset/ClientDataset.h"
#include "ui/Interaction.h"

#include <QDialog>

class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {
class DatasetTableModel;
}

namespace kv::server::transfer {

class TFrmProcess;

enum class StockExport { Excel, Word, WebPage, Text };

class TFrmFDStore : public QDialog {
    Q_OBJECT
public:
    TFrmFDStore(TransferController& transfer, Interaction interaction, QWidget* parent = nullptr);
    ~TFrmFDStore() override;

    QTreeWidget* branches() const { return m_branches; }
    QLineEdit* searchText() const { return m_search; }
    QTableView* grid() const { return m_grid; }
    QToolButton* exportButton() const { return m_export; }
    ClientDataset& rows() { return m_rows; }

    void search();
    // The rows of one branch, or every branch (the root "全部").
    void showBranch(QTreeWidgetItem* item);
    // Asks for a file name ("file1" proposed) and writes the grid as the kind.
    void exportRows(StockExport kind);

private:
    void buildColumns(const QStringList& titles);

    TransferController& m_transfer;
    Interaction m_interaction;
    std::unique_ptr<HeadOfficeLink> m_link;
    ClientDataset m_rows;
    DatasetTableModel* m_model = nullptr;
    QTreeWidget* m_branches = nullptr;
    QLineEdit* m_search = nullptr;
    QTableView* m_grid = nullptr;
    QToolButton* m_export = nullptr;
    TFrmProcess* m_progress = nullptr;
};

} // namespace kv::server::transfer
