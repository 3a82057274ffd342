#pragma once
// The filter field editor: the S_FrmFilter rows that build one list window's filter panel, edited
// in a grid and stored with "Ok"; the window stays open after storing.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

namespace kv {

class DataGrid;
class TCanYinPublic;
class TDM;

class TFrmFrmFind : public TFrmBase {
    Q_OBJECT
public:
    TFrmFrmFind(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    void setFormRID(const QString& rid) { m_formRid = rid; }

    ClientDataset& rows() { return m_rows; }
    DataGrid& grid() const { return *m_grid; }

    // "Ok": applies pending changes (message 1029, or 1030 with the rows kept); nothing without
    // changes.
    void store();

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    ClientDataset m_rows;
    QString m_formRid;
    DataGrid* m_grid = nullptr;
};

} // namespace kv
