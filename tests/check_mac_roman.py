"""The Mac OS Roman table the program's and the page's tests read
(mac_roman.txt), held to outside readers of the encoding: Python's
mac_roman codec for all 256 bytes (the table's ASCII half being implied),
and Perl's Encode ("MacRoman") for the 128 of the table (it leaves 0x7F,
DEL, undefined).

    python3 check_mac_roman.py TABLE
"""
import subprocess
import sys

table = {}
for line in open(sys.argv[1], encoding='ascii'):
    if line.strip() and not line.startswith('#'):
        byte, point = line.split('\t')
        table[int(byte, 16)] = int(point.strip()[2:], 16)
want = [b if b < 0x80 else table.get(b) for b in range(256)]
faults = [f'{b:02X} missing from the table' for b in range(0x80, 256) if b not in table]

python = [ord(c) for c in bytes(range(256)).decode('mac_roman')]
perl = subprocess.run(['perl', '-MEncode', '-e',
                       'print join(" ", map { ord } split //, decode("MacRoman", join("", map { chr } 0..255)))'],
                      capture_output=True, text=True, check=True).stdout.split()
for name, got, first in (('Python', python, 0), ('Perl', [int(p) for p in perl], 0x80)):
    for b in range(first, 256):
        if got[b] != want[b]:
            faults.append(f'{b:02X}: the table says U+{want[b] or 0:04X}, {name} U+{got[b]:04X}')
for f in faults:
    print(f)
if faults:
    sys.exit(1)
print('Mac OS Roman: all 256 bytes as Python reads them, the 128 of the table as Perl does too')
