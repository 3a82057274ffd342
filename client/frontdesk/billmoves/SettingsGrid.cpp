/*
 * Gives a grid a right-click menu for editing its columns and stores those settings under the form
 * name plus the grid name. The m_applied flag means settings are saved only after they were
 * applied, so a grid that was never filled leaves the stored settings untouched.
 */
#include "frontdesk/billmoves/SettingsGrid.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/grids/GridMenus.h"

#include <QMenu>

namespace kv::frontdesk {

SettingsGrid::SettingsGrid(TCanYinPublic& session, const char* name, const QString& formName, QWidget* parent)
    : DataGrid(parent)
    , m_session(session)
    , m_key(formName + QString::fromLatin1(name))
{
    setObjectName(QString::fromLatin1(name));
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(name) + QStringLiteral("PM"));
    // Settings are reapplied only when the editor reports a change.
    menu->addAction(QStringLiteral("编辑显示列"), this, [this] {
        if (m_session.EditGridColumns(m_key))
            m_session.ApplyGridSettings(*this, m_key);
    });
    popUpOnRightClick(*this, *menu);
}

void SettingsGrid::applySettings()
{
    if (m_applied)
        return;
    m_applied = true;
    m_session.ApplyGridSettings(*this, m_key);
}

// Does nothing before applySettings, so the defaults never overwrite the stored layout.
void SettingsGrid::saveSettings()
{
    if (m_applied)
        m_session.SaveGridSettings(*this, m_key);
}

} // namespace kv::frontdesk
