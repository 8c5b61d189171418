#pragma once

// The system calls behind open_regular_file, with no Qt: posix/regular_file.cpp and
// win/regular_file.cpp define them.
namespace morvane::native {

struct RegularOpen {
    enum Status {
        Opened,      // `descriptor` is open on a regular file
        NotRegular,  // a FIFO, a device, a socket or a folder, refused
        Failed,      // `error` is the system's error code
        Unsupported, // no descriptors here (Windows): the caller checks with Qt
    };
    Status status = Failed;
    int descriptor = -1;
    int error = 0;
};

// Opens the file at `path` for reading, or for appending (created if missing, mode 0644),
// without ever blocking in the open itself; the descriptor is closed on exec and blocks as
// usual afterwards.
RegularOpen open_regular(const char* path, bool append);
void close_descriptor(int descriptor);

} // namespace morvane::native
