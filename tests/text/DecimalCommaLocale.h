#pragma once
// Puts the C library and Qt into a locale with a decimal comma for the lifetime of a test, so
// that text meant for SQL and for reading back shows it does not follow the process locale.
#include <QLocale>

#include <clocale>
#include <string>

namespace kv::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
        : m_savedC(std::setlocale(LC_ALL, nullptr))
    {
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr
            && std::string(std::localeconv()->decimal_point) == ",";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, m_savedC.c_str());
        QLocale::setDefault(m_savedQt);
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return m_active; }
    static constexpr const char* missingHint =
        "the de_DE.UTF-8 locale is not installed; run scripts/setup to generate it";

private:
    std::string m_savedC;
    QLocale m_savedQt;
    bool m_active = false;
};

} // namespace kv::test
