// Apple's MacCyrillic, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacCyrillic',
    low: {
    },
    high:
        'АБВГДЕЖЗИЙКЛМНОП' +
        'РСТУФХЦЧШЩЪЫЬЭЮЯ' +
        '†°Ґ£§•¶І®©™Ђђ≠Ѓѓ' +
        '∞±≤≥іµґЈЄєЇїЉљЊњ' +
        'јЅ¬√ƒ≈∆«»…\u00a0ЋћЌќѕ' +
        '–—“”‘’÷„ЎўЏџ№Ёёя' +
        'абвгдежзийклмноп' +
        'рстуфхцчшщъыьэю€',
    pairs: {
    },
    longer: {
    },
};
