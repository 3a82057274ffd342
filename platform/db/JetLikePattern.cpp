#include "db/JetLikePattern.h"

#include <QList>

#include <optional>
#include <string>
#include <vector>

namespace kv::db {

namespace {

char32_t folded(char32_t c) { return QChar::toCaseFolded(c); }

// The code points of a text, folded, so that a character beyond the BMP counts as one.
std::u32string foldedCodePoints(QStringView text)
{
    std::u32string result;
    result.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4())
        result.push_back(folded(c));
    return result;
}

// One position of the pattern: a character, a wildcard or a bracketed list.
struct Element {
    enum class Kind { Character, AnyOne, AnyRun, List } kind = Kind::Character;
    char32_t character = 0;
    bool negated = false;
    std::u32string singles;                          // List: characters listed one by one
    std::vector<std::pair<char32_t, char32_t>> ranges;   // List: first-last ranges
    bool accepts(char32_t c) const;
};

bool Element::accepts(char32_t c) const
{
    switch (kind) {
    case Kind::Character:
        return c == character;
    case Kind::AnyOne:
    case Kind::AnyRun:
        return true;
    case Kind::List:
        break;
    }
    bool listed = singles.find(c) != std::u32string::npos;
    for (const auto& [first, last] : ranges)
        listed = listed || (c >= first && c <= last);
    return listed != negated;
}

// The list that starts with the [ at position open; nullopt when no ] closes it. A ] cannot be
// listed, as in Jet.
std::optional<Element> listAt(const std::u32string& pattern, size_t open, size_t& next)
{
    const size_t close = pattern.find(U']', open + 1);
    if (close == std::u32string::npos)
        return std::nullopt;
    Element list;
    list.kind = Element::Kind::List;
    size_t i = open + 1;
    if (pattern[i] == U'!' || pattern[i] == U'^') {
        list.negated = true;
        ++i;
    }
    for (; i < close; ++i) {
        const bool range = i + 2 < close && pattern[i + 1] == U'-';
        if (range) {
            list.ranges.emplace_back(std::min(pattern[i], pattern[i + 2]), std::max(pattern[i], pattern[i + 2]));
            i += 2;
        } else {
            list.singles.push_back(pattern[i]);
        }
    }
    next = close + 1;
    return list;
}

std::vector<Element> elementsOf(const std::u32string& pattern)
{
    std::vector<Element> elements;
    for (size_t i = 0; i < pattern.size();) {
        Element element;
        const char32_t c = pattern[i];
        size_t next = i + 1;
        if (c == U'%') {
            element.kind = Element::Kind::AnyRun;
        } else if (c == U'_') {
            element.kind = Element::Kind::AnyOne;
        } else if (c == U'[') {
            auto list = listAt(pattern, i, next);
            if (list && list->singles.empty() && list->ranges.empty() && !list->negated) {
                i = next;   // "[]" stands for no character at all
                continue;
            }
            if (list)
                element = std::move(*list);
            else
                element.character = c;
        } else {
            element.character = c;
        }
        elements.push_back(std::move(element));
        i = next;
    }
    return elements;
}

} // namespace

// Greedy matching that backtracks only to the last %, which is enough since a % matches any run.
bool jetLikeMatches(QStringView text, QStringView pattern)
{
    const std::u32string subject = foldedCodePoints(text);
    const std::vector<Element> elements = elementsOf(foldedCodePoints(pattern));
    size_t s = 0;
    size_t e = 0;
    size_t starElement = std::u32string::npos;
    size_t starSubject = 0;
    while (s < subject.size()) {
        if (e < elements.size() && elements[e].kind == Element::Kind::AnyRun) {
            starElement = e++;
            starSubject = s;
        } else if (e < elements.size() && elements[e].accepts(subject[s])) {
            ++e;
            ++s;
        } else if (starElement != std::u32string::npos) {
            e = starElement + 1;
            s = ++starSubject;
        } else {
            return false;
        }
    }
    while (e < elements.size() && elements[e].kind == Element::Kind::AnyRun)
        ++e;
    return e == elements.size();
}

} // namespace kv::db
