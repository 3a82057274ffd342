#pragma once
// The initial letters of the Hanyu Pinyin readings of Chinese text, so that typing JS finds
// 酒水 (jiu shui) in a list. Decided per GBK character: GB2312's first-level characters by code
// ranges (they are ordered by reading), the rest by the generated lists.
#include <QString>
#include <QStringView>

namespace kv::lookup {

// The letter of a GBK double-byte code (first byte x 256 + second byte) by the first-level
// ranges, or 0 when no range decides it.
char FirstLevelInitial(int gbkCode);

// The letter by the ranges, else by the first list that holds the code, else '!'.
char InitialOfGbkCode(int gbkCode);

// ASCII characters unchanged (letters keep their case), each other character its initial
// letter in capitals, or '!' when it has none (also characters GBK cannot hold).
QString PinyinInitials(QStringView text);

} // namespace kv::lookup
