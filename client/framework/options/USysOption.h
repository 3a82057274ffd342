#pragma once
// The workstation options window (command 1003): the company data on the server, this branch's
// own company data and bill-number rules in the workstation's database, the options of
// VIPOPT.ini, and tests of the card reader and the customer display.
#include "framework/widgets/UFrmBase.h"

#include "dataset/ClientDataset.h"
#include "framework/options/LocalRows.h"

#include <QHash>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableView;

namespace kv {

class CheckBoxTableModel;
class RadioGroup;
class TCanYinPublic;
class TDM;

class TFrmSysOption : public TFrmBase {
    Q_OBJECT
public:
    TFrmSysOption(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmSysOption() override;

    ClientDataset& numberRules() { return m_numberRules; }
    QTabWidget* pages() const { return m_pages; }
    bool isCardReaderPageShown() const;
    bool areRuleKeysShown() const { return m_ruleKeysShown; }
    int cardReaderTestHandle() const { return m_testHandle; }

    // The buttons' work, callable without clicks.
    // Writes the options and saves the rules and both company rows; closes unless the server
    // refused the company row.
    void save();
    void openCardReader();
    void readCardType();
    void testCustomerDisplay();
    void chooseDrawerProgram();
    // Ctrl+F2: shows the rules' keys and lets their titles be edited, or back; nothing in a
    // program without bill-number rules.
    void toggleRuleKeys();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    QWidget* buildServerCompanyPage();
    QWidget* buildLocalCompanyPage();
    QWidget* buildNumberRulePage();
    QWidget* buildOptionPage();
    QWidget* buildCardReaderPage();
    void buildButtons();
    QWidget* optionControl(QWidget* control);

    void fillDisplayKinds();
    void loadCompanies();
    void loadOptions();
    void writeOptions();
    void showOption(const QString& key, const QString& value);
    QString optionValue(const QString& key) const;
    void showCardReaderPage(bool shown);
    void setRuleColumns();
    bool saveServerCompany();
    void copyLocalCompanyEdits();
    void closeTestReader();

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_serverCompany;
    ClientDataset m_localCompany;
    ClientDataset m_numberRules;
    LocalRows m_localCompanyRows;
    LocalRows m_numberRuleRows;

    QTabWidget* m_pages = nullptr;
    QWidget* m_cardReaderPage = nullptr;
    QHash<QString, QLineEdit*> m_serverFields;
    QPlainTextEdit* m_remark = nullptr;
    QHash<QString, QLineEdit*> m_localFields;
    QComboBox* m_branch = nullptr;
    CheckBoxTableModel* m_ruleModel = nullptr;
    QTableView* m_ruleGrid = nullptr;
    bool m_ruleKeysShown = false;
    QHash<QString, QWidget*> m_options;   // VIPOPT.ini key -> its control
    QHash<QString, QString> m_storedOptions;
    int m_testHandle = 0;
};

} // namespace kv
