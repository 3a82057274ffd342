#pragma once
// The template designer ("格式设计"): the page and its bands with their items in a tree, the
// properties of the chosen one, a picker of the fields, variables and functions a text can print,
// and a preview filled with the calling window's data that follows every change. In the preview
// an item is chosen by a click, moved by dragging it or with the arrow keys (0.5 mm a step),
// resized by its handles and removed with Delete; the last change can be undone.
#include "framework/widgets/UFrmBase.h"
#include "report/template/Expression.h"
#include "report/template/PrintTemplate.h"
#include "report/template/TemplatePreview.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TCanYinPublic;

class TemplateDesigner : public TFrmBase {
    Q_OBJECT
public:
    // Edits printTemplate, which "保存" writes to path; data fills the preview.
    TemplateDesigner(TCanYinPublic& session, QString path, report::PrintTemplate printTemplate,
                     const report::ReportData& data, QWidget* parent = nullptr);
    ~TemplateDesigner() override;

    const report::PrintTemplate& printTemplate() const { return m_template; }
    // Whether the template differs from the one last loaded or saved (a change undone is none).
    bool isModified() const;

    // What the property panel shows: the page, a band, or an item of a band.
    struct Selection {
        enum class Kind { Page, Band, Item } kind = Kind::Page;
        report::BandKind band = report::BandKind::Title;
        int item = -1;
        bool operator==(const Selection&) const = default;
    };
    Selection selection() const { return m_selection; }
    void select(const Selection& selection);

    void addBand(report::BandKind kind);
    // A new item in the chosen band (the band of the chosen item); nothing when no band is chosen.
    void addItem(report::ItemKind kind);
    // The chosen item, or the chosen band with its items once the user agreed (9353).
    void removeSelected();
    // Moves an item by delta (mm), or drags one of its handles by it.
    void moveItem(const report::ItemRef& item, QPointF delta);
    void resizeItem(const report::ItemRef& item, report::TemplatePreview::Handle handle, QPointF delta);
    // Puts the template and the choice back as they were before the last change.
    void undo();
    bool canUndo() const { return m_undo.has_value(); }
    report::TemplatePreview& preview() const { return *m_preview; }
    // Puts text at the cursor of the chosen text or barcode item's content.
    void insertIntoText(const QString& text);
    // "保存"; a file that cannot be written shows 9156. True when saved.
    bool save();
    // Lays the template out again with the data and shows it.
    void refreshPreview();
    QStringList previewWarnings() const { return m_warnings; }

protected:
    void FormShow() override;
    void reject() override;

private:
    struct Snapshot {
        report::PrintTemplate printTemplate;
        Selection selection;
    };

    report::TemplateItem* selectedItem();
    report::TemplateItem* itemOf(const report::ItemRef& ref);
    // Taken before every change, so that undo can go back one step. The keys typed into one box
    // make one change: the step is taken at the first of them and kept until the box is left.
    void rememberForUndo(const QObject* editor = nullptr);
    void editingEnded(const QObject* editor);
    // After a change made in the preview: the properties and the preview show it at once.
    void directlyChanged();
    report::TemplateBand* selectedBand();
    void changed();
    void rebuildTree();
    void rebuildProperties();
    void fillFieldPicker(QTreeWidget& picker);
    void pickImage();

    void pageProperties();
    void bandProperties(report::TemplateBand& band);
    void itemProperties(report::TemplateItem& item);

    // Editors of the property panel; each applies its value to the template when it changes.
    void addNumber(const char* name, const QString& label, double value, std::function<void(double)> apply,
                   double minimum = -1000, double maximum = 5000);
    void addCheck(const char* name, const QString& label, bool value, std::function<void(bool)> apply);
    void addChoice(const char* name, const QString& label, const QStringList& choices, int index,
                   std::function<void(int)> apply);
    void addLine(const char* name, const QString& label, const QString& value, std::function<void(QString)> apply);
    void addTextArea(const QString& label, const QString& value, std::function<void(QString)> apply);

    TCanYinPublic& m_session;
    QString m_path;
    report::PrintTemplate m_template;
    const report::ReportData& m_data;
    Selection m_selection;
    bool m_modified = false;       // something was changed since loading or saving; maybe undone
    QByteArray m_savedXml;         // the template as loaded or saved
    QStringList m_warnings;
    std::optional<Snapshot> m_undo;
    const QObject* m_editing = nullptr;   // the box whose typing the undo step holds

    QTreeWidget* m_tree = nullptr;
    QScrollArea* m_propertyScroll = nullptr;
    QWidget* m_properties = nullptr;
    QFormLayout* m_form = nullptr;
    QPlainTextEdit* m_textEditor = nullptr;   // of the chosen text or barcode item
    QLabel* m_status = nullptr;
    QPushButton* m_undoButton = nullptr;
    report::TemplatePreview* m_preview = nullptr;
    QTimer* m_previewTimer = nullptr;
};

} // namespace kv
