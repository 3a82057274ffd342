#pragma once
// The home folder: the folder the programs' files live in, holding Data/VIZuvo.db, Report/dit.mdb,
// language.ini, VIPOPT.ini, logs and the rest.
//
// Chosen by setRoot() (the programs' --home option), else $KV_HOME, else $XDG_DATA_HOME/kv
// (~/.local/share/kv).
#include <QString>

namespace kv {

class Home {
public:
    static QString root();
    // Overrides the root for this process (empty restores the default rule).
    static void setRoot(const QString& folder);

    // Resolves a name as the programs give it ("Data\\VIZuvo.db", "report\\DIT.MDB",
    // "tmp/Temp.db"), relative to the home root, to one real path. Backslashes and slashes both
    // separate components. Each component that exists with exactly that spelling is taken;
    // otherwise one that differs only in letter case; otherwise the given spelling (which does
    // not exist yet). Nothing is created.
    // A name may not leave its folder: an absolute name ("/x", "\\x", "C:\\x") or one with a ".."
    // component gives an empty path.
    static QString path(const QString& relativeName);

    // As path(), and creates the folders that lead to the file (not the file itself).
    static QString pathForWriting(const QString& relativeName);

    // The same resolution below any folder.
    static QString resolve(const QString& baseFolder, const QString& relativeName);
};

} // namespace kv
