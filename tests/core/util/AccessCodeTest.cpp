// The access code kept as a salted PBKDF2 hash: the default still opens with the old code in any letter
// case, a new code replaces it, and stored forms that do not read match nothing.
#include <gtest/gtest.h>

#include "util/AccessCode.h"

using namespace brellis;

TEST(AccessCode, DefaultMatchesTheOldCodeInAnyCase) {
    EXPECT_TRUE(AccessCodeMatches("PQTZ", kDefaultAccessCodeHash));
    EXPECT_TRUE(AccessCodeMatches("pqtz", kDefaultAccessCodeHash));
    EXPECT_TRUE(AccessCodeMatches("PqTz", kDefaultAccessCodeHash));
    EXPECT_FALSE(AccessCodeMatches("PQT", kDefaultAccessCodeHash));
    EXPECT_FALSE(AccessCodeMatches("", kDefaultAccessCodeHash));
    EXPECT_EQ(HashAccessCodeWithSalt("pqtz", "6272656c6c69732d6163636573730001", 100000),
              kDefaultAccessCodeHash);
}

TEST(AccessCode, NewHashesAreSaltedAndHoldNoClearText) {
    const std::string a = HashAccessCode("Secret7", 1000);
    const std::string b = HashAccessCode("Secret7", 1000);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("Secret7"), std::string::npos);
    EXPECT_EQ(a.find("SECRET7"), std::string::npos);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
    EXPECT_TRUE(AccessCodeMatches("secret7", a));
    EXPECT_FALSE(AccessCodeMatches("PQTZ", a));
}

TEST(AccessCode, UnreadableStoredFormsMatchNothing) {
    for (const char* stored :
         {"", "PQTZ", "pbkdf2-sha256$0$00$00", "md5$1000$6272$abcd",
          "pbkdf2-sha256$1000$zz$191539dcdfdd585fd4a3f62c4d33418c738f51878a97dba050ff2491802e2c08",
          "pbkdf2-sha256$1000$6272$1915"})
        EXPECT_FALSE(AccessCodeMatches("PQTZ", stored)) << stored;
}
