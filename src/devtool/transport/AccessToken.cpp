#include "devtool/transport/AccessToken.h"

#include <random>

namespace QOV::DevTool {

std::string AccessToken::Generate() {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k) {
            out += digits[v & 0xF];
            v >>= 4;
        }
    }
    return out;
}

bool AccessToken::Equals(const std::string& given, const std::string& expected) {
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        char g = i < given.size() ? given[i] : '\0';
        diff |= unsigned(static_cast<unsigned char>(g) ^ static_cast<unsigned char>(expected[i]));
    }
    return diff == 0;
}

}  // namespace QOV::DevTool
