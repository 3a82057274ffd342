/*
 * A progress bar and a download button, the button built by actionAndCloseButtons and then found
 * by its object name. download opens its own head-office link through the controller and passes
 * callbacks that drive the bar and append to the transfer log. The pictures are written under the
 * home's img folder, and the dialog is accepted only when the download finishes without throwing.
 */
#include "transfer/window/Uimg.h"

#include "transfer/window/DialogButtons.h"

#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/PictureDownload.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"

#include "settings/Home.h"
#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::server::transfer {

TFrmimg::TFrmimg(TransferController& transfer, QWidget* parent) : QDialog(parent), m_transfer(transfer)
{
    setObjectName(QStringLiteral("Frmimg"));
    useDialogFrame(*this);
    setWindowTitle(texts::PicturesTitle);
    auto* layout = new QVBoxLayout(this);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("bsSkinGauge1"));
    m_gauge->setFormat(texts::PicturesDownloading);
    m_gauge->setTextVisible(true);
    m_gauge->setMinimumWidth(360);
    m_gauge->setValue(0);
    layout->addWidget(m_gauge);
    layout->addLayout(actionAndCloseButtons(*this, texts::DownloadButton, [this] { download(); }));
    // findChild returns null when no child carries this name.
    m_download = findChild<QPushButton*>(QStringLiteral("bsSkinButton1"));
}

void TFrmimg::download()
{
    const WaitCursor wait;
    const std::unique_ptr<HeadOfficeLink> link = m_transfer.connectWindowLink();
    // Without a link nothing is downloaded and the dialog stays open.
    if (!link)
        return;
    PictureProgress progress;
    progress.gauge = [this](int position, int maximum) {
        // A maximum of 0 is raised to 1, because a bar whose range is 0..0 switches to its busy
        // indicator.
        m_gauge->setMaximum(std::max(maximum, 1));
        m_gauge->setValue(position);
        // Repaints the bar during the download while ignoring clicks and keys, so the dialog
        // cannot be used until the download ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.log = [this](const QString& line) { m_transfer.log().append(line); };
    try {
        downloadPictures(link->connection(), m_transfer.pictureIndex(), Home::pathForWriting(QStringLiteral("img")), progress);
    } catch (const std::exception& error) {
        // As every failure of the transfer: the console's error log; the pictures saved stay.
        const QString message = QString::fromUtf8(error.what());
        ExceptionLog::record(message);
        m_transfer.log().append(message);
        return;
    }
    accept();
}

} // namespace kv::server::transfer
