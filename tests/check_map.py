"""The maintainer's guide's map of the code, held to the code: every file of
src/ named in its layers, each including only files of its own layer or
below, no includes forming a cycle; every module of the page named in its
list, and every test file of the page in its test command.

    python3 check_map.py SOURCE_DIR
"""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1])
guide = (top / 'doc' / 'maintainer.md').read_text()
faults = []


def section(heading, end):
    start = guide.index(heading)
    return guide[start:guide.index(end, start)]


# The layers: each numbered item of the list, with the files it names
# (src/NAME.* names the .cpp and the .hpp).
layers = section('## The code, layer by layer', 'Around it:')
sources = sorted(p.name for p in (top / 'src').iterdir() if p.suffix in ('.cpp', '.hpp'))
layer = {}
number = None
for line in layers.splitlines():
    m = re.match(r'(\d+)\. ', line)
    if m:
        number = int(m.group(1))
    for name in re.findall(r'`src/([^`]+)`', line):
        for f in (sources if name.endswith('.*') else [name]):
            if f == name or (name.endswith('.*') and f.rsplit('.', 1)[0] == name[:-2]):
                if f in layer and layer[f] != number:
                    faults.append(f'src/{f} is named in layers {layer[f]} and {number}')
                layer.setdefault(f, number)
for f in sources:
    if f not in layer:
        faults.append(f'src/{f} is in no layer of the map')

includes = {f: re.findall(r'#include "([^"]+)"', (top / 'src' / f).read_text()) for f in sources}
for f, names in includes.items():
    for n in names:
        if n in layer and f in layer and layer[n] < layer[f]:
            faults.append(f'src/{f} (layer {layer[f]}) includes src/{n}, of layer {layer[n]} above it')


def cycle_from(f, path):
    if f in path:
        return path[path.index(f):] + [f]
    for n in includes.get(f, []):
        found = cycle_from(n, path + [f])
        if found:
            return found
    return None


for f in sources:
    found = cycle_from(f, [])
    if found:
        faults.append('includes form a cycle: ' + ' -> '.join(found))
        break

# The page: its modules, and the test files its test command runs.
page = section('## The page', '## Windows under Wine')
for p in sorted((top / 'web' / 'src').glob('*.js')):
    if f'`{p.name}`' not in page:
        faults.append(f'web/src/{p.name} is not named among the page\'s modules')
commands = '\n'.join(re.findall(r'^    .*$', page, re.M))
for p in sorted((top / 'web' / 'test').glob('*.test.mjs')):
    if f'web/test/{p.name}' not in commands:
        faults.append(f'web/test/{p.name} is not in the page\'s test commands')

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f'the map holds: {len(sources)} files in {len(set(layer.values()))} layers, the page\'s modules and tests named')
