/*
 * Builds the template designer dialog as a layer over TemplateDesign. Its three grids show the
 * design's column, title and match datasets, and the field bindings show and store the one info
 * row. Showing the dialog loads the data file's table catalog and starts create mode, which opens
 * the working copy. Open mode closes the design until a template file is chosen. Each command
 * checks that the design is open, delegates to m_design, and turns outcomes or exceptions into
 * messages. showDesign refreshes the info editors after each change of file or table.
 */
#include "framework/excel/USet.h"

#include "db/Database.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/excel/ImportTemplate.h"
#include "framework/grids/DataGrid.h"
#include "settings/Home.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString DataFileName = QStringLiteral("Data\\VIZuvo.db");
const QString Caption = QStringLiteral("模版设置");
const QString TemplateFilter = QStringLiteral("模版文件 (*.qxl)");
const QString SheetFilter = QStringLiteral("Excel文件 (*.xlsx *.xls)");

// A line edit with a button that chooses its file.
QWidget* fileChooser(QLineEdit*& edit, const char* name, QWidget* parent, const std::function<void()>& choose)
{
    auto* row = new QWidget(parent);
    edit = named(new QLineEdit(row), name);
    edit->setReadOnly(true);
    auto* button = named(new QToolButton(row), (QByteArray(name) + "Button").constData());
    button->setText(QStringLiteral("…"));
    QObject::connect(button, &QToolButton::clicked, parent, choose);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    layout->addWidget(button);
    return row;
}

DataGrid* listGrid(const char* name, QList<DataGridColumn> columns, QWidget* parent)
{
    auto* grid = named(new DataGrid(parent), name);
    grid->setColumns(columns);
    return grid;
}

} // namespace

TFrmSet::TFrmSet(TCanYinPublic& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmSet"));
    setWindowTitle(Caption);
    buildWindow();
    resize(860, 560);
}

TFrmSet::~TFrmSet() = default;

void TFrmSet::buildWindow()
{
    QPushButton* add = namedButton("bsSkinSpeedButton5", QStringLiteral("添加到匹配结果"), this);
    QPushButton* remove = namedButton("bsSkinSpeedButton4", QStringLiteral("删除"), this);
    QPushButton* save = namedButton("bsSkinSpeedButton3", QStringLiteral("保存数据"), this);
    QPushButton* saveAs = namedButton("bsSkinSpeedButton1", QStringLiteral("另存模版"), this);
    QPushButton* close = namedButton("bsSkinSpeedButton2", QStringLiteral("关闭"), this);
    connect(add, &QPushButton::clicked, this, &TFrmSet::addMatch);
    connect(remove, &QPushButton::clicked, this, &TFrmSet::removeMatch);
    connect(save, &QPushButton::clicked, this, &TFrmSet::saveData);
    connect(saveAs, &QPushButton::clicked, this, &TFrmSet::saveAsTemplate);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, remove})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton* button : {save, saveAs, close})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildChoosers());
    layout->addWidget(buildLists(), 1);
    layout->addWidget(buildInfo());
    layout->addLayout(buttons);
}

QWidget* TFrmSet::buildChoosers()
{
    auto* box = new QGroupBox(this);
    m_createMode = named(new QRadioButton(QStringLiteral("创建模版"), box), "bsSkinCheckRadioBox1");
    m_openMode = named(new QRadioButton(QStringLiteral("打开模版"), box), "bsSkinCheckRadioBox2");
    connect(m_createMode, &QRadioButton::clicked, this, &TFrmSet::chooseCreateMode);
    connect(m_openMode, &QRadioButton::clicked, this, &TFrmSet::chooseOpenMode);

    m_createChoosers = new QWidget(box);
    m_tables = named(new QComboBox(m_createChoosers), "listTable");
    m_tables->setMinimumWidth(180);
    connect(m_tables, &QComboBox::activated, this, &TFrmSet::chooseTable);
    auto* create = new QFormLayout(m_createChoosers);
    create->setContentsMargins(0, 0, 0, 0);
    create->addRow(QStringLiteral("选择Excel"), fileChooser(m_sheetFile, "bsSkinEdit2", this, [this] { chooseSheet(); }));
    create->addRow(QStringLiteral("选择表"), m_tables);

    m_openChooser = new QWidget(box);
    auto* open = new QFormLayout(m_openChooser);
    open->setContentsMargins(0, 0, 0, 0);
    open->addRow(QStringLiteral("选择数据模版"),
                 fileChooser(m_templateFile, "bsSkinEdit1", this, [this] { chooseTemplate(); }));

    auto* modes = new QHBoxLayout;
    modes->addWidget(m_createMode);
    modes->addWidget(m_openMode);
    modes->addStretch();
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(modes);
    layout->addWidget(m_createChoosers);
    layout->addWidget(m_openChooser);
    return box;
}

QWidget* TFrmSet::buildLists()
{
    auto* lists = new QWidget(this);
    m_columnsGrid = listGrid("DBGridTmpIN", {{QStringLiteral("Field"), QStringLiteral("表的字段"), 150}}, lists);
    m_titlesGrid = listGrid("DBGridTmpXLS",
                            {{QStringLiteral("XCol"), QStringLiteral("列号"), 50},
                             {QStringLiteral("XColTitle"), QStringLiteral("Excel列标题"), 130}},
                            lists);
    QList<DataGridColumn> matchColumns = {{QStringLiteral("Field"), QStringLiteral("字段"), 110},
                                          {QStringLiteral("XColTitle"), QStringLiteral("Excel列标题"), 110},
                                          {QStringLiteral("XCol"), QStringLiteral("列号"), 50},
                                          {QStringLiteral("FTableName"), QStringLiteral("默认值"), 90},
                                          {QStringLiteral("KeyField"), QStringLiteral("主键"), 70},
                                          {QStringLiteral("ValueField"), QStringLiteral("名称键"), 70}};
    // Only the matched field itself is locked. The title, column number and the three lookup
    // columns stay editable in place.
    matchColumns[0].readOnly = true;
    m_matchesGrid = listGrid("DBGridININF", matchColumns, lists);
    m_matchesGrid->setCellEditing(true);
    // The grids hold pointers to the design's datasets. These live as long as m_design, which is a
    // member of this dialog.
    m_columnsGrid->setDataset(&m_design.tableColumns());
    m_titlesGrid->setDataset(&m_design.sheetTitles());
    m_matchesGrid->setDataset(&m_design.matches());

    auto* layout = new QHBoxLayout(lists);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_columnsGrid, 2);
    layout->addWidget(m_titlesGrid, 3);
    layout->addWidget(m_matchesGrid, 7);
    return lists;
}

QWidget* TFrmSet::buildInfo()
{
    auto* info = new QWidget(this);
    auto* caption = named(new QLineEdit(info), "DBEditCaption");
    auto* remark = named(new QLineEdit(info), "DBEditRemark");
    auto* table = named(new QLineEdit(info), "DBEditTableName");
    table->setReadOnly(true);
    m_infoBindings.bind(caption, QStringLiteral("Caption"));
    m_infoBindings.bind(remark, QStringLiteral("Remark"));
    m_infoBindings.bind(table, QStringLiteral("TableName"));
    auto* layout = new QFormLayout(info);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(QStringLiteral("模版的标题"), caption);
    layout->addRow(QStringLiteral("说明"), remark);
    layout->addRow(QStringLiteral("数据库表名"), table);
    return info;
}

void TFrmSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as restoring from minimized, skip the reload. Only a show by
    // the program rereads the catalog and resets to create mode.
    if (event->spontaneous())
        return;
    m_tables->clear();
    try {
        m_catalog = std::make_unique<DataFileCatalog>(Home::path(DataFileName));
    } catch (const db::DbError&) {
        // Without a catalog, connected() is false and chooseTable does nothing. The mode and
        // design are left as they were.
        m_catalog.reset();
        inform(QStringLiteral("无法连接数据库，是否安装sql数据库"));
        return;
    }
    m_tables->addItems(m_catalog->tables());
    // No table is preselected. The programmatic change does not emit activated, so TmpIN is not
    // filled until the user picks a table.
    m_tables->setCurrentIndex(-1);
    m_createMode->setChecked(true);
    chooseCreateMode();
}

void TFrmSet::chooseCreateMode()
{
    m_createMode->setChecked(true);
    m_createChoosers->setVisible(true);
    m_openChooser->setVisible(false);
    // Each switch to create mode reopens the working copy. A TemplateError becomes message 9168
    // inside openFile, and the editors are refreshed either way.
    openFile([this] { m_design.openWorkingCopy(); });
}

void TFrmSet::chooseOpenMode()
{
    m_openMode->setChecked(true);
    // Closing drops every unsaved change of the previous file. The info editors are then shown
    // empty until a template is chosen.
    m_design.close();
    m_templateFile->clear();
    m_createChoosers->setVisible(false);
    m_openChooser->setVisible(true);
    showDesign();
}

void TFrmSet::chooseTemplate()
{
    const QString chosen = m_session.fileDialogs().openFileName(this, QStringLiteral("选择数据模版"), templateFolder(),
                                                                 TemplateFilter);
    if (chosen.isEmpty())
        return;
    m_templateFile->setText(chosen);
    openFile([this, chosen] { m_design.open(chosen); });
}

void TFrmSet::openFile(const std::function<void()>& opening)
{
    try {
        // Only TemplateError is caught here; any other exception passes to the caller. showDesign
        // runs after success and after a caught failure alike.
        opening();
    } catch (const TemplateError&) {
        m_session.ShowMessageCode(QStringLiteral("9168"));
    }
    showDesign();
}

void TFrmSet::showDesign()
{
    if (m_design.isOpen())
        m_infoBindings.show(m_design.info());
    else
        m_infoBindings.show(ClientDataset());
}

void TFrmSet::chooseSheet()
{
    const QString chosen = m_session.fileDialogs().openFileName(this, QStringLiteral("选择Excel"), templateFolder(),
                                                                 SheetFilter);
    if (chosen.isEmpty())
        return;
    m_sheetFile->setText(chosen);
    // The chosen path stays in the edit even when reading the sheet fails or no design is open.
    ReadSheetTitles(chosen);
}

void TFrmSet::ReadSheetTitles(const QString& fileName)
{
    if (!m_design.isOpen())
        return;
    try {
        m_design.readSheetTitles(report::readFirstSheet(fileName));
    } catch (const report::SheetError& error) {
        m_session.ShowMessageCode(error.kind() == report::SheetError::Kind::TooLarge ? QStringLiteral("9161")
                                                                                     : QStringLiteral("9160"));
    }
}

void TFrmSet::chooseTable(int index)
{
    // A negative index, no catalog or a closed design all leave TmpIN and the template's table
    // unchanged.
    if (!m_catalog || !m_design.isOpen() || index < 0)
        return;
    const QString table = m_tables->itemText(index);
    m_design.chooseTable(table, m_catalog->columns(table));
    showDesign();
}

void TFrmSet::addMatch()
{
    if (m_design.isOpen())
        m_design.addMatch();
}

void TFrmSet::removeMatch()
{
    if (m_design.isOpen())
        m_design.removeMatch();
}

void TFrmSet::saveData()
{
    if (!m_design.isOpen())
        return;
    try {
        // The edited caption, remark and table are copied into the info row before saving. If that
        // throws, nothing is saved.
        m_infoBindings.store(m_design.info());
    } catch (const std::exception&) {
        inform(QStringLiteral("出错!"));
        return;
    }
    // In open mode an empty table is passed, so save keeps the table already named in the
    // template. In create mode the combo's text is passed, and it is empty when nothing is
    // selected.
    const QString chosenTable = m_openMode->isChecked() ? QString() : m_tables->currentText();
    switch (m_design.save(chosenTable)) {
    case TemplateDesign::SaveOutcome::NoTable:
        inform(QStringLiteral("请选择表，表不可以为空"));
        break;
    case TemplateDesign::SaveOutcome::Failed:
        inform(QStringLiteral("出错!"));
        break;
    case TemplateDesign::SaveOutcome::Saved:
        // The editors are refreshed before the success message, so they show the saved row.
        showDesign();
        inform(QStringLiteral("保存成功!"));
        break;
    }
}

void TFrmSet::saveAsTemplate()
{
    if (!m_design.isOpen())
        return;
    const QString table = m_design.info().field(QStringLiteral("TableName")).asString();
    // The proposal is <table>.qxl inside the template folder. With no table, only the folder is
    // proposed and the user must type a name.
    const QString proposed = QDir(templateFolder()).filePath(table.isEmpty() ? QString() : table + QStringLiteral(".qxl"));
    const QString chosen = m_session.fileDialogs().saveFileName(this, QStringLiteral("保存文件"), proposed, TemplateFilter);
    if (chosen.isEmpty())
        return;
    switch (m_design.saveAs(chosen)) {
    case TemplateDesign::CopyOutcome::Copied:
        break;
    case TemplateDesign::CopyOutcome::OutsideFolder:
    // A target outside the template folder and a bad name share one message code.
    case TemplateDesign::CopyOutcome::BadName:
        m_session.ShowMessageCode(QStringLiteral("9164"));
        break;
    case TemplateDesign::CopyOutcome::Exists:
        m_session.ShowMessageCode(QStringLiteral("9165"));
        break;
    case TemplateDesign::CopyOutcome::Failed:
        inform(QStringLiteral("出错!"));
        break;
    }
}

void TFrmSet::inform(const QString& text)
{
    m_session.prompter().inform(Caption, text);
}

} // namespace kv
