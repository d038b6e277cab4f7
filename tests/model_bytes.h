// A small MD2 model as bytes, for the tests of the job: a header whose fields can be changed, two
// stored skin names, and model data around them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pathmend::testing {

// A model laid out as usual: the header, two skins at 68, texture coordinates at 196, one
// triangle at 208, two frames of 52 bytes at 220 and GL commands at 324 up to the end at 368.
struct Model {
    std::string magic = "IDP2";
    std::array<std::uint32_t, 16> fields{8, 256, 256, 52, 2, 4, 3, 1, 11, 2, 68, 196, 208, 220, 324, 368};
    std::vector<std::string> names{"models/a/skin.pcx", "models/a/other.pcx"};
    std::size_t length = 368;

    enum Field { skinCount = 4, skinOffset = 10 };

    std::string bytes() const
    {
        std::string out = magic;
        for (const std::uint32_t value : fields) {
            for (unsigned shift = 0; shift < 32; shift += 8) {
                out += static_cast<char>((value >> shift) & 0xFFU);
            }
        }
        out.resize(length, 'd'); // model data bytes everywhere after the header
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string entry = names[i];
            entry.resize(64, '\0');
            out.replace(68 + 64 * i, 64, entry);
        }
        return out;
    }
};

} // namespace pathmend::testing
