// The model of one archive's run: what the person chose (the file, the
// mode) and the archive found in it (unwrap.js), how far it is, and once it is over what it gave: the listing, its
// outcome in words and of which kind (KIND), the files kept (kept.js) and
// what the page makes of them for their download (outputs.js), made when
// they are asked for. main.js builds it from the worker's messages;
// view.js draws it.
import { VolumeTooFull } from './hfs.js';
import { infoName } from './inforecord.js';
import { macBinaries } from './macbinary.js';
import { macRomanBytes } from './macroman.js';
import { LIMIT } from './messages.js';
import { baseName } from './names.js';
import { KIND, outcome } from './outcome.js';
import { byId, decodeName, guessScript } from './scripts.js';

export { KIND };
import { diskImage, infoRecords, macEntries, macZipEntries, zipEntries } from './outputs.js';


// A listing line as kezno shows it on a terminal: the name, then the type
// and creator of four characters each, then the two lengths. It shows
// each byte of a name as a character, a control as '?' and the others as
// Mac OS Roman reads them, so the name's bytes are those characters' (a
// control's '?'), which `bytes` keeps, to be read in the archive's script
// (`name` is as kezno showed it).
const LINE = /^name="(.*)", type=(.{4}), author=(.{4}), data=(-?\d+), rsrc=(-?\d+)$/u;

function parseListing(text) {
    const rows = [];
    for (const line of text.split('\n')) {
        const m = LINE.exec(line);
        if (m !== null)
            rows.push({ name: m[1], bytes: macRomanBytes(m[1]), type: m[2], creator: m[3], data: Number(m[4]), rsrc: Number(m[5]) });
    }
    return rows;
}

export class Run {
    // The run of `item` (unwrap.js's), found in `file`, in `mode` ('' for
    // the default, '-d', '-u', '-r'), `label` its label told apart from the
    // others' (two archives may have one name), `id` the name of its spool.
    // `name` is the archive's name, `size` its size.
    constructor(id, item, file, mode, label) {
        Object.assign(this, { id, item, file, mode, label, name: item.name, size: item.size });
        this.read = 0;
        this.rows = [];
        this.message = '';
        this.detail = '';
        this.outcome = null;
        this.files = [];
        this.infos = new Map();
        this.entries = []; // of the default mode, by entry
        this.image = null;
        this.bins = null;
        this.script = byId('roman'); // the script its names are read in (scripts.js)
        this.guessed = this.script;
    }

    // The names of the entries as the listing shows them, read in the
    // archive's script.
    names() {
        return this.rows.map((r) => decodeName(this.script, r.bytes).text);
    }

    // The names read in the script of id `id` from now on: what is made of
    // them is made again when asked for.
    chooseScript(id) {
        this.script = byId(id);
        this.image = null;
        this.bins = null;
    }

    // The end of the run: `result` as outcome() takes it, with the listing,
    // kezno's message and the files kept; what was opened to reach the
    // archive, and what it is where it is none, are the item's.
    end(result) {
        this.rows = parseListing(result.listing ?? '');
        this.script = this.guessed = guessScript(this.rows.map((r) => r.bytes));
        this.outcome = outcome({ ...result, rows: this.rows, wrappers: this.item.wrappers, words: this.item.words });
        // The program's words, where they explain: at a limit of the page's
        // own memory, kezno's "No space left on device" would mislead, and
        // is kept for a report.
        const limited = result.limit === LIMIT.budget || result.limit === LIMIT.kept;
        this.message = limited ? '' : result.message ?? '';
        this.detail = [result.detail, limited ? `kezno said: ${result.message}` : ''].filter(Boolean).join('\n');
        this.files = result.files ?? [];
        this.infos = infoRecords(this.files);
        this.entries = this.mode === '' ? macEntries(this.files, this.infos) : [];
    }

    // What a file is, where it cannot be trusted whole: one its store could
    // not keep whole, and those of the entry the run ended in, when that one
    // is damaged or was cut short (`f` a file, or a file made of an entry's:
    // what has entry and cut).
    suspectWords(f) {
        if (f.cut)
            return 'cut short';
        if (f.entry !== this.outcome.suspect)
            return '';
        return this.outcome.kind === KIND.damaged ? 'damaged' : 'not complete';
    }

    // A text file for a zip of the files of an archive that did not unpack
    // whole: what happened, and which files cannot be trusted, of which
    // entry.
    note() {
        if (this.outcome.kind === KIND.ok)
            return null;
        const suspect = this.files.filter((f) => this.suspectWords(f) !== '').map((f) => `  ${f.name} (${this.suspectWords(f)})`);
        // The entry by its name as the listing shows it, in the script chosen.
        const entry = this.names()[this.outcome.suspect - 1];
        const which = entry === undefined ? '' : ` (entry ${this.outcome.suspect}, “${entry}”)`;
        const text = [`${this.name}: ${this.outcome.text}`, '',
            ...(suspect.length > 0 ? [`These files are from the entry where the run ended${which}:`, ...suspect] : ['Every file here is complete.'])];
        return { name: 'About these files.txt', text: `${text.join('\r\n')}\r\n` };
    }

    // The plain .zip's entries, under `folder`.
    zipEntries(folder = '') {
        return zipEntries(this.files, this.infos, folder, this.note());
    }

    // The same for a Mac: the default mode's entries under their Macintosh
    // names, with their AppleDouble files; the other modes' files as they
    // are.
    macZipEntries(folder = '') {
        if (this.mode !== '')
            return this.zipEntries(folder);
        return macZipEntries(this.entries, this.infos, folder, this.note(), this.script);
    }

    // The name of the archive's folder in a zip of every archive: its base
    // name, and what befell it where it did not unpack whole.
    folderName() {
        const said = { [KIND.damaged]: ' (damaged)', [KIND.stopped]: ' (incomplete)' }[this.outcome?.kind] ?? '';
        return baseName(this.name) + said;
    }

    // The disk image of the default mode's entries (outputs.js), with how
    // many of their names it changed, or { error } where the volume cannot
    // hold them: its layout made once, its Blob when it is downloaded
    // (blob(readSlice)).
    diskImage() {
        if (this.image === null) {
            try {
                const image = diskImage(this.name, this.entries, this.script);
                const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
                const renamed = image.names.filter((n, i) => !same(n, infoName(this.entries[i].info))).length;
                this.image = { ...image, renamed };
            } catch (e) {
                if (!(e instanceof VolumeTooFull))
                    throw e;
                this.image = { error: e.message };
            }
        }
        return this.image;
    }

    // The MacBinary II files of the default mode's entries (macbinary.js).
    macBinaries() {
        this.bins ??= macBinaries(this.entries, this.script);
        return this.bins;
    }
}
