// The destination's file system on Windows, and its paths (native_path.h). Its API names files
// by path, so the folder is kept as its path; the folder's lock is a named mutex for the
// folder's identity; new files are hidden and held open sharing no write access (a live run's
// file cannot be taken for a stale one); identity is the volume serial number and the file ID,
// both compared. The console's interrupt handler runs on a thread of its own: SignalsHeld is
// a lock that it takes too.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/destination/file_system.h"
#include "talvane/native_path.h"

namespace talvane {

std::filesystem::path native_path(const std::string& narrow) {
    if (narrow.empty()) return {};
    const int size = static_cast<int>(narrow.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, wide.data(), n);
    return wide;
}

std::string narrow_path(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

namespace destination_fs {

namespace {

SRWLOCK guard = SRWLOCK_INIT;

// A device name: the full path Windows makes of it lies in the device namespace.
bool is_device(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH && std::wstring_view(full, n).starts_with(L"\\\\.\\");
}

// An existing file or folder opened for `access`, sharing everything.
HANDLE open_path(const wchar_t* path, DWORD access) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Volume serial number and file ID of an open file.
bool file_id(HANDLE h, FileId& id) {
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) == 0) return false;
    id.volume = info.VolumeSerialNumber;
    std::memcpy(&id.low, info.FileId.Identifier, sizeof id.low);
    std::memcpy(&id.high, info.FileId.Identifier + sizeof id.low, sizeof id.high);
    return true;
}

// Wine knows no volume for a handle a process inherits from a POSIX program (it reads 0): the
// volume is read from the file opened again by the handle's path, if that is the same file.
// Never a wildcard: a volume still unknown stays 0 and matches only 0.
std::uint64_t volume_by_path(HANDLE h, const FileId& id) {
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH, FILE_NAME_NORMALIZED);
    if (n == 0 || n > MAX_PATH) return 0;
    const HANDLE again = open_path(path, 0);
    if (again == INVALID_HANDLE_VALUE) return 0;
    FileId found;
    const bool same = file_id(again, found) && found.low == id.low && found.high == id.high;
    CloseHandle(again);
    return same ? found.volume : 0;
}

// Volume and file ID of an open disk file, and its change time; false for consoles, pipes,
// devices.
bool handle_id(HANDLE h, FileId& id, std::int64_t* changed = nullptr) {
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !file_id(h, id))
        return false;
    if (id.volume == 0) id.volume = volume_by_path(h, id);
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0 &&
        GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) != 0) {
        id.stamp =
            static_cast<std::uint64_t>(basic.CreationTime.QuadPart) * 0x9E3779B97F4A7C15ULL ^
            static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart) * 0xC2B2AE3D27D4EB4FULL ^
            static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    }
    if (changed != nullptr) *changed = basic.ChangeTime.QuadPart;
    return true;
}

// Never opens a device or pipe: opening a named pipe takes its instance from its reader.
bool wide_path_id(const std::wstring& path, FileId& id, std::int64_t* changed = nullptr) {
    if (is_device(path)) return false;
    const HANDLE h = open_path(path.c_str(), 0);
    const bool ok = handle_id(h, id, changed);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok;
}

HANDLE handle_of(int fd) {
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::wstring child(const Folder& folder, const std::string& name) {
    return (native_path(folder.path()) / native_path(name)).wstring();
}

int adopt_handle(HANDLE h, int flags) {
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

}  // namespace

// Volume serial number and file ID. Where Wine cannot read a handle's volume (it reads
// 0 for a handle inherited from a POSIX program, and that handle has no path to read it by),
// the file's creation and write times and size decide beside the file ID: a file on another
// volume would need the same file ID and the same times to the 100 ns. Nothing matches "any".
bool same_id(const FileId& a, const FileId& b) {
    if (a.low != b.low || a.high != b.high) return false;
    if (a.volume != 0 && b.volume != 0) return a.volume == b.volume;
    return a.stamp != 0 && a.stamp == b.stamp;
}

// The folder's mutex is named after its identity, so every run on the folder, by whatever
// path, takes the same one ("Local\\": the session's runs).
bool Folder::open(const std::string& path) {
    close();
    const std::wstring wide = native_path(path).wstring();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    path_ = path;
    FileId id;
    if (wide_path_id(wide, id)) {
        const std::wstring name = L"Local\\talvane-folder-" + std::to_wstring(id.volume) + L"-" +
                                  std::to_wstring(id.low) + L"-" + std::to_wstring(id.high);
        mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    }
    return true;
}

void Folder::close() {
    unlock();
    if (mutex_ != nullptr) CloseHandle(static_cast<HANDLE>(mutex_));
    mutex_ = nullptr;
    path_.clear();
}

bool Folder::lock() const {
    if (mutex_ == nullptr || locked_) return false;
    const DWORD got = WaitForSingleObject(static_cast<HANDLE>(mutex_), INFINITE);
    locked_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    return locked_;
}

void Folder::unlock() const {
    if (locked_) ReleaseMutex(static_cast<HANDLE>(mutex_));
    locked_ = false;
}

// Another program that holds the file without sharing writes or deletion: looked at again for
// at most 2 s, then the run is refused (303) before any conversion.
bool Folder::free_to_write(const std::string& name) const {
    const std::wstring path = child(*this, name);
    for (int waited = 0;; waited += 50) {
        const HANDLE h = open_path(path.c_str(), GENERIC_WRITE | DELETE);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) return true;
        if (waited >= 2000) return false;
        Sleep(50);
    }
}

Content Folder::content(const std::string& name) const {
    const std::wstring path = child(*this, name);
    if (is_device(path)) return Content::unreadable;
    const HANDLE h = open_path(path.c_str(), GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return Content::unreadable;
    char head[kContentHead] = {};
    DWORD got = 0;
    const bool read =
        GetFileType(h) == FILE_TYPE_DISK && ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    return classify_content(head, read ? static_cast<std::ptrdiff_t>(got) : -1);
}

Entry Folder::find(const std::string& name) const {
    Entry e;
    const std::wstring path = child(*this, name);
    if (is_device(path)) {
        e.kind = Kind::other;
        return e;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return e;
    e.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::regular;
    wide_path_id(path, e.id, &e.changed);
    e.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return e;
}

// UTF-16 units; a UTF-8 byte is at most one.
std::size_t Folder::name_limit() const {
    return 255;
}

// Names that differ in letter case are one file, with one file ID.
bool Folder::is_case_alias(const std::string&, std::FILE*) const {
    return false;
}

int Folder::create_unnamed() const {
    return -1;
}

// Hidden, and shared for deletion, so that an interrupt can remove it while it is open.
int Folder::create_named(const std::string& name, bool& taken) const {
    const HANDLE h =
        CreateFileW(child(*this, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    taken = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
    return adopt_handle(h, _O_WRONLY);
}

bool Folder::name_file(int, const std::string&, bool&) const {
    return false;
}

// The destination is not to stay hidden.
bool Folder::replace(const std::string& from, const std::string& to, bool durable) const {
    const std::wstring source = child(*this, from);
    const DWORD how = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    return SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL) &&
           MoveFileExW(source.c_str(), child(*this, to).c_str(), how);
}

// Its locks are its handles' sharing, which every view sees.
bool Folder::shares_locks() const {
    return true;
}

bool Folder::remove(const char* name) const noexcept {
    try {
        return DeleteFileW(child(*this, name).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

// Others may go on reading it; runs take turns at the copy under the folder's lock.
bool Folder::in_place_elsewhere(const std::string&) const {
    return false;
}

int Folder::open_existing(const std::string& name) const {
    const HANDLE h =
        CreateFileW(child(*this, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return adopt_handle(h, _O_WRONLY);
}

// A live run has its file open for writing, so an open that shares nothing fails.
void Folder::remove_stale(const std::string& name, std::size_t limit) const {
    const std::filesystem::path folder = native_path(path_);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!is_hidden_name_of(narrow_path(found.cFileName), name, limit)) continue;
        const HANDLE h = CreateFileW((folder / found.cFileName).c_str(), DELETE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool path_id(const std::string& path, FileId& id) {
    return wide_path_id(native_path(path).wstring(), id);
}

bool descriptor_id(int fd, FileId& id) {
    return handle_id(handle_of(fd), id);
}

int held_descriptor(const std::string& path) {
    return path == "-" ? 1 : -1;
}

bool shares_file(int fd, int other) {
    FileId a;
    FileId b;
    return fd == other || (descriptor_id(fd, a) && descriptor_id(other, b) && same_id(a, b));
}

std::FILE* adopt_stream(int fd) {
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    return _fdopen(fd, "wb");
}

int duplicate(int fd) {
    return handle_of(fd) == INVALID_HANDLE_VALUE ? -1 : _dup(fd);
}

void close_file(int fd) {
    if (fd >= 0) _close(fd);
}

// A replaced file gets the folder's inherited permissions.
void Folder::keep_attributes(const std::string&, int) const {}

// Deleted by the system when it is closed, however the process ends.
int create_staging(std::string& staging) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0) {
        staging = "%TEMP%";
        return -1;
    }
    staging = narrow_path(std::filesystem::path(folder) / L"tlv????.tmp");
    if (GetTempFileNameW(folder, L"tlv", 0, name) == 0) return -1;
    staging = narrow_path(std::filesystem::path(name));
    const HANDLE h =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) DeleteFileW(name);
    return adopt_handle(h, _O_RDWR);
}

namespace {

// `n` bytes at offset `at` moved whole: written from `data` (`put`), else read into it.
bool move_at(int fd, char* data, unsigned n, __int64 at, bool put) {
    if (_lseeki64(fd, at, SEEK_SET) != at) return false;
    for (unsigned done = 0; done < n;) {
        const int step = put ? _write(fd, data + done, n - done) : _read(fd, data + done, n - done);
        if (step <= 0) return false;
        done += static_cast<unsigned>(step);
    }
    return true;
}

}  // namespace

bool lock_file(int, FileLock) {
    return true;
}

bool wait_for_file(int, FileLock, const std::function<void()>&) {
    return true;
}

bool sync_file(int fd) {
    return FlushFileBuffers(handle_of(fd)) != 0;
}

// The room is taken first by growing the file (its bytes written as zeros) where it is
// shorter; the first and last blocks are blanked first and written last. No view goes without
// the folder's lock: `check` is never asked for.
Copy copy_over(int from, int to, bool) {
    const __int64 size = _filelengthi64(from);
    const __int64 had = _filelengthi64(to);
    if (size < 0 || had < 0) return Copy::unchanged;
    constexpr unsigned kBlock = 1 << 16;
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
    if (!block) return Copy::unchanged;
    if (size > had && _chsize_s(to, size) != 0) {
        static_cast<void>(_chsize_s(to, had));
        return Copy::unchanged;
    }
    const __int64 tail = size == 0 ? 0 : (size - 1) / kBlock * kBlock;
    const auto length = [&](__int64 at) {
        return static_cast<unsigned>(std::min<__int64>(size - at, kBlock));
    };
    const auto copy_block = [&](__int64 at) {
        return move_at(from, block.get(), length(at), at, false) &&
               move_at(to, block.get(), length(at), at, true);
    };
    std::memset(block.get(), 0, kBlock);
    bool ok = _chsize_s(to, size) == 0 && move_at(to, block.get(), length(0), 0, true) &&
              move_at(to, block.get(), length(tail), tail, true);
    for (__int64 at = kBlock; ok && at < tail; at += kBlock) ok = copy_block(at);
    ok = ok && (size == 0 || copy_block(0)) && (tail == 0 || copy_block(tail)) && sync_file(to);
    if (!ok) {
        static_cast<void>(_chsize_s(to, 0));
        return Copy::cut;
    }
    return Copy::done;
}

bool empty(int fd) noexcept {
    return _chsize_s(fd, 0) == 0;
}

Content descriptor_content(int) {
    return Content::other;
}

bool cut_at_end(int fd, std::int64_t from, std::int64_t to) {
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK) return true;
    __int64 at = _telli64(fd);
    const __int64 size = _filelengthi64(fd);
    if (at < 0 || at <= from) return true;
    if (to > from && to < at) at = to;
    return size < 0 || at >= size || _chsize_s(fd, at) == 0;
}

std::int64_t offset_of(int fd) {
    return GetFileType(handle_of(fd)) == FILE_TYPE_DISK ? _telli64(fd) : -1;
}

}  // namespace destination_fs

// The console's events are held by SignalsHeld; no POSIX signals.
const int* ending_signals() {
    static const int none[] = {0};
    return none;
}

namespace {
thread_local int held_depth = 0;
}  // namespace

SignalsHeld::SignalsHeld() {
    if (held_depth++ == 0) AcquireSRWLockExclusive(&destination_fs::guard);
}

SignalsHeld::~SignalsHeld() {
    if (--held_depth == 0) ReleaseSRWLockExclusive(&destination_fs::guard);
}

}  // namespace talvane
