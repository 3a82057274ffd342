#pragma once
// The list of a money journal's lines by period, grouped by branch, content, pay way and bank (the
// partner payments also by partner), each voucher opened in its editor by its number.
#include "framework/grids/ListWindow.h"
#include "journals/JournalKind.h"

namespace kv {

class JournalList : public ListWindow {
    Q_OBJECT
public:
    JournalList(TCanYinPublic& session, TDM& dm, JournalKind kind, QWidget* parent = nullptr);

    const JournalKind& kind() const { return m_kind; }

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;

private:
    void bindKeys();

    JournalKind m_kind;
};

class TFrmBaseInCome : public JournalList {
    Q_OBJECT
public:
    TFrmBaseInCome(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalList(session, dm, JournalKind::income(), parent)
    {
    }
};

class TFrmBaseVCInCome : public JournalList {
    Q_OBJECT
public:
    TFrmBaseVCInCome(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalList(session, dm, JournalKind::partnerPayments(), parent)
    {
    }
};

class TFrmBaseVIPInCome : public JournalList {
    Q_OBJECT
public:
    TFrmBaseVIPInCome(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : JournalList(session, dm, JournalKind::memberIncome(), parent)
    {
    }
};

} // namespace kv
