// nuke_sim: behaves like Nuke on the command line, for trying Morvane without Nuke.
//
//   nuke_sim [switches] (-x | -X node) script.nk [first[-last]]
//
// The script may hold lines of the form "# sim: <command>" that say what to do, in order:
//   banner                  print Nuke's version and copyright lines
//   verbose                 print "Loading ..." plug-in lines and "Read nuke script"
//   print <text>            print a line (C escapes \r \n \t \xNN are understood)
//   raw <text>              print without adding a line end
//   sleep <ms>              stay silent
//   frames [style] [ms] [writes] [movie]
//                           render the range: style "nuke" (Writing lines, then
//                           "Frame N (i of n)"), "slow" (Writing with progress dots first),
//                           "rendering" ("Rendering frame N") or "writing" (Writing lines only);
//                           with a movie extension ("mov") each Write node writes one movie
//                           file, /shots/out/v002/Write1_v002.mov, in place of a sequence
//   flood <lines> <every>   print <lines> lines as fast as possible, a frame line every <every>
//   blob <bytes> [text]     print at least <bytes> bytes of <text> (default "x") repeated,
//                           without any line end
//   spawn <file> [ms]       start a helper process that stays silent for <ms> (default 300000)
//                           and outlives the simulator; its pid is written to <file> before
//                           the simulator goes on (POSIX only)
//   burst [writes]          render the range Nuke-style as fast as possible, output buffered:
//                           "Writing /shots/out/comp.0001.exr took 0.42 seconds" per Write
//                           node, then "Frame N (i of n)"
//   exit <code>             end with that exit code
//   crash                   end by an abort signal
//   license                 print a licence failure and exit with 100
// Scenarios that write real files, for checking a render's verdict:
//   output <path>           the Write path to render to (relative to the script's folder), the
//                           same path the script's Write node names; "####", "#", "%04d" and
//                           "%d" are frame numbers, a .mov/.mp4/.mxf/.avi path is one file
//   fail-frame <N>          "render" skips frame N with an ERROR: line and carries on
//   keep-frame <N>          "render" reports frame N but leaves its file untouched
//   hang-after <N> [ms]     "render" goes silent after N frames (default one hour)
//   fail-once [file]        the first run prints an error and exits 1, later runs go on; the
//                           state is the file (default: the script's path + ".sim-state")
//   bad-frame <N>           the first run's "render" writes frame N cut to half its size, as a
//                           render killed while writing leaves it; later runs write it whole
//                           (the state is the script's path + ".sim-bad-<N>")
//   render [ms]             render the range to the output path: one small real image per
//                           frame in the format its extension names (EXR, DPX, PNG, JPEG, TIFF;
//                           64 x 36, a gradient that moves with the frame; any other extension
//                           gets a line of text), "Writing <file> took <t> seconds" and
//                           "Frame N (i of n)" lines; a movie path gets a real movie of the
//                           frames written when ffmpeg is on the search path
// Without any "# sim:" line it prints a banner, renders the range Nuke-style with 150 ms per
// frame and exits with 0. NUKE_SIM_FRAME_MS overrides the default frame time and
// NUKE_SIM_ARGS_FILE, when set, receives the arguments, one per line.
#include "image_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

struct Options {
    std::string script;
    std::string node;
    long first = 1;
    long last = 1;
};

void out(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

void sleep_ms(long ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string unescape(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            r += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            r += '\n';
        else if (c == 'r')
            r += '\r';
        else if (c == 't')
            r += '\t';
        else if (c == 'x' && i + 2 < s.size()) {
            r += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            r += c;
    }
    return r;
}

bool parse_range(const std::string& a, long& first, long& last) {
    // "5", "1001-1100", "-5--1", "-3"
    if (a.empty())
        return false;
    size_t pos = 0;
    try {
        first = std::stol(a, &pos);
    } catch (...) {
        return false;
    }
    if (pos == a.size()) {
        last = first;
        return true;
    }
    if (a[pos] != '-')
        return false;
    try {
        size_t pos2 = 0;
        last = std::stol(a.substr(pos + 1), &pos2);
        return pos + 1 + pos2 == a.size();
    } catch (...) {
        return false;
    }
}

std::string write_path(const Options& o, int w) {
    std::string base = o.node.empty() ? "Write" + std::to_string(w + 1) : o.node;
    return "/shots/out/" + base + ".%04d.exr";
}

// The file a Write node writes for a frame: an image sequence, or with `movie` set (an
// extension such as "mov") one versioned movie file for every frame.
std::string frame_file(const Options& o, int w, long frame, const std::string& movie) {
    if (!movie.empty()) {
        const std::string base = o.node.empty() ? "Write" + std::to_string(w + 1) : o.node;
        return "/shots/out/v002/" + base + "_v002." + movie;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld", frame);
    std::string p = write_path(o, w);
    return p.replace(p.find("%04d"), 4, buf);
}

void frames(const Options& o, const std::string& style, long ms, int writes,
            const std::string& movie) {
    const long n = o.last - o.first + 1;
    long i = 0;
    for (long f = o.first; f <= o.last; ++f) {
        ++i;
        if (style == "rendering") {
            sleep_ms(ms);
            out("Rendering frame " + std::to_string(f) + "\n");
            continue;
        }
        for (int w = 0; w < writes; ++w) {
            if (style == "slow") {
                out("Writing " + frame_file(o, w, f, movie) + " .1.3.6");
                sleep_ms(ms / 2);
                out(".8\n");
                sleep_ms(ms / 2);
            } else {
                sleep_ms(ms / writes);
            }
            out("Writing " + frame_file(o, w, f, movie) + " took " +
                std::to_string(double(ms) / 1000) + " seconds\n");
        }
        if (style != "writing")
            out("Frame " + std::to_string(f) + " (" + std::to_string(i) + " of " +
                std::to_string(n) + ")\n");
    }
    out("Total render time: " + std::to_string(double(ms * n) / 1000) + " seconds\n");
}

void flood(long lines, long every) {
    std::string buf;
    buf.reserve(1 << 20);
    long frame = 0;
    for (long i = 1; i <= lines; ++i) {
        if (every > 0 && i % every == 0)
            buf += "Rendering frame " + std::to_string(++frame) + "\n";
        else
            buf += "Reading plate scanline " + std::to_string(i) + " of the comp tree\n";
        if (buf.size() > (1 << 20) - 256) {
            std::fwrite(buf.data(), 1, buf.size(), stdout);
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    std::fflush(stdout);
}

void blob(long bytes, const std::string& text) {
    const std::string unit = text.empty() ? std::string("x") : text;
    std::string buf;
    while (buf.size() < (1 << 16))
        buf += unit;
    long written = 0;
    while (written < bytes) {
        std::fwrite(buf.data(), 1, buf.size(), stdout);
        written += long(buf.size());
    }
    std::fflush(stdout);
}

// A helper that outlives the simulator, as a wrapper's Nuke or a Nuke helper would.
void spawn(const std::string& pid_file, long ms) {
#if defined(_WIN32)
    (void)pid_file;
    (void)ms;
    out("spawn is not supported on Windows\n");
#else
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        out("spawn failed\n");
        return;
    }
    if (pid == 0) {
        sleep_ms(ms);
        _exit(0);
    }
    // Written whole under another name first, so that a reader never sees half a pid.
    const std::string tmp = pid_file + ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << pid << "\n";
    }
    std::rename(tmp.c_str(), pid_file.c_str());
#endif
}

// Appends `v` in decimal, zero-padded to `width` digits after any sign (as "%0*ld" would).
void put_number(std::string& buf, long v, int width = 0) {
    char digits[24];
    int n = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        buf += '-';
        --width;
    }
    for (int i = n; i < width; ++i)
        buf += '0';
    while (n > 0)
        buf += digits[--n];
}

void burst(const Options& o, int writes) {
    std::string buf;
    buf.reserve(1 << 20);
    const long n = o.last - o.first + 1;
    long i = 0;
    for (long f = o.first; f <= o.last; ++f) {
        ++i;
        for (int w = 0; w < writes; ++w) {
            buf += "Writing /shots/out/comp";
            if (w > 0)
                put_number(buf, w + 1);
            buf += '.';
            put_number(buf, f, 4);
            buf += ".exr took 0.42 seconds\n";
        }
        buf += "Frame ";
        put_number(buf, f);
        buf += " (";
        put_number(buf, i);
        buf += " of ";
        put_number(buf, n);
        buf += ")\n";
        if (buf.size() > (1 << 20) - 1024) {
            std::fwrite(buf.data(), 1, buf.size(), stdout);
            buf.clear();
        }
    }
    buf += "Total render time: 1.23 seconds\n";
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    std::fflush(stdout);
}

// What the file-writing scenario commands have set up for "render".
struct Outputs {
    std::string path;
    std::set<long> fail_frames;
    std::set<long> keep_frames;
    std::set<long> bad_frames;
    long hang_after = -1;
    long hang_ms = 3600000;
};

bool is_movie(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* ext : {".mov", ".mp4", ".mxf", ".avi"}) {
        const std::string e = ext;
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// The file of `frame`: each run of N "#" and each "%0Nd", "%Nd" or "%d" formatted as printf
// does, the width counting a minus sign ("####" of -1 is "-001"), as Nuke names its files.
std::string frame_path(const std::string& pattern, long frame) {
    std::string r;
    for (size_t i = 0; i < pattern.size();) {
        char buf[64];
        if (pattern[i] == '#') {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == '#')
                ++j;
            std::snprintf(buf, sizeof buf, j - i > 1 ? "%0*ld" : "%*ld", int(j - i), frame);
            r += buf;
            i = j;
            continue;
        }
        if (pattern[i] == '%') {
            size_t j = i + 1;
            const bool zero = j < pattern.size() && pattern[j] == '0';
            if (zero)
                ++j;
            int width = 0;
            while (j < pattern.size() && std::isdigit((unsigned char)pattern[j]) && width < 100)
                width = width * 10 + (pattern[j++] - '0');
            if (j < pattern.size() && pattern[j] == 'd') {
                std::snprintf(buf, sizeof buf, zero ? "%0*ld" : "%*ld", width, frame);
                r += buf;
                i = j + 1;
                continue;
            }
        }
        r += pattern[i++];
    }
    return r;
}

std::string seconds_text(long ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(ms) / 1000);
    return buf;
}

// Writes `frames` frames of a test pattern to the movie `path` with ffmpeg from the search path,
// quietly; false when there is no ffmpeg or it fails (the file then keeps what it held).
bool write_movie(const std::string& path, long frames) {
#if defined(_WIN32)
    (void)path;
    (void)frames;
    return false;
#else
    const std::string count = std::to_string(frames);
    const char* argv[] = {"ffmpeg",    "-v",          "error",
                          "-nostdin",  "-y",          "-f",
                          "lavfi",     "-i",          "testsrc=size=64x36:rate=24",
                          "-frames:v", count.c_str(), "-pix_fmt",
                          "yuv420p",   path.c_str(),  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc =
        posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// Renders the range to the output path, Nuke-style, writing each frame's file for real.
int render(const Options& o, const Outputs& w, long ms) {
    if (w.path.empty()) {
        out("ERROR: render needs an output path (# sim: output <path>)\n");
        return 1;
    }
    const std::string node = o.node.empty() ? "Write1" : o.node;
    const bool movie = is_movie(w.path);
    const long n = o.last - o.first + 1;
    long i = 0;
    long done = 0;
    for (long f = o.first; f <= o.last; ++f) {
        ++i;
        if (w.hang_after >= 0 && done >= w.hang_after) {
            sleep_ms(w.hang_ms);
            return 0;
        }
        sleep_ms(ms);
        const std::string file = movie ? w.path : frame_path(w.path, f);
        if (w.fail_frames.count(f)) {
            out("ERROR: " + node + ": Can't open " + file + "\n");
            continue;
        }
        if (!w.keep_frames.count(f)) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
            bool written = false;
            if (movie) {
                std::ofstream of(file, f != o.first ? std::ios::binary | std::ios::app
                                                    : std::ios::binary | std::ios::trunc);
                of << "sim frame " << f << "\n";
                of.close();
                written = bool(of);
            } else {
                written = morvane::test_images::write_frame(file, f);
            }
            if (!written) {
                out("ERROR: " + node + ": Can't open " + file + "\n");
                continue;
            }
            if (w.bad_frames.count(f)) {
                // Cut short, as a render killed while writing leaves a frame.
                const auto size = std::filesystem::file_size(file, ec);
                if (!ec)
                    std::filesystem::resize_file(file, size / 2, ec);
            }
        }
        out("Writing " + file + " took " + seconds_text(ms) + " seconds\n");
        out("Frame " + std::to_string(f) + " (" + std::to_string(i) + " of " + std::to_string(n) +
            ")\n");
        ++done;
    }
    if (movie && done > 0)
        write_movie(w.path, done); // without ffmpeg the movie keeps its lines of text
    out("Total render time: " + seconds_text(ms * n) + " seconds\n");
    return 0;
}

// A path from a scenario line, made absolute like the paths Nuke prints; relative ones are
// taken from the script's folder.
std::string beside_script(const Options& o, const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p(path);
    if (!p.is_absolute())
        p = fs::path(o.script).parent_path() / p;
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().string();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* f = std::getenv("NUKE_SIM_ARGS_FILE")) {
        std::ofstream af(f, std::ios::app);
        for (const auto& a : args)
            af << a << "\n";
    }
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-X" && i + 1 < args.size())
            o.node = args[++i];
        else if ((args[i] == "-F" || args[i] == "-m" || args[i] == "-V") && i + 1 < args.size())
            ++i;
        else if (!args[i].empty() && args[i][0] == '-' && positional.empty())
            continue;
        else
            positional.push_back(args[i]);
    }
    if (positional.empty()) {
        out("Usage: nuke_sim [-x | -X node] script.nk [range]\n");
        return 1;
    }
    o.script = positional[0];
    if (positional.size() > 1 && !parse_range(positional.back(), o.first, o.last)) {
        out("Invalid frame range " + positional.back() + "\n");
        return 1;
    }

    std::vector<std::string> commands;
    std::ifstream in(o.script, std::ios::binary);
    if (!in) {
        out("Cannot open " + o.script + "\n");
        return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = "# sim:";
        const size_t at = line.find(tag);
        if (at != std::string::npos) {
            std::string c = line.substr(at + tag.size());
            while (!c.empty() && (c.back() == '\r' || c.back() == ' '))
                c.pop_back();
            const size_t s = c.find_first_not_of(' ');
            commands.push_back(s == std::string::npos ? "" : c.substr(s));
        }
    }
    long default_ms = 150;
    if (const char* ms = std::getenv("NUKE_SIM_FRAME_MS"))
        default_ms = std::atol(ms);
    if (commands.empty())
        commands = {"banner", "frames nuke " + std::to_string(default_ms)};

    Outputs outputs;
    for (const auto& c : commands) {
        std::istringstream cs(c);
        std::string verb;
        cs >> verb;
        std::string rest;
        std::getline(cs, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (verb == "banner") {
            out("Nuke 17.1v2, 64 bit, built Sep 22 2026.\n");
            out("Copyright (c) 2026 The Foundry Visionmongers Ltd.  All Rights Reserved.\n\n");
        } else if (verb == "verbose") {
            out("Loading /opt/Nuke17.1v2/plugins/init.tcl\n");
            out("Loading /opt/Nuke17.1v2/plugins/exrReader.so\n");
            out("[13:41:05 UTC] Read nuke script: " + o.script + "\n");
        } else if (verb == "print") {
            out(unescape(rest) + "\n");
        } else if (verb == "raw") {
            out(unescape(rest));
        } else if (verb == "sleep") {
            sleep_ms(std::atol(rest.c_str()));
        } else if (verb == "frames") {
            std::string style = "nuke";
            long ms = default_ms;
            int writes = 1;
            std::istringstream fs(rest);
            std::string t_ms, t_writes, movie;
            fs >> style >> t_ms >> t_writes >> movie;
            if (!t_ms.empty())
                ms = std::atol(t_ms.c_str());
            if (!t_writes.empty())
                writes = std::atoi(t_writes.c_str());
            if (writes < 1)
                writes = 1;
            frames(o, style.empty() ? "nuke" : style, ms, writes, movie);
        } else if (verb == "flood") {
            long lines = 0, every = 0;
            std::istringstream fs(rest);
            fs >> lines >> every;
            flood(lines, every);
        } else if (verb == "blob") {
            long bytes = 0;
            std::string text;
            std::istringstream fs(rest);
            fs >> bytes >> text;
            blob(bytes, unescape(text));
        } else if (verb == "spawn") {
            std::string file, t_ms;
            std::istringstream fs(rest);
            fs >> file >> t_ms;
            spawn(file, t_ms.empty() ? 300000 : std::atol(t_ms.c_str()));
        } else if (verb == "burst") {
            const int writes = std::atoi(rest.c_str());
            burst(o, writes < 1 ? 1 : writes);
        } else if (verb == "exit") {
            return std::atoi(rest.c_str());
        } else if (verb == "crash") {
            std::fflush(stdout);
            std::abort();
        } else if (verb == "output") {
            outputs.path = beside_script(o, rest);
        } else if (verb == "fail-frame") {
            outputs.fail_frames.insert(std::atol(rest.c_str()));
        } else if (verb == "keep-frame") {
            outputs.keep_frames.insert(std::atol(rest.c_str()));
        } else if (verb == "bad-frame") {
            const long frame = std::atol(rest.c_str());
            const std::string state = o.script + ".sim-bad-" + std::to_string(frame);
            if (!std::filesystem::exists(state)) {
                std::ofstream(state) << "cut once\n";
                outputs.bad_frames.insert(frame);
            }
        } else if (verb == "hang-after") {
            std::istringstream hs(rest);
            long after = 0, ms = 0;
            if (hs >> after)
                outputs.hang_after = after;
            if (hs >> ms)
                outputs.hang_ms = ms;
        } else if (verb == "fail-once") {
            const std::string state =
                rest.empty() ? o.script + ".sim-state" : beside_script(o, rest);
            if (!std::filesystem::exists(state)) {
                std::ofstream(state) << "failed once\n";
                out("[ 0:00.10] ERROR: " + (o.node.empty() ? std::string("Write1") : o.node) +
                    ": Node execution error: first run fails\n");
                return 1;
            }
        } else if (verb == "render") {
            const int rc = render(o, outputs, rest.empty() ? default_ms : std::atol(rest.c_str()));
            if (rc != 0)
                return rc;
        } else if (verb == "license") {
            out("A license for nuke was not found\n");
            out("[license error report]\n");
            return 100;
        }
    }
    return 0;
}
