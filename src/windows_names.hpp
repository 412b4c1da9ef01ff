// Windows' rules for file names, on top of the safe-name rule (which keeps
// only printable ASCII other than '/'). A name that is safe on a POSIX
// system can still do harm on Windows: ':' names an alternate data stream
// of another file, a device name such as NUL or CON writes to the device
// and keeps nothing, and a trailing dot is dropped, so that "a." and "a"
// are one file. The rules change characters in place and never make a
// name longer. They are portable code, built and tested everywhere; only
// the Windows build applies them.
#pragma once

namespace kz {

// In this order:
// 1. each of < > : " \ | ? * and every control character becomes '_';
// 2. each dot or space at the end becomes '_';
// 3. where the part before the first dot (all of it, if there is none) is
//    a device name in any case (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to
//    LPT9, CONIN$, CONOUT$), its first character becomes '_'.
void fit_windows_name(char* name);

}  // namespace kz
