/*
 * Shows one picture in a scrolling window whose first size follows the picture, within fixed
 * limits.
 */
#include "members/UBaseVIPImage.h"

#include "framework/grids/PatternParts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv::members {

TFrmBaseVIPImage::TFrmBaseVIPImage(TCanYinPublic& session, const QImage& picture, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FrmBaseVIPImage"));
    setWindowTitle(QStringLiteral("图片浏览"));
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap::fromImage(picture));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_picture);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // A 1200×500 picture opens at 1004×504; a 100×100 one at 244×184.
    resize(picture.size().boundedTo(QSize(1000, 700)).expandedTo(QSize(240, 180)) + QSize(4, 4));
    // The picture takes the double clicks made on it as clicks on the window.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrmBaseVIPImage::FormShow()
{
    // Captions are set before the base FormShow runs.
    ensureDefaultCaptions(m_session, *this, findChildren<QObject*>());
    TFrmBase::FormShow();
}

void TFrmBaseVIPImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    event->accept();
}

} // namespace kv::members
