#pragma once
// TFrmProcess: the black stay-on-top window "系统正在获取数据，请稍后！" with a moving search mark,
// shown over the console while a step waits for the head office.
#include <QWidget>

namespace kv::server::transfer {

class TFrmProcess : public QWidget {
    Q_OBJECT
public:
    explicit TFrmProcess(QWidget* owner);

    // Shown centred on the owner, and only while the owner is (a console in the tray stays hidden).
    void showOverOwner();

private:
    QWidget* m_owner = nullptr;
};

} // namespace kv::server::transfer
