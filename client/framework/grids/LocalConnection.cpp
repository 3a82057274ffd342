/*
 * Opens a remote::Connection whose transport runs the server session inside this process against
 * the database file at path, with its log folder set to that file's own directory.
 */
#include "framework/grids/LocalConnection.h"

#include "appserver/InProcessTransport.h"

#include <QFileInfo>

namespace kv {

std::unique_ptr<remote::Connection> connectToLocalDatabase(const QString& path)
{
    server::SessionOptions options;
    options.databasePath = path;
    options.logFolder = QFileInfo(path).absolutePath();
    auto connection = std::make_unique<remote::Connection>();
    connection->connectTo(std::make_unique<server::InProcessTransport>(options));
    return connection;
}

} // namespace kv
