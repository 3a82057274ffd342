#pragma once
// The full-screen cashier: member sales one after another at a busy till, by the keyboard alone.
// Everything goes through one input box that keeps the focus: a member number starts a sale,
// goods codes add its lines, the function keys set quantity, price and salesperson and check the
// sale out. The work is MemberSale's, as in the sale window; only the points rule and the keys
// differ.
#include "framework/widgets/UFrmBase.h"
#include "sales/MemberFieldsView.h"
#include "sales/MemberSale.h"

#include <QMap>
#include <QPixmap>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;

namespace kv {

class DataGrid;
class DataLabel;
class TDM;

namespace sales {

class TFrmBaseSalePos : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseSalePos(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseSalePos() override;

    MemberSale& sale() { return m_sale; }
    QString gridSaleKey() const { return objectName() + QStringLiteral("GridSale"); }
    bool hasBackground() const { return !m_background.isNull(); }

    QLineEdit* edtNo = nullptr;
    DataGrid* GridSale = nullptr;
    QWidget* panel = nullptr;
    QTimer* Timer1 = nullptr;
    // The last checkout: the bill's total, what the guest handed over, the change.
    QLabel* lastTotal = nullptr;
    QLabel* lastTendered = nullptr;
    QLabel* lastChange = nullptr;

    // ---- the keys -----------------------------------------------------------------------------
    void boxEntered();
    void checkout();
    void chooseSalesperson();
    void findGoods();
    void setQuantityFromBox();
    void setPriceFromBox();
    void lookupMember();
    void showMember();
    void lockScreen();
    void topUp();
    void removeLine();
    void printSale();
    void editSaleColumns();
    // Esc and the window's frame: refused with 2066 while a sale is on the screen.
    void reject() override;
    // Timer1: the focus back into the box, the clock.
    void tick();
    void centrePanel();

protected:
    void FormShow() override;
    bool enterPressed(QWidget* focus) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildPanel();
    QWidget* buildMemberPages(QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildTotals(QWidget* parent);
    QWidget* buildStatusBar();
    bool handleKey(QKeyEvent* event);
    void addGoods(const QString& code);
    bool canChangeLine() const;
    std::optional<Money> boxAmount();
    void showSale();
    void showMemberFields();
    void showTotals();
    void showLastCheckout(const ChangeGiven& given);

    TCanYinPublic& m_session;
    TDM& m_dm;
    MemberSale m_sale;
    QPixmap m_background;
    MemberFieldsView m_memberView;
    QMap<QString, DataLabel*> m_headerValues;   // by D_YW column
    QLabel* m_amountLabel = nullptr;
    DataLabel* m_sumTotal = nullptr;
    DataLabel* m_sumPoints = nullptr;
    DataLabel* m_sumAmount = nullptr;
    QWidget* m_statusBar = nullptr;
    DataLabel* m_operator = nullptr;
    DataLabel* m_clock = nullptr;
    DataLabel* m_company = nullptr;
    bool m_gridSettingsSaved = false;
};

} // namespace sales
} // namespace kv
