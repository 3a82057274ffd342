#pragma once
// The print template window ("打印设置"): the templates of one template number, a preview of the
// chosen one filled with the calling window's data, printing, designing, adding templates and
// choosing the default that direct printing uses. Direct printing never shows it.
#include "framework/widgets/UFrmBase.h"
#include "framework/session/PrintRequest.h"
#include "report/template/Expression.h"
#include "report/template/PageModel.h"
#include "report/template/PrintTemplate.h"

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;

namespace kv {

class TCanYinPublic;
class TemplateFolder;
struct SessionFields;

namespace report {
class TemplatePreview;
}

// The variables every template can use: the company's texts, the branch's own, the empty ones
// nothing fills, and the slogan.
QVariantMap templateVariables(const SessionFields& session);

class TFrmPrintDesign : public TFrmBase {
    Q_OBJECT
public:
    enum class ShowMode { Load, Print };

    explicit TFrmPrintDesign(TCanYinPublic& session, QWidget* parent = nullptr);
    ~TFrmPrintDesign() override;

    // The calling window's request: its number becomes the window's tag, its datasets and
    // variables fill the templates.
    void setRequest(const PrintRequest& request);

    void PrepareForForm(const QString& number);
    // Fills the list and the default chooser with the folder's templates and selects the first.
    void ListTemplates();
    void SetPrintVariables();
    // Load: the named template (else the one selected) is loaded, when its file exists, and
    // shown in the preview. Print: the loaded template is printed through the print dialog.
    void ShowOrPrint(ShowMode mode, const QString& name = {});
    // After the new-template dialog: the template is created (empty, or a copy of the loaded
    // one; an existing file of that name is kept as it is) and opened in the designer once.
    void NewTemplate(const QString& name, bool blank);
    // Direct printing with the default template, without the print dialog.
    void PrintDefault();

    // The buttons.
    void previewSelected();   // "预览(Ctrl+O)"
    void printAndClose();     // "打印(Ctrl+P)"
    void designCurrent();     // "设计"
    void addTemplate();       // "新加"
    // The default chooser: stores the name as the folder's default.
    void chooseDefault(const QString& name);

    QString templateNumber() const { return m_number; }
    int printOption() const { return m_printOption; }
    QString folderPath() const;
    // The file name of the template on show ("name.kvt"); empty when none was chosen.
    QString currentFile() const { return m_currentFile; }
    const report::ReportData& reportData() const { return m_data; }
    const report::PageModel& pages() const;
    const std::optional<report::PrintTemplate>& loadedTemplate() const { return m_template; }

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadFile(const QString& fileName);
    void prepare();
    bool folderReady();
    void openDesigner(const QString& path, const report::PrintTemplate& printTemplate);
    void selectName(const QString& name);
    // Direct printing could not print: shown and written to the error log, so no receipt is lost
    // unnoticed.
    void reportDirectFailure(const QString& code, const QString& detail = {});
    void showPrintFailure(const QString& code, const QString& detail, bool log);

    TCanYinPublic& m_session;
    std::unique_ptr<TemplateFolder> m_folder;
    QString m_number;
    int m_printOption = 0;
    QString m_sourceCaption;
    std::vector<PrintDataset> m_sourceDatasets;
    QVariantMap m_callerVariables;
    report::ReportData m_data;

    std::optional<report::PrintTemplate> m_template;
    QString m_currentFile;
    QString m_defaultName;

    QGroupBox* m_group = nullptr;
    QLabel* m_caption = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_default = nullptr;
    report::TemplatePreview* m_preview = nullptr;
};

} // namespace kv
