// Standard output over the platform's system calls. Output to a file or pipe is collected in a
// large buffer and leaves in few system calls; output to a terminal leaves at once so the user
// sees it.
#include "console/buffered_output.h"
#include "console/console.h"

#include <utility>

namespace pathmend {

namespace {

constexpr int kDefaultWidth = 80;

class StandardOutput final : public Console {
public:
    // buffered_ takes the write call here, once, so a device must have its final writeAll before
    // it is passed in.
    explicit StandardOutput(const OutputDevice& device)
        : device_(device)
        , buffered_(device.writeAll)
    {
    }

    // Both objects are function statics, so this runs at normal process exit and sends what is
    // still buffered. An exit that skips static destructors needs a flush() first.
    ~StandardOutput() override { flush(); }

    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    bool isTerminal() const override { return device_.terminal; }
    bool isUtf8() const override { return device_.utf8; }
    bool drawsEveryHighByte() const override { return device_.drawsEveryHighByte; }

    int width() override
    {
        // The device is asked on every call, so a resized window is noticed. A width of 0 means it
        // could not be read.
        const int columns = device_.width();
        return columns > 0 ? columns : kDefaultWidth;
    }

    void write(std::string_view bytes) override
    {
        if (device_.terminal) {
            OutputFailure failure = device_.writeAll(bytes.data(), bytes.size());
            // Later writes are still attempted after a failure, but the first failure is the one
            // kept, so a later success or another error cannot hide it.
            if (terminalFailure_.kind == OutputFailure::Kind::none) {
                terminalFailure_ = std::move(failure);
            }
            return;
        }
        buffered_.write(bytes);
    }

    const OutputFailure& failure() const override
    {
        return device_.terminal ? terminalFailure_ : buffered_.failure();
    }

    void draw(const Drawing& drawing) override
    {
        if (device_.terminal) {
            // The device's draw call returns nothing, so failure() reports only on write().
            device_.draw(drawing);
            return;
        }
        buffered_.write(textOf(drawing));
    }

    void flush() override { buffered_.flush(); }

private:
    OutputDevice device_;
    BufferedOutput buffered_;
    OutputFailure terminalFailure_;
};

} // namespace

Console& standardOutput()
{
    static StandardOutput output(standardOutputDevice());
    return output;
}

Console& standardTextOutput()
{
    // The lambda's result is built directly in the static, which the deleted copy constructor
    // requires. This object has its own buffer, apart from standardOutput()'s, so output sent to a
    // file through both keeps its order only if one is flushed before the other is used.
    static StandardOutput output = [] {
        OutputDevice device = standardOutputDevice();
        device.writeAll = device.writeText;
        return StandardOutput(device);
    }();
    return output;
}

} // namespace pathmend
