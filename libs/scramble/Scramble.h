#pragma once
// The password scrambler every program uses for the passwords it keeps in the database:
// reversible, salted with one random byte and keyed by the site key. It hides passwords from a
// casual reader of the tables and is no cryptographic protection.
//
// Scrambled text is upper-case hex: the salt, then one pair per GBK byte of the password.
// The site key is the value "Key" of the settings key "SOFTWARE\\Tarnel\\Scramble" (twelve
// characters: eight lower-case letters and four digits), one value shared by every program of a
// site and never written by them; without it (or with a value of another form) the built-in
// default key is used. Every stored scrambled text depends on it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

#define KV_SCRAMBLE_EXPORT __attribute__((visibility("default")))

extern "C" {
// Scrambles a zero-terminated GBK text with a random salt and the site key. The result stays
// valid until the next call of this function on the same thread; a null argument gives "".
KV_SCRAMBLE_EXPORT const char* EncrypKeydll(const char* plain);
// Unscrambles; a text that is not scrambled text comes back as it is. Result lifetime and null
// handling as above.
KV_SCRAMBLE_EXPORT const char* UncrypKeydll(const char* scrambled);
}

namespace kv {

inline constexpr char kScrambleKeyPath[] = "SOFTWARE\\Tarnel\\Scramble";
inline constexpr char kScrambleKeyValue[] = "Key";

// The key in use: the setting when it has the key's form, else the built-in default.
KV_SCRAMBLE_EXPORT QByteArray siteScrambleKey();

// True for twelve characters: eight lower-case letters followed by four digits.
KV_SCRAMBLE_EXPORT bool isValidScrambleKey(QByteArrayView key);

// A fresh random salt; the generator is seeded once per process, so calls in quick succession
// still get independent salts.
KV_SCRAMBLE_EXPORT quint8 randomScrambleSalt();

// Scrambles bytes with the given salt and a non-empty key.
KV_SCRAMBLE_EXPORT QByteArray scrambleBytes(QByteArrayView plainGbk, quint8 salt, QByteArrayView key);

// Unscrambles text (upper- or lower-case hex); nullopt when text is not scrambled text: its first
// two characters or a later pair are not hex. A single trailing character is ignored.
KV_SCRAMBLE_EXPORT std::optional<QByteArray> tryUnscrambleBytes(QByteArrayView text, QByteArrayView key);

// As tryUnscrambleBytes, giving text itself when it is not scrambled text (a password stored
// in plain reads back as itself).
KV_SCRAMBLE_EXPORT QByteArray unscrambleBytes(QByteArrayView text, QByteArrayView key);

// Scrambles the GBK form of a password with a random salt and the site key; nullopt when the
// password holds a character GBK cannot hold, which could not be read back faithfully.
KV_SCRAMBLE_EXPORT std::optional<QString> scramblePassword(const QString& password);

// Unscrambles a stored password with the site key; text that is not scrambled text comes back
// unchanged.
KV_SCRAMBLE_EXPORT QString unscramblePassword(const QString& stored);

} // namespace kv
