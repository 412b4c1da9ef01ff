// Apple's MacCroatian, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacCroatian',
    low: {
    },
    high:
        'ÄÅÇÉÑÖÜáàâäãåçéè' +
        'êëíìîïñóòôöõúùûü' +
        '†°¢£§•¶ß®Š™´¨≠ŽØ' +
        '∞±≤≥∆µ∂∑∏š∫ªºΩžø' +
        '¿¡¬√ƒ≈Ć«Č…\u00a0ÀÃÕŒœ' +
        'Đ—“”‘’÷◊\uf8ff©⁄€‹›Æ»' +
        '–·‚„‰ÂćÁčÈÍÎÏÌÓÔ' +
        'đÒÚÛÙıˆ˜¯πË˚¸Êæˇ',
    pairs: {
    },
    longer: {
    },
};
