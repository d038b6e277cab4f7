// One answer: typed after a prompt at a terminal, or cut from redirected standard input, and
// stored into its skin table entry.
#include "answers/answer_input.h"

#include <optional>

#include "console/code_pages.h"
#include "console/terminal_text.h"

namespace pathmend {

StandardAnswerInput::StandardAnswerInput(Console& output, TerminalInput& terminal, ByteSource& stream)
    : output_(output)
    , terminal_(terminal)
    , stream_(stream)
{
}

FieldRead StandardAnswerInput::inputField(std::string_view prompt, SkinName element)
{
    if (!terminal_.isConsole()) {
        // A redirected input: nothing is written, and the stream goes on where it stopped. A
        // plain field is stored straight from the stream's block.
        if (const std::optional<std::string_view> plain = takePlainField(stream_)) {
            storeZeroFreeField(element, *plain);
            return FieldRead::answer;
        }
        const FieldRead read = nextInputField(stream_, field_);
        storeFixedField(element, field_);
        return read;
    }
    const std::string shown = output_.isTerminal() ? terminalSafeFor(output_, prompt) : std::string(prompt);
    output_.write(shown);
    output_.flush();
    // The editor draws the answer right after the prompt, so it needs the prompt's width, and the
    // prompt itself to draw the edit again after the program was stopped and continued.
    LineSource line(terminal_.readConsoleLine(output_, shown).value_or(std::string()));
    output_.write("\r\n");
    output_.flush();
    // The edited line has no line end: an empty line is an empty answer, not a missing one.
    static_cast<void>(nextInputField(line, field_));
    // Typed in the console's input code page; stored as the code page of stored names has it.
    code_pages::StoredName stored = code_pages::storedNameFromConsoleInput(field_);
    if (!stored.unstorable.empty()) {
        unstorable_ = std::move(stored.unstorable);
        return FieldRead::unstorable;
    }
    storeFixedField(element, stored.bytes);
    return FieldRead::answer;
}

std::string StandardAnswerInput::unstorableText() const
{
    // Shown in the console's letters, as the character was typed.
    return code_pages::unstorableText(unstorable_, code_pages::utf8ForConsole(unstorable_));
}

} // namespace pathmend
