#include "members/MemberCaptions.h"

#include "framework/grids/PatternParts.h"

#include <QTabBar>
#include <QWidget>

namespace kv::members {

void ensureBuiltInCaptions(TCanYinPublic& session, QWidget& window)
{
    // The page bar's scroll buttons are Qt's own parts, not components with captions.
    QList<QObject*> components = window.findChildren<QObject*>();
    components.removeIf([](const QObject* component) { return qobject_cast<const QTabBar*>(component->parent()); });
    ensureDefaultCaptions(session, window, components);
}

} // namespace kv::members
