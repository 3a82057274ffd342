/*
 * Builds the member card list on the generic ListWindow. memberListConfig describes the P_VIP
 * table, its columns, two footers and four grouping filters, and TFrmBaseVIP adds a batch-card
 * button to the toolbar. Rows opened from the list reach the member editor through createEditor,
 * and a batch creation that saved refreshes the list.
 */
#include "members/UBaseVIP.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/grids/PatternParts.h"
#include "framework/session/UCanYinPublic.h"
#include "members/MemberWindowParts.h"
#include "members/UBaseVIPCreate.h"
#include "members/UBaseVIPEdit.h"

#include <QBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace kv::members {

namespace {

ListWindow::Config memberListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.table = QStringLiteral("P_VIP");
    config.orderBy = QStringLiteral("P_VIP");
    config.provider = QStringLiteral("DPSQL4");
    config.columns = memberColumns({QStringLiteral("P_VIP"), QStringLiteral("VIPName"), QStringLiteral("VIPSex"),
                                    QStringLiteral("VIPMobile"), QStringLiteral("VIPType"), QStringLiteral("VIPClass"),
                                    QStringLiteral("VIPStatus"), QStringLiteral("VIPMoney"), QStringLiteral("VIPRecord"),
                                    QStringLiteral("VIPNoRecord"), QStringLiteral("VIPTotal"), QStringLiteral("VIPTimes"),
                                    QStringLiteral("VIPUseTimes"), QStringLiteral("Discount"), QStringLiteral("JoinDate"),
                                    QStringLiteral("EndDate"), QStringLiteral("EFD")});
    // Footers are set by position in the field list above: index 0 is P_VIP, which counts the
    // rows, and index 7 is VIPMoney, which is summed. Reordering or inserting fields means moving
    // these indexes too.
    config.columns[0].footer = FooterKind::Count;
    config.columns[7].footer = FooterKind::Sum;
    // Two groupings read dictionaries by name, and two read type lists whose names come from the
    // session's type kinds. The last argument of each is the P_VIP field it filters on.
    config.groupings = {
        ListWindow::dictionaryGrouping("CBVIPType", QStringLiteral("卡类型"), QStringLiteral("VIPtype"), QStringLiteral("VIPType")),
        ListWindow::typeListGrouping("CBVIPClass", QStringLiteral("会员等级"),
                                     typeKindName(session, schema::TypeKind::MemberClass), QStringLiteral("VIPClass")),
        ListWindow::typeListGrouping("CBEFD", QStringLiteral("分店"), typeKindName(session, schema::TypeKind::Branch),
                                     QStringLiteral("EFD")),
        ListWindow::dictionaryGrouping("CBVIPStatus", QStringLiteral("状态"), QStringLiteral("VIPStatus"),
                                       QStringLiteral("VIPStatus"))};
    config.excelTable = QStringLiteral("P_VIP");
    return config;
}

} // namespace

TFrmBaseVIP::TFrmBaseVIP(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, memberListConfig(session), parent)
{
    // The object name, together with the grid's, is what per-window settings and captions are
    // looked up by.
    setObjectName(QStringLiteral("FrmBaseVIP"));
    setWindowTitle(QStringLiteral("会员资料"));
    m_create = named(new QToolButton(toolbar()), "CreateVIP");
    m_create->setText(QStringLiteral("批量制卡"));
    m_create->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_create->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_create->setAutoRaise(true);
    connect(m_create, &QToolButton::clicked, this, &TFrmBaseVIP::createCards);
    // Beside the list's own commands, before help and close.
    auto* tools = static_cast<QBoxLayout*>(toolbar()->layout());
    tools->insertWidget(tools->indexOf(toolbar()->findChild<QWidget*>(QStringLiteral("Help"))), m_create);
}

void TFrmBaseVIP::FormShow()
{
    // The batch button is passed alongside the window so that it gets a default caption as well.
    ensureDefaultCaptions(m_session, *this, {m_create});
    ListWindow::FormShow();
}

// A key that does not convert to a number becomes 0. The editor is parented to the list but
// returned in a unique_ptr, which decides when it is deleted.
std::unique_ptr<TFrmBase> TFrmBaseVIP::createEditor(const QVariant& key)
{
    auto editor = std::make_unique<TFrmBaseVIPEdit>(m_session, m_dm, this);
    editor->setEditAutId(key.toLongLong());
    return editor;
}

void TFrmBaseVIP::createCards()
{
    TFrmBaseVIPCreate creation(m_session, m_dm, this);
    m_session.runModal(creation);
    // A creation that was cancelled leaves the list as it stands, without reading it again.
    if (creation.saved())
        refresh();
}

} // namespace kv::members
