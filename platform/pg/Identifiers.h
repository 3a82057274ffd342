#pragma once
// Names in PostgreSQL statements. Values always go in as bound parameters; only names, which
// cannot be bound, pass through here.
#include <QString>
#include <QStringView>

namespace kv::pg {

// "name" with every double quote doubled, exactly as written (quoted names keep their letter
// case). A name holding a NUL character has no SQL form: std::invalid_argument.
QString quoteIdentifier(QStringView name);

} // namespace kv::pg
