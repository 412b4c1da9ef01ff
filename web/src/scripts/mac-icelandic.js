// Apple's MacIcelandic, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacIcelandic',
    low: {
    },
    high:
        'ÄÅÇÉÑÖÜáàâäãåçéè' +
        'êëíìîïñóòôöõúùûü' +
        'Ý°¢£§•¶ß®©™´¨≠ÆØ' +
        '∞±≤≥¥µ∂∑∏π∫ªºΩæø' +
        '¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ' +
        '–—“”‘’÷◊ÿŸ⁄€ÐðÞþ' +
        'ý·‚„‰ÂÊÁËÈÍÎÏÌÓÔ' +
        '\uf8ffÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ',
    pairs: {
    },
    longer: {
    },
};
