/*
 * Builds the settings dialog's schedule page from ScheduleItems, one grid line per item, and keeps
 * each line's widgets in m_rows, indexed by the item's value, so that load and save walk the same
 * list. The first show reads the stored settings into the widgets once. save gathers every row and
 * the hidden port into one ScheduleSettings, stores it, informs the user, has the controller
 * reload its schedule and then accepts. A database error in either direction goes to the prompter
 * and leaves the dialog open.
 */
#include "transfer/window/USet.h"

#include "transfer/window/DialogButtons.h"

#include "transfer/core/TransferTexts.h"

#include "core/ServerTexts.h"

#include "db/Database.h"
#include "ui/ChineseDesktop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::server::transfer {

namespace {

struct RowText {
    const char16_t* label;
    const char16_t* unit;   // after the interval
};

// Gives each item its caption and unit text. Both delivery items share one caption and differ only
// by the download or upload unit. The spin box range is chosen separately, from
// scheduleColumns(item).hours.
RowText rowText(ScheduleItem item)
{
    switch (item) {
    case ScheduleItem::BaseData: return {u"基础资料", u"小时下载一次"};
    case ScheduleItem::MemberHistory: return {u"会员历史", u"小时下载一次"};
    case ScheduleItem::DeliveryDownload: return {u"配送数据", u"小时下载一次"};
    case ScheduleItem::DeliveryUpload: return {u"配送数据", u"小时上传一次"};
    case ScheduleItem::Sales: return {u"销售数据", u"分钟上传一次"};
    case ScheduleItem::Stock: return {u"库存数量", u"分钟上传一次"};
    }
    // Reached only for a value outside the listed items; both pointers are then null.
    return {};
}

// Bounds of the interval spin boxes. Every row allows at least 3, hour rows allow at most 12 and
// minute rows at most 600, so a minute row spans 3 to 600 minutes.
constexpr int FewestUnits = 3;
constexpr int MostHours = 12;
constexpr int MostMinutes = 600;

} // namespace

TFrmSet::TFrmSet(TransferController& transfer, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_transfer(transfer), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmSet"));
    useDialogFrame(*this);
    setWindowTitle(texts::SettingsTitle);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->addTab(buildSchedulePage(), texts::SchedulePageTitle);
    layout->addWidget(pages);

    layout->addLayout(actionAndCloseButtons(*this, texts::SaveButton, [this] { save(); }));
}

QWidget* TFrmSet::buildSchedulePage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    int line = 0;
    // The grid line follows the order of ScheduleItems, while m_rows is indexed by each item's
    // value.
    for (const ScheduleItem item : ScheduleItems) {
        const RowText text = rowText(item);
        const ScheduleColumns columns = scheduleColumns(item);
        Row& row = m_rows[size_t(item)];
        row.enabled = new QCheckBox(QString::fromUtf16(text.label), page);
        // Each widget takes the name of the database column it edits.
        row.enabled->setObjectName(QString::fromLatin1(columns.enabled));
        grid->addWidget(row.enabled, line, 0);
        // An item without a run-at-start column leaves row.runAtStart null, which load and save
        // both test for.
        if (columns.runAtStart) {
            row.runAtStart = new QCheckBox(texts::RunAtStart, page);
            row.runAtStart->setObjectName(QString::fromLatin1(columns.runAtStart));
            grid->addWidget(row.runAtStart, line, 1);
        }
        grid->addWidget(new QLabel(QStringLiteral("每隔"), page), line, 2);
        row.interval = new QSpinBox(page);
        row.interval->setObjectName(QString::fromLatin1(columns.interval));
        // For an hour row the range is 3..12. QSpinBox clamps a stored value outside the range
        // when load sets it, so 20 would show as 12.
        row.interval->setRange(FewestUnits, columns.hours ? MostHours : MostMinutes);
        grid->addWidget(row.interval, line, 3);
        grid->addWidget(new QLabel(QString::fromUtf16(text.unit), page), line, 4);
        ++line;
    }
    auto* portLabel = new QLabel(texts::ConnectionPortLabel, page);
    m_port = new QSpinBox(page);
    m_port->setObjectName(QStringLiteral("iProt"));
    m_port->setRange(0, 65535);
    // The port widget stays hidden, but load still fills it and save writes it, so saving keeps
    // the port that was read.
    portLabel->hide();
    m_port->hide();
    grid->addWidget(portLabel, line, 0);
    grid->addWidget(m_port, line, 3);
    // The empty column 5 takes the extra width and keeps the rows packed to the left.
    grid->setColumnStretch(5, 1);
    return page;
}

void TFrmSet::showEvent(QShowEvent* event)
{
    // The row is read when the window opens, so the editor never shows an empty form.
    if (!m_loaded)
        load();
    QDialog::showEvent(event);
}

void TFrmSet::load()
{
    // Set before the read, so a failed read is not tried again on the next show and the widgets
    // keep their defaults.
    m_loaded = true;
    ScheduleSettings settings;
    try {
        settings = loadScheduleSettings(m_transfer.settingsDatabase());
    } catch (const db::DbError& error) {
        m_prompter.error(texts::ApplicationTitle, error.message());
        return;
    }
    for (const ScheduleItem item : ScheduleItems) {
        const ScheduleEntry& entry = settings.schedule[item];
        const Row& row = m_rows[size_t(item)];
        row.enabled->setChecked(entry.enabled);
        if (row.runAtStart)
            row.runAtStart->setChecked(entry.runAtStart);
        row.interval->setValue(entry.interval);
    }
    m_port->setValue(settings.port);
}

void TFrmSet::save()
{
    ScheduleSettings settings;
    for (const ScheduleItem item : ScheduleItems) {
        const Row& row = m_rows[size_t(item)];
        // A row without a run-at-start box stores false.
        settings.schedule[item] = {row.enabled->isChecked(), row.runAtStart && row.runAtStart->isChecked(),
                                   row.interval->value()};
    }
    settings.port = m_port->value();
    try {
        saveScheduleSettings(m_transfer.settingsDatabase(), settings);
    } catch (const db::DbError& error) {
        m_prompter.error(texts::ApplicationTitle, error.message());
        return;
    }
    m_prompter.inform(texts::ApplicationTitle, texts::Saved);
    // Reached only after a successful store, so the controller reloads the schedule with the new
    // values. A failed store returns earlier and keeps the dialog open.
    m_transfer.loadSchedule();
    accept();
}

} // namespace kv::server::transfer
