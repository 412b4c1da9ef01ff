// Names the page gives: an archive's base name (its folder, its .zip), the
// numbering that keeps two of them apart, and the names of files in a
// .zip, made by the rules kezno.exe follows on Windows.

// An archive's name without its extension, or the whole name where nothing
// would be left.
export function baseName(fileName) {
    return fileName.replace(/\.[^.]*$/, '') || fileName;
}

// `name`, or where `taken(name)` says it is taken, "name (2)", "name (3)"
// and so on: the first that is free.
export async function freeName(name, taken) {
    for (let n = 1; ; n++) {
        const candidate = n === 1 ? name : `${name} (${n})`;
        if (!(await taken(candidate)))
            return candidate;
    }
}

const FORBIDDEN = /[<>:"\\|?*\u0000-\u001f]/g;
const DEVICE = /^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9]|CONIN\$|CONOUT\$)$/i;

// A name as kezno.exe writes it on Windows, from the name kezno writes
// elsewhere: each of < > : " \ | ? * and every control character becomes
// '_'; then each dot or space at the end; then, where the part before the
// first dot is a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to
// LPT9, CONIN$, CONOUT$, in any case), its first character. Never longer.
export function windowsName(name) {
    let n = name.replace(FORBIDDEN, '_').replace(/[. ]+$/, (tail) => '_'.repeat(tail.length));
    if (DEVICE.test(n.split('.')[0]))
        n = `_${n.slice(1)}`;
    return n;
}

// One key for the names Windows takes for one file: its file systems fold
// case (the names here are ASCII).
export const windowsKey = (name) => name.toUpperCase();

// Whether a browser saving a file of this name may change it: browsers drop
// dots at the start of a name and turn characters that some systems forbid
// into '_', and a name that is all dots, or ends in a dot or a space, is
// changed too.
export function browserMayRename(name) {
    return /^\.|[<>:"\\|?*~\u0000-\u001f]|[. ]$/.test(name) || windowsName(name) !== name;
}
