// The scripts a Macintosh wrote names in: each with the encoding its
// Macs used (Apple's tables, scripts/*.js), the script code a file's
// extended Finder information records it by, and its decoding of a name's
// bytes; and the guess, from all the names of an archive, of the script
// they were written in.
//
// The engines' TextDecoder is no help here: it has none of Apple's
// encodings but Mac OS Roman and Mac Cyrillic, and its Shift_JIS, Big5,
// GBK and EUC-KR differ from Apple's where Apple added characters of its
// own (MacJapanese's 0x80 is '\', its 0xFD to 0xFF are ©, ™ and …).
import { MAC_ROMAN } from './macroman.js';
import arabic from './scripts/mac-arabic.js';
import centralEurRoman from './scripts/mac-central-eur-roman.js';
import chineseSimp from './scripts/mac-chinese-simp.js';
import chineseTrad from './scripts/mac-chinese-trad.js';
import croatian from './scripts/mac-croatian.js';
import cyrillic from './scripts/mac-cyrillic.js';
import farsi from './scripts/mac-farsi.js';
import greek from './scripts/mac-greek.js';
import hebrew from './scripts/mac-hebrew.js';
import icelandic from './scripts/mac-icelandic.js';
import japanese from './scripts/mac-japanese.js';
import korean from './scripts/mac-korean.js';
import romanian from './scripts/mac-romanian.js';
import thai from './scripts/mac-thai.js';
import turkish from './scripts/mac-turkish.js';

// The marks of a table (scripts/*.js): no character, and one longer than
// a UTF-16 unit, given in `longer`.
const NONE = '\ufffd';
const LONGER = '\uffff';

// The character of byte `b` alone in `table`: NONE for a lead byte or one
// the table leaves out. A byte below 0x80 the table leaves out (Arabic and
// Hebrew give ASCII's punctuation a direction of their own, which Unicode
// has no characters for) is ASCII's.
const single = (table, b) => (b < 0x80 ? table.low[b] ?? String.fromCharCode(b) : table.high[b - 0x80]);

// The characters of `bytes` in `table`, one by one: [text, its bytes'
// count], the text U+FFFD where a byte or pair has none.
function* characters(table, bytes) {
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        let c = single(table, b);
        let key = b;
        if (c === NONE) {
            const row = table.pairs[b];
            const pair = row !== undefined && i + 1 < bytes.length ? row[1][bytes[i + 1] - row[0]] : undefined;
            if (pair !== undefined && pair !== NONE) {
                key = b * 256 + bytes[i + 1];
                c = pair;
            }
        }
        const size = key > 0xff ? 2 : 1;
        yield [c === LONGER ? table.longer[key] : c, size];
        i += size - 1;
    }
}


// The scripts, in the order the page offers them: `id` its name in the
// page, `label` the person's, `table` Apple's encoding (Mac OS Roman's is
// macroman.js), `code` the script code (Inside Macintosh: Text), `letters`
// the characters that are its own, for the guess. Central Europe's Mac OS
// Roman has a script code of its own; Turkey's, Iceland's, Croatia's and
// Romania's are Mac OS Roman's script, and Farsi's is Arabic's. Apple's
// Cyrillic table has Ukrainian's letters (Perl's MacUkrainian reads no
// byte, and is left out).
const LATIN = /[\p{Script=Latin}]/u;
export const SCRIPTS = [
    { id: 'roman', label: 'Mac OS Roman (Western Europe, the Americas)', table: MAC_ROMAN, code: 0, letters: LATIN },
    { id: 'japanese', label: 'Japanese', table: japanese, code: 1, letters: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}\u30fc\u3005-\u3007]/u },
    { id: 'chinese-simp', label: 'Chinese, Simplified', table: chineseSimp, code: 25, letters: /\p{Script=Han}/u },
    { id: 'chinese-trad', label: 'Chinese, Traditional', table: chineseTrad, code: 2, letters: /\p{Script=Han}/u },
    { id: 'korean', label: 'Korean', table: korean, code: 3, letters: /\p{Script=Hangul}/u },
    { id: 'cyrillic', label: 'Cyrillic', table: cyrillic, code: 7, letters: /\p{Script=Cyrillic}/u },
    { id: 'central-european', label: 'Central European', table: centralEurRoman, code: 29, letters: LATIN },
    { id: 'croatian', label: 'Croatian', table: croatian, code: 0, letters: LATIN },
    { id: 'romanian', label: 'Romanian', table: romanian, code: 0, letters: LATIN },
    { id: 'turkish', label: 'Turkish', table: turkish, code: 0, letters: LATIN },
    { id: 'icelandic', label: 'Icelandic', table: icelandic, code: 0, letters: LATIN },
    { id: 'greek', label: 'Greek', table: greek, code: 6, letters: /\p{Script=Greek}/u },
    { id: 'arabic', label: 'Arabic', table: arabic, code: 4, letters: /\p{Script=Arabic}/u },
    { id: 'farsi', label: 'Farsi', table: farsi, code: 4, letters: /\p{Script=Arabic}/u },
    { id: 'hebrew', label: 'Hebrew', table: hebrew, code: 5, letters: /\p{Script=Hebrew}/u },
    { id: 'thai', label: 'Thai', table: thai, code: 21, letters: /\p{Script=Thai}/u },
];
export const ROMAN_SCRIPT = SCRIPTS[0];
export const byId = (id) => SCRIPTS.find((s) => s.id === id) ?? ROMAN_SCRIPT;

// A name's bytes as text in `script`: { text, whole }, `whole` false where
// a byte or pair has no character.
export function decodeName(script, bytes) {
    let text = '';
    let whole = true;
    for (const [c] of characters(script.table, bytes)) {
        whole &&= c !== NONE;
        text += c;
    }
    return { text, whole };
}

// The byte of a file's extended Finder information (fdScript) that
// records its name's script: the code with its valid bit, or 0, "the
// system's script", for Mac OS Roman, as a Mac writing in it leaves it.
export const fdScript = (script) => (script.table === MAC_ROMAN ? 0 : 0x80 | script.code);

// ---------------------------------------------------------------------------
// The guess
// ---------------------------------------------------------------------------
//
// Names are short, so no statistics of a language's text would hold: the
// guess weighs each character a name's bytes give in a script, by bytes,
// and takes the script whose reading of all the names weighs most, Mac OS
// Roman where none weighs more, the one offered first where two weigh
// alike (Simplified Chinese before Traditional: Big5's names hold pairs
// that GB 2312 lacks more often than not, so names that both read are
// more likely GB's). A double-byte script is one only where every name
// reads whole in it. What a character weighs:
//   - a letter of the script's own: 1 for each of its bytes; less where it
//     is of the rarely used part of its table (the second level of
//     Japanese and Chinese characters, Japanese half-width katakana),
//     nothing for a Latin letter outside Europe's (ligatures, ƒ);
//   - a capital after a small letter, as no word is written: -1;
//   - a Latin letter after another of 0x80 and above: a half, as words of
//     Europe seldom hold two such letters in a row, which the bytes of
//     other scripts read as Mac OS Roman give; inside a word (between
//     letters, the next ASCII): 2;
//   - a pair whose second byte is an ASCII letter, after an ASCII letter:
//     a half for each byte, as that is more likely a Latin letter inside a
//     word;
//   - in Cyrillic and Greek, a name with no capital at all: nine tenths,
//     as Hebrew's letters read as Cyrillic's small ones;
//   - a letter of an alphabet but Latin next to an ASCII letter, as no
//     word mixes them: -1;
//   - a letter of another script: -1, as a symbol is;
//   - ASCII: nothing, as it reads alike in every script here.
// The measure of how often the guess is right, by script and by the
// number of names, is in the page's guide.

const OTHER = -1;
const EUROPE_LATIN = /[\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u017f\u0218-\u021b]/u;
const UPPER = /\p{Lu}/u;
const LOWER = /\p{Ll}/u;

const ASCII_LETTER = /[A-Za-z]/u;
const CASED = new Set(['cyrillic', 'greek']);
const ALPHABETS = new Set(['cyrillic', 'greek', 'hebrew', 'arabic', 'farsi', 'thai']);

// What a character weighs: `c`, of `size` bytes (`bytes`, the name's, from
// `at`) in `script`, after `prev` (of a byte of 0x80 and above, where
// `prevHigh`).
function weight(script, c, size, bytes, at, prev, prevHigh) {
    if (!script.letters.test(c))
        return /[\p{L}\p{S}\p{Co}\ufffd]/u.test(c) ? OTHER * size : 0;
    if (script.letters === LATIN && !EUROPE_LATIN.test(c))
        return 0;
    if (UPPER.test(c) && prev !== undefined && LOWER.test(prev))
        return OTHER;
    const afterLetter = prev !== undefined && /\p{L}/u.test(prev);
    if (ALPHABETS.has(script.id) && (ASCII_LETTER.test(prev ?? '') || ASCII_LETTER.test(String.fromCharCode(bytes[at + size] ?? 0))))
        return OTHER;
    if (script.letters === LATIN) {
        if (prevHigh)
            return 0.5;
        return afterLetter && ASCII_LETTER.test(String.fromCharCode(bytes[at + 1] ?? 0)) ? 2 : 1;
    }
    // The second byte of a pair an ASCII letter, after an ASCII letter: a
    // Latin letter of 0x80 and above inside a word, more likely.
    if (size === 2 && afterLetter && ASCII_LETTER.test(prev) && ASCII_LETTER.test(String.fromCharCode(bytes[at + 1])))
        return 0.5;
    return size * rarity(script, c, bytes[at]);
}

// How much a letter counts: 1, or less for what names seldom use.
function rarity(script, c, lead) {
    switch (script.id) {
    case 'japanese':
        if (/[\uff61-\uff9f]/u.test(c))
            return 0.5;
        return lead >= 0xe0 ? 0.5 : 1;
    case 'chinese-trad':
        return lead >= 0xc9 ? 0.5 : 1;
    case 'chinese-simp':
        return lead >= 0xd8 ? 0.5 : 1;
    case 'korean':
        return /[\uac00-\ud7a3]/u.test(c) ? hangul(c.codePointAt(0) - 0xac00) : 1;
    default:
        return 1;
    }
}

// A Hangul syllable (its number from U+AC00: initial, vowel and final
// consonant) weighs more than a Chinese character of the same two bytes
// where its vowel and final are of the common ones, less where not: the
// bytes of Chinese read as Korean give rare syllables.
const COMMON_VOWELS = new Set([0, 1, 2, 4, 5, 6, 8, 9, 12, 13, 14, 17, 18, 19, 20]);
const COMMON_FINALS = new Set([0, 1, 4, 7, 8, 16, 17, 19, 20, 21]);
const hangul = (n) => (COMMON_VOWELS.has(Math.floor(n / 28) % 21) && COMMON_FINALS.has(n % 28) ? 1.1 : 0.9);

// What all `names` (their bytes) weigh read in `script`, or -Infinity
// where a double-byte script cannot read one whole.
function weighed(script, names) {
    const double = Object.keys(script.table.pairs).length > 0;
    let total = 0;
    for (const name of names) {
        let at = 0;
        let prev;
        let prevHigh = false;
        let sum = 0;
        let capital = false;
        for (const [c, size] of characters(script.table, name)) {
            if (c === NONE && double)
                return -Infinity;
            const high = name[at] >= 0x80;
            if (high)
                sum += weight(script, c, size, name, at, prev, prevHigh);
            capital ||= UPPER.test(c);
            at += size;
            [prev, prevHigh] = [c, high];
        }
        // A name of a script of capitals that holds none: less likely it.
        total += CASED.has(script.id) && !capital ? sum * 0.9 : sum;
    }
    return total;
}

// The names a guess reads at most: eight already tell every script apart
// that they can (see the measure), and all 20,000 of an archive took half
// a second.
const GUESS_NAMES = 1000;

// The script `names` (each a name's bytes) were most likely written in.
export function guessScript(names) {
    const high = names.filter((n) => n.some((b) => b >= 0x80)).slice(0, GUESS_NAMES);
    let best = SCRIPTS[0];
    let most = weighed(best, high);
    for (const s of SCRIPTS.slice(1)) {
        const w = weighed(s, high);
        if (w > most)
            [best, most] = [s, w];
    }
    return best;
}
