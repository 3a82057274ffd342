#include "common/TempHome.h"

#include "settings/Home.h"

#include <QDir>
#include <stdexcept>

namespace kv::test {

ScopedVariable::ScopedVariable(const char* name) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
}

ScopedVariable::ScopedVariable(const char* name, const QByteArray& value) : ScopedVariable(name)
{
    set(value);
}

ScopedVariable::~ScopedVariable()
{
    if (m_previous)
        qputenv(m_name, *m_previous);
    else
        qunsetenv(m_name);
}

void ScopedVariable::set(const QByteArray& value)
{
    qputenv(m_name, value);
}

void ScopedVariable::unset()
{
    qunsetenv(m_name);
}

TempHome::TempHome()
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("home")))
        throw std::runtime_error("cannot create a temporary home folder");
    m_home.set(QFile::encodeName(root()));
    m_settings.set(QFile::encodeName(settingsFile()));
    Home::setRoot(root());
}

TempHome::~TempHome()
{
    Home::setRoot({});
}

QString TempHome::root() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TempHome::settingsFile() const
{
    return m_dir.path() + QStringLiteral("/config/kv/settings.ini");
}

QString TempHome::path(const QString& relative) const
{
    return QDir::cleanPath(root() + u'/' + QString(relative).replace(u'\\', u'/'));
}

} // namespace kv::test
