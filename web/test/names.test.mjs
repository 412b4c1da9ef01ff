// The names the page gives, run in Node: the names in its .zip files by
// Windows' rules, from the table kezno.exe's unit tests read too, so that
// the page and kezno.exe name the files of an archive alike; and the base
// names and numbering of archives' folders.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { baseName, freeName, windowsName } from '../src/names.js';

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
