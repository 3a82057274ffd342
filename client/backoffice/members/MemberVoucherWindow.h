#pragma once
// What the top-up, the points adjustment and the redemption share: one member (MemberAutID, set
// by the opener) shown with its card and balances, a choose-member button, the voucher's kind,
// branch and remark beside the window's own inputs, and OK, which books the voucher through the
// member ledger in one server transaction and then freezes the inputs until another member is
// chosen.
#include "dataset/ClientDataset.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/UFrmBase.h"
#include "members/MemberWindowParts.h"

#include <QHash>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class MemberLedger;
class TCanYinPublic;
class TDM;

namespace members {

class MemberVoucherWindow : public TFrmBase {
    Q_OBJECT
public:
    ~MemberVoucherWindow() override;

    // The member's Aut_ID; set before showing.
    qint64 MemberAutID = 0;
    // The member as stored (DPSQL3).
    ClientDataset CDVIP;

    // The lookup; a member found is shown with a fresh voucher.
    void chooseMember();
    // Checks and books the voucher; 1029 and the inputs frozen when it was saved.
    void ok();
    bool saved() const { return m_saved; }

    QComboBox* kindBox() const { return m_kind; }
    QComboBox* branchBox() const { return m_branch; }
    QLineEdit* memoBox() const { return m_memo; }
    QPushButton* okButton() const { return m_buttons->ok(); }
    // The text a value of the member panel shows ("VIPMoney", "P_VIP", ...).
    QString shownValue(const QString& column) const;

protected:
    // kindListKey: the field-dictionary list of the voucher's kinds; voucherTable: where the
    // window's vouchers are kept.
    MemberVoucherWindow(TCanYinPublic& session, TDM& dm, const QString& kindListKey, const QString& voucherTable,
                        QWidget* parent);

    void FormShow() override;
    // The window's own inputs go into this group, from row 0 of its grid, two columns a row pair.
    QGridLayout* inputGrid() const { return m_inputGrid; }
    // Adds a captioned input to the group at row, pair (0 or 1).
    void addInput(int row, int pair, const char* labelName, const QString& caption, QWidget* input);
    // A button of the window's own, left of OK.
    void addButton(QPushButton* button);

    // The window's inputs cleared for a new voucher of the member shown.
    virtual void clearInputs() = 0;
    // Checks and books; true when the voucher was saved (every refusal shown).
    virtual bool book(MemberLedger& ledger) = 0;
    // After the message of a saved voucher.
    virtual void afterSaved() {}
    // Reads the member again and shows it.
    void loadMember();
    void setInputsEnabled(bool enabled);
    // Shows refusal when there is one, else runs booking (which answers the number of the voucher
    // it wrote) as one server transaction; true when it was saved.
    bool bookUnlessRefused(const QString& refusal, const std::function<QString()>& booking);
    // The number of the voucher saved by OK.
    QString savedVoucherNo() const { return m_voucherNo; }
    // A whole or decimal number typed into a box; 0 when empty.
    static Money amountOf(const QLineEdit* box);

    TCanYinPublic& m_session;
    TDM& m_dm;

private:
    QGroupBox* buildMemberPanel();
    void newVoucher();

    QHash<QString, QLabel*> m_values;
    UnansweredVoucher m_unanswered;
    QString m_voucherNo;
    QGroupBox* m_inputs = nullptr;
    QGridLayout* m_inputGrid = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_branch = nullptr;
    QLineEdit* m_memo = nullptr;
    std::optional<DialogButtons> m_buttons;
    bool m_saved = false;
    bool m_commonInputsPlaced = false;
};

} // namespace members
} // namespace kv
