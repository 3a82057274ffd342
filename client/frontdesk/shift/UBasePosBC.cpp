/*
 * Shows CashierShift in two stacked pages. Page 0 opens a new shift with a name and a float; page
 * 1 shows the open shift and its handover report. FormShow calls the shift's show and picks the
 * page from hasOpenShift. OK runs confirm, which opens the shift or hands it over. m_values maps
 * columns to their value labels, with an "@open" suffix for the opening page. m_captions maps the
 * handover page's captions, and captions() hands them to the report.
 */
#include "frontdesk/shift/UBasePosBC.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/EditorBounds.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

QString shownTime(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TFrmBasePosBC::TFrmBasePosBC(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_shift(session, dm)
{
    setObjectName(QStringLiteral("FrmBasePosBC"));
    setWindowTitle(QStringLiteral("收银交班"));
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildOpenPage());
    m_pages->addWidget(buildHandoverPage());

    // OK calls confirm(). Print sits before Close and is shown only on the handover page.
    DialogButtons buttons(*this, [this] { confirm(); });
    btnPrint = namedButton("btnPrint", QStringLiteral("打印"), this);
    connect(btnPrint, &QPushButton::clicked, this, &TFrmBasePosBC::print);
    buttons.addBeforeClose(btnPrint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.row());
    resize(460, 560);
}

QWidget* TFrmBasePosBC::buildOpenPage()
{
    auto* page = named(new QWidget, "TabSheet1");
    auto* form = new QFormLayout(page);
    const auto value = [this, page](const char* name, const char* column) {
        auto* label = named(new DataLabel(page), name);
        // The "@open" suffix keeps Operator and BeginDate on this page apart from the handover
        // page's labels for the same columns.
        m_values.insert(QString::fromLatin1(column) + QStringLiteral("@open"), label);
        return label;
    };
    form->addRow(named(new QLabel(QStringLiteral("收银员:"), page), "Label1"), value("lblOperator", "Operator"));
    form->addRow(named(new QLabel(QStringLiteral("开班时间:"), page), "Label2"), value("lblBeginDate", "BeginDate"));
    cbPOSBC = named(new QComboBox(page), "cbPOSBC");
    edtBCMoney = named(new QLineEdit(page), "edtBCMoney");
    edtBCMoney->setValidator(boundedNumberValidator(NumberKind::Float, edtBCMoney));
    form->addRow(named(new QLabel(QStringLiteral("班次名称:"), page), "Label3"), cbPOSBC);
    form->addRow(named(new QLabel(QStringLiteral("备用金:"), page), "Label4"), edtBCMoney);
    return page;
}

QWidget* TFrmBasePosBC::buildHandoverPage()
{
    auto* page = named(new QWidget, "TabSheet2");
    auto* form = new QFormLayout;
    const struct {
        const char* label;
        const char* value;
        const char* column;
        QString caption;
    } rows[] = {{"Label5", "lblAutID", "Aut_ID", QStringLiteral("班次号")},
                {"Label6", "lblPOSBC", "POSBC", QStringLiteral("班次名称")},
                {"Label7", "lblBCMoney", "BCMoney", QStringLiteral("备用金")},
                {"Label8", "lblBegin", "BeginDate", QStringLiteral("开班时间")},
                {"Label9", "lblCashier", "Operator", QStringLiteral("开班人")}};
    for (const auto& row : rows) {
        auto* caption = named(new QLabel(row.caption, page), row.label);
        auto* shown = named(new DataLabel(page), row.value);
        form->addRow(caption, shown);
        // captions() looks up these labels by column to head the report lines.
        m_captions.insert(QString::fromLatin1(row.column), caption);
        m_values.insert(QString::fromLatin1(row.column), shown);
    }
    Memo1 = named(new QPlainTextEdit(page), "Memo1");
    Memo1->setReadOnly(true);
    // A fixed-width font lines up the dashed separators and the space-padded kind labels of the
    // report.
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    Memo1->setFont(fixed);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(Memo1, 1);
    return page;
}

ShiftCaptions TFrmBasePosBC::captions() const
{
    // The report is headed by the labels as the caption file words them, without their colons.
    const auto caption = [this](const char* column) {
        // value() would give null for an unknown column. captions() asks only for the five columns
        // inserted above. Trailing ASCII and full-width colons are cut, so "Number:" becomes
        // "Number".
        QString text = m_captions.value(QString::fromLatin1(column))->text();
        while (text.endsWith(u':') || text.endsWith(u'：'))
            text.chop(1);
        return text;
    };
    ShiftCaptions captions;
    captions.number = caption("Aut_ID");
    captions.name = caption("POSBC");
    captions.openingFloat = caption("BCMoney");
    captions.begin = caption("BeginDate");
    captions.cashier = caption("Operator");
    return captions;
}

void TFrmBasePosBC::FormShow()
{
    TFrmBase::FormShow();
    m_shift.show();
    const ClientDataset& row = m_shift.CDBC;
    if (!m_shift.hasOpenShift()) {
        m_pages->setCurrentIndex(0);
        m_values.value(QStringLiteral("Operator@open"))->setText(row.field(QStringLiteral("Operator")).asString());
        m_values.value(QStringLiteral("BeginDate@open"))->setText(shownTime(row.field(QStringLiteral("BeginDate")).asDateTime()));
        cbPOSBC->clear();
        cbPOSBC->addItems(m_shift.shiftNames());
        // The prepared row's first dictionary name is selected when the combo has a matching item.
        cbPOSBC->setCurrentText(row.field(QStringLiteral("POSBC")).asString());
        edtBCMoney->setText(QStringLiteral("0"));
        btnPrint->hide();
        return;
    }
    m_pages->setCurrentIndex(1);
    btnPrint->show();
    // These four columns show their stored text. BeginDate is formatted to the second.
    for (const char* column : {"Aut_ID", "POSBC", "BCMoney", "Operator"})
        m_values.value(QString::fromLatin1(column))->setText(row.field(QString::fromLatin1(column)).asString());
    m_values.value(QStringLiteral("BeginDate"))->setText(shownTime(row.field(QStringLiteral("BeginDate")).asDateTime()));
    // Building the report here also posts the handover fields into CDBC, ready for OK to save
    // them.
    Memo1->setPlainText(m_shift.buildReport(captions()));
}

void TFrmBasePosBC::confirm()
{
    if (!m_shift.hasOpenShift()) {
        // Text that does not parse, or a negative amount, shows 9201 and returns focus to the
        // float.
        const std::optional<Money> openingFloat = Money::parse(edtBCMoney->text().trimmed());
        if (!openingFloat || openingFloat->sign() < 0) {
            m_session.ShowMessageCode(QStringLiteral("9201"));
            edtBCMoney->setFocus();
            return;
        }
        // The dialog closes only when the shift opened. Otherwise it stays open for another try.
        if (m_shift.openShift(cbPOSBC->currentText(), *openingFloat))
            accept();
        return;
    }
    // The dialog is not closed here, whatever handOver returns.
    m_shift.handOver();
}

void TFrmBasePosBC::print()
{
    m_shift.print(this);
}

} // namespace kv::frontdesk
