#pragma once
// The column settings editor "显示列设置": the workstation's dit_Grid rows of one grid key - which
// columns show, their titles, money formats, footer sums and counts, tab stops. Changes are held
// until "保存(F4)"; "关闭" (Esc) drops them. A double click on the frame switches a design mode
// that shows every row and the technical columns, allows adding and deleting rows and offers the
// import of another key's settings.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>

class QLineEdit;
class QGroupBox;
class QTabWidget;

namespace kv::remote {
class Connection;
}

namespace kv {

class DataGrid;
class RecordNavigator;
class TCanYinPublic;
class TDM;

class TFrmBaseGridCol : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseGridCol(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseGridCol() override;

    void setTableName(const QString& key) { m_tableName = key; }
    QString TableName() const { return m_tableName; }
    bool Saved() const { return m_saved; }

    ClientDataset& rows() { return m_rows; }
    DataGrid& grid() const { return *m_grid; }
    bool isDesignMode() const { return m_design; }

    // The commands, callable without clicks.
    void toggleDesignMode();
    void save();
    // Copies the settings of the key typed in "导入表名" onto the listed rows and writes them.
    void importSettings();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void applyMode();
    void checkSum(int field);
    void setNewRowDefaults();

    TCanYinPublic& m_session;
    TDM& m_dm;
    std::unique_ptr<remote::Connection> m_local;
    ClientDataset m_rows;
    QString m_tableName;
    bool m_saved = false;
    bool m_design = false;
    bool m_sumGuard = false;

    QGroupBox* m_frame = nullptr;
    DataGrid* m_grid = nullptr;
    RecordNavigator* m_navigator = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_controlPage = nullptr;
    QLineEdit* m_shownKey = nullptr;
    QLineEdit* m_importKey = nullptr;
};

} // namespace kv
