#include "settings/StartLocations.h"

#include "settings/Home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

void applyStartLocations(const StartLocations& locations)
{
    if (!locations.home.isEmpty())
        Home::setRoot(QDir(locations.home).absolutePath());
    if (!locations.settings.isEmpty())
        qputenv("KV_SETTINGS", QFile::encodeName(QFileInfo(locations.settings).absoluteFilePath()));
}

} // namespace kv
