// Payload location: trailer, stored password, archive position.
#include "launcher/PayloadLocation.h"

#include <cstdint>
#include <string>

#include "filesystem/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"

namespace launcher {

namespace {

PayloadInfo Locate(const std::string& FullName) {
    using platform::ResumeNext;
    PayloadInfo info;
    int16_t fileNum = 0;
    info.Opened = ResumeNext([&] { fileNum = modFileSystem::OpenBinary(FullName, false); });
    if (info.Opened) {
        ResumeNext([&] { info.Offset = ReadPayloadTrailer(fileNum); });
        // ReadZString moves its position only when it succeeds, so a trailer below 1 (it raises)
        // or past the end (nothing to read) leaves Offset at the trailer's value.
        ResumeNext([&] {
            int32_t pos = info.Offset;
            std::string password = modFileSystem::ReadZString(fileNum, pos);
            info.StoredPassword = std::move(password);
            info.Offset = pos;
        });
        ResumeNext([&] { modFileSystem::CloseFileNumber(fileNum); });
    }
    return info;
}

}  // namespace

int32_t ReadPayloadTrailer(int16_t FileNum) {
    const int64_t length = platform::LengthOf(FileNum);
    if (length < 4) platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (platform::GetBytes(FileNum, length - 3, bytes, 4) != 4) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) |
                           (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

void LocatePayload(const std::string& FullName, int32_t& Offset, std::string& StoredPassword) {
    PayloadInfo info = Locate(FullName);
    Offset = info.Offset;
    StoredPassword = std::move(info.StoredPassword);
}

PayloadInfo LocatePayload(const std::string& FullName) { return Locate(FullName); }

}  // namespace launcher
