// The next answer field as a string of its own, for tests that compare fields.
#pragma once

#include <cstddef>
#include <string>

#include "answers/answer_field.h"

namespace pathmend::testing {

inline std::string fieldText(ByteSource& source, std::size_t limit = kFieldLimit)
{
    std::string field;
    static_cast<void>(nextInputField(source, field, limit));
    return field;
}

} // namespace pathmend::testing
