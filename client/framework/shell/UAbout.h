#pragma once
// The about box: the program's title, its description and picture from the branding database.
#include "framework/session/UDM.h"
#include "framework/widgets/UFrmBase.h"

namespace kv {

class DataLabel;

class TFrmAbout : public TFrmBase {
    Q_OBJECT
public:
    // Reads the branding through the data module's branding database.
    explicit TFrmAbout(TDM& dm, QWidget* parent = nullptr);

    const BrandingInfo& branding() const { return m_branding; }

    // Any key closes the box.
    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BrandingInfo m_branding;
    DataLabel* m_title = nullptr;
    DataLabel* m_subtitle = nullptr;
    DataLabel* m_about = nullptr;
    DataLabel* m_picture = nullptr;
};

} // namespace kv
