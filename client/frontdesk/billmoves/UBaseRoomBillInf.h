#pragma once
// Bill information (F7): the recomputed header of an open bill, its room rows, all its lines and
// its log, each on a page of its own, read-only.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"

namespace kv {

class TCanYinPublic;
class TDM;

namespace frontdesk {

class SettingsGrid;

class TFrmBaseRoomBillInf : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomBillInf(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    bool prepare() override;

    ClientDataset TCDMaster;
    ClientDataset TCDMasterRoom;
    ClientDataset TCDDetail;
    ClientDataset TCDLog;

protected:
    void done(int result) override;

private:
    TCanYinPublic& m_session;
    QList<SettingsGrid*> m_grids;
};

} // namespace frontdesk
} // namespace kv
