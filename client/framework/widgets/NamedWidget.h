#pragma once
// Gives a component its name where it is made: the name is its key in the caption file and the
// handle tests and later code find it by.
#include <QPushButton>
#include <QString>

namespace kv {

template <typename Object>
Object* named(Object* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A named push button that Enter never presses: in these windows Enter moves between fields.
inline QPushButton* namedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = named(new QPushButton(text, parent), name);
    button->setAutoDefault(false);
    return button;
}

} // namespace kv
