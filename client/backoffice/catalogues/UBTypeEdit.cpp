/*
 * Edits one B_BaseType row, with code, name and remark each on a line of its own. The kind passed
 * at construction titles the frame, is written into BType of a new record and limits the
 * uniqueness check to that kind.
 */
#include "catalogues/UBTypeEdit.h"

#include "text/SqlText.h"

#include <QGroupBox>
#include <QLineEdit>

namespace kv {

namespace {

MasterEditDialog::Config typeConfig()
{
    MasterEditDialog::Config config;
    config.table = QStringLiteral("B_BaseType");
    config.codeField = QStringLiteral("TID");
    config.nameField = QStringLiteral("TName");
    config.nameMissingCode = QStringLiteral("2005");
    // No next code is proposed for a new entry.
    config.proposeNextCode = false;
    return config;
}

} // namespace

TFrmBTypeEdit::TFrmBTypeEdit(TCanYinPublic& session, TDM& dm, const QString& kind, QWidget* parent)
    : CatalogueEditDialog(session, dm, typeConfig(), parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("FrmBTypeEdit"));
    setWindowTitle(QStringLiteral("基础资料"));
    // Wide fields: each one fills a whole line of the form.
    m_code = addText("Label1", QStringLiteral("编号:"), QStringLiteral("TID"), true);
    m_name = addText("Label2", QStringLiteral("名称:"), QStringLiteral("TName"), true);
    addText("Label3", QStringLiteral("备注:"), QStringLiteral("TRemark"), true);
    resize(420, 200);
}

void TFrmBTypeEdit::FormShow()
{
    CatalogueEditDialog::FormShow();
    page()->setTitle(m_kind);
}

void TFrmBTypeEdit::fillNewRecord()
{
    // Replaces the base behaviour without calling it; this editor adds no list boxes, so there is
    // no first entry to copy.
    dataset().field(QStringLiteral("BType")).setAsString(m_kind);
}

QString TFrmBTypeEdit::uniquenessCondition() const
{
    return QStringLiteral("BType=") + sql::quote(m_kind);
}

QWidget* TFrmBTypeEdit::firstClassificationControl() const
{
    return m_code;
}

} // namespace kv
