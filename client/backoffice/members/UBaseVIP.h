#pragma once
// The list of all member cards (command 2005), grouped by card type, class, branch or state; its
// rows open in the member editor, and "CreateVIP" makes a run of new cards.
#include "framework/grids/ListWindow.h"

class QToolButton;

namespace kv::members {

class TFrmBaseVIP : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseVIP(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // The batch card creation; the list is read again after cards were saved.
    void createCards();

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
    void FormShow() override;

private:
    QToolButton* m_create = nullptr;
};

} // namespace kv::members
