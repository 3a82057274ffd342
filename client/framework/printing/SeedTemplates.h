#pragma once
// The templates a new home starts with, so that the first checkout of a new site prints a receipt.
#include <QStringList>

namespace kv {

class TCanYinPublic;

// The template numbers that come with the program.
QStringList seedTemplateNumbers();

// For each of them whose folder rep/<number>/ does not exist yet: the folder, its template and a
// default.ini naming it. A folder that exists is the site's own and is never touched.
void installSeedTemplates(TCanYinPublic& session);

} // namespace kv
