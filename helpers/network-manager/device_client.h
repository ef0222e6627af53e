// The client side of the device information protocol (device_protocol.h)
// and port probes, each bounded by a time-out: a device that does not
// answer, or answers nonsense, costs at most that wait and never more.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace netsearch {

enum class QueryResult {
    kAnswered,     // status 200; fields filled
    kNoAnswer,     // refused, unreachable, or silent until the time-out
    kNotUnderstood,// an answer that is not the protocol
    kRefused,      // the protocol, with a status other than 200
};

using Fields = std::map<std::string, std::string>;

// Whether a TCP connection to ip:port is accepted within `timeoutMs`.
bool ProbePort(const std::string& ip, uint16_t port, int timeoutMs);

// Sends "KDIP/1 <request>" to ip:port and reads the answer; `status` gets
// the answer's status when there is one.
QueryResult Query(const std::string& ip, uint16_t port, const std::string& request, int timeoutMs,
                  Fields& fields, int& status);

}  // namespace netsearch
