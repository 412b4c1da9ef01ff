// The info record of the default mode, the 128-byte file NAME.info that
// kezno writes beside an entry's forks, laid out like a MacBinary header:
//
//   offset  size  field
//   1       1     the name's length, 0 to 63
//   2       63    the name's bytes (Mac OS Roman), as archived
//   65      16    the Finder information: type (4), creator (4), flags
//                 high and low (2), place in its window (4), folder (2)
//   73      1     the flags' high byte (bits 8 to 15)
//   74      1     the flags' low byte (bits 0 to 7: the colour label)
//   83      4     the data fork's declared length
//   87      4     the resource fork's declared length
//   91      4     the creation date, seconds since 1904 on the Mac's clock
//   95      4     the modification date, likewise
//
// every number big-endian, the rest zero. Every reader and writer of the
// record goes through the names here.

export const INFO = {
    SIZE: 128,
    NAME_LENGTH: 1,
    NAME: 2,
    NAME_MAX: 63,
    FINDER: 65,
    FINDER_SIZE: 16,
    TYPE: 65,
    CREATOR: 69,
    FLAGS_HIGH: 73,
    FLAGS_LOW: 74,
    DATA_LENGTH: 83,
    RSRC_LENGTH: 87,
    CREATED: 91,
    MODIFIED: 95,
};

const u32 = (info, at) => new DataView(info.buffer, info.byteOffset, INFO.SIZE).getUint32(at, false);

// The Macintosh name's bytes.
export const infoName = (info) => info.subarray(INFO.NAME, INFO.NAME + info[INFO.NAME_LENGTH]);

// The 16 bytes of the Finder information (FInfo).
export const finderInfo = (info) => info.subarray(INFO.FINDER, INFO.FINDER + INFO.FINDER_SIZE);

// The creation and modification dates, seconds since 1904 (0 where the
// archive gave none).
export const infoCreated = (info) => u32(info, INFO.CREATED);
export const infoModified = (info) => u32(info, INFO.MODIFIED);
