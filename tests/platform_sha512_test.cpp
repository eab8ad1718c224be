// SHA-512 against known digests: the classic vectors, and lengths at the
// edges of the padding, where one more byte moves the length into a block of
// its own. Natively this is our own code; on Windows, the system's.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace vantory::platform {
namespace {

struct Sha512Case {
    const char* name;
    std::string message;
    const char* digest;  // lowercase hex
};

// Never the whole message: one case is a million bytes.
void PrintTo(const Sha512Case& c, std::ostream* out) {
    *out << c.name << " (" << c.message.size() << " bytes)";
}

// "abc...zabc...", so that a byte out of place changes the digest.
std::string Alphabet(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

std::string Hex(const unsigned char (&digest)[64]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

class Sha512Test : public ::testing::TestWithParam<Sha512Case> {};

TEST_P(Sha512Test, Digest) {
    const Sha512Case& c = GetParam();
    unsigned char digest[64] = {};
    ASSERT_TRUE(Sha512(c.message.data(), c.message.size(), digest));
    EXPECT_EQ(Hex(digest), c.digest);
}

// The boundary digests are sha512sum's.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha512Test,
    ::testing::Values(Sha512Case{"Empty", "",
                                 "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                                 "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
                      Sha512Case{"Abc", "abc",
                                 "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                 "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
                      Sha512Case{"TwoBlocks896Bits",
                                 "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                 "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
                                 "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
                                 "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
                      Sha512Case{"MillionA", std::string(1000000, 'a'),
                                 "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                                 "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
                      // The last length whose bit and length still fit its one block, and
                      // the first that needs a second.
                      Sha512Case{"Bytes111", Alphabet(111),
                                 "a467698069eae8ed1e0c6dbfd1b4a247a9f1e7ff4e3af62145ed26f4468bc094"
                                 "610878b7644091141370a47a7638bddc95dbfe8971c34d13c4815d4bb1b3e7f2"},
                      Sha512Case{"Bytes112", Alphabet(112),
                                 "a473c93732eef627d02e86d19047a422b586110848ec17dcea13af282a152f76"
                                 "54b0c711e277fd42c1d94bea8b7fed615c52bb0f849227e16240afffc7c56e29"},
                      // One byte short of a block, and exactly one block.
                      Sha512Case{"Bytes127", Alphabet(127),
                                 "c6ce82cb15c8d7040ef3704b1cb161ae3a7f0ac430433e6d52e3f37bf561271b"
                                 "fd014328660d29ee733a9f7f178671390eb0f80231603c8360246753e6406b8d"},
                      Sha512Case{"Bytes128", Alphabet(128),
                                 "217d3d9c0952c3e4907f06d4fbf34460ee852c6af591b07c2fa1c5e164558363"
                                 "74c95ae33e184227913f8a2e227e3bbd5187ce57aa1bad11a80f622412eb0884"},
                      // The same edge of the padding after a whole block.
                      Sha512Case{"Bytes239", Alphabet(239),
                                 "df67332219c555aafc7007e63cc14df8e3c1dec24902a96d559c099a66724abd"
                                 "deb5788807621c703b16ad4817c99a528bce4f1344764b2f05c7650583392b89"},
                      Sha512Case{"Bytes240", Alphabet(240),
                                 "6b0d01025ae2c8179e3a1c14627b6b2559faee6c92b1338e5a2d3e4ecfc79655"
                                 "929d35eb2f7179876e2aec19824a813183a77e35a3981954f2fde7bfbcd1bc1d"}),
    [](const ::testing::TestParamInfo<Sha512Case>& info) { return std::string(info.param.name); });

// No bytes need no buffer: a caller with an empty file may pass none.
TEST(Sha512, NullWithNoBytesIsTheEmptyDigest) {
    unsigned char digest[64] = {};
    ASSERT_TRUE(Sha512(nullptr, 0, digest));
    EXPECT_EQ(Hex(digest),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
}

}  // namespace
}  // namespace vantory::platform
