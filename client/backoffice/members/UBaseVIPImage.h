#pragma once
// Shows a member's photo at its own size; a double click toggles between maximised and normal.
#include "framework/widgets/UFrmBase.h"

#include <QImage>

class QLabel;

namespace kv {

class TCanYinPublic;

namespace members {

class TFrmBaseVIPImage : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPImage(TCanYinPublic& session, const QImage& picture, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TCanYinPublic& m_session;
    QLabel* m_picture = nullptr;
};

} // namespace members
} // namespace kv
