#pragma once
// The grid of every list and editor window: a table view over a client dataset whose columns
// (title, width, order, visibility, money format, footer, tab stop, read-only) are set by code or
// by the workstation's grid settings, with a footer strip of sums and counts that follows the
// column widths and the horizontal scrolling, and optional sorting by a click on a column title.
// The view's current row and the dataset's cursor move together. The footer sits below the view
// (a view cannot keep a strip of its own below its rows without losing its last row to it).
#include "dataset/ClientDataset.h"
#include "report/grid/GridContent.h"

#include <QColor>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>

namespace kv {

class CheckBoxTableModel;
class DataGridFooter;
class DataGridView;

enum class FooterKind { None, Sum, Count };

struct DataGridColumn {
    DataGridColumn() = default;
    DataGridColumn(QString fieldName, QString titleText = {}, int widthPixels = 0)
        : field(std::move(fieldName)), title(std::move(titleText)), width(widthPixels)
    {
    }

    QString field;
    QString title;              // empty: the field name
    int width = 0;              // pixels; 0 keeps the view's default
    bool visible = true;
    bool money = false;         // shown as "￥#0.00"
    bool ledgerMoney = false;   // amounts drawn in the digit boxes of an account book
    QString dateFormat;         // date-times in this QDateTime pattern; empty: the grid's rule
    FooterKind footer = FooterKind::None;
    bool tabStop = true;
    bool readOnly = false;
    QStringList pickList;       // with cell editing: the values a cell is chosen from (typing allowed)
};

// How one row is drawn; an invalid colour keeps the grid's own.
struct DataGridRowColors {
    QColor text;
    QColor background;
};

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    QTableView* view() const;

    void setDataset(ClientDataset* dataset);
    ClientDataset* dataset() const { return m_dataset; }

    // The design columns, in design order. Without any, the grid shows every field of the dataset
    // (taken again whenever the dataset's fields change).
    void setColumns(const QList<DataGridColumn>& columns);
    // The columns in design order, with their current widths and visibility.
    QList<DataGridColumn> columns() const;
    int columnCount() const { return int(m_columns.size()); }
    DataGridColumn column(int index) const;
    // The column showing the field (letter case ignored), -1 when none does.
    int columnOfField(const QString& field) const;
    void setColumn(int index, const DataGridColumn& column);

    // Position on screen, from 0 at the left; hidden columns keep theirs.
    int columnPosition(int index) const;
    void moveColumn(int index, int position);
    // Visible columns from left to right.
    QList<int> visibleColumnsInOrder() const;

    // Asked before a row the user chooses in the view becomes the dataset's current row; false
    // keeps the dataset where it is and the view with it.
    void setRowChangeGuard(std::function<bool(int row)> guard) { m_rowGuard = std::move(guard); }

    // Lets the user edit the cells of columns that are not read-only (off by default).
    void setCellEditing(bool on);
    // With cell editing on, asked before a cell of the row is edited; false leaves the row's
    // cells as they are.
    void setRowEditable(std::function<bool(const RowView& row)> editable) { m_rowEditable = std::move(editable); }
    bool isRowEditable(int row) const;
    // Asked with the text typed into a cell before it goes into the row; false keeps the row as
    // it was (the check tells the user why).
    void setCellCheck(std::function<bool(int row, const QString& field, const QString& text)> check)
    {
        m_cellCheck = std::move(check);
    }
    bool acceptsCellValue(int row, const QString& field, const QString& text) const
    {
        return !m_cellCheck || m_cellCheck(row, field, text);
    }

    // Colours each row by its values, e.g. lines not saved yet apart from stored ones.
    void setRowColors(std::function<DataGridRowColors(const RowView& row)> colors);
    // The colours of a visible row of the dataset (invalid ones without a hook).
    DataGridRowColors rowColors(int row) const;

    // A click on a column title sorts the dataset by that column: ascending first, then
    // descending, then ascending again. Off by default.
    void setTitleSorting(bool on) { m_titleSorting = on; }
    void toggleSort(int index);
    // The column the dataset is sorted by and its order; -1 when unsorted.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;

    bool hasFooter() const;
    // The footer text of a column: the sum of its values or the count of rows.
    QString footerText(int index) const;
    // Height of the footer strip in pixels (0 without footers).
    int footerHeight() const;

    // What the printer and the spreadsheet export show: the visible columns in screen order,
    // all rows of the dataset, the footer.
    report::GridContent content() const;
    report::GridColumn contentColumn(int index) const;


    // Whether Enter on a row activates it as a double click does (on by default).
    void setEnterActivates(bool on) { m_enterActivates = on; }
    bool enterActivates() const { return m_enterActivates; }

signals:
    // Double click or Enter on a row.
    void rowActivated();

private:
    void viewRowChanged(int row);
    void rebuildModelColumns();
    void applyHeaderState();
    void takeFieldsAsColumns();
    void followDatasetCursor();
    void syncSortIndicator();
    void invalidateFooter();
    void computeFooters() const;

    QPointer<ClientDataset> m_dataset;
    DataGridView* m_view = nullptr;
    CheckBoxTableModel* m_model = nullptr;
    DataGridFooter* m_footer = nullptr;
    QList<DataGridColumn> m_columns;
    bool m_autoColumns = true;
    bool m_cellEditing = false;
    bool m_titleSorting = false;
    bool m_movingCursor = false;
    bool m_enterActivates = true;
    mutable QStringList m_footerCache;
    mutable bool m_footerDirty = true;
    QList<QMetaObject::Connection> m_datasetConnections;
    std::function<bool(int row)> m_rowGuard;
    std::function<bool(const RowView& row)> m_rowEditable;
    std::function<bool(int row, const QString& field, const QString& text)> m_cellCheck;
    std::function<DataGridRowColors(const RowView& row)> m_rowColors;

    friend class DataGridFooter;
    friend class DataGridView;
};

} // namespace kv
