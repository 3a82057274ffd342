/*
 * Shows one date-time editor per entry of kTimes. Each editor is named after its column and listed
 * in m_editors for lookup. The first show loads those columns through loadTransferTimes and
 * displays a missing time as NoTime, which the editor shows as blank. Edits count only after
 * loading, and save writes every column back, with NoTime turned into a null QDateTime, only when
 * something changed.
 */
#include "transfer/window/USetTime.h"

#include "transfer/core/TransferSchedule.h"
#include "transfer/window/DialogButtons.h"

#include "transfer/core/TransferTexts.h"

#include "core/ServerTexts.h"

#include "db/Database.h"
#include "ui/ChineseDesktop.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::server::transfer {

namespace {

// The labels as the editor has always shown them, though the first two name the other's column.
constexpr std::pair<const char16_t*, const char*> kTimes[] = {
    {u"促销下载时间", "onedownDataDate"},   {u"会员下载时间", "downDataDate"},
    {u"配送单下载时间", "downFDPSDate"},    {u"请货单上传时间", "upFDLStockDate"},
    {u"验收单更新时间", "upStockInDetailDate"}, {u"销售单更新时间", "upHistoryDate"},
};

// The editor's lowest value stands for "no time yet".
const QDateTime NoTime(QDate(1900, 1, 1), QTime(0, 0));

} // namespace

TFrmSetTime::TFrmSetTime(QString settingsDatabase, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_settingsDatabase(std::move(settingsDatabase)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmSetTime"));
    useDialogFrame(*this);
    setWindowTitle(texts::TimesTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const auto& [label, column] : kTimes) {
        auto* editor = new QDateTimeEdit(this);
        editor->setObjectName(QString::fromLatin1(column));
        editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        editor->setMinimumDateTime(NoTime);
        // At its minimum value the editor shows this single space instead of 1900-01-01, so "no
        // time" reads as blank.
        editor->setSpecialValueText(QStringLiteral(" "));
        editor->setCalendarPopup(true);
        // m_loaded is false while load fills the editors, so its own setDateTime calls do not mark
        // the dialog as changed.
        connect(editor, &QDateTimeEdit::dateTimeChanged, this, [this] { m_changed = m_loaded; });
        form->addRow(QString::fromUtf16(label), editor);
        m_editors.append({QString::fromLatin1(column), editor});
    }
    layout->addLayout(form);
    layout->addLayout(actionAndCloseButtons(*this, texts::SaveButton, [this] { save(); }));
}

QDateTimeEdit* TFrmSetTime::editor(const QString& column) const
{
    for (const auto& [name, editor] : m_editors) {
        // Matching ignores letter case, so "UPHISTORYDATE" finds the editor of upHistoryDate. An
        // unknown column gives null.
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return editor;
    }
    return nullptr;
}

void TFrmSetTime::showEvent(QShowEvent* event)
{
    if (!m_loaded)
        load();
    QDialog::showEvent(event);
}

void TFrmSetTime::load()
{
    QStringList columns;
    for (const auto& [name, editor] : m_editors)
        columns << name;
    TransferTimes times;
    try {
        // A read failure is reported without returning. The editors are then filled from whatever
        // times holds, and the dialog still counts as loaded.
        times = loadTransferTimes(m_settingsDatabase, columns);
    } catch (const db::DbError& error) {
        m_prompter.error(texts::ApplicationTitle, error.message());
    }
    m_loaded = false;
    for (const auto& [name, time] : std::as_const(times))
        editor(name)->setDateTime(time.isValid() ? time : NoTime);
    m_loaded = true;
    m_changed = false;
}

void TFrmSetTime::save()
{
    // Nothing was edited since loading, so there is no write and the dialog stays open.
    if (!m_changed)
        return;
    TransferTimes times;
    for (const auto& [name, editor] : m_editors)
        times.append({name, editor->dateTime() == NoTime ? QDateTime() : editor->dateTime()});
    try {
        saveTransferTimes(m_settingsDatabase, times);
    } catch (const db::DbError& error) {
        m_prompter.error(texts::ApplicationTitle, error.message());
        return;
    }
    m_prompter.inform(texts::ApplicationTitle, texts::TimesSaved);
    accept();
}

} // namespace kv::server::transfer
