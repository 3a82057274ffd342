/*
 * Edits one print template in memory: a tree of the page, its bands and their items, a property
 * panel for the current selection, a picker of insertable expressions, and a preview laid out
 * against the sample data. m_selection (kind, band kind, item index) ties the tree, the panel and
 * the preview together. Edits snapshot through rememberForUndo, change m_template, and then call
 * changed (a restart of the 200 ms preview timer) or directlyChanged (an immediate refresh). Only
 * one undo snapshot exists at a time. save writes to m_path and records the XML that isModified
 * compares against.
 */
#include "framework/printing/TemplateDesigner.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "report/template/TemplateFile.h"
#include "report/template/TemplateLayout.h"
#include "report/template/TemplatePreview.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

using report::BandKind;
using report::ItemKind;
using report::TemplateBand;
using report::TemplateItem;

namespace {

// Tree entries store the selection kind, band kind and item index in three data roles of column 0.
// Picker entries reuse Qt::UserRole for their expression, which is safe because they live in a
// different tree.
enum TreeRole { SelectionKindRole = Qt::UserRole, BandRole, ItemRole };
constexpr int ExpressionRole = Qt::UserRole;

// Each edit restarts the single-shot timer, so a burst of typing lays the preview out once, 200 ms
// after the last keystroke.
constexpr int PreviewDelayMs = 200;

// Text and barcode entries append their simplified text, cut to 23 characters plus an ellipsis
// when longer than 24. For example, "  a   b " becomes "a b".
QString itemLabel(const TemplateItem& item)
{
    QString label = report::itemKindCaption(item.kind);
    if (item.kind == ItemKind::Text || item.kind == ItemKind::Barcode) {
        QString text = item.text.simplified();
        if (text.size() > 24)
            text = text.left(23) + u'…';
        label += QStringLiteral("：") + text;
    }
    return label;
}

QString bandLabel(const TemplateBand& band)
{
    QString label = report::bandKindCaption(band.kind);
    if (!band.dataset.isEmpty())
        label += QStringLiteral("（%1）").arg(band.dataset);
    return label;
}

QTreeWidgetItem* pickerEntry(QTreeWidgetItem* parent, const QString& text, const QString& expression)
{
    auto* entry = new QTreeWidgetItem(parent, {text});
    entry->setData(0, ExpressionRole, expression);
    entry->setToolTip(0, expression);
    return entry;
}

// Places the new item at the band's top left, sized to fit it. Widths are capped at 40 mm and at
// the content width, and heights at the band height and a per-kind limit. A band height below 1
// counts as 1. For example, a 3 mm band with 70 mm of content gives a 40×3 text box, or a line
// from (0,1.5) to (40,1.5). An image box is always 20 mm wide.
TemplateItem newItem(ItemKind kind, const TemplateBand& band, double contentWidth)
{
    const double height = std::max(1.0, band.height);
    TemplateItem item;
    item.kind = kind;
    switch (kind) {
    case ItemKind::Text:
        item.box = QRectF(0, 0, std::min(40.0, contentWidth), std::min(height, 5.0));
        item.text = QStringLiteral("文本");
        break;
    case ItemKind::Line:
        item.from = QPointF(0, height / 2);
        item.to = QPointF(std::min(40.0, contentWidth), height / 2);
        break;
    case ItemKind::Rect:
        item.box = QRectF(0, 0, std::min(40.0, contentWidth), height);
        break;
    case ItemKind::Image:
        item.box = QRectF(0, 0, 20, std::min(height, 15.0));
        break;
    case ItemKind::Barcode:
        item.box = QRectF(0, 0, std::min(40.0, contentWidth), std::min(height, 12.0));
        item.text = QStringLiteral("1234567890");
        break;
    }
    return item;
}

} // namespace

TemplateDesigner::TemplateDesigner(TCanYinPublic& session, QString path, report::PrintTemplate printTemplate,
                                   const report::ReportData& data, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_path(std::move(path))
    , m_template(std::move(printTemplate))
    , m_data(data)
    , m_tree(named(new QTreeWidget(this), "treeBands"))
    , m_status(new QLabel(this))
    , m_preview(new report::TemplatePreview(this))
    , m_previewTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmTemplateDesign"));
    setWindowTitle(QStringLiteral("格式设计"));
    // Recorded from the template as loaded, so a window that has not been edited compares equal to
    // it in isModified.
    m_savedXml = report::templateToXml(m_template);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* addBandButton = named(new QToolButton(this), "btnAddBand");
    addBandButton->setText(QStringLiteral("添加栏"));
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(addBandButton);
    // Each band kind gets one menu action; addBand also just selects a band that already exists.
    for (BandKind kind : report::AllBandKinds)
        bandMenu->addAction(report::bandKindCaption(kind), this, [this, kind] { addBand(kind); });
    addBandButton->setMenu(bandMenu);

    DialogButtons itemButtons(*this, [this] { save(); }, {"btnSave", QStringLiteral("保存")});
    itemButtons.addLeft(addBandButton);
    const std::pair<const char*, ItemKind> itemKinds[] = {{"btnAddText", ItemKind::Text},   {"btnAddLine", ItemKind::Line},
                                                          {"btnAddRect", ItemKind::Rect},   {"btnAddImage", ItemKind::Image},
                                                          {"btnAddBarcode", ItemKind::Barcode}};
    for (const auto& [name, kind] : itemKinds) {
        QPushButton* button = namedButton(name, report::itemKindCaption(kind), this);
        // The structured binding is copied into its own name because a structured binding cannot
        // be captured directly before C++20.
        connect(button, &QPushButton::clicked, this, [this, kind = kind] { addItem(kind); });
        itemButtons.addLeft(button);
    }
    QPushButton* remove = namedButton("btnDelete", QStringLiteral("删除"), this);
    connect(remove, &QPushButton::clicked, this, &TemplateDesigner::removeSelected);
    itemButtons.addLeft(remove);
    m_undoButton = namedButton("btnUndo", QStringLiteral("撤销(Ctrl+Z)"), this);
    // Stays disabled until the first snapshot is taken.
    m_undoButton->setEnabled(false);
    connect(m_undoButton, &QPushButton::clicked, this, &TemplateDesigner::undo);
    itemButtons.addLeft(m_undoButton);
    // The fields of the property panel keep their own Ctrl+Z while they have the focus.
    auto* undoKey = new QAction(this);
    undoKey->setShortcut(QKeySequence::Undo);
    connect(undoKey, &QAction::triggered, this, &TemplateDesigner::undo);
    addAction(undoKey);

    m_tree->setHeaderHidden(true);
    // Reads the selection back from the entry's roles. The panel is rebuilt only when the
    // selection differs. select and rebuildTree block this signal, so only the user's picks arrive
    // here.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!current)
            return;
        Selection chosen;
        chosen.kind = Selection::Kind(current->data(0, SelectionKindRole).toInt());
        chosen.band = BandKind(current->data(0, BandRole).toInt());
        chosen.item = current->data(0, ItemRole).toInt();
        if (!(chosen == m_selection)) {
            m_selection = chosen;
            rebuildProperties();
        }
    });

    m_propertyScroll = new QScrollArea(this);
    m_propertyScroll->setWidgetResizable(true);

    auto* picker = named(new QTreeWidget(this), "treeFields");
    picker->setHeaderHidden(true);
    // The picker is filled once, from the data given at construction.
    fillFieldPicker(*picker);
    connect(picker, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* entry) {
        const QString expression = entry->data(0, ExpressionRole).toString();
        if (!expression.isEmpty())
            insertIntoText(expression);
    });

    auto* middle = new QSplitter(Qt::Vertical, this);
    middle->addWidget(m_propertyScroll);
    middle->addWidget(picker);
    middle->setSizes({420, 300});

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_preview, 1);
    m_status->setWordWrap(true);
    rightLayout->addWidget(m_status);

    auto* columns = new QSplitter(this);
    columns->addWidget(m_tree);
    columns->addWidget(middle);
    columns->addWidget(right);
    columns->setSizes({240, 340, 700});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(itemButtons.row());
    layout->addWidget(columns, 1);
    resize(1280, 800);

    m_preview->setEditable(true);
    // Clicking in the preview selects the item. Moves and resizes act on the item reference the
    // preview sends, looked up by itemOf.
    connect(m_preview, &report::TemplatePreview::itemPicked, this,
            [this](report::ItemRef item) { select({Selection::Kind::Item, item.band, item.item}); });
    connect(m_preview, &report::TemplatePreview::itemMoved, this, &TemplateDesigner::moveItem);
    connect(m_preview, &report::TemplatePreview::itemResized, this, &TemplateDesigner::resizeItem);
    // Arrow-key nudges move only an item selection; a band or page selection ignores them.
    connect(m_preview, &report::TemplatePreview::nudged, this, [this](QPointF delta) {
        if (m_selection.kind == Selection::Kind::Item)
            moveItem({m_selection.band, m_selection.item}, delta);
    });
    connect(m_preview, &report::TemplatePreview::deletePressed, this, &TemplateDesigner::removeSelected);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(PreviewDelayMs);
    connect(m_previewTimer, &QTimer::timeout, this, &TemplateDesigner::refreshPreview);
    // The tree comes first, so the panel built next matches the starting selection.
    rebuildTree();
    rebuildProperties();
}

TemplateDesigner::~TemplateDesigner() = default;

void TemplateDesigner::FormShow()
{
    TFrmBase::FormShow();
    // The first layout waits until the window is shown.
    refreshPreview();
}

// ---- selection and tree ------------------------------------------------------------------------------

TemplateBand* TemplateDesigner::selectedBand()
{
    // A page selection has no band. band() answers null for a kind the template lacks, and callers
    // check for that.
    return m_selection.kind == Selection::Kind::Page ? nullptr : m_template.band(m_selection.band);
}

TemplateItem* TemplateDesigner::itemOf(const report::ItemRef& ref)
{
    TemplateBand* band = m_template.band(ref.band);
    // Guards against a stale reference, such as an index past the end after an item was erased, by
    // returning null.
    if (!band || ref.item < 0 || ref.item >= int(band->items.size()))
        return nullptr;
    return &band->items[size_t(ref.item)];
}

TemplateItem* TemplateDesigner::selectedItem()
{
    TemplateBand* band = selectedBand();
    // Answers only for an item selection whose index is inside its band.
    if (!band || m_selection.kind != Selection::Kind::Item || m_selection.item < 0
        || m_selection.item >= int(band->items.size()))
        return nullptr;
    return &band->items[size_t(m_selection.item)];
}

// Finds the tree entry that matches: a page matches by kind alone, a band by kind and band kind,
// and an item also by index. Only top-level entries and their direct children are searched, as the
// tree has two levels. When nothing matches, the tree's current entry is left unchanged but
// m_selection and the panel still change.
void TemplateDesigner::select(const Selection& selection)
{
    m_selection = selection;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        QList<QTreeWidgetItem*> candidates{top};
        for (int c = 0; c < top->childCount(); ++c)
            candidates << top->child(c);
        for (QTreeWidgetItem* candidate : candidates) {
            const bool same = Selection::Kind(candidate->data(0, SelectionKindRole).toInt()) == selection.kind
                           && (selection.kind == Selection::Kind::Page
                               || (BandKind(candidate->data(0, BandRole).toInt()) == selection.band
                                   && (selection.kind == Selection::Kind::Band
                                       || candidate->data(0, ItemRole).toInt() == selection.item)));
            if (same) {
                const QSignalBlocker blocker(m_tree);
                // Blocked so the currentItemChanged handler does not run a second time; the
                // rebuild below runs whether or not the selection differed.
                m_tree->setCurrentItem(candidate);
            }
        }
    }
    rebuildProperties();
}

void TemplateDesigner::rebuildTree()
{
    // Blocking keeps clear() from reporting a current-item change through stale roles. The rebuild
    // drops the current entry, so callers call select afterwards.
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    auto* page = new QTreeWidgetItem(m_tree, {QStringLiteral("页面")});
    page->setData(0, SelectionKindRole, int(Selection::Kind::Page));
    for (const TemplateBand& band : m_template.bands) {
        auto* bandEntry = new QTreeWidgetItem(m_tree, {bandLabel(band)});
        bandEntry->setData(0, SelectionKindRole, int(Selection::Kind::Band));
        bandEntry->setData(0, BandRole, int(band.kind));
        // The index stored is the item's position in its band. Erasing shifts later positions,
        // which is why removals rebuild the tree.
        for (size_t i = 0; i < band.items.size(); ++i) {
            auto* itemEntry = new QTreeWidgetItem(bandEntry, {itemLabel(band.items[i])});
            itemEntry->setData(0, SelectionKindRole, int(Selection::Kind::Item));
            itemEntry->setData(0, BandRole, int(band.kind));
            itemEntry->setData(0, ItemRole, int(i));
        }
    }
    m_tree->expandAll();
}

// Used by the property editors. It relabels only the current entry instead of rebuilding the tree,
// so the editor widgets and their focus survive. The preview waits for the timer.
void TemplateDesigner::changed()
{
    m_modified = true;
    if (QTreeWidgetItem* current = m_tree->currentItem()) {
        if (const TemplateItem* item = selectedItem())
            current->setText(0, itemLabel(*item));
        else if (const TemplateBand* band = selectedBand())
            current->setText(0, bandLabel(*band));
    }
    m_previewTimer->start();
}

// ---- commands ------------------------------------------------------------------------------------------

void TemplateDesigner::rememberForUndo(const QObject* editor)
{
    // Consecutive changes from the same editor in one editing session share one snapshot. For
    // example, typing "abc" into a field snapshots only before "a", so undo removes all three. A
    // null editor (check boxes, choices, drags, buttons) snapshots on every call. Each new
    // snapshot replaces the previous one.
    if (editor && editor == m_editing && m_undo)
        return;
    m_undo = Snapshot{m_template, m_selection};
    m_editing = editor;
    m_undoButton->setEnabled(true);
}

void TemplateDesigner::editingEnded(const QObject* editor)
{
    // After editingFinished, the next change from that editor takes a fresh snapshot.
    if (editor == m_editing)
        m_editing = nullptr;
}

void TemplateDesigner::undo()
{
    // Undo is single-level. It restores the snapshot and its selection, then stays disabled until
    // the next snapshot.
    if (!m_undo)
        return;
    m_template = std::move(m_undo->printTemplate);
    const Selection chosen = m_undo->selection;
    m_undo.reset();
    m_editing = nullptr;
    m_undoButton->setEnabled(false);
    // Marks the template modified, but isModified still compares XML, so undoing back to the saved
    // form reads as unmodified.
    m_modified = true;
    rebuildTree();
    select(chosen);
    refreshPreview();
}

// A drag in the preview changes geometry that the panel shows, so the panel is rebuilt. The
// preview refreshes at once instead of waiting for the timer, so the dragged item follows the
// pointer.
void TemplateDesigner::directlyChanged()
{
    m_modified = true;
    rebuildProperties();
    refreshPreview();
}

void TemplateDesigner::moveItem(const report::ItemRef& ref, QPointF delta)
{
    TemplateItem* item = itemOf(ref);
    if (!item)
        return;
    // Each call replaces the snapshot with the state before this move, so undo reverts only the
    // latest move the preview sent.
    rememberForUndo();
    // A line has no box, so both of its ends move by the same delta.
    if (item->kind == ItemKind::Line) {
        item->from += delta;
        item->to += delta;
    } else {
        item->box.translate(delta);
    }
    directlyChanged();
}

void TemplateDesigner::resizeItem(const report::ItemRef& ref, report::TemplatePreview::Handle handle, QPointF delta)
{
    TemplateItem* item = itemOf(ref);
    if (!item)
        return;
    rememberForUndo();
    if (item->kind == ItemKind::Line) {
        const QLineF moved = report::movedLineEnd(QLineF(item->from, item->to), handle, delta);
        item->from = moved.p1();
        item->to = moved.p2();
    } else {
        item->box = report::resizedBox(item->box, handle, delta);
    }
    directlyChanged();
}

void TemplateDesigner::addBand(BandKind kind)
{
    // An existing band kind is only selected: no snapshot is taken and the template is not marked
    // modified.
    if (!m_template.band(kind)) {
        rememberForUndo();
        m_template.addBand(kind);
        m_modified = true;
        rebuildTree();
        m_previewTimer->start();
    }
    select({Selection::Kind::Band, kind, -1});
}

void TemplateDesigner::addItem(ItemKind kind)
{
    TemplateBand* band = selectedBand();
    if (!band) {
        m_status->setText(QStringLiteral("请先在左边选择一个栏。"));
        return;
    }
    // For example, 80 mm paper with 5 mm left and right margins gives 70 mm, and newItem then caps
    // widths at 40 mm.
    const double contentWidth = m_template.page.paperSize().width() - m_template.page.margins.left()
                              - m_template.page.margins.right();
    rememberForUndo();
    band->items.push_back(newItem(kind, *band, contentWidth));
    // The new item is the band's last, so its index is the item count minus one.
    const Selection added{Selection::Kind::Item, band->kind, int(band->items.size()) - 1};
    m_modified = true;
    rebuildTree();
    select(added);
    m_previewTimer->start();
}

void TemplateDesigner::removeSelected()
{
    TemplateBand* band = selectedBand();
    if (!band)
        return;
    if (m_selection.kind == Selection::Kind::Item) {
        if (!selectedItem())
            return;
        rememberForUndo();
        band = selectedBand();
        // Erasing shifts the indices of later items, so the tree is rebuilt and the selection
        // moves to the owning band.
        band->items.erase(band->items.begin() + m_selection.item);
        const Selection owner{Selection::Kind::Band, band->kind, -1};
        rebuildTree();
        select(owner);
    } else {
        // Removing a band asks through message code 9353 and stops unless the answer is true.
        // Items are removed without asking.
        if (!m_session.ShowMessageCode(QStringLiteral("9353"), true))
            return;
        const BandKind kind = band->kind;
        rememberForUndo();
        m_template.removeBand(kind);
        rebuildTree();
        // A default-constructed selection, as the removed band can no longer be selected.
        select({});
    }
    m_modified = true;
    m_previewTimer->start();
}

void TemplateDesigner::insertIntoText(const QString& text)
{
    // m_textEditor is set only by addTextArea and cleared by rebuildProperties, so picker
    // expressions go only into the content of a text or barcode item, at the cursor.
    if (!m_textEditor) {
        m_status->setText(QStringLiteral("请先选择一个文本或条码项目。"));
        return;
    }
    m_textEditor->insertPlainText(text);
    m_textEditor->setFocus();
}

bool TemplateDesigner::save()
{
    try {
        // On TemplateFormatError it warns with message text 9156 and the error, leaves the
        // modified state as it was, and answers false. Any other exception passes through.
        report::saveTemplate(m_template, m_path);
    } catch (const report::TemplateFormatError& error) {
        m_session.prompter().warn(QStringLiteral("格式设计"),
                                  m_session.GetMessageText(QStringLiteral("china"), QStringLiteral("9156")) + u'\n'
                                      + QString::fromUtf8(error.what()));
        return false;
    }
    m_modified = false;
    m_savedXml = report::templateToXml(m_template);
    return true;
}

bool TemplateDesigner::isModified() const
{
    // m_modified short-circuits, so an untouched window skips serializing. The XML comparison
    // catches edits that were undone back to the saved form.
    return m_modified && report::templateToXml(m_template) != m_savedXml;
}

void TemplateDesigner::reject()
{
    // When closing with changes it asks through 9157. If the answer is true and saving fails, the
    // window stays open. If the answer is false, it closes without saving.
    if (isModified() && m_session.ShowMessageCode(QStringLiteral("9157"), true) && !save())
        return;
    TFrmBase::reject();
}

void TemplateDesigner::refreshPreview()
{
    // Stopping the timer cancels a pending delayed refresh, since this one covers it. The layout
    // warnings replace whatever the status label showed.
    m_previewTimer->stop();
    report::PageModel model = report::layoutReport(m_template, m_data);
    m_warnings = model.warnings;
    m_status->setText(m_warnings.join(u'\n'));
    m_preview->setPages(std::move(model));
}

void TemplateDesigner::pickImage()
{
    TemplateItem* item = selectedItem();
    if (!item)
        return;
    const QString path = m_session.fileDialogs().openFileName(this, QStringLiteral("选择图片"), QString(),
                                                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    // Any readable format is stored re-encoded as PNG bytes in the item. An unreadable file is
    // reported in the status label and leaves the item unchanged.
    QImage image(path);
    if (image.isNull()) {
        m_status->setText(QStringLiteral("图片无法读取：%1").arg(path));
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    item->image = png;
    changed();
}

// ---- field picker --------------------------------------------------------------------------------------

void TemplateDesigner::fillFieldPicker(QTreeWidget& picker)
{
    // Offers each dataset field as [Dataset.Field], each variable as [Name], and a fixed list of
    // functions and page codes. Only the datasets branch starts expanded.
    auto* datasets = new QTreeWidgetItem(&picker, {QStringLiteral("数据集")});
    for (const report::ReportDataset& source : m_data.datasets) {
        auto* dataset = new QTreeWidgetItem(datasets, {source.name});
        for (const remote::FieldDef& field : source.dataset->fields())
            pickerEntry(dataset, field.name, QStringLiteral("[%1.%2]").arg(source.name, field.name));
    }
    auto* variables = new QTreeWidgetItem(&picker, {QStringLiteral("变量")});
    for (auto it = m_data.variables.cbegin(); it != m_data.variables.cend(); ++it)
        pickerEntry(variables, it.key(), QStringLiteral("[%1]").arg(it.key()));
    auto* functions = new QTreeWidgetItem(&picker, {QStringLiteral("函数与页码")});
    const std::pair<const char*, const char*> builtIns[] = {
        {"大写金额", "[MoneyToCase()]"}, {"合计", "[SUM()]"},   {"行数", "[COUNT()]"},   {"页码", "[PAGE]"},
        {"总页数", "[PAGES]"},           {"日期", "[DATE]"},    {"时间", "[TIME]"},      {"行号", "[LINE]"},
    };
    // The entry's text shows the caption and the expression, but only the expression is inserted.
    for (const auto& [caption, expression] : builtIns)
        pickerEntry(functions, QString::fromUtf8(caption) + QStringLiteral("  ") + QLatin1String(expression),
                    QLatin1String(expression));
    datasets->setExpanded(true);
}

// ---- property panel ------------------------------------------------------------------------------------

void TemplateDesigner::rebuildProperties()
{
    // The panel may be rebuilt from a signal of one of its own editors, so the old one goes later.
    if (QWidget* old = m_propertyScroll->takeWidget())
        old->deleteLater();
    // A new panel is built for each selection. m_editing is reset because the old editors are
    // going away, and m_textEditor is cleared so insertions wait for a new text area.
    m_properties = new QWidget;
    m_form = new QFormLayout(m_properties);
    m_textEditor = nullptr;
    m_editing = nullptr;
    // The band is highlighted with item -1 unless the selection is an item.
    m_preview->setHighlight(m_selection.band, m_selection.kind == Selection::Kind::Item ? m_selection.item : -1);
    // selectedItem is null for band and page selections, and selectedBand is null for a page
    // selection, so exactly one of these branches runs.
    if (TemplateItem* item = selectedItem())
        itemProperties(*item);
    else if (TemplateBand* band = selectedBand())
        bandProperties(*band);
    else
        pageProperties();
    m_propertyScroll->setWidget(m_properties);
}

void TemplateDesigner::addNumber(const char* name, const QString& label, double value, std::function<void(double)> apply,
                                 double minimum, double maximum)
{
    auto* editor = named(new QDoubleSpinBox(m_properties), name);
    editor->setDecimals(1);
    editor->setSingleStep(0.5);
    editor->setRange(minimum, maximum);
    // The value is set before the signal is connected, so showing it is not an edit. The spin box
    // clamps to its range and shows one decimal; for example, 12.34 shows as 12.3, but the
    // template keeps 12.34 until the field is edited.
    editor->setValue(value);
    // Passing the editor groups all the steps of one editing session into one undo snapshot.
    connect(editor, &QDoubleSpinBox::valueChanged, this, [this, editor, apply = std::move(apply)](double changedValue) {
        rememberForUndo(editor);
        apply(changedValue);
        changed();
    });
    connect(editor, &QDoubleSpinBox::editingFinished, this, [this, editor] { editingEnded(editor); });
    m_form->addRow(label, editor);
}

void TemplateDesigner::addCheck(const char* name, const QString& label, bool value, std::function<void(bool)> apply)
{
    auto* editor = named(new QCheckBox(label, m_properties), name);
    editor->setChecked(value);
    // No editor is passed, so each toggle takes its own snapshot.
    connect(editor, &QCheckBox::toggled, this, [this, apply = std::move(apply)](bool checked) {
        rememberForUndo();
        apply(checked);
        changed();
    });
    m_form->addRow(QString(), editor);
}

void TemplateDesigner::addChoice(const char* name, const QString& label, const QStringList& choices, int index,
                                 std::function<void(int)> apply)
{
    auto* editor = named(new QComboBox(m_properties), name);
    editor->addItems(choices);
    // The index is set before the signal is connected, so the starting choice is not an edit; an
    // index of -1 shows an empty box.
    editor->setCurrentIndex(index);
    connect(editor, &QComboBox::currentIndexChanged, this, [this, apply = std::move(apply)](int chosen) {
        rememberForUndo();
        apply(chosen);
        changed();
    });
    m_form->addRow(label, editor);
}

void TemplateDesigner::addLine(const char* name, const QString& label, const QString& value,
                               std::function<void(QString)> apply)
{
    auto* editor = named(new QLineEdit(value, m_properties), name);
    // textChanged fires on every keystroke; the keystrokes share a snapshot until editingFinished.
    connect(editor, &QLineEdit::textChanged, this, [this, editor, apply = std::move(apply)](const QString& text) {
        rememberForUndo(editor);
        apply(text);
        changed();
    });
    connect(editor, &QLineEdit::editingFinished, this, [this, editor] { editingEnded(editor); });
    m_form->addRow(label, editor);
}

void TemplateDesigner::addTextArea(const QString& label, const QString& value, std::function<void(QString)> apply)
{
    // A plain text edit has no editingFinished signal, so its changes share one snapshot until the
    // panel is rebuilt, undo runs, or another editor takes a snapshot.
    m_textEditor = named(new QPlainTextEdit(value, m_properties), "propText");
    m_textEditor->setMinimumHeight(80);
    QPlainTextEdit* editor = m_textEditor;
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, apply = std::move(apply)] {
        rememberForUndo(editor);
        apply(editor->toPlainText());
        changed();
    });
    m_form->addRow(label, editor);
}

void TemplateDesigner::pageProperties()
{
    report::PageSetup& page = m_template.page;
    // The displayed list's last entry is relabelled for the custom size, but the apply step looks
    // names up in a fresh list, so every index maps to its stored size name. A size not found in
    // the list shows index 0.
    QStringList sizes = report::standardPageSizes();
    const int sizeIndex = std::max(0, int(sizes.indexOf(page.size)));
    sizes.last() = QStringLiteral("自定义");
    addChoice("propPageSize", QStringLiteral("纸张"), sizes, sizeIndex, [this](int index) {
        m_template.page.applySizeName(report::standardPageSizes().value(index));
        // The rebuild is deferred to the next event-loop pass because this runs inside the combo
        // box's own signal, and the width and height editors must be re-enabled to match the new
        // size.
        QTimer::singleShot(0, this, &TemplateDesigner::rebuildProperties);
    });
    // Width and height can be edited only when the size is "custom".
    const bool custom = page.size == QLatin1String("custom");
    addNumber("propPageWidth", QStringLiteral("宽度(mm)"), page.width, [this](double v) { m_template.page.width = v; }, 10, 2000);
    addNumber("propPageHeight", QStringLiteral("高度(mm)"), page.height, [this](double v) { m_template.page.height = v; }, 10, 5000);
    // Found by the object names that addNumber gave them.
    for (const char* name : {"propPageWidth", "propPageHeight"})
        m_properties->findChild<QWidget*>(QLatin1String(name))->setEnabled(custom);
    addChoice("propOrientation", QStringLiteral("方向"), {QStringLiteral("纵向"), QStringLiteral("横向")},
              page.landscape ? 1 : 0, [this](int index) { m_template.page.landscape = index == 1; });
    addNumber("propMarginLeft", QStringLiteral("左边距(mm)"), page.margins.left(), [this](double v) { m_template.page.margins.setLeft(v); }, 0, 100);
    addNumber("propMarginTop", QStringLiteral("上边距(mm)"), page.margins.top(), [this](double v) { m_template.page.margins.setTop(v); }, 0, 100);
    addNumber("propMarginRight", QStringLiteral("右边距(mm)"), page.margins.right(), [this](double v) { m_template.page.margins.setRight(v); }, 0, 100);
    addNumber("propMarginBottom", QStringLiteral("下边距(mm)"), page.margins.bottom(), [this](double v) { m_template.page.margins.setBottom(v); }, 0, 100);
    addCheck("propContinuous", QStringLiteral("卷纸（高度随内容增长）"), page.continuous,
             [this](bool on) { m_template.page.continuous = on; });
}

void TemplateDesigner::bandProperties(TemplateBand& band)
{
    const BandKind kind = band.kind;
    // The band is looked up by kind at each edit rather than through the reference passed in.
    auto bandOf = [this, kind]() -> TemplateBand& { return *m_template.band(kind); };
    addNumber("propBandHeight", QStringLiteral("高度(mm)"), band.height, [bandOf](double v) { bandOf().height = v; }, 0, 1000);
    if (kind == BandKind::Master) {
        // The master band's list starts with an empty entry, for no dataset, followed by the
        // report's datasets. The band's current dataset is appended when missing from these, so it
        // stays shown and selectable.
        QStringList names{QString()};
        for (const report::ReportDataset& source : m_data.datasets)
            names << source.name;
        if (!names.contains(band.dataset))
            names << band.dataset;
        addChoice("propDataset", QStringLiteral("数据集"), names, int(names.indexOf(band.dataset)),
                  [bandOf, names](int index) { bandOf().dataset = names.value(index); });
    }
    addCheck("propStretch", QStringLiteral("随内容伸展"), band.stretch, [bandOf](bool on) { bandOf().stretch = on; });
}

void TemplateDesigner::itemProperties(TemplateItem& item)
{
    // Re-reads the selected item at each edit. The dereference relies on the panel being rebuilt
    // whenever the selection changes.
    auto current = [this]() -> TemplateItem& { return *selectedItem(); };
    if (item.kind == ItemKind::Line) {
        // A line is edited by its two end points; every other kind is edited by its box.
        addNumber("propX1", QStringLiteral("起点 X(mm)"), item.from.x(), [current](double v) { current().from.setX(v); });
        addNumber("propY1", QStringLiteral("起点 Y(mm)"), item.from.y(), [current](double v) { current().from.setY(v); });
        addNumber("propX2", QStringLiteral("终点 X(mm)"), item.to.x(), [current](double v) { current().to.setX(v); });
        addNumber("propY2", QStringLiteral("终点 Y(mm)"), item.to.y(), [current](double v) { current().to.setY(v); });
    } else {
        // moveLeft and moveTop keep the box's size, while setWidth and setHeight keep its top-left
        // corner.
        addNumber("propX", QStringLiteral("X(mm)"), item.box.x(), [current](double v) { current().box.moveLeft(v); });
        addNumber("propY", QStringLiteral("Y(mm)"), item.box.y(), [current](double v) { current().box.moveTop(v); });
        addNumber("propWidth", QStringLiteral("宽度(mm)"), item.box.width(), [current](double v) { current().box.setWidth(v); }, 0);
        addNumber("propHeight", QStringLiteral("高度(mm)"), item.box.height(), [current](double v) { current().box.setHeight(v); }, 0);
    }
    switch (item.kind) {
    case ItemKind::Text:
        addTextArea(QStringLiteral("内容"), item.text, [current](const QString& text) { current().text = text; });
        addLine("propFont", QStringLiteral("字体"), item.font.family, [current](const QString& text) { current().font.family = text; });
        addNumber("propFontSize", QStringLiteral("字号"), item.font.size, [current](double v) { current().font.size = v; }, 1, 200);
        addCheck("propBold", QStringLiteral("粗体"), item.font.bold, [current](bool on) { current().font.bold = on; });
        addCheck("propItalic", QStringLiteral("斜体"), item.font.italic, [current](bool on) { current().font.italic = on; });
        addChoice("propAlign", QStringLiteral("水平对齐"), {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")},
                  int(item.align), [current](int index) { current().align = report::HAlign(index); });
        addChoice("propVAlign", QStringLiteral("垂直对齐"), {QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")},
                  int(item.valign), [current](int index) { current().valign = report::VAlign(index); });
        addCheck("propWrap", QStringLiteral("自动换行"), item.wrap, [current](bool on) { current().wrap = on; });
        // Stored trimmed, so surrounding spaces do not reach the frame text.
        addLine("propFrame", QStringLiteral("边框(all 或 LTRB)"), item.frame, [current](const QString& text) { current().frame = text.trimmed(); });
        addNumber("propLineWidth", QStringLiteral("线宽(mm)"), item.lineWidth, [current](double v) { current().lineWidth = v; }, 0.1, 5);
        addLine("propFormat", QStringLiteral("格式(#0.00 / yyyy-MM-dd)"), item.format, [current](const QString& text) { current().format = text; });
        break;
    case ItemKind::Line:
    case ItemKind::Rect:
        addNumber("propLineWidth", QStringLiteral("线宽(mm)"), item.lineWidth, [current](double v) { current().lineWidth = v; }, 0.1, 5);
        break;
    case ItemKind::Image: {
        QPushButton* choose = namedButton("btnPickImage", QStringLiteral("选择图片..."), m_properties);
        connect(choose, &QPushButton::clicked, this, &TemplateDesigner::pickImage);
        m_form->addRow(QString(), choose);
        break;
    }
    case ItemKind::Barcode: {
        // The list's order is the order of BarcodeType, since the chosen index is cast to it
        // directly.
        const QStringList types{QStringLiteral("Code 128"), QStringLiteral("EAN-13"), QStringLiteral("QR")};
        addChoice("propBarcodeType", QStringLiteral("条码类型"), types, int(item.barcode),
                  [current](int index) { current().barcode = report::BarcodeType(index); });
        addCheck("propBarcodeText", QStringLiteral("显示文字"), item.barcodeText, [current](bool on) { current().barcodeText = on; });
        addTextArea(QStringLiteral("内容"), item.text, [current](const QString& text) { current().text = text; });
        break;
    }
    }
}

} // namespace kv
