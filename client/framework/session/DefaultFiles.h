#pragma once
// The message and caption files a new home starts with. They are kept as UTF-8 resources in the
// program and written out in GBK, the form every program and the caption editor read.
#include <QByteArray>
#include <QString>

namespace kv {

// A built-in file (a resource path); throws std::logic_error when the program lacks it.
QByteArray builtInFile(const QString& resource);

// The default message file (section "china": code = text) and caption file, as UTF-8 text.
QByteArray defaultMessageText();
QByteArray defaultCaptionText();
// The main window's workflow page (nav/inf.htm), as UTF-8 text.
QByteArray defaultWorkflowPage();

// Writes utf8Text as GBK to path when no file is there; an existing file is never touched.
// True when the file exists afterwards.
bool installDefaultFile(const QString& path, const QByteArray& utf8Text);

} // namespace kv
