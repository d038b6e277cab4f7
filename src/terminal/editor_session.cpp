// The editor session: the key decoder, the line editor and the redraw chained into one edit,
// fed by keyboard events and answering with what to draw. No platform calls here.
#include "terminal/editor_session.h"

#include <utility>
#include <vector>

namespace pathmend {

// What the keys of one event must show: to a terminal one redraw from where the line showed
// before the first key to the state after the last; to a file each key's echo in turn, with its
// beeps counted apart. Only where the line showed is kept, never a copy of its text, so a key
// costs the same on a long line as on a short one.
class EditorSession::Refresh {
public:
    Refresh(const LineState& start, const ScreenShape& shape, OffsetIndex& offsets)
        : shape_(shape)
        , offsets_(offsets)
        , start_(shape.terminal ? shownLine(start, shape, offsets) : ShownLine{})
    {
    }

    // Where the line shows before the next key: needed only for a file's echo, key by key.
    bool wantsEachKey() const { return !shape_.terminal; }

    void add(const ShownLine& before, const LineState& after, const EditStep& step)
    {
        if (shape_.terminal) {
            combined_ = combineSteps(combined_, step);
            return;
        }
        output_.drawing.append(renderChange(before, after, step, shape_, offsets_));
        if (step.beep) {
            ++output_.beeps;
        }
    }

    EditorOutput finish(const LineState& end, std::size_t used)
    {
        if (shape_.terminal) {
            output_.drawing = renderChange(start_, end, combined_, shape_, offsets_);
        }
        output_.used = used;
        return std::move(output_);
    }

private:
    const ScreenShape& shape_;
    OffsetIndex& offsets_;
    ShownLine start_;
    EditStep combined_;
    EditorOutput output_;
};

EditorSession::EditorSession(const ScreenShape& shape)
    : shape_(shape)
    , decoder_(shape.utf8)
    , editor_(shape.utf8)
{
}

Drawing EditorSession::start() const
{
    return renderStart(editor_.state(), shape_);
}

void EditorSession::resize(std::size_t width)
{
    shape_.width = width;
}

Drawing EditorSession::redraw(std::string_view prompt) const
{
    return renderWhole(prompt, editor_.state(), shape_);
}

EditorOutput EditorSession::applyBytes(std::string_view bytes)
{
    Refresh refresh(editor_.state(), shape_, offsets_);
    std::vector<Key> keys;
    std::size_t used = 0;
    while (used < bytes.size() && !finished()) {
        keys.clear();
        decoder_.feed(static_cast<unsigned char>(bytes[used++]), keys);
        applyEach(keys, refresh);
    }
    return refresh.finish(editor_.state(), used);
}

EditorOutput EditorSession::applyKeys(std::span<const Key> keys)
{
    Refresh refresh(editor_.state(), shape_, offsets_);
    const std::size_t used = applyEach(keys, refresh);
    return refresh.finish(editor_.state(), used);
}

EditorOutput EditorSession::inputWentQuiet()
{
    std::vector<Key> keys;
    decoder_.timeOut(keys);
    EditorOutput output = applyKeys(keys);
    output.used = 0; // no input was taken: the keys were already counted as bytes
    return output;
}

std::optional<std::chrono::milliseconds> EditorSession::waitLimit() const
{
    if (decoder_.pending()) {
        return kEscapeDelay;
    }
    return std::nullopt;
}

std::size_t EditorSession::applyEach(std::span<const Key> keys, Refresh& refresh)
{
    std::size_t used = 0;
    while (used < keys.size() && !finished()) {
        const Key& key = keys[used++];
        const ShownLine shown = refresh.wantsEachKey() ? shownLine(editor_.state(), shape_, offsets_) : ShownLine{};
        const EditStep step = editor_.apply(key, shape_.width);
        if (step.redrawFrom) {
            offsets_.textChangedFrom(*step.redrawFrom);
        }
        refresh.add(shown, editor_.state(), step);
        if (step.done) {
            answer_ = editor_.state().text;
        }
    }
    return used;
}

} // namespace pathmend
