/*
 * Registers the four catalogue list windows under their command numbers, and runs the goods or
 * partner editor modally on a new record.
 */
#include "catalogues/CatalogueWindows.h"

#include "catalogues/UBType.h"
#include "catalogues/UBaseEmp.h"
#include "catalogues/UBaseGoods.h"
#include "catalogues/UBaseGoodsEdit.h"
#include "catalogues/UBaseVC.h"
#include "catalogues/UBaseVCEdit.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/shell/WindowRegistration.h"

namespace kv {

namespace {

bool runNewRecordEditor(TCanYinPublic& session, MasterEditDialog& editor)
{
    // Key -1 opens the editor on a new record; once the modal run returns, saved() tells the
    // caller whether anything was stored.
    editor.setEditAutId(-1);
    session.runModal(editor);
    return editor.saved();
}

} // namespace

void registerCatalogueWindows(TFrmMain& frmMain)
{
    registerSessionWindow<TFrmBType>(frmMain, 2001);
    registerSessionWindow<TFrmBaseGoods>(frmMain, 2002);
    registerSessionWindow<TFrmBaseVC>(frmMain, 2003);
    registerSessionWindow<TFrmBaseEmp>(frmMain, 2004);
}

bool openNewGoods(TCanYinPublic& session, TDM& dm, QWidget* parent)
{
    TFrmBaseGoodsEdit editor(session, dm, parent);
    return runNewRecordEditor(session, editor);
}

bool openNewPartner(TCanYinPublic& session, TDM& dm, QWidget* parent)
{
    TFrmBaseVCEdit editor(session, dm, parent);
    return runNewRecordEditor(session, editor);
}

} // namespace kv
