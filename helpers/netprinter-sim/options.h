// The command line of netprinter-sim.
#pragma once

#include <cstdint>
#include <string>

namespace netsim {

enum class AnswerMode { kNormal, kGarbage, kHang };

struct Options {
    std::string address;            // 127.x.y.z
    uint16_t rawPort = 0;           // 0: no raw-print port
    uint16_t infoPort = 0;          // 0: no information port
    std::string jobDirectory;       // where received jobs go (job-<n>.prn)
    std::string name = "LX-200";    // at most 20 characters reach the installer
    std::string mac = "02004B560001";
    std::string mask = "255.0.0.0";
    std::string gateway = "127.0.0.1";
    std::string deviceId = "MFG:Korvane;MDL:LX-200 Series;CMD:KJS;CLS:PRINTER;";
    AnswerMode answer = AnswerMode::kNormal;
    unsigned idleSeconds = 30;      // a connection without traffic this long is dropped
};

extern const char* const kUsage;

// False with `why` set for a command line that cannot be run.
bool ParseOptions(int argc, char** argv, Options& options, std::string& why);

// A dotted IPv4 address inside 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& text);
// Twelve hexadecimal digits, written back in upper case.
bool NormalizeMac(std::string& mac);

}  // namespace netsim
