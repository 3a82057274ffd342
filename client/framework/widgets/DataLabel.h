#pragma once
// A label that shows data (a company name, a total): captions never replace its text.
#include <QLabel>

namespace kv {

class DataLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

} // namespace kv
