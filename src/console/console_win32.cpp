// Standard output's system calls on Windows. A console is told by its console mode (the null
// device passes _isatty but has no console mode); bytes go out unchanged in the console's code
// page, so the rule line is the raw byte 0xC4. Drawing is carried out with the console's own
// calls: a Windows console is never sent a control sequence.
#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <windows.h>

#include "console/console_text_win32.h"

namespace pathmend {

namespace {

constexpr DWORD kLargestWrite = DWORD{1} << 30U;
constexpr DWORD kBeepFrequency = 1000;
constexpr DWORD kBeepMilliseconds = 250;

HANDLE outputHandle()
{
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool isConsoleHandle(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// What a failed write says: a pipe whose reader has gone, or the system's reason.
OutputFailure failureOf(DWORD error)
{
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
        return {OutputFailure::Kind::readerGone, {}};
    }
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return {OutputFailure::Kind::failed, std::strerror(ENOSPC)};
    }
    char text[256] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return {OutputFailure::Kind::failed, reason.empty() ? "error " + std::to_string(error) : reason};
}

// A failure drops the rest.
OutputFailure writeAll(const char* data, std::size_t size)
{
    const HANDLE handle = outputHandle();
    while (size > 0) {
        const DWORD chunk = size < kLargestWrite ? static_cast<DWORD>(size) : kLargestWrite;
        DWORD written = 0;
        if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) {
            return failureOf(::GetLastError());
        }
        if (written == 0) {
            return failureOf(ERROR_WRITE_FAULT);
        }
        data += written;
        size -= written;
    }
    return {};
}

OutputFailure writeText(const char* data, std::size_t size)
{
    const HANDLE handle = outputHandle();
    if (!isConsoleHandle(handle)) {
        return writeAll(data, size);
    }
    return writeConsoleText(handle, data, size) ? OutputFailure{} : failureOf(::GetLastError());
}

CONSOLE_SCREEN_BUFFER_INFO screenInfo()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    static_cast<void>(::GetConsoleScreenBufferInfo(outputHandle(), &info));
    return info;
}

int width()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(outputHandle(), &info) == 0) {
        return 0;
    }
    return info.dwSize.X;
}

void placeCursor(long column, long row)
{
    const COORD place{static_cast<SHORT>(column), static_cast<SHORT>(row)};
    static_cast<void>(::SetConsoleCursorPosition(outputHandle(), place));
}

void showCursor()
{
    CONSOLE_CURSOR_INFO info{};
    if (::GetConsoleCursorInfo(outputHandle(), &info) != 0 && info.bVisible == FALSE) {
        info.bVisible = TRUE;
        static_cast<void>(::SetConsoleCursorInfo(outputHandle(), &info));
    }
}

// A drawing counts on a terminal's pending wrap: after a character in the last column the cursor
// stays there until the next character. A console moves it to the next row at once, so where
// text left it in the first column, it is put back in the last column of the row above before any
// move (unless it moved since).
std::optional<COORD> wrappedAt;

void settle()
{
    if (!wrappedAt) {
        return;
    }
    const CONSOLE_SCREEN_BUFFER_INFO info = screenInfo();
    const COORD at = info.dwCursorPosition;
    if (at.X == wrappedAt->X && at.Y == wrappedAt->Y && at.Y > 0) {
        placeCursor(info.dwSize.X - 1, at.Y - 1);
    }
    wrappedAt.reset();
}

void moveBy(long columns, long rows)
{
    settle();
    const CONSOLE_SCREEN_BUFFER_INFO info = screenInfo();
    const long column = std::clamp(info.dwCursorPosition.X + columns, 0L, info.dwSize.X - 1L);
    const long row = std::clamp(info.dwCursorPosition.Y + rows, 0L, info.dwSize.Y - 1L);
    placeCursor(column, row);
}

void clearBelow()
{
    settle();
    const CONSOLE_SCREEN_BUFFER_INFO info = screenInfo();
    const COORD at = info.dwCursorPosition;
    const DWORD cells = static_cast<DWORD>((info.dwSize.Y - at.Y) * info.dwSize.X - at.X);
    DWORD written = 0;
    static_cast<void>(::FillConsoleOutputCharacterA(outputHandle(), ' ', cells, at, &written));
}

void carryOut(const DrawCommand& command)
{
    const auto count = static_cast<long>(command.count);
    switch (command.kind) {
    case DrawCommand::Kind::text: {
        static_cast<void>(writeAll(command.text.data(), command.text.size()));
        const COORD at = screenInfo().dwCursorPosition;
        wrappedAt = at.X == 0 ? std::optional<COORD>(at) : std::nullopt;
        return;
    }
    case DrawCommand::Kind::toColumn: {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(outputHandle(), &info) != 0) {
            placeCursor(count - 1, info.dwCursorPosition.Y);
        }
        return;
    }
    case DrawCommand::Kind::up: moveBy(0, -count); return;
    case DrawCommand::Kind::left: moveBy(-count, 0); return;
    case DrawCommand::Kind::right: moveBy(count, 0); return;
    case DrawCommand::Kind::down: {
        // Written rather than placed, so that the console scrolls at the bottom row.
        settle();
        placeCursor(0, screenInfo().dwCursorPosition.Y);
        const std::string lineFeeds(command.count, '\n');
        static_cast<void>(writeAll(lineFeeds.data(), lineFeeds.size()));
        return;
    }
    case DrawCommand::Kind::lineStart:
        settle();
        placeCursor(0, screenInfo().dwCursorPosition.Y);
        return;
    case DrawCommand::Kind::clearBelow: clearBelow(); return;
    case DrawCommand::Kind::showCursor: showCursor(); return;
    case DrawCommand::Kind::beep: static_cast<void>(::Beep(kBeepFrequency, kBeepMilliseconds)); return;
    }
}

void draw(const Drawing& drawing)
{
    for (const DrawCommand& command : drawing.commands()) {
        carryOut(command);
    }
}

} // namespace

// UTF-8 text on the console: its characters through the wide call, so that every one shows as
// it is whatever the code page.
bool writeConsoleText(void* handle, const char* data, std::size_t size)
{
    constexpr std::size_t kPiece = 16384;
    while (size > 0) {
        std::size_t piece = size < kPiece ? size : kPiece;
        // A piece ends on a character's first byte, never inside one.
        while (piece < size && piece > 0 && (static_cast<unsigned char>(data[piece]) & 0xC0U) == 0x80U) {
            --piece;
        }
        if (piece == 0) {
            piece = size < kPiece ? size : kPiece;
        }
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(piece), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        if (length > 0) {
            static_cast<void>(::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(piece), wide.data(), length));
        }
        DWORD written = 0;
        if (!wide.empty()
            && ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) == 0) {
            return false;
        }
        data += piece;
        size -= piece;
    }
    return true;
}

OutputDevice standardOutputDevice()
{
    // The console shows each byte by its 8-bit code page, never as UTF-8. No virtual-terminal
    // mode is switched on: the console acts only on C0 controls and draws DEL and bytes 128 to 255
    // as its code page's letters (Ç, ü, é in code page 437).
    const bool console = isConsoleHandle(outputHandle());
    return OutputDevice{.terminal = console,
                        .utf8 = false,
                        .drawsEveryHighByte = console,
                        .writeAll = writeAll,
                        .writeText = writeText,
                        .width = width,
                        .draw = draw};
}

} // namespace pathmend
