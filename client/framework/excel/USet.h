#pragma once
// The import template designer "模版设置": in create mode it works on the working copy TT.mdb,
// reads the titles of a sample sheet and the columns of a table of the data file, matches them
// and stores the result; in open mode it edits an existing template. "另存模版" copies the file
// into the folder Exel, where the import finds a table's template under the table's name. Its
// texts are fixed, not read from the caption file.
#include "framework/excel/TemplateDesign.h"
#include "framework/grids/FieldBindings.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;

class TFrmSet : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSet(TCanYinPublic& session, QWidget* parent = nullptr);
    ~TFrmSet() override;

    TemplateDesign& design() { return m_design; }
    QComboBox& listTable() const { return *m_tables; }
    // Whether the data file could be read when the window was shown.
    bool connected() const { return m_catalog != nullptr; }

    // The commands, callable without clicks.
    void chooseCreateMode();
    void chooseOpenMode();
    void chooseSheet();
    void chooseTemplate();
    void chooseTable(int index);
    void addMatch();
    void removeMatch();
    void saveData();
    void saveAsTemplate();

    // TmpXLS from the titles of the sheet in the file; a message when it cannot be read.
    void ReadSheetTitles(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    QWidget* buildChoosers();
    QWidget* buildLists();
    QWidget* buildInfo();
    void showDesign();
    void openFile(const std::function<void()>& opening);
    void inform(const QString& text);

    TCanYinPublic& m_session;
    TemplateDesign m_design;
    std::unique_ptr<DataFileCatalog> m_catalog;
    FieldBindings m_infoBindings;

    QRadioButton* m_createMode = nullptr;
    QRadioButton* m_openMode = nullptr;
    QWidget* m_createChoosers = nullptr;
    QWidget* m_openChooser = nullptr;
    QLineEdit* m_sheetFile = nullptr;
    QLineEdit* m_templateFile = nullptr;
    QComboBox* m_tables = nullptr;
    DataGrid* m_columnsGrid = nullptr;
    DataGrid* m_titlesGrid = nullptr;
    DataGrid* m_matchesGrid = nullptr;
};

} // namespace kv
