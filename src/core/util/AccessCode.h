// The access code that guards clearing a controller's data area. Only a salted PBKDF2-HMAC-SHA256 of the
// upper-cased code is ever kept, as "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in hexadecimal), so
// the code matches regardless of letter case and never sits anywhere in the clear.
#pragma once

#include <cstddef>
#include <string>

namespace brellis {

inline constexpr int kAccessCodeIterations = 100000;

// The stored form of "PQTZ", the code controllers have always been cleared with.
inline constexpr const char* kDefaultAccessCodeHash =
    "pbkdf2-sha256$100000$6272656c6c69732d6163636573730001$"
    "191539dcdfdd585fd4a3f62c4d33418c738f51878a97dba050ff2491802e2c08";

// A new stored form of the code with a fresh random salt.
std::string HashAccessCode(const std::string& code, int iterations = kAccessCodeIterations);
// The stored form for a given salt (hexadecimal); for the default above and for tests.
std::string HashAccessCodeWithSalt(const std::string& code, const std::string& saltHex, int iterations);
// Whether the entry, upper-cased, is the code of the stored form; compared in constant time. A stored form
// that does not read matches nothing.
bool AccessCodeMatches(const std::string& entry, const std::string& stored);
// Whether the stored form reads at all (a plain code typed into the settings file does not, and then no
// entry can match: the prompt says so instead of refusing every entry without a reason).
bool IsAccessCodeHash(const std::string& stored);
// The longest access code taken, in bytes.
inline constexpr std::size_t kMaxAccessCodeBytes = 256;

} // namespace brellis
