#include "UFrmAbout.h"

#include "core/ServerTexts.h"
#include "ui/ChineseDesktop.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace kv::server {

TFrmAbout::TFrmAbout(const Branding& branding, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    useDialogFrame(*this);
    setWindowTitle(QStringLiteral("关于--") + texts::ApplicationTitle);
    auto* layout = new QVBoxLayout(this);

    QPixmap picture;
    if (picture.loadFromData(branding.aboutImage)) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("AboutImg"));
        image->setPixmap(picture);
        layout->addWidget(image);
    }
    auto* title = new QLabel(branding.title, this);
    title->setObjectName(QStringLiteral("Title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* about = new QLabel(branding.about, this);
    about->setObjectName(QStringLiteral("About"));
    about->setWordWrap(true);
    layout->addWidget(about);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TFrmAbout::keyPressEvent(QKeyEvent*)
{
    accept();
}

} // namespace kv::server
