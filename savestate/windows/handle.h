/*
 * Owns one Win32 handle at a time; a move empties the source, so two objects never close the same
 * handle.
 */
#pragma once

// An open Windows handle, closed when it goes.
#include <windows.h>

#include <utility>

namespace savestate::windows {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        return *this;
    }
    HANDLE get() const { return handle_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null, so both count as
    // empty.
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Must not be given the handle already held: it would be closed, then kept.
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (isOpen())
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace savestate::windows
