/*
 * Builds the member record editor on MasterEditDialog, configured for the P_VIP table. Every input
 * on its two tabs is bound to a dataset field, and typeChanged switches the value panel by card
 * type. fillNewRecord sets defaults, while recordOpened repairs and shows an existing row.
 * checkBeforeSave, saveAlongside and afterSave handle the initial balance and the photo around a
 * save. Password, card code and member actions need a saved member, so they go through
 * prepareMemberChange, saveColumn and rereadMember. Photos stay staged in m_photos until the
 * record is saved.
 */
#include "members/UBaseVIPEdit.h"

#include "dataset/DatasetTransaction.h"
#include "devices/CardReader.h"
#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/operators/OperatorRights.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/business/ServerTransaction.h"
#include "framework/business/ShiftGate.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberWindowParts.h"
#include "members/MemberWords.h"
#include "members/UBaseVIPCode.h"
#include "members/UBaseVIPImage.h"
#include "members/UBaseVIPPWD.h"
#include "members/UCapture.h"
#include "schema/TypeKinds.h"
#include "scramble/Scramble.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::members {

namespace {

// P_VIP names both the table and its member-number column.
const QString MemberTable = QStringLiteral("P_VIP");
const QString NumberField = QStringLiteral("P_VIP");
const QString AutIdField = QStringLiteral("Aut_ID");
// Fixed size of the photo label; pictures are scaled into it keeping their aspect ratio.
const QSize PhotoSize(150, 180);

MasterEditDialog::Config memberConfig()
{
    MasterEditDialog::Config config;
    config.table = MemberTable;
    config.codeField = NumberField;
    // The number is all a member needs: an empty one is the "name missing" case.
    config.nameField = NumberField;
    // Shown when the number is empty; photoNameForNumber uses the same code.
    config.nameMissingCode = QStringLiteral("2030");
    // Each unique field is listed with its own message code.
    config.uniqueFields = {{NumberField, QStringLiteral("2031")},
                           // Members without an identity document do not share one.
                           {QStringLiteral("VIPCardNo"), QStringLiteral("2032"), true}};
    config.carriedFields = {QStringLiteral("VIPType"), QStringLiteral("VIPClass"), QStringLiteral("VIPStatus"),
                            QStringLiteral("VIPUpgrad"), QStringLiteral("EFD"), QStringLiteral("VIPSex"),
                            QStringLiteral("VIPCardType")};
    config.saveUntouchedEntry = false;
    return config;
}

QRegularExpressionValidator* validator(QObject* parent, const char* pattern)
{
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}

QString firstEntry(const QComboBox& combo)
{
    // Returns an empty string for an empty combo, so callers may then write an empty value.
    return combo.count() > 0 ? combo.itemText(0) : QString();
}

void addPair(QGridLayout& grid, int line, int pair, const char* labelName, const QString& caption, QWidget* field)
{
    // Pair p takes label column 2p and field column 2p+1, so pair 2 uses columns 4 and 5. The
    // label shares the field's parent.
    grid.addWidget(named(new QLabel(caption, field->parentWidget()), labelName), line, pair * 2);
    grid.addWidget(field, line, pair * 2 + 1);
}

} // namespace

QString memberCardText(const QString& memberNumber, const QDateTime& issued)
{
    // The card text is the member number followed by a twelve-digit stamp of the issue time, down
    // to seconds. For example, number A001 gives a 16-character text.
    return memberNumber + issued.toString(QStringLiteral("yyMMddHHmmss"));
}

TFrmBaseVIPEdit::TFrmBaseVIPEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : MasterEditDialog(session, dm, memberConfig(), parent)
    , m_dm(dm)
    , m_photos(session.AppDir)
{
    setObjectName(QStringLiteral("FrmBaseVIPEdit"));
    setWindowTitle(QStringLiteral("会员资料"));

    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    auto* mainPage = named(new QWidget(m_pages), "bsSkinTabSheet1");
    auto* mainLayout = new QGridLayout(mainPage);
    mainLayout->addWidget(buildCardPanel(), 0, 0);
    // The photo spans the first two rows beside the card and member panels. The value panel spans
    // both columns below.
    mainLayout->addWidget(buildPhotoPanel(), 0, 1, 2, 1);
    mainLayout->addWidget(buildMemberPanel(), 1, 0);
    mainLayout->addWidget(buildValuePanel(), 2, 0, 1, 2);
    m_pages->addTab(mainPage, QStringLiteral("会员资料"));
    m_pages->addTab(buildMorePage(), QStringLiteral("其他资料"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buildButtons());
}

TFrmBaseVIPEdit::~TFrmBaseVIPEdit() = default;

// ---- building ----------------------------------------------------------------------------------

QLineEdit* TFrmBaseVIPEdit::edit(QWidget* parent, const char* name, const QString& field, int maxLength)
{
    auto* line = named(new QLineEdit(parent), name);
    boundText(*line, maxLength);
    bindField(line, field);
    return line;
}

QLineEdit* TFrmBaseVIPEdit::shownValue(QWidget* parent, const char* name, const QString& field)
{
    QLineEdit* line = edit(parent, name, field);
    // Shows values the operator can neither type into nor tab to.
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::NoFocus);
    return line;
}

QComboBox* TFrmBaseVIPEdit::listCombo(QWidget* parent, const char* name, const QString& field, int tag,
                                     const QString& listKey)
{
    auto* combo = named(new QComboBox(parent), name);
    markCombo(*combo, tag, listKey);
    bindField(combo, field);
    // activated fires only on a choice made by the user, and every list combo reruns typeChanged,
    // not only the type combo. Values set in code do not trigger it, so recordOpened calls
    // typeChanged explicitly.
    connect(combo, &QComboBox::activated, this, &TFrmBaseVIPEdit::typeChanged);
    return combo;
}

QWidget* TFrmBaseVIPEdit::buildCardPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("会员卡"), this), "PTitle");
    // Kept so FormShow can disable the whole card panel in read-only mode.
    m_cardPanel = panel;
    m_number = edit(panel, "edtP_VIP", NumberField, 20);
    m_type = listCombo(panel, "cbVIPType", QStringLiteral("VIPType"), DictionaryComboTag, QStringLiteral("VIPtype"));
    m_class = listCombo(panel, "cbVIPClass", QStringLiteral("VIPClass"), TypeComboTag,
                        schema::typeKindCaption(schema::TypeKind::MemberClass));
    m_status = listCombo(panel, "cbVIPStatus", QStringLiteral("VIPStatus"), DictionaryComboTag, QStringLiteral("VIPStatus"));
    m_upgrade = listCombo(panel, "cbVIPUpgrad", QStringLiteral("VIPUpgrad"), DictionaryComboTag, QStringLiteral("VIPUpgrade"));
    m_branch = listCombo(panel, "cbEFD", QStringLiteral("EFD"), TypeComboTag, schema::typeKindCaption(schema::TypeKind::Branch));
    auto* joined = named(new DateEdit(panel), "edtJoinDate");
    bindField(joined, QStringLiteral("JoinDate"));
    auto* ends = named(new DateEdit(panel), "edtEndDate");
    bindField(ends, QStringLiteral("EndDate"));
    auto* limited = named(new QCheckBox(QStringLiteral("限期使用"), panel), "chkisXQ");
    bindField(limited, QStringLiteral("isXQ"));
    QLineEdit* referrer = edit(panel, "edtResumeVIP", QStringLiteral("ResumeVIP"));

    auto* grid = new QGridLayout(panel);
    addPair(*grid, 0, 0, "Label1", QStringLiteral("会员卡号:"), m_number);
    addPair(*grid, 0, 1, "Label2", QStringLiteral("卡类型:"), m_type);
    addPair(*grid, 0, 2, "Label3", QStringLiteral("会员等级:"), m_class);
    addPair(*grid, 1, 0, "Label4", QStringLiteral("状态:"), m_status);
    addPair(*grid, 1, 1, "Label5", QStringLiteral("升级方式:"), m_upgrade);
    addPair(*grid, 1, 2, "Label6", QStringLiteral("分店:"), m_branch);
    addPair(*grid, 2, 0, "Label7", QStringLiteral("入会日期:"), joined);
    addPair(*grid, 2, 1, "Label8", QStringLiteral("到期日期:"), ends);
    grid->addWidget(limited, 2, 5);
    addPair(*grid, 3, 0, "Label9", QStringLiteral("介绍人卡号:"), referrer);
    return panel;
}

QWidget* TFrmBaseVIPEdit::buildMemberPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("会员信息"), this), "PMember");
    QLineEdit* name = edit(panel, "edtVIPName", QStringLiteral("VIPName"), 20);
    m_sex = listCombo(panel, "cbVIPSex", QStringLiteral("VIPSex"), DictionaryComboTag, QStringLiteral("Sex"));
    QLineEdit* mobile = edit(panel, "edtVIPMobile", QStringLiteral("VIPMobile"));
    m_documentKind = listCombo(panel, "cbVIPCardType", QStringLiteral("VIPCardType"), DictionaryComboTag,
                               QStringLiteral("VIPCardType"));
    QLineEdit* document = edit(panel, "edtVIPCardNo", QStringLiteral("VIPCardNo"));
    document->setMinimumWidth(170);
    auto* birthday = named(new DateEdit(panel), "edtVIPBirthDate");
    bindField(birthday, QStringLiteral("VIPBirthDate"));
    QLineEdit* cardCode = shownValue(panel, "edtP_Code", QStringLiteral("P_Code"));
    cardCode->setMinimumWidth(170);
    QPushButton* password = namedButton("btnPassword", QStringLiteral("设置密码"), panel);
    QPushButton* issue = namedButton("btnIssueCard", QStringLiteral("发卡"), panel);
    connect(password, &QPushButton::clicked, this, &TFrmBaseVIPEdit::setPassword);
    connect(issue, &QPushButton::clicked, this, &TFrmBaseVIPEdit::issueCard);

    auto* grid = new QGridLayout(panel);
    addPair(*grid, 0, 0, "Label10", QStringLiteral("姓名:"), name);
    addPair(*grid, 0, 1, "Label11", QStringLiteral("性别:"), m_sex);
    addPair(*grid, 0, 2, "Label12", QStringLiteral("手机:"), mobile);
    addPair(*grid, 1, 0, "Label13", QStringLiteral("证件类型:"), m_documentKind);
    addPair(*grid, 1, 1, "Label14", QStringLiteral("证件号码:"), document);
    addPair(*grid, 1, 2, "Label15", QStringLiteral("生日:"), birthday);
    addPair(*grid, 2, 0, "Label16", QStringLiteral("卡内码:"), cardCode);
    auto* cardButtons = new QHBoxLayout;
    cardButtons->addWidget(password);
    cardButtons->addWidget(issue);
    cardButtons->addStretch();
    grid->addLayout(cardButtons, 2, 2, 1, 4);
    return panel;
}

QWidget* TFrmBaseVIPEdit::buildValuePanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("卡内信息"), this), "PValue");
    // Page order matters: typeChanged picks 0 for stored value, 1 for count and period cards, and
    // 2 for every other type.
    m_valuePages = named(new QStackedWidget(panel), "PCValue");

    auto* storedValue = new QWidget(m_valuePages);
    m_money = edit(storedValue, "edtVIPMoney", QStringLiteral("VIPMoney"), 9);
    // Only up to nine digits, with no decimals, can be typed as the amount.
    m_money->setValidator(validator(m_money, "\\d{0,9}"));
    m_topUp = namedButton("btnTopUp", QStringLiteral("充值"), storedValue);
    connect(m_topUp, &QPushButton::clicked, this, &TFrmBaseVIPEdit::topUp);
    auto* storedLayout = new QHBoxLayout(storedValue);
    storedLayout->addWidget(named(new QLabel(QStringLiteral("储值余额(新卡为制卡金额):"), storedValue), "Label17"));
    storedLayout->addWidget(m_money);
    storedLayout->addWidget(m_topUp);
    storedLayout->addStretch();

    auto* uses = new QWidget(m_valuePages);
    QLineEdit* bought = edit(uses, "edtVIPTimes", QStringLiteral("VIPTimes"), 9);
    bought->setValidator(validator(bought, "\\d{0,9}"));
    auto* usesLayout = new QHBoxLayout(uses);
    usesLayout->addWidget(named(new QLabel(QStringLiteral("总次数:"), uses), "Label18"));
    usesLayout->addWidget(bought);
    usesLayout->addWidget(named(new QLabel(QStringLiteral("已用次数:"), uses), "Label19"));
    usesLayout->addWidget(shownValue(uses, "edtVIPUseTimes", QStringLiteral("VIPUseTimes")));
    usesLayout->addStretch();

    auto* discount = new QWidget(m_valuePages);
    QLineEdit* rate = edit(discount, "edtDiscount", QStringLiteral("Discount"), 6);
    rate->setValidator(discountValidator(rate));
    auto* discountLayout = new QHBoxLayout(discount);
    discountLayout->addWidget(named(new QLabel(QStringLiteral("折扣(0-1):"), discount), "Label20"));
    discountLayout->addWidget(rate);
    discountLayout->addStretch();

    m_valuePages->addWidget(storedValue);
    m_valuePages->addWidget(uses);
    m_valuePages->addWidget(discount);

    auto* points = new QGridLayout;
    // The points and totals show for every type, below whichever value page is current.
    addPair(*points, 0, 0, "Label21", QStringLiteral("累计积分:"), shownValue(panel, "edtVIPRecord", QStringLiteral("VIPRecord")));
    addPair(*points, 0, 1, "Label22", QStringLiteral("可用积分:"), shownValue(panel, "edtVIPNoRecord", QStringLiteral("VIPNoRecord")));
    addPair(*points, 0, 2, "Label23", QStringLiteral("已兑积分:"), shownValue(panel, "edtVIPUseRecord", QStringLiteral("VIPUseRecord")));
    addPair(*points, 0, 3, "Label24", QStringLiteral("累计消费:"), shownValue(panel, "edtVIPTotal", QStringLiteral("VIPTotal")));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_valuePages);
    layout->addLayout(points);
    return panel;
}

QWidget* TFrmBaseVIPEdit::buildPhotoPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("照片"), this), "PPhoto");
    m_photo = new QLabel(panel);
    m_photo->setFixedSize(PhotoSize);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setFrameShape(QFrame::StyledPanel);
    // The filter catches double clicks on the photo to open the viewer (see eventFilter).
    m_photo->installEventFilter(this);
    const std::pair<const char*, QString> buttons[] = {
        {"btnPhotoFile", QStringLiteral("选择图片")}, {"btnPhotoCamera", QStringLiteral("摄像头")},
        {"btnPhotoClear", QStringLiteral("清除图片")}};
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_photo);
    for (const auto& [name, caption] : buttons) {
        QPushButton* button = namedButton(name, caption, panel);
        m_photoButtons << button;
        layout->addWidget(button);
    }
    layout->addStretch();
    // The buttons are connected by position, so their order must match the array above.
    connect(m_photoButtons[0], &QPushButton::clicked, this, &TFrmBaseVIPEdit::photoFromFile);
    connect(m_photoButtons[1], &QPushButton::clicked, this, &TFrmBaseVIPEdit::photoFromCamera);
    connect(m_photoButtons[2], &QPushButton::clicked, this, &TFrmBaseVIPEdit::clearPhoto);
    return panel;
}

QWidget* TFrmBaseVIPEdit::buildMorePage()
{
    auto* page = named(new QWidget(m_pages), "bsSkinTabSheet2");
    auto* lunarBirthday = named(new DateEdit(page), "edtVIPNBirthDate");
    bindField(lunarBirthday, QStringLiteral("VIPNBirthDate"));
    auto* grid = new QGridLayout(page);
    addPair(*grid, 0, 0, "Label25", QStringLiteral("电话:"), edit(page, "edtVIPTel", QStringLiteral("VIPTel")));
    addPair(*grid, 0, 1, "Label26", QStringLiteral("农历生日:"), lunarBirthday);
    addPair(*grid, 1, 0, "Label27", QStringLiteral("地址:"), edit(page, "edtVIPAdress", QStringLiteral("VIPAdress")));
    addPair(*grid, 1, 1, "Label28", QStringLiteral("工作单位:"), edit(page, "edtVIPWork", QStringLiteral("VIPWork")));
    addPair(*grid, 2, 0, "Label29", QStringLiteral("职业:"), edit(page, "edtVIPMajor", QStringLiteral("VIPMajor")));
    addPair(*grid, 2, 1, "Label30", QStringLiteral("备注:"), edit(page, "edtVIPRemark", QStringLiteral("VIPRemark"), 100));
    // The empty fourth row takes the extra height so the fields stay at the top.
    grid->setRowStretch(3, 1);
    return page;
}

QLayout* TFrmBaseVIPEdit::buildButtons()
{
    const std::pair<const char*, QString> actions[] = {
        {"btnRecord", QStringLiteral("积分处理")}, {"btnHistory", QStringLiteral("消费历史")},
        {"btnRedeem", QStringLiteral("积分兑换")}};
    QList<QPushButton*> buttons;
    for (const auto& [name, caption] : actions)
        buttons << namedButton(name, caption, this);
    connect(buttons[0], &QPushButton::clicked, this, &TFrmBaseVIPEdit::adjustPoints);
    connect(buttons[1], &QPushButton::clicked, this, &TFrmBaseVIPEdit::showHistory);
    connect(buttons[2], &QPushButton::clicked, this, &TFrmBaseVIPEdit::redeemPoints);
    // The OK button runs ok(). Its caption names Ctrl+Enter, which FormShow disables in read-only
    // mode.
    DialogButtons row(*this, [this] { ok(); }, okText(QStringLiteral("确定(Ctrl+Enter)")));
    for (QPushButton* button : buttons)
        row.addLeft(button);
    // Kept so FormShow can hide it in read-only mode.
    m_ok = row.ok();
    return row.row();
}

// ---- the record --------------------------------------------------------------------------------

bool TFrmBaseVIPEdit::isNewMember() const
{
    // A row without Aut_ID has not been inserted yet. This is the new-member test used throughout.
    return dataset().field(AutIdField).isNull();
}

qint64 TFrmBaseVIPEdit::memberId() const
{
    return dataset().field(AutIdField).asInteger();
}

QString TFrmBaseVIPEdit::text(const QString& field) const
{
    return dataset().field(field).asString();
}

void TFrmBaseVIPEdit::setField(const QString& field, const QVariant& value)
{
    ClientDataset& rows = dataset();
    // Writing needs edit mode. A browsing row is switched first; a row already inserting or
    // editing is written as it is.
    if (rows.state() == ClientDataset::State::Browse)
        rows.edit();
    rows.field(field).setValue(value);
}

Money TFrmBaseVIPEdit::initialAmount() const
{
    // Only a new stored-value member has an initial amount, so an existing member's balance is not
    // booked again here.
    if (!isNewMember() || text(QStringLiteral("VIPType")) != StoredValueCard)
        return {};
    return dataset().field(QStringLiteral("VIPMoney")).asMoney();
}

void TFrmBaseVIPEdit::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    // The base show runs first, so the read-only adjustments and recordOpened act on the opened
    // record.
    MasterEditDialog::FormShow();
    m_ok->setVisible(!bReadOnly);
    ctrlEnter()->setEnabled(!bReadOnly);
    m_cardPanel->setEnabled(!bReadOnly);
    for (QPushButton* button : std::as_const(m_photoButtons))
        button->setEnabled(!bReadOnly);
    recordOpened();
}

void TFrmBaseVIPEdit::fillNewRecord()
{
    const QDate today = m_session.now().date();
    // Each classification takes its combo's first entry; an empty combo is skipped.
    const std::pair<QComboBox*, const char*> firstEntries[] = {
        {m_type, "VIPType"},   {m_status, "VIPStatus"},       {m_upgrade, "VIPUpgrad"},
        {m_sex, "VIPSex"},     {m_documentKind, "VIPCardType"}, {m_class, "VIPClass"}};
    for (const auto& [combo, field] : firstEntries) {
        if (combo->count() > 0)
            setField(QLatin1String(field), combo->itemText(0));
    }
    // The session's branch is used when the branch list contains it, otherwise the list's first
    // entry.
    setField(QStringLiteral("EFD"), m_branch->findText(m_session.BranchID) >= 0 ? m_session.BranchID : firstEntry(*m_branch));
    setField(QStringLiteral("Discount"), 1);
    setField(QStringLiteral("isXQ"), false);
    setField(QStringLiteral("JoinDate"), today.startOfDay());
    // The end date defaults to one year after today, which is also the join date.
    setField(QStringLiteral("EndDate"), today.addDays(365).startOfDay());
    // Balances start at nothing, so that later bookings add to a number.
    for (const char* field : {"VIPRecord", "VIPTotal", "VIPUseRecord", "VIPNoRecord", "VIPMoney", "VIPTimes", "VIPUseTimes"})
        setField(QLatin1String(field), 0);
    // A photo staged for an earlier record must not carry over into the new one.
    m_photos.discardStaged();
    showPicture({});
    m_pages->setCurrentIndex(0);
}

QWidget* TFrmBaseVIPEdit::firstClassificationControl() const
{
    return m_type;
}

void TFrmBaseVIPEdit::recordOpened()
{
    // Any staged photo is dropped on every open, so only a photo chosen for this record can be
    // saved.
    m_photos.discardStaged();
    if (!isNewMember()) {
        showPicture(m_photos.load(text(QStringLiteral("VIPImage"))));
        // On existing rows, a null join date, an empty branch, or a sex or document kind not in
        // its list is repaired here. Each repair puts the row into edit mode.
        if (dataset().field(QStringLiteral("JoinDate")).isNull())
            setField(QStringLiteral("JoinDate"), m_session.now().date().startOfDay());
        if (text(QStringLiteral("EFD")).isEmpty())
            setField(QStringLiteral("EFD"),
                     m_branch->findText(m_session.BranchID) >= 0 ? m_session.BranchID : firstEntry(*m_branch));
        for (const auto& [combo, field] : {std::pair{m_sex, "VIPSex"}, std::pair{m_documentKind, "VIPCardType"}}) {
            if (combo->findText(text(QLatin1String(field))) < 0)
                setField(QLatin1String(field), firstEntry(*combo));
        }
        // Shown after the repairs, so the controls display the repaired values.
        showRecord();
    }
    // Also run for a new member, so the value page matches the default type.
    typeChanged();
}

void TFrmBaseVIPEdit::rereadMember()
{
    // Keeps the current Aut_ID as the record to edit, then reopens it from the server and repeats
    // the open steps.
    setEditAutId(memberId());
    openRecord();
    recordOpened();
}

void TFrmBaseVIPEdit::typeChanged()
{
    const QString type = m_type->currentText();
    m_topUp->setEnabled(false);
    m_money->setEnabled(false);
    if (type == StoredValueCard) {
        m_valuePages->setCurrentIndex(0);
        m_topUp->setEnabled(true);
        // The amount can be typed only on a new stored-value card. Top-up is enabled for any
        // stored-value card, but runMemberAction still ignores a new member.
        m_money->setEnabled(isNewMember());
    } else if (type == CountCard || type == PeriodCard) {
        m_valuePages->setCurrentIndex(1);
    } else {
        // Any other type, including an empty one, shows the discount page.
        m_valuePages->setCurrentIndex(2);
    }
}

// ---- saving ------------------------------------------------------------------------------------

bool TFrmBaseVIPEdit::checkBeforeSave()
{
    if (isNewMember()) {
        // Only a new stored-value card carries an initial balance, and only into the open shift
        // of the operator who takes the money.
        if (text(QStringLiteral("VIPType")) != StoredValueCard) {
            // A new card of another type never keeps an amount, even one typed before the type
            // changed.
            if (dataset().field(QStringLiteral("VIPMoney")).asMoney().sign() != 0)
                setField(QStringLiteral("VIPMoney"), 0);
        } else if (initialAmount().sign() > 0 && !shiftAllows(m_session)) {
            // A refusal from the shift check cancels the save.
            return false;
        }
    }
    if (m_photos.hasStaged()) {
        // The photo's file name comes from the member number. An empty name stops the save with a
        // message.
        const QString fileName = MemberPhotos::fileName(text(NumberField));
        if (fileName.isEmpty()) {
            m_session.ShowMessageCode(QStringLiteral("9251"));
            return false;
        }
        if (text(QStringLiteral("VIPImage")) != fileName)
            setField(QStringLiteral("VIPImage"), fileName);
    }
    return true;
}

void TFrmBaseVIPEdit::saveAlongside(DatasetTransaction&)
{
    // Zero or negative amounts, and every existing member, book nothing.
    const Money initial = initialAmount();
    if (initial.sign() <= 0)
        return;
    // The member row was just inserted in this transaction: its Aut_ID is read back here.
    ClientDataset stored;
    stored.setConnection(&m_dm.SocketCon());
    stored.open(QStringLiteral("Select Aut_ID from P_VIP where P_VIP=?"), {text(NumberField)});
    // The voucher must point at exactly one inserted row; anything else refuses the transaction.
    if (stored.recordCount() != 1)
        throw Refusal{QStringLiteral("1039")};
    MemberLedger(m_session, m_dm.SocketCon()).bookInitialAmount(stored.field(AutIdField).asInteger(), initial);
}

void TFrmBaseVIPEdit::afterSave()
{
    const QString number = text(NumberField);
    if (m_photos.hasStaged()) {
        // The photo file is written only after the row is saved. A failed write is reported, but
        // the saved row stands.
        if (!m_photos.commitStaged(number))
            m_session.ShowMessageCode(QStringLiteral("9252"));
    } else if (text(QStringLiteral("VIPImage")).isEmpty()) {
        // With no staged photo and an empty VIPImage, as after clearPhoto, the stored file for
        // this number is removed.
        m_photos.remove(number);
    }
}

// ---- password and card -------------------------------------------------------------------------

bool TFrmBaseVIPEdit::prepareMemberChange()
{
    // A read-only editor takes nothing the operator typed into the member's data.
    if (!bReadOnly)
        storeControls();
    // In read-only mode, checkRecord sees the record as loaded, since no typed values were stored.
    if (!checkRecord())
        return false;
    // A new member is saved whole first - checks, shift and initial voucher - never as a bare row.
    return !isNewMember() || (checkBeforeSave() && saveChanges());
}

// There are two paths. An editable dialog writes the column into the record and saves it whole
// with its checks. A read-only one updates only this column through a separate dataset keyed by
// Aut_ID, so other values on screen are not written.
bool TFrmBaseVIPEdit::saveColumn(const QString& column, const QString& value)
{
    if (!bReadOnly) {
        setField(column, value);
        return checkBeforeSave() && saveChanges();
    }
    ClientDataset row;
    prepareDataset(row, QStringLiteral("CDColumn"), QStringLiteral("DPSQL1"), m_dm);
    // The column name is placed into the SQL text; the callers here pass only VIPPWD and P_Code.
    row.open(QStringLiteral("Select Aut_ID,%1 from P_VIP where Aut_ID=?").arg(column), {memberId()});
    if (row.recordCount() != 1) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    row.edit();
    row.field(column).setAsString(value);
    row.post();
    // A positive result from applyUpdates(0) counts as failure, and the form is not reread.
    if (row.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_session.ShowMessageCode(QStringLiteral("1029"));
    // Rereading brings the new column value into the form.
    rereadMember();
    return true;
}

void TFrmBaseVIPEdit::setPassword()
{
    if (!prepareMemberChange())
        return;
    const std::optional<QString> typed = askPassword(m_session, this);
    if (!typed)
        return;
    // The typed password is stored only in scrambled form; a failed scramble stores nothing.
    const std::optional<QString> scrambled = scramblePassword(*typed);
    if (!scrambled) {
        m_session.ShowMessageCode(QStringLiteral("9105"));
        return;
    }
    saveColumn(QStringLiteral("VIPPWD"), *scrambled);
}

void TFrmBaseVIPEdit::issueCard()
{
    if (!prepareMemberChange())
        return;
    // A member who already has a card code is changed only after the operator confirms.
    if (!text(QStringLiteral("P_Code")).isEmpty() && !m_session.ShowMessageCode(QStringLiteral("2056"), true))
        return;
    QString written;
    // Reader type 1 first writes a new text to the card. A handle below 1 means there is no usable
    // reader, and a negative write result stops before any swipe.
    if (m_session.CardReaderType == 1) {
        if (m_session.CardReaderHandle < 1) {
            m_session.ShowMessageCode(QStringLiteral("0013"));
            return;
        }
        written = memberCardText(text(NumberField), m_session.now());
        if (m_session.cardReader().writecard(m_session.CardReaderHandle, m_session.CardChipType, written, CardOption1,
                                             CardOption2)
            < 0) {
            m_session.ShowMessageCode(QStringLiteral("0014"));
            return;
        }
    }
    // The swipe is asked for with or without a write; without one, the swiped text is what gets
    // stored.
    const std::optional<QString> card = swipeCard(m_session, this);
    // The card now holds the new text whatever happens: registering another text, or none, would
    // leave the member with a card the lookup does not know.
    if (!written.isEmpty() && card != written) {
        m_session.ShowMessageCode(QStringLiteral("9250"));
        return;
    }
    // A cancelled swipe with nothing written changes nothing.
    if (!card)
        return;
    // A card code already held by any member row is refused.
    if (m_session.ValueExists(QString(), QVariant(), MemberTable, QString(), *card, QStringLiteral("P_Code"))) {
        m_session.ShowMessageCode(QStringLiteral("2057"));
        return;
    }
    // After a write, a failed save leaves a card whose text no member holds, hence the extra
    // message.
    if (!saveColumn(QStringLiteral("P_Code"), *card) && !written.isEmpty())
        m_session.ShowMessageCode(QStringLiteral("9250"));
}

// ---- photo -------------------------------------------------------------------------------------

QString TFrmBaseVIPEdit::photoNameForNumber()
{
    // The number is read from the box, not the record, so a number typed but not yet stored still
    // names the photo.
    const QString number = m_number->text();
    if (number.trimmed().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2030"));
        return {};
    }
    const QString fileName = MemberPhotos::fileName(number);
    if (fileName.isEmpty())
        m_session.ShowMessageCode(QStringLiteral("9251"));
    return fileName;
}

void TFrmBaseVIPEdit::photoChosen(const QString& fileName)
{
    // Typed values are stored into the record before VIPImage is set on it.
    storeControls();
    // VIPImage gets the target file name now; the file itself is written in afterSave.
    setField(QStringLiteral("VIPImage"), fileName);
    showPicture(m_photos.staged());
}

void TFrmBaseVIPEdit::photoFromFile()
{
    const QString fileName = photoNameForNumber();
    if (fileName.isEmpty())
        return;
    const QString path = m_session.fileDialogs().openFileName(this, QStringLiteral("选择图片"), QString(),
                                                              QStringLiteral("bmp图 (*.bmp)"));
    if (path.isEmpty())
        return;
    // The chosen file is staged, not put in place. A staging failure leaves the record as it was.
    if (!m_photos.stageFile(path)) {
        m_session.ShowMessageCode(QStringLiteral("9252"));
        return;
    }
    photoChosen(fileName);
}

void TFrmBaseVIPEdit::photoFromCamera()
{
    const QString fileName = photoNameForNumber();
    if (fileName.isEmpty())
        return;
    TFrmCapture capture(m_session, frameSources(), this);
    m_session.runModal(capture);
    // Closing the capture without saving changes nothing.
    if (!capture.bSaved)
        return;
    if (!m_photos.stageImage(capture.Image)) {
        m_session.ShowMessageCode(QStringLiteral("9252"));
        return;
    }
    photoChosen(fileName);
}

void TFrmBaseVIPEdit::clearPhoto()
{
    // Both the staged picture and the stored name are dropped. With VIPImage empty, afterSave then
    // removes the member's file.
    m_photos.discardStaged();
    storeControls();
    if (!text(QStringLiteral("VIPImage")).isEmpty())
        setField(QStringLiteral("VIPImage"), QString());
    showPicture({});
}

void TFrmBaseVIPEdit::showPicture(const QImage& picture)
{
    // The full image is kept for the viewer; only the label gets the scaled copy.
    m_photoImage = picture;
    m_photo->setPixmap(picture.isNull() ? QPixmap()
                                        : QPixmap::fromImage(picture.scaled(PhotoSize, Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation)));
}

void TFrmBaseVIPEdit::showPhoto()
{
    // There is nothing to view when no picture is shown.
    if (m_photoImage.isNull())
        return;
    TFrmBaseVIPImage viewer(m_session, m_photoImage, this);
    m_session.runModal(viewer);
}

bool TFrmBaseVIPEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_photo && event->type() == QEvent::MouseButtonDblClick) {
        showPhoto();
        // The double click is consumed here; other events go to the base filter.
        return true;
    }
    return MasterEditDialog::eventFilter(watched, event);
}

// ---- member actions ----------------------------------------------------------------------------

void TFrmBaseVIPEdit::runMemberAction(const std::function<void(qint64)>& action, const QString& right, bool reread)
{
    // Actions need an Aut_ID, so a new member is ignored without a message.
    if (isNewMember())
        return;
    // An empty right skips the check, as showHistory does. Otherwise the operator needs that
    // command right.
    if (!right.isEmpty()
        && !operatorHasRight(m_dm.SocketCon(), m_session.UserAutID, m_session.UserIsSys, right, RightKind::Command)) {
        m_session.ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    action(memberId());
    // The record is reread so that balances changed by the action appear.
    if (reread)
        rereadMember();
}

void TFrmBaseVIPEdit::topUp()
{
    runMemberAction(m_session.dialogs().memberActions.topUp, QStringLiteral("3005"), true);
}

void TFrmBaseVIPEdit::adjustPoints()
{
    runMemberAction(m_session.dialogs().memberActions.adjustPoints, QStringLiteral("3004"), true);
}

void TFrmBaseVIPEdit::showHistory()
{
    // History changes nothing, so it needs no right and no reread.
    runMemberAction(m_session.dialogs().memberActions.showHistory, QString(), false);
}

void TFrmBaseVIPEdit::redeemPoints()
{
    runMemberAction(m_session.dialogs().memberActions.redeemPoints, QStringLiteral("3003"), true);
}

} // namespace kv::members
