#pragma once
// The editor of one member card (a row of P_VIP): registering a member, whose initial stored value
// is booked as a top-up voucher in the same server transaction, editing one, issuing the card,
// setting its password and keeping its photo; its bottom bar opens the member's top-up, points,
// history and redemption windows. Opened read-only (to show a member at the checkout or a sale),
// only the password and the card can change, and nothing else of the row is saved with them.
#include "framework/grids/MasterEditDialog.h"
#include "members/FrameSource.h"
#include "members/MemberPhotos.h"

#include <QDateTime>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace kv::members {

// The text written onto a member's card: the member number and the time of issue as YYMMDDHHMMSS.
QString memberCardText(const QString& memberNumber, const QDateTime& issued);

class TFrmBaseVIPEdit : public MasterEditDialog {
    Q_OBJECT
public:
    TFrmBaseVIPEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPEdit() override;

    // Set before showing: no OK, and the card data and the photo stay as they are.
    bool bReadOnly = false;
    // Where the webcam's pictures come from; the system's first camera unless replaced.
    std::function<std::unique_ptr<FrameSource>()> frameSources = systemCamera;

    // The card type, state, upgrade mode, sex or document kind changed: the value page that fits
    // the card type, and the top-up and initial amount only for stored-value cards.
    void typeChanged();
    void setPassword();
    void issueCard();
    void photoFromFile();
    void photoFromCamera();
    void clearPhoto();
    void showPhoto();
    void topUp();
    void adjustPoints();
    void showHistory();
    void redeemPoints();

    QImage shownPhoto() const { return m_photoImage; }
    QTabWidget* pages() const { return m_pages; }
    QStackedWidget* valuePages() const { return m_valuePages; }

protected:
    void FormShow() override;
    void fillNewRecord() override;
    QWidget* firstClassificationControl() const override;
    bool checkBeforeSave() override;
    void saveAlongside(DatasetTransaction& transaction) override;
    void afterSave() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCardPanel();
    QWidget* buildMemberPanel();
    QWidget* buildValuePanel();
    QWidget* buildPhotoPanel();
    QWidget* buildMorePage();
    QLayout* buildButtons();
    QLineEdit* edit(QWidget* parent, const char* name, const QString& field, int maxLength = 50);
    QLineEdit* shownValue(QWidget* parent, const char* name, const QString& field);
    QComboBox* listCombo(QWidget* parent, const char* name, const QString& field, int tag, const QString& listKey);

    bool isNewMember() const;
    qint64 memberId() const;
    QString text(const QString& field) const;
    void setField(const QString& field, const QVariant& value);
    Money initialAmount() const;
    void recordOpened();
    void rereadMember();
    void showPicture(const QImage& picture);

    // Before the password and the card: the checks of "Ok", and a new member is saved first.
    bool prepareMemberChange();
    // Stores one column of the member: alone when read-only, else with the row's other changes.
    // False when it was not saved (the message shown).
    bool saveColumn(const QString& column, const QString& value);
    // The photo's file name for the typed number; empty after its message.
    QString photoNameForNumber();
    void photoChosen(const QString& fileName);
    void runMemberAction(const std::function<void(qint64)>& action, const QString& right, bool reread);

    TDM& m_dm;
    MemberPhotos m_photos;
    QImage m_photoImage;

    QTabWidget* m_pages = nullptr;
    QWidget* m_cardPanel = nullptr;   // PTitle: what a read-only editor keeps as it is
    QLineEdit* m_number = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_class = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_upgrade = nullptr;
    QComboBox* m_branch = nullptr;
    QComboBox* m_sex = nullptr;
    QComboBox* m_documentKind = nullptr;
    QStackedWidget* m_valuePages = nullptr;
    QLineEdit* m_money = nullptr;   // the initial amount of a new stored-value card
    QPushButton* m_topUp = nullptr;
    QLabel* m_photo = nullptr;
    QList<QPushButton*> m_photoButtons;
    QPushButton* m_ok = nullptr;
};

} // namespace kv::members
