// The names the page gives, run in Node: the names in its .zip files by
// Windows' rules, from the table kezno.exe's unit tests read too, so that
// the page and kezno.exe name the files of an archive alike; every path of
// a .zip made safe to unpack; names for a Mac; the base names and numbering
// of archives' folders, and names kept apart in time that grows with their
// number alone.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { fromMacRoman, toMacRoman } from '../src/macroman.js';
import { macOSName } from '../src/outputs.js';
import { apart, baseName, freeName, inBrackets, windowsName, zipSafePath } from '../src/names.js';

const unescape = (s) => s.replace(/\\(.)/g, (_, c) => (c === 't' ? '\t' : c));

test('names in a zip follow Windows\' rules as kezno.exe does', () => {
    const table = readFileSync(new URL('../../tests/windows_names.txt', import.meta.url), 'utf8');
    let cases = 0;
    for (const line of table.split('\n')) {
        if (line === '' || line.startsWith('#'))
            continue;
        const [name, want] = line.split('\t').map(unescape);
        assert.equal(windowsName(name), want, JSON.stringify(name));
        cases++;
    }
    assert.ok(cases > 30, `${cases} cases read`);
});

test('an archive\'s folder: its name without the extension, numbered where taken', async () => {
    assert.equal(baseName('Disk 1.pit'), 'Disk 1');
    assert.equal(baseName('archive.tar.pit'), 'archive.tar');
    assert.equal(baseName('.pit'), '.pit');
    assert.equal(baseName('README'), 'README');
    const taken = new Set(['Disk 1', 'Disk 1 (2)']);
    assert.equal(await freeName('Disk 1', (n) => taken.has(n)), 'Disk 1 (3)');
    assert.equal(await freeName('Other', async (n) => taken.has(n)), 'Other');
});

test('every path in a zip is one an extractor keeps in its folder', () => {
    for (const [path, safe] of [
        ['../Read Me', '__/Read Me'], // an archive named ..pit
        ['./Read Me', '_/Read Me'], // ...pit
        ['__MACOSX/../._Icon', '__MACOSX/__/._Icon'],
        ['/x/Read_Me.data', '_/x/Read_Me.data'], // a leading '/'
        ['a//b', 'a/_/b'],
        ['..', '__'],
        ['a\0b/c\0', 'a_b/c_'],
        // Names that are names: as they are.
        ['...', '...'],
        ['.../..data', '.../..data'],
        ['._Icon', '._Icon'],
        ['Disk 1: Notes/Read Me', 'Disk 1: Notes/Read Me'],
    ]) {
        assert.equal(zipSafePath(path), safe, JSON.stringify(path));
        assert.equal(zipSafePath(safe), safe, `${JSON.stringify(safe)} stays as it is`);
    }
});

test('names for a Mac: none macOS takes for a folder or for the sidecar of another file', () => {
    const roman = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
    for (const [name, onMac] of [['.', '_'], ['..', '__'], ['', '_'], ['._Icon', '__Icon'], ['._', '__'],
        ['...', '...'], ['.x', '.x'], ['a/b', 'a:b'], ['a:b', 'a_b'], ['a\0b', 'a_b'], ['Caf\x8e', 'Café']])
        assert.equal(macOSName(roman(name)), onMac, JSON.stringify(name));
});

test('names kept apart, numbered, in time that grows with their number alone', () => {
    let compared = 0;
    const key = (n) => {
        compared++;
        return n.toUpperCase();
    };
    const free = apart(key, inBrackets, ['Taken']);
    const names = Array.from({ length: 20000 }, () => free('Same'));
    assert.equal(names[0], 'Same');
    assert.equal(names[1], 'Same (2)');
    assert.equal(names.at(-1), 'Same (20000)');
    assert.equal(new Set(names).size, names.length);
    assert.ok(compared < 3 * names.length, `${compared} keys for ${names.length} names`);
    // One taken before, by another name or as a number, is passed over.
    assert.equal(free('taken'), 'taken (2)');
    assert.equal(free('Same (20001)'), 'Same (20001)');
    assert.equal(free('SAME'), 'SAME (20002)');
});

test('Mac OS Roman as the table kezno\'s listing is tested by too, every byte both ways', () => {
    const table = readFileSync(new URL('../../tests/mac_roman.txt', import.meta.url), 'utf8');
    const rows = table.split('\n').filter((l) => l !== '' && !l.startsWith('#')).map((l) => l.split('\t'));
    assert.equal(rows.length, 128);
    for (const [byte, point] of rows) {
        const b = parseInt(byte, 16);
        const ch = String.fromCodePoint(parseInt(point.slice(2), 16));
        assert.equal(fromMacRoman(Uint8Array.of(b)), ch, byte);
        assert.equal(toMacRoman(ch), b, point);
    }
    for (let b = 0; b < 0x80; b++)
        assert.equal(fromMacRoman(Uint8Array.of(b)), String.fromCharCode(b));
});
