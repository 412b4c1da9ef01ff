// What a run's end means for the files, in plain words: from kezno's exit
// status and message and what it listed, or from what stopped the page
// from running it to its end.
//
// kezno stops at the first damage: every entry before the damaged one is
// complete and checked; of the damaged one, what was written before its
// check failed is kept. A run can also stop short of the end of a sound
// archive: at a limit of the page's (its memory budget, the browser's
// storage), or at a name that cannot be a file in the mode chosen. Those
// are told apart from damage, with advice this browser can follow.
import { FAILURE, LIMIT } from './messages.js';
import * as texts from './texts.js';

// The kinds of outcome: unpacked whole; damaged (or cut short); stopped
// short of the end of what looks like a sound archive; a file of another
// kind than a Packit archive, named.
export const KIND = { ok: 'ok', damaged: 'damaged', stopped: 'stopped', foreign: 'foreign' };

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
const mib = (bytes) => `${Math.round(bytes / 2 ** 20)} MiB`;
const gib = (bytes) => (bytes >= 2 ** 30 ? `${(bytes / 2 ** 30).toFixed(2)} GiB` : mib(bytes));

const before = (n) =>
    n <= 0 ? 'there are no complete entries before it.'
        : n === 1 ? 'the files of entry 1 are complete.'
            : `the files of entries 1 to ${n} are complete.`;
// The same as a sentence of its own.
const Before = (n) => before(n).replace(/^./, (c) => c.toUpperCase());

// Said of an archive whose run failed and that does not end with the end
// marker.
const CUT_SHORT =
    'It does not end with the end marker of a Packit archive either, so it looks cut short, for example by a ' +
    'download that did not finish: a whole copy may unpack.';

// A Huffman-coded byte takes at least one bit, so an archive holds at least
// an eighth of the bytes its entries declare. One that declares more than
// eight times its size cannot hold them: a damaged length says so.
function declaresTooMuch(rows, size) {
    const declared = rows.reduce((n, r) => n + Math.max(r.data, 0) + Math.max(r.rsrc, 0), 0);
    return declared / 8 > size;
}

// What a person can do, in this browser, about a limit on keeping files.
// `can`: { folder (a folder can be chosen), disk (this page could keep
// files on disk), memoryAsked (#store=memory), budgetAsked (#budget=) }.
function keepAdvice(can) {
    if (can.memoryAsked && can.disk)
        return 'Open the page without #store=memory in its address: it then keeps the files on this device\'s disk, where no such budget applies.';
    if (can.folder)
        return 'Choose “Write them into a folder instead” above: files written into a folder take no memory.';
    if (can.budgetAsked)
        return 'Open the page without #budget= in its address for the budget it takes by itself.';
    return 'This browser gives the page no place on disk for the files, so for an archive this large use the kezno ' +
        'command, or open the page in Chromium or Firefox, which keep the files on disk.';
}

// What was opened to reach the archive, in a sentence (or two, where a
// wrapper was damaged), or '': `wrappers` as unwrap.js has them, with what
// reading through them found at the end, `unwrapped` (messages.js's
// payloadEnd), or null where they were not read to their end.
export function openedWords(wrappers, unwrapped) {
    if (wrappers.length === 0)
        return '';
    let damaged = false;
    let wrong = false;
    const parts = wrappers.map((w) => {
        const checks = [...w.checks, ...(unwrapped?.checks ?? []).filter((c) => c.what === w.said)];
        const damage = w.damage ?? (unwrapped?.damage?.what === w.said ? unwrapped.damage.message : null);
        const bad = checks.filter((c) => c.good === false).map((c) => c.check);
        if (damage !== null) {
            damaged = true;
            return `${w.said}, which ${damage}`;
        }
        if (bad.length > 0) {
            wrong = true;
            return `${w.said}, whose ${bad.join(' and ')} ${bad.length === 1 ? 'is' : 'are'} wrong`;
        }
        if (checks.length > 0 && checks.every((c) => c.good === true))
            return `${w.said}, ${checks.length === 1 ? checks[0].check : 'checks'} good`;
        return w.said;
    });
    const then = damaged ? ' It looks cut short or damaged, for example by a download that did not finish: a whole copy may unpack.'
        : wrong ? ' What it holds was unpacked all the same, and the archive\'s own CRCs judge each entry.' : '';
    return `Opened ${parts.join('; in it, ')}.${then}`;
}

// Whether what wraps the archive ended before it did.
const wrapperDamaged = (wrappers, unwrapped) => wrappers.some((w) => w.damage !== null) || Boolean(unwrapped?.damage);

// { kind, text, suspect } of a run, where `suspect` is the number of the
// entry whose files cannot be trusted whole (damaged, or cut short), or 0.
// `run` is what the worker said at the end: { status, message, rows,
// limit } after the program ended, or { failure, rows } when it could not
// run to its end (failure: one of FAILURE). `size` is the archive's size,
// `budget` the memory budget, `cutShort` whether the archive begins as a
// Packit archive and lacks its end marker, `can` what this browser offers
// instead (see keepAdvice). `wrappers` and `unwrapped` are what was opened
// to reach the archive (see openedWords), told first, and `wrapped` whether
// it is read through them (not where it lies in the file); `words`, for a
// file that is no archive, what it is.
export function outcome(run) {
    if (run.words)
        return { kind: KIND.foreign, text: run.words, suspect: 0 };
    const wrappers = run.wrappers ?? [];
    const said = outcomeOfRun({ ...run, cutShort: run.cutShort && !wrapperDamaged(wrappers, run.unwrapped) });
    const text = [openedWords(wrappers, run.unwrapped), said.text, sharedWords(run.files ?? [])].filter(Boolean).join(' ');
    return { ...said, text };
}

// A file's name without the suffix kezno gives the files of the default
// mode and of -r.
const withoutSuffix = (name) => name.replace(/\.(info|data|rsrc)$/u, '');

const listed = (items) => (items.length === 1 ? items[0] : `${items.slice(0, -1).join(', ')} and ${items.at(-1)}`);

// Entries whose names make one file name of kezno's, which the worker's
// folder kept apart (a file with `asked`: moved aside for a later entry),
// in words, or '': which entries they are and what each is called.
export function sharedWords(files) {
    const entryOf = new Map(files.map((f) => [f.name, f.entry]));
    const groups = new Map(); // the name asked for -> { last: entry, apart: Map(entry -> name) }
    for (const f of files) {
        if (f.asked === null || f.asked === undefined)
            continue;
        const asked = withoutSuffix(f.asked);
        if (!groups.has(asked))
            groups.set(asked, { last: entryOf.get(f.asked), apart: new Map() });
        groups.get(asked).apart.set(f.entry, withoutSuffix(f.name));
    }
    return [...groups].map(([asked, { last, apart }]) => {
        const entries = [...apart.keys(), last].sort((a, b) => a - b);
        const named = [...apart].map(([e, n]) => `entry ${e}'s as “${n}”`);
        const shown = named.length > 4 ? [...named.slice(0, 3), `${named.length - 3} more numbered in turn`] : named;
        const which = entries.length > 4 ? `${entries.length} entries, ${entries[0]} to ${entries.at(-1)},` : `Entries ${listed(entries)}`;
        return `${which} make the same file name, “${asked}”: the kezno command keeps only the files of the last ` +
            `(entry ${last}); this page keeps each entry's, ${listed(shown)}.`;
    }).join(' ');
}

function outcomeOfRun({ status, message, rows = [], limit = null, failure, detail = '', budget, size, cutShort, can = {}, wrapped }) {
    const entries = rows.length;
    const damaged = (text, suspect = entries) => ({ kind: KIND.damaged, text: cutShort ? `${text} ${CUT_SHORT}` : text, suspect });
    const stopped = (text, suspect = entries) => ({ kind: KIND.stopped, text, suspect });
    if (size === 0)
        return damaged('This file is empty: it holds no bytes at all, so there is nothing to unpack.', 0);
    if (failure !== undefined)
        return failed(failure, entries, size, budget, detail, wrapped);
    if (limit === LIMIT.budget || limit === LIMIT.kept) {
        if (declaresTooMuch(rows, size))
            return damaged(
                `Stopped in entry ${entries}: its files would need more than the ${mib(budget)} of memory this page may ` +
                `use for one archive, and more than the archive could hold. A damaged length can make an entry claim up ` +
                `to 2 GiB for each fork, so the archive is probably damaged there; ${before(entries - 1)} The files ` +
                'written so far can be downloaded, the last one cut short.');
        if (limit === LIMIT.budget)
            return stopped(
                `Stopped in entry ${entries}: the files of this archive need more than the ${mib(budget)} of memory ` +
                `this page may use for one archive. The archive itself looks sound; ${before(entries - 1)} The ` +
                `files written so far can be downloaded, the last one cut short. ${keepAdvice(can)}`);
        return stopped(
            `Stopped in entry ${entries}: the browser would keep no more of this archive's files in memory (it ` +
            'keeps only so much for all pages, and the results of other archives count too). The archive itself ' +
            'looks sound. The files written so far can be downloaded; those the browser did not keep whole are ' +
            'marked as cut short. Clear the results of other archives and try again (Chromium keeps less in its first ' +
            `seconds), or: ${keepAdvice(can)}`);
    }
    if (limit === LIMIT.quota)
        return stopped(
            `Stopped in entry ${entries}: the storage this browser gives the page is full. ${Before(entries - 1)} ` +
            'The files written so far can be downloaded, the last one cut short. Clear the results of other ' +
            'archives, or free space on the device, and try again.');
    if (status === 0)
        return { kind: KIND.ok, text: `Unpacked: ${plural(entries, 'entry', 'entries')}, every one checked and complete.`, suspect: 0 };
    const name = rows.at(-1)?.name ?? '';
    switch (message.endsWith(`: ${texts.IS_DIRECTORY}`) ? texts.IS_DIRECTORY : message) {
    case texts.UNRECOGNIZED:
        if (entries === 0)
            return damaged('This is not a Packit archive, or its very start is damaged: nothing in it could be unpacked.', 0);
        return damaged(
            `The archive is damaged or cut short after entry ${entries}: where another entry or the end of the ` +
            `archive should come, there is something else; ${before(entries)}`, 0);
    case texts.HEADER_DAMAGED:
        return damaged(
            `The archive is damaged in entry ${entries}: its header (its name, type, creator and lengths) fails ` +
            `its check, so what the table shows for it may be wrong, and none of its forks were written; ${before(entries - 1)}`);
    case texts.FORKS_DAMAGED:
        return damaged(
            `The archive is damaged in entry ${entries}: its forks fail their check. They were written as read and ` +
            `hold wrong bytes somewhere; ${before(entries - 1)}`);
    case texts.TREE_TOO_LARGE:
        // The tree comes before the entry's header, so the entry is not listed.
        return damaged(`The archive is damaged in entry ${entries + 1}: its Huffman code tree is not a valid one; ${before(entries)}`, 0);
    case texts.IS_DIRECTORY:
    case texts.NO_SUCH_FILE:
        return stopped(
            `Stopped in entry ${entries}: its name, ${name === '' ? 'an empty one' : `“${name}”`}, cannot be the name ` +
            'of a file that holds a fork alone, as it names a folder or none at all. Extract everything, with Finder ' +
            `information, where its files take the name with .info, .data and .rsrc after it; ${before(entries - 1)}`, 0);
    default:
        return damaged(`kezno stopped in entry ${entries} with the message below; ${before(Math.max(entries - 1, 0))}`);
    }
}

// What an exception says when the browser would give no more memory.
const NO_MEMORY = /allocation failed|out of memory/i;

function failed(failure, entries, size, budget, detail, wrapped) {
    const kept = entries > 0 ? ` What it unpacked before (${plural(entries, 'entry', 'entries')} listed) is kept below.` : '';
    const stopped = (text, suspect = entries) => ({ kind: KIND.stopped, text, suspect });
    switch (failure) {
    case FAILURE.read:
        return stopped('The archive could not be read to its end: the file was changed, moved or removed since it was ' +
            'chosen, or the disk it is on is gone. Choose it again.' + kept);
    case FAILURE.wrapper:
        return { kind: KIND.damaged, text: `kezno could not read the archive to its end, as what wraps it ended first.${kept}`, suspect: entries };
    case FAILURE.stalled:
        return stopped('The browser stopped giving the page the archive\'s bytes: a read brought nothing for half a ' +
            'minute. Choose it again.' + kept);
    case FAILURE.storage:
        return stopped('The page could not open the storage for this archive\'s files. Try again; if it fails again, ' +
            'reload the page, which then keeps the files in memory.', 0);
    case FAILURE.stopped:
        return stopped('Stopped, as you asked. Nothing of this archive was kept; the archives after it go on.', 0);
    case FAILURE.silent:
        return stopped('The page\'s worker stopped answering while it unpacked this archive: it said nothing for half ' +
            'a minute, nor answered when the page asked. A new one takes the archives after it; this one can be tried ' +
            'again.');
    case FAILURE.tooLarge:
        return stopped(`Not unpacked: ${wrapped ? 'this browser lets the page take an archive out of what wraps it' : 'opened from disk, this browser lets the page read an archive'} ` +
            `only by reading it into memory whole first, and this one (${gib(size)}) is larger than the ${gib(budget)} of memory the page ` +
            'may use. Its files would take as much again, or more, which this browser does not give the page however ' +
            `it is opened: use the kezno command${wrapped ? ' on the archive taken out (the user\'s guide shows how)' : ''}, ` +
            'or open the page in Chromium or Firefox, which keep the files on disk.', 0);
    default:
        if (NO_MEMORY.test(detail))
            return stopped('The browser gave the page no more memory while it unpacked this archive. Close other tabs ' +
                'or clear the results of other archives, and try again.' + kept);
        return stopped('The page could not run kezno to the end of this archive: something in the page failed, not the ' +
            'archive, as far as it can tell. The archives after it go on; the details below are for a report.' + kept);
    }
}
