#pragma once
// The type dictionary: one tab per kind (the tabs are the kinds' captions in the caption file, so a
// kind renamed there shows under its new name and its rows stored under the old one no longer
// show), the entries of the current kind in the grid, and the entry editor behind it.
#include "framework/grids/ListWindow.h"

class QTabBar;

namespace kv {

class TFrmBType : public ListWindow {
    Q_OBJECT
public:
    TFrmBType(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QTabBar& kindTabs() const { return *m_tabs; }
    // The current tab's caption, the kind its rows are stored under; empty without tabs.
    QString currentKind() const;
    // Ctrl+F2: the caption editor on the kinds, then the tabs and the rows read again.
    void editKindCaptions();

protected:
    void FormShow() override;
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
    QString fixedCondition() const override;
    QString excelDefaultValue() const override { return currentKind(); }
    QString pageHeader() const override;

private:
    void readKindTabs();

    QTabBar* m_tabs = nullptr;
};

} // namespace kv
