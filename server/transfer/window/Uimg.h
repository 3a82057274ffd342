#pragma once
// TFrmimg "下载图片": "下载" fetches the goods' pictures the branch lacks or holds in another
// version over a connection of its own to the head office, with a gauge, and closes the dialog;
// "关闭" closes it. The transfer page holds TransferPaused while it is open.
#include "transfer/core/TransferController.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace kv::server::transfer {

class TFrmimg : public QDialog {
    Q_OBJECT
public:
    TFrmimg(TransferController& transfer, QWidget* parent = nullptr);

    QPushButton* downloadButton() const { return m_download; }
    QProgressBar* gauge() const { return m_gauge; }
    void download();

private:
    TransferController& m_transfer;
    QPushButton* m_download = nullptr;
    QProgressBar* m_gauge = nullptr;
};

} // namespace kv::server::transfer
