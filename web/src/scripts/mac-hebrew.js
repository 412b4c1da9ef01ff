// Apple's MacHebrew, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacHebrew',
    low: {
    },
    high:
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
