#pragma once
// Small windows of the list pattern made only for the tests: the income and expense journal as a
// document list with its document dialog, and the partners as a master list with their record
// dialog. They supply what every concrete list supplies - table, columns, groupings, entry
// controls and checks - and nothing else.
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DocumentEditDialog.h"
#include "framework/grids/ListWindow.h"
#include "framework/grids/MasterEditDialog.h"
#include "schema/TypeKinds.h"
#include "text/SqlText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace kv::test {

// Message codes of the test windows' own checks (not in the message file: shown as the code).
inline const QString NoContentCode = QStringLiteral("4101");
inline const QString BadAmountCode = QStringLiteral("4102");
inline const QString NoPartnerNameCode = QStringLiteral("4103");

class TestIncomeDialog : public DocumentEditDialog {
public:
    TestIncomeDialog(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : DocumentEditDialog(session, dm, incomeConfig(), parent)
    {
        setObjectName(QStringLiteral("FrmTestInComeEdit"));
        setWindowTitle(QStringLiteral("收入支出单"));
        content = new QComboBox(entryPanel());
        content->setEditable(true);
        content->addItems({QStringLiteral("房租"), QStringLiteral("水电")});
        income = new QLineEdit(entryPanel());
        expense = new QLineEdit(entryPanel());
        remark = new QLineEdit(entryPanel());
        auto* form = new QFormLayout(entryPanel());
        form->addRow(new QLabel(QStringLiteral("项目")), content);
        form->addRow(new QLabel(QStringLiteral("收入")), income);
        form->addRow(new QLabel(QStringLiteral("支出")), expense);
        form->addRow(new QLabel(QStringLiteral("备注")), remark);
        for (QWidget* control : std::initializer_list<QWidget*>{content, income, expense, remark})
            addEntryControl(control);
    }

    static Config incomeConfig()
    {
        Config config;
        config.table = QStringLiteral("B_InCome");
        config.numberField = QStringLiteral("IO_ID");
        config.numberKey = QStringLiteral("InCome");
        config.dateField = QStringLiteral("IO_Date");
        config.branchField = QStringLiteral("IOFD");
        config.operatorField = QStringLiteral("Operator");
        config.columns = {{QStringLiteral("IO_ID"), QStringLiteral("单号"), 130},
                          {QStringLiteral("IO_Date"), QStringLiteral("日期"), 90},
                          {QStringLiteral("IOContent"), QStringLiteral("项目"), 90},
                          {QStringLiteral("IMoney"), QStringLiteral("收入"), 80},
                          {QStringLiteral("OMoney"), QStringLiteral("支出"), 80},
                          {QStringLiteral("Remark"), QStringLiteral("备注"), 120}};
        return config;
    }

    QComboBox* content = nullptr;
    QLineEdit* income = nullptr;
    QLineEdit* expense = nullptr;
    QLineEdit* remark = nullptr;

protected:
    void rowToControls() override
    {
        content->setEditText(TCD().field(QStringLiteral("IOContent")).asString());
        income->setText(TCD().field(QStringLiteral("IMoney")).asString());
        expense->setText(TCD().field(QStringLiteral("OMoney")).asString());
        remark->setText(TCD().field(QStringLiteral("Remark")).asString());
    }

    bool validateControls() override
    {
        if (content->currentText().trimmed().isEmpty()) {
            m_session.ShowMessageCode(NoContentCode);
            content->setFocus();
            return false;
        }
        for (QLineEdit* amount : {income, expense}) {
            if (!amount->text().isEmpty() && !Money::parse(amount->text())) {
                m_session.ShowMessageCode(BadAmountCode);
                amount->setFocus();
                return false;
            }
        }
        return true;
    }

    void controlsToRow() override
    {
        TCD().field(QStringLiteral("IOContent")).setAsString(content->currentText());
        TCD().field(QStringLiteral("IMoney")).setAsString(income->text().isEmpty() ? QStringLiteral("0") : income->text());
        TCD().field(QStringLiteral("OMoney")).setAsString(expense->text().isEmpty() ? QStringLiteral("0") : expense->text());
        TCD().field(QStringLiteral("Remark")).setAsString(remark->text());
    }

    void computeDerived() override
    {
        TCD().field(QStringLiteral("SMoney"))
            .setAsMoney(TCD().field(QStringLiteral("IMoney")).asMoney() - TCD().field(QStringLiteral("OMoney")).asMoney());
    }

    void clearControls() override
    {
        content->setCurrentIndex(-1);
        content->setEditText(QString());
        income->setText(QStringLiteral("0"));
        expense->setText(QStringLiteral("0"));
        remark->clear();
    }
};

class TestIncomeList : public ListWindow {
public:
    TestIncomeList(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : ListWindow(session, dm, listConfig(), parent)
    {
        setObjectName(QStringLiteral("FrmTestInCome"));
        setWindowTitle(QStringLiteral("收入支出管理"));
    }

    static Config listConfig()
    {
        Config config;
        config.table = QStringLiteral("B_InCome");
        config.columns = TestIncomeDialog::incomeConfig().columns;
        config.columns << DataGridColumn{QStringLiteral("Operator"), QStringLiteral("操作员"), 80};
        config.idField = QStringLiteral("IO_ID");
        config.dateField = QStringLiteral("IO_Date");
        const QString contents = sql::quote(schema::typeKindCaption(schema::TypeKind::IncomeContent));
        const QString ways = sql::quote(schema::typeKindCaption(schema::TypeKind::PaymentWay));
        config.groupings = {{QStringLiteral("CBContent"), QStringLiteral("项目"), 1, QStringLiteral("BType="),
                             QStringLiteral("B_BaseType"), QStringLiteral("TName"), contents, QStringLiteral("TID"),
                             QStringLiteral("IOContent")},
                            {QStringLiteral("CBWay"), QStringLiteral("方式"), 1, QStringLiteral("BType="),
                             QStringLiteral("B_BaseType"), QStringLiteral("TName"), ways, QStringLiteral("TID"),
                             QStringLiteral("IOWay")}};
        config.excelTable = QStringLiteral("B_InCome");
        config.excelImport = false;
        return config;
    }

    // The key each editor was created with.
    QVariantList editorKeys;
    // Runs on each editor before the list shows it.
    std::function<void(TestIncomeDialog&)> prepareEditor;

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override
    {
        editorKeys << key;
        auto editor = std::make_unique<TestIncomeDialog>(m_session, m_dm, this);
        editor->setDocumentNo(key.toString());
        if (prepareEditor)
            prepareEditor(*editor);
        return editor;
    }
};

class TestPartnerDialog : public MasterEditDialog {
public:
    TestPartnerDialog(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : MasterEditDialog(session, dm, partnerConfig(), parent)
    {
        setObjectName(QStringLiteral("FrmTestVCEdit"));
        setWindowTitle(QStringLiteral("合作单位"));
        code = new QLineEdit(this);
        name = new QLineEdit(this);
        kind = new QComboBox(this);
        kind->addItems({QStringLiteral("饮料供应"), QStringLiteral("其他")});
        auto* form = new QFormLayout(this);
        form->addRow(new QLabel(QStringLiteral("类别")), kind);
        form->addRow(new QLabel(QStringLiteral("编号")), code);
        form->addRow(new QLabel(QStringLiteral("名称")), name);
        bindField(kind, QStringLiteral("TypeName"));
        bindField(code, QStringLiteral("VCID"));
        bindField(name, QStringLiteral("VCName"));
    }

    static Config partnerConfig()
    {
        Config config;
        config.table = QStringLiteral("B_VC");
        config.codeField = QStringLiteral("VCID");
        config.nameField = QStringLiteral("VCName");
        config.nameMissingCode = NoPartnerNameCode;
        config.carriedFields = {QStringLiteral("TypeName")};
        return config;
    }

    QLineEdit* code = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* kind = nullptr;

protected:
    void fillNewRecord() override
    {
        dataset().field(QStringLiteral("TypeName")).setAsString(kind->itemText(0));
    }
    QWidget* firstClassificationControl() const override { return kind; }
};

class TestPartnerList : public ListWindow {
public:
    TestPartnerList(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr)
        : ListWindow(session, dm, listConfig(), parent)
    {
        setObjectName(QStringLiteral("FrmTestVC"));
        setWindowTitle(QStringLiteral("合作单位管理"));
    }

    static Config listConfig()
    {
        Config config;
        config.table = QStringLiteral("B_VC");
        config.columns = {{QStringLiteral("VCID"), QStringLiteral("编号"), 80},
                          {QStringLiteral("VCName"), QStringLiteral("名称"), 160},
                          {QStringLiteral("TypeName"), QStringLiteral("类别"), 90},
                          {QStringLiteral("Man"), QStringLiteral("联系人"), 80}};
        config.excelTable = QStringLiteral("B_VC");
        return config;
    }

    QVariantList editorKeys;

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override
    {
        editorKeys << key;
        auto editor = std::make_unique<TestPartnerDialog>(m_session, m_dm, this);
        editor->setEditAutId(key.toLongLong());
        return editor;
    }
};

} // namespace kv::test
