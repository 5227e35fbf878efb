// Move-only owners of the runtime's handles: an open file number and a directory search. Each
// closes what it owns when it goes out of scope, on every path out, and never throws doing so.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace platform {

// An open file number. Open/OpenNoFollow take the next free number and open the path under it;
// adopting a number that is already open is also possible.
class OwnedFile {
  public:
    OwnedFile() = default;
    explicit OwnedFile(int16_t num) : num_(num) {}
    ~OwnedFile() { Reset(); }
    OwnedFile(OwnedFile&& other) noexcept : num_(other.Release()) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept {
        if (this != &other) {
            Reset();
            num_ = other.Release();
        }
        return *this;
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    static OwnedFile Open(const std::string& path, OpenMode mode, Access access,
                          int32_t recordLength = 128) {
        const int16_t num = FreeFile();
        OpenFile(num, path, mode, access, recordLength);
        return OwnedFile(num);
    }
    static OwnedFile OpenNoFollow(const std::string& path, OpenMode mode, Access access) {
        const int16_t num = FreeFile();
        OpenFileNoFollow(num, path, mode, access);
        return OwnedFile(num);
    }

    // A new file, never through a link (OpenFileNew).
    static OwnedFile CreateNew(const std::string& path) {
        const int16_t num = FreeFile();
        OpenFileNew(num, path);
        return OwnedFile(num);
    }
    // A new file under an unpredictable name start + ... + end (OpenUniqueFile); path receives it.
    static OwnedFile CreateUnique(const std::string& start, const std::string& end,
                                  std::string& path) {
        const int16_t num = FreeFile();
        path = OpenUniqueFile(num, start, end);
        return OwnedFile(num);
    }

    int16_t Num() const { return num_; }
    // For calls that hand an opened number out through a reference parameter: closes what is
    // owned now, and owns whatever number the call leaves there.
    int16_t& Out() {
        Reset();
        return num_;
    }
    bool IsOpen() const { return num_ != 0; }
    // Gives the number up without closing it.
    int16_t Release() { return std::exchange(num_, static_cast<int16_t>(0)); }
    // Closes now; failures are swallowed (the caller that must know uses Close(Release())).
    // Does nothing when nothing is owned.
    void Reset() {
        const int16_t num = Release();
        if (num != 0) ResumeNext([&] { Close(num); });
    }

  private:
    int16_t num_ = 0;
};

// A directory search started with FindFirstFile.
class OwnedFind {
  public:
    OwnedFind() = default;
    explicit OwnedFind(FindHandle handle) : handle_(handle) {}
    ~OwnedFind() { Reset(); }
    OwnedFind(OwnedFind&& other) noexcept : handle_(other.Release()) {}
    OwnedFind& operator=(OwnedFind&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    OwnedFind(const OwnedFind&) = delete;
    OwnedFind& operator=(const OwnedFind&) = delete;

    // Starts a search; IsValid() is false when nothing matched.
    static OwnedFind First(const std::string& pattern, FindData& data) {
        return OwnedFind(FindFirstFile(pattern, data));
    }

    FindHandle Get() const { return handle_; }
    bool IsValid() const { return handle_ != kInvalidFindHandle; }
    bool Next(FindData& data) const { return FindNextFile(handle_, data); }
    FindHandle Release() { return std::exchange(handle_, kInvalidFindHandle); }
    void Reset() {
        const FindHandle h = Release();
        if (h != kInvalidFindHandle) ResumeNext([&] { FindClose(h); });
    }

  private:
    FindHandle handle_ = kInvalidFindHandle;
};

}  // namespace platform
