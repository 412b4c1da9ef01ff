// kezno's own texts, as the command writes them (its messages on standard
// error without the line end): those the page tells outcomes by, and the
// one its stores make the program give when there is no room. Each is
// tested against the native program, which writes them from its own
// sources.
export const UNRECOGNIZED = 'Unrecognized Packit format';
export const HEADER_DAMAGED = 'File header CRC mismatch';
export const FORKS_DAMAGED = 'File data/rsrc CRC mismatch';
export const TREE_TOO_LARGE = 'Code tree too large';
// After "NAME: ", where NAME names a folder ("." or ".." under -d and -u).
export const IS_DIRECTORY = 'Is a directory';
// The whole message for an empty name under -d and -u.
export const NO_SUCH_FILE = 'No such file or directory';
// A file could not be written for want of room, after "NAME: ".
export const NO_SPACE = 'No space left on device';

// The end marker of a Packit archive, its last four bytes when it is whole.
export const END_MARKER = 'PEnd';
