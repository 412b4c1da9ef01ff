// The native kezno run on an archive in a scratch folder of its own, as the
// page's tests compare the page with it: what it wrote there, and what it
// said on standard error. Shared by the tests.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// `kezno` run on `archive` in `mode` ('' for the default) in time zone
// `zone`: { files, err }, files the files it wrote, [{ name, bytes, mtimeMs
// }] by name; `inFolder(dir)`, where given, is called with the folder
// before it goes, as a recipe run on the files there. A damaged archive
// ends with status 1: its files are kept all the same.
export function runNative(kezno, archive, { mode = '', zone = 'UTC', inFolder = null } = {}) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-native-'));
    try {
        let err = '';
        try {
            execFileSync(kezno, [...(mode ? [mode] : []), archive], { cwd: dir, env: { ...process.env, TZ: zone }, stdio: 'pipe' });
        } catch (e) {
            err = e.stderr.toString();
        }
        const files = new Map(readdirSync(dir).sort().map((name) => {
            const file = path.join(dir, name);
            return [name, { name, bytes: readFileSync(file), mtimeMs: statSync(file).mtimeMs }];
        }));
        inFolder?.(dir);
        return { files, err };
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}
