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
//   frames [style] [ms] [writes]
//                           render the range: style "nuke" (Writing lines, then
//                           "Frame N (i of n)"), "slow" (Writing with progress dots first),
//                           "rendering" ("Rendering frame N") or "writing" (Writing lines only)
//   flood <lines> <every>   print <lines> lines as fast as possible, a frame line every <every>
//   blob <bytes> [text]     print at least <bytes> bytes of <text> (default "x") repeated,
//                           without any line end
//   spawn <file> [ms]       start a helper process that stays silent for <ms> (default 300000)
//                           and outlives the simulator; its pid is written to <file> before
//                           the simulator goes on (POSIX only)
//   exit <code>             end with that exit code
//   crash                   end by an abort signal
//   license                 print a licence failure and exit with 100
// Without any "# sim:" line it prints a banner, renders the range Nuke-style with 150 ms per
// frame and exits with 0. NUKE_SIM_FRAME_MS overrides the default frame time and
// NUKE_SIM_ARGS_FILE, when set, receives the arguments, one per line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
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

std::string frame_file(const Options& o, int w, long frame) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld", frame);
    std::string p = write_path(o, w);
    return p.replace(p.find("%04d"), 4, buf);
}

void frames(const Options& o, const std::string& style, long ms, int writes) {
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
                out("Writing " + frame_file(o, w, f) + " .1.3.6");
                sleep_ms(ms / 2);
                out(".8\n");
                sleep_ms(ms / 2);
            } else {
                sleep_ms(ms / writes);
            }
            out("Writing " + frame_file(o, w, f) + " took " + std::to_string(double(ms) / 1000) +
                " seconds\n");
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
            std::string t_ms, t_writes;
            fs >> style >> t_ms >> t_writes;
            if (!t_ms.empty())
                ms = std::atol(t_ms.c_str());
            if (!t_writes.empty())
                writes = std::atoi(t_writes.c_str());
            if (writes < 1)
                writes = 1;
            frames(o, style.empty() ? "nuke" : style, ms, writes);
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
        } else if (verb == "exit") {
            return std::atoi(rest.c_str());
        } else if (verb == "crash") {
            std::fflush(stdout);
            std::abort();
        } else if (verb == "license") {
            out("A license for nuke was not found\n");
            out("[license error report]\n");
            return 100;
        }
    }
    return 0;
}
