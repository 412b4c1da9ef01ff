// Apple's MacThai, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacThai',
    low: {
    },
    high:
        '«»…\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff“”\uffff' +
        '\ufffd•\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff\uffff‘’\ufffd' +
        '\u00a0กขฃคฅฆงจฉชซฌญฎฏ' +
        'ฐฑฒณดตถทธนบปผฝพฟ' +
        'ภมยรฤลฦวศษสหฬอฮฯ' +
        'ะ\u0e31าำ\u0e34\u0e35\u0e36\u0e37\u0e38\u0e39\u0e3a\u2060\u200b–—฿' +
        'เแโใไๅๆ\u0e47\u0e48\u0e49\u0e4a\u0e4b\u0e4c\u0e4d™๏' +
        '๐๑๒๓๔๕๖๗๘๙®©\ufffd\ufffd\ufffd\ufffd',
    pairs: {
    },
    longer: {
        0x83: '\u0e48\uf875',
        0x84: '\u0e49\uf875',
        0x85: '\u0e4a\uf875',
        0x86: '\u0e4b\uf875',
        0x87: '\u0e4c\uf875',
        0x88: '\u0e48\uf873',
        0x89: '\u0e49\uf873',
        0x8a: '\u0e4a\uf873',
        0x8b: '\u0e4b\uf873',
        0x8c: '\u0e4c\uf873',
        0x8f: '\u0e4d\uf874',
        0x92: '\u0e31\uf874',
        0x93: '\u0e47\uf874',
        0x94: '\u0e34\uf874',
        0x95: '\u0e35\uf874',
        0x96: '\u0e36\uf874',
        0x97: '\u0e37\uf874',
        0x98: '\u0e48\uf874',
        0x99: '\u0e49\uf874',
        0x9a: '\u0e4a\uf874',
        0x9b: '\u0e4b\uf874',
        0x9c: '\u0e4c\uf874',
    },
};
