// The base window: captions from the caption file and capture mode, tab captions, the keys
// (Enter, F1, Ctrl+F1), the caption editor and the combo boxes filled from the dictionaries.
#include "client/ServerSession.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/widgets/ULanguageEdit.h"
#include "schema/TypeKinds.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace kv;
using namespace kv::test;

namespace {

template <typename Widget, typename... Args>
Widget* add(QWidget* parent, const char* name, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    parent->layout()->addWidget(widget);
    return widget;
}

// A window with one component of each captioned kind, built with design-time texts.
class SampleForm : public TFrmBase {
public:
    SampleForm()
    {
        setObjectName(QStringLiteral("FrmSample"));
        setWindowTitle(QStringLiteral("设计标题"));
        new QVBoxLayout(this);
        label = add<QLabel>(this, "lblName", QStringLiteral("设计标签"));
        button = add<QPushButton>(this, "btnSave", QStringLiteral("设计按钮"));
        check = add<QCheckBox>(this, "chkAll", QStringLiteral("设计勾选"));
        box = add<QGroupBox>(this, "GroupBox1", QStringLiteral("设计分组"));
        radios = add<RadioGroup>(this, "rgKind");
        radios->setItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        radios->setTitle(QStringLiteral("设计单选"));
        dataRadios = add<RadioGroup>(this, "dbrgSex");
        dataRadios->setTitleFromCaptions(true);
        dataRadios->setItems({QStringLiteral("男"), QStringLiteral("女")});
        dataRadios->setTitle(QStringLiteral("性别"));
        tabs = add<QTabWidget>(this, "PageControl1");
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet1"));
        tabs->addTab(page, QStringLiteral("设计页"));
        pageLabel = new QLabel(QStringLiteral("页内标签"), page);
        pageLabel->setObjectName(QStringLiteral("lblInPage"));
        data = add<DataLabel>(this, "DBText1", QStringLiteral("数据"));
        unnamed = add<QLabel>(this, "", QStringLiteral("无名"));
        first = add<QLineEdit>(this, "Edit1");
        second = add<QLineEdit>(this, "Edit2");
        memo = add<QPlainTextEdit>(this, "Memo1");
        grid = add<QTableWidget>(this, "Grid1", 2, 2);
        auto* bar = add<QMenuBar>(this, "MainMenu1");
        menu = bar->addMenu(QStringLiteral("设计菜单"));
        menu->setObjectName(QStringLiteral("mnuFile"));
        menuItem = menu->addAction(QStringLiteral("设计命令"));
        menuItem->setObjectName(QStringLiteral("mnuOpen"));
    }

    QLabel* label;
    QPushButton* button;
    QCheckBox* check;
    QGroupBox* box;
    RadioGroup* radios;
    RadioGroup* dataRadios;
    QTabWidget* tabs;
    QLabel* pageLabel;
    DataLabel* data;
    QLabel* unnamed;
    QLineEdit* first;
    QLineEdit* second;
    QPlainTextEdit* memo;
    QTableWidget* grid;
    QMenu* menu;
    QAction* menuItem;
};

QString captionsPath(ClientSession& client)
{
    return client.session.iniPath(QStringLiteral("language.cs"));
}

QString caption(ClientSession& client, const char* key)
{
    return IniFile(captionsPath(client)).readString(QStringLiteral("FrmSample"), QString::fromLatin1(key), QStringLiteral("<missing>"));
}

void writeCaption(ClientSession& client, const char* key, const QString& value)
{
    IniFile(captionsPath(client)).writeString(QStringLiteral("FrmSample"), QString::fromLatin1(key), value);
}

} // namespace

TEST(Captions, AWindowWithoutASectionShowsComponentNamesAndRecordsThem)
{
    ClientSession client;
    SampleForm form;
    form.ApplyCaptions();

    EXPECT_EQ(form.windowTitle(), QStringLiteral("caption"));
    EXPECT_EQ(form.label->text(), QStringLiteral("lblName"));
    EXPECT_EQ(form.button->text(), QStringLiteral("btnSave"));
    EXPECT_EQ(form.check->text(), QStringLiteral("chkAll"));
    EXPECT_EQ(form.box->title(), QStringLiteral("GroupBox1"));
    EXPECT_EQ(form.radios->itemText(2), QStringLiteral("rgKind2"));
    EXPECT_EQ(form.radios->title(), QStringLiteral("设计单选"));
    EXPECT_EQ(form.dataRadios->title(), QStringLiteral("dbrgSex"));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("TabSheet1"));
    EXPECT_EQ(form.pageLabel->text(), QStringLiteral("lblInPage"));
    EXPECT_EQ(form.menu->title(), QStringLiteral("mnuFile"));
    EXPECT_EQ(form.menuItem->text(), QStringLiteral("mnuOpen"));
    EXPECT_EQ(form.data->text(), QStringLiteral("数据"));
    EXPECT_EQ(form.unnamed->text(), QStringLiteral("无名"));

    const QStringList keys = IniFile(captionsPath(client)).keys(QStringLiteral("FrmSample"));
    EXPECT_EQ(keys, (QStringList{"caption", "lblName", "btnSave", "chkAll", "GroupBox1", "rgKind0", "rgKind1",
                                 "rgKind2", "dbrgSex0", "dbrgSex1", "dbrgSex", "TabSheet1", "lblInPage", "mnuFile",
                                 "mnuOpen"}));
    EXPECT_EQ(caption(client, "rgKind1"), QStringLiteral("rgKind1"));
}

TEST(Captions, TextsComeFromTheSection)
{
    ClientSession client;
    writeCaption(client, "caption", QStringLiteral("会员资料"));
    writeCaption(client, "lblName", QStringLiteral("姓名"));
    writeCaption(client, "rgKind0", QStringLiteral("一"));
    writeCaption(client, "dbrgSex", QStringLiteral("性别选择"));
    writeCaption(client, "TabSheet1", QStringLiteral("基本资料"));
    SampleForm form;

    form.show();   // the show handler applies them

    EXPECT_EQ(form.windowTitle(), QStringLiteral("会员资料"));
    EXPECT_EQ(form.label->text(), QStringLiteral("姓名"));
    EXPECT_EQ(form.radios->itemText(0), QStringLiteral("一"));
    EXPECT_EQ(form.dataRadios->title(), QStringLiteral("性别选择"));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("基本资料"));
}

TEST(Captions, CaptureModeRecordsDesignTextsKeepsEditedOnesAndChangesNothing)
{
    ClientSession client;
    client.session.CaptureCaptions = true;
    writeCaption(client, "caption", QStringLiteral("旧标题"));
    writeCaption(client, "lblName", QStringLiteral("已改标签"));
    writeCaption(client, "btnSave", QString());
    SampleForm form;

    form.ApplyCaptions();

    EXPECT_EQ(caption(client, "caption"), QStringLiteral("设计标题"));
    EXPECT_EQ(caption(client, "lblName"), QStringLiteral("已改标签"));
    EXPECT_EQ(caption(client, "btnSave"), QStringLiteral("设计按钮"));
    EXPECT_EQ(caption(client, "rgKind1"), QStringLiteral("乙"));
    EXPECT_EQ(caption(client, "dbrgSex"), QStringLiteral("性别"));
    EXPECT_EQ(caption(client, "TabSheet1"), QStringLiteral("设计页"));
    EXPECT_EQ(caption(client, "mnuOpen"), QStringLiteral("设计命令"));
    EXPECT_EQ(caption(client, "DBText1"), QStringLiteral("<missing>"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("设计标题"));
    EXPECT_EQ(form.label->text(), QStringLiteral("设计标签"));
}

TEST(Captions, TabCaptionsAreRebuiltFromTheWholeSection)
{
    ClientSession client;
    const QString section = QStringLiteral("FrmBTypeTabs1");
    IniFile captions(captionsPath(client));
    captions.writeString(section, QStringLiteral("Tabs10"), QStringLiteral("会员等级"));
    captions.writeString(section, QStringLiteral("Tabs12"), QStringLiteral("额外一"));
    captions.writeString(section, QStringLiteral("Tabs13"), QStringLiteral("额外二"));
    SampleForm form;
    QTabBar tabs;
    tabs.setObjectName(QStringLiteral("Tabs1"));
    tabs.addTab(QStringLiteral("设计零"));
    tabs.addTab(QStringLiteral("设计一"));

    form.ApplyTabCaptions(tabs, section);

    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i)
        texts << tabs.tabText(i);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("会员等级"), QStringLiteral("额外一"), QStringLiteral("额外二"),
                                  QStringLiteral("设计一")}));
}

TEST(Captions, ShippedTypeTabCaptionsAreTheStoredKindWords)
{
    ClientSession client;
    for (int kind = 0; kind < schema::TypeKindCount; ++kind) {
        const auto typeKind = schema::TypeKind(kind);
        EXPECT_EQ(client.session.ReadIniText(QStringLiteral("language.cs"), QStringLiteral("FrmBTypebsSkinTabControl1"),
                                             schema::typeKindCaptionKey(typeKind)),
                  schema::typeKindCaption(typeKind));
    }
}

// ---- keys -------------------------------------------------------------------------------------------

class FormKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    ClientSession client;
    SampleForm form;
};

TEST_F(FormKeys, EnterMovesToTheNextFieldButNotInGridsOrMultiLineEditors)
{
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.second);

    form.memo->setFocus();
    QTest::keyClick(form.memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.memo);
    EXPECT_EQ(form.memo->toPlainText(), QStringLiteral("\n"));

    form.grid->setFocus();
    QTest::keyClick(form.grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.grid);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FormKeys, EnterOnAButtonPressesIt)
{
    int presses = 0;
    QObject::connect(form.button, &QPushButton::clicked, [&] { ++presses; });
    form.button->setFocus();
    QTest::keyClick(form.button, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
}

TEST_F(FormKeys, F1OpensTheHelpFileAndCtrlEnterTriggersItsAction)
{
    int ok = 0;
    QObject::connect(form.ctrlEnter(), &QAction::triggered, [&] { ++ok; });
    QFile help(client.session.iniPath(QStringLiteral("hlp.chm")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    form.first->setFocus();

    QTest::keyClick(form.first, Qt::Key_F1);
    QTest::keyClick(form.first, Qt::Key_Return, Qt::ControlModifier);

    ASSERT_EQ(client.ui.opener->opened.size(), 1);
    EXPECT_EQ(client.ui.opener->opened[0].toLocalFile(), client.session.iniPath(QStringLiteral("hlp.chm")));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(QApplication::focusWidget(), form.first);
}

TEST_F(FormKeys, CtrlF1EditsTheWindowsCaptionsAndAppliesThemAgain)
{
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmLanguageEdit&>(dialog);
        EXPECT_EQ(editor.section(), QStringLiteral("FrmSample"));
        auto& rows = child<QTableWidget>(dialog, "StringGrid1");
        ASSERT_GT(rows.rowCount(), 1);
        EXPECT_EQ(rows.item(0, 0)->text(), QStringLiteral("caption"));
        rows.selectRow(1);   // lblName
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1").text(), QStringLiteral("lblName"));
        child<QLineEdit>(dialog, "Edit1").setText(QStringLiteral("新名称"));
        child<QLineEdit>(dialog, "Edit1").setFocus();
        QTest::keyClick(&child<QLineEdit>(dialog, "Edit1"), Qt::Key_Return);
        EXPECT_EQ(rows.item(1, 1)->text(), QStringLiteral("新名称"));
        click(dialog, "btnSave");
        click(dialog, "btnClose");
    };
    form.first->setFocus();

    QTest::keyClick(form.first, Qt::Key_F1, Qt::ControlModifier);

    EXPECT_EQ(client.ui.runner->shown, QStringList{QStringLiteral("FrmLanguageEdit")});
    EXPECT_EQ(client.ui.prompter->texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(caption(client, "lblName"), QStringLiteral("新名称"));
    EXPECT_EQ(form.label->text(), QStringLiteral("新名称"));
}

// ---- combo boxes from the dictionaries ---------------------------------------------------------------

class DictionaryCombos : public ServerSessionTest {};

TEST_F(DictionaryCombos, TaggedCombosAreFilledFromTheCaches)
{
    SampleForm form;
    auto* sex = add<QComboBox>(&form, "cbSex");
    markCombo(*sex, DictionaryComboTag, QStringLiteral("sex"));
    sex->addItem(QStringLiteral("旧项"));
    auto* branch = add<QComboBox>(&form, "cbBranch");
    markCombo(*branch, TypeComboTag, schema::typeKindCaption(schema::TypeKind::Branch));
    auto* unknown = add<QComboBox>(&form, "cbUnknown");
    markCombo(*unknown, DictionaryComboTag, QStringLiteral("NoSuchList"));
    unknown->addItem(QStringLiteral("旧项"));
    auto* untagged = add<QComboBox>(&form, "cbPlain");
    untagged->addItem(QStringLiteral("保留"));

    form.ApplyCaptions();

    EXPECT_EQ(sex->count(), 2);
    EXPECT_EQ(sex->itemText(0), QStringLiteral("男"));
    EXPECT_EQ(sex->itemText(1), QStringLiteral("女"));
    EXPECT_EQ(branch->count(), 1);
    EXPECT_EQ(branch->itemText(0), QStringLiteral("总店"));
    EXPECT_EQ(unknown->count(), 0);
    EXPECT_EQ(untagged->count(), 1);
}

TEST_F(DictionaryCombos, TypeListsAreReadAgainEachTimeTheWindowIsShown)
{
    const QString kind = schema::typeKindCaption(schema::TypeKind::Floor);
    SampleForm form;
    auto* floors = add<QComboBox>(&form, "cbFloor");
    markCombo(*floors, TypeComboTag, kind);
    auto* alsoFloors = add<QComboBox>(&form, "cbFloor2");
    markCombo(*alsoFloors, TypeComboTag, kind);
    form.show();
    EXPECT_EQ(floors->count(), 0);

    // Another workstation adds a floor while this window is open.
    serverSql(QStringLiteral("insert into B_BaseType (BType, TName) values (?, ?)"), {kind, QStringLiteral("二楼")});
    form.hide();
    form.show();

    EXPECT_EQ(floors->count(), 1);
    EXPECT_EQ(floors->itemText(0), QStringLiteral("二楼"));
    EXPECT_EQ(alsoFloors->count(), 1);
    QComboBox single;
    markCombo(single, TypeComboTag, kind);
    serverSql(QStringLiteral("insert into B_BaseType (BType, TName) values (?, ?)"), {kind, QStringLiteral("三楼")});
    form.FillBaseTypeCombo(single);
    EXPECT_EQ(single.count(), 2);
}

TEST_F(DictionaryCombos, CachesKeepTheirCopyUntilReloaded)
{
    TypeListCache& types = client.dm.CDB_BaseType();
    const QString kind = schema::typeKindCaption(schema::TypeKind::Floor);
    EXPECT_TRUE(types.typeNames(kind).isEmpty());
    serverSql(QStringLiteral("insert into B_BaseType (BType, TName) values (?, ?)"), {kind, QStringLiteral("一楼")});

    EXPECT_TRUE(types.typeNames(kind).isEmpty());
    types.reload();
    EXPECT_EQ(types.typeNames(kind), QStringList{QStringLiteral("一楼")});
    EXPECT_EQ(client.dm.CDS_Dit().rootTitle(), QStringLiteral("全部"));
}
