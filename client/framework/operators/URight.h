#pragma once
// Operators and rights: the operators who may log in, and for each the commands and reports they
// may use. System operators are administrators: they cannot be edited, deleted or restricted
// here. A hidden page (Ctrl+F2) edits the list of commands that carry rights.
#include "framework/widgets/UFrmBase.h"

#include "dataset/ClientDataset.h"

#include <optional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace kv {

class CheckBoxTableModel;
class DataGrid;
class DatasetTableModel;
class TCanYinPublic;
class TDM;

class TFrmRight : public TFrmBase {
    Q_OBJECT
public:
    TFrmRight(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    ClientDataset& operators() { return m_operators; }
    ClientDataset& commandRights() { return m_commandRights; }
    ClientDataset& reportRights() { return m_reportRights; }
    ClientDataset& commands() { return m_commands; }
    QTabWidget* pages() const { return m_pages; }

    // The buttons' work, callable without clicks.
    void newOperator();
    void editOperator();
    void deleteOperator();
    void saveOperator();
    void saveRights();
    void saveCommandList();
    void rebuildRights();
    // Ctrl+F2: shows or hides the command list page.
    void toggleCommandListPage();
    // Closing drops unsaved rights only when the user agrees.
    void reject() override;

    bool isEditorShown() const;
    bool isCommandListShown() const;

protected:
    void FormShow() override;

private:
    enum class Editing { None, New, Existing };

    void buildPages();
    QWidget* buildOperatorPage();
    QWidget* buildRightsPage();
    QWidget* buildEditorPage();
    QWidget* buildCommandListPage();
    void buildButtons();
    void connectGrid(QTableView* grid, ClientDataset& rows);

    void openOperators(std::optional<qint64> selectAutId = std::nullopt);
    void showCurrentOperator();
    void loadRights(qint64 operatorAutId, bool editable);
    // True when no rights are changed, or the user agreed to drop the changes.
    bool mayDropRightChanges();
    bool currentIsSystemOperator() const;
    bool currentIsStored() const;
    void showEditor(Editing editing);
    void closeEditor();
    // Drops an unsaved new or edited operator.
    void abandonEditing();
    bool checkEditor();
    bool writeEditorToRow();
    void setPageShown(QWidget* page, bool shown);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_operators;
    ClientDataset m_commands;
    ClientDataset m_commandRights;
    ClientDataset m_reportRights;
    Editing m_editing = Editing::None;

    QTabWidget* m_pages = nullptr;
    QWidget* m_rightsPage = nullptr;
    QWidget* m_editorPage = nullptr;
    QWidget* m_commandListPage = nullptr;
    QWidget* m_rightButtons = nullptr;
    DataGrid* m_operatorGrid = nullptr;
    QTableView* m_commandRightGrid = nullptr;
    QTableView* m_reportRightGrid = nullptr;
    QTableView* m_commandGrid = nullptr;
    CheckBoxTableModel* m_commandRightModel = nullptr;
    CheckBoxTableModel* m_reportRightModel = nullptr;
    DatasetTableModel* m_commandModel = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_repeated = nullptr;
    QWidget* m_passwordFields = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace kv
