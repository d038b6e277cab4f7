// Name forms held in the tests (batch/plan.h), so that the reading of names is tested the same on
// every platform: a code page whose names are shown converted, as on Windows, and plain bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batch/plan.h"

namespace pathmend::testing {

using batch::NameForms;

// A code page like Windows' 1252, held in a test: bytes 0xA0 to 0xFF are U+00A0 to U+00FF, and a
// name holding 0x81, which it has no reading of, is shown as its bytes.
inline const NameForms& bytesForms();

inline const NameForms& latinForms()
{
    static const NameForms forms{
        [](std::string_view stored) {
            if (stored.find('\x81') != std::string_view::npos) {
                return std::string(stored);
            }
            std::string text;
            for (const char c : stored) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    text += c;
                } else {
                    text += static_cast<char>(0xC0 | (byte >> 6U));
                    text += static_cast<char>(0x80 | (byte & 0x3FU));
                }
            }
            return text;
        },
        [](std::string_view text) -> std::optional<std::string> {
            std::string stored;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                if (byte < 0x80) {
                    stored += text[i];
                    continue;
                }
                const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
                if ((byte != 0xC2 && byte != 0xC3) || (next & 0xC0U) != 0x80 || (byte == 0xC2 && next < 0xA0)) {
                    return std::nullopt;
                }
                stored += static_cast<char>(((byte & 0x03U) << 6U) | (next & 0x3FU));
                ++i;
            }
            return stored;
        },
    };
    return forms;
}

// Names as bytes, converted nowhere, as every platform but Windows keeps them.
inline const NameForms& bytesForms()
{
    static const NameForms forms{
        [](std::string_view stored) { return std::string(stored); },
        [](std::string_view text) -> std::optional<std::string> { return std::string(text); },
    };
    return forms;
}

} // namespace pathmend::testing
