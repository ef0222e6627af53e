// The device information protocol of the package's network printers: a
// small text protocol on its own TCP port, one request per connection.
//
//   request   "KDIP/1 <VERB> [arguments]\n"           (at most 1024 bytes)
//   response  "KDIP/1 <status> <reason>\n"            status 200 = done
//             "<field>: <value>\n" ...                 fields of the answer
//             "\n"                                     end of the response
//
//   KDIP/1 INFO                          → fields name, mac, ip, mask,
//                                          gateway, device-id
//   KDIP/1 SET-IP <mac> <ip> <mask> <gateway>
//                                        → 200 when the device whose hardware
//                                          address is <mac> took the settings;
//                                          404 for another device, 400 for a
//                                          malformed request, 409 when the new
//                                          address cannot be taken
//
// mac is twelve hexadecimal digits, the addresses dotted IPv4. The device
// closes the connection after its response.
#pragma once

#include <cstdint>

namespace netproto {

inline constexpr const char* kVersion = "KDIP/1";
inline constexpr uint16_t kDefaultInfoPort = 9190;
inline constexpr uint16_t kDefaultRawPort = 9100;
inline constexpr uint16_t kDefaultIppPort = 631;
inline constexpr unsigned kMaxRequest = 1024;
inline constexpr unsigned kMaxResponse = 16384;

}  // namespace netproto
