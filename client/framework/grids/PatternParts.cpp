/*
 * Two helpers for the pattern windows: one points a dataset at the data module's socket connection
 * under a component and provider name, the other seeds the caption file with the window title and
 * each component's current texts.
 */
#include "framework/grids/PatternParts.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/Captions.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

#include <QWidget>

namespace kv {

void prepareDataset(ClientDataset& rows, const QString& name, const QString& provider, TDM& dm)
{
    rows.setObjectName(name);
    rows.setProviderName(provider);
    rows.setConnection(&dm.SocketCon());
}

void ensureDefaultCaptions(TCanYinPublic& session, const QWidget& window, const QList<QObject*>& components)
{
    const QString& file = session.files().captions;
    const QString section = window.objectName();
    // The section is the window's object name, so windows that share a name share their captions.
    session.EnsureIniText(file, section, QStringLiteral("caption"), window.windowTitle());
    for (QObject* component : components) {
        for (const CaptionSlot& slot : CaptionBinder::slotsOf(*component))
            session.EnsureIniText(file, section, slot.key, slot.get());
    }
}

} // namespace kv
