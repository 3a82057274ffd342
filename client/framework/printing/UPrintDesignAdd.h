#pragma once
// Asks for the name of a new template and whether it starts empty or as a copy of the template
// on show.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;

namespace kv {

class RadioGroup;
class TCanYinPublic;

class TFrmPrintDesignAdd : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmPrintDesignAdd(TCanYinPublic& session, QWidget* parent = nullptr);

    // "确定": accepted with a usable name; an empty name shows 1069, a name that would leave the
    // template folder 9154, and the dialog stays.
    void confirm();

    QString templateName() const;
    // "空白格式" was chosen; otherwise "选定格式", a copy of the template on show.
    bool blank() const;
    // Set by "确定", cleared each time the dialog is shown.
    bool chosen() const { return m_chosen; }

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    QLineEdit* m_name = nullptr;
    RadioGroup* m_kind = nullptr;
    bool m_chosen = false;
};

} // namespace kv
