#pragma once
// What the list window and the two editor dialogs share beyond the base form.
#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace kv {

class ClientDataset;
class TCanYinPublic;
class TDM;

// The window's dataset: its component name, its provider, the data module's connection.
void prepareDataset(ClientDataset& rows, const QString& name, const QString& provider, TDM& dm);

// The pattern windows' common buttons and panels are built into the base classes, while their
// captions are read per window from the caption file: the built-in texts go into the file wherever
// a window's section lacks them, so a new list shows its buttons in words, not component names.
// Writes the window's title and each component's texts under the window's section, where missing.
void ensureDefaultCaptions(TCanYinPublic& session, const QWidget& window, const QList<QObject*>& components);

} // namespace kv
