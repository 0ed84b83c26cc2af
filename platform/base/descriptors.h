#pragma once
// The process's open files (descriptors): how many it may have, and how many
// it has. Every socket, file, pipe and thread wake-up takes one; when none is
// left, the libraries under the windows fail in ways nothing can catch, so a
// part that peers can make grow (a server's clients) keeps within a share.

// Kept free for the program's own needs (threads, dialogs, files, name
// look-ups) whatever peers do.
constexpr int DescriptorReserve = 128;
// Raising the limit goes no higher: each connection costs memory as well.
constexpr int DescriptorCeiling = 65536;

// Raises the soft limit on open files towards the hard limit, at most to
// DescriptorCeiling (a higher soft limit is left as it is). Returns the
// soft limit in force afterwards.
int RaiseDescriptorLimit();
// The soft limit in force.
int DescriptorLimit();
// Descriptors open now.
int OpenDescriptors();
// How many more the process may open while keeping DescriptorReserve free;
// 0 when even the reserve is short.
int SpareDescriptors();
