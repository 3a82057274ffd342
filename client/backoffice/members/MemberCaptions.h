#pragma once
// The member windows are built with their texts; the caption file gets those texts wherever its
// section of the window lacks them, so that a site's own wording still wins.
class QWidget;

namespace kv {

class TCanYinPublic;

namespace members {

// Writes the window's title and its components' built-in texts where the caption file has none.
void ensureBuiltInCaptions(TCanYinPublic& session, QWidget& window);

} // namespace members
} // namespace kv
