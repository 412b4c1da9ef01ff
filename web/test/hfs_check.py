"""An HFS image read by hfsutils, the outside reader of the page's disk
images: mounted, listed, each expected name looked up by name and copied
out as MacBinary II (hcopy -m), then a file copied in and one deleted, and
the volume listed again. hls shows names in an order of its own, not the
catalog's: the lookups are what find a catalog out of order.

    python3 hfs_check.py IMAGE PLAN.json

PLAN: {"names": [hex of each name expected, in any order],
       "bins": {hex name: file the copy out must equal},
       "add": a local file to copy in as "added", "delete": hex name,
       "folders": [hex of each folder of the root folder, where there are]}
A name in a folder is "FOLDER/NAME", each in hex; "added" goes into the
first folder, where there are folders, and hls -R lists them all too.
Prints JSON: {"listed": [hex names], "unfound": [...], "differ": [...],
"after": [hex names], "errors": [...]}, names as the volume holds them,
those in folders as "FOLDER/NAME".
hfsutils keeps the mounted volume in $HOME/.hcwd: HOME must be a folder
of the caller's own.
"""
import json
import subprocess
import sys

# Letters that stand for a control character; any other character after a
# backslash stands for itself.
ESCAPES = {'n': 10, 't': 9, 'r': 13, 'f': 12, 'v': 11, 'b': 8, 'a': 7}


def unescape(line):
    """A name as hls -b shows it, back to its bytes."""
    out = bytearray()
    i = 0
    while i < len(line):
        c = line[i]
        if c == 92:
            n = line[i + 1:i + 4]
            if len(n) == 3 and all(48 <= d <= 55 for d in n):
                out.append(int(n, 8))
                i += 4
                continue
            out.append(ESCAPES.get(chr(line[i + 1]), line[i + 1]))
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def escaped(name):
    """A name as hfsutils takes it in a path, which it reads as a pattern
    (*, ?, [...], {...}): those escaped."""
    return b''.join(b'\\' + bytes([c]) if c in b'*?[]{}\\' else bytes([c]) for c in name)


def run(*args):
    return subprocess.run([a if isinstance(a, bytes) else a.encode() for a in args], capture_output=True)


def path(h):
    """An HFS path to a name of the plan: "NAME" or "FOLDER/NAME", in hex."""
    return b':' + b':'.join(escaped(bytes.fromhex(p)) for p in h.split('/'))


def listed_in(folder, errors):
    """The names of a folder (its hex, or None for the root folder), each
    as "FOLDER/NAME" in a folder, listed from inside it (hcd)."""
    if folder is not None:
        r = run('hcd', path(folder))
        if r.returncode != 0:
            errors.append('hcd: ' + r.stderr.decode('latin-1'))
            return []
    r = run('hls', '-a', '-1', '-b')
    if folder is not None:
        run('hcd', '::')  # back to the root folder, its parent
    if r.returncode != 0:
        errors.append('hls: ' + r.stderr.decode('latin-1'))
        return []
    names = [unescape(line).hex() for line in r.stdout.split(b'\n') if line]
    return names if folder is None else [folder + '/' + n for n in names]


def listing(folders, errors):
    out = []
    for folder in [None] + folders:
        out += listed_in(folder, errors)
    return out


def main():
    image, plan_file = sys.argv[1], sys.argv[2]
    plan = json.load(open(plan_file))
    errors, unfound, differ = [], [], []
    r = run('hmount', image)
    if r.returncode != 0:
        print(json.dumps({'errors': ['hmount: ' + r.stderr.decode('latin-1')]}))
        return
    folders = plan.get('folders', [])
    listed = listing(folders, errors)
    if folders and run('hls', '-R', ':').returncode != 0:
        errors.append('hls -R failed')
    for h in plan['names']:
        r = run('hcopy', '-m', path(h), '-')
        if r.returncode != 0:
            unfound.append(h)
        elif h in plan['bins'] and r.stdout != open(plan['bins'][h], 'rb').read():
            differ.append(h)
    added = (folders[0] + '/' if folders else '') + plan['added'].encode().hex()
    for args in (('hcopy', '-r', plan['add'], path(added)), ('hdel', path(plan['delete']))):
        r = run(*args)
        if r.returncode != 0:
            errors.append(args[0] + ': ' + r.stderr.decode('latin-1'))
    after = listing(folders, errors)
    run('humount')
    print(json.dumps({'listed': listed, 'unfound': unfound, 'differ': differ, 'after': after, 'errors': errors}))


main()
