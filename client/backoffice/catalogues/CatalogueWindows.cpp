#include "catalogues/CatalogueWindows.h"

#include "catalogues/UBType.h"
#include "catalogues/UBaseEmp.h"
#include "catalogues/UBaseGoods.h"
#include "catalogues/UBaseGoodsEdit.h"
#include "catalogues/UBaseVC.h"
#include "catalogues/UBaseVCEdit.h"
#include "framework/CommandDispatcher.h"
#include "framework/UCanYinPublic.h"
#include "framework/UMain.h"

namespace kv {

namespace {

template <typename List>
void registerList(TFrmMain& frmMain, int tag)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frmMain.commands().registerWindow(tag, [&session, &dm](QWidget*) -> TFrmBase* { return new List(session, dm); });
}

bool runNewRecordEditor(TCanYinPublic& session, MasterEditDialog& editor)
{
    editor.setEditAutId(-1);
    session.runModal(editor);
    return editor.saved();
}

} // namespace

void registerCatalogueWindows(TFrmMain& frmMain)
{
    registerList<TFrmBType>(frmMain, 2001);
    registerList<TFrmBaseGoods>(frmMain, 2002);
    registerList<TFrmBaseVC>(frmMain, 2003);
    registerList<TFrmBaseEmp>(frmMain, 2004);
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
