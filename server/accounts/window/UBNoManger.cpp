/*
 * Edits the bill-number rules of one database in a grid backed by BillNumberRulesModel. load reads
 * the rules over a connection from AccountSets. Edits and deletions collect in the model until
 * save passes its changed rules and removed ids to saveNumberRules together, and the model is
 * marked saved only when that succeeds. Messages from the model's refused signal are shown through
 * the prompter.
 */
#include "UBNoManger.h"

#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"
#include "core/ServerTexts.h"


#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::accounts {

TFrmBNoManger::TFrmBNoManger(const AccountSets& sets, QString database, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_sets(sets), m_database(std::move(database)), m_prompter(prompter)
{
    QVBoxLayout* layout = frameDialog(*this, "FrmBNoManger", texts::NumberRulesCaption);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // The grid edits the model directly, using the view's default edit triggers.
    m_grid->setModel(&m_rules);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* remove = new QAction(texts::DeleteRowCommand, m_grid);
    remove->setObjectName(QStringLiteral("mnuDelete"));
    connect(remove, &QAction::triggered, this, &TFrmBNoManger::deleteCurrent);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(remove);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    connect(addButton(buttons, texts::SaveButton, "btnSave", this), &QPushButton::clicked, this, &TFrmBNoManger::save);
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // Said once the grid's editor has closed, not from inside its commit.
    connect(&m_rules, &BillNumberRulesModel::refused, this,
            [this](const QString& message) { m_prompter.inform(server::texts::ApplicationTitle, message); },
            Qt::QueuedConnection);
    resize(640, 360);
}

bool TFrmBNoManger::load()
{
    return reportingDatabaseErrors(m_prompter, [this] {
        // The connection lives only inside this lambda and is released when the rules have been
        // read.
        pg::Connection set = m_sets.connect(m_database);
        m_rules.load(loadBillNumberRules(set));
        // Columns are sized after loading so they fit the values that were read.
        m_grid->resizeColumnsToContents();
    });
}

void TFrmBNoManger::deleteCurrent()
{
    // The row leaves only the model here; the database loses it when save sends removedIds.
    m_rules.removeRule(m_grid->currentIndex().row());
}

void TFrmBNoManger::save()
{
    const MaintenanceResult saved = m_sets.saveNumberRules(m_database, m_rules.changedRules(), m_rules.removedIds());
    // On failure the model keeps its changes and removals, so Save can be pressed again.
    if (saved.succeeded)
        m_rules.markSaved();
    showResult(m_prompter, saved);
}

} // namespace kv::accounts
