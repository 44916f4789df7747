/*
 * Runs command-line media tools over one finished audio file and gathers a verdict on it. A strict
 * decode and a duration query run for every file, and the extension adds a format checker for mp3,
 * ogg and flac. A failing tool does not end the run: its output joins the report and the remaining
 * tools still run.
 */
#include "independent_checkers_helper.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace audio_test {
namespace {

// Runs `command` through the shell; its exit code, its output (both streams)
// in `output`.
int Run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    // A command ended by a signal has no exit code, so it yields -1 like a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

}  // namespace

CheckerVerdict CheckWithIndependentTools(const std::string& path) {
    CheckerVerdict verdict;
    bool ok = true;
    std::string out;
    // Reads `out` by reference, so it must be called before the next Run overwrites that tool's
    // output.
    auto note = [&](const std::string& tool, bool passed) {
        if (!passed) {
            ok = false;
            verdict.report += tool + ":\n" + out + "\n";
        }
    };
    // Any error a strict decode meets: a cut frame, a damaged packet.
    int rc = Run("ffmpeg -nostdin -v error -xerror -i " + Quoted(path) + " -f null -", out);
    // Any output fails the file, even with exit code 0.
    note("ffmpeg -v error", rc == 0 && out.empty());
    const std::string ext = Extension(path);
    if (ext == "mp3") {
        rc = Run("mp3val " + Quoted(path), out);
        note("mp3val", rc == 0 && out.find("WARNING") == std::string::npos &&
                           out.find("ERROR") == std::string::npos);
    } else if (ext == "ogg") {
        rc = Run("ogginfo " + Quoted(path), out);
        note("ogginfo", rc == 0 && out.find("WARNING") == std::string::npos);
    } else if (ext == "flac") {
        rc = Run("flac -t -s " + Quoted(path), out);
        note("flac -t", rc == 0);
    }
    rc = Run("mediainfo --Inform='General;%Duration%' " + Quoted(path), out);
    // The duration is in milliseconds: "2500" becomes 2.5. Empty or non-numeric text becomes 0,
    // which fails the check below.
    verdict.mediainfoSeconds = rc == 0 ? std::atof(out.c_str()) / 1000.0 : 0;
    note("mediainfo", rc == 0 && verdict.mediainfoSeconds > 0);
    verdict.accepted = ok;
    return verdict;
}

}  // namespace audio_test
