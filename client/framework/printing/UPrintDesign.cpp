/*
 * Runs the print settings window for one template number. It lists the folder's templates, lays
 * the chosen one out with the caller's data into a preview, prints it, opens the designer on it or
 * on a new template, and records the default. setRequest stores the number, caption, datasets and
 * variables that PrepareForForm, FormShow and PrintDefault later read. Data passes from the
 * request into m_data, then through layoutReport into the preview's pages, and printing reads
 * those pages. PrintDefault prints the default template without the preview and logs its failures,
 * while the interactive paths only warn.
 */
#include "framework/printing/UPrintDesign.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/printing/TemplateDesigner.h"
#include "framework/printing/TemplateFolder.h"
#include "framework/printing/UPrintDesignAdd.h"
#include "report/template/PrintTarget.h"
#include "report/template/TemplateFile.h"
#include "report/template/TemplateLayout.h"
#include "report/template/TemplatePreview.h"
#include "text/LogWriter.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace kv {

namespace {

// Printed by templates through the "wellcome" variable.
const QString Slogan = QStringLiteral("欢迎使用凯维软件，管理软件专家，因为专注，所以专业！");
const QString MessageSection = QStringLiteral("china");

} // namespace

// Names ending in "1" take the local company fields. The bank name keeps its "golPub." prefix as
// the variable name, while every other key is bare.
QVariantMap templateVariables(const SessionFields& session)
{
    return {
        {QStringLiteral("CompanyName"), session.CompanyName},
        {QStringLiteral("CompanyAddr"), session.CompanyAddr},
        {QStringLiteral("CompanyTel"), session.CompanyTel},
        {QStringLiteral("CompanyFax"), session.CompanyFax},
        {QStringLiteral("CompanyName1"), session.LocalCompanyName},
        {QStringLiteral("CompanyAddr1"), session.LocalCompanyAddr},
        {QStringLiteral("CompanyTel1"), session.LocalCompanyTel},
        {QStringLiteral("CompanyFax1"), session.LocalCompanyFax},
        {QStringLiteral("CompanyFMan"), session.CompanyFMan},
        {QStringLiteral("CompanyPostCode"), session.CompanyPostCode},
        {QStringLiteral("CompanyCardNo"), session.CompanyCardNo},
        {QStringLiteral("golPub.CompanyBank"), session.CompanyBank},
        {QStringLiteral("CompanyBankNo"), session.CompanyBankNo},
        {QStringLiteral("CompanyBankAddr"), session.CompanyBankAddr},
        {QStringLiteral("CompanyRemark"), session.CompanyRemark},
        {QStringLiteral("wellcome"), Slogan},
    };
}

TFrmPrintDesign::TFrmPrintDesign(TCanYinPublic& session, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    // Unnamed, so that the caption file does not replace the calling window's caption.
    , m_group(new QGroupBox(this))
    , m_caption(new QLabel(m_group))
    , m_list(named(new QListWidget(this), "ListView1"))
    , m_default(named(new QComboBox(this), "ComDefault"))
    , m_preview(new report::TemplatePreview(this))
{
    setObjectName(QStringLiteral("FrmPrintDesign"));
    setWindowTitle(QStringLiteral("打印设置"));

    QFont captionFont = m_caption->font();
    // Scales the label's font, so 9 pt becomes 12.6 pt.
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.4);
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    auto* groupLayout = new QHBoxLayout(m_group);
    groupLayout->addWidget(m_caption);

    // The button texts name shortcuts. ctrlP() from the base supplies Ctrl+P, and the Ctrl+O
    // action is added at the end of the constructor.
    QPushButton* preview = namedButton("cbtSave", QStringLiteral("预览(Ctrl+O)"), this);
    QPushButton* print = namedButton("bsSkinSpeedButton1", QStringLiteral("打印(Ctrl+P)"), this);
    QPushButton* design = namedButton("bsSkinSpeedButton2", QStringLiteral("设计"), this);
    QPushButton* add = namedButton("bsSkinSpeedButton3", QStringLiteral("新加"), this);
    QPushButton* quit = namedButton("bsSkinSpeedButton4", QStringLiteral("退出"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {preview, print, design, add})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(quit);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(named(new QLabel(QStringLiteral("打印格式"), side), "Label1"));
    sideLayout->addWidget(m_list);
    sideLayout->addWidget(named(new QLabel(QStringLiteral("默认格式"), side), "Label2"));
    sideLayout->addWidget(m_default);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(m_preview);
    splitter->setStretchFactor(1, 1);
    // The list starts at 220 px and the preview at 800 px. The stretch factor gives any extra
    // width to the preview.
    splitter->setSizes({220, 800});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    resize(1024, 720);

    connect(preview, &QPushButton::clicked, this, &TFrmPrintDesign::previewSelected);
    connect(print, &QPushButton::clicked, this, &TFrmPrintDesign::printAndClose);
    connect(design, &QPushButton::clicked, this, &TFrmPrintDesign::designCurrent);
    connect(add, &QPushButton::clicked, this, &TFrmPrintDesign::addTemplate);
    // Quitting rejects without clearing m_currentFile, unlike Escape in keyPressEvent.
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // Double click and Enter both activate an item.
    connect(m_list, &QListWidget::itemActivated, this, &TFrmPrintDesign::previewSelected);
    // textActivated fires only on a user's choice, so filling the combo in ListTemplates never
    // writes default.ini.
    connect(m_default, &QComboBox::textActivated, this, &TFrmPrintDesign::chooseDefault);
    connect(ctrlP(), &QAction::triggered, this, &TFrmPrintDesign::printAndClose);
    auto* ctrlO = new QAction(this);
    ctrlO->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // WindowShortcut makes Ctrl+O work anywhere inside this window.
    ctrlO->setShortcutContext(Qt::WindowShortcut);
    addAction(ctrlO);
    connect(ctrlO, &QAction::triggered, this, &TFrmPrintDesign::previewSelected);
}

TFrmPrintDesign::~TFrmPrintDesign() = default;

void TFrmPrintDesign::setRequest(const PrintRequest& request)
{
    // The number is not checked here. PrepareForForm builds the folder directly, which throws
    // std::invalid_argument for a bad number, while FormShow and PrintDefault test it first.
    m_number = request.templateNumber;
    m_printOption = request.printOption;
    // With no source window the caption is empty, and prepare then names the document by the
    // number.
    m_sourceCaption = request.sourceWindow ? request.sourceWindow->windowTitle() : QString();
    m_sourceDatasets = request.datasets;
    m_callerVariables = request.variables;
}

QString TFrmPrintDesign::folderPath() const
{
    return m_folder ? m_folder->path() : QString();
}

const report::PageModel& TFrmPrintDesign::pages() const
{
    return m_preview->pages();
}

void TFrmPrintDesign::PrepareForForm(const QString& number)
{
    m_group->setTitle(m_sourceCaption);
    m_caption->setText(m_sourceCaption);
    // The datasets are rebuilt on each call. A source without a name or dataset is skipped, and
    // "Main" becomes "RMDSMain".
    m_data.datasets.clear();
    for (const PrintDataset& source : m_sourceDatasets) {
        if (!source.name.isEmpty() && source.dataset)
            m_data.datasets.push_back({QStringLiteral("RMDS") + source.name, source.dataset});
    }
    m_folder = std::make_unique<TemplateFolder>(m_session, number);
    SetPrintVariables();
    // ShowOrPrint returns on an empty list, so this loads only when an earlier FormShow already
    // filled it.
    if (folderReady()) {
        m_number = number;
        ShowOrPrint(ShowMode::Load);
    }
}

void TFrmPrintDesign::SetPrintVariables()
{
    // The caller's variables go in after the session's, so a shared key takes the caller's value.
    // The time printed is fixed here, not at layout.
    m_data.variables = templateVariables(m_session);
    for (auto it = m_callerVariables.cbegin(); it != m_callerVariables.cend(); ++it)
        m_data.variables.insert(it.key(), it.value());
    m_data.now = QDateTime::currentDateTime();
}

bool TFrmPrintDesign::folderReady()
{
    // Creates the folder as a side effect.
    return m_folder && m_folder->ensureExists();
}

void TFrmPrintDesign::FormShow()
{
    TFrmBase::FormShow();
    setWindowState(windowState() | Qt::WindowMaximized);
    // Keeps a folder that PrepareForForm made. A bad number leaves no folder, and the lists stay
    // empty.
    if (!m_folder && isTemplateNumber(m_number))
        m_folder = std::make_unique<TemplateFolder>(m_session, m_number);
    m_list->clear();
    m_default->clear();
    if (!folderReady())
        return;
    m_defaultName = m_folder->defaultName();
    ListTemplates();
    // An empty default falls back to the first row. An unset default such as "fileName" looks for
    // "fileName.kvt", which is usually absent, so nothing loads.
    ShowOrPrint(ShowMode::Load, m_defaultName);
}

void TFrmPrintDesign::ListTemplates()
{
    m_list->clear();
    m_default->clear();
    if (!m_folder)
        return;
    const QStringList names = m_folder->templateNames();
    m_list->addItems(names);
    m_default->addItems(names);
    // findText gives -1 for a default not in the folder, so the combo then shows no choice.
    m_default->setCurrentIndex(m_default->findText(m_defaultName));
    // Choosing row 0 gives ShowOrPrint a current item to fall back on.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void TFrmPrintDesign::selectName(const QString& name)
{
    const QList<QListWidgetItem*> found = m_list->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        m_list->setCurrentItem(found.front());
}

void TFrmPrintDesign::ShowOrPrint(ShowMode mode, const QString& name)
{
    if (m_list->count() == 0)
        return;
    if (!m_list->currentItem())
        m_list->setCurrentRow(0);
    if (mode == ShowMode::Load) {
        // An explicit name wins over the list's current item, and the list selection is not moved
        // to match it.
        m_currentFile = TemplateFolder::fileName(name.isEmpty() ? m_list->currentItem()->text() : name);
        loadFile(m_currentFile);
        prepare();
        return;
    }
    // Printing uses the pages from the last prepare and does not lay the template out again.
    if (pages().isEmpty())
        return;
    const report::PrintResult result = report::printTarget().print(pages(), this, true);
    // The failures are only shown, not logged, and any other outcome shows nothing.
    if (result.outcome == report::PrintOutcome::NoPrinter)
        showPrintFailure(QStringLiteral("9152"), {}, false);
    else if (result.outcome == report::PrintOutcome::Failed)
        showPrintFailure(QStringLiteral("9153"), result.error, false);
}

void TFrmPrintDesign::loadFile(const QString& fileName)
{
    const QString name = TemplateFolder::nameOf(fileName);
    // A missing or invalid name returns quietly and leaves m_template as it was, so prepare may
    // redraw an earlier template.
    if (!m_folder || !m_folder->contains(name))
        return;
    try {
        // On a format error m_template keeps its previous value.
        m_template = report::loadTemplate(m_folder->filePath(name));
    } catch (const report::TemplateFormatError& error) {
        showPrintFailure(QStringLiteral("9155"), QString::fromUtf8(error.what()), false);
    }
}

void TFrmPrintDesign::prepare()
{
    if (!m_template) {
        m_preview->clear();
        return;
    }
    report::PageModel model = report::layoutReport(*m_template, m_data);
    // The number stands in as the document name when the caption is empty.
    model.documentName = m_sourceCaption.isEmpty() ? m_number : m_sourceCaption;
    m_preview->setPages(std::move(model));
}

void TFrmPrintDesign::previewSelected()
{
    ShowOrPrint(ShowMode::Load);
}

void TFrmPrintDesign::printAndClose()
{
    ShowOrPrint(ShowMode::Print);
    // The window closes even when nothing was printed or printing failed.
    accept();
}

void TFrmPrintDesign::designCurrent()
{
    // m_currentFile is empty before any load and after Escape.
    if (m_currentFile.isEmpty() || !m_folder)
        return;
    const QString name = TemplateFolder::nameOf(m_currentFile);
    if (!m_folder->contains(name))
        return;
    // Reloads from disk so the designer starts from the file's contents.
    loadFile(m_currentFile);
    if (m_template)
        openDesigner(m_folder->filePath(name), *m_template);
}

void TFrmPrintDesign::addTemplate()
{
    TFrmPrintDesignAdd dialog(m_session, this);
    m_session.runModal(dialog);
    if (dialog.chosen())
        NewTemplate(dialog.templateName(), dialog.blank());
}

void TFrmPrintDesign::NewTemplate(const QString& name, bool blank)
{
    if (!folderReady())
        return;
    // A bad name is refused before any path is built from it.
    if (checkTemplateName(name) != TemplateNameProblem::None) {
        m_session.ShowMessageCode(QStringLiteral("9154"));
        return;
    }
    const QString path = m_folder->filePath(name);
    report::PrintTemplate start;
    try {
        // An existing file is opened, never overwritten.
        if (QFileInfo(path).isFile()) {
            start = report::loadTemplate(path);
        } else {
            // Unless blank is asked for, the new file copies the template loaded now, or a
            // default-constructed one when none is loaded. It is saved before the designer opens,
            // so the file exists.
            if (!blank && m_template)
                start = *m_template;
            report::saveTemplate(start, path);
        }
    } catch (const report::TemplateFormatError& error) {
        // The code depends on whether a file now exists at path: 9155 when one does, 9156 when
        // none does.
        showPrintFailure(QFileInfo(path).isFile() ? QStringLiteral("9155") : QStringLiteral("9156"),
                         QString::fromUtf8(error.what()), false);
        return;
    }
    openDesigner(path, start);
    // After the designer closes, the list is rebuilt so the new file appears and is selected.
    ListTemplates();
    selectName(name);
}

void TFrmPrintDesign::openDesigner(const QString& path, const report::PrintTemplate& printTemplate)
{
    // Passing m_data gives the designer's preview the same datasets and variables as this window.
    TemplateDesigner designer(m_session, path, printTemplate, m_data, this);
    m_session.runModal(designer);
    // Reloads whether or not the designer saved, so the preview follows the file on disk.
    m_currentFile = QFileInfo(path).fileName();
    loadFile(m_currentFile);
    prepare();
}

void TFrmPrintDesign::chooseDefault(const QString& name)
{
    // An empty choice is ignored and default.ini is left alone.
    if (!m_folder || name.isEmpty())
        return;
    m_defaultName = name;
    m_folder->setDefaultName(name);
}

void TFrmPrintDesign::PrintDefault()
{
    if (!m_folder && isTemplateNumber(m_number))
        m_folder = std::make_unique<TemplateFolder>(m_session, m_number);
    if (!m_folder)
        return;
    // Printing reads the stored default, not the list, so it works without FormShow having run.
    const QString name = m_folder->defaultName();
    if (!m_folder->contains(name)) {
        // An unset default (empty or "fileName") reports 9150. A default that names a missing file
        // reports 9151 with that name.
        if (TemplateFolder::isUnset(name))
            reportDirectFailure(QStringLiteral("9150"));
        else
            reportDirectFailure(QStringLiteral("9151"), name);
        return;
    }
    try {
        m_template = report::loadTemplate(m_folder->filePath(name));
    } catch (const report::TemplateFormatError& error) {
        reportDirectFailure(QStringLiteral("9155"), QString::fromUtf8(error.what()));
        return;
    }
    // Recording the file lets a later design or preview start from the template just printed.
    m_currentFile = TemplateFolder::fileName(name);
    prepare();
    // Unlike ShowOrPrint, this passes false to print. All of these failures go through
    // reportDirectFailure, so each is logged.
    const report::PrintResult result = report::printTarget().print(pages(), this, false);
    if (result.outcome == report::PrintOutcome::NoPrinter)
        reportDirectFailure(QStringLiteral("9152"));
    else if (result.outcome == report::PrintOutcome::Failed)
        reportDirectFailure(QStringLiteral("9153"), result.error);
}

void TFrmPrintDesign::showPrintFailure(const QString& code, const QString& detail, bool log)
{
    // The text comes from the "china" message section by code, and any detail goes on a new line
    // after it.
    QString text = m_session.GetMessageText(MessageSection, code);
    if (!detail.isEmpty())
        text += u'\n' + detail;
    m_session.prompter().warn(QStringLiteral("打印"), text);
    if (log) {
        // Appended to errorlog.ini under "PSetALog", with the template number before the message.
        appendLogEntry(m_session.iniPath(QStringLiteral("errorlog.ini")), QStringLiteral("PSetALog"),
                       QStringLiteral("打印格式 %1：%2").arg(m_number, text));
    }
}

void TFrmPrintDesign::reportDirectFailure(const QString& code, const QString& detail)
{
    showPrintFailure(code, detail, true);
}

void TFrmPrintDesign::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape clears the current file before rejecting, which the quit button does not do.
        m_currentFile.clear();
        event->accept();
        reject();
        return;
    }
    TFrmBase::keyPressEvent(event);
}

} // namespace kv
