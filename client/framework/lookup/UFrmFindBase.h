#pragma once
// The design the goods, employee and partner finders share: a tree of groupings on the left, a
// search box above a grid, search as you type or on Space; choosing a row hands its code back.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/DataGrid.h"
#include "schema/TypeKinds.h"

#include <QList>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace kv {

class TCanYinPublic;
class TDM;

// One way of grouping the rows in the tree: by the titles of a field-dictionary list or by the
// entries of a type-dictionary kind, filtering `column`.
struct FinderGrouping {
    QString objectName;
    QString caption;                          // empty: the type kind's caption
    QString column;
    QString dictionaryList;                   // S_Dit FieldName
    std::optional<schema::TypeKind> typeKind;
};

struct FinderDesign {
    QString formName;
    QString caption;
    QString baseQuery;
    QString resultColumn;
    QList<FinderGrouping> groupings;          // the first is the default
    QStringList searchColumns;
    QString preferenceName;                   // "true": search only when Space is pressed
    QList<DataGridColumn> columns;            // the grid's design; the workstation's settings of
                                              // formName show it as the operator chose
};

class TFrmFindBase : public TFrmBase {
    Q_OBJECT
public:
    TFrmFindBase(TCanYinPublic& session, TDM& dm, FinderDesign design, QWidget* parent = nullptr);

    bool Chosen = false;
    QString ChosenCode;

    // Opens the rows that pass the condition (empty: all of them) within the finder's own limits.
    void Load(const QString& condition);
    // The condition of the search box; runs Load.
    void search();
    // The current row's code, when there is one, and closes.
    void choose();
    void chooseGrouping(int index);
    // A tree node as if clicked: the root loads everything, a child its group.
    void treeNodeClicked(QTreeWidgetItem* item);

    ClientDataset& rows() { return *m_rows; }
    QLineEdit* searchBox() const { return m_search; }
    QCheckBox* searchOnDemand() const { return m_onDemand; }
    DataGrid* dataGrid() const { return m_grid; }
    QTableView* grid() const { return m_grid->view(); }
    QTreeWidget* tree() const { return m_tree; }
    // The last query text opened.
    QString lastQuery() const { return m_rows->commandText(); }

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The full query for a condition; the base query with " where " by default.
    virtual QString queryFor(const QString& condition) const;
    // Esc in the search box clears it (and in the grid returns to it) instead of closing.
    virtual bool escClearsSearch() const { return false; }
    // Room above the grid for a finder's own check boxes.
    QVBoxLayout* optionsArea() const { return m_options; }
    TCanYinPublic& session() const { return m_session; }
    TDM& dm() const { return m_dm; }

private:
    void fillTree(const FinderGrouping& grouping);
    QStringList groupTitles(const FinderGrouping& grouping) const;

    TCanYinPublic& m_session;
    TDM& m_dm;
    FinderDesign m_design;
    ClientDataset* m_rows = nullptr;
    QList<QRadioButton*> m_groupingButtons;
    QTreeWidget* m_tree = nullptr;
    QString m_treeColumn;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_onDemand = nullptr;
    QVBoxLayout* m_options = nullptr;
    DataGrid* m_grid = nullptr;
    bool m_gridSettingsApplied = false;
};

} // namespace kv
