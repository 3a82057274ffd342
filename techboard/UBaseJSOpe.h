#pragma once
// The item picker: the services of one room, four rows at a time, when a room shortcut of the
// board finds more than one. The row current when it closes is the choice; there is no cancel.
// The "+" of the numeric keypad steps to the next row: from the last row one press reaches the
// end, the next returns to the first.
#include "framework/widgets/UFrmBase.h"

#include <QList>

class QFrame;
class QLabel;

namespace kv {

class ClientDataset;

namespace techboard {

class TFrmBaseJSOpe : public TFrmBase {
    Q_OBJECT
public:
    static constexpr int VisibleRows = 4;

    explicit TFrmBaseJSOpe(ClientDataset& items, QWidget* parent = nullptr);

    // The "+" key's step.
    void nextItem();
    // The row of the items shown at the top.
    int topRow() const { return m_top; }

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowPanel {
        QFrame* frame = nullptr;
        QLabel* room = nullptr;
        QLabel* item = nullptr;
    };

    void showRows();

    ClientDataset& m_items;
    QList<RowPanel> m_rows;
    int m_top = 0;
};

} // namespace techboard
} // namespace kv
