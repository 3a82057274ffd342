#pragma once
// Entry forms of the front desk lay out pairs of a named label and its field, two pairs a line;
// the label is a child of the field's window, so its caption is found before the layout is set.
#include "framework/widgets/NamedWidget.h"

#include <QGridLayout>
#include <QLabel>

namespace kv {

inline void addLabelledField(QGridLayout& grid, int line, int pair, const char* labelName, const QString& caption,
                             QWidget* field)
{
    grid.addWidget(named(new QLabel(caption, field->parentWidget()), labelName), line, pair * 2);
    grid.addWidget(field, line, pair * 2 + 1);
}

} // namespace kv
