/*
 * The add-template dialog: a name field and a two-item radio group, with the dialog buttons
 * calling confirm. confirm checks the name through checkTemplateName and only then sets chosen and
 * accepts the dialog. FormShow clears chosen on every showing, so chosen only ever reflects a
 * confirm made during the current showing.
 */
#include "framework/printing/UPrintDesignAdd.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/printing/TemplateFolder.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv {

TFrmPrintDesignAdd::TFrmPrintDesignAdd(TCanYinPublic& session, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_name(named(new QLineEdit(this), "edtPath"))
    , m_kind(named(new RadioGroup(this), "RadioGroup1"))
{
    setObjectName(QStringLiteral("FrmPrintDesignAdd"));
    setWindowTitle(QStringLiteral("新加"));
    m_kind->setTitle(QStringLiteral("格式类型"));
    m_kind->setItems({QStringLiteral("选定格式"), QStringLiteral("空白格式")});
    // Index 0, a copy of the selected format, is preselected; blank() is true only for index 1.
    m_kind->setItemIndex(0);

    auto* fields = new QFormLayout;
    fields->addRow(named(new QLabel(QStringLiteral("格式名称"), this), "Label1"), m_name);
    // The buttons' confirming action runs confirm() instead of accepting directly, so a bad name
    // can keep the dialog open.
    const DialogButtons buttons(*this, [this] { confirm(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_kind);
    layout->addLayout(buttons.row());
    setMinimumWidth(320);
}

void TFrmPrintDesignAdd::FormShow()
{
    TFrmBase::FormShow();
    // Without this reset, a dialog shown again and closed without confirming would still report
    // the earlier confirm.
    m_chosen = false;
    m_name->setFocus();
}

QString TFrmPrintDesignAdd::templateName() const
{
    return m_name->text();
}

bool TFrmPrintDesignAdd::blank() const
{
    return m_kind->itemIndex() == 1;
}

void TFrmPrintDesignAdd::confirm()
{
    // On a problem the message is shown and the function returns before accept(), so the dialog
    // stays open with the typed name for editing.
    switch (checkTemplateName(templateName())) {
    case TemplateNameProblem::Empty:
        m_session.ShowMessageCode(QStringLiteral("1069"));
        return;
    case TemplateNameProblem::LeavesFolder:
        m_session.ShowMessageCode(QStringLiteral("9154"));
        return;
    case TemplateNameProblem::None:
        break;
    }
    m_chosen = true;
    accept();
}

} // namespace kv
