#include "Branding.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

namespace kv::server {

namespace {

QString text(const db::Statement& row, int column)
{
    return row.isNull(column) ? QString() : row.value(column).toString();
}

} // namespace

Branding Branding::load()
{
    const QString path = Home::pathForWriting(QString::fromUtf16(schema::BrandingDatabaseName));
    schema::ensureBrandingDatabase(path);
    db::Database database = db::Database::open(path, db::OpenMode::ReadWrite);
    db::Statement row = database.prepare(u"SELECT Title, About, AboutImg, Http FROM DBOEM ORDER BY rowid LIMIT 1");
    Branding branding;
    if (row.step()) {
        branding.title = text(row, 0);
        branding.about = text(row, 1);
        branding.aboutImage = row.isNull(2) ? QByteArray() : row.value(2).toByteArray();
        branding.website = text(row, 3);
    }
    return branding;
}

} // namespace kv::server
