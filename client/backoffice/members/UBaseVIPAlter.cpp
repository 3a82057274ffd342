/*
 * Builds the reminder window: three tabbed pages, each a DataGrid over one of CDBirth, CDOutDate
 * and CDOutMoney, filled by the reminder queries from the days, balance and calendar choice at the
 * top. addPage appends to m_grids, m_lists and m_gridSettings in step, so one page index picks the
 * same grid, dataset, query and Excel key everywhere. The four choices are kept as client
 * settings: the user's changes write them at once, while readPreferences fills the boxes with
 * m_reading set so nothing is written back. FormShow reads the settings, loads the lists and
 * applies the stored grid layouts, and done saves the layouts.
 */
#include "members/UBaseVIPAlter.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberReminders.h"
#include "members/MemberWindowParts.h"
#include "text/DateCn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::members {

namespace {

const QString DaysSetting = QStringLiteral("VIPAlterDate");
const QString BalanceSetting = QStringLiteral("VIPAlterMoney");
const QString SolarSetting = QStringLiteral("VIPAlterNL");
const QString AtStartSetting = QStringLiteral("VIPAlter");
// Indexed by page number, so this order must match the pages array in the constructor.
const QString ExcelKeys[] = {QStringLiteral("VIPBirth"), QStringLiteral("VIPOutDate"), QStringLiteral("VIPOutMoney")};
constexpr int DefaultDays = 3;

// All three pages show these same columns.
const QStringList ListedFields = {QStringLiteral("P_VIP"),       QStringLiteral("VIPName"),  QStringLiteral("VIPSex"),
                                  QStringLiteral("VIPMobile"),   QStringLiteral("VIPBirthDate"),
                                  QStringLiteral("VIPNBirthDate"), QStringLiteral("VIPType"), QStringLiteral("VIPMoney"),
                                  QStringLiteral("EndDate"),     QStringLiteral("VIPClass"), QStringLiteral("EFD")};

// Stored as the text "true" or "false"; readPreferences takes only "true" as checked.
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TFrmBaseVIPAlter::TFrmBaseVIPAlter(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FrmBaseVIPAlter"));
    setWindowTitle(QStringLiteral("会员提醒"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    // The order of this array fixes the page indexes 0 to 2 that loadLists' queries and ExcelKeys
    // rely on.
    const struct {
        const char* page;
        QString caption;
        const char* grid;
        ClientDataset* rows;
        const char* datasetName;
    } pages[] = {{"tsBirth", QStringLiteral("生日提醒"), "Grid", &CDBirth, "CDBirth"},
                 {"tsOutDate", QStringLiteral("到期提醒"), "DBGridEh1", &CDOutDate, "CDOutDate"},
                 {"tsOutMoney", QStringLiteral("余额提醒"), "DBGridEh2", &CDOutMoney, "CDOutMoney"}};
    for (const auto& page : pages) {
        // Each dataset is prepared before addPage hands it to its grid.
        prepareDataset(*page.rows, QLatin1String(page.datasetName), QStringLiteral("DPSQL"), dm);
        addPage(page.page, page.caption, page.grid, *page.rows);
    }

    seDays = named(new QSpinBox(this), "seDays");
    // setValue clamps to this range, so a stored 45 shows as 30.
    seDays->setRange(0, 30);
    seDays->setValue(DefaultDays);
    edtMoney = named(new QLineEdit(this), "edtMoney");
    // Only digits, at most nine, with no sign or decimal point. An empty box is accepted and
    // counts as 0 in loadLists.
    edtMoney->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edtMoney));
    edtMoney->setMaximumWidth(70);
    edtMoney->setText(QStringLiteral("0"));
    chkNL = named(new QCheckBox(QStringLiteral("按新历生日"), this), "chkNL");
    chkNL->setChecked(true);
    chkVIPAlter = named(new QCheckBox(QStringLiteral("启动时提醒"), this), "chkVIPAlter");
    // The spin box and the line edit also signal when code sets them, hence the m_reading guard.
    // The checkboxes use clicked, which fires only on user clicks, so they need none.
    connect(seDays, &QSpinBox::valueChanged, this, [this](int days) {
        if (!m_reading)
            m_session.WriteClientSetting(DaysSetting, QString::number(days));
    });
    connect(edtMoney, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_reading)
            m_session.WriteClientSetting(BalanceSetting, text);
    });
    // Only the calendar choice reloads the lists at once; a change of days or balance waits for
    // btnRefresh.
    connect(chkNL, &QCheckBox::clicked, this, [this](bool solar) {
        m_session.WriteClientSetting(SolarSetting, flag(solar));
        loadLists();
    });
    connect(chkVIPAlter, &QCheckBox::clicked, this,
            [this](bool atStart) { m_session.WriteClientSetting(AtStartSetting, flag(atStart)); });

    auto* settings = new QHBoxLayout;
    settings->addWidget(named(new QLabel(QStringLiteral("提前天数:"), this), "Label1"));
    settings->addWidget(seDays);
    settings->addWidget(named(new QLabel(QStringLiteral("余额不超过:"), this), "Label2"));
    settings->addWidget(edtMoney);
    settings->addWidget(chkNL);
    settings->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkVIPAlter);
    buttons->addStretch();
    const struct {
        const char* name;
        QString text;
        void (TFrmBaseVIPAlter::*command)();
    } tools[] = {{"btnRefresh", QStringLiteral("刷新"), &TFrmBaseVIPAlter::loadLists},
                 {"btnPrint", QStringLiteral("打印"), &TFrmBaseVIPAlter::print},
                 {"btnExcel", QStringLiteral("Excel"), &TFrmBaseVIPAlter::exportExcel},
                 {"btnField", QStringLiteral("编辑显示列"), &TFrmBaseVIPAlter::editColumns}};
    for (const auto& tool : tools) {
        QPushButton* button = namedButton(tool.name, tool.text, this);
        connect(button, &QPushButton::clicked, this, tool.command);
        buttons->addWidget(button);
    }
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    // reject goes through done, so closing by this button, Escape or the title bar still saves the
    // grid layouts.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(640, 340);
}

// The index is taken before the grid is appended, so page i's activation opens list i.
DataGrid* TFrmBaseVIPAlter::addPage(const char* pageName, const QString& caption, const char* gridName, ClientDataset& rows)
{
    auto* page = named(new QWidget(m_pages), pageName);
    auto* grid = named(new DataGrid(page), gridName);
    grid->setColumns(memberColumns(ListedFields));
    grid->setTitleSorting(true);
    grid->setDataset(&rows);
    const int index = int(m_grids.size());
    connect(grid, &DataGrid::rowActivated, this, [this, index] { openMember(index); });
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    m_pages->addTab(page, caption);
    m_grids << grid;
    m_lists << &rows;
    // gridKey reads m_grids.at(index), so this must follow the append above; moved earlier, it
    // would be out of range.
    m_gridSettings.push_back(std::make_unique<KeptGridSettings>(m_session, *grid, gridKey(index)));
    return grid;
}

// For example "FrmBaseVIPAlter" plus "DBGridEh1" gives "FrmBaseVIPAlterDBGridEh1".
QString TFrmBaseVIPAlter::gridKey(int page) const
{
    return objectName() + m_grids.at(page)->objectName();
}

TFrmBaseVIPAlter::~TFrmBaseVIPAlter() = default;

void TFrmBaseVIPAlter::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    // The date comes from the session's clock, the same one loadLists uses.
    const QDate today = m_session.now().date();
    setWindowTitle(windowTitle() + QStringLiteral(" 今天新历:") + today.toString(QStringLiteral("yyyy-MM-dd"))
                   + QStringLiteral(" 农历:") + DateCn::LunarDateText(today) + u'(' + DateCn::LunarDateNumbers(today) + u')');
    placeAtBottomRight();
    m_pages->setCurrentIndex(0);
    // Preferences are read before loadLists, so the first queries use the stored days, balance and
    // calendar choice. Layouts are applied after loading.
    readPreferences();
    loadLists();
    for (const auto& settings : m_gridSettings)
        settings->applyOnce();
}

void TFrmBaseVIPAlter::done(int result)
{
    for (const auto& settings : m_gridSettings)
        settings->save();
    TFrmBase::done(result);
}

// Places the window against the right edge of the whole screen and 35 pixels above its bottom. For
// a 1920 by 1080 screen and a 650 by 370 frame: x = 1919 - 650 + 1 = 1270 and y = 1079 - 35 - 370
// + 1 = 675.
void TFrmBaseVIPAlter::placeAtBottomRight()
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->geometry();
    const QRect frame = frameGeometry();
    move(area.right() - frame.width() + 1, area.bottom() - 35 - frame.height() + 1);
}

void TFrmBaseVIPAlter::readPreferences()
{
    // A value never stored leaves the box as it is.
    m_reading = true;
    bool isNumber = false;
    // An empty or non-numeric setting fails toInt and leaves the spin box at its value.
    const int days = m_session.ReadClientSetting(DaysSetting).toInt(&isNumber);
    if (isNumber)
        seDays->setValue(days);
    const QString balance = m_session.ReadClientSetting(BalanceSetting);
    // The stored balance must pass the box's own validator as Acceptable: "200" is taken, while
    // "12.5" or "-3" leave the box as it is.
    if (!balance.isEmpty() && edtMoney->validator()) {
        QString typed = balance;
        int position = 0;
        if (edtMoney->validator()->validate(typed, position) == QValidator::Acceptable)
            edtMoney->setText(typed);
    }
    const QString solar = m_session.ReadClientSetting(SolarSetting);
    if (!solar.isEmpty())
        chkNL->setChecked(solar == u"true");
    // Unlike the calendar choice, a value never stored or anything but "true" unchecks this box.
    chkVIPAlter->setChecked(m_session.ReadClientSetting(AtStartSetting) == u"true");
    m_reading = false;
}

void TFrmBaseVIPAlter::loadLists()
{
    const QDate today = m_session.now().date();
    // These are in page order: birthdays, expiry, low balance. Typing "200" asks for balances of
    // Money::fromWhole(200).
    const ReminderQuery queries[] = {birthdayQuery(today, seDays->value(), chkNL->isChecked()), expiryQuery(today),
                                     lowBalanceQuery(Money::fromWhole(edtMoney->text().toLongLong()))};
    for (int page = 0; page < m_lists.size(); ++page)
        m_lists.at(page)->open(queries[page].sql, queries[page].params);
}

void TFrmBaseVIPAlter::print()
{
    // Prints the grid of the page in front, titled with the window title that FormShow built.
    previewGrid(m_session, *m_grids.at(m_pages->currentIndex()), windowTitle(), this);
}

void TFrmBaseVIPAlter::exportExcel()
{
    const int page = m_pages->currentIndex();
    // Uses the current page's Excel key; the remaining fields pass an empty string and false.
    openExcelExchange(m_session, {this, m_grids.at(page), ExcelKeys[page], QString(), false});
}

void TFrmBaseVIPAlter::editColumns()
{
    const int page = m_pages->currentIndex();
    // The new columns are applied only when the column editor reports a change.
    if (m_session.EditGridColumns(gridKey(page)))
        m_session.ApplyGridSettings(*m_grids.at(page), gridKey(page));
}

void TFrmBaseVIPAlter::openMember(int page)
{
    const ClientDataset& rows = *m_lists.at(page);
    // With zero rows or several, activation does nothing. The member opened is always row 0, not a
    // row picked by the user.
    if (rows.recordCount() != 1)
        return;
    m_session.EditMember(rows.row(0).field(QStringLiteral("Aut_ID")).asInteger(), true);
}

} // namespace kv::members
