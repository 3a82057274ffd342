#pragma once
// The template file (".kvt"): UTF-8 XML of our own, versioned, so that a newer program can tell a
// file it must not half-read from one it understands.
#include "report/template/PrintTemplate.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kv::report {

// The file is not a template this program can read; what() says why, in Chinese.
class TemplateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int TemplateFormatVersion = 1;
inline QString templateExtension()
{
    return QStringLiteral(".kvt");
}

// Throws TemplateFormatError for anything but a well-formed template of a version up to ours.
PrintTemplate parseTemplate(const QByteArray& xml);
QByteArray templateToXml(const PrintTemplate& printTemplate);

// Reading and writing whole files; errors (also a missing or unwritable file) throw
// TemplateFormatError. Writing replaces the file atomically.
PrintTemplate loadTemplate(const QString& path);
void saveTemplate(const PrintTemplate& printTemplate, const QString& path);

} // namespace kv::report
