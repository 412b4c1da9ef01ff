// kezno's own messages that the page recognises, as the command writes them
// on standard error without the line end. Each is tested against the
// program, which writes them from its own sources.
export const UNRECOGNIZED = 'Unrecognized Packit format';
export const HEADER_DAMAGED = 'File header CRC mismatch';
export const FORKS_DAMAGED = 'File data/rsrc CRC mismatch';
export const TREE_TOO_LARGE = 'Code tree too large';
// A file could not be written for want of room, after "NAME: ".
export const NO_SPACE = 'No space left on device';

// The end marker of a Packit archive, its last four bytes when it is whole.
export const END_MARKER = 'PEnd';
