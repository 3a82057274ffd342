/*
 * Points-adjustment window: it adds one signed points box to MemberVoucherWindow's inputs and
 * supplies the base class's clear and book steps. book() builds one PointsAdjustment from the
 * member, the typed points, the kind, the memo and the branch, and has ledger.checkAdjustment
 * examine it before adjustPoints runs.
 */
#include "members/UBaseVIPRecord.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/grids/EditorBounds.h"

#include <QComboBox>
#include <QLineEdit>

namespace kv::members {

TFrmBaseVIPRecord::TFrmBaseVIPRecord(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : MemberVoucherWindow(session, dm, QStringLiteral("VIPRecord"), parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPRecord"));
    setWindowTitle(QStringLiteral("积分处理"));
    edtPRecord = named(new QLineEdit(this), "edtPRecord");
    // Points to add, or with a minus sign to take away.
    edtPRecord->setValidator(numberValidator(9, 4, edtPRecord));
    edtPRecord->setAlignment(Qt::AlignRight);
    addInput(0, 0, "lblPRecord", QStringLiteral("调整积分:"), edtPRecord);
    resize(620, sizeHint().height());
}

void TFrmBaseVIPRecord::clearInputs()
{
    // Clearing also puts the focus back in the points box, ready for the next entry.
    edtPRecord->clear();
    edtPRecord->setFocus();
}

bool TFrmBaseVIPRecord::book(MemberLedger& ledger)
{
    // The same adjustment value goes to both the check and the booking, so both see identical
    // figures.
    const PointsAdjustment adjustment{MemberAutID, amountOf(edtPRecord), kindBox()->currentText(), memoBox()->text(),
                                      branchBox()->currentText()};
    // The check is evaluated as an argument, so it has always run before bookUnlessRefused decides
    // whether the adjustPoints lambda runs.
    return bookUnlessRefused(ledger.checkAdjustment(adjustment), [&] { return ledger.adjustPoints(adjustment); });
}

} // namespace kv::members
