#pragma once
// Where a program's files are, as its command line gives them: the home folder (--home DIR) and
// the settings file (--settings FILE). Each program parses its own switches; these two take
// effect the same way in all of them.
#include <QString>

namespace kv {

struct StartLocations {
    QString home;       // empty: the default home folder
    QString settings;   // empty: the default settings file
};

// Makes the locations the process's home folder and settings file. Relative names are made
// absolute first, so that the files stay where they were meant when the working folder changes.
void applyStartLocations(const StartLocations& locations);

} // namespace kv
