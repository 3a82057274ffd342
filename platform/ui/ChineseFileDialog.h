#pragma once
// Qt's own file dialog lists a file's kind and time from texts its Chinese translation lacks
// ("Folder", "cbt File") and in the machine's locale ("12/14/26 8:30 PM"): the columns are
// rewritten here so the dialog reads Chinese whatever the machine's language.
class QFileDialog;

namespace kv {

void useChineseFileColumns(QFileDialog& dialog);

} // namespace kv
