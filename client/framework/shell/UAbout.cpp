/*
 * Builds the about box from the branding row read once in the constructor. The title appears
 * twice, the first copy in a larger bold font, with the wrapped about text below and the picture
 * beside them. Showing the box adds the application name to the caption, and Enter or any other
 * key accepts the dialog and so closes it.
 */
#include "framework/shell/UAbout.h"

#include "framework/widgets/DataLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace kv {

TFrmAbout::TFrmAbout(TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_branding(dm.readBranding())
    , m_title(new DataLabel(this))
    , m_subtitle(new DataLabel(this))
    , m_about(new DataLabel(this))
    , m_picture(new DataLabel(this))
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    m_title->setObjectName(QStringLiteral("DBText1"));
    m_subtitle->setObjectName(QStringLiteral("DBText2"));
    m_about->setObjectName(QStringLiteral("DBMemo1"));
    m_picture->setObjectName(QStringLiteral("DBImage1"));

    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setText(m_branding.title);
    m_subtitle->setText(m_branding.title);
    m_about->setText(m_branding.about);
    m_about->setWordWrap(true);
    m_about->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QPixmap picture;
    if (!m_branding.aboutImage.isEmpty())
        picture.loadFromData(m_branding.aboutImage);
    m_picture->setPixmap(picture);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_about, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(texts, 1);
    resize(480, 280);
}

void TFrmAbout::FormShow()
{
    TFrmBase::FormShow();
    // This runs after the base FormShow, so the suffix is added to the caption set in the
    // constructor.
    setWindowTitle(windowTitle() + QStringLiteral("--") + QCoreApplication::applicationName());
}

bool TFrmAbout::enterPressed(QWidget* focus)
{
    TFrmBase::enterPressed(focus);
    accept();
    return true;
}

void TFrmAbout::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event keeps it from the base handling, so no key is treated as input and every
    // key closes the box.
    event->accept();
    accept();
}

} // namespace kv
