// What a run's end means for the files, in plain words: from kezno's exit
// status and message and how many entries it listed, or from what stopped
// the page from running it to its end.
//
// kezno stops at the first damage: every entry before the damaged one is
// complete and checked; of the damaged one, what was written before its
// check failed is kept.
import * as texts from './texts.js';

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
const mib = (bytes) => `${Math.round(bytes / 2 ** 20)} MiB`;

const before = (n) =>
    n <= 0 ? 'there are no complete entries before it.'
        : n === 1 ? 'the files of entry 1 are complete.'
            : `the files of entries 1 to ${n} are complete.`;

// Said of an archive whose run failed and that does not end with the end
// marker.
const CUT_SHORT =
    'It does not end with the end marker of a Packit archive either, so it looks cut short, for example by a ' +
    'download that did not finish: a whole copy may unpack.';

// { ok, text }: ok when the archive was unpacked whole. `run` is what the
// worker said at the end: { status, message, entries, limit } after the
// program ended, or { failure, entries } when it could not run to its end
// (failure: 'read', 'storage', 'program', 'worker', 'silent', 'stopped').
// `size` is the archive's size, `budget` the memory budget, `cutShort`
// whether the archive lacks its end marker.
export function outcome({ status, message, entries, limit, failure, budget, size, cutShort }) {
    const damaged = (text) => ({ ok: false, text: cutShort ? `${text} ${CUT_SHORT}` : text });
    if (size === 0)
        return { ok: false, text: 'This file is empty: it holds no bytes at all, so there is nothing to unpack.' };
    if (failure !== undefined)
        return { ok: false, text: failed(failure, entries) };
    if (status === 0)
        return { ok: true, text: `Unpacked: ${plural(entries, 'entry', 'entries')}, every one checked and complete.` };
    if (limit === 'budget')
        return damaged(
            `Stopped in entry ${entries}: its files would need more than the ${mib(budget)} of memory this page may ` +
            'use for one archive. A damaged length can make an entry claim up to 2 GiB for each fork, so the archive ' +
            `is probably damaged there; ${before(entries - 1)} The files written so far can be downloaded, the last ` +
            'one cut short. Where the page keeps files on disk instead (see above), the budget does not apply.');
    if (limit === 'quota')
        return damaged(
            `Stopped in entry ${entries}: the storage this browser gives the page is full. ${before(entries - 1)} ` +
            'The files written so far can be downloaded, the last one cut short. Clear the results of other ' +
            'archives, or free space on the device, and try again.');
    switch (message) {
    case texts.UNRECOGNIZED:
        if (entries === 0)
            return { ok: false, text: 'This is not a Packit archive, or its very start is damaged: nothing in it could be unpacked.' };
        return damaged(
            `The archive is damaged or cut short after entry ${entries}: where another entry or the end of the ` +
            `archive should come, there is something else; ${before(entries)}`);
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
        return damaged(`The archive is damaged in entry ${entries + 1}: its Huffman code tree is not a valid one; ${before(entries)}`);
    default:
        return damaged(`kezno stopped in entry ${entries} with the message below; ${before(Math.max(entries - 1, 0))}`);
    }
}

function failed(failure, entries) {
    const kept = entries > 0 ? ` What it unpacked before (${plural(entries, 'entry', 'entries')} listed) is kept below.` : '';
    switch (failure) {
    case 'read':
        return 'The archive could not be read to its end: the file was changed, moved or removed since it was ' +
            'chosen, or the disk it is on is gone. Choose it again.' + kept;
    case 'storage':
        return 'The page could not open the storage for this archive\'s files. Try again; if it fails again, ' +
            'reload the page, which then keeps the files in memory.';
    case 'stopped':
        return 'Stopped, as you asked. Nothing of this archive was kept; the archives after it go on.';
    case 'silent':
        return 'The page\'s worker stopped answering while it unpacked this archive (the browser may have ended ' +
            'it for want of memory). A new one takes the archives after it; this one can be tried again.';
    default:
        return 'The page could not run kezno to the end of this archive: something in the page failed, not the ' +
            'archive, as far as it can tell. The archives after it go on; the details below are for a report.' + kept;
    }
}
