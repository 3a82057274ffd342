/*
 * Builds the modal about box from a BrandingInfo value: the title as a larger bold label, the
 * description as wrapped text under it, and the picture on the left. The dialog only reads the
 * branding it is given and closes through accept on its one button.
 */
#include "sms/windows/UAbout.h"

#include "sms/SmsTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::sms {

TFrmAbout::TFrmAbout(const BrandingInfo& branding, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("关于--") + QString::fromUtf16(texts::ApplicationTitle));

    auto* title = new QLabel(branding.title, this);
    title->setObjectName(QStringLiteral("DBText1"));
    QFont titleFont = title->font();
    // Six points above the label's default size, so the title stands out from the description
    // below it.
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* about = new QLabel(branding.about, this);
    about->setObjectName(QStringLiteral("DBMemo1"));
    about->setWordWrap(true);
    about->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("DBImage1"));
    QPixmap image;
    // An empty or undecodable image leaves the picture label blank instead of failing; the texts
    // keep their place to the right either way.
    if (!branding.aboutImage.isEmpty() && image.loadFromData(branding.aboutImage))
        picture->setPixmap(image);

    auto* close = new QPushButton(QStringLiteral("确定"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(about, 1);
    texts->addWidget(close, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(texts, 1);
    resize(460, 260);
}

} // namespace kv::sms
