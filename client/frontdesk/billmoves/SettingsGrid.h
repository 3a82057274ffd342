#pragma once
// A read-only grid of a front-desk window that keeps the workstation's column settings under the
// window's and the grid's names, with the column editor on its pop-up menu.
#include "framework/grids/DataGrid.h"

namespace kv {

class TCanYinPublic;

namespace frontdesk {

class SettingsGrid : public DataGrid {
    Q_OBJECT
public:
    // key: the form name followed by the grid's name.
    SettingsGrid(TCanYinPublic& session, const char* name, const QString& formName, QWidget* parent);

    // After the dataset was opened for the first time.
    void applySettings();
    void saveSettings();

private:
    TCanYinPublic& m_session;
    QString m_key;
    bool m_applied = false;
};

} // namespace frontdesk
} // namespace kv
