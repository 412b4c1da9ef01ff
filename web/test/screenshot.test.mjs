// The README's screenshot shows the page as its view code draws it now:
// it was taken of that code (see screenshot.mjs), or is taken again by
//
//   KEZNO_ENGINE=chromium KEZNO_SCREENSHOT=doc/page.png ... node --test web/test/page.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { stampOf, viewDigest } from './screenshot.mjs';

const PNG = new URL('../../doc/page.png', import.meta.url);

test('the README\'s screenshot was taken of the page\'s view code as it is, and is a whole PNG', () => {
    assert.equal(stampOf(readFileSync(PNG)), viewDigest(), 'doc/page.png is older than the page\'s view code: take it again');
    // Every chunk's CRC right, as an outside reader finds them.
    const bad = execFileSync('python3', ['-c', `
import struct, sys, zlib
b = open(sys.argv[1], 'rb').read()
assert b[:8] == b'\\x89PNG\\r\\n\\x1a\\n'
at, bad = 8, []
while at < len(b):
    n, = struct.unpack('>I', b[at:at + 4])
    if zlib.crc32(b[at + 4:at + 8 + n]) != struct.unpack('>I', b[at + 8 + n:at + 12 + n])[0]:
        bad.append(b[at + 4:at + 8].decode())
    at += 12 + n
print(' '.join(bad))`, PNG.pathname], { encoding: 'utf8' }).trim();
    assert.equal(bad, '', 'chunks with a wrong CRC');
});
