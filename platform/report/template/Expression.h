#pragma once
// Expressions inside the texts of a template: "合计：[RMDSTCDMaster.Total]" prints the field,
// "[MoneyToCase(RMDSTCDMaster.GTotal)]" the amount in capitals.
//
// Inside brackets: number literals, 'text' or "text", + - * / and parentheses, the report's
// variables ("CompanyName", "golPub.CompanyBank", caller variables such as "POSBC"), fields as
// <dataset>.<field> (RMDSTCDDetail.G_Name), PAGE, PAGES, DATE, TIME, LINE (the row number of the
// master band), and the functions MoneyToCase(x), SUM(x) (x over every row of the dataset it
// reads) and COUNT(dataset) / COUNT(). Names ignore letter case. "[[" prints a bracket.
// A name that means nothing prints as empty text and is reported once as a warning.
#include "text/Money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace kv {
class ClientDataset;
}

namespace kv::report {

// The data a template is filled from.
struct ReportDataset {
    QString name;                          // as templates name it ("RMDSTCDMaster")
    const ClientDataset* dataset = nullptr;
};

struct ReportData {
    std::vector<ReportDataset> datasets;   // the last one is the main dataset
    QVariantMap variables;
    QDateTime now = QDateTime::currentDateTime();   // DATE and TIME

    int datasetIndex(const QString& name) const;   // case-insensitive; -1 when missing
    int mainDataset() const { return int(datasets.size()) - 1; }
};

// A value while an expression is evaluated: NULL, a number (Money), text, a date, a time, a
// date-time or a truth value.
class Value {
public:
    Value() = default;
    static Value fromVariant(const QVariant& value);   // canonical field values and variables
    static Value number(Money amount) { return Value(QVariant::fromValue(amount)); }
    static Value text(const QString& text) { return Value(QVariant(text)); }

    bool isNull() const { return !m_value.isValid(); }
    bool isNumber() const;
    bool isText() const;
    const QVariant& variant() const { return m_value; }
    // The value as a number: NULL is 0, text must read as a number.
    std::optional<Money> toNumber() const;
    // The printed text; format is a number pattern ("#0.00") for numbers and a Qt date pattern
    // ("yyyy-MM-dd") for dates and times.
    QString display(const QString& format = {}) const;

private:
    explicit Value(QVariant value) : m_value(std::move(value)) {}
    QVariant m_value;
};

// What an expression reads while it is evaluated; the layout answers.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual const ReportData& data() const = 0;
    // The row of the dataset that fields read now; -1 when it has none.
    virtual int rowOf(int dataset) const = 0;
    // The dataset COUNT() and a SUM over no field count: the band's master dataset.
    virtual int masterDataset() const = 0;
    virtual int page() const = 0;
    virtual int pageCount() const = 0;
    virtual int line() const = 0;
    virtual void warn(const QString& message) = 0;
};

namespace detail {
struct Node;
}

// A parsed and bound expression. Binding resolves the names against the data once, so that
// evaluating it for each row costs no look-ups by name.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Parses source and binds its names; problems go to warnings and leave a NULL in their place.
    static Expression compile(QStringView source, const ReportData& data, QStringList& warnings);

    Value evaluate(EvalContext& context) const;
    bool usesPageCount() const { return m_usesPageCount; }

private:
    std::unique_ptr<detail::Node> m_root;
    bool m_usesPageCount = false;
};

// A text with bracketed expressions, each printed with the item's format.
class TextTemplate {
public:
    static TextTemplate compile(QStringView text, const ReportData& data, QStringList& warnings);

    QString render(EvalContext& context, const QString& format) const;
    bool usesPageCount() const;
    bool isConstant() const;   // no expressions at all

private:
    struct Part {
        QString literal;
        std::unique_ptr<Expression> expression;   // null: a literal part
    };
    std::vector<Part> m_parts;
};

} // namespace kv::report
