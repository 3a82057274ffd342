// The main window's command dispatch and rights, the report bar, the timers and the marquee,
// the captions and the navigation panel.
#include "framework/shell/UMain.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/DataLabel.h"
#include "framework/operators/OperatorRights.h"
#include "framework/session/StatusTexts.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/shell/WorkflowPage.h"
#include "framework/reports/ReportRules.h"
#include "text/IniFile.h"
#include "text/LogWriter.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

// Dynamic properties of the report bar's sections and items.
constexpr char ImageIndexProperty[] = "imageIndex";
constexpr char ReportTagProperty[] = "reportTag";
// The most room the status bar keeps for the company's name and telephone.
constexpr int MarqueeLeadMaxWidth = 800;   // pixels

// Builds one flat, text-only button for a report item and stores the item's image index and tag on
// it as dynamic properties. The button belongs to parent, and the caller connects its click and
// adds it to the section's layout.
QToolButton* reportButton(const ReportItem& item, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(item.name);
    button->setProperty(ImageIndexProperty, item.imageIndex);
    button->setProperty(ReportTagProperty, item.tag);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Returns only direct children, in the order they became children of the section, so index j is
// the j-th button BuildReportBar added. applyReportBarCaptions keys its captions by that index.
QList<QToolButton*> reportButtons(QWidget* section)
{
    return section->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
}

bool isPageFile(const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    return url.isLocalFile() && file.isFile()
        && (file.suffix().compare(u"htm", Qt::CaseInsensitive) == 0
            || file.suffix().compare(u"html", Qt::CaseInsensitive) == 0);
}

} // namespace

// ---- commands and rights ------------------------------------------------------------------------------

void TFrmMain::RunCommand(int tag)
{
    // Menu items, side buttons, shortcuts and command links of the workflow page all pass their
    // number through here to the dispatcher.
    m_commands->run(tag);
}

bool TFrmMain::HasRight(int tag, bool isReport)
{
    // The number becomes its decimal text, so 3009 is checked as "3009" by the string overload.
    return HasRight(QString::number(tag), isReport);
}

bool TFrmMain::HasRight(const QString& tag, bool isReport)
{
    // Asks over the socket connection with the logged-in operator's id and system flag. isReport
    // chooses whether tag is checked as a report right or as a command right.
    return operatorHasRight(dm().SocketCon(), session().UserAutID, session().UserIsSys, tag,
                            isReport ? RightKind::Report : RightKind::Command);
}

void TFrmMain::relogin()
{
    // Login may change the operator, so the marquee, which is built from session text, is
    // refreshed at once rather than on the next timer refresh.
    Login();
    RefreshMarquee();
}

// ---- reports ----------------------------------------------------------------------------------------------------

void TFrmMain::BuildReportBar()
{
    // removeItem only takes a page out of the bar and does not free it, so the explicit delete is
    // what keeps repeated rebuilds from piling up old pages and their buttons.
    while (m_reportBar->count() > 0) {
        QWidget* section = m_reportBar->widget(0);
        m_reportBar->removeItem(0);
        delete section;
    }
    for (const ReportSection& section : loadReportSections(dm().SocketCon())) {
        auto* page = new QWidget;
        page->setProperty(ImageIndexProperty, section.imageIndex);
        auto* layout = new QVBoxLayout(page);
        for (const ReportItem& item : section.items) {
            QToolButton* button = reportButton(item, page);
            // Copied out so that the lambda holds the tag itself and not a reference into a
            // section list that ends with this loop.
            const QString tag = item.tag;
            connect(button, &QToolButton::clicked, this, [this, tag] { OpenReport(tag); });
            layout->addWidget(button);
        }
        // Pushes the buttons to the top of the page.
        layout->addStretch();
        m_reportBar->addItem(page, section.title);
    }
    // The report list is opened after the buttons are made; until it is open, a click goes no
    // further than the rights check in OpenReport.
    m_reportList.setConnection(&dm().SocketCon());
    m_reportList.open(QStringLiteral("select * from S_Rep"));
}

void TFrmMain::OpenReport(const QString& reportTag)
{
    // Rights come first, so an operator without the right gets message 0011 even for a tag that
    // S_Rep does not hold.
    if (!HasRight(reportTag, true)) {
        session().ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    // Does nothing, with no message, when the list is not open or when the tag is not in it.
    if (!m_reportList.isOpen())
        return;
    const std::optional<ReportDefinition> report = findReport(m_reportList, reportTag);
    if (!report)
        return;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        // A window already in the MDI area whose object name equals the report's frmName is
        // brought forward instead of opening a second viewer. An empty frmName never matches, so
        // such a report always opens a new viewer.
        if (!report->frmName.isEmpty() && sub->widget() && sub->widget()->objectName() == report->frmName) {
            m_mdiArea->setActiveSubWindow(sub);
            return;
        }
    }
    // The viewer factory is set from outside. If it is missing, this throws instead of silently
    // doing nothing.
    if (!m_reportViewer)
        throw std::logic_error("no report viewer registered");
    // The viewer lives only for the modal run and is deleted when this method returns.
    std::unique_ptr<TFrmBase> viewer(m_reportViewer(this, *report));
    session().runModal(*viewer);
}

void TFrmMain::OpenReportDesigner()
{
    // Reached by double-clicking the connection panel (see eventFilter). It is refused with
    // message 0011 when the operator lacks ReportDesignRight.
    if (!HasRight(ReportDesignRight)) {
        session().ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    if (!m_reportDesigner)
        throw std::logic_error("no report designer registered");
    std::unique_ptr<TFrmBase> designer(m_reportDesigner(this));
    session().runModal(*designer);
    // The designer may have changed S_Rep, so an open list is read again. The report bar's buttons
    // are not rebuilt here.
    if (m_reportList.isOpen())
        m_reportList.open(QStringLiteral("select * from S_Rep"));
}

// ---- timers and the marquee ----------------------------------------------------------------------------------------

void TFrmMain::Timer1Timer()
{
    // The clock updates on every tick. The marquee updates only when the counter passes
    // MarqueeRefreshTicks, not when it reaches it; with a limit of 3, for example, it refreshes on
    // ticks 4, 8 and 12.
    m_clockPanel->setText(mainClockText(QDateTime::currentDateTime()));
    if (++m_timerTicks > MarqueeRefreshTicks) {
        m_timerTicks = 0;
        RefreshMarquee();
    }
}

// The text stands still; the status bar keeps room for its start, and what does not fit after
// that is cut off at the right.
void TFrmMain::RefreshMarquee()
{
    m_marquee->setText(marqueeText(session()));
    // Both the frame's margins and its layout's margins lie between the panel's edge and the
    // label's text.
    const QMargins margins = m_marqueePanel->contentsMargins() + m_marqueePanel->layout()->contentsMargins();
    // An absurdly long name must not make the main window wider than a screen.
    const int lead = std::min(m_marquee->fontMetrics().horizontalAdvance(marqueeLead(session())), MarqueeLeadMaxWidth);
    // For example, a lead 300 px wide with 1 px frame margins and the 6 px layout margins set in
    // buildStatusBar gives a minimum of 300 + 7 + 7 = 314 px.
    m_marqueePanel->setMinimumWidth(lead + margins.left() + margins.right());
}

void TFrmMain::confirmCaptureSwitch()
{
    // Typing INIT in any letter case and pressing Enter turns caption capture on, but only when
    // the session's files have captionCapture set. Nothing here turns capture off, and the field
    // is emptied either way.
    if (m_captureSwitch->text().toUpper() == u"INIT" && session().files().captionCapture)
        session().CaptureCaptions = true;
    m_captureSwitch->clear();
}

// ---- captions ----------------------------------------------------------------------------------------------------------

void TFrmMain::ApplyCaptions()
{
    // The base class applies the main window's own captions. The report bar's sections and buttons
    // come from the server at run time, so they are handled separately.
    ProgramMainWindow::ApplyCaptions();
    applyReportBarCaptions();
}

void TFrmMain::applyReportBarCaptions()
{
    const QString& file = session().files().captions;
    const QString section = objectName();
    // The keys already in this window's section of the caption file are read once, so each lookup
    // below is a list search.
    const QStringList present = IniFile(session().iniPath(file)).keys(section);
    // A report without a caption of its own keeps the name S_Rep gives it.
    const auto caption = [&](const QString& key, const QString& current, const auto& set) {
        // In capture mode every current text goes to EnsureIniText under its key. Otherwise, a key
        // found in the file replaces the text through set, and a text without a key stays as it
        // is.
        if (session().CaptureCaptions)
            session().EnsureIniText(file, section, key, current);
        else if (present.contains(key, Qt::CaseInsensitive))
            set(session().ReadIniText(file, section, key));
    };
    const QString prefix = m_reportBar->objectName() + QStringLiteral("Sections");
    for (int i = 0; i < m_reportBar->count(); ++i) {
        // For a bar named bsSkinButtonsBar1, for example, section 0 gets the key
        // bsSkinButtonsBar1Sections0 and its third button gets bsSkinButtonsBar1Sections0BTN2.
        // Keys follow positions, so if reports are reordered on the server, the captions land on
        // different buttons.
        const QString sectionKey = prefix + QString::number(i);
        caption(sectionKey, m_reportBar->itemText(i), [this, i](const QString& text) { m_reportBar->setItemText(i, text); });
        const QList<QToolButton*> items = reportButtons(m_reportBar->widget(i));
        for (int j = 0; j < items.size(); ++j) {
            QToolButton* item = items[j];
            caption(sectionKey + QStringLiteral("BTN") + QString::number(j), item->text(),
                    [item](const QString& text) { item->setText(text); });
        }
    }
}

// ---- navigation panel ------------------------------------------------------------------------------------------------------

bool TFrmMain::isNavigationShown() const
{
    // isHidden reports the panel's own state, so it stays in step with the toggle even while the
    // main window itself is hidden or minimised.
    return !m_navPanel->isHidden();
}

void TFrmMain::toggleNavigationPanel()
{
    // Any toggle cancels a pending automatic restore. followActiveWindow sets the flag again only
    // after calling this.
    m_navigationGivenWay = false;
    if (isNavigationShown()) {
        m_navPanel->hide();
        return;
    }
    m_navPanel->show();
    const int total = m_splitter->width();
    // Reopening gives the panel NavigationWidth and the MDI area the rest, but never less than 1
    // px. For example, with a NavigationWidth of 200, a 900 px splitter gets {200, 700}.
    m_splitter->setSizes({NavigationWidth, std::max(total - NavigationWidth, 1)});
}

void TFrmMain::followActiveWindow(QMdiSubWindow* active)
{
    // active is null when no subwindow is active. Only a TFrmBase that reports fillsWorkArea takes
    // over the area; anything else brings back a panel that had given way.
    const auto* form = active ? qobject_cast<const TFrmBase*>(active->widget()) : nullptr;
    if (!form || !form->fillsWorkArea()) {
        restoreNavigation();
        return;
    }
    if (!active->isMaximized())
        active->showMaximized();
    // Closing hides the window at once; the area names the next active window only later.
    for (QWidget* closing : {static_cast<QWidget*>(active), active->widget()}) {
        // Removing before installing leaves each window and its widget with one filter however
        // often they become active again. eventFilter restores navigation on their non-spontaneous
        // Hide.
        closing->removeEventFilter(this);
        closing->installEventFilter(this);
    }
    if (isNavigationShown()) {
        toggleNavigationPanel();
        // Set after the toggle because toggleNavigationPanel clears it. It marks the panel as
        // hidden for this window, to return when the window goes.
        m_navigationGivenWay = true;
    }
}

void TFrmMain::restoreNavigation()
{
    // The panel comes back only if it was hidden for a filling window and is still hidden. If the
    // user toggled it since, the flag is already false.
    if (m_navigationGivenWay && !isNavigationShown())
        toggleNavigationPanel();
    m_navigationGivenWay = false;
    // The area adds a maximised window's "[title]" to the main title and may leave it behind when
    // that window closes; once the area has settled, a title without a maximised window is plain.
    QTimer::singleShot(0, this, [this] {
        // Only visible windows count, since a window that is closing may still be listed but is
        // already hidden.
        const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
        const bool maximised = std::any_of(windows.cbegin(), windows.cend(),
                                           [](const QMdiSubWindow* w) { return w->isVisible() && w->isMaximized(); });
        if (!maximised)
            setWindowTitle(programTitle());
    });
}

void TFrmMain::selectStoredNavigationPage()
{
    bool isNumber = false;
    // Reads the index stored by the currentChanged handler from buildNavigationPanel.
    const int index = session().ReadClientSetting(QStringLiteral("ClientNavIndex")).toInt(&isNumber);
    // Text that is not a number, an index out of range, or a hidden tab all fall back to the first
    // tab. For example, a stored "2" selects tab 0, because buildNavigationPanel hides the third
    // tab.
    const bool usable = isNumber && index >= 0 && index < m_navPages->count() && m_navPages->isTabVisible(index);
    m_navPages->setCurrentIndex(usable ? index : 0);
}

void TFrmMain::followWorkflowLink(const QUrl& link)
{
    const QString address = link.toString();
    // Command links run, malformed ones are logged and dropped, and only Follow links go on to be
    // resolved below.
    const WorkflowLink parsed = parseWorkflowLink(address);
    switch (parsed.kind) {
    case WorkflowLink::Kind::Command:
        RunCommand(parsed.tag);
        return;
    case WorkflowLink::Kind::Malformed:
        // A page edited by hand: the link is ignored, and the log says which one.
        appendLogEntry(exceptionHandler().logPath(), QStringLiteral("PSetALog"),
                       QStringLiteral("操作流程页面的链接没有有效的命令号，已忽略：") + address);
        return;
    case WorkflowLink::Kind::Follow:
        break;
    }
    // Relative links resolve against the loaded page. An existing htm or html file loads into the
    // same panel; anything else, such as a web address or a missing file, goes to the session's
    // opener.
    const QUrl target = m_workflow->resolve(link);
    if (isPageFile(target))
        m_workflow->loadPage(target.toLocalFile());
    else
        session().opener().open(target);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Consumes the double-click so the panel does nothing else with it.
    if (watched == m_connectionPanel && event->type() == QEvent::MouseButtonDblClick) {
        OpenReportDesigner();
        return true;
    }
    // Else a window that fills the work area, or its frame, closing (minimising the program
    // hides them spontaneously).
    if (watched != m_connectionPanel && event->type() == QEvent::Hide && !event->spontaneous())
        restoreNavigation();
    // Every event still reaches the base class, including the Hide events handled above.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kv
