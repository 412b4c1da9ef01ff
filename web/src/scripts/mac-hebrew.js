// Apple's MacHebrew, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacHebrew',
    single:
        '\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u000e\u000f' +
        '\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f' +
        '\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd&\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd' +
        '\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd' +
        '@ABCDEFGHIJKLMNO' +
        'PQRSTUVWXYZ\ufffd\u005c\ufffd^_' +
        '`abcdefghijklmno' +
        'pqrstuvwxyz\ufffd\ufffd\ufffd~\ufffd' +
        'Ä\uffffÇÉÑÖÜáàâäãåçéè' +
        'êëíìîïñóòôöõúùûü' +
        ' !"#$%₪\u0027)(*+,-./' +
        '0123456789:;<=>?' +
        '\uffff„\uf89b\uf89c\uf89d\uf89e\u05bcוֹוּ…\u00a0\u05b8\u05b7\u05b5\u05b6\u05b4' +
        '–—“”‘’שׁשׂ\u05bf\u05b0\u05b2\u05b1\u05bb\u05b9\uffff\u05b3' +
        'אבגדהוזחטיךכלםמן' +
        'נסעףפץצקרשת}]{[|',
    pairs: {
    },
    longer: {
        0x81: 'ײ\u05b7',
        0xc0: '\uf86aל\u05b9',
        0xde: '\u05b8\uf87f',
    },
};
