// The destination on Windows: a new hidden file in the destination's folder, moved over the
// destination when the run succeeds. Devices (NUL, CON, \\.\ names) are written in place.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/destination_path.h"
#include "engine/native_path.h"
#include "engine/output_file.h"

namespace {

// The hidden name of the new file, read by the console's interrupt handler.
std::wstring pending_name;
std::atomic<const wchar_t*> pending{nullptr};

// A device name: the full path Windows makes of it lies in the device namespace.
bool is_device(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH && std::wstring_view(full, n).starts_with(L"\\\\.\\");
}

}  // namespace

std::FILE* OutputFile::open(const std::string& path) {
    discard();
    target_ = follow_links(path);
    const std::wstring target = native_path(target_).wstring();
    if (is_device(target)) return _wfopen(target.c_str(), L"wb");
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return nullptr;

    replacing_ = exists;
    const int fd = open_named(0);
    if (fd < 0) return exists ? _wfopen(target.c_str(), L"wb") : nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) {
        _close(fd);
        discard();
    }
    return f;
}

// Hidden, and shared for deletion, so that an interrupt can remove it while it is open.
int OutputFile::open_named(unsigned) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = hidden_name(target_);
        const HANDLE h = CreateFileW(native_path(name).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            set_temp(std::move(name));
            const int fd =
                _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
            if (fd < 0) {
                CloseHandle(h);
                discard();
            }
            return fd;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return -1;
    }
    return -1;
}

void OutputFile::set_temp(std::string name) {
    temp_ = std::move(name);
    pending.store(nullptr);
    pending_name = native_path(temp_).wstring();
    pending.store(pending_name.c_str());
}

bool OutputFile::commit() {
    if (temp_.empty()) return true;  // written in place
    // The destination is not to stay hidden.
    const std::wstring temp = native_path(temp_).wstring();
    if (!SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL) ||
        !MoveFileExW(temp.c_str(), native_path(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        discard();
        return false;
    }
    pending.store(nullptr);
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (!temp_.empty()) {
        pending.store(nullptr);
        DeleteFileW(native_path(temp_).c_str());
        temp_.clear();
    }
}

void discard_pending_output() noexcept {
    if (const wchar_t* name = pending.load()) DeleteFileW(name);
}
