// The whole command, as the entry point and the fuzzer call it.
#pragma once

namespace kz {

// Reads the command line, unpacks the archive and returns the exit status
// (0 at the end marker); a failure ends the process through fail().
int run(int argc, char** argv);

}  // namespace kz
