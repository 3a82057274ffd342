/*
 * Shows a modal finder built from a FinderDesign. Radio buttons pick a grouping, which fills a
 * flat tree with a root node and one node per title. Clicking a node, typing in the search box or
 * pressing Space reloads the result dataset through Load with a condition built from the design.
 * Choosing reads the design's result column of the grid's current row into ChosenCode, sets Chosen
 * and accepts. FormShow resets Chosen, reloads all rows and applies the workstation's grid
 * settings; done saves them only when they were applied. Subclasses change the query and the Esc
 * behaviour through two virtual hooks.
 */
#include "framework/widgets/DialogButtons.h"
#include "framework/lookup/UFrmFindBase.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/lookup/FinderQuery.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// The captions-file section that names the type kinds, read both for button captions and for the
// kind handed to the type dictionary.
const QString TypeTabSection = QStringLiteral("FrmBTypebsSkinTabControl1");
// Marks the root tree node, whose click loads every row instead of one group.
constexpr int RootRole = Qt::UserRole;

} // namespace

TFrmFindBase::TFrmFindBase(TCanYinPublic& session, TDM& dm, FinderDesign design, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_design(std::move(design))
    , m_rows(new ClientDataset(this))
    , m_tree(new QTreeWidget(this))
    , m_search(new QLineEdit(this))
    , m_onDemand(new QCheckBox(QStringLiteral("按空格键查询"), this))
    , m_options(new QVBoxLayout)
    , m_grid(new DataGrid(this))
{
    setObjectName(m_design.formName);
    setWindowTitle(m_design.caption);
    resize(860, 540);
    m_rows->setConnection(&m_dm.SocketCon());

    auto* groupings = new QGroupBox(QStringLiteral("分类方式"), this);
    auto* groupingLayout = new QVBoxLayout(groupings);
    for (int i = 0; i < m_design.groupings.size(); ++i) {
        const FinderGrouping& grouping = m_design.groupings[i];
        QString caption = grouping.caption;
        // A type-kind grouping without its own caption takes the kind's caption from the captions
        // file.
        if (caption.isEmpty() && grouping.typeKind)
            caption = m_session.ReadIniText(m_session.files().captions, TypeTabSection, schema::typeKindCaptionKey(*grouping.typeKind));
        auto* button = new QRadioButton(caption, groupings);
        button->setObjectName(grouping.objectName);
        // The first grouping starts checked; each button passes its own index to chooseGrouping.
        button->setChecked(i == 0);
        connect(button, &QRadioButton::clicked, this, [this, i] { chooseGrouping(i); });
        groupingLayout->addWidget(button);
        m_groupingButtons.append(button);
    }
    m_tree->setObjectName(QStringLiteral("TV"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { treeNodeClicked(item); });
    auto* left = new QVBoxLayout;
    left->addWidget(groupings);
    left->addWidget(m_tree, 1);

    m_search->setObjectName(QStringLiteral("edtFind"));
    m_search->installEventFilter(this);
    // Typing searches at once unless the on-demand box is checked; then only Space in the search
    // box runs the search.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        if (!m_onDemand->isChecked())
            search();
    });
    m_onDemand->setObjectName(QStringLiteral("cbFindPlace"));
    connect(m_onDemand, &QCheckBox::clicked, this, [this](bool checked) {
        // The choice is stored under the design's preference name and read back as "true" on each
        // showing.
        m_session.WriteClientSetting(m_design.preferenceName, checked ? QStringLiteral("true") : QStringLiteral("false"));
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("查找："), this));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_onDemand);
    searchRow->addLayout(m_options);

    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns(m_design.columns);
    m_grid->setDataset(m_rows);
    m_grid->setTitleSorting(true);
    m_grid->view()->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->view()->installEventFilter(this);
    connect(m_grid, &DataGrid::rowActivated, this, [this] { choose(); });
    addColumnEditorMenu(*m_grid, m_session, m_design.formName);

    // The dialog's confirm action chooses the current row, the same as row activation in the grid.
    const DialogButtons buttons(*this, [this] { choose(); });

    auto* right = new QVBoxLayout;
    right->addLayout(searchRow);
    right->addWidget(m_grid, 1);
    right->addLayout(buttons.row());
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 3);
}

void TFrmFindBase::FormShow()
{
    TFrmBase::FormShow();
    // Cleared on each showing, so a result from an earlier showing cannot be returned again.
    Chosen = false;
    // Each showing starts back on the first grouping, whichever one was picked last time.
    if (!m_design.groupings.isEmpty()) {
        m_groupingButtons.first()->setChecked(true);
        fillTree(m_design.groupings.first());
    }
    m_onDemand->setChecked(m_session.ReadClientSetting(m_design.preferenceName) == QLatin1String("true"));
    Load(QString());
    // After the first load, so that the first settings of a workstation record the fields' kinds.
    if (!m_gridSettingsApplied) {
        m_gridSettingsApplied = true;
        m_session.ApplyGridSettings(*m_grid, m_design.formName);
    }
    m_search->setFocus();
}

void TFrmFindBase::done(int result)
{
    // Clearing the flag makes the next showing apply the settings again before they are saved
    // again.
    if (m_gridSettingsApplied) {
        m_gridSettingsApplied = false;
        m_session.SaveGridSettings(*m_grid, m_design.formName);
    }
    TFrmBase::done(result);
}

QString TFrmFindBase::queryFor(const QString& condition) const
{
    return lookup::plainFinderQuery(m_design.baseQuery, condition);
}

void TFrmFindBase::Load(const QString& condition)
{
    WaitCursor wait;
    // Drops any sort left by a title click before reopening.
    m_rows->clearSort();
    m_rows->open(queryFor(condition));
    // The cursor starts on the first row so Enter or OK picks it at once; an empty result leaves
    // no current index.
    if (m_rows->recordCount() > 0)
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(0, 0));
}

void TFrmFindBase::search()
{
    Load(lookup::searchCondition(m_design.searchColumns, m_search->text()));
}

void TFrmFindBase::choose()
{
    // With no rows nothing happens and the dialog stays open.
    if (!m_rows->isOpen() || m_rows->recordCount() == 0)
        return;
    const QModelIndex current = m_grid->view()->currentIndex();
    // Without a current index the first row is chosen.
    const int row = current.isValid() ? current.row() : 0;
    m_rows->moveTo(row);
    ChosenCode = m_rows->field(m_design.resultColumn).asString();
    Chosen = true;
    accept();
}

void TFrmFindBase::chooseGrouping(int index)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= m_design.groupings.size())
        return;
    m_groupingButtons[index]->setChecked(true);
    fillTree(m_design.groupings[index]);
}

QStringList TFrmFindBase::groupTitles(const FinderGrouping& grouping) const
{
    // A type kind lists the type dictionary's names for the kind's caption; otherwise the field
    // dictionary's titles for the named list are used.
    if (grouping.typeKind) {
        const QString kind = m_session.ReadIniText(m_session.files().captions, TypeTabSection,
                                                   schema::typeKindCaptionKey(*grouping.typeKind));
        return m_dm.CDB_BaseType().typeNames(kind);
    }
    return m_dm.CDS_Dit().titlesFor(grouping.dictionaryList);
}

void TFrmFindBase::fillTree(const FinderGrouping& grouping)
{
    m_tree->clear();
    m_treeColumn = grouping.column;
    // The group nodes are top-level siblings of the root, not its children.
    auto* root = new QTreeWidgetItem(m_tree, {m_dm.CDS_Dit().rootTitle()});
    root->setData(0, RootRole, true);
    for (const QString& title : groupTitles(grouping))
        new QTreeWidgetItem(m_tree, {title});
    m_tree->setCurrentItem(root);
}

void TFrmFindBase::treeNodeClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    {
        // Clearing the box without signals keeps textChanged from starting a second, unfiltered
        // search.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    // The root reloads everything; any other node filters the current grouping's column by that
    // node's title.
    if (item->data(0, RootRole).toBool())
        Load(QString());
    else
        Load(lookup::groupingCondition(m_treeColumn, item->text(0)));
}

bool TFrmFindBase::enterPressed(QWidget* focus)
{
    // Enter in the search box never closes the dialog: it moves to the grid when there are rows,
    // else does nothing.
    if (focus == m_search) {
        if (m_rows->recordCount() > 0)
            m_grid->view()->setFocus();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

bool TFrmFindBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TFrmBase::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == m_search) {
        // Space runs the search only in on-demand mode; otherwise it types a space.
        if (key == Qt::Key_Space && m_onDemand->isChecked()) {
            search();
            return true;
        }
        // Up or Down moves into the grid only when there are rows.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && m_rows->recordCount() > 0) {
            m_grid->view()->setFocus();
            return true;
        }
        // Esc clears the text only where the subclass enables it; otherwise it goes on to the base
        // class and may close the dialog.
        if (key == Qt::Key_Escape && escClearsSearch()) {
            m_search->clear();
            return true;
        }
    } else if (watched == m_grid->view()) {
        // Enter in the grid chooses directly rather than reaching the base class's Enter handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
        // Esc in the grid returns to the search box when the subclass enables it.
        if (key == Qt::Key_Escape && escClearsSearch()) {
            m_search->setFocus();
            return true;
        }
    }
    return TFrmBase::eventFilter(watched, event);
}

} // namespace kv
