// An archive as people find it, made by the writers people had, for the
// tests of what the page opens: BinHex 4.0 and MacBinary II by hfsutils
// (hcopy -b, -m) and BinHex by Perl's Convert::BinHex, .zips by Info-ZIP's
// zip and Python's zipfile, gzip, tar, 7-Zip and an HFS volume by their
// own tools; AppleSingle, which none of Debian's tools writes, by the
// test's own writer below. Each is written into a folder, with the
// damaged copies the tests need and the formats the page names.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const run = (cmd, args, opts = {}) => execFileSync(cmd, args, { stdio: 'pipe', ...opts });

// A file given hfsutils' HFS volume and copied back out of it by hcopy -b
// and -m, as a Mac file with `type` and `creator`: { hqx, bin }, written
// into `dir` as NAME.hqx and NAME.bin.
function hfsCopies(dir, file, name, type = 'PIT ', creator = 'PIT ') {
    const home = path.join(dir, `.hfs-${name}`);
    mkdirSync(home, { recursive: true });
    const env = { ...process.env, HOME: home };
    const vol = path.join(home, 'vol.dsk');
    writeFileSync(vol, Buffer.alloc(1600 * 1024));
    run('hformat', ['-l', 'Wrap', vol], { env });
    run('hcopy', ['-r', file, `:${name}`], { env });
    run('hattrib', ['-t', type, '-c', creator, `:${name}`], { env });
    const hqx = path.join(dir, `${name}.hqx`);
    const bin = path.join(dir, `${name}.bin`);
    run('hcopy', ['-b', `:${name}`, hqx], { env });
    run('hcopy', ['-m', `:${name}`, bin], { env });
    run('humount', [], { env });
    return { hqx, bin };
}

// BinHex's text laid out again: every line of code `width` characters
// long, lines ended by `eol`, after `before` (a mail's headers, say).
function rewrapped(text, { width, eol, before = '' }) {
    const s = text.toString('latin1');
    const at = s.indexOf(':');
    const code = s.slice(at, s.lastIndexOf(':') + 1).replace(/\s+/g, '');
    const lines = [];
    for (let i = 0; i < code.length; i += width)
        lines.push(code.slice(i, i + width));
    return Buffer.from(`${before}${s.slice(0, at).trimEnd().split(/\r?\n/).join(eol)}${eol}${lines.join(eol)}${eol}`, 'latin1');
}

// An AppleSingle file (RFC 1740, version 2) of `data` named `name`: its
// real name and data fork entries, and an empty resource fork.
export function appleSingle(name, data) {
    const nameBytes = Buffer.from(name, 'latin1');
    const entries = [[3, nameBytes], [1, data], [2, Buffer.alloc(0)]];
    const head = Buffer.alloc(26 + 12 * entries.length);
    head.writeUInt32BE(0x00051600, 0);
    head.writeUInt32BE(0x00020000, 4);
    head.writeUInt16BE(entries.length, 24);
    let at = head.length;
    entries.forEach(([id, bytes], i) => {
        head.writeUInt32BE(id, 26 + 12 * i);
        head.writeUInt32BE(at, 30 + 12 * i);
        head.writeUInt32BE(bytes.length, 34 + 12 * i);
        at += bytes.length;
    });
    return Buffer.concat([head, ...entries.map(([, b]) => b)]);
}

// A zip written by Python's zipfile: `members` [[name, bytes]], each
// stored or deflated (`method`), with ZIP64 records where `zip64`.
function pythonZip(file, members, { method = 'deflated', zip64 = false } = {}) {
    const script = `import json, sys, zipfile
plan = json.load(sys.stdin)
m = zipfile.ZIP_DEFLATED if plan['method'] == 'deflated' else zipfile.ZIP_STORED
with zipfile.ZipFile(plan['file'], 'w', m) as z:
    for name, path in plan['members']:
        with open(path, 'rb') as f, z.open(name, 'w', force_zip64=plan['zip64']) as out:
            while chunk := f.read(1 << 20):
                out.write(chunk)
`;
    run('python3', ['-c', script], { input: JSON.stringify({ file, members, method, zip64 }) });
}

// A zip past 4 GiB written by Python's zipfile, `file`: 4 GiB and a byte of
// zeros stored first, then `sample` deflated, whose offset only ZIP64's
// records can hold. The zeros are left as holes: zipfile writes through a
// file that seeks past a block of zeros rather than write it.
export function zip64Past4GiB(file, sample) {
    const script = `import sys, zipfile
class Holes:
    def __init__(self, f):
        self.f = f
    def write(self, b):
        b = bytes(b)
        if b.count(0) == len(b):
            self.f.seek(len(b), 1)
        else:
            self.f.write(b)
        return len(b)
    def tell(self):
        return self.f.tell()
    def seek(self, *a):
        return self.f.seek(*a)
    def flush(self):
        self.f.flush()
    def seekable(self):
        return True
with open(sys.argv[1], 'wb') as f:
    h = Holes(f)
    with zipfile.ZipFile(h, 'w') as z:
        with z.open('zeros.bin', 'w', force_zip64=True) as out:
            block = bytes(1 << 22)
            for _ in range(1 << 10):
                out.write(block)
            out.write(bytes(1))
        z.write(sys.argv[2], 'after/sample.pit', zipfile.ZIP_DEFLATED)
    f.truncate(h.tell())
`;
    run('python3', ['-c', script, file, sample]);
}

// A byte of `buf` at `at` changed to another of BinHex's characters.
function flipped(buf, at) {
    const out = Buffer.from(buf);
    out[at] = out[at] === 0x21 ? 0x22 : 0x21;
    return out;
}

// The formats the page does not read, each from its first bytes, where no
// tool of Debian's writes it: the rule each is told by.
const FOREIGN_BYTES = {
    'stuffit.sit': () => Buffer.concat([Buffer.from('SIT!'), Buffer.from([0, 1, 0, 0, 0x10, 0]), Buffer.from('rLau'), Buffer.alloc(100)]),
    'stuffit5.sit': () => Buffer.concat([Buffer.from('StuffIt (c)1997-2002 Aladdin Systems, Inc.'), Buffer.alloc(100)]),
    'compact.cpt': () => Buffer.concat([Buffer.from([1, 1, 0, 0, 0, 8]), Buffer.alloc(100)]),
    'doubler.dd': () => Buffer.concat([Buffer.from([0xab, 0xcd, 0, 0x54]), Buffer.alloc(100)]),
    'diskcopy.image': () => {
        const b = Buffer.alloc(84 + 512);
        b[0] = 5;
        b.write('Disk1', 1, 'latin1');
        b.writeUInt32BE(819200, 64);
        b.writeUInt16BE(0x0100, 82);
        return b;
    },
    'plus.hfsx': () => {
        const b = Buffer.alloc(2048);
        b.write('H+', 1024, 'latin1');
        b.writeUInt16BE(4, 1026);
        return b;
    },
};

// What the page says of each of the formats above it does not read, by
// the file wrapSample writes: [file, words].
const ONLY = 'This page reads Packit archives only.';
const DISK = `${ONLY} If the archive is a file on this disk, copy it out of the image first (on Linux, hfsutils' hcopy does), and open that.`;
const OTHER = `${ONLY} If a Packit archive is in it, take it out first with a program for this format, and open that.`;
const OTHER_TYPE = `which holds no Packit archive, but a file of type “TEXT” and creator “ttxt”. ${ONLY}`;
export const NAMED = [
    ['stuffit.sit', `This is a StuffIt archive. ${ONLY}`],
    ['stuffit5.sit', `This is a StuffIt archive. ${ONLY}`],
    ['compact.cpt', `This is a Compact Pro archive. ${ONLY}`],
    ['doubler.dd', `This is a DiskDoubler file. ${ONLY}`],
    ['diskcopy.image', `This is a DiskCopy 4.2 disk image. ${DISK}`],
    ['volume.dsk', `This is an HFS volume (a disk image). ${DISK}`],
    ['plus.hfsx', `This is an HFS+ volume (a disk image). ${DISK}`],
    ['sample.pit.gz', `This is a gzip file. ${OTHER}`],
    ['sample.tar', `This is a tar archive. ${OTHER}`],
    ['sample.7z', `This is a 7-Zip archive. ${OTHER}`],
    ['text.zip', `This is a .zip that holds no Packit archive (its one file is none, nor wraps one). ${ONLY}`],
    ['text.hqx', `This is BinHex 4.0 of “Read Me”, ${OTHER_TYPE}`],
    ['text.bin', `This is MacBinary II of “Read Me”, ${OTHER_TYPE}`],
];

// The sample `sample` as it is found, and what the tests set against it,
// written into `dir`: { NAME: path }.
export function wrapSample(dir, sample) {
    mkdirSync(dir, { recursive: true });
    const f = {};
    const put = (name, bytes) => {
        f[name] = path.join(dir, name);
        writeFileSync(f[name], bytes);
    };
    const work = path.join(dir, '.work');
    mkdirSync(work, { recursive: true });
    const pit = path.join(work, 'sample.pit');
    copyFileSync(sample, pit);

    const { hqx, bin } = hfsCopies(work, pit, 'sample.pit');
    put('sample.pit.hqx', readFileSync(hqx));
    put('sample.pit.bin', readFileSync(bin));
    put('sample.as', appleSingle('sample.pit', readFileSync(sample)));
    const text = readFileSync(hqx);
    put('mail.hqx', rewrapped(text, {
        width: 76, eol: '\r\n',
        before: 'From: someone@example.org\r\nSubject: sample.pit\r\nContent-Type: application/mac-binhex40\r\n\r\n',
    }));
    put('narrow.hqx', rewrapped(text, { width: 1, eol: '\n' }));
    put('perl.hqx', run('perl', ['-MConvert::BinHex', '-e',
        '$h = Convert::BinHex->new; $h->filename("sample.pit"); $h->type("PIT "); $h->creator("PIT "); ' +
        '$h->data(Path => $ARGV[0]); $h->resource(Data => ""); $h->encode(\\*STDOUT)', pit]));
    // MacBinary inside BinHex: the .bin file's bytes as a file's data fork.
    put('bin.hqx', readFileSync(hfsCopies(work, bin, 'sample.pit.bin', 'BINA', 'mB2U').hqx));

    // Zips: the archive in a folder, with the sidecar a Mac adds.
    const tree = path.join(work, 'tree');
    mkdirSync(path.join(tree, 'Disks'), { recursive: true });
    mkdirSync(path.join(tree, '__MACOSX', 'Disks'), { recursive: true });
    copyFileSync(sample, path.join(tree, 'Disks', 'sample.pit'));
    // A sidecar that would be an archive were it not left out, as it must be.
    copyFileSync(sample, path.join(tree, '__MACOSX', 'Disks', '._sample.pit'));
    copyFileSync(hqx, path.join(tree, 'Disks', 'sample.pit.hqx'));
    const zip = (name, level, members) => {
        f[name] = path.join(dir, name);
        run('zip', ['-q', `-${level}`, '-X', f[name], ...members], { cwd: tree });
    };
    zip('stored.zip', 0, ['Disks/sample.pit', '__MACOSX/Disks/._sample.pit']);
    zip('deflated.zip', 9, ['Disks/sample.pit', '__MACOSX/Disks/._sample.pit']);
    zip('hqx.zip', 6, ['Disks/sample.pit.hqx']);
    zip('both.zip', 6, ['Disks/sample.pit', 'Disks/sample.pit.hqx']);
    f['zipfile-stored.zip'] = path.join(dir, 'zipfile-stored.zip');
    pythonZip(f['zipfile-stored.zip'], [['sample.pit', pit]], { method: 'stored' });
    f['zipfile-zip64.zip'] = path.join(dir, 'zipfile-zip64.zip');
    pythonZip(f['zipfile-zip64.zip'], [['sample.pit', pit]], { zip64: true });

    // Damaged: a character of the data fork's code changed, and one of the
    // header's, the text cut short, MacBinary's header CRC, a member's
    // CRC-32 in the directory.
    const colon = text.indexOf(':');
    put('flipped.hqx', flipped(text, colon + Math.floor((text.length - colon) / 2)));
    put('flipped-header.hqx', flipped(text, colon + 6));
    put('cut.hqx', text.subarray(0, Math.floor(text.length * 2 / 3)));
    const badBin = Buffer.from(readFileSync(bin));
    badBin[125] ^= 0xff;
    put('badcrc.bin', badBin);
    put('cut.bin', readFileSync(bin).subarray(0, 1000));
    const badZip = Buffer.from(readFileSync(f['stored.zip']));
    const central = badZip.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    badZip[central + 16] ^= 0xff;
    put('badcrc.zip', badZip);

    // What the page names and does not read.
    for (const [name, make] of Object.entries(FOREIGN_BYTES))
        put(name, make());
    const readme = path.join(work, 'Read Me');
    writeFileSync(readme, 'Nothing but text.\r'.repeat(40));
    const vol = path.join(dir, 'volume.dsk');
    writeFileSync(vol, Buffer.alloc(800 * 1024));
    run('hformat', ['-l', 'Disk', vol], { env: { ...process.env, HOME: work } });
    f['volume.dsk'] = vol;
    f['sample.pit.gz'] = path.join(dir, 'sample.pit.gz');
    writeFileSync(f['sample.pit.gz'], run('gzip', ['-c', pit]));
    f['sample.tar'] = path.join(dir, 'sample.tar');
    run('tar', ['-cf', f['sample.tar'], 'sample.pit'], { cwd: work });
    f['sample.7z'] = path.join(dir, 'sample.7z');
    run('7z', ['a', '-bd', '-y', f['sample.7z'], pit]);
    f['text.zip'] = path.join(dir, 'text.zip');
    run('zip', ['-q', '-X', f['text.zip'], 'Read Me'], { cwd: work });
    const textCopies = hfsCopies(work, readme, 'Read Me', 'TEXT', 'ttxt');
    put('text.hqx', readFileSync(textCopies.hqx));
    put('text.bin', readFileSync(textCopies.bin));
    return f;
}
