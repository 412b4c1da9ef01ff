// The safe file name made of an entry's name, and the output names for the
// mode (the Windows build makes them fit Windows' rules too, beside this:
// windows_names.hpp).
#pragma once

namespace kz {

// Turn a NUL-terminated name into one that is safe as a file name in the
// current directory: only printable ASCII other than '/' stays, every other
// byte becomes '_'.
void make_safe(char* name);

// The output names for the mode, f_info, f_data and f_rsrc, from the safe
// name in text:
//
//   mode        f_info      f_data       f_rsrc
//   default     NAME.info   NAME.data    NAME.rsrc
//   -r          (none)      /dev/null    NAME.rsrc
//   -d and -u   (none)      NAME         /dev/null
void name_outputs();

}  // namespace kz
