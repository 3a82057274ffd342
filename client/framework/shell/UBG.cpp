/*
 * Builds the background page of two tabs: the picture from main.jpg in the home folder, and a link
 * to the branding's web address. It lives as a frameless MDI child stretched over the area's
 * viewport. showInBackground must run first, because it records the area, adds the window and
 * watches the viewport, so every resize or activation change stretches the page again. Close
 * requests are always ignored.
 */
#include "framework/shell/UBG.h"

#include "framework/widgets/DataLabel.h"
#include "framework/session/DesktopCommands.h"
#include "framework/shell/UMain.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

TFrmBG::TFrmBG(TFrmMain& main)
    : TFrmBase(nullptr)
    , m_main(main)
    , m_pages(new QTabWidget(this))
    , m_picture(new DataLabel(this))
    , m_link(new DataLabel(this))
{
    setObjectName(QStringLiteral("FrmBG"));
    m_pages->setObjectName(QStringLiteral("bsSkinPageControl1"));
    auto* picturePage = new QWidget;
    picturePage->setObjectName(QStringLiteral("bsSkinTabSheet1"));
    auto* sitePage = new QWidget;
    sitePage->setObjectName(QStringLiteral("bsSkinTabSheet2"));
    m_pages->addTab(picturePage, QStringLiteral("系统导航图片"));
    m_pages->addTab(sitePage, QStringLiteral("系统官方网站"));

    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(picturePage))->addWidget(m_picture);
    m_link->setObjectName(QStringLiteral("WebBrowser1"));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // No browser is embedded: the vendor's pages open in the desktop's own browser.
    connect(m_link, &QLabel::linkActivated, this,
            [](const QString& link) { openWebAddress(golPub(), link); });
    (new QVBoxLayout(sitePage))->addWidget(m_link);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Branding arrives with the server connection, possibly after the page is already shown, so
    // the link is rebuilt when the main window reports it.
    connect(&main, &TFrmMain::brandingLoaded, this, &TFrmBG::showAddress);
}

void TFrmBG::showInBackground(QMdiArea& area)
{
    m_area = &area;
    area.addSubWindow(this, Qt::FramelessWindowHint);
    // Filtering the viewport's resize events keeps the page covering the whole area as the main
    // window changes size. The filter still passes every event on.
    area.viewport()->installEventFilter(this);
    show();
    fillArea();
}

void TFrmBG::FormShow()
{
    TFrmBase::FormShow();
    m_pages->setCurrentIndex(0);
    loadPicture();
    showAddress();
}

void TFrmBG::loadPicture()
{
    const QString path = golPub().iniPath(QStringLiteral("main.jpg"));
    QPixmap picture;
    if (QFileInfo::exists(path))
        picture.load(path);
    m_picture->setPixmap(picture);
}

bool TFrmBG::hasPicture() const
{
    return !m_picture->pixmap().isNull();
}

void TFrmBG::showAddress()
{
    m_address = m_main.branding().http;
    // An empty address clears the link instead of showing an empty anchor.
    if (m_address.isEmpty()) {
        m_link->clear();
        return;
    }
    // The address is HTML-escaped both in the href and in the visible text, so characters such as
    // & or < do not break the rich-text label.
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(m_address.toHtmlEscaped(), m_address.toHtmlEscaped()));
}

void TFrmBG::fillArea()
{
    // Before showInBackground has run, or while the page has no sub-window, there is nothing to
    // fit and nothing changes.
    if (m_area && mdiSubWindow())
        mdiSubWindow()->setGeometry(m_area->viewport()->rect());
}

bool TFrmBG::eventFilter(QObject* watched, QEvent* event)
{
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize)
        fillArea();
    return TFrmBase::eventFilter(watched, event);
}

void TFrmBG::changeEvent(QEvent* event)
{
    TFrmBase::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        fillArea();
}

void TFrmBG::closeEvent(QCloseEvent* event)
{
    // Ignoring every close keeps the page behind the other MDI children for the whole run.
    event->ignore();
}

} // namespace kv
