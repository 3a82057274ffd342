/*
 * Lists the type dictionary, with a tab bar above the grid that picks the kind. The row filter,
 * page header, Excel default value and new editors all follow the current tab's caption. The tabs
 * start with the built-in captions; readKindTabs overwrites them from the caption section on each
 * show and after a Ctrl+F2 edit. Switching tabs reloads the rows.
 */
#include "catalogues/UBType.h"

#include "catalogues/UBTypeEdit.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/ULanguageEdit.h"
#include "framework/session/UCanYinPublic.h"
#include "text/SqlText.h"

#include <QAction>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QTabBar>

namespace kv {

namespace {

ListWindow::Config typeListConfig()
{
    ListWindow::Config config;
    config.table = QStringLiteral("B_BaseType");
    config.columns = {{QStringLiteral("TID"), QStringLiteral("编号"), 100},
                      {QStringLiteral("TName"), QStringLiteral("名称"), 200},
                      {QStringLiteral("TRemark"), QStringLiteral("备注"), 300}};
    config.excelTable = QStringLiteral("B_BaseType");
    return config;
}

} // namespace

TFrmBType::TFrmBType(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, typeListConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBType"));
    setWindowTitle(QStringLiteral("基础资料"));
    // The kinds have no groupings or filters of their own: the tabs choose the rows.
    if (auto* search = findChild<QGroupBox*>(QStringLiteral("GBSearch")))
        search->hide();

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("bsSkinTabControl1"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // The built-in kinds, which the caption file gets where it lacks them.
    for (int kind = 0; kind < schema::TypeKindCount; ++kind)
        m_tabs->addTab(schema::typeKindCaption(schema::TypeKind(kind)));
    addAboveGrid(m_tabs);
    // Each tab change reloads, and the reload filters by the new tab through fixedCondition.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { load(); });

    auto* captions = new QAction(this);
    captions->setObjectName(QStringLiteral("ctrlF2"));
    captions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    // The shortcut fires only while focus is inside this window or its children.
    captions->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(captions);
    connect(captions, &QAction::triggered, this, &TFrmBType::editKindCaptions);
}

QString TFrmBType::currentKind() const
{
    return m_tabs->count() > 0 ? m_tabs->tabText(m_tabs->currentIndex()) : QString();
}

void TFrmBType::readKindTabs()
{
    // Blocking signals stops currentChanged from reloading while the captions are swapped in; both
    // callers load afterwards.
    const QSignalBlocker quiet(m_tabs);
    const int current = m_tabs->currentIndex();
    ApplyTabCaptions(*m_tabs, QLatin1String(TypeKindCaptionSection));
    // The clamp keeps the previous tab where it still exists; for example, index 5 with only four
    // tabs left becomes 3, and index -1 becomes 0.
    if (m_tabs->count() > 0)
        m_tabs->setCurrentIndex(std::clamp(current, 0, m_tabs->count() - 1));
}

void TFrmBType::FormShow()
{
    // The tabs are refreshed before the base show runs, so the base show sees the current
    // captions.
    readKindTabs();
    ListWindow::FormShow();
}

void TFrmBType::editKindCaptions()
{
    TFrmLanguageEdit editor(this);
    editor.setSection(QLatin1String(TypeKindCaptionSection));
    m_session.runModal(editor);
    readKindTabs();
    load();
}

QString TFrmBType::fixedCondition() const
{
    // Without tabs every row shows.
    if (m_tabs->count() == 0)
        return {};
    // The kind is quoted through sql::quote before it is put into the condition text.
    return QStringLiteral("BType=") + sql::quote(currentKind());
}

QString TFrmBType::pageHeader() const
{
    return windowTitle() + QStringLiteral("-->") + currentKind();
}

std::unique_ptr<TFrmBase> TFrmBType::createEditor(const QVariant& key)
{
    return editorOfRecord<TFrmBTypeEdit>(key, m_session, m_dm, currentKind(), this);
}

} // namespace kv
