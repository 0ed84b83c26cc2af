#pragma once
// Which link the main window uses.

#include <cstdint>

enum TConnectionMode : uint8_t { cmNone = 0, cmRS232 = 1, cmTCPClient = 2, cmTCPServer = 3 };
