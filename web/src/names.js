// Names the page gives: an archive's base name (its folder, its .zip), the
// numbering that keeps names apart, the rule that makes every name in a
// .zip safe to unpack, and the names of files in a .zip, made by the
// rules kezno.exe follows on Windows.

// An archive's name without its extension, or the whole name where nothing
// would be left.
export function baseName(fileName) {
    return fileName.replace(/\.[^.]*$/, '') || fileName;
}

// The numbered form of a name that is taken, as the page's folders take it:
// "name (2)", "name (3)" and so on.
export const inBrackets = (name, k) => `${name} (${k})`;

// `name`, or where `taken(name)` says it is taken (a promise where it must
// ask), its first numbered form that is free.
export async function freeName(name, taken) {
    let candidate = name;
    for (let k = 2; await taken(candidate); k++)
        candidate = inBrackets(name, k);
    return candidate;
}

// Names kept apart: the function returned gives each name it is handed
// back as it is, unless a name it gave before, or one of `taken`, is one
// with it by `key` (how the system at hand compares names); then the first
// `numbered(name, k)` for k = 2, 3 and so on that is free. Its count for
// each name goes on where it stopped, so that many equal names take no
// longer than as many others.
export function apart(key, numbered, taken = []) {
    const used = new Set(taken.map(key));
    const next = new Map();
    return (name) => {
        const wanted = key(name);
        let [n, nKey] = [name, wanted];
        if (used.has(wanted)) {
            let k = next.get(wanted) ?? 2;
            do {
                n = numbered(name, k++);
                nKey = key(n);
            } while (used.has(nKey));
            next.set(wanted, k);
        }
        used.add(nKey);
        return n;
    };
}

// A name as one part of a path in a .zip, which an extractor cannot take
// for anything but a name in its folder: a NUL made '_' (it would end the
// name in C), and a name that is empty, '.' or '..' (no name, the folder
// itself, the folder above) made '_' or '__', as Windows' rules make them.
// A name that is safe stays as it is.
export function zipSafeName(name) {
    const n = name.replaceAll('\0', '_');
    return n === '' || n === '.' ? '_' : n === '..' ? '__' : n;
}

// A path of a .zip, each of its parts between '/' made safe (a leading '/'
// begins with an empty part): the one rule every .zip the page makes goes
// through.
export const zipSafePath = (path) => path.split('/').map(zipSafeName).join('/');

const FORBIDDEN = /[<>:"\\|?*\/\u0000-\u001f]/g;
const DEVICE = /^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9]|CONIN\$|CONOUT\$)$/i;

// A name as kezno.exe writes it on Windows, from the name kezno writes
// elsewhere: each of < > : " \ | ? * and every control character becomes
// '_' (and '/', which no name kezno writes holds, but an archive's name
// may); then each dot or space at the end; then, where the part before the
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
