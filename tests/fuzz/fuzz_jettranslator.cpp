// libFuzzer target of the Jet translator: any text must end in SQLite SQL or a JetSyntaxError.
#include "db/Catalog.h"
#include "db/JetTranslator.h"

#include <cstddef>
#include <cstdint>

namespace {

kv::db::CatalogTable table(const char* name, std::initializer_list<std::pair<const char*, kv::db::JetKind>> columns)
{
    kv::db::CatalogTable result;
    result.name = QString::fromLatin1(name);
    for (const auto& [column, kind] : columns) {
        kv::db::CatalogColumn declared;
        declared.name = QString::fromLatin1(column);
        declared.type = kv::db::ColumnType{kind, kind == kv::db::JetKind::Text ? 50 : 0};
        result.columns.append(declared);
    }
    return result;
}

const kv::db::Catalog& catalog()
{
    static const kv::db::Catalog tables = [] {
        using enum kv::db::JetKind;
        kv::db::Catalog result;
        result.addTable(table("P_VIP", {{"Aut_ID", AutoNumber}, {"P_VIP", Text}, {"VIPMoney", Currency},
                                        {"VIPRecord", Long}, {"isXQ", YesNo}, {"EndDate", DateTime}}));
        result.addTable(table("D_XFOrder", {{"Aut_ID", AutoNumber}, {"ODTime", DateTime}, {"OOTime", DateTime},
                                            {"isAuto", YesNo}, {"ONO", Text}}));
        return result;
    }();
    return tables;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        kv::db::translateJet(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), catalog());
    } catch (const kv::db::JetSyntaxError&) {
    }
    return 0;
}
