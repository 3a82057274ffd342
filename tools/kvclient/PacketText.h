#pragma once
// A data packet as text for a terminal or a spreadsheet: a header of column names with their
// types, then the rows, with NULL told apart from empty text.
#include "remote/Protocol.h"

#include <QString>

namespace kv::tools {

// "int", "money", "text(50)" ...
QString typeName(const remote::FieldDef& field);

// Columns aligned by their width on a terminal (Chinese characters take two cells), numbers to
// the right, NULL as NULL, line breaks and tabs inside texts shown as \n, \r and \t.
QString formatTable(const remote::DataPacket& packet);

// RFC 4180 lines; every text is quoted, so an empty text is "" and NULL is the bare word NULL.
QString formatCsv(const remote::DataPacket& packet);

// Cells a text takes on a terminal: two for East Asian wide characters, none for combining marks.
int displayWidth(QStringView text);

} // namespace kv::tools
