#pragma once
// Which link is in use.

#include <cstdint>

enum TConnectionMode : uint8_t { cmNone = 0, cmRS232 = 1, cmTCPClient = 2, cmTCPServer = 3 };
