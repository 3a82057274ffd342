/*
 * A dialog for picking reasons. Mode 1 lists checkout reasons and any other mode consumption
 * reasons, both read from the base types under the caption the captions ini gives for that kind.
 * Each name becomes a raised panel in a five-column grid. A click selects a panel, and a double
 * click also appends its name and a semicolon to the read-only reason box. installReasonPicker
 * puts a session hook in place that runs the dialog modally and returns the box's text, or an
 * empty string unless OK confirmed it.
 */
#include "frontdesk/consumption/UBaseRoomXFZS.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "schema/TypeKinds.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int PanelColumns = 5;
constexpr int PanelRows = 4;
// Each panel carries its index in this property, which is how eventFilter and selectReason tell
// panels from other objects and find their names.
const char PanelIndexProperty[] = "kvReasonIndex";

} // namespace

TFrmBaseRoomXFZS::TFrmBaseRoomXFZS(TCanYinPublic& session, TDM& dm, int mode, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("FrmBaseRoomXFZS"));
    setWindowTitle(QStringLiteral("选择原因"));
    m_panels = new QWidget;
    m_grid = new QGridLayout(m_panels);
    m_grid->setSpacing(6);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_panels);
    // Leaves room for four rows of panels at about 50 pixels each plus a margin; more rows scroll.
    scroll->setMinimumHeight(PanelRows * 50 + 12);

    m_box = named(new QLineEdit(this), "edtReason");
    m_box->setReadOnly(true);
    QPushButton* clear = namedButton("btnDelete", QStringLiteral("清除"), this);
    const DialogButtons buttons(*this, [this] { confirm(); });
    connect(clear, &QPushButton::clicked, this, &TFrmBaseRoomXFZS::clearReasons);

    auto* box = new QHBoxLayout;
    box->addWidget(named(new QLabel(QStringLiteral("原因:"), this), "Label1"));
    box->addWidget(m_box, 1);
    box->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(box);
    layout->addLayout(buttons.row());

    const schema::TypeKind kind = mode == 1 ? schema::TypeKind::CheckoutReason : schema::TypeKind::ConsumptionReason;
    const QString caption = session.ReadIniText(session.files().captions, QStringLiteral("FrmBTypebsSkinTabControl1"),
                                                schema::typeKindCaptionKey(kind));
    // The base types are reloaded before reading, so the names come from a fresh read rather than
    // an earlier load.
    m_dm.CDB_BaseType().reload();
    m_names = m_dm.CDB_BaseType().typeNames(caption);
    showReasons();
    resize(600, 340);
}

void TFrmBaseRoomXFZS::showReasons()
{
    for (int index = 0; index < m_names.size(); ++index) {
        auto* panel = new QLabel(m_names.at(index), m_panels);
        panel->setProperty(PanelIndexProperty, index);
        panel->setAlignment(Qt::AlignCenter);
        panel->setWordWrap(true);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Raised);
        panel->setMinimumSize(100, 44);
        panel->setAutoFillBackground(true);
        panel->installEventFilter(this);
        // Panels fill row by row: index 7 goes to row 1, column 2.
        m_grid->addWidget(panel, index / PanelColumns, index % PanelColumns);
    }
    // A stretching row under the panels keeps them at the top: 12 names fill rows 0 to 2, and
    // max(4, 3) puts the stretch at row 4.
    m_grid->setRowStretch(std::max<int>(PanelRows, int(m_names.size()) / PanelColumns + 1), 1);
}

bool TFrmBaseRoomXFZS::eventFilter(QObject* watched, QEvent* event)
{
    // Objects without the index property are left to the base filter.
    const QVariant index = watched->property(PanelIndexProperty);
    if (index.isValid()) {
        if (event->type() == QEvent::MouseButtonPress) {
            selectReason(index.toInt());
            return true;
        }
        // Qt delivers a press before a double click, so a double-clicked panel is selected first
        // and then its name is added.
        if (event->type() == QEvent::MouseButtonDblClick) {
            addReason(index.toInt());
            return true;
        }
    }
    return TFrmBase::eventFilter(watched, event);
}

QString TFrmBaseRoomXFZS::reasons() const
{
    // The text is returned only after confirm, so Cancel or closing the window yields an empty
    // reason.
    return m_confirmed ? m_box->text() : QString();
}

void TFrmBaseRoomXFZS::selectReason(int index)
{
    // Indexes outside the names are ignored, which is what lets confirm try m_current when no
    // valid panel was chosen.
    if (index < 0 || index >= m_names.size())
        return;
    m_current = index;
    for (QObject* child : m_panels->children()) {
        auto* panel = qobject_cast<QLabel*>(child);
        if (!panel)
            continue;
        const bool chosen = panel->property(PanelIndexProperty).toInt() == index;
        panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
        panel->setBackgroundRole(chosen ? QPalette::Highlight : QPalette::Window);
        panel->setForegroundRole(chosen ? QPalette::HighlightedText : QPalette::WindowText);
    }
}

void TFrmBaseRoomXFZS::addReason(int index)
{
    if (index < 0 || index >= m_names.size())
        return;
    selectReason(index);
    // Names are appended as double-clicked, so one reason double-clicked twice appears twice.
    m_box->setText(m_box->text() + m_names.at(index) + u';');
}

void TFrmBaseRoomXFZS::clearReasons()
{
    m_box->clear();
}

void TFrmBaseRoomXFZS::confirm()
{
    // With an empty box, OK takes the selected panel's name once; with no valid selection the box
    // stays empty and the dialog stays open.
    if (m_box->text().isEmpty())
        addReason(m_current);
    if (m_box->text().isEmpty())
        return;
    m_confirmed = true;
    accept();
}

void installReasonPicker(TCanYinPublic& session, TDM& dm)
{
    // The hook keeps references to session and dm, so both must outlive any later askReason call.
    session.dialogs().askReason = [&session, &dm](int mode) {
        TFrmBaseRoomXFZS picker(session, dm, mode);
        session.runModal(picker);
        return picker.reasons();
    };
}

} // namespace kv
