#pragma once

// Writers of small real frame files (EXR, DPX, PNG, JPEG, TIFF) for the simulator, the tests
// and the benchmarks: a gradient that moves with the frame number, so that frames differ.
// Plain C++ over the image libraries, so that the simulator stays free of Qt.
#include <string>

namespace morvane::test_images {

// How an EXR frame is laid out.
struct ExrLayout {
    int width = 64;
    int height = 36;
    // OpenEXR's compression number: 0 none, 3 ZIP (16 lines a chunk), 4 PIZ, 8 DWAA.
    int compression = 3;
    bool tiled = false; // 16 x 16 tiles, one level, in place of scanline chunks
    int parts = 1;      // more than one writes a multi-part file
    bool flat = false;  // one grey value everywhere (small files for many frames)
};

// OpenEXR's compression numbers, as ExrLayout takes them.
inline constexpr int EXR_NONE = 0;
inline constexpr int EXR_ZIP = 3;
inline constexpr int EXR_PIZ = 4;
inline constexpr int EXR_DWAA = 8;

// Writes a half-float RGBA EXR frame; false on any failure.
bool write_exr(const std::string& path, long frame, const ExrLayout& layout = {});

// Writes a 10-bit RGB DPX frame (filled 32-bit words), big-endian ("SDPX") or little-endian
// ("XPDS").
bool write_dpx(const std::string& path, long frame, int width = 64, int height = 36,
               bool big_endian = true);

bool write_png(const std::string& path, long frame, int width = 64, int height = 36);
bool write_jpeg(const std::string& path, long frame, int width = 64, int height = 36);
// An 8-bit RGB TIFF in strips of 8 lines, or in 16 x 16 tiles.
bool write_tiff(const std::string& path, long frame, int width = 64, int height = 36,
                bool tiled = false);

// Writes the frame in the format its extension names (.exr, .dpx, .png, .jpg/.jpeg,
// .tif/.tiff, any letter case) at 64 x 36; any other extension gets a line of text. False on any
// failure.
bool write_frame(const std::string& path, long frame);

} // namespace morvane::test_images
