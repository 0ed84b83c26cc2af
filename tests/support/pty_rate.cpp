// The rate of a pty's line as the kernel keeps it, through termios2 (any
// rate), whose header cannot sit beside <termios.h>.
#include "tests/support/pty_pair.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t PtyPair::lineRate() const {
    // Asked of the master side, the kernel answers with the slave's record:
    // the rate the port set, seen from the device's end.
    struct termios2 t {};
    if (ioctl(master_, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}
