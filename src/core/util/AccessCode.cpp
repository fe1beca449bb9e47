/*
 * Keeps an access code only as a salted PBKDF2-HMAC-SHA256 string and checks entered codes against
 * that string. HashAccessCode draws a 16-byte random salt and hands it, as hex, to
 * HashAccessCodeWithSalt, which derives the hash and joins scheme, iterations, salt and hash with
 * '$'. IsAccessCodeHash and AccessCodeMatches both read the string through ReadStoredForm.
 * Matching then derives again with the stored salt and iterations and compares the result in
 * constant time. Derive upper-cases the code first, so hashing and matching ignore letter case.
 * Hashing errors go to Fail, while reading and matching errors return false.
 */
#include "util/AccessCode.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// The first field of every stored form; ReadStoredForm refuses a string that starts with any other
// tag.
constexpr const char* kScheme = "pbkdf2-sha256";
// The SHA-256 output length; a stored hash of any other length fails to read.
constexpr std::size_t kHashBytes = 32;
// Iterations are checked against this bound both when hashing and when reading, so a stored string
// cannot ask for unbounded work and the count always fits an int.
constexpr int kMaxIterations = 10000000;

// Lower-case hex, high nibble first, two characters a byte: 0xA5 gives "a5", and n == 0 gives "".
std::string ToHex(const unsigned char* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Takes either letter case. Empty or odd-length input is refused, and a bad digit returns false
// with out already partly filled.
bool FromHex(const std::string& hex, std::vector<unsigned char>& out) {
    if (hex.empty() || hex.size() % 2 != 0)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// Upper-casing before derivation is what makes "pqtz" and "PQTZ" give the same hash for the same
// salt and iterations.
bool Derive(const std::string& code, const std::vector<unsigned char>& salt, int iterations,
            std::array<unsigned char, kHashBytes>& hash) {
    const std::string upper = UpperAscii(code);
    const int ok = PKCS5_PBKDF2_HMAC(upper.data(), static_cast<int>(upper.size()), salt.data(),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     static_cast<int>(hash.size()), hash.data());
    // PKCS5_PBKDF2_HMAC reports success with 1.
    return ok == 1;
}

} // namespace

// The salt goes back out through ToHex, so upper-case salt hex comes out lower-case in the stored
// form.
std::string HashAccessCodeWithSalt(const std::string& code, const std::string& saltHex, int iterations) {
    std::vector<unsigned char> salt;
    if (!FromHex(saltHex, salt) || iterations < 1 || iterations > kMaxIterations)
        Fail();
    std::array<unsigned char, kHashBytes> hash{};
    if (!Derive(code, salt, iterations, hash))
        Fail();
    const std::string out = std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
                            ToHex(salt.data(), salt.size()) + "$" + ToHex(hash.data(), hash.size());
    // Wipes the raw derived bytes; only their hex copy inside out survives.
    OPENSSL_cleanse(hash.data(), hash.size());
    return out;
}

// 16 random bytes become 32 hex characters of salt.
std::string HashAccessCode(const std::string& code, int iterations) {
    std::array<unsigned char, 16> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        Fail();
    return HashAccessCodeWithSalt(code, ToHex(salt.data(), salt.size()), iterations);
}

namespace {

struct StoredForm {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
};

// scheme$iterations$salt$hash
bool ReadStoredForm(const std::string& stored, StoredForm& form) {
    // Splits at every '$' and keeps empty pieces, so "a$$b" gives three parts and a trailing '$'
    // gives an empty last part that FromHex refuses.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t d = stored.find('$', start);
        parts.push_back(stored.substr(start, d == std::string::npos ? std::string::npos : d - start));
        if (d == std::string::npos)
            break;
        start = d + 1;
    }
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    long long iterations = 0;
    // Parsed into long long and range-checked before the narrowing below. The salt may be any
    // non-empty even-length hex, but the hash must be exactly kHashBytes.
    if (!TryParseInt(parts[1], iterations) || iterations < 1 || iterations > kMaxIterations ||
        !FromHex(parts[2], form.salt) || !FromHex(parts[3], form.expected) ||
        form.expected.size() != kHashBytes)
        return false;
    form.iterations = static_cast<int>(iterations);
    return true;
}

} // namespace

bool IsAccessCodeHash(const std::string& stored) {
    StoredForm form;
    return ReadStoredForm(stored, form);
}

bool AccessCodeMatches(const std::string& entry, const std::string& stored) {
    StoredForm form;
    if (!ReadStoredForm(stored, form))
        return false;
    std::array<unsigned char, kHashBytes> hash{};
    if (!Derive(entry, form.salt, form.iterations, hash))
        return false;
    // The length check in ReadStoredForm guarantees expected holds kHashBytes bytes for this
    // comparison.
    const bool same = CRYPTO_memcmp(hash.data(), form.expected.data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash.data(), hash.size());
    return same;
}

} // namespace brellis
