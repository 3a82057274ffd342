#pragma once
// The voucher of a money journal: lines of one voucher number, each with its pay way, bank,
// content, employee, amounts and remark, and in the partner and member journals the partner paid
// or the member who paid. The balance SMoney of a line is its income less its expense.
#include "framework/grids/DocumentEditDialog.h"
#include "journals/JournalKind.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv {

class AmountEdit;
class LookupComboBox;

class JournalEditDialog : public DocumentEditDialog {
    Q_OBJECT
public:
    JournalEditDialog(TCanYinPublic& session, TDM& dm, JournalKind kind, QWidget* parent = nullptr);

    const JournalKind& kind() const { return m_kind; }

    // The entry controls; the counterpart is null in the income journal, the expense box null in
    // the partner and member journals (their one amount is amountBox).
    LookupComboBox* counterpartBox() const { return m_counterpart; }
    QComboBox& payWayBox() const { return *m_payWay; }
    QComboBox& bankBox() const { return *m_bank; }
    QComboBox& contentBox() const { return *m_content; }
    LookupComboBox& employeeBox() const { return *m_employee; }
    AmountEdit& amountBox() const { return *m_amount; }
    AmountEdit* expenseBox() const { return m_expense; }
    QLineEdit& remarkBox() const { return *m_remark; }

    ClientDataset& CDEmp() { return m_employees; }

    // ---- commands beside the lookups ------------------------------------------------------------
    void findEmployee();
    // The partner finder, or the member lookup (a card swiped, a number or a mobile number typed).
    void findCounterpart();
    // Chooses the member of that P_VIP.Aut_ID when exactly one member has it; otherwise the
    // choice stays as it was. True when chosen.
    bool chooseMember(qint64 memberAutId);

protected:
    void reopenLookups() override;
    void rowToControls() override;
    bool validateControls() override;
    void controlsToRow() override;
    void computeDerived() override;
    void clearControls() override;

private:
    void buildEntry();
    void bindKeys();
    QString counterpartKeyField() const;

    JournalKind m_kind;
    ClientDataset m_employees;
    ClientDataset m_counterparts;

    LookupComboBox* m_counterpart = nullptr;
    QComboBox* m_payWay = nullptr;
    QComboBox* m_bank = nullptr;
    QComboBox* m_content = nullptr;
    LookupComboBox* m_employee = nullptr;
    AmountEdit* m_amount = nullptr;
    AmountEdit* m_expense = nullptr;
    QLineEdit* m_remark = nullptr;
};

// The editors of the three journals, by the names their lists open.
class TFrmBaseInComeEdit : public JournalEditDialog {
    Q_OBJECT
public:
    TFrmBaseInComeEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalEditDialog(session, dm, JournalKind::income(), parent)
    {
    }
};

class TFrmBaseVCInComeEdit : public JournalEditDialog {
    Q_OBJECT
public:
    TFrmBaseVCInComeEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalEditDialog(session, dm, JournalKind::partnerPayments(), parent)
    {
    }
};

class TFrmBaseVIPInComeEdit : public JournalEditDialog {
    Q_OBJECT
public:
    TFrmBaseVIPInComeEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalEditDialog(session, dm, JournalKind::memberIncome(), parent)
    {
    }
};

} // namespace kv
