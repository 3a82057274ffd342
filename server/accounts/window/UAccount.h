#pragma once
// "帐套管理": the catalogue's sets with their commands. The commands that change a set ask its
// administrator first; marking the main set, a restore and a repair end the program afterwards.
#include "core/AccountSets.h"

#include "ui/Interaction.h"

#include <QDialog>
#include <QStandardItemModel>

#include <optional>

class QTableView;

namespace kv::accounts {

class TFrmAccount : public QDialog {
    Q_OBJECT
public:
    TFrmAccount(const AccountSets& sets, const Interaction& interaction, QWidget* parent = nullptr);

    // Reads the list again; the row of the set with that id stays current.
    void reload(qint64 currentId = -1);
    // Whether a command closed the window because the program must end.
    bool programMustEnd() const { return m_programMustEnd; }

    // The commands, callable as the buttons and the grid's menu call them.
    void setMain();
    void createSet();
    void backupSet();
    void restoreSet();
    void deleteSet();
    void clearSet();
    void repairSet();

    // The set's administrator confirms who they are ("系统级管理员确认").
    bool ConfirmAccountAdmin(const QString& database);

    QTableView* grid() const { return m_grid; }

private:
    void buildGrid();
    void addCommands();
    std::optional<AccountSet> current() const;
    // The current set, once its administrator confirmed; nullopt for none or a refusal.
    std::optional<AccountSet> confirmedCurrent();
    void endProgram();

    const AccountSets& m_sets;
    const Interaction& m_interaction;
    QList<AccountSet> m_list;
    QStandardItemModel m_model;
    QTableView* m_grid = nullptr;
    bool m_programMustEnd = false;
};

} // namespace kv::accounts
