#pragma once
// The product's name, about text, picture and website as the workstation's branding database
// (tmp/Temp.db, table DBOEM) holds them.
#include <QByteArray>
#include <QString>

namespace kv::server {

struct Branding {
    QString title;
    QString about;
    QByteArray aboutImage;
    QString website;

    // Creates the branding database when it is missing; throws db::DbError when it cannot be read.
    static Branding load();
};

} // namespace kv::server
