// The question and answer for one skin: a prompt and an edited line on a terminal, or the next
// field of a redirected standard input, stored into its 64-byte skin table entry.
#pragma once

#include <string>
#include <string_view>

#include "answers/answer_field.h"
#include "answers/stream_input.h"
#include "console/console.h"
#include "model_file/skin_entry.h"
#include "terminal/terminal_input.h"

namespace pathmend {

class AnswerInput {
public:
    virtual ~AnswerInput() = default;
    // Stores the next answer into `element`. FieldRead::inputEnded when the answers ran out
    // before this one (redirected input that ended; the element is then empty): a terminal
    // always gives an answer.
    virtual FieldRead inputField(std::string_view prompt, SkinName element) = 0;
    // When the answers ran out because reading them failed: the system's reason; else empty.
    virtual std::string_view inputFailure() const { return {}; }
    // True when redirected answers open with a UTF-16 byte-order mark (text this program cannot
    // cut into names), as far as that can be told without waiting for the input.
    virtual bool answersAreUtf16() { return false; }
    // After FieldRead::unstorable: what the answer held that cannot be stored, as a message
    // part that names it.
    virtual std::string unstorableText() const { return {}; }
};

class StandardAnswerInput final : public AnswerInput {
public:
    StandardAnswerInput(Console& output, TerminalInput& terminal, ByteSource& stream);
    FieldRead inputField(std::string_view prompt, SkinName element) override;
    std::string_view inputFailure() const override { return stream_.failure(); }
    bool answersAreUtf16() override { return !terminal_.isConsole() && stream_.opensWithUtf16Mark(); }
    std::string unstorableText() const override;

private:
    Console& output_;
    TerminalInput& terminal_;
    ByteSource& stream_;
    std::string field_;
    std::string unstorable_; // the character of the last answer refused, in UTF-8
};

} // namespace pathmend
