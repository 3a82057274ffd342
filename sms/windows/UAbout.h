#pragma once
// "关于": the program's title, description and picture from the branding database.
#include "framework/session/UDM.h"

#include <QDialog>

namespace kv::sms {

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(const BrandingInfo& branding, QWidget* parent = nullptr);
};

} // namespace kv::sms
