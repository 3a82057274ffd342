#pragma once
// The background page behind every window of the main window: the navigation picture and the
// vendor's web address. It fills the MDI area and is never closed.
#include "framework/widgets/UFrmBase.h"

class QMdiArea;
class QTabWidget;

namespace kv {

class DataLabel;
class TFrmMain;

class TFrmBG : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmBG(TFrmMain& main);

    // Puts the window into the main window's MDI area, filling it.
    void showInBackground(QMdiArea& area);

    // The picture page shows main.jpg of the home folder; empty without it.
    bool hasPicture() const;
    QString address() const { return m_address; }

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPicture();
    void showAddress();
    void fillArea();

    TFrmMain& m_main;
    QMdiArea* m_area = nullptr;
    QTabWidget* m_pages = nullptr;
    DataLabel* m_picture = nullptr;
    DataLabel* m_link = nullptr;
    QString m_address;
};

} // namespace kv
