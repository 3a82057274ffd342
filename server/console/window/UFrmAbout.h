#pragma once
// The server's about box: the product's title, text and picture from the branding database.
#include "core/Branding.h"

#include <QDialog>

namespace kv::server {

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(const Branding& branding, QWidget* parent = nullptr);

protected:
    // Any key closes the box.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kv::server
