// What a run's end means for the files, in plain words, from kezno's exit
// status, its message and how many entries it listed.
//
// kezno stops at the first damage: every entry before the damaged one is
// complete and checked; of the damaged one, what was written before its
// check failed is kept.

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

// { ok, text }: ok when the archive was unpacked whole.
export function outcome({ status, message, entries, overBudget, budget }) {
    const before = (n) =>
        n === 0 ? 'there are no complete entries before it.'
            : n === 1 ? 'the files of entry 1 are complete.'
                : `the files of entries 1 to ${n} are complete.`;
    if (status === 0)
        return { ok: true, text: `Unpacked: ${plural(entries, 'entry', 'entries')}, every one checked and complete.` };
    if (overBudget)
        return {
            ok: false,
            text: `Stopped in entry ${entries}: its files would need more than the ${Math.round(budget / 2 ** 20)} MiB ` +
                'of memory this page may use. A damaged length can make an entry claim up to 2 GiB for each fork, ' +
                `so the archive is probably damaged there; ${before(entries - 1)} The files written so far can be ` +
                'downloaded, the last one cut short.',
        };
    switch (message) {
    case 'Unrecognized Packit format':
        if (entries === 0)
            return { ok: false, text: 'This is not a Packit archive, or its very start is damaged: nothing in it could be unpacked.' };
        return {
            ok: false,
            text: `The archive is damaged or cut short after entry ${entries}: where another entry or the end of ` +
                `the archive should come, there is something else; ${before(entries)}`,
        };
    case 'File header CRC mismatch':
        return {
            ok: false,
            text: `The archive is damaged in entry ${entries}: its header (its name, type, creator and lengths) ` +
                `fails its check, so what the table shows for it may be wrong, and none of its forks were written; ` +
                before(entries - 1),
        };
    case 'File data/rsrc CRC mismatch':
        return {
            ok: false,
            text: `The archive is damaged in entry ${entries}: its forks fail their check. They were written as ` +
                `read and hold wrong bytes somewhere; ${before(entries - 1)}`,
        };
    case 'Code tree too large':
        // The tree comes before the entry's header, so the entry is not listed.
        return {
            ok: false,
            text: `The archive is damaged in entry ${entries + 1}: its Huffman code tree is not a valid one; ${before(entries)}`,
        };
    default:
        return { ok: false, text: `kezno stopped in entry ${entries} with this message; ${before(Math.max(entries - 1, 0))}` };
    }
}
