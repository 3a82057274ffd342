#pragma once
// The reason picker behind the session's AskReason: the reasons of the consumption kind (mode 0)
// or the checkout kind (mode 1) of the type dictionary as panels. A double click adds a reason
// followed by ";" to the box, so reasons can be chained.
#include "framework/widgets/UFrmBase.h"

class QGridLayout;
class QLineEdit;

namespace kv {

class TCanYinPublic;
class TDM;

class TFrmBaseRoomXFZS : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomXFZS(TCanYinPublic& session, TDM& dm, int mode, QWidget* parent = nullptr);

    QStringList reasonNames() const { return m_names; }
    // The chosen reasons, each followed by ";"; empty unless confirmed.
    QString reasons() const;

    // A panel's click makes it the current reason; its double click adds it to the box.
    void selectReason(int index);
    void addReason(int index);
    void clearReasons();
    // OK: an empty box takes the current reason first; a box with reasons closes the picker.
    void confirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showReasons();

    TCanYinPublic& m_session;
    TDM& m_dm;
    int m_mode = 0;
    QStringList m_names;
    int m_current = -1;
    bool m_confirmed = false;
    QWidget* m_panels = nullptr;
    QGridLayout* m_grid = nullptr;
    QLineEdit* m_box = nullptr;
};

// Installs the picker as the session's AskReason.
void installReasonPicker(TCanYinPublic& session, TDM& dm);

} // namespace kv
